// The command-line tool's journal end to end: the program killed in the middle of a large
// upload and resumed from its journal, against the simulator running in this process
// (which keeps counting across both runs); refusals of journals that do not fit.

#include "app/crc32.h"
#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Path of the command-line tool built under ZELVO_BINARY_DIR; init fails each test at once when
// the binary is not there, instead of letting every run report a launch error.
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// The devices a journal's text holds a success for.
int read_journal_successes(const QByteArray& journal) {
    // A plain substring count over the raw bytes, with no JSON parsing, so it finds only records
    // written with no space around the colon; the second-run test expects it to equal the device
    // count, one success record per device.
    return int(journal.count("\"class\":\"succeeded\""));
}

// Formats the CRC-32 of a NUL-terminated string as eight lowercase hex digits, zero-padded on the
// left (a CRC of 0x1a2b gives "00001a2b"), which is the form the refusal message prints.
QString crc_text(const char* bytes) {
    return QStringLiteral("%1").arg(crc32(bytes, std::strlen(bytes)), 8, 16, QLatin1Char('0'));
}
} // namespace

// Each test gets a fresh temporary working directory from init, and the tool runs there as a child
// process. The simulator lives in this process, so its per-device counters span every run a test
// makes; that is how the tests prove a device was done once or twice.
class Tst_journal_cli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void killed_upload_resumes_every_device();
    void torn_last_line_resumes_with_warning();
    void collected_values_journaled_and_resumed();
    void journal_that_does_not_fit_refused_data();
    void journal_that_does_not_fit_refused();
    void second_run_on_a_journal_refused_data();
    void second_run_on_a_journal_refused();
    void lost_journal_stops_the_run_data();
    void lost_journal_stops_the_run();
    void full_disk_before_the_first_device_data();
    void full_disk_before_the_first_device();
    void not_a_regular_file_refused_data();
    void not_a_regular_file_refused();
    void shard_and_ended_run_named();

private:
    // Runs the tool in the current temporary directory; `during` is called with the live QProcess,
    // which lets a test poll the simulator, start a second run or kill this one while it works.
    Program_result run(const QStringList& args, int timeout_ms = 60000,
                       const std::function<void(QProcess&)>& during = {}) {
        return run_program(cli_path, args, *cwd, timeout_ms, during);
    }
    // Replaces any earlier simulator and keeps the port of server 0, which write_config puts into
    // the configuration, so it must come before write_config.
    bool start_sim(const QByteArray& scenario);
    // A slow upload of `count` devices through 20 connections: 50 ms per file answer. The
    // configuration's path; empty once the test failed.
    QString start_slow_upload(int count);
    // journal_option is "--journal" or "--resume"; messages are always asked for in Russian,
    // because the tests compare them text for text.
    QStringList upload_args(const QString& cfg, const QString& journal_option, const QString& journal) {
        return {QStringLiteral("run"),    QStringLiteral("upload-firmware"),
                QStringLiteral("fw.vbf"), cfg,
                journal_option,           journal,
                QStringLiteral("--lang"), QStringLiteral("ru")};
    }
    // A tmpfs of 64 KiB at cwd/fs, unmounted at cleanup; false (with the test skipped) when
    // this user cannot mount.
    bool mount_small_fs();
    // The tmpfs mount point, or empty when nothing is mounted; cleanup reads it.
    QString mounted;
    // `count` devices (IMEI 1..count, PIN "1234") on the simulator.
    QString write_config(int count, int simultaneously = 100);

    // Replaced in every init, so each test starts in an empty directory.
    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
    // Port of the simulator's first server, set by start_sim and read by write_config.
    quint16 port = 0;
};

// The previous test's simulator is dropped here rather than in cleanup, so a failing test still
// leaves its counters intact until the next test begins.
void Tst_journal_cli::init() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    sim.reset();
    cwd = std::make_unique<Temp_cwd>();
}

bool Tst_journal_cli::start_sim(const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    // The qualified name calls the free helper, not this member of the same name.
    if (!::start_sim(*sim, scenario))
        return false;
    port = sim->port(0);
    return true;
}

// MNT_DETACH unmounts lazily, so the unmount goes through even if a killed run left a file open on
// the small file system.
void Tst_journal_cli::cleanup() {
    if (!mounted.isEmpty())
        ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    mounted.clear();
}

