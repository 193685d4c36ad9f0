/*
 * Holds shared helpers and the base class for the dialogs that list devices. The free functions
 * remember each dialog class's size in QSettings under its class name, clip sizes to the screen's
 * free area and build the icon-and-caption header, while Attention_row is a hidden warning line
 * that appears with a failure count. A subclass calls DeviceTableDialog::build once with its
 * table: it lays out the widgets, wires the filter and save slots by object name and sizes the
 * window, and done() saves that size only when the user has changed it.
 */
#include "ui/devicetabledialog.h"

#include "app/err.h"
#include "app/version.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "ui/config_files.h"
#include "ui/guarded_call.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"
#include "ui/table_devices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString size_key(const QWidget* dialog) {
    // The key uses the runtime class name, so each subclass keeps its own size; e.g. a
    // FailedDevicesDialog is stored under "dialogs/FailedDevicesDialog/size".
    return QStringLiteral("dialogs/%1/size").arg(QLatin1String(dialog->metaObject()->className()));
}

QSettings open_settings() {
    return QSettings(QString::fromLatin1(zelvo::organisation_name),
                     QString::fromLatin1(zelvo::application_name));
}
} // namespace

QSize stored_dialog_size(const QWidget* dialog) {
    const QSize size = open_settings().value(size_key(dialog)).toSize();
    // A missing or malformed entry converts to an invalid size, and a stored size with zero width
    // or height is rejected too, so callers fall back to their computed size.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void store_dialog_size(const QWidget* dialog) {
    QSettings settings = open_settings();
    settings.setValue(size_key(dialog), dialog->size());
    settings.sync();
}

QSize bounded_by_screen(const QWidget* widget, const QSize& size) {
    const QScreen* screen = nullptr;
    // The first visible widget up the parent chain decides the screen, so a dialog that is still
    // hidden before exec() takes its parent's screen.
    for (const QWidget* w = widget; w && !screen; w = w->parentWidget())
        if (w->isVisible())
            screen = w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    return size.boundedTo(screen->availableGeometry().size());
}

QWidget* make_dialog_header(const QString& icon, const QString& caption, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("headerWidget"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(header);
    // The 32-pixel icon is requested at the parent's device pixel ratio.
    picture->setPixmap(icon_pixmap(icon, 32, parent->devicePixelRatioF()));
    auto* text = new QLabel(caption, header);
    text->setObjectName(QStringLiteral("headerLabel"));
    QFont font = text->font();
    // The caption is bold and three points larger than the default font; its stretch factor of 1
    // keeps the icon at the left.
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    text->setFont(font);
    layout->addWidget(picture);
    layout->addWidget(text, 1);
    return header;
}

void Attention_row::build(QWidget* parent) {
    widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("failedAttentionWidget"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(widget);
    icon->setPixmap(icon_pixmap(QStringLiteral(":/images/warning.png"), 24, parent->devicePixelRatioF()));
    // The text keeps its %1 placeholder, and show_count substitutes the failure count into
    // whatever the label text is when it is called.
    label = new QLabel(
        QCoreApplication::translate("ActionCompleteDialog",
                                    "Внимание! Не все устройства были обработаны успешно, ошибок: %1"),
        widget);
    label->setObjectName(QStringLiteral("attentionLabel"));
    label->setWordWrap(true);
    button = new QPushButton(QCoreApplication::translate("ActionCompleteDialog", "Подробнее"), widget);
    button->setObjectName(QStringLiteral("showFaliedDevices"));
    // Not auto-default, so giving it focus does not make it the button that Enter presses.
    button->setAutoDefault(false);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    layout->addWidget(button);
    widget->hide();
}

void Attention_row::show_count(int failed) {
    show_text(label->text().arg(failed));
}

void Attention_row::show_text(const QString& text) {
    label->setText(text);
    widget->show();
}

DeviceTableDialog::DeviceTableDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void DeviceTableDialog::build(const QString& icon, const QString& caption, Table_devices* table,
                              QWidget* middle) {
    device_table = table;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_dialog_header(icon, caption, this));
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    auto* inner = new QVBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    // The table is reparented into the container, which then owns it as part of the dialog.
    table->setParent(container);
    inner->addWidget(table);
    layout->addWidget(container, 1);
    if (middle)
        layout->addWidget(middle);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QCoreApplication::translate("FailedDevicesDialog", "Фильтр:"), this));
    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterRow->addWidget(filterEdit, 1);
    filterType = new QComboBox(this);
    filterType->setObjectName(QStringLiteral("filterType"));
    const Devices& columns = table->devices_model();
    // There is one filter choice per model column, in column order, then "все поля" last and
    // selected; apply_filter turns that last choice into -1.
    for (int c = 0; c < columns.columnCount(); ++c)
        filterType->addItem(columns.headerData(c, Qt::Horizontal).toString());
    filterType->addItem(QCoreApplication::translate("FailedDevicesDialog", "все поля"));
    filterType->setCurrentIndex(filterType->count() - 1);
    filterRow->addWidget(filterType);
    layout->addLayout(filterRow);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(
        QCoreApplication::translate("FailedDevicesDialog", "Сохранить устройства в конфигурацию"), this);
    save->setObjectName(QStringLiteral("saveToConfig"));
    save->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    save->setAutoDefault(false);
    auto* csv = new QPushButton(QCoreApplication::translate("FailedDevicesDialog", "Сохранить в CSV"), this);
    csv->setObjectName(QStringLiteral("saveCsv"));
    csv->setToolTip(QCoreApplication::translate(
        "FailedDevicesDialog", "Записать строчки, показанные в таблице, в файл CSV (например, для\n"
                               "электронной таблицы): UTF-8, поля через запятую."));
    csv->setAutoDefault(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(save);
    buttons->addWidget(csv);
    buttons->addWidget(box, 1);
    layout->addLayout(buttons);
    // Connects the on_<object name>_<signal> slots, so the object names set above must match the
    // slot names.
    QMetaObject::connectSlotsByName(this);
    const QSize stored = stored_dialog_size(this);
    // A remembered size is clipped to the current screen, which may be smaller than the one it was
    // saved on; opened_size lets done() tell a user's resize from this first sizing.
    resize(stored.isValid() ? bounded_by_screen(this, stored) : content_size());
    opened_size = size();
}

