#include "protocol/enumerated.h"

#include "app/log.h"
#include "app/tr_text.h"

#include <QCoreApplication>

namespace {

const Tr_text imei_column_tip{
    "enumerated",
    QT_TRANSLATE_NOOP("enumerated", "В этом столбце отображаются IMEI устройств, подключенных через\n"
                                    "выбранный вами сервер.")};
const Tr_text imei_header{"device", QT_TRANSLATE_NOOP("device", "IMEI")};
const Tr_text name_header{"QAbstractTableModel", QT_TRANSLATE_NOOP("QAbstractTableModel", "Имя")};

} // namespace

Enumerated::Enumerated(QObject* parent)
    : QAbstractTableModel(parent)
    , chunks(new std::unique_ptr<Enumerated_entry[]>[max_chunks]) {}

Enumerated::~Enumerated() = default;

int Enumerated::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || chunk_count == 0)
        return 0;
    return (chunk_count - 1) * chunk_size + last_count;
}

int Enumerated::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

Enumerated_entry* Enumerated::entry(int row, uint16_t& error_code) const {
    if (row < 0) {
        error_code = 0x1403;
        return nullptr;
    }
    if (chunk_count == 0) {
        error_code = 0x1404;
        return nullptr;
    }
    const int c = row / chunk_size;
    const int i = row % chunk_size;
    if (c >= chunk_count) {
        error_code = 0x1406;
        return nullptr;
    }
    if (c == chunk_count - 1 && i >= last_count) {
        error_code = 0x1405;
        return nullptr;
    }
    return &chunks[c][i];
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
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    switch (index.column()) {
    case 0:
        if (role == Qt::CheckStateRole)
            return e->selected ? Qt::Checked : Qt::Unchecked;
        break;
    case 1:
        if (role == Qt::DisplayRole) {
            if (e->imei_text.isEmpty())
                e->imei_text = QStringLiteral("%1").arg(qulonglong(e->imei), 15, 10, QLatin1Char('0'));
            return e->imei_text;
        }
        break;
    case 2:
        if (role == Qt::DisplayRole)
            return e->name;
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
            return QString(imei_column_tip.text() + device_imei_explanation());
        }
        log_unexpected(0x1402);
        return QVariant();
    }
    return QVariant();
}

Qt::ItemFlags Enumerated::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool Enumerated::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return QAbstractTableModel::setData(index, value, role);
    uint16_t code = 0;
    Enumerated_entry* e = entry(index.row(), code);
    if (!e) {
        log_unexpected(code);
        return false;
    }
    const bool on = value.toBool();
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

uint32_t Enumerated::entry_count() const {
    return total;
}

void Enumerated::set_all_selected(bool selected) {
    const bool own_reset = !filling;
    if (own_reset)
        beginResetModel();
    for (int c = 0; c < chunk_count; ++c) {
        const int n = c == chunk_count - 1 ? tail_count : chunk_size;
        for (int i = 0; i < n; ++i)
            chunks[c][i].selected = selected;
    }
    n_selected = selected ? total : 0;
    if (own_reset)
        endResetModel();
}

std::vector<const Enumerated_entry*> Enumerated::selected_entries() const {
    std::vector<const Enumerated_entry*> out;
    out.reserve(n_selected);
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) {
        const Enumerated_entry& e = chunks[r / chunk_size][r % chunk_size];
        if (e.selected)
            out.push_back(&e);
    }
    return out;
}

void Enumerated::clear() {
    const bool own_reset = !filling;
    if (own_reset)
        beginResetModel();
    for (int c = 0; c < chunk_count; ++c)
        chunks[c].reset();
    chunk_count = 0;
    last_count = 0;
    n_selected = 0;
    total = 0;
    tail_count = 0;
    if (own_reset)
        endResetModel();
}

void Enumerated::begin_fill() {
    if (filling)
        return;
    filling = true;
    beginResetModel();
}

void Enumerated::end_fill() {
    if (!filling)
        return;
    // A list cut short after full chunks: show what arrived, every chunk being full.
    if (chunk_count > 0 && last_count == 0)
        last_count = tail_count;
    filling = false;
    endResetModel();
}

void Enumerated::append_chunk(std::unique_ptr<Enumerated_entry[]> entries, uint16_t count) {
    chunks[chunk_count] = std::move(entries);
    ++chunk_count;
    total += count;
    tail_count = count;
}