bool Tst_journal_cli::mount_small_fs() {
    const QString dir = cwd->file(QStringLiteral("fs"));
    // Only root can mount; the short-circuit leaves `mounted` empty whenever any step fails, so
    // cleanup never unmounts something this test did not mount.
    if (::geteuid() != 0 || !QDir().mkpath(dir) ||
        ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
        return false;
    mounted = dir;
    return true;
}

// The 512-byte firmware and the 50 ms delay on each file answer make the upload slow enough for a
// test to act while it runs.
QString Tst_journal_cli::start_slow_upload(int count) {
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), QByteArray(512, 'f'));
    if (!start_sim(QStringLiteral(R"({"servers":[{"devices":[{"first":1,"count":%1,"pin":"1234",
                                                  "delay_ms":{"file":50}}]}]})")
                       .arg(count)
                       .toUtf8()))
        return QString();
    // Twenty connections cap how many devices can be in hand at once; lost_journal_stops_the_run
    // checks against that number.
    return write_config(count, 20);
}

// Builds the text configuration. For count 2, simultaneously 100 and port 5000 it gives
// "simultaneously = 100", the server header on port 5000, then device lines for IMEI 1 and IMEI 2
// and a closing brace. Each call overwrites the same file.
QString Tst_journal_cli::write_config(int count, int simultaneously) {
    QString body = QStringLiteral("simultaneously = %1\nserver(address \"127.0.0.1\", port %2) {\n")
                       .arg(simultaneously)
                       .arg(port);
    for (int i = 1; i <= count; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    const QString path = cwd->file(QStringLiteral("devices.zelvo_tq_upload"));
    write_bytes(path, (body + QStringLiteral("}\n")).toUtf8());
    return path;
}

// Kills the tool partway through 10000 devices, resumes it from the journal, and checks three
// things: every device was done once or twice, the number done twice stays within a bound, and the
// results hold all 10000 devices as successes.
void Tst_journal_cli::killed_upload_resumes_every_device() {
    const int total = 10000;
    const int connections = 100;
    // 50 ms per file answer: the run takes a few seconds, long enough to be cut in the middle.
    QVERIFY(start_sim(QByteArrayLiteral(R"({"servers":[{"devices":[{"first":1,"count":10000,"pin":"1234",
                                         "delay_ms":{"file":50}}]}]})")));
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), QByteArray(512, 'f'));
    const QString cfg = write_config(total, connections);

    // The simulator's count of executed files over time, up to the kill.
    QVector<QPair<qint64, quint64>> timeline;
    const Program_result killed =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf"), cfg,
             QStringLiteral("--journal"), QStringLiteral("run.jsonl")},
            120000, [&](QProcess& p) {
                QElapsedTimer clock;
                clock.start();
                // Samples the simulator every 10 ms until 60% of the devices are done
                // (quint64(10000) * 6 / 10 = 6000) or 100 s pass; the last sample is taken just
                // before the kill.
                while (sim->counters(0).executed < quint64(total) * 6 / 10 && clock.elapsed() < 100000) {
                    timeline.append({clock.elapsed(), sim->counters(0).executed});
                    QTest::qWait(10);
                }
                timeline.append({clock.elapsed(), sim->counters(0).executed});
                ::kill(pid_t(p.processId()), SIGKILL);
            });
    QCOMPARE(killed.code, -2);
    const quint64 at_kill = timeline.last().second;
    // There must be work left after the kill, or the resume would prove nothing.
    QVERIFY(at_kill < quint64(total));
    // The outcomes of the last second before the kill (and half a second more for the
    // machine's load): what the journal may not have had yet.
    quint64 before = 0;
    // Keeps the count of the last sample taken at least 1500 ms before the final one. With a final
    // sample of 6000 at 9000 ms and one of 4800 at 7500 ms, `before` is 4800 and last_second is
    // 1200.
    for (const auto& [ms, executed] : timeline)
        if (ms <= timeline.last().first - 1500)
            before = executed;
    const quint64 last_second = at_kill - before;

    // Same configuration and firmware as the killed run; --results all.csv collects every device,
    // including those known only from the journal.
    const Program_result resumed =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf"), cfg,
             QStringLiteral("--resume"), QStringLiteral("run.jsonl"), QStringLiteral("--results"),
             QStringLiteral("all.csv"), QStringLiteral("--lang"), QStringLiteral("ru")},
            120000);
    QVERIFY2(resumed.code == 0, resumed.err.constData());
    QVERIFY2(resumed.err.contains("По журналу уже выполнено устройств: "), resumed.err.constData());

    // Each device must have run once or twice: zero means the resume skipped it, and three would
    // mean it was repeated past a single retry.
    int twice = 0;
    for (int i = 1; i <= total; ++i) {
        const quint32 executed = sim->device(0, quint64(i)).executed;
        QVERIFY2(executed == 1 || executed == 2, qPrintable(QStringLiteral("%1: %2").arg(i).arg(executed)));
        twice += executed == 2;
    }
    qInfo("killed at %llu executed; done twice %d; bound %llu", at_kill, twice, connections + last_second);
    // A device can run twice only if its outcome missed the journal: it was either in hand at the
    // kill (at most one per connection, 100) or finished in the last 1.5 s. With the numbers above
    // the bound is 1300.
    QVERIFY2(quint64(twice) <= connections + last_second,
             qPrintable(QStringLiteral("%1 twice, %2 in the last second").arg(twice).arg(last_second)));
    QCOMPARE(sim->violation_count(), 0ull);

    // Header, 10000 device rows, and the empty piece after the final line end: 10002.
    const QList<QByteArray> rows = read_bytes(cwd->file(QStringLiteral("all.csv"))).split('\n');
    QCOMPARE(rows.size(), total + 2); // the header, the devices, the empty rest after the last line end
    QSet<QByteArray> imeis;
    for (int i = 1; i <= total; ++i) {
        QVERIFY2(rows[i].contains(",ok,"), rows[i].constData());
        // The third column is the IMEI; a set of 10000 means no device appears twice and none is
        // missing.
        imeis.insert(rows[i].split(',')[2]);
    }
    QCOMPARE(imeis.size(), total);
    const QByteArray journal = read_bytes(cwd->file(QStringLiteral("run.jsonl")));
    // The resume appends exactly one resume record to the same journal rather than starting a new
    // one.
    QCOMPARE(journal.count("\"record\":\"resume\""), 1);
    // The search starts at size - 2 to step over the trailing line end, so it lands on the line
    // end before the last record, and mid gives that record.
    QVERIFY(journal.mid(journal.lastIndexOf('\n', journal.size() - 2) + 1)
                .startsWith("{\"record\":\"end\",\"state\":\"finished\""));
}

