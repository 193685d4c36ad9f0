#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class Table_devices;

// The size the user left a dialog at, from the settings ("dialogs/<class name>/size");
// an invalid size when none is stored.
QSize stored_dialog_size(const QWidget* dialog);
void store_dialog_size(const QWidget* dialog);
// The size bounded by the room the screen of the widget (or of its parent, or the
// primary screen) leaves for windows.
QSize bounded_by_screen(const QWidget* widget, const QSize& size);

// The header line of the result dialogs: an icon and a caption.
QWidget* make_dialog_header(const QString& icon, const QString& caption, QWidget* parent);

// The attention row of the result dialogs ("Внимание! Не все устройства ...", "Подробнее"),
// hidden until failures are attached.
struct Attention_row {
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    void build(QWidget* parent);
    void show_count(int failed);
    void show_text(const QString& text);
};

// The common part of the dialogs that list devices: the table in `container`, the
// filter ("Фильтр:" with filterEdit and filterType), "Сохранить устройства в
// конфигурацию" and saving the visible rows as a CSV file.
class DeviceTableDialog : public QDialog {
    Q_OBJECT
public:
    Table_devices& table() const { return *device_table; }
    // The size that shows every column of the table whole next to the dialog's other
    // widgets, bounded by the screen.
    QSize content_size();

public slots:
    void on_filterEdit_textChanged(const QString& text);
    void on_filterType_currentIndexChanged(int index);
    void on_saveToConfig_clicked();
    void on_saveCsv_clicked();

protected:
    explicit DeviceTableDialog(QWidget* parent);
    // Lays out header, container with the table, `middle` (may be null), filter and buttons,
    // and sizes the dialog: the size the user left it at, or else content_size().
    void build(const QString& icon, const QString& caption, Table_devices* table, QWidget* middle);
    // Remembers the size when the user changed it.
    void done(int result) override;

private:
    void apply_filter();

    QSize opened_size;

    Table_devices* device_table = nullptr;
    QLineEdit* filterEdit = nullptr;
    QComboBox* filterType = nullptr;
};
