#include "ui/customparamsdialog.h"

#include "ui/customparamwidget.h"
#include "ui/devicetabledialog.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QLabel* caption(const QString& text, QWidget* parent, int width = 0) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    if (width)
        label->setFixedWidth(width);
    return label;
}
} // namespace

CustomParamsDialog::CustomParamsDialog(const Param_list& current, QWidget* parent)
    : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Сбор информации с устройств"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        make_dialog_header(QStringLiteral(":/images/send.png"), tr("Выбор запрашиваемых датчиков"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    paramsContainer = new QWidget(scroll);
    paramsContainer->setObjectName(QStringLiteral("paramsContainer"));
    auto* outer = new QVBoxLayout(paramsContainer);
    grid = new QGridLayout;
    outer->addLayout(grid);
    outer->addStretch(1);
    scroll->setWidget(paramsContainer);
    layout->addWidget(scroll, 1);

    // Header line: the captions sit over the fields of the row widget.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(caption(tr("Имя"), paramsContainer), 1);
    header->addWidget(caption(tr("Zelvo ID"), paramsContainer, 80));
    QLabel* sub = caption(tr("Sub ID *"), paramsContainer, 80);
    sub->setToolTip(tr("SubID используется только для считывания настроек, для датчиков он всегда 0"));
    header->addWidget(sub);
    header->addWidget(caption(tr("Тип"), paramsContainer, 80));
    grid->addLayout(header, 0, 1);

    add = new QPushButton(QIcon(QStringLiteral(":/images/plus.png")), tr("Добавить"), paramsContainer);
    add->setObjectName(QStringLiteral("addButton"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });

    for (const auto& p : current)
        addRow()->set(p->name, p->id, p->subid, p->type);
    place_rows();

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(640, 420);
}

CustomParamWidget* CustomParamsDialog::addRow() {
    Row row{new QLabel(paramsContainer), new CustomParamWidget(paramsContainer),
            new QPushButton(tr("Убрать"), paramsContainer)};
    row.remove->setAutoDefault(false);
    CustomParamWidget* widget = row.widget;
    connect(row.remove, &QPushButton::clicked, this, [this, widget] { removeRow(widget); });
    rows_.append(row);
    place_rows();
    return widget;
}

void CustomParamsDialog::removeRow(CustomParamWidget* widget) {
    int at = -1;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].widget == widget)
            at = i;
    if (at < 0 || grid->indexOf(widget) < 0) {
        qDebug() << "internal error, cannot find widget in layout";
        return;
    }
    const Row row = rows_.takeAt(at);
    for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.widget),
                       static_cast<QWidget*>(row.remove)}) {
        grid->removeWidget(w);
        w->deleteLater();
    }
    place_rows();
}

void CustomParamsDialog::place_rows() {
    // Take the rows out first: adding a widget that is already in the grid would list it twice.
    for (const Row& r : rows_)
        for (QWidget* w : {static_cast<QWidget*>(r.number), static_cast<QWidget*>(r.widget),
                           static_cast<QWidget*>(r.remove)})
            grid->removeWidget(w);
    grid->removeWidget(add);
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        r.number->setText(QStringLiteral("%1:").arg(i + 1));
        grid->addWidget(r.number, i + 1, 0);
        grid->addWidget(r.widget, i + 1, 1);
        grid->addWidget(r.remove, i + 1, 2);
    }
    grid->addWidget(add, rows_.size() + 1, 1, 1, 1, Qt::AlignLeft);
}

Param_list CustomParamsDialog::params() const {
    Param_list list;
    for (const Row& r : rows_)
        append(list, std::make_unique<Param>(r.widget->name(), r.widget->id(), r.widget->subid(),
                                             r.widget->type()));
    return list;
}
