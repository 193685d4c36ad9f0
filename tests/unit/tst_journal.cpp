// The run journal: what the writer puts on disk, what the reader makes of it (torn and
// damaged lines), and which difference between a journal and a run refuses a resume.

#include "app/err.h"
#include "config/config.h"
#include "operations/action.h"
#include "operations/journal.h"
#include "tests/support/err_message.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>

namespace {

// Two servers, three devices: 127.0.0.1:1000 with IMEI 1 and 2, 10.0.0.2:2000 with IMEI 3.
void fill(Config& c) {
    std::vector<Server> servers(2);
    servers[0].address = QStringLiteral("127.0.0.1");
    servers[0].port = 1000;
    servers[1].address = QStringLiteral("10.0.0.2");
    servers[1].port = 2000;
    std::vector<Device> devices(3);
    for (int i = 0; i < 3; ++i) {
        devices[size_t(i)].imei = uint64_t(i + 1);
        devices[size_t(i)].server = i < 2 ? 0 : 1;
    }
    c.install(std::move(servers), std::move(devices));
}

QList<QJsonObject> records(const QString& path) {
    QList<QJsonObject> out;
    for (const QByteArray& line : read_bytes(path).split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

} // namespace

class Tst_journal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void records_of_a_run();
    void outcomes_reach_the_disk_without_an_end();
    void existing_journal_not_overwritten();
    void torn_last_line_resumes_and_stays_known();
    void damaged_line_refused_data();
    void damaged_line_refused();
    void mismatch_names_what_differs_data();
    void mismatch_names_what_differs();
    void folder_keeps_the_last_runs();
    void second_writer_refused();
    void empty_journal_told_and_started_afresh_data();
    void empty_journal_told_and_started_afresh();
    void not_a_regular_file_refused();
    void journal_lost_during_the_run_data();
    void journal_lost_during_the_run();

private:
    std::unique_ptr<Temp_cwd> cwd;
    Config config;
    Upload_buffer upload;
};

void Tst_journal::init() {
    cwd = std::make_unique<Temp_cwd>();
    fill(config);
    upload.set(QByteArray("firmware bytes"));
}

// The firmware file is the 14-byte "firmware bytes", so the start record's size is 14 and its
// crc32 is the buffer's CRC as eight lower-case hex digits. The safety settings are set by hand,
// and the record also carries the stop_when_refused and stop_after values that the test never
// sets.
void Tst_journal::records_of_a_run() {
    const QString path = cwd->file(QStringLiteral("run.jsonl"));
    Action_upload_firmware action(upload);
    config.set_devfname("FIRMWARE");
    Journal_identity id = journal_identity(action, config, QStringLiteral("fw.vbf"));
    id.safety = Campaign_safety{};
    id.safety->pilot = {5, true};
    id.safety->pilot_max_refused = 10;
    id.safety->pilot_max_refused_set = true;
    id.safety->max_per_minute = 120;
    {
        Journal_writer w(config);
        w.start(path, id);
        w.outcome(2, Outcome::not_reached, QStringLiteral("Нет связи с \"сервером\"\n"), {});
        w.outcome(0, Outcome::succeeded, QString(), {});
        w.finish(Journal_writer::End::cancelled);
        QCOMPARE(w.error(), QString());
    }
    // There are four records in write order: start, the two device outcomes and the end record.
    const QList<QJsonObject> r = records(path);
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0].value(QLatin1String("record")).toString(), QStringLiteral("start"));
    QCOMPARE(r[0].value(QLatin1String("operation")).toString(), QStringLiteral("upload-firmware"));
    QCOMPARE(r[0].value(QLatin1String("file")).toString(), QStringLiteral("fw.vbf"));
    QCOMPARE(r[0].value(QLatin1String("size")).toInt(), 14);
    QCOMPARE(r[0].value(QLatin1String("crc32")).toString(),
             QStringLiteral("%1").arg(upload.crc, 8, 16, QLatin1Char('0')));
    QCOMPARE(r[0].value(QLatin1String("device_file")).toString(), QStringLiteral("FIRMWARE"));
    QCOMPARE(r[0].value(QLatin1String("devices")).toInt(), 3);
    // The configuration's fingerprint, as journals on disk have it: SHA-256 of each server's
    // "address\0port\n", then each device's "server imei\n".
    QCOMPARE(r[0].value(QLatin1String("config")).toString(),
             QStringLiteral("ae125a346b1a59faa187f82e448b7aa91c7bbb4fbc1fe673c362598ef824198b"));
    QCOMPARE(r[0].value(QLatin1String("safety")).toObject(),
             QJsonDocument::fromJson(R"({"pilot":"5%","pilot_max_refused":10,"stop_when_refused":-1,)"
                                     R"("stop_after":0,"max_per_minute":120})")
                 .object());
    QCOMPARE(r[1].value(QLatin1String("server")).toString(), QStringLiteral("10.0.0.2:2000"));
    // The IMEI is written as a string padded with zeros to 15 digits, not as a number.
    QCOMPARE(r[1].value(QLatin1String("imei")).toString(), QStringLiteral("000000000000003"));
    QCOMPARE(r[1].value(QLatin1String("class")).toString(), QStringLiteral("not-reached"));
    QCOMPARE(r[1].value(QLatin1String("text")).toString(), QStringLiteral("Нет связи с \"сервером\"\n"));
    QCOMPARE(r[2].value(QLatin1String("imei")).toString(), QStringLiteral("000000000000001"));
    QCOMPARE(r[3].value(QLatin1String("state")).toString(), QStringLiteral("cancelled"));

    // Reading the journal back must give the same identity as the one the writer was given;
    // journal_mismatch returning no error proves the round trip.
    const Journal_contents c = read_journal(path);
    QVERIFY(c.ended);
    QCOMPARE(c.succeeded, 1);
    QCOMPARE(c.outcomes.size(), 2);
    // Outcomes are keyed by "server/imei", so a device is known by where it is as well as by its
    // number.
    QCOMPARE(c.outcomes.value(QStringLiteral("10.0.0.2:2000/000000000000003")).what, Outcome::not_reached);
    QCOMPARE(journal_mismatch(path, c.identity, id).error(), QString());
    QVERIFY(c.identity.safety);
    QCOMPARE(c.identity.safety->pilot.text(), QStringLiteral("5%"));
    QCOMPARE(c.identity.safety->pilot_max_refused, 10);
    QCOMPARE(c.identity.safety->stop_when_refused, -1);
    QCOMPARE(c.identity.safety->max_per_minute, 120);
}

