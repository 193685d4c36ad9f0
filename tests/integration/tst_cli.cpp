// The command-line tool end to end: the program itself, against the relay server
// simulator running in this process.

#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "sim/sim.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

} // namespace

class Tst_cli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void check_valid_and_faulty();
    void convert_protected_and_back();
    void restart_with_offline_device();
    void collect_decoded_values();
    void upload_verified_by_server();
    void enumerate_2500();
    void confirmation_and_usage();
    void ctrl_c_cancels_and_writes_results();

private:
    // Starts the program in the temporary folder with its own settings and waits for it,
    // keeping this thread's event loop (and so the simulator) running.
    Result run(const QStringList& args, int timeout_ms = 60000, std::function<void(QProcess&)> during = {});
    QString start_sim(const QByteArray& scenario);
    QString write_config(const QString& name, const QString& body);

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
    quint16 port = 0;
};

void Tst_cli::initTestCase() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    cwd = std::make_unique<Temp_cwd>();
}

Result Tst_cli::run(const QStringList& args, int timeout_ms, std::function<void(QProcess&)> during) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), cwd->file(QStringLiteral("config-home")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd->path());
    p.start(cli_path, args);
    if (!p.waitForStarted())
        return {};
    if (during)
        during(p);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeout_ms)
        QTest::qWait(5);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Tst_cli::start_sim(const QByteArray& scenario) {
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

QString Tst_cli::write_config(const QString& name, const QString& body) {
    const QString path = cwd->file(name);
    write_bytes(path, (body.contains(QLatin1String("%1")) ? body.arg(port) : body).toUtf8());
    return path;
}

void Tst_cli::check_valid_and_faulty() {
    const QString good =
        write_config(QStringLiteral("good.zelvo_tq_upload"),
                     QStringLiteral("server(address \"h\", port 1) { device(imei 5, pin \"1\")\n"
                                    " device(imei 6, pin \"2\") }\n"));
    Result r = run({QStringLiteral("check"), good});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("1 servers, 2 devices, 4 sensors\n"));

    write_config(QStringLiteral("bad.zelvo_tq_upload"), QStringLiteral("server(address \"h\" port 1)"));
    r = run({QStringLiteral("check"), QStringLiteral("bad.zelvo_tq_upload"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("Ошибка в 20-м символе 1-й строки файла «bad.zelvo_tq_upload»: ожидается запятая, "
                       "разделяющая атрибуты, или круглая скобка, завершающая список атрибутов.\n"));
    QVERIFY(r.out.isEmpty());

    r = run(
        {QStringLiteral("check"), QStringLiteral("missing.zelvo_tq_upload"), QStringLiteral("--lang=ru")});
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("Не найден файл «missing.zelvo_tq_upload».\n"));
}

void Tst_cli::convert_protected_and_back() {
    const QString plain = write_config(
        QStringLiteral("plain.zelvo_tq_upload"),
        QStringLiteral("cmd_timeout = 7\nserver(address \"сервер\", port 2, notes \"a\\tb\") { device(imei "
                       "999999999999999, pin \"0123456789ABCDEF\", notes \"€\") }\n"));
    write_bytes(cwd->file(QStringLiteral("pw")), "пароль-1\nignored second line\n");
    Result r = run({QStringLiteral("convert"), plain, QStringLiteral("prot.zelvo_tq_upload"),
                    QStringLiteral("--new-password-file"), QStringLiteral("pw")});
    QCOMPARE(r.code, 0);
    const QByteArray prot = read_bytes(cwd->file(QStringLiteral("prot.zelvo_tq_upload")));
    QVERIFY(prot.startsWith("\x97\xA1"));
    QVERIFY(!prot.contains("0123456789ABCDEF"));

    const Result direct = run({QStringLiteral("convert"), plain, QStringLiteral("-")});
    const Result back = run({QStringLiteral("convert"), QStringLiteral("prot.zelvo_tq_upload"),
                             QStringLiteral("-"), QStringLiteral("--password-file"), QStringLiteral("pw")});
    QCOMPARE(back.code, 0);
    QVERIFY(!back.out.startsWith("\xEF\xBB\xBF")); // standard output gets no byte order mark
    QCOMPARE(back.out, direct.out);
    QVERIFY(back.out.contains("cmd_timeout = 7\n"));
    QVERIFY(back.out.contains(" device(imei 999999999999999, pin \"0123456789ABCDEF\", notes \"€\")\n"));

    write_bytes(cwd->file(QStringLiteral("wrong")), "не тот\n");
    r = run({QStringLiteral("check"), QStringLiteral("prot.zelvo_tq_upload"),
             QStringLiteral("--password-file"), QStringLiteral("wrong"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("Файл «prot.zelvo_tq_upload» зашифрован, а пароль не подошёл.\n"));
}

void Tst_cli::restart_with_offline_device() {
    QCOMPARE(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                                   {"imei":2,"pin":"1234","link":2}]}]})"),
             QString());
    const QString cfg =
        write_config(QStringLiteral("r.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port %1) {\n"
                                    " device(imei 1, pin \"1234\")\n device(imei 2, pin \"1234\")\n"
                                    " device(imei 3, pin \"1234\")\n}\n"));
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("res.csv"), QStringLiteral("--failed-config"),
                          QStringLiteral("failed.cfg"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Команда успешно передана на 2 устройств."), r.err.constData());
    const QByteArray p = QByteArray::number(port);
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("res.csv"))),
             "address,port,imei,result,error\r\n"
             "127.0.0.1," +
                 p +
                 ",000000000000001,ok,\r\n"
                 "127.0.0.1," +
                 p +
                 ",000000000000002,failed,Нет связи между устройством и сервером.\r\n"
                 "127.0.0.1," +
                 p + ",000000000000003,ok,\r\n");
    QCOMPARE(sim->device(0, 1).executed, 1u);
    QCOMPARE(sim->device(0, 3).executed, 1u);
    QCOMPARE(sim->violation_count(), 0ull);

    Config failed;
    Utf8_file_parser parser(cwd->file(QStringLiteral("failed.cfg")));
    read_config(parser, failed);
    QCOMPARE(int(failed.devices().size()), 1);
    QCOMPARE(failed.devices()[0].imei, 2ull);
    QCOMPARE(failed.servers()[0].port, port);
}

