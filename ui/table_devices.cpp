/*
 * Shows a configuration's devices in a read-only table through a custom sort/filter proxy, and
 * turns the visible or selected rows into clipboard text, CSV or configuration text. The proxy
 * reads config.devices() directly, so a source row is an index into that vector; visible_rows,
 * device_at and every export method rely on this. Clipboard lines are built by row_line, which
 * escapes each field and counts a device whose server index is out of range as skipped, and
 * toClipboard reports that count. The context menu, Ctrl+C and tooltips come from overridden view
 * handlers, and column widths are refitted whenever the source model resets.
 */
#include "ui/table_devices.h"

#include "app/csv.h"
#include "app/err.h"
#include "app/log.h"
#include "app/plural.h"
#include "config/config.h"
#include "ui/message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// A device whose server is missing from the configuration.
constexpr uint16_t code_bad_server = 0x1E1A;

// Field separator and line ending of every clipboard line; CR LF also ends the last line.
const QLatin1String tab("\t");
const QLatin1String crlf("\r\n");

// Widest value considered for a column, in characters: a long comment scrolls
// inside its cell rather than pushing the other columns out of sight.
constexpr int max_column_chars = 60;
// Rows measured for a column whose values are computed.
constexpr int measured_rows = 10000;
} // namespace

// The table's sort/filter proxy. It filters and sorts by reading the devices directly
// rather than through the model's variants, and a changed filter maps the rows anew in
// one pass: QSortFilterProxyModel's own re-filtering inserts the rows that come back
// one at a time, which takes many seconds when a million devices reappear.
class Devices_proxy : public QSortFilterProxyModel {
public:
    // Keeps a reference to the configuration, so the Config must outlive the proxy; the source
    // model is set afterwards by Table_devices.
    Devices_proxy(Config& config_, QObject* parent)
        : QSortFilterProxyModel(parent)
        , config(config_) {}

    void set_filter(const QString& text, int column) {
        // An unchanged text and column return early, so the proxy does not re-filter and re-sort
        // every row for nothing.
        if (text == needle && column == key_column)
            return;
        needle = text;
        key_column = column;
        invalidate();
    }

    // Always invalidates, because two std::function values cannot be compared; an empty function
    // turns this filter off.
    void set_device_filter(std::function<bool(const Device&)> keep) {
        device_filter = std::move(keep);
        invalidate();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // With neither filter set, every row passes without reading any device; rows under a valid
        // parent are accepted unfiltered.
        if ((needle.isEmpty() && !device_filter) || parent.isValid())
            return true;
        // The source row is used as an index into config.devices(); a row outside that vector is
        // hidden rather than read out of range.
        if (row < 0 || row >= int(config.devices().size()))
            return false;
        const Device& d = config.devices()[size_t(row)];
        // The device predicate runs first, so the text is matched only on devices it keeps.
        if (device_filter && !device_filter(d))
            return false;
        if (needle.isEmpty())
            return true;
        const Devices& m = config.devices_model();
        // A column past the model's count hides every row. Example: needle "ab" on column 2 keeps
        // a device whose column-2 text is "xABy".
        if (key_column >= 0)
            return key_column < m.columnCount() &&
                   m.cell_text(d, key_column).contains(needle, Qt::CaseInsensitive);
        // A negative key_column searches all columns and keeps the device at its first match.
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.cell_text(d, c).contains(needle, Qt::CaseInsensitive))
                return true;
        return false;
    }

    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const int column = left.column();
        const auto& devices = config.devices();
        // Both rows must index into config.devices(); otherwise, and for every other column, the
        // base class compares the sort_role data.
        if (column == right.column() && left.row() < int(devices.size()) &&
            right.row() < int(devices.size())) {
            const Device& a = devices[size_t(left.row())];
            const Device& b = devices[size_t(right.row())];
            // Raw numeric fields, so server 10 sorts after server 9 rather than before it as text
            // would.
            if (column == Devices::server_column)
                return a.server < b.server;
            if (column == Devices::imei_column)
                return a.imei < b.imei;
            // Notes are compared directly only when locale-aware sorting is off, still honouring
            // the proxy's case sensitivity.
            if (column == config.devices_model().comment_column() && !isSortLocaleAware())
                return a.notes.compare(b.notes, sortCaseSensitivity()) < 0;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    Config& config;
    // Filter text; empty means no text filter.
    QString needle;
    // Column searched by the text, or -1 for all columns.
    int key_column = -1;
    // Optional per-device predicate; empty means none.
    std::function<bool(const Device&)> device_filter;
};

