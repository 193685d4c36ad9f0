// The pre-flight check end to end: zelvo_tq_cli preflight against the relay server
// simulator running in this process.

#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "operations/preflight.h"
#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "tests/support/three_servers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

using Result = Program_result;

const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// The IMEIs of a configuration file with the login names of their servers.
QStringList devices_of(const QString& file) {
    // Defaults are set before the file is read, so the returned list reflects the parsed
    // configuration, with values the file leaves out filled in, rather than the file's text.
    Config config;
    config.reset_to_defaults();
    Utf8_file_parser parser(file, read_bytes(file));
    read_config(parser, config);
    QStringList out;
    // Entries come in the order config.devices() holds them, and d.server indexes
    // config.servers(). Each reads "port:username imei". With port P and no login it gives "P:
    // 000000000000035". With login op it gives "P:op 000000000000040".
    for (const Device& d : config.devices()) {
        const Server& s = config.servers()[d.server];
        out << QStringLiteral("%1:%2 %3").arg(s.port).arg(s.username, imei_text(d.imei));
    }
    return out;
}

// The connection time differs from run to run: its cells become "#".
QString mask_connect_time(const QString& table) {
    // The table is fixed-width. The column is found where its header starts in the first line, and
    // the same character range is cut from each row below.
    QStringList lines = table.split(QLatin1Char('\n'));
    const QString header = QStringLiteral("Соединение, мс");
    const int start = lines[0].indexOf(header);
    // The loop runs down to the first empty line, the one after the summary. The summary line is
    // reached too, but its slice is not a number, so it stays as it is.
    for (int i = 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QString cell = lines[i].mid(start, header.size()).trimmed();
        bool number = false;
        cell.toInt(&number);
        // Only integer cells are masked, so a server that could not connect keeps its "-". The "#"
        // is padded on the left to the header's 14 characters, so every column after it keeps its
        // position.
        if (number)
            lines[i].replace(start, header.size(), QStringLiteral("#").rightJustified(header.size()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Every test but the first starts its own simulator, replacing the previous one. All of them share
// the temporary working directory made once in initTestCase, and the CLI runs as a separate
// process in that directory.
class Tst_preflight : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void three_servers();
    void upload_file_and_usage();
    void hundred_servers_of_10000();
    void flooding_servers();
    void demo_offline_devices_are_not_listed();

private:
    // Each run gets a five-minute limit, long enough for the check over a hundred servers of 10000
    // devices each.
    Result run(const QStringList& args);
    // Returns the simulator's ports in server order, or an empty vector when the scenario fails to
    // start, so callers check the size before indexing.
    QVector<quint16> start_sim(const QByteArray& scenario);

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
};

void Tst_preflight::initTestCase() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    cwd = std::make_unique<Temp_cwd>();
}

Result Tst_preflight::run(const QStringList& args) {
    return run_program(cli_path, args, *cwd, 300000);
}

QVector<quint16> Tst_preflight::start_sim(const QByteArray& scenario) {
    // Assigning replaces the previous test's simulator.
    sim = std::make_unique<Sim>();
    // The :: qualifier calls the free helper from sim_start.h, not this member of the same name.
    return ::start_sim(*sim, scenario) ? sim->ports() : QVector<quint16>();
}

void Tst_preflight::three_servers() {
    const auto ports = start_sim(three_servers_scenario);
    QCOMPARE(ports.size(), 3);
    // The scenario's servers keep their order in ports(), as the expected rows below show. The
    // first lists its devices, the second refuses the login and the third cannot be reached.
    const quint16 ok = ports[0], locked = ports[1], down = ports[2];
    const QString config = cwd->file(QStringLiteral("three.zelvo_tq_upload"));
    write_bytes(config, three_servers_config_text(ports));
    const Result r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("ru"),
                          QStringLiteral("--results"), QStringLiteral("r.csv"),
                          QStringLiteral("--online-config"), QStringLiteral("on.zelvo_tq_upload"),
                          QStringLiteral("--offline-config"), QStringLiteral("off.zelvo_tq_upload")});
    // Exit code 1 with standard error empty: problems are reported on standard output, in the
    // error lines after the table.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.isEmpty(), r.err.constData());

    // The configuration lists its servers by port.
    QMap<quint16, QString> rows;
    // The rows are keyed by port, so the QMap yields them in ascending port order. The answering
    // server has 3 configured devices: 2 online, 1 offline, plus 1 online but not configured. The
    // other two rows show only how many devices they have in the configuration.
    rows[ok] = QStringLiteral("127.0.0.1  %1  да                     #  нет                    3         2   "
                              "         1                  1");
    rows[locked] = QStringLiteral("127.0.0.1  %1  да                     #  отклонён               2         "
                                  "-            -                  -");
    rows[down] = QStringLiteral("127.0.0.1  %1  нет                    -  -                      1         - "
                                "           -                  -");
    QString expected = QStringLiteral(
        "Адрес       Порт  Доступен  Соединение, мс  Логин     В конфигурации  На связи  Не на "
        "связи  Не в конфигурации\n");
    for (auto i = rows.cbegin(); i != rows.cend(); ++i)
        expected += i.value().arg(i.key()) + QLatin1Char('\n');
    // The summary adds the rows up: 3 + 2 + 1 = 6 configured devices. The 2 + 1 devices of the two
    // silent servers count as unknown, not as offline.
    expected +=
        QStringLiteral("Серверов: 3, ответили: 1. Устройств в конфигурации: 6, на связи: 2, не на связи: "
                       "1, неизвестно (сервер не дал список): 3. На связи, но не в конфигурации: 1.\n\n");
    const QString out = QString::fromUtf8(r.out);
    // The table and summary are compared with the connection times masked. Whatever follows them
    // is taken as the per-server error lines.
    QCOMPARE(mask_connect_time(out).left(expected.size()), expected);
    QStringList errors = out.mid(expected.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    // The two error lines come in port order. Swapping them when the locked server has the higher
    // port puts its line first for the checks below.
    if (locked > down)
        std::swap(errors[0], errors[1]);
    QCOMPARE(errors[0],
             QStringLiteral("127.0.0.1:%1: Ошибка при авторизации на сервере. Неправильный логин или "
                            "пароль.")
                 .arg(locked));
    // Only the start of the connection error is fixed; the rest carries the system's reason and is
    // not compared.
    QVERIFY2(errors[1].startsWith(
                 QStringLiteral("127.0.0.1:%1: Не удалось установить TCP-соединение с сервером: ").arg(down)),
             qPrintable(errors[1]));

    // Rows are grouped by server in ascending port order through the QMap, with CRLF line ends.
    // The device the answering server lists but the configuration lacks comes last, marked
    // configured "no".
    QByteArray csv = "address,port,imei,online,name,configured\r\n";
    QMap<quint16, QByteArray> by_server;
    by_server[ok] = "127.0.0.1,%1,000000000000035,yes,Truck 35,yes\r\n"
                    "127.0.0.1,%1,000000000000036,yes,Truck 36,yes\r\n"
                    "127.0.0.1,%1,000000000000037,no,,yes\r\n";
    // Without a list (login refused, no connection) nothing is known of a server's devices.
    by_server[locked] = "127.0.0.1,%1,000000000000040,unknown,,yes\r\n"
                        "127.0.0.1,%1,000000000000041,unknown,,yes\r\n";
    by_server[down] = "127.0.0.1,%1,000000000000050,unknown,,yes\r\n";
    for (auto i = by_server.cbegin(); i != by_server.cend(); ++i)
        csv += QString::fromLatin1(i.value()).arg(i.key()).toLatin1();
    csv += QStringLiteral("127.0.0.1,%1,000000000000099,yes,Stranger,no\r\n").arg(ok).toLatin1();
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("r.csv"))), csv);

    // The online configuration holds only the devices the server reported online. The empty login
    // gives "port: imei".
    QCOMPARE(devices_of(cwd->file(QStringLiteral("on.zelvo_tq_upload"))),
             (QStringList{QStringLiteral("%1: 000000000000035").arg(ok),
                          QStringLiteral("%1: 000000000000036").arg(ok)}));
    // The offline configuration gathers the offline device and every device whose server gave no
    // list. Each keeps its server's login, "op" for the locked one, and the list is sorted by port
    // before the comparison.
    QStringList offline{
        QStringLiteral("%1: 000000000000037").arg(ok), QStringLiteral("%1:op 000000000000040").arg(locked),
        QStringLiteral("%1:op 000000000000041").arg(locked), QStringLiteral("%1: 000000000000050").arg(down)};
    std::sort(offline.begin(), offline.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char(':'), 0, 0).toInt() < b.section(QLatin1Char(':'), 0, 0).toInt();
    });
    QCOMPARE(devices_of(cwd->file(QStringLiteral("off.zelvo_tq_upload"))), offline);
    // Server 1 saw exactly one refused login and server 0 exactly one enumeration, and no protocol
    // violation was recorded on any server.
    QCOMPARE(sim->counters(1).logins_refused, 1ull);
    QCOMPARE(sim->counters(0).enumerations, 1ull);
    QCOMPARE(sim->violation_count(), 0ull);
}

