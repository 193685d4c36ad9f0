// The fleet record on its own: the file's schema and its faults (damaged, newer, locked), the
// writer thread's runs (two at once), journals imported (twice, three shards, after a run
// recorded as it went) and the devices a filter selects.

#include "app/err.h"
#include "config/config.h"
#include "operations/fleet_query.h"
#include "operations/fleet_record.h"
#include "tests/support/err_message.h"
#include "tests/support/test_util.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// Milliseconds in one day; the selection data below place events at multiples of it before now.
const qint64 day = 24 * 3600 * 1000;
// 2026-12-13T00:00:00Z: the clock of the selections.
const qint64 now = QDateTime(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

// UTC ISO text with milliseconds, the form of the journal's time fields; the text is ASCII, so
// toLatin1 loses nothing.
QByteArray time_text(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
}

// A journal's lines, as the journal writer writes them.
QByteArray start_record(const char* operation, qint64 ms, const QByteArray& shard = {}, int devices = 3,
                        const QByteArray& sensors = {}) {
    // file, size and crc32 are null and config is fixed. devices is the run's device count. A
    // shard field is added only for a non-empty shard, such as "2/3" in the three-shard test.
    QByteArray line = R"({"record":"start","version":1,"operation":")" + QByteArray(operation) +
                      R"(","file":null,"size":null,"crc32":null,"device_file":"","sensors":[)" + sensors +
                      R"(],"config":"c0ffee","servers":1,"devices":)" + QByteArray::number(devices) +
                      R"(,"time":")" + time_text(ms) + '"';
    if (!shard.isEmpty())
        line += R"(,"shard":")" + shard + '"';
    return line + "}\n";
}

QByteArray device_record(uint64_t imei, const char* what, qint64 ms, const QByteArray& values = {},
                         const char* server = "10.0.0.1:5000") {
    // The IMEI is zero-padded to 15 digits, so device 1 appears as 000000000000001 in devices_csv.
    // The text is empty for succeeded and "no link" for every other class.
    QByteArray line = R"({"record":"device","server":")" + QByteArray(server) + R"(","imei":")" +
                      QByteArray::number(qulonglong(imei)).rightJustified(15, '0') + R"(","class":")" + what +
                      R"(","text":")" + (QByteArray(what) == "succeeded" ? "" : "no link") + '"';
    // values is a list of hex strings such as answers gives, and is written only when non-empty.
    if (!values.isEmpty())
        line += R"(,"values":[)" + values + ']';
    return line + R"(,"time":")" + time_text(ms) + "\"}\n";
}

QByteArray end_record(qint64 ms, const char* state = "finished") {
    return R"({"record":"end","state":")" + QByteArray(state) + R"(","time":")" + time_text(ms) + "\"}\n";
}

// The default four sensors of a collection and one device's answers, in hex.
const QByteArray sensors = R"("Тип устройства","Версия основной прошивки","Версия прошивки модема",)"
                           R"("Версия прошивки навигационного приёмника")";
// Four answers in the order of sensors: the model as one byte, the given main version, then fixed
// modem and receiver versions, each hex-encoded as a JSON string. For example answers(3, "2.4")
// starts "03","322e34", which the import turns back into 3 and 2.4 in the device row.
QByteArray answers(int model, const QByteArray& version) {
    return '"' + QByteArray(1, char(model)).toHex() + "\",\"" + version.toHex() + "\",\"" +
           QByteArray("M95").toHex() + "\",\"" + QByteArray("3.1").toHex() + '"';
}

// Returns the first column of the first row, or -1 when the query fails or yields no row, so a
// wrong table fails the comparison instead of crashing.
qint64 count(Fleet_db& db, const QString& sql) {
    QSqlQuery q(db.db());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

QStringList devices_csv(Fleet_db& db) {
    QStringList rows;
    fleet_devices(db, [&](const QStringList& f) { rows << f.join(QLatin1Char(',')); });
    return rows;
}

// Keeps the eleven fields from index 2 on (mid(2, 11)). The expected strings such as
// "collect,,,,,finished,3,1,1,1,0" are those eleven fields.
QStringList runs_csv(Fleet_db& db) {
    QStringList rows;
    fleet_runs(db, [&](const QStringList& f) { rows << f.mid(2, 11).join(QLatin1Char(',')); });
    return rows;
}

// One server 10.0.0.1:5000 with devices 1..n.
void make_config(Config& config, int n) {
    Server s;
    s.address = QStringLiteral("10.0.0.1");
    s.port = 5000;
    std::vector<Device> devices;
    // Device index i in config order has IMEI i+1, which is how run->outcome(0, ...) stands for
    // device 1.
    for (int i = 1; i <= n; ++i) {
        Device d;
        d.imei = uint64_t(i);
        devices.push_back(d);
    }
    config.install({s}, std::move(devices));
}

} // namespace