void Tst_journal::outcomes_reach_the_disk_without_an_end() {
    // A run whose outcomes stop coming: what came is on disk, with no end record written.
    const QString path = cwd->file(QStringLiteral("live.jsonl"));
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Journal_writer w(config);
    w.start(path, journal_identity(action, config, QString()));
    w.outcome(1, Outcome::refused, QStringLiteral("PIN"), {});
    // The device record may reach the file some time after outcome() returns. The check therefore
    // polls for up to 10 s until two lines (start and one device) are present.
    QTRY_COMPARE_WITH_TIMEOUT(read_bytes(path).count('\n'), 2, 10000);
    const Journal_contents c = read_journal(path);
    QVERIFY(!c.ended);
    QCOMPARE(c.outcomes.value(QStringLiteral("127.0.0.1:1000/000000000000002")).text, QStringLiteral("PIN"));
}

void Tst_journal::existing_journal_not_overwritten() {
    const QString path = cwd->file(QStringLiteral("old.jsonl"));
    // A file that already holds a start record stands for an earlier run's journal.
    write_bytes(path, "{\"record\":\"start\"}\n");
    Journal_writer w(config);
    const QString message = err_message([&] { w.start(path, Journal_identity{}); });
    QVERIFY2(message.contains(QStringLiteral("уже существует")), qPrintable(message));
    // After the refusal the file's bytes must be exactly as they were: start may not truncate an
    // existing journal.
    QCOMPARE(read_bytes(path), QByteArray("{\"record\":\"start\"}\n"));
}