// The values a collection read reach the journal with their device, and a resume writes them
// to the results as the run that read them would have.
void Tst_journal_cli::collected_values_journaled_and_resumed() {
    // Both devices answer parameters 10 and 2, which the configuration below reads as a UINT16
    // sensor and a STRING sensor.
    QVERIFY(start_sim(R"({"servers":[{"devices":[
        {"imei":1,"pin":"1234","params":[{"id":10,"u16":4660},{"id":2,"string":"1.2.3"}]},
        {"imei":2,"pin":"1234","params":[{"id":10,"u16":17},{"id":2,"string":"2.0"}]}]}]})"));
    const QString cfg = cwd->file(QStringLiteral("c.zelvo_tq_upload"));
    write_bytes(cfg, QStringLiteral("request_info() {\n sensor(name \"U\", id 10, type \"UINT16\")\n"
                                    " sensor(name \"FW\", id 2, type \"STRING\")\n}\n"
                                    "server(address \"127.0.0.1\", port %1) {\n"
                                    " device(imei 1, pin \"1234\")\n device(imei 2, pin \"1234\")\n}\n")
                         .arg(port)
                         .toUtf8());
    // A complete run that fills the journal; the resume below then has no device left to contact.
    const Program_result first = run({QStringLiteral("run"), QStringLiteral("collect"), cfg,
                                      QStringLiteral("--journal"), QStringLiteral("run.jsonl")});
    QVERIFY2(first.code == 0, first.err.constData());
    QMap<QString, QStringList> values; // IMEI -> the hex values of its device record
    // Lines that are not JSON, such as the empty piece after the last line end, give an empty
    // object and are skipped.
    for (const QByteArray& line : read_bytes(cwd->file(QStringLiteral("run.jsonl"))).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QLatin1String("record")).toString() != QLatin1String("device"))
            continue;
        QStringList hex;
        for (const QJsonValue v : o.value(QLatin1String("values")).toArray())
            hex << v.toString();
        values.insert(o.value(QLatin1String("imei")).toString(), hex);
    }
    // The values are journaled as raw bytes in hex: 4660 is 0x1234, stored low byte first as
    // "3412", and "1.2.3" is its ASCII bytes. Likewise 17 is "1100" and "2.0" is "322e30".
    QCOMPARE(values.value(QStringLiteral("000000000000001")), (QStringList{"3412", "312e322e33"}));
    QCOMPARE(values.value(QStringLiteral("000000000000002")), (QStringList{"1100", "322e30"}));

    // "-" sends the results to standard output, which is compared below.
    const Program_result resumed =
        run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--resume"),
             QStringLiteral("run.jsonl"), QStringLiteral("--results"), QStringLiteral("-")});
    QVERIFY2(resumed.code == 0, resumed.err.constData());
    // The resume decodes the journaled bytes back to 4660 and "1.2.3", and writes CRLF rows in the
    // same column layout as a live run.
    QCOMPARE(QString::fromUtf8(resumed.out),
             QStringLiteral("address,port,imei,result,error,class,U,FW\r\n"
                            "127.0.0.1,%1,000000000000001,ok,,succeeded,4660,1.2.3\r\n"
                            "127.0.0.1,%1,000000000000002,ok,,succeeded,17,2.0\r\n")
                 .arg(port));
    // Two attempts in all, one per device from the first run, so the resume opened no connection.
    QCOMPARE(sim->device(0, 1).attempts + sim->device(0, 2).attempts, 2u); // the first run's links only
}