class Tst_fleet_record : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void new_file_in_wal_with_schema();
    void faulty_file_data();
    void faulty_file();
    void locked_record_tells_and_goes_on();
    void import_twice_adds_nothing();
    void three_shards_give_every_device_once();
    void live_run_then_its_journal_not_doubled();
    void two_runs_at_once();
    void select_data();
    void select();

private:
    // One directory for the whole test case, so select reuses its select.sqlite across data rows.
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QString journal(const QString& name, const QByteArray& text) const {
        write_bytes(file(name), text);
        return file(name);
    }
};

void Tst_fleet_record::initTestCase() {
    // Test mode keeps QStandardPaths locations apart from the user's real ones for any code under
    // test that uses them.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir.isValid());
}

void Tst_fleet_record::new_file_in_wal_with_schema() {
    // The folder new does not exist yet, so opening with create set must also make it.
    const QString path = file(QStringLiteral("new/fleet.sqlite"));
    {
        Fleet_db db(path, true);
        QSqlQuery q(db.db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        // user_version holds the schema version.
        QCOMPARE(count(db, QStringLiteral("PRAGMA user_version")), qint64(fleet_schema_version));
        QCOMPARE(
            count(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                     "('servers', 'devices', 'runs', 'outcomes', 'readings', 'folded')")),
            qint64(6));
    }
    // Opened again it is not migrated twice.
    Fleet_db again(path, true);
    QCOMPARE(count(again, QStringLiteral("PRAGMA user_version")), qint64(fleet_schema_version));
    // The queries never make a file.
    const QString missing = file(QStringLiteral("missing.sqlite"));
    // With create false a missing file throws instead of being made.
    QCOMPARE(err_message([&] { Fleet_db db(missing, false); }),
             QStringLiteral("Базы парка «%1» нет: в неё ещё ничего не записано.").arg(missing));
    QVERIFY(!QFile::exists(file(QStringLiteral("missing.sqlite"))));
}

void Tst_fleet_record::faulty_file_data() {
    QTest::addColumn<QByteArray>("bytes"); // the file; empty: an SQLite file of a newer schema
    QTest::addColumn<QString>("message");  // with %1 for the path
    // 8 KiB of 'x' is not an SQLite file; the message keeps SQLite's own reason in parentheses.
    QTest::newRow("garbage") << QByteArray(8192, 'x')
                             << "База парка «%1» повреждена или не является базой парка (file is not a "
                                "database): в неё ничего не записывается.";
    QTest::newRow("newer schema")
        << QByteArray()
        << "База парка «%1» записана более новой версией программы (версия схемы 99, "
           "эта программа знает версии до 1): она не используется.";
}

