// The fleet record through the command-line tool, against the simulator in this process:
// what a collection and a check record, the record against the run's journal, the faults of
// the file (damaged, locked) that never stop a run, and the queries and the selection.

#include "operations/fleet_record.h"
#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// The program under test, built with the tests; every test starts it as a separate process through
// run_program in the test's own working folder.
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// Devices 1-3 answer the four default sensors (3 without the GNSS version), 4 has a wrong
// PIN, 5 is offline; the server lists 1-4 with their names.
const QByteArray scenario = R"({"servers":[{
    "enumeration":{"count":4,"first":1,"name":"Truck %1"},
    "devices":[
    {"first":1,"count":2,"pin":"1234","params":[{"id":1,"u8":7},{"id":2,"string":"2.4.17"},
        {"id":3,"string":"M95"},{"id":4,"string":"3.1.0"}]},
    {"imei":3,"pin":"1234","params":[{"id":1,"u8":5},{"id":2,"string":"2.5.0"},{"id":3,"string":"EG91"}],
        "unknown_param":{"result":5}},
    {"imei":4,"pin":"9999"},
    {"imei":5,"pin":"1234","link":2}]}]})";

// Splits on CRLF, which ends each row of the tool's CSV output, and drops the empty piece after
// the final CRLF, so the count is the header plus the data rows: "h\r\na\r\n" gives ["h","a"].
QStringList csv_rows(const QByteArray& out) {
    QStringList rows = QString::fromUtf8(out).split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// A device's outcomes as "server/imei class text", from a journal's lines or the record.
QStringList journal_outcomes(const QByteArray& journal) {
    QStringList out;
    for (const QByteArray& line : journal.split('\n')) {
        // A blank line or one that is not a JSON object yields an empty object, which the record
        // check below passes over.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Only "device" records are outcomes. Each one becomes the same "server/imei class text"
        // string that record_outcomes builds, so the two lists can be compared directly.
        if (o.value(QLatin1String("record")).toString() == QLatin1String("device"))
            out << o.value(QLatin1String("server")).toString() + QLatin1Char('/') +
                       o.value(QLatin1String("imei")).toString() + QLatin1Char(' ') +
                       o.value(QLatin1String("class")).toString() + QLatin1Char(' ') +
                       o.value(QLatin1String("text")).toString();
    }
    // Sorted so the comparison with the record does not depend on the order in which devices
    // finished.
    out.sort();
    return out;
}

QStringList record_outcomes(const QString& file) {
    // Opens the record only to read it for the comparison; the meaning of the second argument is
    // not relied on here.
    Fleet_db db(file, false);
    QSqlQuery q(db.db());
    QStringList out;
    // Pads the stored IMEI to 15 digits: 14 zeros are prepended and the last 15 characters are
    // kept, so 3 becomes "000000000000003" and a full 15-digit IMEI is left unchanged. coalesce
    // turns a null text into '' so the string ends "class " just as a journal line with empty text
    // does.
    if (!q.exec(QStringLiteral(
            "SELECT s.address || ':' || s.port || '/' || substr('00000000000000' || o.imei, "
            "-15) || ' ' || o.class || ' ' || coalesce(o.text, '') FROM outcomes o JOIN servers s ON s.id = "
            "o.server_id")))
        return {QStringLiteral("query failed")};
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

} // namespace

// Each test gets a fresh temporary working folder and a fresh simulator started from scenario, so
// no record, journal or configuration carries over between tests.
class Tst_fleet_cli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void collection_recorded_as_the_devices_answered();
    void upload_records_what_it_read();
    void check_records_names_and_last_seen();
    void default_file_and_no_fleet();
    void damaged_file_does_not_stop_the_run();
    void locked_file_run_goes_on_then_import_completes();
    void select_writes_the_matching_devices();
    void usage_errors_data();
    void usage_errors();

private:
    // The default 60-second timeout leaves room for the few seconds the locked-record test waits.
    Program_result run(const QStringList& args, int timeout_ms = 60000) {
        return run_program(cli_path, args, *cwd, timeout_ms);
    }
    // Every call rewrites the configuration for devices 1-5, all with PIN 1234 on the simulator's
    // first port. Against the scenario this gives three answering devices, device 4 refusing the
    // PIN (the simulator expects 9999) and device 5 unreachable.
    QString config() const {
        const QString path = cwd->file(QStringLiteral("c.zelvo_tq_upload"));
        QString text = QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(port);
        for (int i = 1; i <= 5; ++i)
            text += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
        write_bytes(path, (text + QStringLiteral("}\n")).toUtf8());
        return path;
    }
    // The record is kept in the temporary folder, so the default user data folder is written only
    // where a test omits --fleet on purpose.
    QString fleet() const { return cwd->file(QStringLiteral("fleet.sqlite")); }

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
    quint16 port = 0;
};

