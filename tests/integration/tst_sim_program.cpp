// The zelvo_tq_sim program, and the scenario checks shared with the in-process simulator.

#include "app/version.h"
#include "tst_sim_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Path of the built simulator program, taken from a build-time macro.
const QString program = QStringLiteral(ZELVO_BINARY_DIR "/sim/zelvo_tq_sim");

// Reads the start lines ("listening on ..." / "unreachable on ...") of a running program.
QStringList start_lines(QProcess& p, int count) {
    QStringList lines;
    // The outer loop waits up to 10 s for more output whenever no complete line is buffered. The
    // inner loop takes every complete line already there. Fewer than count lines come back if the
    // program goes quiet or exits.
    while (lines.size() < count && (p.canReadLine() || p.waitForReadyRead(10000)))
        while (lines.size() < count && p.canReadLine())
            lines.append(QString::fromUtf8(p.readLine()).trimmed());
    return lines;
}

quint16 port_of(const QString& line) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(listening|unreachable) on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    return m.hasMatch() ? static_cast<quint16>(m.captured(2).toUInt()) : 0;
}

} // namespace

class Tst_sim_program : public QObject {
    Q_OBJECT

private slots:
    void help();
    void run_and_terminate();
    void duration_and_summary_file();
    void bad_scenario_data();
    void bad_scenario();
    void start_errors();
};

