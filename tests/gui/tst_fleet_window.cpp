// The window's fleet view: the record's devices (sorted, filtered), a tracker's history, the
// runs with their failures, and the devices shown saved as or selected in the configuration.

#include "app/err.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "config/imei.h"
#include "config/utf8_file_parser.h"
#include "operations/fleet_record.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/config_files.h"
#include "ui/editconfigform.h"
#include "ui/enterpassworddialog.h"
#include "ui/fleetdialog.h"
#include "ui/mainwindow.h"
#include "ui/message_boxes.h"
#include "ui/table_devices.h"

#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// 2026-12-01 10:00:00 UTC and on.
constexpr qint64 t0 = 1796119200000;
// One minute in milliseconds; the record keeps times as milliseconds since the epoch, and
// make_record places them at whole minutes after t0.
constexpr qint64 minute = 60000;

// Reads a model's display text row by row; when headers is given, the horizontal headers are
// appended to it rather than replacing what it holds.
QList<QStringList> cells(const QAbstractItemModel* m, QStringList* headers = nullptr) {
    if (headers)
        for (int c = 0; c < m->columnCount(); ++c)
            *headers << m->headerData(c, Qt::Horizontal).toString();
    QList<QStringList> rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// "address:port imei" of each device of a configuration file.
QStringList devices_of(const QString& file) {
    Config config;
    Utf8_file_parser parser(file, read_bytes(file));
    read_config(parser, config);
    QStringList out;
    for (const Device& d : config.devices()) {
        const Server& s = config.servers()[d.server];
        out << QStringLiteral("%1:%2 %3").arg(s.address).arg(s.port).arg(imei_text(d.imei));
    }
    return out;
}

} // namespace

// init gives each slot a fresh directory, record path, configuration and recording seams; each
// test builds the dialog over *config and path, and cleanup drops the dialog before the
// configuration it was given.
class Tst_fleet_window : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void devices_shown();
    void sorted_by_values();
    void times_shown_data();
    void times_shown();
    void filtered_data();
    void filtered();
    void history_of_the_chosen_tracker();
    void runs_with_their_failures();
    void shown_devices_saved_as_configuration_data();
    void shown_devices_saved_as_configuration();
    void none_shown_in_the_configuration();
    void reload_brings_new_runs();
    void damaged_record_told();
    void selected_in_the_editor();

private:
    // Two servers, two runs: a restart (one success, one refusal, one without link) and an
    // unfinished collection that read the versions of two trackers.
    void make_record();
    // Finds a dialog table by object name; nullptr if the dialog has none by that name.
    QTableView* table(const char* name) { return dialog->findChild<QTableView*>(QLatin1String(name)); }
    void exec(const QString& sql);

    // One set of temporary settings for the whole test object, unlike the per-test directory.
    Temp_settings settings;
    std::unique_ptr<Temp_cwd> cwd;
    QString path;
    std::unique_ptr<Config> config;
    std::unique_ptr<FleetDialog> dialog;
};

void Tst_fleet_window::init() {
    cwd = std::make_unique<Temp_cwd>();
    // The record file lives in the test's own directory, so rows inserted by one test are gone in
    // the next.
    path = cwd->file(QStringLiteral("fleet.sqlite"));
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
    Password_dialog_seam::start_recording();
    // The configuration: the record's devices but IMEI 4 (never in a run), and IMEI 1 also on
    // a server the record does not know.
    config = std::make_unique<Config>();
    for (const auto& [address, port, imeis] :
         {std::make_tuple("10.0.0.1", 7000, std::vector<quint64>{1, 2, 4}),
          std::make_tuple("10.0.0.2", 800, std::vector<quint64>{3}),
          std::make_tuple("10.0.0.3", 7000, std::vector<quint64>{1})}) {
        Server s;
        s.address = QLatin1String(address);
        s.port = uint16_t(port);
        // add_server returns the new server's index, which the devices below refer to.
        const int server = config->add_server(s);
        for (quint64 imei : imeis) {
            Device d;
            d.server = uint16_t(server);
            d.imei = imei;
            d.set_pin("1");
            config->add_device(d);
        }
    }
}