// The simulator must start before any test runs; its first listening port is the one config()
// writes.
void Tst_fleet_cli::init() {
    cwd = std::make_unique<Temp_cwd>();
    sim = std::make_unique<Sim>();
    QVERIFY(start_sim(*sim, scenario));
    port = sim->ports().at(0);
}

// The simulator is stopped first, then the temporary folder is removed.
void Tst_fleet_cli::cleanup() {
    sim.reset();
    cwd.reset();
}

// The record's models and versions are what the simulator answered; its outcomes are the
// journal's; importing that journal afterwards adds nothing.
void Tst_fleet_cli::collection_recorded_as_the_devices_answered() {
    const QString journal = cwd->file(QStringLiteral("c.jsonl"));
    const Program_result r = run({QStringLiteral("run"), QStringLiteral("collect"), config(),
                                  QStringLiteral("--journal"), journal, QStringLiteral("--fleet"), fleet()});
    QCOMPARE(r.code, 1); // devices 4 and 5 failed
    // The run must not report any problem with the fleet record ("База парка") on standard error.
    QVERIFY2(!r.err.contains("База парка"), r.err.constData());

    const Program_result d =
        run({QStringLiteral("fleet"), QStringLiteral("devices"), QStringLiteral("--fleet"), fleet()});
    QCOMPARE(d.code, 0);
    const QStringList rows = csv_rows(d.out);
    // One header row plus one row per configured device, five in all, including the refused and
    // the unreached ones.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0],
             QStringLiteral("address,port,imei,model,version,modem_version,gnss_version,versions_read,"
                            "last_seen,last_operation,last_class,last_text,last_time"));
    const QString p = QString::number(port);
    auto fields = [&](int row) { return rows[row].split(QLatin1Char(',')); };
    // The columns are address, port, IMEI (padded to 15 digits), model, version, modem_version,
    // gnss_version; device 1 answered all four.
    QCOMPARE(fields(1).mid(0, 7),
             QString(QStringLiteral("127.0.0.1,") + p + QStringLiteral(",000000000000001,7,2.4.17,M95,3.1.0"))
                 .split(','));
    // Device 3's scenario has no GNSS version, so that field is empty while the other three are
    // filled.
    QCOMPARE(fields(3).mid(0, 7),
             QString(QStringLiteral("127.0.0.1,") + p + QStringLiteral(",000000000000003,5,2.5.0,EG91,"))
                 .split(','));
    // Device 4 refused the PIN, so nothing was read: model through versions_read (columns 3-7) are
    // empty.
    QCOMPARE(fields(4).mid(0, 8),
             QString(QStringLiteral("127.0.0.1,") + p + QStringLiteral(",000000000000004,,,,,")).split(','));
    // Columns 9-11 are the last operation, its class and its text; no --lang is given, so the
    // refusal text is compared in the language the tool uses by default.
    QCOMPARE(fields(4).mid(9, 3), (QStringList{QStringLiteral("collect"), QStringLiteral("refused"),
                                               QStringLiteral("Устройство отвергло указанный PIN-код.")}));
    QVERIFY(!fields(1)[7].isEmpty()); // versions_read
    QVERIFY(!fields(4)[8].isEmpty()); // a refusal was seen online
    QVERIFY(fields(5)[8].isEmpty());  // the offline device never
    // Column 10 is last_class; the offline device is recorded as not-reached, not left out.
    QCOMPARE(fields(5)[10], QStringLiteral("not-reached"));

    const QStringList expected = journal_outcomes(read_bytes(journal));
    // One device record per configured device, five in all, and the record must hold exactly the
    // same five strings.
    QCOMPARE(expected.size(), 5);
    QCOMPARE(record_outcomes(fleet()), expected);

    const Program_result runs =
        run({QStringLiteral("fleet"), QStringLiteral("runs"), QStringLiteral("--fleet"), fleet()});
    const QStringList run_fields = csv_rows(runs.out).value(1).split(QLatin1Char(','));
    // Columns 7-12 of the single run row hold its state and counts, and column 14 holds the
    // journal path the run wrote.
    QCOMPARE(run_fields.mid(7, 6),
             (QStringList{QStringLiteral("finished"), QStringLiteral("5"), QStringLiteral("3"),
                          QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    QCOMPARE(run_fields.value(14), journal);

    const Program_result i =
        run({QStringLiteral("fleet"), QStringLiteral("import"), journal, QStringLiteral("--fleet"), fleet(),
             QStringLiteral("--lang"), QStringLiteral("en")});
    QCOMPARE(i.code, 0);
    // The run from the journal is already known, so the import only confirms that its five
    // outcomes are present.
    QCOMPARE(QString::fromUtf8(i.out),
             QStringLiteral("“%1”: the run was in the record already; its outcomes from the journal: 5.\n")
                 .arg(journal));
    QCOMPARE(record_outcomes(fleet()), expected);
    // One run, its counts unchanged; its end is the journal's now (a millisecond from the live one).
    const QStringList again = csv_rows(
        run({QStringLiteral("fleet"), QStringLiteral("runs"), QStringLiteral("--fleet"), fleet()}).out);
    QCOMPARE(again.size(), 2);
    // Columns 0 and 1 are left out of the comparison because the import may replace the run's end;
    // every column from 2 on must be unchanged.
    QCOMPARE(again[1].split(QLatin1Char(',')).mid(2), run_fields.mid(2));

    const Program_result h = run({QStringLiteral("fleet"), QStringLiteral("history"), QStringLiteral("3"),
                                  QStringLiteral("--fleet"), fleet()});
    const QStringList history = csv_rows(h.out);
    // History for IMEI 3 is the header plus two entries: the collect outcome and the reading it
    // took, model 5, 2.5.0 and EG91 with an empty GNSS field.
    QCOMPARE(history.size(), 3);
    QCOMPARE(
        history[1].split(',').mid(1, 5),
        QString(QStringLiteral("outcome,127.0.0.1,") + p + QStringLiteral(",collect,succeeded")).split(','));
    QCOMPARE(history[2].split(',').mid(1, 10),
             QString(QStringLiteral("reading,127.0.0.1,") + p + QStringLiteral(",collect,,,5,2.5.0,EG91,"))
                 .split(','));
}

// A pre-flight check records the name each listed device has and when it was seen.
// An upload that reads the trackers first records what they told, the trackers it skipped
// included: model 7 at 2.4.17 took the file, model 5 was not among those it is for.
void Tst_fleet_cli::upload_records_what_it_read() {
    const QString fw = cwd->file(QStringLiteral("fw.bin"));
    // A 100-byte placeholder is enough for the upload, since only model 7 devices are meant to
    // take it.
    write_bytes(fw, QByteArray(100, 'x'));
    const Program_result r =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), fw, config(),
             QStringLiteral("--models"), QStringLiteral("7"), QStringLiteral("--target-version"),
             QStringLiteral("2.6.0"), QStringLiteral("--fleet"), fleet()});
    // The same two devices fail as in collection; the skip of device 3 does not count as a
    // failure.
    QCOMPARE(r.code, 1); // devices 4 and 5 failed
    const Program_result d =
        run({QStringLiteral("fleet"), QStringLiteral("devices"), QStringLiteral("--fleet"), fleet()});
    QCOMPARE(d.code, 0);
    const QStringList rows = csv_rows(d.out);
    QCOMPARE(rows.size(), 6);
    const QString p = QString::number(port);
    auto fields = [&](int row) { return rows[row].split(QLatin1Char(',')); };
    QCOMPARE(
        fields(1).mid(0, 5),
        QString(QStringLiteral("127.0.0.1,") + p + QStringLiteral(",000000000000001,7,2.4.17")).split(','));
    QCOMPARE(fields(1)[10], QStringLiteral("succeeded"));
    // Device 3's model 5 is recorded, but its version field stays empty after this upload.
    QCOMPARE(fields(3).mid(0, 5),
             QString(QStringLiteral("127.0.0.1,") + p + QStringLiteral(",000000000000003,5,")).split(','));
    QCOMPARE(fields(3)[10], QStringLiteral("skipped"));
    QVERIFY(!fields(3)[7].isEmpty());                                   // versions_read: the model was
    // Model and version of the refused device 4 stay empty.
    QCOMPARE(fields(4).mid(3, 2), (QStringList{QString(), QString()})); // the wrong PIN: nothing read
}

