// The command-line tool's journal end to end: the program killed in the middle of a large
// upload and resumed from its journal, against the simulator running in this process
// (which keeps counting across both runs); refusals of journals that do not fit.

#include "app/crc32.h"
#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/test_util.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

QString crc_text(const char* bytes) {
    return QStringLiteral("%1").arg(crc32(bytes, std::strlen(bytes)), 8, 16, QLatin1Char('0'));
}
} // namespace

class Tst_journal_cli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void killed_upload_resumes_every_device();
    void torn_last_line_resumes_with_warning();
    void collected_values_journaled_and_resumed();
    void journal_that_does_not_fit_refused_data();
    void journal_that_does_not_fit_refused();

private:
    Program_result run(const QStringList& args, int timeout_ms = 60000,
                       const std::function<void(QProcess&)>& during = {}) {
        return run_program(cli_path, args, *cwd, timeout_ms, during);
    }
    QString start_sim(const QByteArray& scenario);
    // `count` devices (IMEI 1..count, PIN "1234") on the simulator.
    QString write_config(int count, int simultaneously = 100);

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
    quint16 port = 0;
};

void Tst_journal_cli::init() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    sim.reset();
    cwd = std::make_unique<Temp_cwd>();
}

QString Tst_journal_cli::start_sim(const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    QString error;
    if (!sim->load(scenario, &error))
        return error;
    const auto ports = sim->start(&error);
    if (ports.isEmpty())
        return error;
    port = ports[0];
    return {};
}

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

void Tst_journal_cli::killed_upload_resumes_every_device() {
    const int total = 10000;
    const int connections = 100;
    // 50 ms per file answer: the run takes a few seconds, long enough to be cut in the middle.
    QCOMPARE(start_sim(QByteArrayLiteral(R"({"servers":[{"devices":[{"first":1,"count":10000,"pin":"1234",
                                         "delay_ms":{"file":50}}]}]})")),
             QString());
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
                while (sim->counters(0).executed < quint64(total) * 6 / 10 && clock.elapsed() < 100000) {
                    timeline.append({clock.elapsed(), sim->counters(0).executed});
                    QTest::qWait(10);
                }
                timeline.append({clock.elapsed(), sim->counters(0).executed});
                ::kill(pid_t(p.processId()), SIGKILL);
            });
    QCOMPARE(killed.code, -2);
    const quint64 at_kill = timeline.last().second;
    QVERIFY(at_kill < quint64(total));
    // The outcomes of the last second before the kill (and half a second more for the
    // machine's load): what the journal may not have had yet.
    quint64 before = 0;
    for (const auto& [ms, executed] : timeline)
        if (ms <= timeline.last().first - 1500)
            before = executed;
    const quint64 last_second = at_kill - before;

    const Program_result resumed =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf"), cfg,
             QStringLiteral("--resume"), QStringLiteral("run.jsonl"), QStringLiteral("--results"),
             QStringLiteral("all.csv"), QStringLiteral("--lang"), QStringLiteral("ru")},
            120000);
    QVERIFY2(resumed.code == 0, resumed.err.constData());
    QVERIFY2(resumed.err.contains("По журналу уже выполнено устройств: "), resumed.err.constData());

    int twice = 0;
    for (int i = 1; i <= total; ++i) {
        const quint32 executed = sim->device(0, quint64(i)).executed;
        QVERIFY2(executed == 1 || executed == 2, qPrintable(QStringLiteral("%1: %2").arg(i).arg(executed)));
        twice += executed == 2;
    }
    qInfo("killed at %llu executed; done twice %d; bound %llu", at_kill, twice, connections + last_second);
    QVERIFY2(quint64(twice) <= connections + last_second,
             qPrintable(QStringLiteral("%1 twice, %2 in the last second").arg(twice).arg(last_second)));
    QCOMPARE(sim->violation_count(), 0ull);

    const QList<QByteArray> rows = read_bytes(cwd->file(QStringLiteral("all.csv"))).split('\n');
    QCOMPARE(rows.size(), total + 2); // the header, the devices, the empty rest after the last line end
    QSet<QByteArray> imeis;
    for (int i = 1; i <= total; ++i) {
        QVERIFY2(rows[i].contains(",ok,"), rows[i].constData());
        imeis.insert(rows[i].split(',')[2]);
    }
    QCOMPARE(imeis.size(), total);
    const QByteArray journal = read_bytes(cwd->file(QStringLiteral("run.jsonl")));
    QCOMPARE(journal.count("\"record\":\"resume\""), 1);
    QVERIFY(journal.mid(journal.lastIndexOf('\n', journal.size() - 2) + 1)
                .startsWith("{\"record\":\"end\",\"state\":\"finished\""));
}