void Tst_fleet_window::cleanup() {
    // The dialog goes first, while the configuration it was given still exists.
    dialog.reset();
    Message_box_seam::stop_recording();
    File_dialog_seam::stop_recording();
    Password_dialog_seam::stop_recording();
    config.reset();
    cwd.reset();
}

// Opens the record anew for each call and runs the statements in turn; the text is split at every
// ';', so no statement here may carry one inside a string literal.
void Tst_fleet_window::exec(const QString& sql) {
    Fleet_db db(path, true);
    for (const QString& statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QSqlQuery q(db.db());
        // On failure the message gives the driver's error and the statement; QVERIFY2 returns from
        // exec only, so the calling test goes on after the failure is recorded.
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text() + QLatin1Char(' ') + statement));
    }
}

void Tst_fleet_window::make_record() {
    // Minutes after t0 as millisecond text: t(61) is t0 + 3660000.
    const auto t = [](int minutes) { return QString::number(t0 + minutes * minute); };
    // Run 1 is a finished restart with one succeeded, one refused and one not-reached outcome at
    // minute 1; run 2 is a collection with no end or state, succeeded outcomes for IMEIs 1 and 2
    // at minute 61 and version readings for both. IMEI 2 is thus refused first and succeeds later.
    exec(
        QStringLiteral(
            "INSERT INTO servers VALUES (1, '10.0.0.1', 7000), (2, '10.0.0.2', 800);"
            "INSERT INTO runs(id, journal_key, operation, file, size, shard, devices, started, ended, state, "
            "succeeded, refused, not_reached, not_started, host, journal) VALUES "
            "(1, 'a', 'restart', NULL, NULL, NULL, 4, %1, %2, 'finished', 1, 1, 1, 1, 'pc1', 'r.jsonl'),"
            "(2, 'b', 'collect', NULL, NULL, '1/2', 2, %3, NULL, NULL, 2, 0, 0, 0, 'pc2', 'c.jsonl');"
            "INSERT INTO outcomes(run_id, server_id, imei, class, text, time) VALUES "
            "(1, 1, 1, 'succeeded', NULL, %4), (1, 1, 2, 'refused', 'Неверный PIN', %4),"
            "(1, 2, 3, 'not-reached', 'Нет связи', %4), (2, 1, 1, 'succeeded', NULL, %5),"
            "(2, 1, 2, 'succeeded', NULL, %5);"
            "INSERT INTO readings(run_id, server_id, imei, time, model, version, modem_version, "
            "gnss_version) VALUES (2, 1, 1, %5, 5, '2.1.0', 'M1', 'G1'), (2, 1, 2, %5, 7, '2.0.9', NULL, "
            "NULL)")
            .arg(t(0), t(10), t(60), t(1), t(61)));
}

