/*
 * Shows the devices of a failed or skipped listing in a DeviceTableDialog, with a reason column
 * added to the given configuration's device model. Above the table sits a tree of counts by
 * outcome class and reason, built once from a Failure_breakdown. Each clickable line stores in
 * Qt::UserRole an index into selections, and breakdown_clicked turns that entry into a device
 * filter on the table. current remembers which entry filters now, so a second click on it restores
 * the full list.
 */
#include "ui/faileddevicesdialog.h"

#include "config/config.h"
#include "operations/failure_breakdown.h"
#include "ui/table_devices.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

FailedDevicesDialog::FailedDevicesDialog(Config& failed_, QWidget* parent, Listing listing_)
    : DeviceTableDialog(parent)
    , failed(failed_)
    , listing(listing_) {
    const bool skipped = listing == Listing::skipped;
    setWindowTitle(skipped ? tr("Пропущенные устройства") : tr("Ошибки"));
    // One extra column shows each device's error text; only the failure listing colours it dark
    // red.
    Device_column error;
    if (skipped) {
        error.header = tr("Причина пропуска");
        error.tooltip = tr("В этом столбце отображается, почему файл не посылался\n"
                           "соответствующему устройству (прочитанные с него модель или версия).");
    } else {
        error.header = tr("Сообщение об ошибке");
        error.tooltip = tr("В этом столбце отображается причина, по которой работа с\n"
                           "соответствующим устройством завершилась неудачно.");
        error.foreground = QBrush(QColor(128, 0, 0));
    }
    error.alignment = Qt::AlignLeft;
    error.text = [](const Device& d) { return d.error; };
    // The first list is left empty and the column goes into the second list. The change is made on
    // the caller's Config, so the column stays after the dialog closes.
    failed.devices_model().set_extra_columns({}, {error});
    build(skipped ? QStringLiteral(":/images/info-button.png") : QStringLiteral(":/images/warning.png"),
          skipped ? tr("Устройства, которым файл не посылался") : tr("Устройства с ошибками"),
          new Table_devices(failed, this), nullptr);
    // The breakdown goes between the caption and the table.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) {
        auto* label =
            new QLabel(skipped ? tr("Пропущенные устройства по причинам (щелчок по строчке оставляет в "
                                    "таблице только её устройства, повторный щелчок показывает все):")
                               : tr("Неудачи по классам и причинам (щелчок по строчке оставляет в таблице "
                                    "только её устройства, повторный щелчок показывает все):"),
                       this);
        label->setObjectName(QStringLiteral("breakdownLabel"));
        label->setWordWrap(true);
        layout->insertWidget(1, label);
        layout->insertWidget(2, build_breakdown());
    }
}

int FailedDevicesDialog::rowCount() const {
    return table().devices_model().rowCount();
}

QTreeWidget* FailedDevicesDialog::build_breakdown() {
    auto* tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("breakdownTree"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Класс и причина"), tr("Устройств")});
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);

    const Failure_breakdown breakdown(failed, nullptr,
                                      listing == Listing::skipped ? Failure_breakdown::Of::skipped
                                                                  : Failure_breakdown::Of::failures);
    auto add_group = [&](QTreeWidgetItem* parent, const Failure_breakdown::Group& group) {
        QTreeWidgetItem* class_item = nullptr;
        for (const Failure_breakdown::Reason& r : group.reasons) {
            // A new class line starts whenever this reason's class differs from that of the last
            // class line, which is found through its stored selection index. The class count sums
            // every reason of that class in the group. Example: refused×3, refused×2 and
            // not_reached×1 give "refused 5" with two children and "not_reached 1" with one.
            if (!class_item || selections[size_t(class_item->data(0, Qt::UserRole).toInt())].what != r.what) {
                int in_class = 0;
                for (const auto& other : group.reasons)
                    if (other.what == r.what)
                        in_class += other.count;
                // Lines of the overall group go at the top level, and a server's lines go under
                // its server line.
                class_item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                class_item->setText(0, outcome_name(r.what));
                class_item->setText(1, QString::number(in_class));
                // The index is the position the selection is about to take, so item data and
                // selections stay in step.
                class_item->setData(0, Qt::UserRole, int(selections.size()));
                selections.push_back({group.server, r.what, true, QString()});
                class_item->setExpanded(true);
            }
            auto* item = new QTreeWidgetItem(class_item);
            item->setText(0, r.text.simplified());
            item->setToolTip(0, r.text);
            item->setText(1, QString::number(r.count));
            item->setData(0, Qt::UserRole, int(selections.size()));
            selections.push_back({group.server, r.what, false, r.text});
        }
    };
    add_group(nullptr, breakdown.overall());
    // Per-server groups appear only with two or more servers; with one server they would repeat
    // the overall lines.
    if (failed.servers().size() > 1)
        for (const auto& group : breakdown.servers()) {
            const Server& s = failed.servers()[size_t(group.server)];
            auto* server_item = new QTreeWidgetItem(tree);
            server_item->setText(0, tr("Сервер %1 (%2:%3)").arg(group.server + 1).arg(s.address).arg(s.port));
            server_item->setText(1, QString::number(group.failed));
            // -1 marks a server line, which breakdown_clicked ignores.
            server_item->setData(0, Qt::UserRole, -1);
            add_group(server_item, group);
            server_item->setExpanded(false);
        }
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    // As high as its open lines, up to six: the table below keeps most of the room.
    int lines = 0;
    // The iterator walks every item, collapsed ones included, so a line counts only when each of
    // its ancestors is expanded. Example: two classes with three reasons overall and two collapsed
    // servers give 5 + 2 = 7 lines, of which six rows of height are kept.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        bool shown = true;
        for (QTreeWidgetItem* up = (*it)->parent(); up && shown; up = up->parent())
            shown = up->isExpanded();
        lines += shown ? 1 : 0;
    }
    // A row is at least the font height plus 4, in case the first row's hint is smaller or the
    // tree is empty.
    const int row = std::max(tree->sizeHintForRow(0), fontMetrics().height() + 4);
    tree->setFixedHeight(tree->header()->sizeHint().height() + std::min(lines, 6) * row +
                         2 * tree->frameWidth() + 2);
    connect(tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { breakdown_clicked(item); });
    return tree;
}

void FailedDevicesDialog::breakdown_clicked(QTreeWidgetItem* item) {
    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= int(selections.size()))
        return; // a server's line only opens and closes
    // A second click on the active line clears the filter and the highlight, and every device
    // shows again.
    if (index == current) {
        current = -1;
        item->setSelected(false);
        table().set_device_filter({});
        return;
    }
    current = index;
    const Selection s = selections[size_t(index)];
    // The selection is copied into the filter, so later changes to selections do not affect it.
    // For a class line the device's own error is passed as the reason, so any reason of that class
    // matches once the server is every server or the device's.
    table().set_device_filter([s](const Device& d) {
        if (s.whole_class)
            return (s.server < 0 || d.server == s.server) &&
                   Failure_breakdown::matches(d, s.server, {s.what, d.error, 0});
        return Failure_breakdown::matches(d, s.server, {s.what, s.reason, 0});
    });
}