// A damaged or newer file is told with its path; a run fed to it goes on and the file is
// left as it was.
void Tst_fleet_record::faulty_file() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // The data tag, with spaces turned to dashes, gives each row its own file.
    const QString path =
        file(QStringLiteral("faulty-%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '-'));
    // For the newer schema a valid file is made and its user_version raised. Its bytes are kept so
    // the end of the test can show the file was not touched.
    if (bytes.isEmpty()) {
        {
            Fleet_db db(path, true);
            QSqlQuery(db.db()).exec(QStringLiteral("PRAGMA user_version=99"));
        }
        bytes = read_bytes(path);
    } else {
        write_bytes(path, bytes);
    }
    // Opening for writing throws the same text.
    QCOMPARE(err_message([&] { Fleet_db db(path, true); }), message.arg(path));

    // Fleet_record does not throw on such a file: it keeps the message as its fault and reports it
    // once through take_messages.
    Fleet_record record(path, 100);
    QCOMPARE(record.fault(), message.arg(path));
    QCOMPARE(record.take_messages(), QStringList{message.arg(path)});
    Config config;
    make_config(config, 2);
    auto run = record.begin_run(config, Fleet_run_identity{}, Fleet_sensors{});
    run->outcome(0, Outcome::succeeded, QString(), {});
    run->finish(QStringLiteral("finished"));
    record.flush();
    // The run is incomplete because nothing was written, and the fault is not told again for each
    // run.
    QVERIFY(!run->complete());
    QVERIFY(record.take_messages().isEmpty());
    QCOMPARE(read_bytes(path), bytes);
}

// Another process holds the write lock: the batch waits the busy time, is given up with a
// message, the run is marked incomplete, and the record is written again once free.
void Tst_fleet_record::locked_record_tells_and_goes_on() {
    const QString path = file(QStringLiteral("locked.sqlite"));
    // holder stays open for the whole test, so its exclusive transaction blocks record's writes;
    // afterwards it also counts the rows.
    Fleet_db holder(path, true);
    QSqlQuery lock(holder.db());
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    Config config;
    make_config(config, 3);
    Fleet_record record(path, 200);
    // Opening succeeds while the file is locked; the lock shows only at the first write.
    QCOMPARE(record.fault(), QString());
    Fleet_run_identity id;
    id.key = QStringLiteral("locked run");
    id.operation = QStringLiteral("restart");
    id.devices = 3;
    auto run = record.begin_run(config, id, Fleet_sensors{});
    run->outcome(0, Outcome::succeeded, QString(), {});
    // After flush, the batch holding outcome 0 has been given up with exactly one locked message,
    // and the run is incomplete.
    record.flush();
    QCOMPARE(record.take_messages(), QStringList{fleet_locked_text(path)});
    QVERIFY(!run->complete());
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    // The rest of that run is not written in pieces; another run is.
    run->outcome(1, Outcome::refused, QStringLiteral("no"), {});
    run->finish(QStringLiteral("finished"));
    id.key = QStringLiteral("next run");
    auto next = record.begin_run(config, id, Fleet_sensors{});
    next->outcome(2, Outcome::succeeded, QString(), {});
    next->finish(QStringLiteral("finished"));
    record.flush();
    // The counts below show that only next's run and its single outcome reached the file, nothing
    // of "locked run".
    QVERIFY(next->complete());
    QCOMPARE(count(holder, QStringLiteral("SELECT count(*) FROM runs")), qint64(1));
    QCOMPARE(count(holder, QStringLiteral("SELECT count(*) FROM outcomes")), qint64(1));
}

void Tst_fleet_record::import_twice_adds_nothing() {
    const QString path = file(QStringLiteral("twice.sqlite"));
    const QString j = journal(QStringLiteral("twice.jsonl"),
                              start_record("collect", now, {}, 3, sensors) +
                                  device_record(1, "succeeded", now + 10, answers(3, "2.4")) +
                                  device_record(2, "not-reached", now + 20) +
                                  device_record(3, "refused", now + 30) + end_record(now + 40));
    Fleet_db db(path, true);
    // The first import of a new journal: known is false, and outcomes counts its three device
    // records.
    const Fleet_import first = fleet_import_journal(db, j);
    QVERIFY(!first.known);
    QCOMPARE(first.outcomes, 3);
    const QStringList devices = devices_csv(db);
    const QStringList runs = runs_csv(db);
    QCOMPARE(devices.size(), 3);
    // Device 1's row: server, port, padded IMEI, the decoded answers 3, 2.4, M95 and 3.1, the
    // record's time twice, the operation, class, empty text and the time again.
    QCOMPARE(devices[0], QStringLiteral("10.0.0.1,5000,000000000000001,3,2.4,M95,3.1,") +
                             time_text(now + 10) + ',' + time_text(now + 10) +
                             QStringLiteral(",collect,succeeded,,") + time_text(now + 10));
    // Device 2 sent no answers, so those fields and the first two times stay empty; its row
    // carries not-reached with the text "no link".
    QCOMPARE(devices[1], QStringLiteral("10.0.0.1,5000,000000000000002,,,,,,,collect,not-reached,no link,") +
                             time_text(now + 20));
    // After finished come the device count and then, as the shard, live and two-run rows also bear
    // out, the counts of succeeded, refused, not reached and not started: here 3,1,1,1,0.
    QCOMPARE(runs, QStringList{QStringLiteral("collect,,,,,finished,3,1,1,1,0")});

    // The same journal again is recognised, and neither the listings nor the row counts change.
    // readings stays at 1 because only device 1 sent values.
    const Fleet_import second = fleet_import_journal(db, j);
    QVERIFY(second.known);
    QCOMPARE(devices_csv(db), devices);
    QCOMPARE(runs_csv(db), runs);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM outcomes")), qint64(3));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM readings")), qint64(1));
}

