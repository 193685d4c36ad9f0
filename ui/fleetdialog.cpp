/*
 * Shows a fleet database at path in two tabs: the devices, each with its last operation and
 * outcome, and the runs, each with its counts. FleetDevicesModel holds every device row, with
 * repeated texts interned into one pool, and FleetDevicesFilter narrows and sorts it. Choosing a
 * device or a run opens the database again to fill its history or its failures by reason. load
 * refills both tabs; it runs at construction and from the reload button. The shown devices are
 * matched against the configuration by server address, port and IMEI, and can be selected there or
 * saved as a new configuration.
 */
#include "ui/fleetdialog.h"

#include "app/err.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "config/imei.h"
#include "operations/failure_breakdown.h"
#include "operations/fleet_query.h"
#include "operations/operation_table.h"
#include "ui/config_files.h"
#include "ui/devicetabledialog.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The FleetDialog context lets the texts marked with QT_TRANSLATE_NOOP in this namespace, which
// sit outside any class with tr, find their translations.
QString tr_fleet(const char* text) {
    return QCoreApplication::translate("FleetDialog", text);
}

// A time of the record as the window shows it: UTC to the second. Made by hand: filtering a
// million rows formats three times a row, and QDateTime takes microseconds for each.
QString time_cell(qint64 ms) {
    // A negative time gives an empty cell, so the arithmetic below only meets non-negative counts,
    // where truncating division equals flooring.
    if (ms < 0)
        return QString();
    const qint64 secs = ms / 1000;
    qint64 days = secs / 86400;
    const int in_day = int(secs % 86400);
    // The civil date of a day count since 1970 (the proleptic Gregorian calendar).
    days += 719468;
    const qint64 era = days / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    char text[80]; // room for any int in each field: the compiler checks the widest case
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, in_day / 3600,
                  in_day / 60 % 60, in_day % 60);
    return QString::fromLatin1(text);
}

// The same from the text the queries give ("2026-12-13T05:40:00.123Z").
QString time_cell(const QString& text) {
    // Keeps the first 19 characters, the date and the time to the second, dropping the
    // milliseconds and the zone letter.
    return text.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
}

// An outcome's class by the name people read; an unknown key as it is.
QString class_cell(const QString& key) {
    // Only these seven outcomes are looked up; any other key is shown as stored.
    for (Outcome o : {Outcome::succeeded, Outcome::refused, Outcome::not_reached, Outcome::cancelled,
                      Outcome::skipped, Outcome::unverified, Outcome::awaiting})
        if (key == outcome_key(o))
            return outcome_name(o);
    return key;
}

QString operation_cell(const QString& key) {
    // An empty key skips the lookup. A known operation with a name is translated in the "proto"
    // context; other keys fall back to the table below and then to the raw key.
    const Operation* op = key.isEmpty() ? nullptr : operation_by_journal_key(key);
    if (op && op->name)
        return QCoreApplication::translate("proto", op->name);
    // The operations that show no name of their own in a run's texts.
    static const struct {
        const char* key;
        const char* name;
    } names[] = {
        {"collect", QT_TRANSLATE_NOOP("FleetDialog", "сбор информации")},
        {"upload-firmware", QT_TRANSLATE_NOOP("FleetDialog", "загрузка прошивки")},
        {"upload-settings", QT_TRANSLATE_NOOP("FleetDialog", "загрузка настроек")},
        {"upload", QT_TRANSLATE_NOOP("FleetDialog", "загрузка файла")},
    };
    for (const auto& n : names)
        if (key == QLatin1String(n.key))
            return tr_fleet(n.name);
    return key;
}

QString state_cell(const QString& state) {
    if (state == QLatin1String("finished"))
        return tr_fleet(QT_TRANSLATE_NOOP("FleetDialog", "закончена"));
    if (state == QLatin1String("cancelled"))
        return tr_fleet(QT_TRANSLATE_NOOP("FleetDialog", "отменена"));
    if (state == QLatin1String("stopped"))
        return tr_fleet(QT_TRANSLATE_NOOP("FleetDialog", "остановлена"));
    // An empty state is shown as not finished; any other unknown state is shown as stored.
    return state.isEmpty() ? tr_fleet(QT_TRANSLATE_NOOP("FleetDialog", "не закончена")) : state;
}