void Tst_fleet_cli::check_records_names_and_last_seen() {
    // The pre-flight check exits 0 even though device 4 has a wrong PIN and device 5 is offline.
    const Program_result r = run({QStringLiteral("preflight"), config(), QStringLiteral("--fleet"), fleet()});
    QCOMPARE(r.code, 0);
    Fleet_db db(fleet(), false);
    QSqlQuery q(db.db());
    QVERIFY(q.exec(QStringLiteral("SELECT imei, name, last_seen IS NOT NULL FROM devices ORDER BY imei")));
    QStringList got;
    while (q.next())
        got << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                   q.value(2).toString();
    // Only devices 1-4, the ones the server lists, get a row with the enumeration's "Truck N" name
    // and a last_seen value; device 5 has no row.
    QCOMPARE(got, (QStringList{QStringLiteral("1 Truck 1 1"), QStringLiteral("2 Truck 2 1"),
                               QStringLiteral("3 Truck 3 1"), QStringLiteral("4 Truck 4 1")}));
}

// Without --fleet the record is the user's data folder's; --no-fleet writes none.
void Tst_fleet_cli::default_file_and_no_fleet() {
    const QString cfg = config();
    // The test expects the default record somewhere under cwd's data-home folder.
    const QString data_home = cwd->file(QStringLiteral("data-home"));
    QCOMPARE(run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--no-fleet")}).code,
             1);
    // With --no-fleet the folder either does not exist or is empty.
    QVERIFY(!QDir(data_home).exists() ||
            QDir(data_home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QCOMPARE(run({QStringLiteral("run"), QStringLiteral("restart"), cfg}).code, 1);
    // The search goes through subfolders, so the test does not depend on the exact folder layout
    // under data-home.
    QDirIterator it(data_home, {QStringLiteral("fleet.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    const QString file = it.next();
    QCOMPARE(record_outcomes(file).size(), 5);
}

// A damaged file is told with its path, and the campaign runs to its end all the same.
void Tst_fleet_cli::damaged_file_does_not_stop_the_run() {
    // The 4096 bytes are not a database; the run must leave them unchanged.
    write_bytes(fleet(), QByteArray(4096, '\x5a'));
    const QString journal = cwd->file(QStringLiteral("r.jsonl"));
    const Program_result r =
        run({QStringLiteral("run"), QStringLiteral("restart"), config(), QStringLiteral("--journal"), journal,
             QStringLiteral("--fleet"), fleet(), QStringLiteral("--lang"), QStringLiteral("en")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(
                 QStringLiteral("The fleet record “%1” is damaged or is not a fleet record (file is not a "
                                "database): nothing is written to it.")
                     .arg(fleet())
                     .toUtf8()),
             r.err.constData());
    // The journal is still complete, with all five device outcomes, despite the damaged record.
    QCOMPARE(journal_outcomes(read_bytes(journal)).size(), 5);
    QCOMPARE(read_bytes(fleet()), QByteArray(4096, '\x5a'));
}

// Another process holds the record: the run waits a few seconds, goes on to its end, and says
// how its record is completed; its journal's import then completes it.
void Tst_fleet_cli::locked_file_run_goes_on_then_import_completes() {
    const QString journal = cwd->file(QStringLiteral("l.jsonl"));
    {
        // A second connection takes an exclusive transaction and holds it for the whole run, so
        // the tool cannot write the record.
        Fleet_db holder(fleet(), true);
        QSqlQuery lock(holder.db());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const Program_result r = run({QStringLiteral("run"), QStringLiteral("restart"), config(),
                                      QStringLiteral("--journal"), journal, QStringLiteral("--fleet"),
                                      fleet(), QStringLiteral("--lang"), QStringLiteral("en")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(
                     QStringLiteral("The fleet record “%1” is held by another process for longer than a "
                                    "few seconds. The run goes on; complete its record with "
                                    "“zelvo_tq_cli fleet import %2”.")
                         .arg(fleet(), journal)
                         .toUtf8()),
                 r.err.constData());
        QCOMPARE(journal_outcomes(read_bytes(journal)).size(), 5);
        // The lock is released before the record is read and before the import, which both need
        // access to the file.
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    }
    // Nothing reached the record during the locked run.
    QVERIFY(record_outcomes(fleet()).isEmpty());
    QCOMPARE(
        run({QStringLiteral("fleet"), QStringLiteral("import"), journal, QStringLiteral("--fleet"), fleet()})
            .code,
        0);
    QCOMPARE(record_outcomes(fleet()), journal_outcomes(read_bytes(journal)));
}

// The selection keeps the configuration's settings and PINs, only the devices that match.
void Tst_fleet_cli::select_writes_the_matching_devices() {
    const QString cfg = config();
    // A collection fills the record first; select filters on what it stored.
    QCOMPARE(
        run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--fleet"), fleet()}).code,
        1);
    const QString out = cwd->file(QStringLiteral("old.zelvo_tq_upload"));
    // --version-not 2.5.0 drops device 3, and --seen-within 1 drops device 5, which was never
    // seen. Device 4 stays: its version is unknown and its refusal counts as seen.
    const Program_result r =
        run({QStringLiteral("fleet"), QStringLiteral("select"), cfg, out, QStringLiteral("--version-not"),
             QStringLiteral("2.5.0"), QStringLiteral("--seen-within"), QStringLiteral("1"),
             QStringLiteral("--fleet"), fleet(), QStringLiteral("--lang"), QStringLiteral("en")});
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("Devices kept: 3 of 5.\n"));
    const QString text = QString::fromUtf8(read_bytes(out));
    // The written configuration pads each IMEI to 15 digits with zeros, so the search string is
    // built the same way.
    for (int imei : {1, 2, 4})
        QVERIFY2(text.contains(
                     QStringLiteral("device(imei %1, pin \"1234\")").arg(imei, 15, 10, QLatin1Char('0'))),
                 qPrintable(text));
    // The trailing comma ties the match to a device entry's IMEI field.
    QVERIFY(!text.contains(QStringLiteral("imei 000000000000003,")));
    QVERIFY(!text.contains(QStringLiteral("imei 000000000000005,")));
}

// Each row gives the arguments, the expected exit code (2 for misuse, 1 when the record is
// missing) and the first line of standard error; %1 stands for the record path.
void Tst_fleet_cli::usage_errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("first_line");
    QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("fleet"), QStringLiteral("purge")} << 2
                                        << "Unknown command “fleet purge”.";
    QTest::newRow("bad format") << QStringList{QStringLiteral("fleet"), QStringLiteral("runs"),
                                               QStringLiteral("--format"), QStringLiteral("xml")}
                                << 2 << "The --format option takes csv or table.";
    QTest::newRow("bad IMEI") << QStringList{QStringLiteral("fleet"), QStringLiteral("history"),
                                             QStringLiteral("35x")}
                              << 2 << "An IMEI is up to 15 digits, not “35x”.";
    QTest::newRow("operation alone") << QStringList{QStringLiteral("fleet"),       QStringLiteral("select"),
                                                    QStringLiteral("a"),           QStringLiteral("b"),
                                                    QStringLiteral("--operation"), QStringLiteral("restart")}
                                     << 2 << "The --operation option goes with --last-class.";
    QTest::newRow("bad days")
        << QStringList{QStringLiteral("fleet"), QStringLiteral("select"),        QStringLiteral("a"),
                       QStringLiteral("b"),     QStringLiteral("--seen-within"), QStringLiteral("-1")}
        << 2 << "The --seen-within option takes a whole number from 0 to 100000.";
    // No run has happened in this test's folder, so the record file does not exist yet.
    QTest::newRow("no record yet") << QStringList{QStringLiteral("fleet"), QStringLiteral("devices")} << 1
                                   << "There is no fleet record “%1”: nothing has been recorded in it yet.";
}

void Tst_fleet_cli::usage_errors() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, first_line);
    // Every row gets the test's record path and English messages, so the expected first lines are
    // fixed.
    args << QStringLiteral("--fleet") << fleet() << QStringLiteral("--lang") << QStringLiteral("en");
    const Program_result r = run(args);
    QCOMPARE(r.code, code);
    // Only the first line of standard error is compared; the %1 placeholder is filled with the
    // record path first.
    QCOMPARE(QString::fromUtf8(r.err).section(QLatin1Char('\n'), 0, 0),
             first_line.replace(QLatin1String("%1"), fleet()));
}

QTEST_GUILESS_MAIN(Tst_fleet_cli)
#include "tst_fleet_cli.moc"
