/*
 * Holds a server's device list as a Qt table model with three columns: a check box, the IMEI and
 * the name. The list arrives through the Device_list_sink calls: list_begin opens one model reset,
 * each take appends one chunk of entries together with one block holding their names, and list_end
 * closes the reset. Views read cells through entry(), which turns a row into a chunk and an index
 * within it. n_rows, n_listed and n_selected are counters kept next to the chunks, so the row
 * count, the cut flag and the selection size need no scan. set_all_selected and clear open a reset
 * of their own only when no list is arriving.
 */
#include "protocol/enumerated.h"

#include "app/log.h"
#include "app/tr_text.h"
#include "config/imei.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The tooltip of the IMEI column; headerData appends device_imei_explanation() to it.
const Tr_text imei_column_tip{
    "enumerated",
    QT_TRANSLATE_NOOP("enumerated", "В этом столбце отображаются IMEI устройств, подключенных через\n"
                                    "выбранный вами сервер.")};
const Tr_text imei_header{"device", QT_TRANSLATE_NOOP("device", "IMEI")};
const Tr_text name_header{"QAbstractTableModel", QT_TRANSLATE_NOOP("QAbstractTableModel", "Имя")};

} // namespace

Enumerated::Enumerated(QObject* parent)
    : QAbstractTableModel(parent) {}

Enumerated::~Enumerated() = default;

int Enumerated::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, so every valid parent gets 0.
    return parent.isValid() ? 0 : int(n_rows);
}

int Enumerated::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

// Maps a row to a chunk and an index inside it, taking every chunk to hold chunk_size entries; for
// example row 2503 gives chunk 2, index 503. Each failure sets its own error code for the caller
// to log, and the result is then nullptr.
Enumerated_entry* Enumerated::entry(int row, uint16_t& error_code) const {
    if (row < 0) {
        error_code = 0x1403;
        return nullptr;
    }
    if (chunks.empty()) {
        error_code = 0x1404;
        return nullptr;
    }
    // Every chunk but the last holds chunk_size entries.
    const size_t c = size_t(row / chunk_size);
    const int i = row % chunk_size;
    if (c >= chunks.size()) {
        error_code = 0x1406;
        return nullptr;
    }
    // The last chunk may hold fewer than chunk_size entries, so an index past its count is no row.
    if (i >= chunks[c].count) {
        error_code = 0x1405;
        return nullptr;
    }
    return &chunks[c].entries[i];
}

QVariant Enumerated::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    uint16_t code = 0;
    Enumerated_entry* e = entry(index.row(), code);
    if (!e) {
        log_unexpected(code);
        return QVariant();
    }
    // Every cell is centred, whatever its column.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    switch (index.column()) {
    case 0:
        // Column 0 carries only a check state and has no text.
        if (role == Qt::CheckStateRole)
            return e->selected ? Qt::Checked : Qt::Unchecked;
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return imei_text(e->imei);
        break;
    case 2:
        if (role == Qt::DisplayRole)
            return name_of(*e);
        break;
    }
    return QVariant();
}

QVariant Enumerated::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case 0:
            return QString();
        case 1:
            return imei_header.text();
        case 2:
            return name_header.text();
        }
        // A horizontal section other than 0 to 2 is logged and left empty.
        log_unexpected(0x1401);
        return QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
        switch (section) {
        case 0:
        case 2:
            return QVariant();
        case 1:
            // Only the IMEI column has a tooltip.
            return QString(imei_column_tip.text() + device_imei_explanation());
        }
        log_unexpected(0x1402);
        return QVariant();
    }
    return QVariant();
}