// Backslashes are doubled so that an escape written for a control character cannot be mistaken for
// text already in the value; each code unit below 32 is replaced by its entry in names, and every
// other character is copied unchanged.
QString clipboard_escaped(const QString& text) {
    static const char* const names[32] = {
        "\\0",     "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\a",
        "\\b",     "\\t",     "\\n",     "\\v",     "\\f",     "\\r",     "\\u000E", "\\u000F",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001A", "\\e",     "\\u001C", "\\u001D", "\\u001E", "\\u001F"};
    QString out;
    // The result is never shorter than the input, so its length is a safe lower bound.
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u < 32)
            out += QLatin1String(names[u]);
        else
            out += c;
    }
    return out;
}

Table_devices::Table_devices(Config& config_, QWidget* parent)
    : QTableView(parent)
    , config(config_)
    , proxyModel(new Devices_proxy(config_, this)) {
    setStyleSheet(QStringLiteral("QTableView{border : 1px solid rgb(220,220,220)}"));
    // No edit triggers: a comment changes only through editComment's dialog.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab moves the focus out of the table instead of from cell to cell.
    setTabKeyNavigation(false);

    proxyModel->setSourceModel(&config.devices_model());
    // Columns the proxy does not compare itself are sorted by the model's sort_role data.
    proxyModel->setSortRole(sort_role);
    setModel(proxyModel);

    // Model order until the user clicks a header.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicator's section, so it must come after the
    // indicator is cleared to keep the model order.
    setSortingEnabled(true);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    // Rows as short as the header allows, so more devices fit on screen.
    verticalHeader()->setDefaultSectionSize(verticalHeader()->minimumSectionSize());
    setWordWrap(false);

    // A model reset brings new columns or devices, so widths are refitted then, and once now for
    // the current data.
    connect(&config.devices_model(), &QAbstractItemModel::modelReset, this, &Table_devices::fit_columns);
    fit_columns();
}

Devices& Table_devices::devices_model() const {
    return config.devices_model();
}

QSortFilterProxyModel* Table_devices::proxy() const {
    return proxyModel;
}

void Table_devices::set_filter(const QString& text, int column) {
    proxyModel->set_filter(text, column);
}

void Table_devices::set_device_filter(std::function<bool(const Device&)> keep) {
    proxyModel->set_device_filter(std::move(keep));
}

// Compares counts only: true when the filters hide at least one device.
bool Table_devices::filter_hides_rows() const {
    return proxyModel->rowCount() < config.devices_model().rowCount();
}

// Maps each proxy row, in display order, to its source row, which is the device index.
std::vector<int> Table_devices::visible_rows() const {
    const int n = proxyModel->rowCount();
    std::vector<int> rows;
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        rows.push_back(proxyModel->mapToSource(proxyModel->index(r, 0)).row());
    return rows;
}

int Table_devices::device_at(const QModelIndex& view_index) const {
    // An index of another model, such as the source model itself, is rejected rather than mapped
    // as if it were a proxy index.
    if (!view_index.isValid() || view_index.model() != proxyModel)
        return -1;
    return proxyModel->mapToSource(view_index).row();
}

int Table_devices::selected_device() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // With several rows selected, only the first index the selection model returns is used.
    const int device = rows.isEmpty() ? -1 : device_at(rows.first());
    if (device < 0)
        throw Err(tr("Прежде, чем нажимать эту кнопку, надо выбрать строчку в списке устройств (например, "
                     "щёлкнуть её левой кнопкой мыши)."));
    return device;
}