// Three machines ran a shard each: their journals together give every device once, and
// three runs.
void Tst_fleet_record::three_shards_give_every_device_once() {
    Fleet_db db(file(QStringLiteral("shards.sqlite")), true);
    for (int k = 1; k <= 3; ++k) {
        // Shard k starts at now+k with shard "k/3" and devices k*100 to k*100+3, the last one not
        // reached. For k=2 these are 200 to 203, so the three shards give 12 distinct IMEIs.
        QByteArray text = start_record("restart", now + k, QByteArray::number(k) + "/3", 4);
        for (int i = 0; i < 4; ++i)
            text +=
                device_record(uint64_t(k * 100 + i), i == 3 ? "not-reached" : "succeeded", now + 100 * k + i);
        text += end_record(now + 1000);
        fleet_import_journal(db, journal(QStringLiteral("shard%1.jsonl").arg(k), text));
    }
    QCOMPARE(devices_csv(db).size(), 12);
    QCOMPARE(count(db, QStringLiteral("SELECT count(DISTINCT imei) FROM devices")), qint64(12));
    // One run per shard, each with 4 devices, 3 succeeded and 1 not reached.
    QCOMPARE(runs_csv(db), QStringList({QStringLiteral("restart,,,,1/3,finished,4,3,0,1,0"),
                                        QStringLiteral("restart,,,,2/3,finished,4,3,0,1,0"),
                                        QStringLiteral("restart,,,,3/3,finished,4,3,0,1,0")}));
}

// A run recorded as it went is known by its journal's start record: importing that journal
// later replaces its outcomes with the journal's, one run, no outcome twice. A device with
// no outcome counts as not started.
void Tst_fleet_record::live_run_then_its_journal_not_doubled() {
    const QString path = file(QStringLiteral("live.sqlite"));
    // The journal ends cancelled, with devices 1 and 2 answered and device 3 absent.
    const QString j = journal(QStringLiteral("live.jsonl"),
                              start_record("restart", now, {}, 3) + device_record(1, "succeeded", now + 1) +
                                  device_record(2, "refused", now + 2) + end_record(now + 5, "cancelled"));
    Config config;
    make_config(config, 3);
    {
        Fleet_record record(path);
        Fleet_run_identity id;
        // The live run takes the identity read from j, so the record and the journal describe the
        // same run.
        QVERIFY(fleet_identity_of_journal(j, id));
        auto run = record.begin_run(config, id, Fleet_sensors{});
        // These match the journal: index 0 is IMEI 1 succeeded, index 1 is IMEI 2 refused with the
        // same text.
        run->outcome(0, Outcome::succeeded, QString(), {});
        run->outcome(1, Outcome::refused, QStringLiteral("no link"), {});
        run->finish(QStringLiteral("cancelled"));
        record.flush();
        QVERIFY(run->complete());
    }
    Fleet_db db(path, false);
    // 3 devices: 1 succeeded, 1 refused, none not reached and 1 not started, which is device 3.
    QCOMPARE(runs_csv(db), QStringList{QStringLiteral("restart,,,,,cancelled,3,1,1,0,1")});
    QVERIFY(fleet_import_journal(db, j).known);
    // After the import the row is unchanged, and outcomes stays at 2.
    QCOMPARE(runs_csv(db), QStringList{QStringLiteral("restart,,,,,cancelled,3,1,1,0,1")});
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM outcomes")), qint64(2));
    fleet_refresh(db);
    // fleet_refresh leaves a devices row only for the two devices that have outcomes; device 3
    // gets none.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM devices")), qint64(2));
}