void Tst_preflight::upload_file_and_usage() {
    // A single server without a fixed port lists device 35. The configuration below points at
    // whatever port it got.
    const auto ports = start_sim(R"({"servers":[{"enumeration":{"devices":[{"imei":35,"name":"Truck"}]}}]})");
    const QString config = cwd->file(QStringLiteral("one.zelvo_tq_upload"));
    write_bytes(config,
                QStringLiteral("server(address \"127.0.0.1\", port %1) { device(imei 35, pin \"1\") }\n")
                    .arg(ports[0])
                    .toUtf8());
    // The file holds the nine bytes "123456789", whose CRC-32 is the standard check value cbf43926
    // expected in the output.
    write_bytes(cwd->file(QStringLiteral("fw.bin")), "123456789");

    Result r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("en"),
                    QStringLiteral("--upload"), QStringLiteral("fw.bin"), QStringLiteral("--device-name"),
                    QStringLiteral("FW1")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("File \"fw.bin\": 9 bytes, CRC-32 cbf43926, device file name \"FW1\".\n"),
             r.out.constData());
    QVERIFY2(
        r.out.contains("Servers: 1, answered: 1. Devices in the configuration: 1, online: 1, offline: 0. "
                       "Online but not in the configuration: 0.\n"),
        r.out.constData());

    // Without --device-name the configuration's device file name is the one checked.
    r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("en"),
             QStringLiteral("--upload"), QStringLiteral("fw.bin")});
    // Without --device-name, the name comes from the configuration's default, "FIRMWARE".
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("File \"fw.bin\": 9 bytes, CRC-32 cbf43926, device file name \"FIRMWARE\".\n"),
             r.out.constData());

    // Told the operation, the name is the one run gives it.
    r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("en"),
             QStringLiteral("--upload"), QStringLiteral("fw.bin"), QStringLiteral("--operation"),
             QStringLiteral("upload-settings")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("File \"fw.bin\": 9 bytes, CRC-32 cbf43926, device file name \"SETTINGS\".\n"),
             r.out.constData());

    // A device file name the run would refuse, a missing file, a name without a file, an
    // operation that takes no file or misses its name: refused before any server is asked.
    const quint64 connections = sim->counters(0).accepted;
    // "restart" takes no file, so its error names --operation. "upload" needs a device file name,
    // so its error names --device-name. Both give exit code 2 and empty output.
    for (const QString& operation : {QStringLiteral("restart"), QStringLiteral("upload")}) {
        r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("en"),
                 QStringLiteral("--upload"), QStringLiteral("fw.bin"), QStringLiteral("--operation"),
                 operation});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(operation == QLatin1String("upload") ? "--device-name" : "--operation"),
                 r.err.constData());
    }
    // An eleven-character device name is refused with a message; only that a message appears is
    // checked.
    r = run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("ru"),
             QStringLiteral("--upload"), QStringLiteral("fw.bin"), QStringLiteral("--device-name"),
             QStringLiteral("ELEVENCHARS")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(!r.err.isEmpty(), r.err.constData());
    // The file does not exist; only exit code 2 and empty output are checked.
    r = run({QStringLiteral("preflight"), config, QStringLiteral("--upload"), QStringLiteral("missing.bin")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    // --device-name is given without --upload. With no --lang, the usage text is expected in
    // Russian.
    r = run({QStringLiteral("preflight"), config, QStringLiteral("--device-name"), QStringLiteral("FW1")});
    QCOMPARE(r.code, 2);
    QVERIFY(QString::fromUtf8(r.err).contains(QStringLiteral("Использование: zelvo_tq_cli preflight")));
    // The accepted-connection count is unchanged over all the refused runs, so each stopped before
    // any server was asked.
    QCOMPARE(sim->counters(0).accepted, connections);

    // Help exits 0 and shows an example run on the demo configuration.
    r = run({QStringLiteral("preflight"), QStringLiteral("--help"), QStringLiteral("--lang"),
             QStringLiteral("en")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("zelvo_tq_cli preflight sim/demo/demo.zelvo_tq_upload"), r.out.constData());
}

void Tst_preflight::hundred_servers_of_10000() {
    // The server entries are written by hand as JSON text. The third argument puts back a literal
    // "%1", so each name template stays "Unit %1" for the simulator to fill. Server i lists 10000
    // devices from 350000000000000 + i·100000, so server 2 starts at 350000000200000. Ranges never
    // overlap, since the step of 100000 exceeds 10000.
    QByteArray scenario = R"({"servers":[)";
    for (int i = 0; i < 100; ++i)
        scenario += QStringLiteral(R"(%1{"enumeration":{"count":10000,"first":%2,"name":"Unit %3"}})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(qulonglong(350000000000000) + qulonglong(i) * 100000)
                        .arg(QStringLiteral("%1"))
                        .toUtf8();
    scenario += "]}";
    const auto ports = start_sim(scenario);
    QCOMPARE(ports.size(), 100);
    // Each server: the first listed device and one that is not listed.
    // A shared, busy machine may be slow to serve a million records: the check must
    // report every server, not race the default timeouts.
    QString text = QStringLiteral("connect_timeout = 60000\nenumerate_timeout = 60000\n");
    // Each server gets two devices: its first listed IMEI, which is online, and first + 50000,
    // beyond the 10000 it lists. Its row reads 2 configured, 1 online, 1 offline and 9999 listed
    // but not configured.
    for (int i = 0; i < 100; ++i) {
        const qulonglong first = qulonglong(350000000000000) + qulonglong(i) * 100000;
        text += QStringLiteral("server(address \"127.0.0.1\", port %1) { device(imei %2, pin \"1\") "
                               "device(imei %3, pin \"1\") }\n")
                    .arg(ports[i])
                    .arg(first)
                    .arg(first + 50000);
    }
    const QString config = cwd->file(QStringLiteral("hundred.zelvo_tq_upload"));
    write_bytes(config, text.toUtf8());
    const Result r =
        run({QStringLiteral("preflight"), config, QStringLiteral("--lang"), QStringLiteral("en")});
    QVERIFY2(r.code == 0, r.out.constData());
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // There are 102 lines: the header, one row per server and the summary. No error lines appear,
    // since every server answered.
    QCOMPARE(lines.size(), 102);
    const QRegularExpression row(QStringLiteral(R"(^127\.0\.0\.1 +(\d+) +yes +\d+ +no +2 +1 +1 +9999$)"));
    QSet<quint16> seen;
    for (int i = 1; i <= 100; ++i) {
        const auto m = row.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        seen.insert(quint16(m.captured(1).toUInt()));
    }
    // The 100 rows name 100 different ports, so no server is reported twice or left out.
    QCOMPARE(seen.size(), 100);
    // 100 × 9999 = 999900 listed devices are not in the configuration.
    QCOMPARE(lines[101],
             QStringLiteral("Servers: 100, answered: 100. Devices in the configuration: 200, online: "
                            "100, offline: 100. Online but not in the configuration: 999900."));
}

// Servers listing more devices than a configuration can hold, checked at once with an
// ordinary one: the configured devices are matched as the lists arrive, the others
// counted and kept only up to the limit; a list without end fails and marks nothing.
void Tst_preflight::flooding_servers() {
    // "long" lists 1000500 devices from 500000000000000, "endless" never finishes its list, and
    // "small" lists device 35.
    const auto ports = start_sim(R"({"servers":[
        {"name":"long","enumeration":{"count":1000500,"first":500000000000000,"name":"Unit %1"}},
        {"name":"endless","enumeration":{"endless":true,"first":700000000000000}},
        {"name":"small","enumeration":{"devices":[{"imei":35,"name":"Truck"}]}}]})");
    QCOMPARE(ports.size(), 3);
    // The configuration orders its servers by itself: `flood` and `small` are their
    // indexes, `listed` the first device of the flooding server (the one it lists first).
    size_t flood = 0, small = 0, listed = 0;
    // Writes and reads back a configuration whose flooding server has three devices: first_imei,
    // first_imei + 1000 and 600000000000000, which lies outside the long list's range. The same
    // file name is reused, so the second call replaces the first call's file and refills config.
    const auto load = [&](const QString& timeout, quint16 flooding, uint64_t first_imei, Config& config) {
        const QString file = cwd->file(QStringLiteral("flood.zelvo_tq_upload"));
        write_bytes(file,
                    QStringLiteral("enumerate_timeout = %1\n"
                                   "server(address \"127.0.0.1\", port %2) {\n"
                                   " device(imei %3, pin \"1\") device(imei %4, pin \"1\")\n"
                                   " device(imei 600000000000000, pin \"1\") }\n"
                                   "server(address \"127.0.0.1\", port %5) { device(imei 35, pin \"1\") }\n")
                        .arg(timeout)
                        .arg(flooding)
                        .arg(first_imei)
                        .arg(first_imei + 1000)
                        .arg(ports[2])
                        .toUtf8());
        config.reset_to_defaults();
        Utf8_file_parser parser(file, read_bytes(file));
        read_config(parser, config);
        // The indexes are found by port because the configuration may order servers differently
        // from the file.
        flood = config.servers()[0].port == flooding ? 0 : 1;
        small = 1 - flood;
        // device_range gives the flooding server's devices as a range of indexes into
        // config.devices(). Its first index is first_imei, the device that server lists first.
        listed = size_t(config.device_range(int(flood)).first);
    };

    Config config;
    // Two minutes to enumerate a list of over a million devices.
    load(QStringLiteral("120000"), ports[0], 500000000000000, config);
    Preflight check(config);
    // Asks the check to keep the records of unconfigured devices, up to max_unconfigured_kept for
    // a server.
    check.set_keep_unconfigured(true);
    QSignalSpy finished(&check, &Preflight::finished);
    check.start();
    QVERIFY(finished.wait(120000));
    QVERIFY(check.all_answered());
    const Preflight_server& r = check.servers()[flood];
    // The first two configured devices are listed and 600000000000000 is not. That gives 2 online,
    // and 1000500 − 2 = 1000498 listed devices not in the configuration.
    QCOMPARE(r.online, 2u);
    QCOMPARE(r.not_configured, 1000498ull);
    QCOMPARE(check.unconfigured_kept(flood), size_t(Preflight::max_unconfigured_kept));
    QVERIFY(check.unconfigured_cut(flood));
    QVERIFY(!check.unconfigured_cut(small));
    // listed + 1 is first_imei + 1000, the device at offset 1000 of the list. It is named "Unit
    // 1001" because the names count from 1 at offset 0.
    QCOMPARE(check.reported_name(listed + 1), QStringLiteral("Unit 1001"));
    QVERIFY(!check.is_online(listed + 2));
    // The kept ones are the first listed that are not configured (the first listed one is).
    QCOMPARE(check.unconfigured(flood, 0).imei, 500000000000001ull);
    QCOMPARE(check.unconfigured(flood, 0).name, QStringLiteral("Unit 2"));
    QCOMPARE(check.servers()[small].online, 1u);
    // Only the flooding server gets a cut-list warning. The count it names is the not_configured
    // figure above.
    QCOMPARE(preflight_report::cut_lists(config, check),
             QStringList(QStringLiteral("127.0.0.1:%1: сервер назвал 1000498 устройств, которых нет в "
                                        "конфигурации; в список по устройствам вошли только первые 999999 из "
                                        "них.")
                             .arg(ports[0])));
    const QByteArray csv = preflight_report::csv(config, check);
    // One header line, 4 configured devices and the kept ones. The message names 999999 kept.
    // Offsets 1 to 1000000, less the configured offset 1000, are 999999 devices, so the last kept
    // is offset 1000000: IMEI 500000001000000, "Unit 1000001".
    QCOMPARE(int(csv.count('\n')), 1 + 4 + int(Preflight::max_unconfigured_kept));
    QVERIFY(csv.endsWith(
        QStringLiteral("127.0.0.1,%1,500000001000000,yes,Unit 1000001,no\r\n").arg(ports[0]).toUtf8()));

    // The list without end runs into the list timeout: the server is reported as not
    // having answered, and nothing it listed counts.
    load(QStringLiteral("1000"), ports[1], 700000000000000, config);
    Preflight endless(config);
    endless.set_keep_unconfigured(true);
    QSignalSpy ended(&endless, &Preflight::finished);
    endless.start();
    QVERIFY(ended.wait(60000));
    const Preflight_server& cut = endless.servers()[flood];
    // After the timeout, the partial list is dropped. The server is not listed, no device of it is
    // online and nothing counts as unconfigured. The small server still answered with its one
    // device.
    QVERIFY(!cut.listed);
    QVERIFY2(cut.error.startsWith(QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос списка "
                                                 "устройств у сервера»")),
             qPrintable(cut.error));
    QCOMPARE(cut.online, 0u);
    QCOMPARE(cut.not_configured, 0ull);
    QVERIFY(!endless.is_online(listed));
    QCOMPARE(endless.unconfigured_kept(flood), size_t(0));
    QVERIFY(endless.servers()[small].answered());
    QCOMPARE(endless.servers()[small].online, 1u);
    // Column 6 of a row is the online count, shown as "-" for a server without a list.
    QCOMPARE(preflight_report::row(config, endless, flood)[6], QStringLiteral("-"));
    // Simulator server 1 is the endless one; it was asked for its list at least once.
    QVERIFY(sim->counters(1).enumerations >= 1);
}