QTableView* make_table(QAbstractItemModel* model, const QString& name, QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    // Row height comes from the font plus 6, not from each row's contents.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

// Columns wide enough for their header and the first rows (not every row of a big fleet).
void fit_columns(QTableView* table) {
    // Interactive mode leaves the widths to the user after this fit.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->resizeColumnsToContents();
}

void set_headers(QStandardItemModel* model, const std::vector<const char*>& names) {
    QStringList header;
    for (const char* n : names)
        header << tr_fleet(n);
    model->setColumnCount(header.size());
    model->setHorizontalHeaderLabels(header);
}

QStandardItem* item(const QString& text) {
    auto* i = new QStandardItem(text);
    i->setEditable(false);
    return i;
}

// A count that sorts as a number.
QStandardItem* number_item(const QString& text) {
    auto* i = item(text);
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Storing the number as display data makes the standard model sort 9 before 12, where text
    // would sort it after. An empty or non-numeric text stays a string.
    if (ok)
        i->setData(n, Qt::DisplayRole);
    return i;
}

const char* const device_headers[] = {
    QT_TRANSLATE_NOOP("FleetDialog", "Сервер"),       QT_TRANSLATE_NOOP("FleetDialog", "Порт"),
    QT_TRANSLATE_NOOP("FleetDialog", "IMEI"),         QT_TRANSLATE_NOOP("FleetDialog", "Модель"),
    QT_TRANSLATE_NOOP("FleetDialog", "Версия"),       QT_TRANSLATE_NOOP("FleetDialog", "Версия модема"),
    QT_TRANSLATE_NOOP("FleetDialog", "Версия GNSS"),  QT_TRANSLATE_NOOP("FleetDialog", "Версии прочитаны"),
    QT_TRANSLATE_NOOP("FleetDialog", "Был на связи"), QT_TRANSLATE_NOOP("FleetDialog", "Последняя операция"),
    QT_TRANSLATE_NOOP("FleetDialog", "Исход"),        QT_TRANSLATE_NOOP("FleetDialog", "Причина"),
    QT_TRANSLATE_NOOP("FleetDialog", "Время исхода"),
};
// headerData indexes this array by column number, so its order must follow the model's column
// numbers as well as its length.
static_assert(sizeof device_headers / sizeof device_headers[0] == FleetDevicesModel::column_count,
              "a header per column");

} // namespace

FleetDevicesModel::FleetDevicesModel(QObject* parent)
    : QAbstractTableModel(parent) {
    // The empty text is interned first, so its id is always 0.
    intern(QString());
}

// Returns the id of a text, adding the text to the pool when it is new; an id is the text's
// position in texts. load clears neither texts nor text_ids, so ids from earlier loads stay valid.
int FleetDevicesModel::intern(const QString& s) {
    const auto it = text_ids.constFind(s);
    if (it != text_ids.constEnd())
        return *it;
    texts.push_back(s);
    const int id = int(texts.size()) - 1;
    text_ids.insert(s, id);
    return id;
}

void FleetDevicesModel::load(Fleet_db& db) {
    beginResetModel();
    rows.clear();
    try {
        fleet_device_rows(db, [&](const Fleet_device_row& d) {
            // The reason of a failure is often one of few texts, and empty for a success.
            rows.push_back({d.imei, d.versions_read, d.last_seen, d.last_time, intern(d.address),
                            intern(d.version), intern(d.modem_version), intern(d.gnss_version),
                            intern(d.last_operation), intern(d.last_class), intern(d.last_text), d.model,
                            d.port});
        });
    } catch (...) {
        // The reset is ended before rethrowing, so attached views are not left inside a reset;
        // rows then hold what was read before the failure.
        endResetModel();
        throw;
    }
    endResetModel();
    // The hit vectors are sized to the pool when the needle is set. Recomputing after the load
    // covers the texts this load added, whose ids would otherwise lie past the vectors' end.
    set_needle(needle);
}

int FleetDevicesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

int FleetDevicesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QString FleetDevicesModel::cell(const Row& r, int column) const {
    switch (column) {
    case address_column:
        return text(r.address);
    case port_column:
        return QString::number(r.port);
    case imei_column:
        return imei_text(r.imei);
    case model_column:
        // A negative model gives an empty cell.
        return r.model < 0 ? QString() : QString::number(r.model);
    case version_column:
        return text(r.version);
    case modem_version_column:
        return text(r.modem_version);
    case gnss_version_column:
        return text(r.gnss_version);
    case versions_read_column:
        return time_cell(r.versions_read);
    case last_seen_column:
        return time_cell(r.last_seen);
    case last_operation_column:
        // Operations and classes are stored as keys and shown under the names their helpers above
        // give them.
        return operation_cell(text(r.operation));
    case last_class_column:
        return class_cell(text(r.cls));
    case last_text_column:
        return text(r.reason);
    case last_time_column:
        return time_cell(r.last_time);
    default:
        return QString();
    }
}

void FleetDevicesModel::set_needle(const QString& text) {
    needle = text;
    // Each call starts from empty vectors. With an empty needle they stay empty, and matches
    // returns before reading them.
    text_hits.clear();
    operation_hits.clear();
    class_hits.clear();
    if (needle.isEmpty())
        return;
    // Each stored text once: a million rows share few versions, operations and reasons. The
    // names shown for the operations and classes are not their stored keys.
    text_hits.resize(texts.size());
    operation_hits.resize(texts.size());
    class_hits.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Three answers per text: the text itself for addresses, versions and reasons, and its
        // shown operation and class names for those two columns, so a search finds what the table
        // displays.
        text_hits[i] = texts[i].contains(needle, Qt::CaseInsensitive);
        operation_hits[i] = operation_cell(texts[i]).contains(needle, Qt::CaseInsensitive);
        class_hits[i] = class_cell(texts[i]).contains(needle, Qt::CaseInsensitive);
    }
}

bool FleetDevicesModel::matches(int row, int column) const {
    if (needle.isEmpty())
        return true;
    if (row < 0 || row >= int(rows.size()))
        return false;
    const Row& r = rows[size_t(row)];
    // Interned columns look up their answer by id. Port, IMEI, model and the three times are
    // formatted and searched again for each row.
    auto hit = [&](int c) {
        switch (c) {
        case address_column:
            return bool(text_hits[size_t(r.address)]);
        case version_column:
            return bool(text_hits[size_t(r.version)]);
        case modem_version_column:
            return bool(text_hits[size_t(r.modem_version)]);
        case gnss_version_column:
            return bool(text_hits[size_t(r.gnss_version)]);
        case last_operation_column:
            return bool(operation_hits[size_t(r.operation)]);
        case last_class_column:
            return bool(class_hits[size_t(r.cls)]);
        case last_text_column:
            return bool(text_hits[size_t(r.reason)]);
        default:
            return cell(r, c).contains(needle, Qt::CaseInsensitive);
        }
    };
    // A column of 0 or more searches that column only, and one at or past column_count matches
    // nothing; a negative column searches every column. Example: needle "12" with column -1
    // accepts a row whose port is 5012 even when no other cell contains it.
    if (column >= 0)
        return column < column_count && hit(column);
    for (int c = 0; c < column_count; ++c)
        if (hit(c))
            return true;
    return false;
}

QVariant FleetDevicesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows.size()))
        return {};
    const Row& r = rows[size_t(index.row())];
    // The sort role gives numbers for port, IMEI, model and the times, so the proxy sorts them by
    // value and in time order; every other column sorts by its shown text.
    if (role == sort_role) {
        switch (index.column()) {
        case port_column:
            return int(r.port);
        case imei_column:
            return qulonglong(r.imei);
        case model_column:
            return r.model;
        case versions_read_column:
            return r.versions_read;
        case last_seen_column:
            return r.last_seen;
        case last_time_column:
            return r.last_time;
        default:
            return cell(r, index.column());
        }
    }
    // The tooltip repeats the cell, so a text wider than its column can be read whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(r, index.column());
    return {};
}

QVariant FleetDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers come from the array; everything else goes to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= column_count)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr_fleet(device_headers[section]);
}