Qt::ItemFlags Enumerated::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only cells in column 0 become checkable; the other columns keep the base flags.
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool Enumerated::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Anything but a check-state change of column 0 goes to the base class.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return QAbstractTableModel::setData(index, value, role);
    uint16_t code = 0;
    Enumerated_entry* e = entry(index.row(), code);
    if (!e) {
        log_unexpected(code);
        return false;
    }
    const bool on = value.toBool();
    // n_selected moves only when the state really flips, so ticking a ticked row twice still
    // counts it once.
    if (on != e->selected) {
        e->selected = on;
        if (on)
            ++n_selected;
        else
            --n_selected;
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QString Enumerated::name_of(const Enumerated_entry& e) const {
    // name_at holds the chunk index times chunk_text_size plus the offset inside that chunk's
    // text; for example 40017 gives chunk 1, offset 17.
    const Chunk& c = chunks[e.name_at / chunk_text_size];
    return QString::fromUtf8(c.text.get() + e.name_at % chunk_text_size, e.name_size);
}

void Enumerated::set_all_selected(bool selected) {
    // While a list is arriving the reset begun in list_begin is still open, so no nested reset is
    // started.
    const bool own_reset = !filling;
    if (own_reset)
        beginResetModel();
    for (Chunk& c : chunks)
        for (int i = 0; i < c.count; ++i)
            c.entries[i].selected = selected;
    // Every row now has the same state, so the count follows without a scan.
    n_selected = selected ? n_rows : 0;
    if (own_reset)
        endResetModel();
}

std::vector<const Enumerated_entry*> Enumerated::selected_entries() const {
    std::vector<const Enumerated_entry*> out;
    // n_selected is the exact number of ticked entries, so the vector is sized once.
    out.reserve(n_selected);
    for (const Chunk& c : chunks)
        for (int i = 0; i < c.count; ++i)
            if (c.entries[i].selected)
                out.push_back(&c.entries[i]);
    return out;
}

void Enumerated::clear() {
    const bool own_reset = !filling;
    if (own_reset)
        beginResetModel();
    chunks.clear();
    // Releases the vector's capacity as well as the chunks.
    chunks.shrink_to_fit();
    n_rows = 0;
    n_listed = 0;
    n_selected = 0;
    if (own_reset)
        endResetModel();
}

// Repeated calls do nothing; the reset stays open across every message of the list until list_end.
void Enumerated::list_begin() {
    if (filling)
        return;
    filling = true;
    beginResetModel();
}

void Enumerated::list_end() {
    if (!filling)
        return;
    filling = false;
    endResetModel();
}

bool Enumerated::take(const Listed_device* devices, int count) {
    // Every listed device is counted, including those dropped past max_rows, so is_cut() can
    // compare this count with n_rows.
    n_listed += uint64_t(count);
    // Keeps only what still fits under max_rows; for example with n_rows 999500 and count 1000,
    // keep is 499.
    const int keep = std::min(count, max_rows - int(n_rows));
    if (keep <= 0)
        return true;
    size_t text_size = 0;
    for (int i = 0; i < keep; ++i)
        text_size += devices[i].name_size;
    Chunk c;
    c.entries.reset(new (std::nothrow) Enumerated_entry[size_t(keep)]);
    // At least one byte is requested, even when every name is empty.
    c.text.reset(new (std::nothrow) char[std::max<size_t>(text_size, 1)]);
    // On a failed allocation nothing is appended and the counters stay as they were, apart from
    // n_listed.
    if (!c.entries || !c.text)
        return false;
    if (chunks.empty())
        chunks.reserve((max_rows + chunk_size - 1) / chunk_size);
    // The names of this chunk are addressed from its own index times chunk_text_size, matching the
    // arithmetic in name_of.
    const uint32_t base = uint32_t(chunks.size()) * chunk_text_size;
    uint32_t at = 0;
    for (int i = 0; i < keep; ++i) {
        Enumerated_entry& e = c.entries[i];
        e.imei = devices[i].imei;
        e.name_at = base + at;
        e.name_size = devices[i].name_size;
        // Names are copied into the chunk's text, so entries do not point into the message they
        // came from.
        std::memcpy(c.text.get() + at, devices[i].name, devices[i].name_size);
        at += devices[i].name_size;
    }
    c.count = uint16_t(keep);
    chunks.push_back(std::move(c));
    n_rows += uint32_t(keep);
    return true;
}