void Tst_fleet_window::devices_shown() {
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    QStringList headers;
    // One row per server and IMEI seen in the record; IMEI 4, only in the configuration, has none.
    const QList<QStringList> rows = cells(table("devicesTable")->model(), &headers);
    QCOMPARE(headers, (QStringList{"Сервер", "Порт", "IMEI", "Модель", "Версия", "Версия модема",
                                   "Версия GNSS", "Версии прочитаны", "Был на связи", "Последняя операция",
                                   "Исход", "Причина", "Время исхода"}));
    // Each row shows the latest outcome: IMEI 2's refusal in run 1 gives way to run 2's success,
    // leaving the reason empty; IMEI 3 has no readings, so its version and contact cells are
    // empty. Minute 61 shows as one hour and one minute past t0, formatted in UTC.
    QCOMPARE(rows,
             (QList<QStringList>{
                 {"10.0.0.1", "7000", "000000000000001", "5", "2.1.0", "M1", "G1", "2026-12-01 11:01:00",
                  "2026-12-01 11:01:00", "сбор информации", "успешно", "", "2026-12-01 11:01:00"},
                 {"10.0.0.1", "7000", "000000000000002", "7", "2.0.9", "", "", "2026-12-01 11:01:00",
                  "2026-12-01 11:01:00", "сбор информации", "успешно", "", "2026-12-01 11:01:00"},
                 {"10.0.0.2", "800", "000000000000003", "", "", "", "", "", "", "рестарт устройства",
                  "нет связи", "Нет связи", "2026-12-01 10:01:00"}}));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("shownLabel"))->text(),
             QStringLiteral("Показано устройств: 3 из 3."));
    // Hidden while the record opens without error; damaged_record_told covers the other case.
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("faultLabel"))->isHidden());
}

// Ports, IMEIs and times sort as numbers, not as texts.
void Tst_fleet_window::sorted_by_values() {
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    QTableView* view = table("devicesTable");
    auto column = [&](int c) {
        QStringList out;
        for (const QStringList& row : cells(view->model()))
            out << row[c];
        return out;
    };
    view->sortByColumn(FleetDevicesModel::port_column, Qt::AscendingOrder);
    // Sorted as text, "7000" would come before "800".
    QCOMPARE(column(FleetDevicesModel::port_column), (QStringList{"800", "7000", "7000"}));
    view->sortByColumn(FleetDevicesModel::imei_column, Qt::DescendingOrder);
    QCOMPARE(column(FleetDevicesModel::imei_column),
             (QStringList{"000000000000003", "000000000000002", "000000000000001"}));
    view->sortByColumn(FleetDevicesModel::last_seen_column, Qt::AscendingOrder);
    // IMEI 3 has no contact time and sorts before the two that have one.
    QCOMPARE(column(FleetDevicesModel::imei_column).first(), QStringLiteral("000000000000003")); // never
    view->sortByColumn(FleetDevicesModel::model_column, Qt::DescendingOrder);
    // Descending, the empty model of IMEI 3 comes last.
    QCOMPARE(column(FleetDevicesModel::model_column), (QStringList{"7", "5", ""}));
}