// A journal whose last line was cut mid-write is still resumed: the cut line is reported and
// skipped, the successes before it are kept, and only the failed device is run again.
void Tst_journal_cli::torn_last_line_resumes_with_warning() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                                 {"imei":3,"link":2}]}]})"));
    const QString cfg = write_config(3);
    Program_result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg,
                            QStringLiteral("--journal"), QStringLiteral("r.jsonl")});
    // Exit code 1 comes from device 3, which the existing comment names as offline; the same code
    // is expected after the resume.
    QCOMPARE(r.code, 1); // the offline device failed
    const QString path = cwd->file(QStringLiteral("r.jsonl"));
    QByteArray bytes = read_bytes(path);
    // Five line ends; the fifth line is the end record that the next step cuts.
    QCOMPARE(bytes.count('\n'), 5);
    bytes.chop(9); // the end record, torn at power loss
    write_bytes(path, bytes);

    r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--resume"),
             QStringLiteral("r.jsonl"), QStringLiteral("--results"), QStringLiteral("-"),
             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.err.contains(QStringLiteral("Последняя строка журнала «r.jsonl» (строка 5) оборвана при записи и "
                                      "пропущена.")
                           .toUtf8()),
        r.err.constData());
    // Two successes in the journal out of three devices; the failure of device 3 is not a success,
    // so it is the one left.
    QVERIFY2(r.err.contains(QStringLiteral("уже выполнено устройств: 2 из 3; осталось 1.").toUtf8()),
             r.err.constData());
    // The journal's successes are in the results with the one device run again.
    QCOMPARE(r.out.count(",ok,"), 2);
    QCOMPARE(r.out.count(",failed,"), 1);
    // Devices 1 and 2 ran only in the first run; device 3 was tried once in each run.
    QCOMPARE(sim->device(0, 1).executed, 1u);
    QCOMPARE(sim->device(0, 2).executed, 1u);
    QCOMPARE(sim->device(0, 3).attempts, 2u);
    // Nothing before the torn line was rewritten.
    QVERIFY(read_bytes(path).startsWith(QByteArray(bytes + "\n{\"record\":\"resume\"")));
}

