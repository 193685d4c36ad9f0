#pragma once

#include "config/config_writer.h"

#include <QByteArray>
#include <QString>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class Config;
class Devices;
struct Device;
class Devices_proxy;
class QMenu;
class QSortFilterProxyModel;
class Question_interface;

// The device table of the editor and of the result dialogs: a read-only view of a
// configuration's Devices model through a sort/filter proxy. Clicking a header
// sorts (numerically for server numbers and IMEIs); the filter is a fixed,
// case-insensitive string on one column or on all. The context menu edits a
// comment and copies rows to the clipboard as tab-separated text.
//
// Extra columns (collected values, error texts) are set on the model with
// Devices::set_extra_columns before or after the table is made; the table
// follows the model's columns.
class Table_devices : public QTableView {
    Q_OBJECT
public:
    explicit Table_devices(Config& config, QWidget* parent = nullptr);

    Config& configuration() const { return config; }
    Devices& devices_model() const;
    QSortFilterProxyModel* proxy() const;

    // column: a model column, or -1 for every column.
    void set_filter(const QString& text, int column);
    bool filter_hides_rows() const;
    // A second filter over the devices themselves, together with the text filter; an
    // empty function shows every device again.
    void set_device_filter(std::function<bool(const Device&)> keep);

    // The devices the table shows, in its row order, as indices into config.devices().
    std::vector<int> visible_rows() const;
    // The device of the selected row; throws Err with the user's message when none is selected.
    int selected_device() const;
    // The devices of every selected row, in ascending order (the table allows extended selection).
    std::vector<int> selected_devices() const;
    // The lines of the selected rows in the table's order, without the header.
    QString selection_text(int& skipped) const;
    // The device at an index of this view, or -1.
    int device_at(const QModelIndex& view_index) const;

    // The configuration as text, with the devices the table shows, in its order.
    std::optional<QByteArray> config_text(Write_mode mode, Question_interface& ui);

    // Clipboard texts: fields separated by TAB, every line ended by CR LF.
    QString header_line() const;
    // One device's line; false (logged) when it cannot be written.
    bool row_line(int device, QString& out) const;
    // The header and every visible row; rows that cannot be written are left out and counted.
    QString table_text(int& skipped) const;

    // The visible rows, in the table's order, as a CSV file (UTF-8 with a byte order mark):
    // "Адрес", "Порт", "IMEI", the extra columns before the comment, "Комментарий", those
    // after it; texts as they are, quoted where needed.
    QByteArray csv() const;

    // The context menu for a click at pos (viewport coordinates); the caller owns it.
    QMenu* make_context_menu(const QPoint& pos);

    // Column widths from the font and the widest values.
    void fit_columns();

    // The tooltip of a cell of this view: its whole text when the column is too
    // narrow to show it (or the text has more than one line), otherwise none.
    QString clipped_cell_tooltip(const QModelIndex& view_index) const;

signals:
    // The user changed a device's comment through the context menu.
    void commentEdited();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Ctrl+C copies the selected rows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void editComment(int device);
    void copyTable();
    void copyRow(int device);
    void copyCell(const QModelIndex& view_index);
    void copySelection();
    // Puts text on the clipboard and says how many devices it lacks, if any.
    void toClipboard(const QString& text, int skipped);

    Config& config;
    Devices_proxy* proxyModel;
};

// A text for one clipboard field: a backslash doubled, control characters as the
// escapes of configuration string literals ("\t", "\n", "\u0001" ...), without quotes.
QString clipboard_escaped(const QString& text);