void Tst_sim_program::help() {
    QProcess p;
    p.start(program, {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Each fragment must appear somewhere in the help text. QVERIFY2 names the fragment that is
    // missing.
    for (const char* text : {"listening on HOST:PORT", "--duration", "--summary", "--quiet", "SIGTERM",
                             "faults[{stage, kind: drop|silent|bad_crc|notify|code", "mix {seed, choices"})
        QVERIFY2(out.contains(QLatin1String(text)), text);

    p.start(program, {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    // The version output must match exactly, including the trailing newline.
    QCOMPARE(p.readAllStandardOutput(), QByteArray("zelvo_tq_sim ") + zelvo::program_version + '\n');
}

void Tst_sim_program::run_and_terminate() {
    QProcess p;
    p.start(program, {QStringLiteral(ZELVO_TEST_DATA "/sim_basic.json")});
    // The sim_basic.json scenario makes the program print two start lines: the main server, then
    // an unreachable one.
    const QStringList lines = start_lines(p, 2);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("listening on ") && port_of(lines[0]), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("unreachable on ") && port_of(lines[1]), qPrintable(lines[1]));

    Client c(port_of(lines[0]));
    // These answers line up with the summary checked below: device 35 ends with outcome command:1,
    // and device 1005 with link:3.
    c.send(14, link_payload(35));
    QCOMPARE(c.next().payload, QByteArray(1, '\0'));
    c.send(5, pin_payload("1234"));
    QCOMPARE(c.next().payload, QByteArray(1, '\1'));
    c.send(1, command_payload(5));
    QCOMPARE(c.next().payload, u32le(0) + QByteArray("\x01\x00", 2));
    c.send(14, link_payload(1005));
    QCOMPARE(c.next().payload, QByteArray(1, '\3'));
    // A second connection sends 57 zero bytes as a link request. A zero byte is not a decimal
    // digit, so the server closes the connection and logs the violation matched on stderr further
    // down.
    Client bad(port_of(lines[0]));
    bad.send(14, QByteArray(57, '\0'));
    QVERIFY(bad.wait_closed());

    // The program must handle SIGTERM by exiting normally with code 0, closing the still-open
    // client c on the way.
    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(c.wait_closed());
    QVERIFY(p.readAllStandardError().contains(
        "violation: server main, connection 2: link request: IMEI byte 0 is 0x00, not a decimal digit"));

    QJsonParseError error;
    // start_lines already consumed the two start lines, so the rest of stdout is just the summary
    // JSON.
    const QJsonObject summary = QJsonDocument::fromJson(p.readAllStandardOutput(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(summary.value("violation_count").toInt(), 1);
    const QJsonArray servers = summary.value("servers").toArray();
    QCOMPARE(servers.size(), 2);
    const QJsonObject main = servers[0].toObject();
    QCOMPARE(main.value("name").toString(), QString("main"));
    // Two connections were accepted: bad was closed on the violation and c on stop. Only c's
    // command counts as executed.
    QCOMPARE(main.value("connections").toObject().value("accepted").toInt(), 2);
    QCOMPARE(main.value("connections").toObject().value("closed_on_violation").toInt(), 1);
    QCOMPARE(main.value("connections").toObject().value("closed_on_stop").toInt(), 1);
    QCOMPARE(main.value("executed").toInt(), 1);
    const QJsonArray devices = main.value("devices").toArray();
    QCOMPARE(devices.size(), 2);
    // IMEIs appear in the summary as 15-digit zero-padded strings, the same form they take on the
    // wire.
    QCOMPARE(devices[0].toObject().value("imei").toString(), QString("000000000000035"));
    QCOMPARE(devices[0].toObject().value("outcome").toString(), QString("command:1"));
    QCOMPARE(devices[0].toObject().value("executed").toInt(), 1);
    QCOMPARE(devices[1].toObject().value("imei").toString(), QString("000000000001005"));
    QCOMPARE(devices[1].toObject().value("outcome").toString(), QString("link:3"));
    QCOMPARE(servers[1].toObject().value("unreachable").toBool(), true);
}

void Tst_sim_program::duration_and_summary_file() {
    QTemporaryDir dir;
    const QString summary_path = dir.filePath("summary.json");
    QProcess p;
    // --duration 0.3 makes the program stop on its own, so no terminate() is needed. --summary
    // sends the JSON to a file, leaving only the two start lines on stdout. --no-devices drops the
    // devices array from the summary.
    p.start(program, {QStringLiteral(ZELVO_TEST_DATA "/sim_basic.json"), "--duration", "0.3", "--summary",
                      summary_path, "--no-devices", "--quiet"});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 2);
    QFile f(summary_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject main = summary.value("servers").toArray().at(0).toObject();
    // The port in the summary must equal the one announced on the listening line.
    QCOMPARE(main.value("port").toInt(), int(port_of(out[0])));
    QVERIFY(main.contains("stages"));
    QVERIFY(!main.contains("devices"));
}

void Tst_sim_program::bad_scenario_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    // Wraps the given keys in a scenario with one server and one device, so errors are reported
    // under servers[0].devices[0].
    const auto device = [](const QByteArray& keys) -> QByteArray {
        return R"({"servers":[{"devices":[{)" + keys + "}]}]}";
    };
    // Each expected error only has to be a substring of the reported message; bad_scenario checks
    // it with contains().
    QTest::newRow("not JSON") << QByteArray("{") << "JSON error";
    QTest::newRow("not an object") << QByteArray("[]") << "the scenario must be a JSON object";
    QTest::newRow("no servers") << QByteArray("{}") << "servers: required";
    QTest::newRow("unknown key") << QByteArray(R"({"servers":[{}],"sever":1})") << "sever: unknown key";
    QTest::newRow("unknown device key")
        << device(R"("imei":1,"lnk":2)") << "servers[0].devices[0].lnk: unknown key";
    QTest::newRow("IMEI of 16 digits")
        << device(R"("imei":"1234567890123456")") << "an IMEI of 1 to 15 decimal digits is expected";
    QTest::newRow("IMEI too large") << device(R"("imei":1000000000000000)")
                                    << "an integer in 0...999999999999999 is expected";
    QTest::newRow("last below first")
        << device(R"("first":10,"last":9)") << "the last IMEI is below the first";
    QTest::newRow("last and count") << device(R"("first":10,"last":19,"count":10)")
                                    << "give exactly one of last and count";
    QTest::newRow("no IMEI") << device(R"("link":1)") << "imei, or first with last or count, is required";
    QTest::newRow("PIN too long") << device(R"("imei":1,"pin":"01234567890123456")")
                                  << "at most 16 characters";
    QTest::newRow("link code") << device(R"("imei":1,"link":256)")
                               << "servers[0].devices[0].link: an integer";
    QTest::newRow("header fault at a command")
        << device(R"("imei":1,"faults":[{"stage":"command","kind":"drop","at":"header"}])")
        << "\"header\" applies only to drop and notify at the file stage";
    QTest::newRow("code without a value") << device(R"("imei":1,"faults":[{"stage":"link","kind":"code"}])")
                                          << "faults[0].value: the code to answer with is required";
    QTest::newRow("payload without bytes")
        << device(R"("imei":1,"faults":[{"stage":"link","kind":"payload"}])")
        << "faults[0].hex: the answer's payload is required";
    QTest::newRow("unknown stage") << device(R"("imei":1,"faults":[{"stage":"login","kind":"drop"}])")
                                   << "one of link, pin, command, read, file is expected";
    QTest::newRow("value and result")
        << device(R"("imei":1,"params":[{"id":1,"u8":1,"result":5}])") << "a value goes only with result 1";
    QTest::newRow("two values") << device(R"("imei":1,"params":[{"id":1,"u8":1,"u16":1}])")
                                << "only one value key is allowed";
    QTest::newRow("odd hex") << device(R"("imei":1,"command":{"args":"012"})") << "an even number";
    QTest::newRow("file name too long")
        << device(R"("imei":1,"file":{"name":"ABCDEFGHIJK"})") << "at most 10 bytes";
    QTest::newRow("mix weighs nothing")
        << device(R"("first":1,"count":5,"mix":{"choices":[{"weight":0}]})") << "the weights add up to 0";
    QTest::newRow("mix of one IMEI") << device(R"("imei":1,"mix":{"choices":[{"weight":1}]})")
                                     << "a mix covers a range: give first with last or count";
    QTest::newRow("endless list with a count")
        << QByteArray(R"({"servers":[{"enumeration":{"count":5,"endless":true}}]})")
        << "servers[0].enumeration.count: give either count or endless";
    QTest::newRow("endless list of online devices only")
        << QByteArray(R"({"servers":[{"enumeration":{"endless":true,"online_only":true}}]})")
        << "servers[0].enumeration.online_only: a list of at most 100000 devices is expected";
    QTest::newRow("same server name") << QByteArray(R"({"servers":[{"name":"a"},{"name":"a"}]})")
                                      << "servers[1].name: the name is already used";
    QTest::newRow("login without a name") << QByteArray(R"({"servers":[{"login":{"password":"x"}}]})")
                                          << "servers[0].login.username: a non-empty login name is required";
    QTest::newRow("short salt") << QByteArray(R"({"servers":[{"login":{"username":"u","salt":"0011"}}]})")
                                << "8 bytes (16 hexadecimal digits) are expected";
}

void Tst_sim_program::bad_scenario() {
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    Sim sim;
    QString why;
    // load() must fail and explain why. Starting a scenario that did not load must give an empty
    // result.
    QVERIFY(!sim.load(json, &why));
    QVERIFY2(why.contains(error), qPrintable(why));
    QVERIFY(sim.start().isEmpty());

    // The program reports the same and exits with 2.
    if (QTest::currentDataTag() != QByteArray("unknown device key"))
        return;
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("bad.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QProcess p;
    p.start(program, {dir.filePath("bad.json")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(error));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void Tst_sim_program::start_errors() {
    Sim first;
    // first holds a port, so second, asked to bind that same port, must fail. Its error message
    // must start with the server's name.
    QVERIFY(start_sim(first, R"({"servers":[{}]})"));
    Sim second;
    QString why;
    QVERIFY(second.load(
        QByteArray(R"({"servers":[{"name":"x","port":)") + QByteArray::number(first.port(0)) + "}]}", &why));
    QVERIFY(second.start(&why).isEmpty());
    QVERIFY2(why.startsWith("x: cannot bind 127.0.0.1:" + QString::number(first.port(0))), qPrintable(why));

    Sim third;
    // A host that is not an IP address still loads; the error only shows up at start.
    QVERIFY(third.load(QByteArray(R"({"host":"not-an-address","servers":[{}]})"), &why));
    QVERIFY(third.start(&why).isEmpty());
    QCOMPARE(why, QString("not-an-address: not an IP address"));
}

QTEST_GUILESS_MAIN(Tst_sim_program)
#include "tst_sim_program.moc"