void Tst_journal_cli::journal_that_does_not_fit_refused_data() {
    QTest::addColumn<QStringList>("resume");
    QTest::addColumn<QString>("message");
    QTest::newRow("another file")
        << QStringList{QStringLiteral("upload-firmware"), QStringLiteral("other.vbf")}
        << QStringLiteral("Журнал «j.jsonl» записан для другого файла: «fw.vbf» (4 байт, CRC-32 %1), а "
                          "закачивается «other.vbf» (5 байт, CRC-32 %2).\n");
    QTest::newRow("another operation")
        << QStringList{QStringLiteral("restart")}
        << QStringLiteral(
               "Журнал «j.jsonl» записан для другой операции: upload-firmware, а запускается restart.\n");
    QTest::newRow("empty journal")
        << QStringList{QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf")}
        << QStringLiteral("Журнал «j.jsonl» пуст: работа была прервана до того, как в него записалось её "
                          "начало. Продолжать по нему нечего: начните работу заново с новым журналом "
                          "(--journal).\n");
    QTest::newRow("damaged middle line")
        << QStringList{QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf")}
        << QStringLiteral("Журнал «j.jsonl» повреждён: строка 2 не читается. "
                          "Продолжение по нему невозможно.\n");
}

// A completed journal is altered or reused with a different operation, file, or content. Each time
// the resume must exit with code 2, print the exact message, leave the journal byte for byte as it
// was, and touch no device.
void Tst_journal_cli::journal_that_does_not_fit_refused() {
    QFETCH(QStringList, resume);
    QFETCH(QString, message);
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234"}]}]})"));
    const QString cfg = write_config(2);
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), "ABCD");
    write_bytes(cwd->file(QStringLiteral("other.vbf")), "ABCDE");
    Program_result r =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf"), cfg,
             QStringLiteral("--journal"), QStringLiteral("j.jsonl")});
    QCOMPARE(r.code, 0);
    if (QTest::currentDataTag() == QByteArray("damaged middle line")) {
        QByteArray bytes = read_bytes(cwd->file(QStringLiteral("j.jsonl")));
        // Offset 3 from the opening quote is the "c" of "record", so the key becomes "reXord"; the
        // line is still JSON but has no record field. It is the first device record, the journal's
        // second line, as the message expects.
        bytes[bytes.indexOf("\"record\":\"device\"") + 3] = 'X';
        write_bytes(cwd->file(QStringLiteral("j.jsonl")), bytes);
    }
    if (QTest::currentDataTag() == QByteArray("empty journal"))
        write_bytes(cwd->file(QStringLiteral("j.jsonl")), QByteArray());
    // Taken after any tampering, so the comparison below checks that the refusal wrote nothing.
    const QByteArray before = read_bytes(cwd->file(QStringLiteral("j.jsonl")));
    // The data row supplies the operation and, for an upload, the firmware file; they go between
    // "run" and the configuration.
    r = run(QStringList{QStringLiteral("run")} + resume +
            QStringList{cfg, QStringLiteral("--resume"), QStringLiteral("j.jsonl"), QStringLiteral("--lang"),
                        QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    // Only the "another file" row has placeholders; for it, %1 and %2 are filled with the
    // checksums of the two files.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(crc_text("ABCD"), crc_text("ABCDE"));
    QCOMPARE(QString::fromUtf8(r.err), message);
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("j.jsonl"))), before);
    // Once, from the first run only; the refused resume did not reach the simulator.
    QCOMPARE(sim->device(0, 1).executed, 1u);
}

void Tst_journal_cli::second_run_on_a_journal_refused_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("a second --journal") << QStringLiteral("--journal");
    QTest::newRow("a --resume while it runs") << QStringLiteral("--resume");
}

