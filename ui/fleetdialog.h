#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <vector>

class Config;
class Fleet_db;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

// The fleet record's devices, one row each. A fleet may hold a million of them: the rows keep
// the stored values (texts that repeat, such as versions, once) and make a cell's text when
// it is shown.
class FleetDevicesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        address_column,
        port_column,
        imei_column,
        model_column,
        version_column,
        modem_version_column,
        gnss_version_column,
        versions_read_column,
        last_seen_column,
        last_operation_column,
        last_class_column,
        last_text_column,
        last_time_column,
        column_count
    };
    // The role by which the columns sort: numbers and times as numbers.
    static constexpr int sort_role = Qt::UserRole;

    explicit FleetDevicesModel(QObject* parent = nullptr);
    // Throws Err.
    void load(Fleet_db& db);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The filter's text (any case); matches(): the row has it in this column, or in any (-1).
    void set_needle(const QString& text);
    bool matches(int row, int column) const;

    uint64_t imei(int row) const { return rows[size_t(row)].imei; }
    const QString& address(int row) const { return text(rows[size_t(row)].address); }
    uint16_t port(int row) const { return rows[size_t(row)].port; }

private:
    struct Row {
        uint64_t imei;
        qint64 versions_read, last_seen, last_time;
        int address, version, modem_version, gnss_version, operation, cls, reason;
        int model;
        uint16_t port;
    };
    int intern(const QString& s);
    const QString& text(int i) const { return texts[size_t(i)]; }
    QString cell(const Row& r, int column) const;

    std::vector<Row> rows;
    std::vector<QString> texts;
    QHash<QString, int> text_ids;
    QString needle;
    std::vector<bool> text_hits, operation_hits, class_hits;
};

// The filter of the devices' table: a text in one column or in any.
class FleetDevicesFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set_filter(const QString& text, int column);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString needle;
    int key_column = -1;
};

// "Парк устройств": what the fleet record knows. Its devices (sortable, filtered as the
// editor's tables are) with the history of the one chosen, and its runs with their counts
// and the failures of the one chosen. The devices shown can be selected in the configuration
// or saved as a configuration of their own, matched to the configuration's devices by server
// address, port and IMEI. A record that cannot be read is told in the dialog.
class FleetDialog : public QDialog {
    Q_OBJECT
public:
    FleetDialog(const Config& config, const QString& path, QWidget* parent = nullptr);
    ~FleetDialog() override;

    // The configuration's devices (indices) that the table shows.
    std::vector<int> shownConfigDevices() const;

signals:
    // "Выделить в конфигурации": the configuration's devices to select in the editor.
    void selectInConfig(const std::vector<int>& devices);

private slots:
    void on_filterEdit_textChanged(const QString& text);
    void on_filterType_currentIndexChanged(int index);
    void on_saveAsConfig_clicked();
    void on_selectInConfig_clicked();

private:
    void load();
    void showHistory();
    void showFailures();
    void countShown();

    const Config& config;
    QString path;
    QLabel* faultLabel = nullptr;
    QTabWidget* tabs = nullptr;
    FleetDevicesModel* devices = nullptr;
    FleetDevicesFilter* filter = nullptr;
    QTableView* devicesTable = nullptr;
    QLineEdit* filterEdit = nullptr;
    QComboBox* filterType = nullptr;
    QLabel* shownLabel = nullptr;
    QLabel* historyLabel = nullptr;
    QStandardItemModel* history = nullptr;
    QTableView* historyTable = nullptr;
    QStandardItemModel* runs = nullptr;
    QTableView* runsTable = nullptr;
    QLabel* failuresLabel = nullptr;
    QStandardItemModel* failures = nullptr;
    QTableView* failuresTable = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* selectButton = nullptr;
    std::vector<qint64> run_ids;
    QSize opened_size;
};