void Tst_journal::torn_last_line_resumes_and_stays_known() {
    const QString path = cwd->file(QStringLiteral("torn.jsonl"));
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    const Journal_identity id = journal_identity(action, config, QString());
    {
        Journal_writer w(config);
        w.start(path, id);
        w.outcome(0, Outcome::succeeded, QString(), {});
        w.finish(Journal_writer::End::finished);
    }
    QByteArray bytes = read_bytes(path);
    bytes = bytes.left(bytes.lastIndexOf("{\"record\":\"end\"") + 10); // the end record torn
    write_bytes(path, bytes);
    Journal_contents c = read_journal(path);
    QCOMPARE(c.torn_line, 3);
    QVERIFY(!c.ended);
    QVERIFY2(c.warning.contains(QStringLiteral("(строка 3) оборвана")), qPrintable(c.warning));
    {
        Journal_writer w(config);
        // Resuming from torn contents must first close the torn line with a newline, then write
        // the resume record; the startsWith check below proves that order.
        w.resume(path, c, 2);
        w.outcome(1, Outcome::succeeded, QString(), {});
        w.finish(Journal_writer::End::finished);
    }
    QVERIFY(read_bytes(path).startsWith(QByteArray(bytes + "\n{\"record\":\"resume\"")));
    // The torn line is now inside the journal, and is still taken as torn.
    c = read_journal(path);
    // After the resume the journal reports no torn line and counts both successes, one from before
    // the tear and one after it.
    QCOMPARE(c.torn_line, 0);
    QVERIFY(c.ended);
    QCOMPARE(c.succeeded, 2);
}

void Tst_journal::damaged_line_refused_data() {
    // Each row gives the bytes appended after a valid start record, and the journal line that the
    // error must name.
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("line");
    const QByteArray device =
        "{\"record\":\"device\",\"server\":\"127.0.0.1:1000\",\"imei\":\"000000000000001\","
        "\"class\":\"succeeded\",\"text\":\"\",\"time\":\"t\"}\n";
    QTest::newRow("half a line in the middle") << device.left(30) + "\n" + device << 2;
    // The bad line ends in a newline, so it was written whole and is damage rather than a tear.
    QTest::newRow("ended bad last line") << device + "garbage\n" << 3;
    QTest::newRow("unknown class") << QByteArray(device).replace("succeeded", "done") << 2;
    QTest::newRow("short imei") << QByteArray(device).replace("000000000000001", "1") << 2;
    // A line made of NUL bytes is refused at its own number (3), not skipped.
    QTest::newRow("zeros of a lost block") << device + QByteArray(40, '\0') + "\n" + device << 3;
    QTest::newRow("torn line not named by the resume")
        << device.left(20) + "\n{\"record\":\"resume\",\"time\":\"t\"}\n"
        << 2;
    // Numbers out of their field's range: "start:" rows change the start record.
    QTest::newRow("size 1e300") << QByteArray("start:\"size\":14,|\"size\":1e300,") << 1;
    QTest::newRow("negative size") << QByteArray("start:\"size\":14,|\"size\":-14,") << 1;
    QTest::newRow("fractional size") << QByteArray("start:\"size\":14,|\"size\":14.5,") << 1;
    QTest::newRow("crc32 of 33 bits") << QByteArray("start:\"crc32\":\"|\"crc32\":\"1") << 1;
    QTest::newRow("devices 1e300") << QByteArray("start:\"devices\":3,|\"devices\":1e300,") << 1;
    QTest::newRow("servers negative") << QByteArray("start:\"servers\":2,|\"servers\":-2,") << 1;
    QTest::newRow("version 1e300") << QByteArray("start:\"version\":1,|\"version\":1e300,") << 1;
    const QByteArray safety = "start:\"devices\":3,|\"devices\":3,\"safety\":";
    const QByteArray fields = "\"pilot_max_refused\":0,\"stop_when_refused\":-1,\"stop_after\":0";
    QTest::newRow("safety not an object") << safety + "5," << 1;
    QTest::newRow("safety pilot 101%")
        << safety + "{\"pilot\":\"101%\"," + fields + ",\"max_per_minute\":0}," << 1;
    QTest::newRow("safety rate above its range")
        << safety + "{\"pilot\":\"\"," + fields + ",\"max_per_minute\":60001}," << 1;
    QTest::newRow("safety without a field") << safety + "{\"pilot\":\"\"," + fields + "}," << 1;
    QTest::newRow("torn line 1e300") << device +
                                            "{\"record\":\"resume\",\"time\":\"t\",\"torn_line\":1e300}\n"
                                     << 3;
    QTest::newRow("remaining negative")
        << device + "{\"record\":\"resume\",\"time\":\"t\",\"remaining\":-1}\n"
        << 3;
}