// Two processes on one journal: the second is refused before it touches a device, and names
// the first; the first does every device once.
void Tst_journal_cli::second_run_on_a_journal_refused() {
    QFETCH(QString, option);
    const int total = 400;
    // 400 devices over 20 connections with 50 ms answers, so the first run is still busy when the
    // second starts.
    const QString cfg = start_slow_upload(total);
    // start_slow_upload returns an empty path on failure, and an empty path does not exist, so
    // this catches a simulator that did not start.
    QVERIFY2(QFileInfo::exists(cfg), qPrintable(cfg));
    Program_result second;
    qint64 first_pid = 0;
    const Program_result first = run(
        upload_args(cfg, QStringLiteral("--journal"), QStringLiteral("j.jsonl")), 120000, [&](QProcess& p) {
            first_pid = p.processId();
            // Waits until the first run has done a device, so it is past its start and working on
            // the journal before the second run begins.
            QTRY_VERIFY_WITH_TIMEOUT(sim->counters(0).executed > 0, 60000);
            // Runs the second process to completion inside the callback, while the first is still
            // alive.
            second = run(upload_args(cfg, option, QStringLiteral("j.jsonl")));
            QVERIFY(sim->counters(0).executed < quint64(total)); // the first still runs
        });
    QVERIFY2(first.code == 0, first.err.constData());
    QCOMPARE(second.code, 2);
    QCOMPARE(QString::fromUtf8(second.err),
             QStringLiteral("Журнал «j.jsonl» занят: по нему уже работает другой процесс (PID %1). По одному "
                            "журналу может работать только один запуск.\n")
                 .arg(first_pid));
    // The refused second run added no executions, and the first finished all 400 devices.
    for (int i = 1; i <= total; ++i)
        QCOMPARE(sim->device(0, quint64(i)).executed, 1u);
    const QByteArray journal = read_bytes(cwd->file(QStringLiteral("j.jsonl")));
    // Exactly one start record, no resume record, and one success per device: the second run wrote
    // nothing to the journal.
    QCOMPARE(journal.count("\"record\":\"start\""), 1);
    QCOMPARE(journal.count("\"record\":\"resume\""), 0);
    QCOMPARE(read_journal_successes(journal), total);
}

void Tst_journal_cli::lost_journal_stops_the_run_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted") << QStringLiteral("deleted")
                             << QStringLiteral(
                                    "Журнал «j.jsonl» удалён или заменён другим файлом во время работы.");
    QTest::newRow("replaced") << QStringLiteral("replaced")
                              << QStringLiteral(
                                     "Журнал «j.jsonl» удалён или заменён другим файлом во время работы.");
    // Only the prefix is fixed; the reason reported by the system follows it.
    QTest::newRow("disk full") << QStringLiteral("full")
                               << QStringLiteral("Не удалось записать журнал «fs/j.jsonl»: ");
}

// A journal that stops taking records stops the run as Ctrl+C does: the journal holds only
// devices the simulator did, and the results hold what it did.
void Tst_journal_cli::lost_journal_stops_the_run() {
    // The journal is deleted, replaced by another file, or left with no space while the run works.
    // Each time the run must stop with code 2 and an explanation, and the results must match what
    // the simulator actually did.
    QFETCH(QString, how);
    QFETCH(QString, message);
    QString journal = QStringLiteral("j.jsonl");
    if (how == QLatin1String("full")) {
        if (!mount_small_fs())
            QSKIP("a small file system needs root");
        journal = QStringLiteral("fs/j.jsonl");
        // Room for the start record and a few dozen device records.
        write_bytes(cwd->file(QStringLiteral("fs/filler")), QByteArray(64 * 1024 - 8192, 'x'));
    }
    const int total = 3000;
    const QString cfg = start_slow_upload(total);
    const Program_result r =
        run(upload_args(cfg, QStringLiteral("--journal"), journal) +
                QStringList{QStringLiteral("--results"), QStringLiteral("all.csv")},
            120000, [&](QProcess& p) {
                // Also ends the wait if the run has already stopped on its own, which can happen
                // in the full-disk case.
                QTRY_VERIFY_WITH_TIMEOUT(sim->counters(0).executed > 100 || p.state() == QProcess::NotRunning,
                                         60000);
                const QString path = cwd->file(journal);
                if (how == QLatin1String("deleted"))
                    QVERIFY(QFile::remove(path));
                // Moves the configuration over the journal path, so the name now points to a
                // different file.
                if (how == QLatin1String("replaced"))
                    QCOMPARE(
                        ::rename(QFile::encodeName(cfg).constData(), QFile::encodeName(path).constData()), 0);
            });
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("Работа остановлена: продолжение по неполному журналу повторило бы уже "
                            "выполненное.\n"),
             r.err.constData());
    const quint64 executed = sim->counters(0).executed;
    QVERIFY2(executed < quint64(total), qPrintable(QString::number(executed)));
    // The results agree with the simulator: each success it did; what it did besides are the
    // devices in hand at the cancel (their answers came after it), one per connection at most.
    const QList<QByteArray> rows = read_bytes(cwd->file(QStringLiteral("all.csv"))).split('\n');
    // Every device gets a row, including those never started, so the file holds 3000 rows plus the
    // header and the empty piece.
    QCOMPARE(rows.size(), total + 2);
    int in_hand = 0;
    for (int i = 1; i <= total; ++i) {
        // The IMEI in the third column picks the simulator's device for that row.
        const quint32 done = sim->device(0, rows[i].split(',')[2].toULongLong()).executed;
        // A success must match exactly one execution. A device the simulator did without a success
        // row was in hand when the run stopped, because its answer came after the stop.
        QVERIFY(done <= 1);
        if (rows[i].contains(",ok,"))
            QCOMPARE(done, 1u);
        else
            in_hand += int(done);
    }
    // At most one device in hand per connection, and start_slow_upload uses 20.
    QVERIFY2(in_hand <= 20, qPrintable(QString::number(in_hand)));
    // Only the full-disk case leaves a journal to read; in the other cases it was deleted or
    // replaced.
    if (how != QLatin1String("full"))
        return;
    // Each success the journal holds the simulator did; the journal stops before the run did.
    const QByteArray bytes = read_bytes(cwd->file(journal));
    int journaled = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QLatin1String("class")).toString() != QLatin1String("succeeded"))
            continue;
        ++journaled;
        QCOMPARE(sim->device(0, o.value(QLatin1String("imei")).toString().toULongLong()).executed, 1u);
    }
    QVERIFY(journaled > 0);
    // Fewer successes in the journal than executions shows the journal stopped taking records
    // before the run stopped.
    QVERIFY(quint64(journaled) < executed);
}