// selectedRows gives one index per fully selected row; after sorting and unique the result holds
// distinct device indices in ascending order, without rows that do not map.
std::vector<int> Table_devices::selected_devices() const {
    std::vector<int> out;
    if (!selectionModel())
        return out;
    const QModelIndexList rows = selectionModel()->selectedRows();
    out.reserve(size_t(rows.size()));
    for (const QModelIndex& row : rows) {
        const int device = device_at(row);
        if (device >= 0)
            out.push_back(device);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString Table_devices::selection_text(int& skipped) const {
    skipped = 0;
    std::vector<int> rows;
    if (selectionModel())
        for (const QModelIndex& row : selectionModel()->selectedRows())
            rows.push_back(row.row());
    std::sort(rows.begin(), rows.end()); // the table's order
    QString text;
    QString line;
    // Proxy rows are sorted rather than device indices, so the text follows the order on screen;
    // each one is mapped back to its device before row_line.
    for (const int row : rows) {
        if (row_line(device_at(proxyModel->index(row, 0)), line))
            text += line;
        else
            ++skipped;
    }
    return text;
}

std::optional<QByteArray> Table_devices::config_text(Write_mode mode, Question_interface& ui) {
    const std::vector<int> rows = visible_rows();
    // The written configuration holds only the devices that pass the filters, in the table's
    // current order.
    return write_config(config, mode, &rows, ui);
}

QString Table_devices::header_line() const {
    const Devices& m = config.devices_model();
    // Address and port stand in for the server column, so the header has one more field than the
    // model has columns up to the IMEI, which matches row_line.
    QString line = QCoreApplication::translate("server", "Адрес") % tab %
                   QCoreApplication::translate("server", "Порт") % tab %
                   m.headerData(Devices::imei_column, Qt::Horizontal).toString();
    for (int c = Devices::imei_column + 1; c < m.columnCount(); ++c)
        line += tab % m.headerData(c, Qt::Horizontal).toString();
    return line + crlf;
}

bool Table_devices::row_line(int device, QString& out) const {
    const Devices& m = config.devices_model();
    // Out is left as it was when the device index or its server index is out of range; the failure
    // is logged under code_bad_server.
    if (device < 0 || device >= int(config.devices().size()) ||
        config.devices()[size_t(device)].server >= config.servers().size()) {
        log_unexpected(code_bad_server);
        return false;
    }
    const Device& d = config.devices()[size_t(device)];
    const Server& s = config.servers()[d.server];
    // Extra values are escaped like the comment: a TAB or a line break in an
    // error text must not split the device's line. Pasted into a spreadsheet, a cell
    // must not become a formula either, as in the CSV.
    out = spreadsheet_safe(clipboard_escaped(s.address)) % tab % QString::number(s.port) % tab %
          imei_text(d.imei);
    // Every column after the IMEI is taken from cell_text in model order, so extra columns and the
    // comment keep their places.
    for (int c = Devices::imei_column + 1; c < m.columnCount(); ++c)
        out += tab % spreadsheet_safe(clipboard_escaped(m.cell_text(d, c)));
    out += crlf;
    return true;
}

// Example: with five visible rows, one of which has a bad server, the text is the header plus four
// lines and skipped is 1.
QString Table_devices::table_text(int& skipped) const {
    skipped = 0;
    QString text = header_line();
    QString line;
    for (const int row : visible_rows()) {
        if (row_line(row, line))
            text += line;
        else
            ++skipped;
    }
    return text;
}

// Same fields as the clipboard text, but unescaped: quoting is left to csv_line.
QByteArray Table_devices::csv() const {
    const Devices& m = config.devices_model();
    QStringList fields{QCoreApplication::translate("server", "Адрес"),
                       QCoreApplication::translate("server", "Порт"),
                       m.headerData(Devices::imei_column, Qt::Horizontal).toString()};
    for (int c = Devices::imei_column + 1; c < m.columnCount(); ++c)
        fields << m.headerData(c, Qt::Horizontal).toString();
    // Starts with the byte order mark the header declares, ahead of the header line.
    QByteArray out("\xEF\xBB\xBF");
    out += csv_line(fields);
    for (const int row : visible_rows()) {
        const Device& d = config.devices()[size_t(row)];
        // A device with a missing server is logged and left out without being counted, unlike the
        // clipboard texts.
        if (d.server >= config.servers().size()) {
            log_unexpected(code_bad_server);
            continue;
        }
        const Server& s = config.servers()[d.server];
        fields = QStringList{s.address, QString::number(s.port), imei_text(d.imei)};
        for (int c = Devices::imei_column + 1; c < m.columnCount(); ++c)
            fields << m.cell_text(d, c);
        out += csv_line(fields);
    }
    return out;
}

void Table_devices::copyTable() {
    int skipped = 0;
    const QString text = table_text(skipped);
    toClipboard(text, skipped);
}

void Table_devices::toClipboard(const QString& text, int skipped) {
    // The text is placed even when rows were skipped; the box only says how many devices are
    // missing, with plural_text choosing the word form for that count.
    QApplication::clipboard()->setText(text);
    if (skipped)
        error_box(plural_text(
                      tr("Текст был скопирован в системный буфер, однако, из-за неожиданных ошибок (см. файл "
                         "журнала) в нём пропущена информация по %n устройству.|Текст был скопирован в "
                         "системный буфер, однако, из-за неожиданных ошибок (см. файл журнала) в нём "
                         "пропущена информация по %n устройствам.|Текст был скопирован в системный буфер, "
                         "однако, из-за неожиданных ошибок (см. файл журнала) в нём пропущена информация "
                         "по %n устройствам."),
                      skipped),
                  this);
}

void Table_devices::copyRow(int device) {
    QString line;
    // The clipboard keeps its old content when the line cannot be built.
    if (!row_line(device, line)) {
        error_box(tr("Из-за неожиданных ошибок (см. файл журнала) не удалось сформировать описание "
                     "устройства для выдачи в системный буфер."),
                  this);
        return;
    }
    QApplication::clipboard()->setText(line);
}

void Table_devices::copySelection() {
    int skipped = 0;
    const QString text = selection_text(skipped);
    // With nothing selected, the clipboard is not touched and no box appears.
    if (text.isEmpty() && !skipped)
        return;
    toClipboard(text, skipped);
}

void Table_devices::copyCell(const QModelIndex& view_index) {
    // Copies the displayed text unchanged, without the escaping that row_line applies.
    QApplication::clipboard()->setText(view_index.data(Qt::DisplayRole).toString());
}

void Table_devices::editComment(int device) {
    // An index outside config.devices() does nothing.
    if (device < 0 || device >= int(config.devices().size()))
        return;
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, tr("Добавить комментарий"), tr("Комментарий:"),
                                                        config.devices()[size_t(device)].notes, &ok);
    // Cancel or an unchanged text leaves the model untouched and emits nothing.
    if (ok && text != config.devices()[size_t(device)].notes) {
        config.devices_model().set_notes(device, text);
        emit commentEdited();
    }
}

// The menu has this table as its parent, but callers free it after exec. Row actions appear only
// when the click hit a device, and the selection action only when more than one row is selected.
QMenu* Table_devices::make_context_menu(const QPoint& pos) {
    const QModelIndex cell = indexAt(pos);
    const int device = device_at(cell);
    auto* menu = new QMenu(this);

    QAction* comment = menu->addAction(tr("изменить комментарий"));
    comment->setEnabled(device >= 0);
    connect(comment, &QAction::triggered, this, [this, device] { editComment(device); });

    // The label says whether the copy is the whole table or only the rows that pass the filter.
    QAction* all = menu->addAction(
        filter_hides_rows() ? tr("копировать все строчки, прошедшие через фильтр (столбцы через табуляцию)")
                            : tr("копировать всю таблицу (столбцы через табуляцию)"));
    connect(all, &QAction::triggered, this, &Table_devices::copyTable);

    const int selected = selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
    if (selected > 1) {
        QAction* rows = menu->addAction(tr("копировать выделенные строчки (столбцы через табуляцию)"));
        connect(rows, &QAction::triggered, this, &Table_devices::copySelection);
    }
    if (device >= 0) {
        QAction* row = menu->addAction(tr("копировать эту строчку (столбцы через табуляцию)"));
        connect(row, &QAction::triggered, this, [this, device] { copyRow(device); });
        QAction* one = menu->addAction(tr("копировать эту ячейку"));
        // A persistent index follows its row through re-sorting or filtering and becomes invalid
        // if the row goes away, so the lambda checks it before copying.
        const QPersistentModelIndex where(cell);
        connect(one, &QAction::triggered, this, [this, where] {
            if (where.isValid())
                copyCell(where);
        });
    }
    return menu;
}

QString Table_devices::clipped_cell_tooltip(const QModelIndex& view_index) const {
    if (!view_index.isValid())
        return {};
    const QString text = view_index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    // Room the cell leaves for its text: the column less the style's margins on both sides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = columnWidth(view_index.column()) - 2 * margin;
    // Any line break counts as clipped, because the non-wrapping cell shows only part of it.
    // Example: 100 px of room and text 130 px wide give a tooltip.
    const bool clipped = text.contains(QLatin1Char('\n')) || fontMetrics().horizontalAdvance(text) > room;
    return clipped ? text : QString();
}

bool Table_devices::viewportEvent(QEvent* event) {
    // Every tooltip event is consumed here, so the base view shows none of its own; an empty tip
    // hides any tooltip still showing, and the visual rect closes the tip once the mouse leaves
    // the cell.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = clipped_cell_tooltip(index);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void Table_devices::keyPressEvent(QKeyEvent* event) {
    // The view itself would copy the current cell only.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void Table_devices::contextMenuEvent(QContextMenuEvent* event) {
    // A click reaches us through the viewport, in its coordinates; the menu key reaches the
    // table itself, and then the menu is about the current cell.
    if (event->reason() == QContextMenuEvent::Mouse) {
        std::unique_ptr<QMenu> menu(make_context_menu(event->pos()));
        menu->exec(event->globalPos());
        return;
    }
    const QModelIndex current = currentIndex();
    // Without a current cell, (-1,-1) hits no cell, so the menu offers only the table-wide actions
    // and opens where the event says.
    const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(-1, -1);
    std::unique_ptr<QMenu> menu(make_context_menu(at));
    menu->exec(current.isValid() ? viewport()->mapToGlobal(at) : event->globalPos());
}

// Each width is max(characters × average character width, header text width) plus padding, with
// the characters capped at max_column_chars.
void Table_devices::fit_columns() {
    const Devices& m = config.devices_model();
    const int avg = fontMetrics().averageCharWidth();
    const QFontMetrics header_metrics(horizontalHeader()->font());
    // Room for the cell margins and the header's sort indicator.
    const int padding = 2 * avg + style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this) +
                        2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int rows = m.rowCount();
    for (int c = 0; c < m.columnCount(); ++c) {
        int chars = 0;
        if (c == Devices::server_column) {
            // Server numbers need as many characters as the server count has digits, with at least
            // one: 250 servers give 3.
            chars = int(QString::number(std::max<size_t>(config.servers().size(), 1)).size());
        } else if (c == Devices::imei_column) {
            // An IMEI is 15 digits.
            chars = 15;
        } else if (c == m.comment_column()) {
            // Notes are read straight from every device; other computed columns go through
            // cell_text for the first measured_rows rows only.
            for (const Device& d : config.devices())
                chars = std::max(chars, int(d.notes.size()));
        } else {
            for (int r = 0; r < std::min(rows, measured_rows); ++r)
                chars = std::max(chars, int(m.cell_text(config.devices()[size_t(r)], c).size()));
        }
        chars = std::min(chars, max_column_chars);
        const int header = header_metrics.horizontalAdvance(m.headerData(c, Qt::Horizontal).toString());
        // Example: avg 7, 20 characters, header 90 px, padding 30 gives max(140, 90) + 30 = 170
        // px.
        setColumnWidth(c, std::max(chars * avg, header) + padding);
    }
}