void Tst_journal::damaged_line_refused() {
    QFETCH(QByteArray, tail);
    QFETCH(int, line);
    const QString path = cwd->file(QStringLiteral("bad.jsonl"));
    Action_upload_firmware action(upload);
    {
        Journal_writer w(config);
        w.start(path, journal_identity(action, config, QStringLiteral("fw.vbf")));
        w.finish(Journal_writer::End::finished);
    }
    QByteArray bytes = read_bytes(path);
    // This keeps the bytes up to and including the first newline, which is the start record alone,
    // and drops the end record.
    bytes.chop(bytes.size() - bytes.indexOf('\n') - 1); // the start record only
    if (tail.startsWith("start:")) {
        const QList<QByteArray> change = tail.mid(6).split('|');
        // The text to replace must be present, or the row would test an unchanged start record and
        // pass for the wrong reason.
        QVERIFY(bytes.contains(change[0]));
        bytes.replace(change[0], change[1]);
        tail.clear();
    }
    write_bytes(path, bytes + tail);
    // Each damage case gives the same message naming the file and the line; only the line number
    // differs.
    QCOMPARE(err_message([&] { read_journal(path); }),
             QStringLiteral("Журнал «%1» повреждён: строка %2 не читается. Продолжение по нему невозможно.")
                 .arg(path)
                 .arg(line));
}

void Tst_journal::mismatch_names_what_differs_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("operation") << "operation"
                               << "записан для другой операции: upload-firmware, а запускается restart.";
    QTest::newRow("file") << "file"
                          << "записан для другого файла: «fw.vbf» (14 байт, CRC-32 %1), а закачивается "
                             "«other.vbf» (5 байт, CRC-32 %2).";
    // The config row only changes an IMEI, so both counts stay at 2 servers and 3 devices. The
    // mismatch is found through the fingerprint alone, and the message still shows the counts.
    QTest::newRow("device moved") << "config"
                                  << "записан для другой конфигурации: в ней другие серверы или устройства "
                                     "(в журнале серверов 2, устройств 3; сейчас 2 и 3).";
    QTest::newRow("device file")
        << "devfname"
        << "записан для другого имени файла на устройстве: FIRMWARE, а сейчас OTHER.";
}