void FleetDevicesFilter::set_filter(const QString& text, int column) {
    // An unchanged text and column return at once, sparing a full refilter.
    if (text == needle && column == key_column)
        return;
    needle = text;
    key_column = column;
    // The model's hits must be recomputed before invalidate, because filterAcceptsRow reads them
    // for every row.
    if (auto* m = qobject_cast<FleetDevicesModel*>(sourceModel()))
        m->set_needle(needle);
    // One layout change for the whole table: rows coming back one range at a time cost
    // the view a pass each.
    invalidate();
}

bool FleetDevicesFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    // An empty needle accepts every row without asking the model.
    if (needle.isEmpty() || parent.isValid())
        return true;
    const auto* m = qobject_cast<const FleetDevicesModel*>(sourceModel());
    // A source that is not a FleetDevicesModel accepts no row while a needle is set.
    return m && m->matches(row, key_column);
}

FleetDialog::FleetDialog(const Config& config, const QString& path, QWidget* parent)
    : QDialog(parent)
    , config(config)
    , path(path) {
    setObjectName(QStringLiteral("FleetDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Парк устройств"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        make_dialog_header(QStringLiteral(":/images/location.png"), tr("Парк устройств"), this));
    faultLabel = new QLabel(this);
    faultLabel->setObjectName(QStringLiteral("faultLabel"));
    faultLabel->setWordWrap(true);
    faultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    faultLabel->hide();
    layout->addWidget(faultLabel);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs, 1);

    // The devices, and below them the history of the one chosen.
    auto* devicesPage = new QWidget(tabs);
    auto* devicesLayout = new QVBoxLayout(devicesPage);
    devices = new FleetDevicesModel(this);
    filter = new FleetDevicesFilter(this);
    filter->setSourceModel(devices);
    filter->setSortRole(FleetDevicesModel::sort_role);
    auto* split = new QSplitter(Qt::Vertical, devicesPage);
    devicesTable = make_table(filter, QStringLiteral("devicesTable"), split);
    // A sort indicator of -1 with sorting enabled leaves the rows in the model's order until a
    // header is clicked.
    devicesTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    devicesTable->setSortingEnabled(true);
    auto* historyBox = new QWidget(split);
    auto* historyLayout = new QVBoxLayout(historyBox);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLabel = new QLabel(tr("Выберите устройство, чтобы увидеть его историю."), historyBox);
    historyLabel->setObjectName(QStringLiteral("historyLabel"));
    history = new QStandardItemModel(this);
    set_headers(history,
                {QT_TRANSLATE_NOOP("FleetDialog", "Время"), QT_TRANSLATE_NOOP("FleetDialog", "Событие"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Сервер"), QT_TRANSLATE_NOOP("FleetDialog", "Порт"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Операция"), QT_TRANSLATE_NOOP("FleetDialog", "Исход"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Причина"), QT_TRANSLATE_NOOP("FleetDialog", "Модель"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Версия"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Версия модема"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Версия GNSS")});
    historyTable = make_table(history, QStringLiteral("historyTable"), historyBox);
    historyLayout->addWidget(historyLabel);
    historyLayout->addWidget(historyTable, 1);
    split->addWidget(devicesTable);
    split->addWidget(historyBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    devicesLayout->addWidget(split, 1);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(
        new QLabel(QCoreApplication::translate("FailedDevicesDialog", "Фильтр:"), devicesPage));
    filterEdit = new QLineEdit(devicesPage);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterRow->addWidget(filterEdit, 1);
    filterType = new QComboBox(devicesPage);
    filterType->setObjectName(QStringLiteral("filterType"));
    // There is one filter choice per column, in column order, so a combo index equals a column
    // number. The last choice, all fields, is selected by default.
    for (int c = 0; c < FleetDevicesModel::column_count; ++c)
        filterType->addItem(devices->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    filterType->addItem(QCoreApplication::translate("FailedDevicesDialog", "все поля"));
    filterType->setCurrentIndex(filterType->count() - 1);
    filterRow->addWidget(filterType);
    devicesLayout->addLayout(filterRow);

    auto* buttonRow = new QHBoxLayout;
    shownLabel = new QLabel(devicesPage);
    shownLabel->setObjectName(QStringLiteral("shownLabel"));
    selectButton = new QPushButton(tr("Выделить в конфигурации"), devicesPage);
    selectButton->setObjectName(QStringLiteral("selectInConfig"));
    selectButton->setToolTip(tr("Выделить в таблице конфигурации её устройства, показанные здесь\n"
                                "(по адресу и порту сервера и IMEI)."));
    selectButton->setAutoDefault(false);
    saveButton = new QPushButton(tr("Сохранить как конфигурацию…"), devicesPage);
    saveButton->setObjectName(QStringLiteral("saveAsConfig"));
    saveButton->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    saveButton->setToolTip(tr("Записать конфигурацию из тех её устройств, которые показаны здесь\n"
                              "(по адресу и порту сервера и IMEI), с её серверами и настройками."));
    saveButton->setAutoDefault(false);
    buttonRow->addWidget(shownLabel, 1);
    buttonRow->addWidget(selectButton);
    buttonRow->addWidget(saveButton);
    devicesLayout->addLayout(buttonRow);
    tabs->addTab(devicesPage, tr("Устройства"));

    // The runs, and below them the failures of the one chosen.
    auto* runsPage = new QWidget(tabs);
    auto* runsLayout = new QVBoxLayout(runsPage);
    auto* runsSplit = new QSplitter(Qt::Vertical, runsPage);
    runs = new QStandardItemModel(this);
    set_headers(runs,
                {QT_TRANSLATE_NOOP("FleetDialog", "Начало"), QT_TRANSLATE_NOOP("FleetDialog", "Конец"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Операция"), QT_TRANSLATE_NOOP("FleetDialog", "Файл"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Размер"), QT_TRANSLATE_NOOP("FleetDialog", "CRC32"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Часть"), QT_TRANSLATE_NOOP("FleetDialog", "Состояние"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Устройств"), QT_TRANSLATE_NOOP("FleetDialog", "Успешно"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Отказ"), QT_TRANSLATE_NOOP("FleetDialog", "Нет связи"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Не начаты"), QT_TRANSLATE_NOOP("FleetDialog", "Компьютер"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Журнал")});
    runsTable = make_table(runs, QStringLiteral("runsTable"), runsSplit);
    auto* failuresBox = new QWidget(runsSplit);
    auto* failuresLayout = new QVBoxLayout(failuresBox);
    failuresLayout->setContentsMargins(0, 0, 0, 0);
    failuresLabel = new QLabel(tr("Выберите работу, чтобы увидеть её неудачи по причинам."), failuresBox);
    failuresLabel->setObjectName(QStringLiteral("failuresLabel"));
    failures = new QStandardItemModel(this);
    set_headers(failures,
                {QT_TRANSLATE_NOOP("FleetDialog", "Исход"), QT_TRANSLATE_NOOP("FleetDialog", "Причина"),
                 QT_TRANSLATE_NOOP("FleetDialog", "Устройств")});
    failuresTable = make_table(failures, QStringLiteral("failuresTable"), failuresBox);
    failuresLayout->addWidget(failuresLabel);
    failuresLayout->addWidget(failuresTable, 1);
    runsSplit->addWidget(runsTable);
    runsSplit->addWidget(failuresBox);
    runsSplit->setStretchFactor(0, 3);
    runsSplit->setStretchFactor(1, 2);
    runsLayout->addWidget(runsSplit, 1);
    tabs->addTab(runsPage, tr("Работы"));

    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The view stays open beside the window: the runs made meanwhile come in on request.
    auto* reload = box->addButton(tr("Обновить"), QDialogButtonBox::ActionRole);
    reload->setObjectName(QStringLiteral("reloadButton"));
    reload->setIcon(QIcon(QStringLiteral(":/images/reload.png")));
    reload->setAutoDefault(false);
    connect(reload, &QPushButton::clicked, this, &FleetDialog::load);
    layout->addWidget(box);

    connect(devicesTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FleetDialog::showHistory);
    connect(runsTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FleetDialog::showFailures);
    // The proxy can report a change as inserted or removed rows, a reset or a layout change, so
    // each of these refreshes the shown count.
    connect(filter, &QAbstractItemModel::rowsInserted, this, &FleetDialog::countShown);
    connect(filter, &QAbstractItemModel::rowsRemoved, this, &FleetDialog::countShown);
    connect(filter, &QAbstractItemModel::modelReset, this, &FleetDialog::countShown);
    connect(filter, &QAbstractItemModel::layoutChanged, this, &FleetDialog::countShown);
    // Connects the on_<objectName>_<signal> slots by name, so filterEdit, filterType, saveAsConfig
    // and selectInConfig must keep their object names. It must run after those widgets exist.
    QMetaObject::connectSlotsByName(this);

    load();
    const QSize stored = stored_dialog_size(this);
    resize(stored.isValid() ? bounded_by_screen(this, stored) : bounded_by_screen(this, QSize(1100, 700)));
    // opened_size is taken after the resize, so the destructor stores a size only when the user
    // changed it.
    opened_size = size();
}

FleetDialog::~FleetDialog() {
    if (size() != opened_size)
        store_dialog_size(this);
}

void FleetDialog::load() {
    try {
        // Only Err is caught: its message goes to faultLabel and the save and select buttons are
        // disabled. The tables keep what they held or had read when the error came.
        Fleet_db db(path, false);
        devices->load(db);
        // Sorting is off while rows are appended, so row r is the r-th run read and matches
        // run_ids[r] when the ids are attached below.
        runsTable->setSortingEnabled(false);
        runs->removeRows(0, runs->rowCount());
        run_ids.clear();
        fleet_runs(
            db,
            [&](const QStringList& f) {
                QList<QStandardItem*> row;
                for (int i = 0; i < f.size(); ++i) {
                    // Fields 0 and 1 are times, 2 is the operation and 7 the state, following the
                    // headers. Fields 4 and 8 to 12 are counts: size, devices, succeeded, refused,
                    // unreachable and not started. Other fields are shown as read.
                    if (i <= 1)
                        row << item(time_cell(f[i]));
                    else if (i == 2)
                        row << item(operation_cell(f[i]));
                    else if (i == 7)
                        row << item(state_cell(f[i]));
                    else if (i == 4 || (i >= 8 && i <= 12))
                        row << number_item(f[i]);
                    else
                        row << item(f[i]);
                }
                runs->appendRow(row);
            },
            &run_ids);
        // In the record's order (by start) until the user sorts.
        runsTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        runsTable->setSortingEnabled(true);
        // The run each row shows stays with it when the table is sorted.
        for (int r = 0; r < runs->rowCount(); ++r)
            runs->item(r, 0)->setData(run_ids[size_t(r)], Qt::UserRole);
        faultLabel->hide();
    } catch (const Err& e) {
        faultLabel->setText(e.message());
        faultLabel->show();
    }
    // Both buttons work on the loaded devices, so a failed load disables them.
    saveButton->setEnabled(faultLabel->isHidden());
    selectButton->setEnabled(faultLabel->isHidden());
    fit_columns(devicesTable);
    fit_columns(runsTable);
    // Empty until a row is chosen: wide enough for their headers.
    fit_columns(historyTable);
    fit_columns(failuresTable);
    countShown();
}

void FleetDialog::countShown() {
    // Compares the rows the filter passes with all rows of the model.
    shownLabel->setText(tr("Показано устройств: %1 из %2.").arg(filter->rowCount()).arg(devices->rowCount()));
}

void FleetDialog::showHistory() {
    // The history is cleared first, so losing the current row leaves it empty.
    history->removeRows(0, history->rowCount());
    const QModelIndex current = devicesTable->currentIndex();
    if (!current.isValid())
        return;
    // The view shows the proxy, whose rows are filtered and sorted, so the row is mapped back to
    // the model before the IMEI is read.
    const int row = filter->mapToSource(current).row();
    const uint64_t imei = devices->imei(row);
    historyLabel->setText(
        tr("История трекера %1 (на всех серверах, от старых событий к новым):").arg(imei_text(imei)));
    try {
        Fleet_db db(path, false);
        fleet_history(db, imei, [&](const QStringList& f) {
            QList<QStandardItem*> cells;
            for (int i = 0; i < f.size(); ++i) {
                if (i == 0)
                    cells << item(time_cell(f[i]));
                else if (i == 1)
                    cells << item(f[i] == QLatin1String("outcome")   ? tr("исход")
                                  : f[i] == QLatin1String("reading") ? tr("показания")
                                                                     : f[i]);
                else if (i == 4)
                    cells << item(operation_cell(f[i]));
                else if (i == 5)
                    cells << item(class_cell(f[i]));
                else
                    cells << item(f[i]);
            }
            history->appendRow(cells);
        });
    } catch (const Err& e) {
        // An error replaces the caption and leaves any rows read before it.
        historyLabel->setText(e.message());
    }
    fit_columns(historyTable);
}

void FleetDialog::showFailures() {
    failures->removeRows(0, failures->rowCount());
    const QModelIndex current = runsTable->currentIndex();
    if (!current.isValid())
        return;
    // runsTable shows the standard model directly, which reorders its own items when sorted. The
    // run id therefore comes from the first item's UserRole, not from the row number.
    const qint64 run = runs->item(current.row(), 0)->data(Qt::UserRole).toLongLong();
    try {
        Fleet_db db(path, false);
        fleet_run_failures(db, run, [&](const QString& cls, const QString& text, int count) {
            failures->appendRow({item(class_cell(cls)), item(text), number_item(QString::number(count))});
        });
        // The caption tells whether the run had any failure rows.
        failuresLabel->setText(failures->rowCount() ? tr("Неудачи работы по причинам:")
                                                    : tr("В этой работе неудач нет."));
    } catch (const Err& e) {
        failuresLabel->setText(e.message());
    }
    fit_columns(failuresTable);
}

void FleetDialog::on_filterEdit_textChanged(const QString&) {
    const int type = filterType->currentIndex();
    // The last combo entry, all fields, and the -1 of an empty combo both become column -1, which
    // searches every column.
    filter->set_filter(filterEdit->text(), type >= 0 && type < filterType->count() - 1 ? type : -1);
}

void FleetDialog::on_filterType_currentIndexChanged(int) {
    // A change of column refilters with the current text.
    on_filterEdit_textChanged(filterEdit->text());
}

std::vector<int> FleetDialog::shownConfigDevices() const {
    std::vector<Fleet_device_ref> shown;
    const int n = filter->rowCount();
    shown.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        // Proxy rows are mapped to model rows, so address, port and IMEI are read from the device
        // actually shown there.
        const int row = filter->mapToSource(filter->index(r, 0)).row();
        shown.push_back({devices->address(row), devices->port(row), devices->imei(row)});
    }
    // The loop treats the flags as one per device of the configuration, so the indices collected
    // are configuration rows in ascending order, not fleet rows.
    const std::vector<bool> keep = fleet_in_config(config, shown);
    std::vector<int> rows;
    for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            rows.push_back(int(i));
    return rows;
}

void FleetDialog::on_saveAsConfig_clicked() {
    const std::vector<int> rows = shownConfigDevices();
    // With none of the shown devices in the configuration there is nothing to save, and an error
    // is shown instead.
    if (rows.empty()) {
        error_box(tr("Ни одно из показанных устройств не входит в текущую конфигурацию (устройства "
                     "сопоставляются по адресу и порту сервера и IMEI)."),
                  this);
        return;
    }
    guarded_call(this, no_code, Other_exception::text, [&] {
        Box_prompts prompts(this);
        // A configuration of its own, as `fleet select` writes one: the writer's question about
        // a filtered table does not apply.
        std::vector<bool> keep(config.devices().size());
        for (int r : rows)
            keep[size_t(r)] = true;
        const Device* first = config.devices().data();
        const auto chosen =
            config.reduced_copy([&](const Device& d) { return bool(keep[size_t(&d - first)]); });
        const auto text = write_config(*chosen, Write_mode::save, nullptr, prompts);
        // When write_config yields no text, nothing is passed on for saving.
        if (text)
            save_config_text(this, QString::fromUtf8(*text));
    });
}

void FleetDialog::on_selectInConfig_clicked() {
    const std::vector<int> rows = shownConfigDevices();
    if (rows.empty()) {
        error_box(tr("Ни одно из показанных устройств не входит в текущую конфигурацию (устройства "
                     "сопоставляются по адресу и порту сервера и IMEI)."),
                  this);
        return;
    }
    // The receiver gets configuration rows, not rows of this table.
    emit selectInConfig(rows);
}