// The values a collection read reach the journal with their device, and a resume writes them
// to the results as the run that read them would have.
void Tst_journal_cli::collected_values_journaled_and_resumed() {
    QCOMPARE(start_sim(R"({"servers":[{"devices":[
        {"imei":1,"pin":"1234","params":[{"id":10,"u16":4660},{"id":2,"string":"1.2.3"}]},
        {"imei":2,"pin":"1234","params":[{"id":10,"u16":17},{"id":2,"string":"2.0"}]}]}]})"),
             QString());
    const QString cfg = cwd->file(QStringLiteral("c.zelvo_tq_upload"));
    write_bytes(cfg, QStringLiteral("request_info() {\n sensor(name \"U\", id 10, type \"UINT16\")\n"
                                    " sensor(name \"FW\", id 2, type \"STRING\")\n}\n"
                                    "server(address \"127.0.0.1\", port %1) {\n"
                                    " device(imei 1, pin \"1234\")\n device(imei 2, pin \"1234\")\n}\n")
                         .arg(port)
                         .toUtf8());
    const Program_result first = run({QStringLiteral("run"), QStringLiteral("collect"), cfg,
                                      QStringLiteral("--journal"), QStringLiteral("run.jsonl")});
    QVERIFY2(first.code == 0, first.err.constData());
    QMap<QString, QStringList> values; // IMEI -> the hex values of its device record
    for (const QByteArray& line : read_bytes(cwd->file(QStringLiteral("run.jsonl"))).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QLatin1String("record")).toString() != QLatin1String("device"))
            continue;
        QStringList hex;
        for (const QJsonValue v : o.value(QLatin1String("values")).toArray())
            hex << v.toString();
        values.insert(o.value(QLatin1String("imei")).toString(), hex);
    }
    QCOMPARE(values.value(QStringLiteral("000000000000001")), (QStringList{"3412", "312e322e33"}));
    QCOMPARE(values.value(QStringLiteral("000000000000002")), (QStringList{"1100", "322e30"}));

    const Program_result resumed =
        run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--resume"),
             QStringLiteral("run.jsonl"), QStringLiteral("--results"), QStringLiteral("-")});
    QVERIFY2(resumed.code == 0, resumed.err.constData());
    QCOMPARE(QString::fromUtf8(resumed.out),
             QStringLiteral("address,port,imei,result,error,class,U,FW\r\n"
                            "127.0.0.1,%1,000000000000001,ok,,succeeded,4660,1.2.3\r\n"
                            "127.0.0.1,%1,000000000000002,ok,,succeeded,17,2.0\r\n")
                 .arg(port));
    QCOMPARE(sim->device(0, 1).attempts + sim->device(0, 2).attempts, 2u); // the first run's links only
}

void Tst_journal_cli::torn_last_line_resumes_with_warning() {
    QCOMPARE(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                                 {"imei":3,"link":2}]}]})"),
             QString());
    const QString cfg = write_config(3);
    Program_result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg,
                            QStringLiteral("--journal"), QStringLiteral("r.jsonl")});
    QCOMPARE(r.code, 1); // the offline device failed
    const QString path = cwd->file(QStringLiteral("r.jsonl"));
    QByteArray bytes = read_bytes(path);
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
    QVERIFY2(r.err.contains(QStringLiteral("уже выполнено устройств: 2 из 3; осталось 1.").toUtf8()),
             r.err.constData());
    // The journal's successes are in the results with the one device run again.
    QCOMPARE(r.out.count(",ok,"), 2);
    QCOMPARE(r.out.count(",failed,"), 1);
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
    QTest::newRow("damaged middle line")
        << QStringList{QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf")}
        << QStringLiteral("Журнал «j.jsonl» повреждён: строка 2 не читается. "
                          "Продолжение по нему невозможно.\n");
}

void Tst_journal_cli::journal_that_does_not_fit_refused() {
    QFETCH(QStringList, resume);
    QFETCH(QString, message);
    QCOMPARE(start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234"}]}]})"), QString());
    const QString cfg = write_config(2);
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), "ABCD");
    write_bytes(cwd->file(QStringLiteral("other.vbf")), "ABCDE");
    Program_result r =
        run({QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.vbf"), cfg,
             QStringLiteral("--journal"), QStringLiteral("j.jsonl")});
    QCOMPARE(r.code, 0);
    if (QTest::currentDataTag() == QByteArray("damaged middle line")) {
        QByteArray bytes = read_bytes(cwd->file(QStringLiteral("j.jsonl")));
        bytes[bytes.indexOf("\"record\":\"device\"") + 3] = 'X';
        write_bytes(cwd->file(QStringLiteral("j.jsonl")), bytes);
    }
    const QByteArray before = read_bytes(cwd->file(QStringLiteral("j.jsonl")));
    r = run(QStringList{QStringLiteral("run")} + resume +
            QStringList{cfg, QStringLiteral("--resume"), QStringLiteral("j.jsonl"), QStringLiteral("--lang"),
                        QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    if (message.contains(QLatin1String("%1")))
        message = message.arg(crc_text("ABCD"), crc_text("ABCDE"));
    QCOMPARE(QString::fromUtf8(r.err), message);
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("j.jsonl"))), before);
    QCOMPARE(sim->device(0, 1).executed, 1u);
}

QTEST_MAIN(Tst_journal_cli)
#include "tst_journal_cli.moc"