void Tst_journal_cli::full_disk_before_the_first_device_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("--journal") << QStringLiteral("--journal");
    QTest::newRow("--resume") << QStringLiteral("--resume");
}

// The start or resume record cannot reach the disk: no device is touched, and the journal
// is as it was.
void Tst_journal_cli::full_disk_before_the_first_device() {
    QFETCH(QString, option);
    if (!mount_small_fs())
        QSKIP("a small file system needs root");
    const QString cfg = start_slow_upload(10);
    quint64 executed = 0;
    // A complete first run gives the resume a journal to work from; its execution count becomes
    // the baseline checked below.
    if (option == QLatin1String("--resume")) {
        const Program_result r =
            run(upload_args(cfg, QStringLiteral("--journal"), QStringLiteral("fs/j.jsonl")));
        QCOMPARE(r.code, 0);
        executed = sim->counters(0).executed;
        // One device not done, so that the resume has work.
        QByteArray bytes = read_bytes(cwd->file(QStringLiteral("fs/j.jsonl")));
        // Removes the first device record together with its line end, so one device is left
        // without an outcome.
        const int device = int(bytes.indexOf("{\"record\":\"device\""));
        bytes.remove(device, int(bytes.indexOf('\n', device)) + 1 - device);
        // The journal ends at a page's end, so that the resume record needs a new one.
        const QByteArray head = QStringLiteral("{\"record\":\"device\",\"server\":\"127.0.0.1:%1\",\"imei\":"
                                               "\"000000000000001\",\"class\":\"refused\",\"text\":\"")
                                    .arg(port)
                                    .toUtf8();
        const QByteArray tail = "\",\"time\":\"t\"}\n";
        // Pads the file to a multiple of 4096: with 1500 bytes plus a 120-byte head and a 15-byte
        // tail, the sum is 1635 and the pad is 2461, giving 4096. If the sum is already a
        // multiple, the pad is a full 4096, and the size still divides evenly.
        int pad = 4096 - (bytes.size() + head.size() + tail.size()) % 4096;
        bytes += head + QByteArray(pad, 'x') + tail;
        QCOMPARE(bytes.size() % 4096, 0);
        write_bytes(cwd->file(QStringLiteral("fs/j.jsonl")), bytes);
    }
    const QByteArray before = read_bytes(cwd->file(QStringLiteral("fs/j.jsonl")));
    QFile filler(cwd->file(QStringLiteral("fs/filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    // Writes 4 KiB blocks until a write or flush fails, so the file system has no free block left
    // for the journal.
    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
    }
    filler.close();
    // Snapshot of the simulator's accepted connections, compared after the refused run.
    const quint64 accepted = sim->counters(0).accepted;
    const Program_result r = run(upload_args(cfg, option, QStringLiteral("fs/j.jsonl")));
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("Не удалось записать журнал «fs/j.jsonl»: "), r.err.constData());
    QVERIFY2(r.err.endsWith(". Операция не начата.\n"), r.err.constData());
    QCOMPARE(sim->counters(0).executed, executed);
    QCOMPARE(sim->counters(0).accepted, accepted); // not one connection more
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("fs/j.jsonl"))), before);
}