void Tst_journal::mismatch_names_what_differs() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    config.set_devfname("FIRMWARE");
    Action_upload_firmware action(upload);
    const Journal_identity journal = journal_identity(action, config, QStringLiteral("fw.vbf"));
    Upload_buffer other;
    other.set(QByteArray("other"));
    Action_upload_firmware other_action(other);
    Action_cmd restart(cmd_restart, QStringLiteral("restart"));
    // The run begins equal to the journal's identity, and each row then changes exactly one thing.
    Journal_identity run = journal;
    if (change == QLatin1String("operation")) {
        run = journal_identity(restart, config, QString());
    } else if (change == QLatin1String("file")) {
        run = journal_identity(other_action, config, QStringLiteral("other.vbf"));
        // CRC values are known only when the test runs, so they are filled into the expected text
        // here, padded to eight hex digits.
        expected = expected.arg(upload.crc, 8, 16, QLatin1Char('0')).arg(other.crc, 8, 16, QLatin1Char('0'));
    } else if (change == QLatin1String("config")) {
        // Changing the third device's IMEI alters the configuration fingerprint while keeping
        // every count the same.
        config.devices()[2].imei = 4;
        run = journal_identity(action, config, QStringLiteral("fw.vbf"));
    } else {
        config.set_devfname("OTHER");
        run = journal_identity(action, config, QStringLiteral("fw.vbf"));
    }
    QCOMPARE(journal_mismatch(QStringLiteral("j.jsonl"), journal, run).error(),
             QStringLiteral("Журнал «j.jsonl» ") + expected);
}