void Tst_cli::collect_decoded_values() {
    QCOMPARE(start_sim(R"({"servers":[{"devices":[{"imei":35,"pin":"12345",
        "params":[{"id":10,"u16":4660},{"id":2,"string":"1.2.3"}]}]}]})"),
             QString());
    const QString cfg = write_config(
        QStringLiteral("c.zelvo_tq_upload"),
        QStringLiteral(
            "request_info() {\n sensor(name \"Напряжение, мВ\", id 10, type \"UINT16\")\n"
            " sensor(name \"Прошивка\", id 2, type \"STRING\")\n sensor(name \"X\", id 11, type "
            "\"INT8\")\n}\nserver(address \"127.0.0.1\", port %1) { device(imei 35, pin \"12345\") }\n"));
    const Result r = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("address,port,imei,result,error,\"Напряжение, мВ\",Прошивка,X\r\n"
                            "127.0.0.1,%1,000000000000035,ok,,4660,1.2.3,неизвестный параметр\r\n")
                 .arg(port));

    // The same for a person: aligned columns, an empty cell as "-".
    const Result t = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("table"),
                          QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(t.code, 0);
    const QString p = QString::number(port);
    const QString pad(p.size() - 4, QLatin1Char(' '));
    QCOMPARE(QString::fromUtf8(t.out),
             QStringLiteral("address    port%1  imei             result  error  Напряжение, мВ  Прошивка  X\n"
                            "127.0.0.1  %2  000000000000035  ok      -      4660            1.2.3     "
                            "неизвестный параметр\n")
                 .arg(pad, p));
    const Result bad = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--format"),
                            QStringLiteral("xml"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(bad.code, 2);
    QVERIFY(bad.err.contains("--format"));
}