// Two records on one file (two windows, or a window and the command line), each with a run,
// write at the same time: both runs are there whole.
void Tst_fleet_record::two_runs_at_once() {
    const QString path = file(QStringLiteral("two.sqlite"));
    // 3000 outcomes per run, with a 20 ms pause every 500, keep both runs writing over a stretch
    // of time so that their writes interleave.
    const int n = 3000;
    Config a, b;
    // Each record gets its own Config; the two runs share only the file.
    make_config(a, n);
    make_config(b, n);
    Fleet_record first(path);
    Fleet_record second(path);
    auto feed = [n](Fleet_record& record, Config& config, const char* key) {
        Fleet_run_identity id;
        id.key = QLatin1String(key);
        id.operation = QStringLiteral("restart");
        id.devices = n;
        auto run = record.begin_run(config, id, Fleet_sensors{});
        for (int i = 0; i < n; ++i) {
            run->outcome(uint32_t(i), Outcome::succeeded, QString(), {});
            if (i % 500 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run->finish(QStringLiteral("finished"));
        record.flush();
        return run->complete();
    };
    bool second_complete = false;
    // second is fed on another thread while this thread feeds first.
    std::thread other([&] { second_complete = feed(second, b, "second"); });
    const bool first_complete = feed(first, a, "first");
    other.join();
    QVERIFY(first_complete);
    // On failure the second record's messages are printed, one per line (char 10).
    QVERIFY2(second_complete, qPrintable(second.take_messages().join(QLatin1Char(10))));
    QVERIFY(first.take_messages().isEmpty());
    QVERIFY(second.take_messages().isEmpty());
    Fleet_db db(path, false);
    // Both runs are whole: 3000 devices each, all succeeded.
    QCOMPARE(runs_csv(db), QStringList({QStringLiteral("restart,,,,,finished,3000,3000,0,0,0"),
                                        QStringLiteral("restart,,,,,finished,3000,3000,0,0,0")}));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM outcomes")), qint64(2 * n));
}

void Tst_fleet_record::select_data() {
    QTest::addColumn<QStringList>("filter"); // option, value, ...
    QTest::addColumn<QString>("kept");       // IMEIs' last digits
    // Devices 1..6 of 10.0.0.1:5000 and device 1 of 10.0.0.2:5000 (never recorded):
    //  1: model 3, version 2.4, restart succeeded, seen 1 day ago
    //  2: model 3, version 2.5, restart refused then collect succeeded, seen 1 day ago
    //  3: model 5, version 2.4 (seen 40 days ago), restart not reached, then a collection cancelled
    //  4: listed by its server 2 days ago, nothing else
    //  5: restart not reached, never seen
    //  6: nothing
    QTest::newRow("version") << QStringList{QStringLiteral("version"), QStringLiteral("2.4")} << "13";
    // Keeps every device whose version is not 2.4, including those with no version: 2, 4, 5, 6 and
    // 7.
    QTest::newRow("version-not") << QStringList{QStringLiteral("version-not"), QStringLiteral("2.4")}
                                 << "24567";
    // Model 3 holds only for devices 1 and 2.
    QTest::newRow("model") << QStringList{QStringLiteral("model"), QStringLiteral("3")} << "12";
    // Only the latest outcome counts: device 3's latest is the cancelled collection, so only 5
    // remains.
    QTest::newRow("last-class") << QStringList{QStringLiteral("last-class"), QStringLiteral("not-reached")}
                                << "5";
    // Among restart outcomes alone, device 3's latest is not-reached, so 3 and 5.
    QTest::newRow("last-class of an operation")
        << QStringList{QStringLiteral("last-class"), QStringLiteral("not-reached"),
                       QStringLiteral("operation"), QStringLiteral("restart")}
        << "35";
    // Every device without a succeeded restart, which is all but 1, including 6 and 7 that were
    // never recorded.
    QTest::newRow("never-succeeded") << QStringList{QStringLiteral("never-succeeded"),
                                                    QStringLiteral("restart")}
                                     << "234567";
    // 3 was last seen 40 days ago, since its cancelled collection a day ago does not count as
    // seen; 5, 6 and 7 were never seen.
    QTest::newRow("not-seen-for") << QStringList{QStringLiteral("not-seen-for"), QStringLiteral("30")}
                                  << "3567";
    // 1 and 2 were seen a day ago, and 4 by the last_seen set 2 days ago.
    QTest::newRow("seen-within") << QStringList{QStringLiteral("seen-within"), QStringLiteral("3")} << "124";
    // Filters are combined: {1, 2, 4} seen within 3 days and {2..7} never succeeded leave 2 and 4.
    QTest::newRow("combined with AND")
        << QStringList{QStringLiteral("seen-within"), QStringLiteral("3"), QStringLiteral("never-succeeded"),
                       QStringLiteral("restart")}
        << "24";
    // An empty filter keeps all seven devices.
    QTest::newRow("no filter") << QStringList{} << "1234567";
}

void Tst_fleet_record::select() {
    QFETCH(QStringList, filter);
    QFETCH(QString, kept);
    const QString path = file(QStringLiteral("select.sqlite"));
    // Only the first data row builds the database; the later rows reuse the file, which stays in
    // dir.
    if (!QFile::exists(path)) {
        Fleet_db db(path, true);
        // The restart run, 10 days ago, covers devices 1, 2, 3 and 5, with device 1's success
        // stamped a day ago.
        fleet_import_journal(
            db, journal(QStringLiteral("restart.jsonl"), start_record("restart", now - 10 * day, {}, 6) +
                                                             device_record(1, "succeeded", now - day) +
                                                             device_record(2, "refused", now - 10 * day) +
                                                             device_record(3, "not-reached", now - 10 * day) +
                                                             device_record(5, "not-reached", now - 10 * day) +
                                                             end_record(now - 10 * day)));
        fleet_import_journal(db,
                             journal(QStringLiteral("collect.jsonl"),
                                     start_record("collect", now - 40 * day, {}, 3, sensors) +
                                         device_record(1, "succeeded", now - 40 * day, answers(3, "2.4")) +
                                         device_record(3, "succeeded", now - 40 * day, answers(5, "2.4")) +
                                         end_record(now - 40 * day)));
        // A day ago device 2 answered version 2.5 and device 3's collection was cancelled.
        fleet_import_journal(db,
                             journal(QStringLiteral("collect2.jsonl"),
                                     start_record("collect", now - day, {}, 2, sensors) +
                                         device_record(2, "succeeded", now - day, answers(3, "2.5")) +
                                         device_record(3, "cancelled", now - day) + end_record(now - day)));
        QSqlQuery q(db.db());
        // Device 4 is inserted directly, with last_seen in milliseconds 2 days ago, so it has no
        // outcomes at all.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO devices(server_id, imei, name, last_seen) VALUES(1, 4, "
                                      "'Truck 4', %1)")
                           .arg(now - 2 * day)));
    }
    Fleet_filter f;
    // Options come in option-value pairs; i + 1 < size drops a trailing option that has no value.
    for (int i = 0; i + 1 < filter.size(); i += 2) {
        const QString& o = filter[i];
        const QString& v = filter[i + 1];
        if (o == QLatin1String("version"))
            f.version = v;
        else if (o == QLatin1String("version-not"))
            f.version_not = v;
        else if (o == QLatin1String("model"))
            f.model = v.toInt();
        else if (o == QLatin1String("last-class"))
            f.last_class = v;
        else if (o == QLatin1String("operation"))
            f.operation = v;
        else if (o == QLatin1String("never-succeeded"))
            f.never_succeeded = v;
        else if (o == QLatin1String("not-seen-for"))
            f.not_seen_for = v.toInt();
        else if (o == QLatin1String("seen-within"))
            f.seen_within = v.toInt();
    }
    Config config;
    Server s1, s2;
    s1.address = s2.address = QStringLiteral("10.0.0.1");
    s1.port = 5000;
    s2.address = QStringLiteral("10.0.0.2");
    s2.port = 5000;
    std::vector<Device> devices;
    for (int i = 1; i <= 7; ++i) {
        Device d;
        d.imei = uint64_t(i == 7 ? 1 : i);
        d.server = i == 7 ? 1 : 0;
        devices.push_back(d);
    }
    config.install({s1, s2}, std::move(devices));
    Fleet_db db(path, false);
    // keep has one entry per configured device in config order. got lists their 1-based positions,
    // so "13" means the first and third devices.
    const std::vector<bool> keep = fleet_select(db, config, f, now);
    QString got;
    for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            got += QString::number(i + 1);
    QCOMPARE(got, kept);
}

QTEST_GUILESS_MAIN(Tst_fleet_record)
#include "tst_fleet_record.moc"
