/*
 * Presents a configuration's devices as a read-only table with computed extra columns, and exports
 * the filtered view as CSV. Result_model maps each column either to an Extra_column callback or to
 * a column of the configuration's Devices model, placing the comment column between the two groups
 * of extras. Result_table wraps the model in a case-insensitive filter proxy that sorts by
 * sort_role. csv walks visible_rows, so the export follows the current filter and sort.
 */
#include "ui/result_table.h"

#include "app/csv.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace {
// The proxy compares only a few variant types by value (anything else as text, so
// that 100 would sort before 9): widen the small integers and float.
QVariant comparable(const QVariant& v) {
    // Int, UInt, double and the 64-bit integer types reach the default case and are returned
    // unchanged.
    switch (int(v.type())) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return v.toULongLong();
    case QMetaType::Float:
        return v.toDouble();
    default:
        return v;
    }
}
} // namespace

Result_model::Result_model(Config& config, std::vector<Extra_column> extras_, QObject* parent)
    : QAbstractTableModel(parent)
    , config_(config) {
    // Extras without after_comment come first, and each group keeps its relative order. Example:
    // [A(after), B, C(after)] becomes [B, A, C] with before = 1, giving columns 0–1 device, 2 B, 3
    // comment, 4 A, 5 C.
    for (auto& e : extras_)
        if (!e.after_comment)
            extras.push_back(e);
    before = int(extras.size());
    for (auto& e : extras_)
        if (e.after_comment)
            extras.push_back(e);
}

int Result_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(config_.devices().size());
}

int Result_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3 + int(extras.size());
}

const Extra_column* Result_model::extra(int column) const {
    // Columns 2 to 1+before index the leading extras directly; the comment column 2+before falls
    // through to null, and later columns skip it by subtracting 3.
    if (column >= 2 && column < 2 + before)
        return &extras[size_t(column - 2)];
    if (column > 2 + before && column < columnCount())
        return &extras[size_t(column - 3)];
    return nullptr;
}

int Result_model::base_column(int column) const {
    if (column == 0 || column == 1)
        return column;
    // The comment column reads Devices column 2; any other column not handled by extra() yields
    // -1.
    return column == comment_column() ? 2 : -1;
}

QVariant Result_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (const Extra_column* e = extra(index.column())) {
        const Device& d = config_.devices()[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case sort_role: {
            QVariant sort;
            const QString text = e->value(d, sort);
            // Display always shows the callback's text; sort_role prefers the sort value, widened
            // by comparable, and falls back to the text when the callback left it invalid.
            return role == Qt::DisplayRole || !sort.isValid() ? QVariant(text) : comparable(sort);
        }
        case Qt::TextAlignmentRole:
            return int(e->alignment);
        case Qt::ForegroundRole:
            return e->foreground;
        default:
            return {};
        }
    }
    const int base = base_column(index.column());
    // Device columns get their alignment here, with the comment left-aligned and the others
    // centred; every other role is forwarded to the Devices model at the mapped column.
    if (role == Qt::TextAlignmentRole)
        return int(base == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    Devices& devices = config_.devices_model();
    return devices.data(devices.index(index.row(), base), role);
}

QVariant Result_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (const Extra_column* e = extra(section)) {
        switch (role) {
        case Qt::DisplayRole:
            return e->header;
        case Qt::ToolTipRole:
            return e->tooltip.isEmpty() ? QVariant() : QVariant(e->tooltip);
        case Qt::TextAlignmentRole:
            return int((e->alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    const int base = base_column(section);
    if (role == Qt::TextAlignmentRole)
        return int(base == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return config_.devices_model().headerData(base, orientation, role);
}

Result_table::Result_table(Result_model* model, QWidget* parent)
    : QTableView(parent)
    , source(model)
    , filter(new QSortFilterProxyModel(this)) {
    // The table takes ownership of the model, so the model is destroyed with the table.
    model->setParent(this);
    filter->setSourceModel(model);
    filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filter->setFilterKeyColumn(-1);
    filter->setSortRole(sort_role);
    setModel(filter);
    setStyleSheet(QStringLiteral("QTableView{border : 1px solid rgb(220,220,220)}"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder); // table order until a header is clicked
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    fit_columns();
}

void Result_table::fit_columns() {
    // Each column as wide as its widest text (the first rows are enough to judge).
    const QFontMetrics cells = fontMetrics();
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics heads(bold);
    const int rows = qMin(source->rowCount(), 2000);
    // The last column is skipped because the header stretches it. Each width is capped at 40
    // average characters, then 20 pixels are added: header 60, widest cell 150 and average
    // character 7 give min(150, 280) + 20 = 170.
    for (int c = 0; c < source->columnCount() - 1; ++c) {
        int width = heads.horizontalAdvance(source->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < rows; ++r)
            width = qMax(width, cells.horizontalAdvance(source->data(source->index(r, c)).toString()));
        setColumnWidth(c, qMin(width, 40 * cells.averageCharWidth()) + 20);
    }
}

QStringList Result_table::headers() const {
    QStringList out;
    for (int c = 0; c < source->columnCount(); ++c)
        out << source->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Fixed-string matching takes the text literally, with no wildcards or regular expressions.
void Result_table::set_filter(const QString& text, int column) {
    filter->setFilterKeyColumn(column);
    filter->setFilterFixedString(text);
}

std::vector<int> Result_table::visible_rows() const {
    std::vector<int> rows;
    rows.reserve(size_t(filter->rowCount()));
    for (int r = 0; r < filter->rowCount(); ++r)
        rows.push_back(filter->mapToSource(filter->index(r, 0)).row());
    return rows;
}

QByteArray Result_table::csv() const {
    const int comment = source->comment_column();
    // The device's first two columns are replaced by three: the server's address and port, then
    // the IMEI, followed by the model's headers from column 2 on.
    QStringList header{QCoreApplication::translate("Table_devices", "Адрес"),
                       QCoreApplication::translate("Table_devices", "Порт"),
                       QCoreApplication::translate("Table_devices", "IMEI")};
    for (int c = 2; c < source->columnCount(); ++c)
        header << source->headerData(c, Qt::Horizontal).toString();
    QByteArray out("\xEF\xBB\xBF");
    out += csv_line(header);
    const Config& config = source->config();
    for (const int row : visible_rows()) {
        const Device& d = config.devices()[size_t(row)];
        const Server& s = config.servers()[d.server];
        QStringList fields{s.address, QString::number(s.port), imei_text(d.imei)};
        for (int c = 2; c < source->columnCount(); ++c)
            fields << (c == comment ? d.notes : source->data(source->index(row, c)).toString());
        out += csv_line(fields);
    }
    return out;
}