// The window formats the record's times itself; QDateTime says what they are.
void Tst_fleet_window::times_shown_data() {
    // The rows cover the epoch's start, a time 1 ms before a second ends, leap days, the day after
    // one, and a century year; QDateTime, not the code under test, turns each into milliseconds.
    QTest::addColumn<qint64>("ms");
    for (const char* when :
         {"1970-01-01T00:00:00.000Z", "1999-12-31T23:59:59.999Z", "2000-02-29T12:00:00.500Z",
          "2028-02-29T23:59:59.000Z", "2028-03-01T00:00:00.000Z", "2100-03-01T00:00:01.000Z"})
        QTest::newRow(when)
            << QDateTime::fromString(QLatin1String(when), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

void Tst_fleet_window::times_shown() {
    QFETCH(qint64, ms);
    // A run with only its id, key and operation, the other columns left to their defaults; the one
    // outcome's time is the row's value.
    exec(QStringLiteral("INSERT INTO servers VALUES (1, '10.0.0.1', 7000);"
                        "INSERT INTO runs(id, journal_key, operation) VALUES (1, 'a', 'restart');"
                        "INSERT INTO outcomes(run_id, server_id, imei, class, text, time) VALUES "
                        "(1, 1, 1, 'succeeded', NULL, %1)")
             .arg(ms));
    dialog = std::make_unique<FleetDialog>(*config, path);
    // The cell must equal QDateTime's UTC text to the second, so milliseconds are dropped, not
    // rounded: .999 stays in its own second.
    QCOMPARE(table("devicesTable")->model()->index(0, FleetDevicesModel::last_time_column).data().toString(),
             QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void Tst_fleet_window::filtered_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column"); // -1: every field
    QTest::addColumn<QStringList>("imeis");
    QTest::newRow("version in any field") << "2.1.0" << -1 << QStringList{"000000000000001"};
    // Matching ignores case: "УСПЕШНО" finds IMEIs 1 and 2, whose latest outcome reads "успешно".
    QTest::newRow("class, any case") << "УСПЕШНО" << -1 << QStringList{"000000000000001", "000000000000002"};
    QTest::newRow("operation's name")
        << "рестарт" << int(FleetDevicesModel::last_operation_column) << QStringList{"000000000000003"};
    // The text is in the version column, not the GNSS one, so nothing is shown.
    QTest::newRow("not in that column")
        << "2.1.0" << int(FleetDevicesModel::gnss_version_column) << QStringList{};
    QTest::newRow("server") << "10.0.0.2" << int(FleetDevicesModel::address_column)
                            << QStringList{"000000000000003"};
}

void Tst_fleet_window::filtered() {
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QStringList, imeis);
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    auto* type = dialog->findChild<QComboBox*>(QStringLiteral("filterType"));
    // The combo's items follow the model's columns by index, with every field as the last item.
    type->setCurrentIndex(column < 0 ? type->count() - 1 : column);
    dialog->findChild<QLineEdit*>(QStringLiteral("filterEdit"))->setText(text);
    QStringList shown;
    for (const QStringList& row : cells(table("devicesTable")->model()))
        shown << row[FleetDevicesModel::imei_column];
    QCOMPARE(shown, imeis);
    // The count is of rows shown out of the 3 devices.
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("shownLabel"))->text(),
             QStringLiteral("Показано устройств: %1 из 3.").arg(imeis.size()));
}

void Tst_fleet_window::history_of_the_chosen_tracker() {
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    QTableView* view = table("devicesTable");
    // Row 1 of the unsorted table is IMEI 2.
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(
        dialog->findChild<QLabel*>(QStringLiteral("historyLabel"))->text(),
        QStringLiteral("История трекера 000000000000002 (на всех серверах, от старых событий к новым):"));
    // Both runs' events for IMEI 2, oldest first: the refusal at minute 1, then at minute 61 the
    // outcome and then the reading, whose model and version fill the last columns.
    QCOMPARE(cells(table("historyTable")->model()),
             (QList<QStringList>{{"2026-12-01 10:01:00", "исход", "10.0.0.1", "7000", "рестарт устройства",
                                  "отказ устройства", "Неверный PIN", "", "", "", ""},
                                 {"2026-12-01 11:01:00", "исход", "10.0.0.1", "7000", "сбор информации",
                                  "успешно", "", "", "", "", ""},
                                 {"2026-12-01 11:01:00", "показания", "10.0.0.1", "7000", "сбор информации",
                                  "", "", "7", "2.0.9", "", ""}}));
}