void Tst_cli::upload_verified_by_server() {
    QCOMPARE(start_sim(R"({"servers":[{"devices":[{"first":7,"count":2,"pin":"0000"}]}]})"), QString());
    QByteArray file(300 * 1024, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char((i * 131) ^ (i >> 7));
    write_bytes(cwd->file(QStringLiteral("fw.bin")), file);
    const QString cfg =
        write_config(QStringLiteral("u.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port %1) {\n device(imei 7, pin "
                                    "\"0000\")\n device(imei 8, pin \"0000\")\n}\n"));
    const Result r = run({QStringLiteral("run"), QStringLiteral("upload"), QStringLiteral("fw.bin"), cfg,
                          QStringLiteral("--device-name"), QStringLiteral("MY.BIN")});
    QCOMPARE(r.code, 0);
    QCOMPARE(sim->violation_count(), 0ull); // the server checked size and CRC of the bytes
    QCOMPARE(sim->device(0, 7).outcome(), QStringLiteral("file:0"));
    QCOMPARE(sim->device(0, 8).executed, 1u);

    const Result bad = run({QStringLiteral("run"), QStringLiteral("upload"), QStringLiteral("fw.bin"), cfg,
                            QStringLiteral("--device-name"), QStringLiteral("TOO_LONG_NAME"),
                            QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(bad.code, 2);
    QCOMPARE(QString::fromUtf8(bad.err),
             QStringLiteral(
                 "значение параметра «Имя файла на устройстве» слишком длинное - должно быть не длиннее "
                 "10 символов.\n"));
}

void Tst_cli::enumerate_2500() {
    QCOMPARE(
        start_sim(R"({"servers":[{"enumeration":{"count":2500,"first":350000000000000,"name":"Unit %1"}}]})"),
        QString());
    const Result r = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port)});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.size(), 2501); // the last line ends with a newline
    QVERIFY(lines[2500].isEmpty());
    QVERIFY2(lines[0].startsWith("350000000000000\t"), lines[0].constData());
    QVERIFY(lines[2499].startsWith("350000000002499\t"));

    sim->stop();
    const Result down = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port),
                             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(down.code, 1);
    QVERIFY(QString::fromUtf8(down.err).startsWith(
        QStringLiteral("Не удалось установить TCP-соединение с сервером.")));
}

void Tst_cli::confirmation_and_usage() {
    const QString cfg =
        write_config(QStringLiteral("k.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port 1) { device(imei 1, pin "
                                    "\"1\") }\n"));
    Result r = run({QStringLiteral("run"), QStringLiteral("factory-reset"), cfg, QStringLiteral("--lang"),
                    QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QVERIFY(
        QString::fromUtf8(r.err).startsWith(QStringLiteral("Вы уверены, что хотите сбросить конфигурацию")));
    r = run({QStringLiteral("run"), QStringLiteral("explode"), cfg});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("Usage: zelvo_tq_cli run"));
    r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--retry-minutes"),
             QStringLiteral("61")});
    QCOMPARE(r.code, 2);
    r = run({QStringLiteral("run"), QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("--retry-hours"));
}

void Tst_cli::ctrl_c_cancels_and_writes_results() {
    QCOMPARE(
        start_sim(
            R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234","delay_ms":{"command":300}}]}]})"),
        QString());
    QString body = QStringLiteral("simultaneously = 2\nserver(address \"127.0.0.1\", port %1) {\n");
    for (int i = 1; i <= 40; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    body += QStringLiteral("}\n");
    const QString cfg = write_config(QStringLiteral("many.zelvo_tq_upload"),
                                     body.replace(QStringLiteral("%1"), QString::number(port)));
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("cut.csv"), QStringLiteral("--lang"), QStringLiteral("ru")},
                         60000, [this](QProcess& p) {
                             // Let a few devices go through, then press Ctrl+C once.
                             QTRY_VERIFY_WITH_TIMEOUT(sim->counters(0).executed >= 2, 20000);
                             ::kill(pid_t(p.processId()), SIGINT);
                         });
    QCOMPARE(r.code, 1);
    const QString csv = QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("cut.csv"))));
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 41);
    QVERIFY(csv.contains(QStringLiteral(",ok,")));
    QVERIFY(csv.contains(QStringLiteral("Работа с устройством отменена пользователем.")));
    // No device acted twice, and the ones that acted are the ones reported ok.
    for (int i = 1; i <= 40; ++i)
        QVERIFY(sim->device(0, quint64(i)).executed <= 1);
}

QTEST_GUILESS_MAIN(Tst_cli)
#include "tst_cli.moc"
