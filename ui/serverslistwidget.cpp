/*
 * Shows the configured servers as ServerBlocks in one row, then an add button, and relays each
 * block's edit and remove requests with its server index.
 */
#include "ui/serverslistwidget.h"

#include "config/config.h"
#include "ui/addbutton.h"
#include "ui/serverblock.h"

#include <QHBoxLayout>

ServersListWidget::ServersListWidget(QWidget* parent)
    : QWidget(parent)
    , row(new QHBoxLayout(this)) {
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
}

void ServersListWidget::reload(const Config& config) {
    // Taking items until none remain also clears the trailing stretch. Widgets are hidden now but
    // deleted later by the event loop, so a reload started from a block's own signal is allowed.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& servers = config.servers();
    for (size_t i = 0; i < servers.size(); ++i) {
        const int index = int(i);
        auto* block = new ServerBlock(index, servers[i], this);
        connect(block, &ServerBlock::editMe, this, [this, index] { emit editServer(index); });
        connect(block, &ServerBlock::removeMe, this, [this, index] { emit removeServer(index); });
        row->addWidget(block);
    }
    auto* add = new AddButton(this);
    connect(add, &AddButton::clicked, this, &ServersListWidget::needNewServer);
    row->addWidget(add);
    row->addStretch(1);
}