void Tst_fleet_window::runs_with_their_failures() {
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    QStringList headers;
    // Run 2 has no end and no state, giving an empty end and "не закончена"; file, size and CRC32
    // are empty for both runs.
    QCOMPARE(cells(table("runsTable")->model(), &headers),
             (QList<QStringList>{{"2026-12-01 10:00:00", "2026-12-01 10:10:00", "рестарт устройства", "", "",
                                  "", "", "закончена", "4", "1", "1", "1", "1", "pc1", "r.jsonl"},
                                 {"2026-12-01 11:00:00", "", "сбор информации", "", "", "", "1/2",
                                  "не закончена", "2", "2", "0", "0", "0", "pc2", "c.jsonl"}}));
    QCOMPARE(headers,
             (QStringList{"Начало", "Конец", "Операция", "Файл", "Размер", "CRC32", "Часть", "Состояние",
                          "Устройств", "Успешно", "Отказ", "Нет связи", "Не начаты", "Компьютер", "Журнал"}));
    // Sorted, the run chosen is still the one its row shows.
    QTableView* runs = table("runsTable");
    // Sorted by start, newest first, row 1 is run 1 and row 0 is run 2.
    runs->sortByColumn(0, Qt::DescendingOrder);
    runs->setCurrentIndex(runs->model()->index(1, 0));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("failuresLabel"))->text(),
             QStringLiteral("Неудачи работы по причинам:"));
    // Run 1's failures, one row per class and text with its count; its success is not listed.
    QCOMPARE(
        cells(table("failuresTable")->model()),
        (QList<QStringList>{{"нет связи", "Нет связи", "1"}, {"отказ устройства", "Неверный PIN", "1"}}));
    runs->setCurrentIndex(runs->model()->index(0, 0));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("failuresLabel"))->text(),
             QStringLiteral("В этой работе неудач нет."));
    // Run 2 had only successes.
    QCOMPARE(table("failuresTable")->model()->rowCount(), 0);

    // A verified upload's tracker is recorded as awaiting its confirmation before its outcome:
    // only the outcome is a failure; a tracker given no file (skipped) is none.
    exec(QStringLiteral(
             "INSERT INTO outcomes(run_id, server_id, imei, class, text, time) VALUES "
             "(2, 1, 5, 'awaiting', NULL, %1), (2, 1, 5, 'unverified', 'вернулось с версией 2.5.0', "
             "%1), (2, 1, 6, 'skipped', 'уже с версией 2.6.0', %1)")
             .arg(t0 + 62 * minute));
    // Moving away and back makes the current row change again, so the failures table is read anew
    // with the inserted rows.
    runs->setCurrentIndex(runs->model()->index(1, 0));
    runs->setCurrentIndex(runs->model()->index(0, 0));
    QCOMPARE(cells(table("failuresTable")->model()),
             (QList<QStringList>{{"не подтверждено", "вернулось с версией 2.5.0", "1"}}));
}

void Tst_fleet_window::shown_devices_saved_as_configuration_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("devices");
    // IMEI 1 of the server the record does not know stays out, as IMEI 4 the record has not seen.
    QTest::newRow("every device shown")
        << ""
        << QStringList{"10.0.0.1:7000 000000000000001", "10.0.0.1:7000 000000000000002",
                       "10.0.0.2:800 000000000000003"};
    // Only IMEI 1 has version 2.1.0.
    QTest::newRow("filtered") << "2.1.0" << QStringList{"10.0.0.1:7000 000000000000001"};
}

void Tst_fleet_window::shown_devices_saved_as_configuration() {
    QFETCH(QString, filter);
    QFETCH(QStringList, devices);
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    dialog->findChild<QLineEdit*>(QStringLiteral("filterEdit"))->setText(filter);
    const QString out = cwd->file(QStringLiteral("chosen.zelvo_tq_upload"));
    // The queued file name answers the save dialog.
    File_dialog_seam::push_file_name(out);
    Password_dialog_seam::push_password(QString()); // "Без пароля"
    dialog->findChild<QPushButton*>(QStringLiteral("saveAsConfig"))->click();
    // No message box: the save went through without a complaint.
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    // Read back from disk, so the file itself must hold exactly the devices shown.
    QCOMPARE(devices_of(out), devices);
}

void Tst_fleet_window::none_shown_in_the_configuration() {
    make_record();
    // Replaces the fixture configuration before the dialog is built over it.
    config = std::make_unique<Config>(); // none of the record's devices
    dialog = std::make_unique<FleetDialog>(*config, path);
    dialog->findChild<QPushButton*>(QStringLiteral("saveAsConfig"))->click();
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList{"Ни одно из показанных устройств не входит в текущую конфигурацию (устройства "
                         "сопоставляются по адресу и порту сервера и IMEI)."});
    // No file dialog was opened: the check comes before asking where to save.
    QCOMPARE(File_dialog_seam::take_titles(), QStringList());
}

