#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QTableView>

#include <functional>
#include <vector>

class Config;
struct Device;
class QSortFilterProxyModel;

// A column of a result table beside the device's own ("Сервер", "IMEI", "Комментарий").
struct Extra_column {
    QString header;
    QString tooltip;
    bool after_comment = false;
    Qt::Alignment alignment = Qt::AlignCenter;
    QVariant foreground;
    // The cell's text, and its sort value in sort_value (left invalid: sorted by the text).
    std::function<QString(const Device& device, QVariant& sort_value)> value;
};

// The devices of a result configuration with extra columns: "Сервер", "IMEI",
// the columns before the comment, "Комментарий", the columns after it.
class Result_model : public QAbstractTableModel {
    Q_OBJECT
public:
    Result_model(Config& config, std::vector<Extra_column> extras, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Config& config() const { return config_; }
    int comment_column() const { return 2 + before; }

private:
    // The extra column shown at `column`, or null for the device's own columns.
    const Extra_column* extra(int column) const;
    int base_column(int column) const; // column of the Devices model, or -1

    Config& config_;
    std::vector<Extra_column> extras; // the columns before the comment first
    int before = 0;
};

// The table of a result dialog: sortable, filterable, read-only, whole-row selection.
class Result_table : public QTableView {
    Q_OBJECT
public:
    explicit Result_table(Result_model* model, QWidget* parent = nullptr);

    Result_model& model_() const { return *source; }
    QSortFilterProxyModel& proxy() const { return *filter; }
    QStringList headers() const;
    // Fixed-string, case-insensitive filter on one column (-1: every column).
    void set_filter(const QString& text, int column);
    // The rows that pass the filter, as device indices, in the order shown.
    std::vector<int> visible_rows() const;
    // The visible rows as comma-separated values (UTF-8 with a byte order mark): "Адрес",
    // "Порт", "IMEI", the extra columns before the comment, "Комментарий", those after it.
    QByteArray csv() const;

private:
    void fit_columns();

    Result_model* source;
    QSortFilterProxyModel* filter;
};