void Tst_journal::folder_keeps_the_last_runs() {
    const Journal_folder folder(cwd->file(QStringLiteral("journals")));
    QVERIFY(QDir().mkpath(folder.dir()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Fifty-five journals get modification times of now−100 s up to now−46 s, so a higher number
    // means a newer file.
    for (int i = 0; i < 55; ++i) {
        QFile f(folder.dir() + QStringLiteral("/%1.jsonl").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setFileTime(now.addSecs(i - 100), QFileDevice::FileModificationTime));
    }
    write_bytes(folder.dir() + QStringLiteral("/notes.txt"), "mine");
    // new_journal returns a path that does not exist yet. Before that it deletes the oldest .jsonl
    // files, so 49 are left and 50 with the new one.
    const QString next = folder.new_journal();
    QVERIFY(!QFile::exists(next));
    QStringList left = QDir(folder.dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Time);
    QCOMPARE(left.size(), Journal_folder::kept - 1); // with the new one, the last 50 runs
    // Sorted newest first, the files left run from 54 down to 6, so files 0 to 5 (the six oldest)
    // were removed.
    QCOMPARE(left.first(), QStringLiteral("54.jsonl"));
    QCOMPARE(left.last(), QStringLiteral("6.jsonl"));
    // Files that do not match *.jsonl, such as notes.txt, are never removed.
    QVERIFY(QFile::exists(folder.dir() + QStringLiteral("/notes.txt")));
}

void Tst_journal::second_writer_refused() {
    // Two runs on one journal: the second is refused whether it starts or resumes, naming the
    // process that holds the journal (this one).
    const QString path = cwd->file(QStringLiteral("one.jsonl"));
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    const Journal_identity id = journal_identity(action, config, QString());
    Journal_writer first(config);
    first.start(path, id);
    // A snapshot of the held journal, used to show that the refused calls wrote nothing.
    const QByteArray written = read_bytes(path);
    const QString busy = QStringLiteral("Журнал «%1» занят: по нему уже работает другой процесс (PID %2). По "
                                        "одному журналу может работать только один запуск.")
                             .arg(path)
                             .arg(QCoreApplication::applicationPid());
    Journal_writer second(config);
    QCOMPARE(err_message([&] { second.lock(path); }), busy);
    QCOMPARE(err_message([&] { second.resume(path, read_journal(path), 3); }), busy);
    QCOMPARE(read_bytes(path), written);
    // The window does not offer a journal that a run holds, nor removes it.
    const Journal_folder folder(cwd->path());
    // interrupted() must not report the held journal as one to resume, since its run is still
    // live.
    QVERIFY(!folder.interrupted(id));
    first.finish(Journal_writer::End::cancelled);
    Journal_writer third(config);
    // finish() releases the lock, so this lock() succeeds; if it threw, the test would fail.
    third.lock(path); // free again
}

void Tst_journal::empty_journal_told_and_started_afresh_data() {
    // Each row is a file's entire content, and none of them contains a newline.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("torn start record") << QByteArray("{\"record\":\"start\",\"version\":1,\"oper");
    QTest::newRow("its first bytes") << QByteArray("{\"rec");
}

void Tst_journal::empty_journal_told_and_started_afresh() {
    QFETCH(QByteArray, bytes);
    const QString path = cwd->file(QStringLiteral("empty.jsonl"));
    write_bytes(path, bytes);
    QCOMPARE(
        err_message([&] { read_journal(path); }),
        QStringLiteral("Журнал «%1» пуст: работа была прервана до того, как в него записалось её начало. "
                       "Продолжать по нему нечего: начните работу заново с новым журналом (--journal).")
            .arg(path));
    // A new run may take the file: it holds no record.
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Journal_writer w(config);
    // A journal reported as empty can be taken over by start. An existing journal, in contrast, is
    // refused.
    w.start(path, journal_identity(action, config, QString()));
    w.finish(Journal_writer::End::finished);
    QCOMPARE(read_journal(path).identity.operation, QStringLiteral("restart"));
    QVERIFY(read_bytes(path).startsWith("{\"record\":\"start\""));

    // A file of another kind without a line end is not taken for an empty journal.
    write_bytes(path, "device(imei 1)");
    QVERIFY(err_message([&] { read_journal(path); }).contains(QStringLiteral("не является журналом")));
}

void Tst_journal::not_a_regular_file_refused() {
    // Opening a pipe would wait for its other end without end.
    const QString fifo = cwd->file(QStringLiteral("pipe.jsonl"));
    // The test needs a real FIFO, so mkfifo must succeed here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dir = cwd->file(QStringLiteral("folder.jsonl"));
    QVERIFY(QDir().mkpath(dir));
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    // A pipe and a directory give the same message, whether read or started.
    for (const QString& path : {fifo, dir}) {
        const QString message =
            QStringLiteral("«%1» не обычный файл (папка, канал или устройство) и не может "
                           "быть журналом.")
                .arg(path);
        QCOMPARE(err_message([&] { read_journal(path); }), message);
        Journal_writer w(config);
        QCOMPARE(err_message([&] { w.start(path, journal_identity(action, config, QString())); }), message);
    }
}

void Tst_journal::journal_lost_during_the_run_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced") << true;
}

void Tst_journal::journal_lost_during_the_run() {
    // Records written to a file that no longer has the journal's name would be lost to a
    // resume: the next write notices it and the run is told to stop, once.
    QFETCH(bool, replaced);
    const QString path = cwd->file(QStringLiteral("lost.jsonl"));
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Journal_writer w(config);
    w.start(path, journal_identity(action, config, QString()));
    // The handler may be called from another thread, so the counter is atomic.
    std::atomic<int> told{0};
    w.set_failure_handler([&] { ++told; });
    // Removing the file leaves the writer with a handle to a file that no longer has the journal's
    // path. In the "replaced" row a new file then takes the name.
    QVERIFY(QFile::remove(path));
    if (replaced)
        write_bytes(path, "another file\n");
    w.outcome(0, Outcome::succeeded, QString(), {});
    // The writer finds the loss on its next write, which may come later, so the check polls for up
    // to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!w.error().isEmpty(), 10000);
    QCOMPARE(w.error(), QStringLiteral("Журнал «%1» удалён или заменён другим файлом во время работы. Работа "
                                       "остановлена: продолжение по неполному журналу повторило бы уже "
                                       "выполненное.")
                            .arg(path));
    // A later outcome and finish() must not call the handler again; the count stays at one.
    w.outcome(1, Outcome::succeeded, QString(), {});
    w.finish(Journal_writer::End::finished);
    QCOMPARE(told.load(), 1);
    if (replaced)
        QCOMPARE(read_bytes(path), QByteArray("another file\n"));
}

QTEST_GUILESS_MAIN(Tst_journal)
#include "tst_journal.moc"