// Runs made while the view is open come in on "Обновить", the filter still applied.
void Tst_fleet_window::reload_brings_new_runs() {
    make_record();
    dialog = std::make_unique<FleetDialog>(*config, path);
    // Only IMEI 3's outcome reads "нет связи", so one row shows.
    dialog->findChild<QLineEdit*>(QStringLiteral("filterEdit"))->setText(QStringLiteral("нет связи"));
    QCOMPARE(table("devicesTable")->model()->rowCount(), 1);
    // Run 3 adds a not-reached outcome for IMEI 5 on server 2, a fourth device, at minute 120.
    exec(QStringLiteral(
             "INSERT INTO runs(id, journal_key, operation, devices, started) VALUES (3, 'c', 'restart', "
             "1, %1);"
             "INSERT INTO outcomes(run_id, server_id, imei, class, text, time) VALUES "
             "(3, 2, 5, 'not-reached', 'Нет связи', %1)")
             .arg(t0 + 120 * minute));
    dialog->findChild<QPushButton*>(QStringLiteral("reloadButton"))->click();
    // The filter still applies after reloading: IMEIs 3 and 5 match it, out of 4 devices, and run
    // 3 makes 3 runs.
    QCOMPARE(table("devicesTable")->model()->rowCount(), 2);
    QCOMPARE(table("runsTable")->model()->rowCount(), 3);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("shownLabel"))->text(),
             QStringLiteral("Показано устройств: 2 из 4."));
}

void Tst_fleet_window::damaged_record_told() {
    // 4096 bytes of 'x' are not a database, so opening fails.
    write_bytes(path, QByteArray(4096, 'x'));
    QString message;
    try {
        // A direct open's message is captured to compare with what the dialog shows.
        Fleet_db db(path, false);
    } catch (const Err& e) {
        message = e.message();
    }
    QVERIFY(!message.isEmpty());
    dialog = std::make_unique<FleetDialog>(*config, path);
    auto* fault = dialog->findChild<QLabel*>(QStringLiteral("faultLabel"));
    QVERIFY(!fault->isHidden());
    QCOMPARE(fault->text(), message);
    // With no record read, the table is empty and both buttons that act on shown devices are
    // disabled.
    QCOMPARE(table("devicesTable")->model()->rowCount(), 0);
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("saveAsConfig"))->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("selectInConfig"))->isEnabled());
}

// The main window opens the view on the record its runs feed, and "Выделить в конфигурации"
// selects the devices shown in the editor's table.
void Tst_fleet_window::selected_in_the_editor() {
    make_record();
    // Makes this file the record the main window opens; it is cleared again once the window is
    // gone, so no later test opens it.
    Fleet_record::set_current(path);
    {
        // Built inside this block so the window is destroyed before the record is cleared.
        MainWindow window(*config);
        // Loads the configuration into the editor's table so selected_devices has rows to pick
        // from.
        window.editorPage()->reload();
        window.findChild<QCommandLinkButton*>(QStringLiteral("fleetButton"))->click();
        FleetDialog* view = window.fleetDialog();
        QVERIFY(view);
        view->findChild<QLineEdit*>(QStringLiteral("filterEdit"))->setText(QStringLiteral("7000"));
        view->findChild<QPushButton*>(QStringLiteral("selectInConfig"))->click();
        QCOMPARE(window.currentPage(), int(MainWindow::editor_page));
        QCOMPARE(window.editorPage()->table()->selected_devices(), (std::vector<int>{0, 1}));
        view->close();
        // QTRY_VERIFY lets events run until the window no longer reports a view after it is
        // closed.
        QTRY_VERIFY(!window.fleetDialog());
    }
    Fleet_record::set_current(QString());
}

QTEST_MAIN(Tst_fleet_window)
#include "tst_fleet_window.moc"
