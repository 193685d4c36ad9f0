/*
 * Lets the user edit the list of requested sensors, one row per sensor in a scrolled grid: a
 * number label, a CustomParamWidget and a remove button, with the add button under the last row.
 * Rows are kept in param_rows, and place_rows rebuilds the grid from that list after each add or
 * remove, numbering from 1. The field widths are fixed once in the constructor from a probe
 * widget, so every row lines up with the header. params() reads the rows back in their order.
 */
#include "ui/customparamsdialog.h"

#include "ui/customparamwidget.h"
#include "ui/devicetabledialog.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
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

    // Header line: the captions sit over the fields of the row widget, each field as
    // wide as its content or its caption needs.
    QLabel* id = caption(tr("Zelvo ID"), paramsContainer);
    QLabel* sub = caption(tr("Sub ID *"), paramsContainer);
    sub->setToolTip(tr("SubID используется только для считывания настроек, для датчиков он всегда 0"));
    QLabel* type = caption(tr("Тип"), paramsContainer);
    {
        // A row widget that is only measured, never shown.
        const CustomParamWidget probe;
        const QWidget* fields[3] = {probe.idSpin, probe.subidSpin, probe.typeCombo};
        QLabel* captions[3] = {id, sub, type};
        for (int i = 0; i < 3; ++i) {
            // Each field gets the larger of its own minimum width and its caption's width, and the
            // caption takes the same: a field of 50 under a caption of 70 makes both 70.
            fieldWidths[i] = std::max(fields[i]->minimumWidth(), captions[i]->sizeHint().width());
            captions[i]->setFixedWidth(fieldWidths[i]);
        }
        // Every name whole: the widest of them, and the field's frame and margins (a line
        // edit's size hint is 17 "x" wide plus those).
        const QFontMetrics metrics(probe.nameEdit->font());
        for (const auto& p : current)
            nameWidth = std::max(nameWidth, metrics.horizontalAdvance(p->name));
        // Adds the edit's frame and margins: its size hint less the advance of 17 "x" characters.
        nameWidth += probe.nameEdit->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    }
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(caption(tr("Имя"), paramsContainer), 1);
    header->addWidget(id);
    header->addWidget(sub);
    header->addWidget(type);
    // The header sits in row 0, column 1, over the row widgets; rows start at grid row 1.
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
    // Wide enough for every row, with room for the scroll bar of a long list.
    layout->activate();
    const int rows_width = paramsContainer->sizeHint().width() + 2 * scroll->frameWidth() +
                           scroll->verticalScrollBar()->sizeHint().width() +
                           layout->contentsMargins().left() + layout->contentsMargins().right();
    // At least 640 by 420, but no larger than the screen allows.
    resize(bounded_by_screen(this, QSize(std::max(640, rows_width), 420)));
}

// A new row takes the widths measured in the constructor. Its remove button captures the row
// widget, which removeRow looks up later. The widget is returned so the caller can fill its
// fields.
CustomParamWidget* CustomParamsDialog::addRow() {
    Row row{new QLabel(paramsContainer), new CustomParamWidget(paramsContainer),
            new QPushButton(tr("Убрать"), paramsContainer)};
    // Not auto-default, so pressing Enter in a field does not press a row's remove button.
    row.remove->setAutoDefault(false);
    CustomParamWidget* widget = row.widget;
    widget->setFieldWidths(fieldWidths[0], fieldWidths[1], fieldWidths[2]);
    widget->nameEdit->setMinimumWidth(nameWidth);
    connect(row.remove, &QPushButton::clicked, this, [this, widget] { removeRow(widget); });
    param_rows.append(row);
    place_rows();
    return widget;
}

void CustomParamsDialog::removeRow(CustomParamWidget* widget) {
    // If the same widget were listed twice, the last entry would be taken.
    int at = -1;
    for (int i = 0; i < param_rows.size(); ++i)
        if (param_rows[i].widget == widget)
            at = i;
    // The row must be both in the list and in the grid before anything is removed.
    if (at < 0 || grid->indexOf(widget) < 0) {
        qDebug() << "internal error, cannot find widget in layout";
        return;
    }
    const Row row = param_rows.takeAt(at);
    for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.widget),
                       static_cast<QWidget*>(row.remove)}) {
        grid->removeWidget(w);
        // deleteLater rather than delete: removeRow runs from the clicked signal of this row's own
        // remove button.
        w->deleteLater();
    }
    place_rows();
}

void CustomParamsDialog::place_rows() {
    // Take the rows out first: adding a widget that is already in the grid would list it twice.
    for (const Row& r : param_rows)
        for (QWidget* w : {static_cast<QWidget*>(r.number), static_cast<QWidget*>(r.widget),
                           static_cast<QWidget*>(r.remove)})
            grid->removeWidget(w);
    grid->removeWidget(add);
    for (int i = 0; i < param_rows.size(); ++i) {
        const Row& r = param_rows[i];
        // Numbers follow the list order, so the rows are renumbered after every removal.
        r.number->setText(QStringLiteral("%1:").arg(i + 1));
        grid->addWidget(r.number, i + 1, 0);
        grid->addWidget(r.widget, i + 1, 1);
        grid->addWidget(r.remove, i + 1, 2);
    }
    // The add button goes under the last row, in the widget column, left-aligned.
    grid->addWidget(add, param_rows.size() + 1, 1, 1, 1, Qt::AlignLeft);
}

// Builds a new Param from each row's fields, in the order shown.
Param_list CustomParamsDialog::params() const {
    Param_list list;
    for (const Row& r : param_rows)
        append(list, std::make_unique<Param>(r.widget->name(), r.widget->id(), r.widget->subid(),
                                             r.widget->type()));
    return list;
}