QSize DeviceTableDialog::content_size() {
    // Activating the layout first makes sizeHint() reflect the widgets added in build().
    layout()->activate();
    const QSize hint = sizeHint();
    const Table_devices& t = *device_table;
    // The columns, the row numbers when shown, the frame and room for a vertical scroll
    // bar, which appears once the rows outgrow the table.
    const int table = t.horizontalHeader()->length() +
                      (t.verticalHeader()->isHidden() ? 0 : t.verticalHeader()->sizeHint().width()) +
                      2 * t.frameWidth() + t.verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    // E.g. 700 pixels of columns, a 30-pixel row-number header, 1-pixel frames and a 17-pixel
    // scroll bar give 749, and with 11-pixel margins on each side the width is 771 unless the hint
    // is wider; the height is at least 480.
    const int width = std::max(hint.width(), table + margins.left() + margins.right());
    return bounded_by_screen(this, QSize(width, std::max(hint.height(), 480)));
}

void DeviceTableDialog::done(int result) {
    // Saving only on change means a dialog that was never resized opens at its content size the
    // next time as well.
    if (size() != opened_size)
        store_dialog_size(this);
    QDialog::done(result);
}

void DeviceTableDialog::apply_filter() {
    const int type = filterType->currentIndex();
    // The last combo entry and an empty combo both map to -1; e.g. with five columns, indices 0–4
    // filter one column and index 5 filters every column.
    device_table->set_filter(filterEdit->text(), type >= 0 && type < filterType->count() - 1 ? type : -1);
}

void DeviceTableDialog::on_filterEdit_textChanged(const QString&) {
    apply_filter();
}

void DeviceTableDialog::on_filterType_currentIndexChanged(int) {
    apply_filter();
}

void DeviceTableDialog::on_saveToConfig_clicked() {
    // config_text runs with message-box prompts, and when it yields no text nothing is written.
    guarded_call(this, no_code, Other_exception::text, [&] {
        Box_prompts prompts(this);
        const auto text = device_table->config_text(Write_mode::save, prompts);
        if (text)
            save_config_text(this, QString::fromUtf8(*text));
    });
}

void DeviceTableDialog::on_saveCsv_clicked() {
    const QString name = ask_file_to_save(
        this, QCoreApplication::translate("FailedDevicesDialog", "В какой файл записать таблицу?"),
        QCoreApplication::translate("FailedDevicesDialog", "Файлы CSV (*.csv);;Все файлы (*.*)"),
        QStringLiteral("csv"));
    if (name.isEmpty())
        return;
    write_chosen_file(this, name, device_table->csv());
}