void Tst_journal_cli::not_a_regular_file_refused_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("path");
    QTest::newRow("--journal on a pipe") << QStringLiteral("--journal") << QStringLiteral("pipe");
    QTest::newRow("--resume on a pipe") << QStringLiteral("--resume") << QStringLiteral("pipe");
    QTest::newRow("--journal on a folder") << QStringLiteral("--journal") << QStringLiteral("folder");
    // /dev/zero is a character device; the rows cover a pipe, a folder and a device, the three
    // kinds the message lists.
    QTest::newRow("--journal on /dev/zero") << QStringLiteral("--journal") << QStringLiteral("/dev/zero");
    // Not made by the lock that the resume takes before it reads.
    QTest::newRow("--resume of a missing file")
        << QStringLiteral("--resume") << QStringLiteral("missing.jsonl");
}

void Tst_journal_cli::not_a_regular_file_refused() {
    QFETCH(QString, option);
    QFETCH(QString, path);
    // A fresh working directory per data row, so creating the FIFO succeeds each time.
    QCOMPARE(::mkfifo(QFile::encodeName(cwd->file(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(cwd->file(QStringLiteral("folder"))));
    const QString cfg = start_slow_upload(2);
    const Program_result r = run(upload_args(cfg, option, path), 20000);
    QCOMPARE(r.code, 2);
    if (path == QLatin1String("missing.jsonl")) {
        QVERIFY2(r.err.startsWith("Не удалось прочитать журнал «missing.jsonl»: "), r.err.constData());
        // The refused resume must not leave an empty journal behind.
        QVERIFY(!QFile::exists(cwd->file(path)));
    } else {
        QCOMPARE(
            QString::fromUtf8(r.err),
            QStringLiteral("«%1» не обычный файл (папка, канал или устройство) и не может быть журналом.\n")
                .arg(path));
    }
    // No attempts at all: the refusal comes before any device is contacted.
    QCOMPARE(sim->device(0, 1).attempts, 0u);
}

// A shard's journal is resumed with its shard; a journal whose run ended says so.
void Tst_journal_cli::shard_and_ended_run_named() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":20,"pin":"1234"}]}]})"));
    // Shards go by a hash of the server's port too: with 20 devices shard 1 is never empty.
    const QString cfg = write_config(20);
    const QStringList restart{QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--lang"),
                              QStringLiteral("ru")};
    Program_result r = run(restart + QStringList{QStringLiteral("--shard"), QStringLiteral("1/2"),
                                                 QStringLiteral("--journal"), QStringLiteral("j.jsonl")});
    QVERIFY2(r.code == 0, r.err.constData());
    // The shard is the last field of a record in the journal.
    QVERIFY(read_bytes(cwd->file(QStringLiteral("j.jsonl"))).contains(",\"shard\":\"1/2\"}\n"));
    // A resume without --shard is refused with code 2 before any device runs.
    r = run(restart + QStringList{QStringLiteral("--resume"), QStringLiteral("j.jsonl")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.endsWith("Журнал «j.jsonl» записан для части 1/2 конфигурации, а запускается вся "
                            "конфигурация. Продолжите с --shard 1/2.\n"),
             r.err.constData());
    // With the same shard the resume goes ahead, even though the journal already holds its end
    // record.
    r = run(restart + QStringList{QStringLiteral("--shard"), QStringLiteral("1/2"),
                                  QStringLiteral("--resume"), QStringLiteral("j.jsonl")});
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY2(r.err.contains("Журнал «j.jsonl» записан для части 1/2 конфигурации.\n"
                            "Работа по журналу «j.jsonl» уже была завершена (finished); выполняются только "
                            "устройства без успеха в нём.\n"),
             r.err.constData());
    // At most once each: the resume ran nothing the sharded run had already finished.
    for (int i = 1; i <= 20; ++i)
        QVERIFY(sim->device(0, quint64(i)).executed <= 1);
}

// Generates main(), which runs every private slot in declaration order with init before and
// cleanup after each one.
QTEST_MAIN(Tst_journal_cli)
#include "tst_journal_cli.moc"