// The demo scenario, cut to `count` devices a server and on free ports, with a
// configuration of exactly those devices: a pre-flight check of it must call offline
// just the devices that a restart then finds "Нет связи между устройством и сервером.".
void Tst_preflight::demo_offline_devices_are_not_listed() {
    // With 300 devices a server the run stays short, while the demo's labels must still mark some
    // devices offline, as checked below.
    const int count = 300;
    const QString scenario_file = QStringLiteral(ZELVO_TEST_DATA "/../../sim/demo/demo_scenario.json");
    QJsonObject scenario = QJsonDocument::fromJson(read_bytes(scenario_file)).object();
    QJsonArray servers = scenario[QStringLiteral("servers")].toArray();
    QVERIFY(servers.size() == 3);
    for (int i = 0; i < servers.size(); ++i) {
        QJsonObject server = servers[i].toObject();
        // Port 0 leaves the choice to the simulator. The ports it took are read back below.
        server[QStringLiteral("port")] = 0;
        QJsonObject enumeration = server[QStringLiteral("enumeration")].toObject();
        // Both counts are set to the same number, so each server lists exactly the devices of its
        // first entry. The configuration below covers every listed device.
        enumeration[QStringLiteral("count")] = count;
        server[QStringLiteral("enumeration")] = enumeration;
        QJsonArray entries = server[QStringLiteral("devices")].toArray();
        QJsonObject entry = entries[0].toObject();
        entry[QStringLiteral("count")] = count;
        entries[0] = entry;
        server[QStringLiteral("devices")] = entries;
        servers[i] = server;
    }
    scenario[QStringLiteral("servers")] = servers;
    sim = std::make_unique<Sim>();
    QVERIFY(::start_sim(*sim, scenario));
    const QVector<quint16> ports = sim->ports();
    QCOMPARE(ports.size(), 3);

    QString text = QStringLiteral("simultaneously = 50\n");
    QSet<QString> mix_offline;
    for (int i = 0; i < servers.size(); ++i) {
        const QJsonObject server = servers[i].toObject();
        const QJsonObject login = server[QStringLiteral("login")].toObject();
        const QJsonObject entry = server[QStringLiteral("devices")].toArray()[0].toObject();
        text += QStringLiteral("server(address \"127.0.0.1\", port %1").arg(ports[i]);
        // Login fields are written only for servers whose scenario has a login.
        if (!login.isEmpty())
            text += QStringLiteral(", username \"%1\", password \"%2\"")
                        .arg(login[QStringLiteral("username")].toString(),
                             login[QStringLiteral("password")].toString());
        text += QStringLiteral(") {\n");
        // JSON numbers are doubles. 15-digit IMEIs stay below 2^53, so the conversion is exact.
        const quint64 first = quint64(entry[QStringLiteral("first")].toDouble());
        for (quint64 imei = first; imei < first + count; ++imei) {
            text += QStringLiteral(" device(imei %1, pin \"%2\")\n")
                        .arg(imei)
                        .arg(entry[QStringLiteral("pin")].toString());
            // The simulator's own label for each device is the expected result the check is
            // compared with.
            if (sim->label_of(i, imei) == QLatin1String("offline"))
                mix_offline << imei_text(imei);
        }
        text += QStringLiteral("}\n");
    }
    // Without an offline device, the comparisons below would pass trivially.
    QVERIFY(!mix_offline.isEmpty());
    const QString file = cwd->file(QStringLiteral("demo.zelvo_tq_upload"));
    write_bytes(file, text.toUtf8());
    Config config;
    config.reset_to_defaults();
    Utf8_file_parser parser(file, read_bytes(file));
    read_config(parser, config);

    Preflight check(config);
    QSignalSpy finished(&check, &Preflight::finished);
    check.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(check.all_answered());
    QSet<QString> offline;
    // A device counts as offline when the check does not call it online. Its IMEI text is compared
    // with the labelled set.
    for (size_t i = 0; i < config.devices().size(); ++i)
        if (!check.is_online(i))
            offline << imei_text(config.devices()[i].imei);
    uint64_t offline_counted = 0;
    for (const Preflight_server& r : check.servers()) {
        offline_counted += r.offline();
        // The configuration holds exactly the listed devices, so no server reports an unconfigured
        // one.
        QCOMPARE(r.not_configured, 0ull);
    }
    QCOMPARE(offline, mix_offline);
    // The per-server offline counts must add up to the per-device result.
    QCOMPARE(offline_counted, uint64_t(mix_offline.size()));

    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), file, QStringLiteral("--results"),
                          QStringLiteral("restart.csv"), QStringLiteral("--lang"), QStringLiteral("ru")});
    // Exit code 1: the offline devices fail the restart.
    QCOMPARE(r.code, 1);
    QSet<QString> not_linked;
    const QList<QByteArray> lines = read_bytes(cwd->file(QStringLiteral("restart.csv"))).split('\n');
    // The third CSV field of each matching line is its IMEI. Lines are split on '\n', so any CR
    // stays at the end of the line, past that field.
    for (const QByteArray& line : lines)
        if (line.contains("Нет связи между устройством и сервером."))
            not_linked << QString::fromLatin1(line.split(',').value(2));
    // The restart's no-link failures are exactly the devices the check called offline.
    QCOMPARE(not_linked, mix_offline);
    QCOMPARE(sim->violation_count(), 0ull);
}

// QTEST_GUILESS_MAIN runs the tests over a QCoreApplication, which is enough for the processes,
// sockets and signal spies used here.
QTEST_GUILESS_MAIN(Tst_preflight)
#include "tst_preflight.moc"
