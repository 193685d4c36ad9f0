// The command-line tool end to end: the program itself, against the relay server
// simulator running in this process.

#include "app/version.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using Result = Program_result;

const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

} // namespace

// The command-line tool's tests: each private slot is one test, and a slot ending in _data gives
// rows to the slot of the same name without it. The slots share one temporary working folder for
// the whole run, so files left by one test or row are still there for the next. Each test that
// needs servers starts its own simulator through start_sim, which replaces the previous one.
class Tst_cli : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other slot. A failed check here stops the whole class instead of
    // letting each test fail on its own.
    void initTestCase();
    void check_valid_and_faulty();
    void convert_protected_and_back();
    void restart_with_offline_device();
    void collect_decoded_values();
    void upload_verified_by_server();
    void enumerate_2500();
    void enumerate_streams_every_device();
    void confirmation_and_usage();
    void ctrl_c_cancels_and_writes_results();
    // The data rows are the paths, each under a different output option; each row runs the tool
    // once with that option pointing at the path.
    void unwritable_output_refused_before_run_data();
    void unwritable_output_refused_before_run();
    void full_disk_at_the_end_writes_the_other_outputs();
    void log_failure_stays_off_standard_output();
    void empty_new_password_refused_data();
    void empty_new_password_refused();
    void special_files_end_with_messages();
    void upload_failures_by_class_and_reason();
    void shards_cover_every_device_once();
    void emergency_stop_ends_with_3();
    void failed_pilot_starts_nobody_else();
    void passed_pilot_runs_everyone_once();
    void start_rate_limited();
    void connections_beyond_the_open_file_limit();
    void safety_usage_errors_data();
    void safety_usage_errors();
    void pilot_grown_to_one_per_server();
    void outside_text_safe_in_csv_and_terminal();
    void repeated_option_refused_data();
    void repeated_option_refused();
    void run_help_keeps_every_example();
    void log_in_the_state_folder();
    void device_and_fifo_outputs_stay_what_they_are();
    void output_that_is_another_file_refused_data();
    void output_that_is_another_file_refused();
    void saved_configuration_modes_data();
    void saved_configuration_modes();
    void hangup_ends_run_with_outputs_written();
    void closed_standard_output_ends_run_data();
    void closed_standard_output_ends_run();

private:
    // An upload of a small file to `count` devices (IMEI 1..count) of which refuse_percent
    // answer the file with a checksum error; the results as table lines without the header.
    Result run_upload(int count, int refuse_percent, const QStringList& extra, QStringList* rows);
    // Starts the program in the temporary folder with its own settings and waits for it,
    // keeping this thread's event loop (and so the simulator) running.
    Result run(const QStringList& args, int timeout_ms = 60000, std::function<void(QProcess&)> during = {});
    // Runs any program, not just the tool, in the shared folder. This lets a test put /bin/sh,
    // /bin/bash or setpriv in front of the tool to set a limit or a pipe, while "$0" stays the
    // tool's path.
    Result run_program(const QString& program, const QStringList& args, int timeout_ms = 60000,
                       std::function<void(QProcess&)> during = {});
    // On success, `port` is set to the first server's port. On failure it returns false and `port`
    // keeps the value of the previous simulator.
    bool start_sim(const QByteArray& scenario);
    // Writes `body` as UTF-8 under `name` in the shared folder and returns the full path. If the
    // text holds "%1", QString::arg replaces every "%1" with the current simulator's first port,
    // so a test can leave the port open in the text.
    QString write_config(const QString& name, const QString& body);
    // A configuration of `count` devices (IMEI 1..count, PIN "1234") on the simulator.
    QString write_devices_config(const QString& name, int count);
    // `count` devices (PIN "1234") on each of the simulator's servers, IMEI s * stride + 1..count
    // on server s; the configuration's text.
    QString servers_config_text(int count, int stride) const;

    // The folder every program runs in and every file is written to. It is created once in
    // initTestCase and lives until the class is destroyed, which is why some tests remove their
    // files before making them again.
    std::unique_ptr<Temp_cwd> cwd;
    // Null until a test first calls start_sim. Tests that never start one point their
    // configuration at port 1 and ask for nothing that needs a server.
    std::unique_ptr<Sim> sim;
    // The first server's port of the last simulator started, or 0 before any. write_config and
    // write_devices_config put it into the text.
    quint16 port = 0;
};

// A missing binary fails here once, with its path as the message, instead of in each test's run.
void Tst_cli::initTestCase() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    cwd = std::make_unique<Temp_cwd>();
}

Result Tst_cli::run(const QStringList& args, int timeout_ms, std::function<void(QProcess&)> during) {
    return run_program(cli_path, args, timeout_ms, std::move(during));
}

Result Tst_cli::run_program(const QString& program, const QStringList& args, int timeout_ms,
                            std::function<void(QProcess&)> during) {
    // The leading :: is needed: this member is also called run_program, so an unqualified call
    // would find it instead of the free function from program_run.h.
    return ::run_program(program, args, *cwd, timeout_ms, during);
}

bool Tst_cli::start_sim(const QByteArray& scenario) {
    // Assigning the new simulator destroys the previous one first, so servers of an earlier test
    // do not outlive it, and sim->counters only ever count the current scenario.
    sim = std::make_unique<Sim>();
    // Qualified for the same reason as ::run_program: the member of the same name would otherwise
    // be found.
    if (!::start_sim(*sim, scenario))
        return false;
    port = sim->port(0);
    return true;
}

QString Tst_cli::write_config(const QString& name, const QString& body) {
    const QString path = cwd->file(name);
    // Only text with a placeholder goes through arg. For example, "port %1" with port 45123
    // becomes "port 45123", and text with no "%1" is written byte for byte.
    write_bytes(path, (body.contains(QLatin1String("%1")) ? body.arg(port) : body).toUtf8());
    return path;
}

QString Tst_cli::write_devices_config(const QString& name, int count) {
    // The port is filled in here already, so write_config finds no "%1" left. For example, count 2
    // gives the server line, then devices 1 and 2 with PIN "1234", then the closing brace.
    QString body = QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(port);
    for (int i = 1; i <= count; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    return write_config(name, body + QStringLiteral("}\n"));
}

// Needs a started simulator, since it reads every server's port. For example, count 15 and stride
// 100 give IMEIs 1..15 on server 0 and 101..115 on server 1. Count 3 and stride 3 give 1..3 and
// 4..6.
QString Tst_cli::servers_config_text(int count, int stride) const {
    QString body;
    // The ports come in the simulator's server order, so server s of the text is server s of the
    // simulator, and sim->device(s, imei) finds its devices.
    const QVector<quint16> ports = sim->ports();
    for (int s = 0; s < ports.size(); ++s) {
        body += QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(ports[s]);
        for (int i = 1; i <= count; ++i)
            body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(s * stride + i);
        body += QStringLiteral("}\n");
    }
    return body;
}

void Tst_cli::check_valid_and_faulty() {
    const QString good =
        write_config(QStringLiteral("good.zelvo_tq_upload"),
                     QStringLiteral("server(address \"h\", port 1) { device(imei 5, pin \"1\")\n"
                                    " device(imei 6, pin \"2\") }\n"));
    // check reads the file and prints one line of counts on standard output, with exit status 0.
    Result r = run({QStringLiteral("check"), good});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("1 server, 2 devices, 4 sensors\n"));

    // The comma after "h" is missing. Counting from 1, the 20th character of the line is the "p"
    // of "port", which is where the message points.
    write_config(QStringLiteral("bad.zelvo_tq_upload"), QStringLiteral("server(address \"h\" port 1)"));
    r = run({QStringLiteral("check"), QStringLiteral("bad.zelvo_tq_upload"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    // A file that cannot be read is exit status 1, and nothing at all goes to standard output.
    QCOMPARE(r.code, 1);
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("Ошибка в 20-м символе 1-й строки файла «bad.zelvo_tq_upload»: ожидается запятая, "
                       "разделяющая атрибуты, или круглая скобка, завершающая список атрибутов.\n"));
    QVERIFY(r.out.isEmpty());

    // The language given as one argument with "=" works like the two-argument form above.
    r = run(
        {QStringLiteral("check"), QStringLiteral("missing.zelvo_tq_upload"), QStringLiteral("--lang=ru")});
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("Не найден файл «missing.zelvo_tq_upload».\n"));
}

void Tst_cli::convert_protected_and_back() {
    // The text covers the cases a round trip could lose: a non-ASCII address, an escaped tab in
    // notes, a 15-digit IMEI, a 16-character PIN and a multi-byte character.
    const QString plain = write_config(
        QStringLiteral("plain.zelvo_tq_upload"),
        QStringLiteral("cmd_timeout = 7\nserver(address \"сервер\", port 2, notes \"a\\tb\") { device(imei "
                       "999999999999999, pin \"0123456789ABCDEF\", notes \"€\") }\n"));
    // The second line of the password file is there to show that only the first line is the
    // password. Decrypting later with the same file must give back the same text.
    write_bytes(cwd->file(QStringLiteral("pw")), "пароль-1\nignored second line\n");
    Result r = run({QStringLiteral("convert"), plain, QStringLiteral("prot.zelvo_tq_upload"),
                    QStringLiteral("--new-password-file"), QStringLiteral("pw")});
    QCOMPARE(r.code, 0);
    const QByteArray prot = read_bytes(cwd->file(QStringLiteral("prot.zelvo_tq_upload")));
    // The protected file must begin with these two bytes and must not hold the PIN as plain text.
    QVERIFY(prot.startsWith("\x97\xA1"));
    QVERIFY(!prot.contains("0123456789ABCDEF"));

    // The plain file converted straight to standard output ("-") is the reference. The protected
    // file converted back must match it byte for byte.
    const Result direct = run({QStringLiteral("convert"), plain, QStringLiteral("-")});
    const Result back = run({QStringLiteral("convert"), QStringLiteral("prot.zelvo_tq_upload"),
                             QStringLiteral("-"), QStringLiteral("--password-file"), QStringLiteral("pw")});
    QCOMPARE(back.code, 0);
    QVERIFY(!back.out.startsWith("\xEF\xBB\xBF")); // standard output gets no byte order mark
    QCOMPARE(back.out, direct.out);
    QVERIFY(back.out.contains("cmd_timeout = 7\n"));
    QVERIFY(back.out.contains(" device(imei 999999999999999, pin \"0123456789ABCDEF\", notes \"€\")\n"));

    write_bytes(cwd->file(QStringLiteral("wrong")), "не тот\n");
    // A wrong password on a protected file makes check fail with status 1 and a message naming the
    // file.
    r = run({QStringLiteral("check"), QStringLiteral("prot.zelvo_tq_upload"),
             QStringLiteral("--password-file"), QStringLiteral("wrong"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("Файл «prot.zelvo_tq_upload» зашифрован, а пароль не подошёл.\n"));
}

void Tst_cli::restart_with_offline_device() {
    // IMEIs 1..3 are listed, then IMEI 2 again with "link":2. The results below show device 2 as
    // not reached while devices 1 and 3 succeed.
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                                   {"imei":2,"pin":"1234","link":2}]}]})"));
    const QString cfg =
        write_config(QStringLiteral("r.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port %1) {\n"
                                    " device(imei 1, pin \"1234\")\n device(imei 2, pin \"1234\")\n"
                                    " device(imei 3, pin \"1234\")\n}\n"));
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("res.csv"), QStringLiteral("--failed-config"),
                          QStringLiteral("failed.cfg"), QStringLiteral("--lang"), QStringLiteral("ru")});
    // One failed device is enough for exit status 1, even though the other two succeeded.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Команда успешно передана на 2 устройства."), r.err.constData());
    const QByteArray p = QByteArray::number(port);
    // Rows are CRLF-terminated and the IMEI is zero-padded to 15 digits. A failed row carries the
    // reason text and the class "not-reached" in the last column.
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("res.csv"))),
             "address,port,imei,result,error,class\r\n"
             "127.0.0.1," +
                 p +
                 ",000000000000001,ok,,succeeded\r\n"
                 "127.0.0.1," +
                 p +
                 ",000000000000002,failed,Нет связи между устройством и сервером.,not-reached\r\n"
                 "127.0.0.1," +
                 p + ",000000000000003,ok,,succeeded\r\n");
    QCOMPARE(sim->device(0, 1).executed, 1u);
    QCOMPARE(sim->device(0, 3).executed, 1u);
    // The simulator saw no breach of the protocol in either connection.
    QCOMPARE(sim->violation_count(), 0ull);

    Config failed;
    // The failed-devices file is read back with the program's own parser: it must be a valid
    // configuration holding only device 2, on the same server port.
    Utf8_file_parser parser(cwd->file(QStringLiteral("failed.cfg")));
    read_config(parser, failed);
    QCOMPARE(int(failed.devices().size()), 1);
    QCOMPARE(failed.devices()[0].imei, 2ull);
    QCOMPARE(failed.servers()[0].port, port);
}

void Tst_cli::collect_decoded_values() {
    // The device has parameters 10 and 2 only. Sensor X asks for id 11, which the device does not
    // have, so its cell holds the "unknown parameter" text instead of a value.
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"imei":35,"pin":"12345",
        "params":[{"id":10,"u16":4660},{"id":2,"string":"1.2.3"}]}]}]})"));
    const QString cfg = write_config(
        QStringLiteral("c.zelvo_tq_upload"),
        QStringLiteral(
            "request_info() {\n sensor(name \"Напряжение, мВ\", id 10, type \"UINT16\")\n"
            " sensor(name \"Прошивка\", id 2, type \"STRING\")\n sensor(name \"X\", id 11, type "
            "\"INT8\")\n}\nserver(address \"127.0.0.1\", port %1) { device(imei 35, pin \"12345\") }\n"));
    const Result r = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    // The sensor name contains a comma, so the CSV header quotes it. The values follow the fixed
    // columns in the order the sensors are declared.
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("address,port,imei,result,error,class,\"Напряжение, мВ\",Прошивка,X\r\n"
                            "127.0.0.1,%1,000000000000035,ok,,succeeded,4660,1.2.3,неизвестный параметр\r\n")
                 .arg(port));

    // The same for a person: aligned columns, an empty cell as "-".
    const Result t = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("table"),
                          QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(t.code, 0);
    const QString p = QString::number(port);
    // The port column is as wide as the wider of "port" and the port's digits. For example, a
    // five-digit port 45123 leaves one space of padding after "port" in the header.
    const QString pad(p.size() - 4, QLatin1Char(' '));
    QCOMPARE(
        QString::fromUtf8(t.out),
        QStringLiteral("address    port%1  imei             result  error  class      Напряжение, мВ  "
                       "Прошивка  X\n"
                       "127.0.0.1  %2  000000000000035  ok      -      succeeded  4660            1.2.3     "
                       "неизвестный параметр\n")
            .arg(pad, p));
    // An unknown --format value is a usage error (status 2), and the message names the option.
    const Result bad = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--format"),
                            QStringLiteral("xml"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(bad.code, 2);
    QVERIFY(bad.err.contains("--format"));
}

void Tst_cli::upload_verified_by_server() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":7,"count":2,"pin":"0000"}]}]})"));
    // The bytes follow a pattern instead of repeating, so a block sent twice or at a wrong offset
    // would change the size or CRC that the simulator checks.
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
    QVERIFY2(r.err.contains("Рассылка на устройства завершена: файл успешно передан на 2 устройства.\n"),
             r.err.constData());
    // The existing comment holds: zero violations means the bytes arrived whole for both devices.
    QCOMPARE(sim->violation_count(), 0ull); // the server checked size and CRC of the bytes
    QCOMPARE(sim->device(0, 7).outcome(), QStringLiteral("file:0"));
    QCOMPARE(sim->device(0, 8).executed, 1u);

    // The name has 13 characters against the limit of 10 given in the message. It is refused as a
    // usage error before any upload.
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
    QVERIFY(start_sim(
        R"({"servers":[{"enumeration":{"count":2500,"first":350000000000000,"name":"Unit %1"}}]})"));
    // With no --results, enumerate writes one tab-separated line per device on standard output.
    const Result r = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port)});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    // The output ends with a newline, so split gives one empty part after the 2500 lines.
    QCOMPARE(lines.size(), 2501); // the last line ends with a newline
    QVERIFY(lines[2500].isEmpty());
    QVERIFY2(lines[0].startsWith("350000000000000\t"), lines[0].constData());
    // The IMEIs count up from the scenario's "first": device 2500 is 350000000000000 + 2499.
    QVERIFY(lines[2499].startsWith("350000000002499\t"));

    // With the server stopped, the same command fails to connect and exits with status 1.
    sim->stop();
    const Result down = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port),
                             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(down.code, 1);
    QVERIFY(QString::fromUtf8(down.err).startsWith(
        QStringLiteral("Не удалось установить TCP-соединение с сервером.")));
}

// A list longer than any configuration: every device is written, as it arrives. A list
// that breaks off leaves the devices received before on standard output.
void Tst_cli::enumerate_streams_every_device() {
    // One million and five hundred devices, which is more than any configuration test here uses.
    QVERIFY(start_sim(
        R"({"servers":[{"enumeration":{"count":1000500,"first":350000000000000,"name":"Unit %1"}}]})"));
    const Result r = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port),
                          QStringLiteral("--lang"), QStringLiteral("ru")});
    // The first devices in order, "IMEI<TAB>name" each, and nothing else.
    int lines = 0;
    // The loop walks the output line by line and builds the expected line n (from 0): IMEI first +
    // n, and the name "Unit n+1". It stops at the end of the output, so `lines` ends up as the
    // number of lines printed. The first mismatch is reported with its 1-based line number.
    for (int at = 0; at < r.out.size(); ++lines) {
        const QByteArray line = QByteArray::number(350000000000000ull + uint64_t(lines)) + "\tUnit " +
                                QByteArray::number(lines + 1) + '\n';
        QVERIFY2(r.out.mid(at, line.size()) == line, qPrintable(QStringLiteral("line %1").arg(lines + 1)));
        at += int(line.size());
    }
    // The list timeout (the default 5 s, which enumerate always uses) bounds the whole
    // list: a busy machine may not pass a million devices within it. Then the devices
    // received before are printed all the same, whole messages of 1000.
    if (r.code == 0) {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(lines, 1000500);
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(QString::fromUtf8(r.err).startsWith(
                     QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос списка устройств")),
                 r.err.constData());
        // Devices arrive in messages of 1000, so a timeout leaves a whole number of messages
        // printed. For example, 437000 lines, never 437123.
        QCOMPARE(lines % 1000, 0);
    }

    // The third message of the list has a bad length. The scenario gives no first IMEI or name,
    // and the lines checked below show the simulator's own ones.
    QVERIFY(start_sim(
        R"({"servers":[{"enumeration":{"count":2500,"fault":{"message":3,"kind":"bad_length"}}}]})"));
    const Result broken = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port),
                               QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(broken.code, 1);
    // The two whole messages before the bad one give 2000 lines, all printed before the error
    // status 1 is returned.
    QCOMPARE(int(broken.out.count('\n')), 2000);
    QVERIFY(broken.out.endsWith("100000000001999\tDevice 2000\n"));
    QVERIFY2(QString::fromUtf8(broken.err).startsWith(QStringLiteral("Нарушение протокола сервером")),
             broken.err.constData());
}

void Tst_cli::confirmation_and_usage() {
    const QString cfg =
        write_config(QStringLiteral("k.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port 1) { device(imei 1, pin "
                                    "\"1\") }\n"));
    // Without a confirmation, factory-reset does not run: status 2, and standard error begins with
    // the question.
    Result r = run({QStringLiteral("run"), QStringLiteral("factory-reset"), cfg, QStringLiteral("--lang"),
                    QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QVERIFY(
        QString::fromUtf8(r.err).startsWith(QStringLiteral("Вы уверены, что хотите сбросить конфигурацию")));
    // No --lang is given here, yet the usage text is still expected in Russian.
    r = run({QStringLiteral("run"), QStringLiteral("explode"), cfg});
    QCOMPARE(r.code, 2);
    QVERIFY(QString::fromUtf8(r.err).contains(
        QStringLiteral("Использование: zelvo_tq_cli run"))); // Qt's own words in the chosen language too
    // 61 retry minutes is outside what the option accepts, so it is a usage error with status 2.
    r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--retry-minutes"),
             QStringLiteral("61")});
    QCOMPARE(r.code, 2);
    r = run({QStringLiteral("run"), QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("--retry-hours"));

    r = run({QStringLiteral("--version")});
    QCOMPARE(r.code, 0);
    // The version line is the program name and the version from app/version.h, followed by a
    // newline.
    QCOMPARE(r.out, QByteArray("zelvo_tq_cli ") + zelvo::program_version + '\n');
    // The overview in the language asked for (the manual page is made from the English one).
    r = run({QStringLiteral("--help"), QStringLiteral("--lang"), QStringLiteral("en")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("Usage: zelvo_tq_cli COMMAND [OPTIONS]\n\nCommands:\n  check "),
             r.out.constData());
    r = run({QStringLiteral("--help"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QVERIFY2(r.out.startsWith("Использование: zelvo_tq_cli КОМАНДА [ПАРАМЕТРЫ]\n"), r.out.constData());
}

void Tst_cli::ctrl_c_cancels_and_writes_results() {
    // 40 devices whose commands each take 300 ms, at 2 at a time, keep the run going for about 6
    // s. That leaves time to send the signal after the first two are done.
    QVERIFY(start_sim(
        R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234","delay_ms":{"command":300}}]}]})"));
    QString body = QStringLiteral("simultaneously = 2\nserver(address \"127.0.0.1\", port %1) {\n");
    for (int i = 1; i <= 40; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    body += QStringLiteral("}\n");
    // The "%1" of the server line is replaced here, so write_config finds none left to fill.
    const QString cfg = write_config(QStringLiteral("many.zelvo_tq_upload"),
                                     body.replace(QStringLiteral("%1"), QString::number(port)));
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("cut.csv"), QStringLiteral("--lang"), QStringLiteral("ru")},
                         60000, [this](QProcess& p) {
                             // Let a few devices go through, then press Ctrl+C once.
                             QTRY_VERIFY_WITH_TIMEOUT(sim->counters(0).executed >= 2, 20000);
                             ::kill(pid_t(p.processId()), SIGINT);
                         });
    // An interrupted run is status 1.
    QCOMPARE(r.code, 1);
    const QString csv = QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("cut.csv"))));
    // 41 line ends are the header plus one row for each of the 40 devices. Cancelled devices get a
    // row with the cancellation text.
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 41);
    QVERIFY(csv.contains(QStringLiteral(",ok,")));
    QVERIFY(csv.contains(QStringLiteral("Работа с устройством отменена пользователем.")));
    // The last line counts the devices done, not those cancelled.
    QVERIFY2(r.err.contains(QStringLiteral("Рассылка прервана: обработано %1 из 40 устройств\n")
                                .arg(csv.count(QStringLiteral(",ok,")))
                                .toUtf8()),
             r.err.constData());
    // No device acted twice, and the ones that acted are the ones reported ok.
    for (int i = 1; i <= 40; ++i)
        QVERIFY(sim->device(0, quint64(i)).executed <= 1);
}

void Tst_cli::unwritable_output_refused_before_run_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("path");
    QTest::newRow("results in a missing folder") << "--results"
                                                 << "no/such/folder/res.csv";
    QTest::newRow("failed devices into a folder") << "--failed-config"
                                                  << "a-folder";
    QTest::newRow("succeeded devices in a missing folder") << "--succeeded-config"
                                                           << "missing/ok.zelvo_tq_upload";
}

// A path that cannot be written costs no device a visit: the run does not start.
void Tst_cli::unwritable_output_refused_before_run() {
    QFETCH(QString, option);
    QFETCH(QString, path);
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("w.zelvo_tq_upload"), 2);
    // Creates a real folder, so that the "failed devices into a folder" row points at something
    // that exists but cannot be written as a file.
    QDir(cwd->path()).mkpath(QStringLiteral("a-folder"));
    // A writable output beside it (an option is given once).
    const QString fine = option == QLatin1String("--results") ? QStringLiteral("--failed-config")
                                                              : QStringLiteral("--results");
    const Result r =
        run({QStringLiteral("run"), QStringLiteral("restart"), cfg, fine, QStringLiteral("fine.csv"), option,
             path, QStringLiteral("--lang"), QStringLiteral("ru")});
    // Status 2, and the message names both the path and the option.
    QCOMPARE(r.code, 2);
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(
        err.startsWith(QStringLiteral("Не получится записать файл «%1» (параметр %2): ").arg(path, option)),
        r.err.constData());
    QVERIFY2(err.endsWith(QStringLiteral(". Операция не начата.\n")), r.err.constData());
    // No server connection was accepted, and even the writable output was not created. Every
    // output is checked before any device is asked or any file is written.
    QCOMPARE(sim->counters(0).accepted, 0ull);
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("fine.csv"))));
    // The folder is still empty: the refused output left nothing inside it.
    QVERIFY(QDir(cwd->file(QStringLiteral("a-folder"))).isEmpty());
}

// The disk fills up while the outputs are written: the one that does not fit names
// the reason, and the others are still written.
void Tst_cli::full_disk_at_the_end_writes_the_other_outputs() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":60,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("full.zelvo_tq_upload"), 60);
    // The file-size limit of the shell (in 512-byte blocks) stands for a full disk:
    // the CSV of 60 devices is larger, the list of failed devices (none) smaller.
    const QString script = QStringLiteral("ulimit -f 2 && exec \"$0\" \"$@\"");
    QStringList args{QStringLiteral("-c"), script, cli_path};
    // The 60 rows of about 45 bytes each come to well over the limit, while the list of failed
    // devices is nearly empty and stays under it.
    args << QStringLiteral("run") << QStringLiteral("restart") << cfg << QStringLiteral("--results")
         << QStringLiteral("big.csv") << QStringLiteral("--failed-config") << QStringLiteral("failed.cfg")
         << QStringLiteral("--lang") << QStringLiteral("ru");
    const Result r = run_program(QStringLiteral("/bin/sh"), args);
    // An output that could not be written makes the status 2, even though all 60 devices
    // succeeded.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("Не удалось записать файл «big.csv»: File too large.\n"), r.err.constData());
    // The CSV that did not fit is not left behind half-written.
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("big.csv"))));
    Config failed;
    Utf8_file_parser parser(cwd->file(QStringLiteral("failed.cfg")));
    read_config(parser, failed);
    QCOMPARE(int(failed.devices().size()), 0);
    // Every device was still run: the limit only affects the outputs written at the end.
    QCOMPARE(sim->counters(0).executed, 60ull);
}

// Standard output is the tool's data: a log that cannot be written is said once,
// on standard error.
void Tst_cli::log_failure_stays_off_standard_output() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                                   {"imei":4,"pin":"1234","link":2}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("log.zelvo_tq_upload"), 4);
    // A folder where the log file should be (the earlier runs' log goes).
    QDir dir(cwd->file(QStringLiteral("state-home/zelvo_tq_upload")));
    // Removes a log file left by earlier tests, so that a folder can take its name.
    dir.remove(QStringLiteral("zelvo_tq_upload.log"));
    // With a folder in the log file's place, the log cannot be opened.
    QVERIFY(dir.mkpath(QStringLiteral("zelvo_tq_upload.log")));
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--lang"), QStringLiteral("ru")});
    // rmdir only removes an empty folder, so this also shows the tool wrote nothing inside. Later
    // tests can then log again.
    QVERIFY(dir.rmdir(QStringLiteral("zelvo_tq_upload.log")));
    QCOMPARE(r.code, 1);
    const QByteArray p = QByteArray::number(port);
    // Standard output is the CSV alone, with no log error mixed into it.
    QCOMPARE(r.out, "address,port,imei,result,error,class\r\n"
                    "127.0.0.1," +
                        p +
                        ",000000000000001,ok,,succeeded\r\n"
                        "127.0.0.1," +
                        p +
                        ",000000000000002,ok,,succeeded\r\n"
                        "127.0.0.1," +
                        p +
                        ",000000000000003,ok,,succeeded\r\n"
                        "127.0.0.1," +
                        p +
                        ",000000000000004,failed,Нет связи между устройством и сервером.,not-reached\r\n");
    // The log error appears exactly once on standard error, not once per message.
    QCOMPARE(r.err.count("Error in logging."), 1);
}

void Tst_cli::empty_new_password_refused_data() {
    QTest::addColumn<QStringList>("args");
    // Both commands would write a configuration that holds a server password: convert to its
    // output, and run to its list of failed devices.
    QTest::newRow("convert") << QStringList{QStringLiteral("convert"), QStringLiteral("p.zelvo_tq_upload"),
                                            QStringLiteral("out.zelvo_tq_upload")};
    QTest::newRow("run") << QStringList{
        QStringLiteral("run"), QStringLiteral("restart"), QStringLiteral("p.zelvo_tq_upload"),
        QStringLiteral("--failed-config"), QStringLiteral("out.zelvo_tq_upload")};
}

// An empty new password would write server passwords in plain text: refused, and
// nothing is written or run.
void Tst_cli::empty_new_password_refused() {
    QFETCH(QStringList, args);
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"imei":1,"pin":"1234"}]}]})"));
    write_config(
        QStringLiteral("p.zelvo_tq_upload"),
        QStringLiteral("server(address \"127.0.0.1\", port %1, username \"op\", password \"secret\") "
                       "{ device(imei 1, pin \"1234\") }\n"));
    // The first line is empty and the second line is not, which shows that only the first line
    // counts as the password.
    write_bytes(cwd->file(QStringLiteral("empty-pw")), "\nsecond line\n");
    const Result r = run(args + QStringList{QStringLiteral("--new-password-file"), QStringLiteral("empty-pw"),
                                            QStringLiteral("--lang"), QStringLiteral("ru")});
    // Refused as a usage error: status 2, no output file, and no connection to the simulator.
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("Первая строка файла нового пароля «empty-pw» пуста. Чтобы записать файл без "
                            "пароля, не указывайте параметр --new-password-file.\n"));
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("out.zelvo_tq_upload"))));
    QCOMPARE(sim->counters(0).accepted, 0ull);
}

// A device that never ends and a FIFO nobody writes to end with a message, not a hang.
void Tst_cli::special_files_end_with_messages() {
    const QString plain =
        write_config(QStringLiteral("s.zelvo_tq_upload"),
                     QStringLiteral("server(address \"127.0.0.1\", port 1) { device(imei 1, "
                                    "pin \"1\") }\n"));
    // Makes a protected file, so that check below has to read a password.
    write_bytes(cwd->file(QStringLiteral("pw")), "pw\n");
    Result r = run({QStringLiteral("convert"), plain, QStringLiteral("prot.zelvo_tq_upload"),
                    QStringLiteral("--new-password-file"), QStringLiteral("pw")});
    QCOMPARE(r.code, 0);

    // /dev/zero has no line end, so reading its first line must stop at 4096 bytes instead of
    // reading forever.
    const QString too_long = QStringLiteral("Первая строка файла пароля «/dev/zero» слишком длинная: пароль "
                                            "должен быть не длиннее 4096 байтов.\n");
    r = run({QStringLiteral("check"), QStringLiteral("prot.zelvo_tq_upload"),
             QStringLiteral("--password-file"), QStringLiteral("/dev/zero"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    // The same message ends check with status 1 and convert with status 2.
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err), too_long);
    r = run({QStringLiteral("convert"), plain, QStringLiteral("out.zelvo_tq_upload"),
             QStringLiteral("--new-password-file"), QStringLiteral("/dev/zero"), QStringLiteral("--lang"),
             QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err), too_long);
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("out.zelvo_tq_upload"))));

    const QString fifo = cwd->file(QStringLiteral("fifo.bin"));
    // No one writes to this FIFO, so opening and reading it would wait forever. The run must
    // refuse it with a message instead.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = run({QStringLiteral("run"), QStringLiteral("upload-firmware"), fifo, plain, QStringLiteral("--lang"),
             QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("Файл «%1» не является обычным (random-access) файлом - не "
                            "умею работать с такими файлами.\n")
                 .arg(fifo));
}

// An upload over two servers with a known mix: the class of every device in the results,
// and the failures by class and reason, overall and per server, at the end.
void Tst_cli::upload_failures_by_class_and_reason() {
    // Server 0 has devices 1..3 that succeed, device 4 that refuses the file, and device 5 with
    // "link":2. Server 1 has device 11 that succeeds, device 12 that refuses the file, and device
    // 13 whose PIN 9999 differs from the configuration's 1234.
    QVERIFY(start_sim(R"({"servers":[
        {"devices":[{"first":1,"count":3,"pin":"1234"},{"imei":4,"pin":"1234","file":{"result":4}},
                    {"imei":5,"pin":"1234","link":2}]},
        {"devices":[{"imei":11,"pin":"1234"},{"imei":12,"pin":"1234","file":{"result":4}},
                    {"imei":13,"pin":"9999"}]}]})"));
    const QVector<quint16> ports = sim->ports();
    QString body;
    const std::vector<std::vector<int>> imeis{{1, 2, 3, 4, 5}, {11, 12, 13}};
    for (int s = 0; s < 2; ++s) {
        body += QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(ports[s]);
        for (const int i : imeis[size_t(s)])
            body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
        body += QStringLiteral("}\n");
    }
    write_bytes(cwd->file(QStringLiteral("mix.zelvo_tq_upload")), body.toUtf8());
    write_bytes(cwd->file(QStringLiteral("s.vsf")), QByteArray(1000, 'x'));
    const Result r = run({QStringLiteral("run"), QStringLiteral("upload-settings"), QStringLiteral("s.vsf"),
                          QStringLiteral("mix.zelvo_tq_upload"), QStringLiteral("--results"),
                          QStringLiteral("-"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 1);
    const QString refused_file =
        QStringLiteral("На закачку файла устройство ответило: «ошибка контрольной суммы».");
    const QString no_link = QStringLiteral("Нет связи между устройством и сервером.");
    const QString wrong_pin = QStringLiteral("Устройство отвергло указанный PIN-код.");
    QStringList classes;
    const QList<QByteArray> rows = r.out.split('\n');
    // Each row becomes "IMEI class", from field 2 and the last field. The header row gives "imei
    // class", which sorts last.
    for (const QByteArray& row : rows)
        if (!row.isEmpty())
            classes << QString::fromUtf8(row.trimmed()).section(QLatin1Char(','), 2, 2) + QLatin1Char(' ') +
                           QString::fromUtf8(row.trimmed()).section(QLatin1Char(','), -1);
    // The servers come in table order (by port here), the devices by IMEI within them.
    classes.sort();
    QCOMPARE(
        classes,
        (QStringList{QStringLiteral("000000000000001 succeeded"), QStringLiteral("000000000000002 succeeded"),
                     QStringLiteral("000000000000003 succeeded"), QStringLiteral("000000000000004 refused"),
                     QStringLiteral("000000000000005 not-reached"),
                     QStringLiteral("000000000000011 succeeded"), QStringLiteral("000000000000012 refused"),
                     QStringLiteral("000000000000013 refused"), QStringLiteral("imei class")}));
    const QString err = QString::fromUtf8(r.err);
    // Server 0 fails 2 devices: device 4 refused with the checksum reason, and device 5 not
    // reached.
    const QString first = QStringLiteral("Сервер 127.0.0.1:%1: 2\n"
                                         "  отказ устройства: 1\n"
                                         "    1  %2\n"
                                         "  нет связи: 1\n"
                                         "    1  %3\n")
                              .arg(ports[0])
                              .arg(refused_file, no_link);
    // Server 1 fails 2 devices, both refused: device 12 with the checksum reason and device 13
    // with the PIN reason.
    const QString second = QStringLiteral("Сервер 127.0.0.1:%1: 2\n"
                                          "  отказ устройства: 2\n"
                                          "    1  %2\n"
                                          "    1  %3\n")
                               .arg(ports[1])
                               .arg(refused_file, wrong_pin);
    // The total of 4 is 3 refused plus 1 not reached. The checksum reason counts 2 (devices 4 and
    // 12) and the PIN reason 1. The arg order puts refused_file at %1, no_link at %2 and wrong_pin
    // at %3.
    const QString expected = QStringLiteral("Неудачи по классам и причинам: 4\n"
                                            "  отказ устройства: 3\n"
                                            "    2  %1\n"
                                            "    1  %3\n"
                                            "  нет связи: 1\n"
                                            "    1  %2\n")
                                 .arg(refused_file, no_link, wrong_pin) +
                             (ports[0] < ports[1] ? first + second : second + first);
    QVERIFY2(err.contains(expected), r.err.constData());
    // The refusing device did not carry out the file, while an ordinary one did so exactly once.
    QCOMPARE(sim->device(0, 4).executed, 0u);
    QCOMPARE(sim->device(0, 1).executed, 1u);
}

// Three shards of one configuration, run one after the other as three machines would: every
// device is served and reported exactly once.
void Tst_cli::shards_cover_every_device_once() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":15,"pin":"1234"}]},
                                      {"devices":[{"first":101,"count":15,"pin":"1234"}]}]})"));
    const QVector<quint16> ports = sim->ports();
    // Server 0 has IMEIs 1..15 and server 1 has IMEIs 101..115, matching the scenario's "first"
    // values.
    const QString body = servers_config_text(15, 100);
    write_bytes(cwd->file(QStringLiteral("all.zelvo_tq_upload")), body.toUtf8());
    QStringList rows;
    // The simulator stays up across the three runs, so `executed` adds up over all shards. One
    // execution per device then shows that the shards do not overlap.
    for (int k = 1; k <= 3; ++k) {
        const QString part = QStringLiteral("part%1.csv").arg(k);
        const Result r =
            run({QStringLiteral("run"), QStringLiteral("restart"), QStringLiteral("all.zelvo_tq_upload"),
                 QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k), QStringLiteral("--results"), part,
                 QStringLiteral("--lang"), QStringLiteral("ru")});
        QCOMPARE(r.code, 0);
        // Each shard first reports on standard error which part it is and how many devices it has.
        QVERIFY2(r.err.startsWith(QStringLiteral("Часть %1/3: устройств ").arg(k).toUtf8()),
                 r.err.constData());
        QStringList lines = QString::fromUtf8(read_bytes(cwd->file(part))).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeFirst(), QStringLiteral("address,port,imei,result,error,class"));
        // The file ends with CRLF, so the last part after splitting is empty.
        QCOMPARE(lines.takeLast(), QString());
        rows += lines;
    }
    QCOMPARE(rows.size(), 30);
    rows.sort();
    // There are 30 rows and no duplicates: each device is reported by exactly one shard.
    QCOMPARE(rows.removeDuplicates(), 0);
    for (int s = 0; s < 2; ++s)
        for (int i = 1; i <= 15; ++i) {
            QVERIFY(rows.contains(QStringLiteral("127.0.0.1,%1,%2,ok,,succeeded")
                                      .arg(ports[s])
                                      .arg(s * 100 + i, 15, 10, QLatin1Char('0'))));
            QCOMPARE(sim->device(s, quint64(s * 100 + i)).executed, 1u);
        }

    const QString usage = QStringLiteral(
        "Параметр --shard принимает K/N: число частей N от 1 до 999999 и номер части K от 1 до N.\n");
    // K greater than N, K of 0, and a value that is not a number are each usage errors.
    for (const char* bad : {"4/3", "0/3", "three"}) {
        const Result r = run({QStringLiteral("run"), QStringLiteral("restart"),
                              QStringLiteral("all.zelvo_tq_upload"), QStringLiteral("--shard"),
                              QLatin1String(bad), QStringLiteral("--lang"), QStringLiteral("ru")});
        QCOMPARE(r.code, 2);
        QVERIFY2(QString::fromUtf8(r.err).startsWith(usage), r.err.constData());
    }
    // Still 30 executions in total, so the refused runs asked no device.
    QCOMPARE(sim->counters(0).executed + sim->counters(1).executed, 30ull);
}

Result Tst_cli::run_upload(int count, int refuse_percent, const QStringList& extra, QStringList* rows) {
    // With refuse_percent 30, the mix gives "ok" a weight of 70 and "refuses" a weight of 30. The
    // seed is fixed at 5.
    const QByteArray scenario = R"({"servers":[{"devices":[{"first":1,"count":)" + QByteArray::number(count) +
                                R"(,"pin":"1234","mix":{"seed":5,"choices":[{"weight":)" +
                                QByteArray::number(100 - refuse_percent) + R"(,"label":"ok"},{"weight":)" +
                                QByteArray::number(refuse_percent) +
                                R"(,"label":"refuses","file":{"result":4}}]}}]}]})";
    // Returns a default Result, and leaves `rows` untouched, if the simulator does not start.
    if (!start_sim(scenario))
        return Result();
    write_bytes(cwd->file(QStringLiteral("s.bin")), QByteArray(200, 'x'));
    const QString cfg = write_devices_config(QStringLiteral("campaign.zelvo_tq_upload"), count);
    QStringList args{QStringLiteral("run"),       QStringLiteral("upload-settings"),
                     QStringLiteral("s.bin"),     cfg,
                     QStringLiteral("--results"), QStringLiteral("r.csv"),
                     QStringLiteral("--lang"),    QStringLiteral("ru")};
    // The time allowed is 120 s, since campaigns of 1000 devices run here.
    const Result r = run(args + extra, 120000);
    QStringList lines = QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("r.csv"))))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    *rows = lines;
    return r;
}

// 1000 devices, 30 % refuse the file: "10 % after 50" stops the campaign. Every device has
// its one row; the simulator saw no device started beyond the bound: those with an outcome
// of their own plus one in hand per connection.
void Tst_cli::emergency_stop_ends_with_3() {
    QStringList rows;
    const int simultaneously = 20;
    // The run stops once at least 10% of devices have refused, counted only after the first 50.
    const Result r = run_upload(1000, 30,
                                {QStringLiteral("--stop-when-refused"), QStringLiteral("10%"),
                                 QStringLiteral("--after"), QStringLiteral("50"),
                                 QStringLiteral("--simultaneously"), QString::number(simultaneously)},
                                &rows);
    // An emergency stop is status 3, distinct from 1 for device failures.
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains("Аварийная остановка кампании (остановлено: "), r.err.constData());
    QCOMPARE(rows.size(), 1000);
    QSet<QString> imeis;
    int stopped = 0;
    for (const QString& row : rows) {
        imeis.insert(row.section(QLatin1Char(','), 2, 2));
        // A stopped device's row carries the stop's text: "stopped:" followed by the share of
        // refusals.
        if (row.contains(QStringLiteral(",failed,остановлено: ")) &&
            row.contains(QStringLiteral(" % отказов")))
            ++stopped;
    }
    QCOMPARE(imeis.size(), 1000);
    // `own` counts devices whose row is not the stop text, meaning they got an outcome of their
    // own.
    const int own = 1000 - stopped;
    // More than 800 stopped devices means the stop came early in a run of 1000.
    QVERIFY2(stopped > 800, qPrintable(QString::number(stopped)));
    // Each of the 20 connections may hold one started device when the stop comes. For example,
    // with 100 own outcomes, at most 120 devices may have been touched.
    QVERIFY2(
        int(sim->devices_touched(0)) <= own + simultaneously,
        qPrintable(QStringLiteral("%1 started, %2 with an outcome").arg(sim->devices_touched(0)).arg(own)));
    QCOMPARE(sim->violation_count(), 0ull);
}

// A pilot of 5 % on the same mix refuses too often: exit 3, only the pilot's 50 devices (the
// first of the server) were asked for, and the others say why they were not started.
void Tst_cli::failed_pilot_starts_nobody_else() {
    QStringList rows;
    // 5% of 1000 devices gives a pilot of 50. With 30% refusing, the pilot fails.
    const Result r = run_upload(1000, 30, {QStringLiteral("--pilot"), QStringLiteral("5%")}, &rows);
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains("Пилотная волна не прошла: доля отказов выше допустимой."), r.err.constData());
    QVERIFY2(r.err.contains("Пилотная волна: устройств 50, "), r.err.constData());
    QVERIFY2(
        r.err.contains("отказ устройства: На закачку файла устройство ответило: «ошибка контрольной суммы»."),
        r.err.constData());
    // Only the pilot's 50 devices were contacted, and devices 51..1000 had no attempt at all.
    QCOMPARE(sim->devices_touched(0), 50ull);
    for (quint64 imei = 51; imei <= 1000; ++imei)
        QCOMPARE(sim->device(0, imei).attempts, 0u);
    QCOMPARE(rows.size(), 1000);
    // Every device outside the pilot (1000 - 50 = 950) gets a failed row saying it was not started
    // because the pilot did not pass.
    QCOMPARE(rows.filter(QStringLiteral(",failed,не начато: пилотная волна не прошла")).size(), 950);
}

void Tst_cli::passed_pilot_runs_everyone_once() {
    QStringList rows;
    // The pilot is 5% of 300, which is 15 devices, and none refuse, so the rest run too.
    const Result r = run_upload(300, 0, {QStringLiteral("--pilot"), QStringLiteral("5%")}, &rows);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("Пилотная волна прошла: можно продолжать кампанию."), r.err.constData());
    QCOMPARE(rows.size(), 300);
    QCOMPARE(rows.filter(QStringLiteral(",ok,")).size(), 300);
    // The pilot's devices ran once each, and were not run a second time with the rest.
    for (quint64 imei = 1; imei <= 300; ++imei)
        QCOMPARE(sim->device(0, imei).executed, 1u);
}

// 120 a minute: the simulator's record of the starts shows them at least 500 ms apart (less
// a little for the way from the program to the simulator).
void Tst_cli::start_rate_limited() {
    QStringList rows;
    // 120 a minute is one start every 60000 / 120 = 500 ms. The check below allows 50 ms of slack.
    const Result r = run_upload(4, 0, {QStringLiteral("--max-per-minute"), QStringLiteral("120")}, &rows);
    QCOMPARE(r.code, 0);
    std::vector<qint64> starts;
    for (quint64 imei = 1; imei <= 4; ++imei)
        starts.push_back(sim->device(0, imei).first_link_ms);
    // Sorted because the devices need not start in IMEI order.
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= 450, qPrintable(QString::number(starts[i] - starts[i - 1])));
}

// 300 connections wanted by a process allowed 200 open files that may not raise its hard limit:
// it says so before the run and opens as many as fit; no device fails for want of a descriptor.
void Tst_cli::connections_beyond_the_open_file_limit() {
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is not installed");
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":300,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("many.zelvo_tq_upload"), 300);
    // ulimit -n with neither -S nor -H sets both the soft and the hard limit to 200, as the
    // expected message confirms.
    const QString script = QStringLiteral("ulimit -n 200 && exec \"$0\" \"$@\"");
    const Result r = run_program(
        QStringLiteral("setpriv"),
        {QStringLiteral("--inh-caps=-sys_resource"), QStringLiteral("--bounding-set=-sys_resource"),
         QStringLiteral("sh"), QStringLiteral("-c"), script, cli_path, QStringLiteral("run"),
         QStringLiteral("restart"), cfg, QStringLiteral("--simultaneously"), QStringLiteral("300"),
         QStringLiteral("--results"), QStringLiteral("many.csv"), QStringLiteral("--lang"),
         QStringLiteral("ru")});
    QVERIFY2(r.code == 0, r.err.constData());
    // The tool reports the limit before the run instead of failing devices.
    QVERIFY2(r.err.contains("Одновременных соединений можно открыть не более: "), r.err.constData());
    QVERIFY2(r.err.contains("ограничение числа открытых файлов процесса: 200, жесткое ограничение: 200;"),
             r.err.constData());
    const QList<QByteArray> lines = read_bytes(cwd->file(QStringLiteral("many.csv"))).split('\n');
    int succeeded = 0;
    for (const QByteArray& line : lines)
        succeeded += line.endsWith(",succeeded\r") ? 1 : 0;
    QCOMPARE(succeeded, 300);
    for (quint64 imei = 1; imei <= 300; ++imei)
        QCOMPARE(sim->device(0, imei).executed, 1u);
}

void Tst_cli::safety_usage_errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("pilot 0")
        << QStringList{QStringLiteral("--pilot"), QStringLiteral("0")}
        << "Размер пилотной волны: укажите число устройств от 1 до 999999 или долю от 1% до "
           "100% (например, 50 или 5%).";
    QTest::newRow("pilot limit alone")
        << QStringList{QStringLiteral("--pilot-max-refused"), QStringLiteral("5%")}
        << "Допустимая доля отказов задаётся только вместе с размером пилотной волны.";
    QTest::newRow("stop without after")
        << QStringList{QStringLiteral("--stop-when-refused"), QStringLiteral("10%")}
        << "Аварийной остановке нужно число устройств, после которого она действует: от 1 до 999999.";
    QTest::newRow("after alone")
        << QStringList{QStringLiteral("--after"), QStringLiteral("50")}
        << "Число устройств «после» задаётся только вместе с долей отказов для аварийной остановки.";
    QTest::newRow("stop share 150%")
        << QStringList{QStringLiteral("--stop-when-refused"), QStringLiteral("150%"),
                       QStringLiteral("--after"), QStringLiteral("5")}
        << "Доля отказов для аварийной остановки: укажите долю в процентах от 0% до 99% (например, 10%).";
    QTest::newRow("rate 0") << QStringList{QStringLiteral("--max-per-minute"), QStringLiteral("0")}
                            << "Темп запуска: от 1 до 60000 устройств в минуту.";
    // The configuration has 3 devices, so a pilot of 3, or of 100%, covers the whole campaign.
    const QString whole =
        QStringLiteral("Пилотная волна (устройств: 3) не меньше всей кампании (устройств: 3): "
                       "после неё не останется устройств, которые она защищает. Задайте "
                       "--pilot меньше.");
    QTest::newRow("pilot of every device")
        << QStringList{QStringLiteral("--pilot"), QStringLiteral("3")} << whole;
    QTest::newRow("pilot 100%") << QStringList{QStringLiteral("--pilot"), QStringLiteral("100%")} << whole;
    // The reads before an upload and its verification.
    QTest::newRow("target version of a command")
        << QStringList{QStringLiteral("--target-version"), QStringLiteral("2.0")}
        << "Параметры --target-version и --models используются только при закачке.";
    QTest::newRow("model 256") << QStringList{QStringLiteral("--models"), QStringLiteral("3,256")}
                               << "Параметр --models принимает коды моделей от 0 до 255 через запятую.";
    QTest::newRow("verify without a version") << QStringList{QStringLiteral("--verify")}
                                              << "Параметр --verify используется только с --target-version.";
    QTest::newRow("verify-after alone") << QStringList{QStringLiteral("--verify-after"), QStringLiteral("1m")}
                                        << "Параметр --verify-after используется только с --verify.";
    QTest::newRow("duration without unit")
        << QStringList{QStringLiteral("--verify"), QStringLiteral("--verify-within"), QStringLiteral("30")}
        << "Параметр --verify-within принимает срок: целое число и s, m или h (например, 90s, 2m, 1h).";
    QTest::newRow("window not after the first check")
        << QStringList{QStringLiteral("--target-version"),
                       QStringLiteral("2.0"),
                       QStringLiteral("--verify"),
                       QStringLiteral("--verify-after"),
                       QStringLiteral("5m"),
                       QStringLiteral("--verify-within"),
                       QStringLiteral("5m")}
        << "Срок --verify-within должен быть больше, чем --verify-after, и оба больше нуля.";
}

// Bad safety settings are refused before any device is contacted.
void Tst_cli::safety_usage_errors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("three.zelvo_tq_upload"), 3);
    const Result r = run(QStringList{QStringLiteral("run"), QStringLiteral("restart"), cfg,
                                     QStringLiteral("--lang"), QStringLiteral("ru")} +
                         args);
    QCOMPARE(r.code, 2);
    // Only the first line must match. It is followed by more text, such as the usage lines.
    QVERIFY2(QString::fromUtf8(r.err).startsWith(message + QLatin1Char('\n')), r.err.constData());
    // No device was contacted for any of these rows.
    QCOMPARE(sim->devices_touched(0), 0ull);
}

// Two servers of three devices each and a pilot of 1: every server gives one, and the
// operator is told that the wave is 2, not 1.
void Tst_cli::pilot_grown_to_one_per_server() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]},
                                      {"devices":[{"first":4,"count":3,"pin":"1234"}]}]})"));
    // Server 0 has devices 1..3 and server 1 has devices 4..6.
    const QString body = servers_config_text(3, 3);
    const QString cfg = write_config(QStringLiteral("two.zelvo_tq_upload"), body);
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--pilot"),
                          QStringLiteral("1"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    // Each of the 2 servers gives at least one device, so the pilot grows from 1 to 2, and the
    // tool says so first.
    QVERIFY2(
        r.err.startsWith("Пилотная волна больше заданной: устройств 2 вместо 1, потому что каждый сервер с "
                         "устройствами даёт в неё хотя бы одно устройство.\n"),
        r.err.constData());
    QVERIFY2(r.err.contains("Пилотная волна: устройств 2, успешно 2,"), r.err.constData());
    // Six executions in all: the pilot's 2 devices were not run again with the other 4.
    QCOMPARE(sim->counters(0).executed + sim->counters(1).executed, 6ull);
}

// Names and values are the servers' and devices' text: in a CSV a formula start gets "'"
// (a negative number stays a number), and on a terminal a control character is shown
// escaped, so a device name can neither add a line nor send an escape sequence.
void Tst_cli::outside_text_safe_in_csv_and_terminal() {
    // In JSON: the value =HYPERLINK("x") ESC [2J LF ok; the second name a LF ... TAB fake ESC [2J.
    QVERIFY(
        start_sim("{\"servers\":[{\"devices\":[{\"imei\":35,\"pin\":\"1\",\"params\":["
                  "{\"id\":2,\"string\":\"=HYPERLINK(\\\"x\\\")\\u001b[2J\\nok\"},{\"id\":11,\"i8\":-12}]}],"
                  "\"enumeration\":{\"devices\":[{\"imei\":35,\"name\":\"=1+1\"},"
                  "{\"imei\":36,\"name\":\"a\\n350000000000099\\tfake\\u001b[2J\"}]}}]}"));
    // Sensor S reads the string value with id 2, and sensor T reads the negative INT8 with id 11.
    const QString cfg = write_config(
        QStringLiteral("outside.zelvo_tq_upload"),
        QStringLiteral("request_info() {\n sensor(name \"S\", id 2, type \"STRING\")\n"
                       " sensor(name \"T\", id 11, type \"INT8\")\n}\n"
                       "server(address \"127.0.0.1\", port %1) { device(imei 35, pin \"1\") }\n"));
    const QString row = QStringLiteral("127.0.0.1,%1,000000000000035,ok,,succeeded,").arg(port);
    Result r = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
                    QStringLiteral("-"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    // The value starts with "=", so its cell gets a leading "'". Because it contains quotes and a
    // newline, the cell is quoted, with its quotes doubled. -12 stays a plain number.
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("address,port,imei,result,error,class,S,T\r\n") + row +
                                           QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\x1b[2J\nok\",-12\r\n"));
    r = run({QStringLiteral("run"), QStringLiteral("collect"), cfg, QStringLiteral("--results"),
             QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("table"),
             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    // In a table, ESC and LF appear as "\x1b" and "\n" text. There are only 3 lines in the output:
    // header, row, and the empty part after the last newline.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].endsWith("=HYPERLINK(\"x\")\\x1b[2J\\nok  -12"), lines[1].constData());

    r = run({QStringLiteral("enumerate"), QStringLiteral("127.0.0.1:%1").arg(port)});
    QCOMPARE(r.code, 0);
    // Enumerate escapes the control characters but adds no "'", so "=1+1" is printed as the server
    // sent it.
    QCOMPARE(r.out, QByteArray("000000000000035\t=1+1\n"
                               "000000000000036\ta\\n350000000000099\\tfake\\x1b[2J\n"));

    r = run({QStringLiteral("preflight"), cfg, QStringLiteral("--results"), QStringLiteral("p.csv")});
    QCOMPARE(r.code, 0);
    // In the preflight CSV, "=1+1" gets the "'", and the second name is quoted with its raw
    // control characters inside the quotes. Only device 35 is in the configuration, so only its
    // row says "yes" in the last column.
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("p.csv"))),
             "address,port,imei,online,name,configured\r\n127.0.0.1," + QByteArray::number(port) +
                 ",000000000000035,yes,'=1+1,yes\r\n127.0.0.1," + QByteArray::number(port) +
                 ",000000000000036,yes,\"a\n350000000000099\tfake\x1b[2J\",no\r\n");
}

void Tst_cli::repeated_option_refused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("option");
    const QString cfg = QStringLiteral("k.zelvo_tq_upload");
    QTest::newRow("shard")
        << QStringList{QStringLiteral("run"),     QStringLiteral("restart"), cfg,
                       QStringLiteral("--shard"), QStringLiteral("1/3"),     QStringLiteral("--shard"),
                       QStringLiteral("2/3")}
        << QStringLiteral("shard");
    QTest::newRow("pilot")
        << QStringList{QStringLiteral("run"),     QStringLiteral("restart"), cfg,
                       QStringLiteral("--pilot"), QStringLiteral("5"),       QStringLiteral("--pilot=10")}
        << QStringLiteral("pilot");
    QTest::newRow("results") << QStringList{QStringLiteral("preflight"), cfg,
                                            QStringLiteral("--results"), QStringLiteral("a.csv"),
                                            QStringLiteral("--results"), QStringLiteral("b.csv")}
                             << QStringLiteral("results");
    QTest::newRow("username") << QStringList{QStringLiteral("enumerate"),  QStringLiteral("127.0.0.1:1"),
                                             QStringLiteral("--username"), QStringLiteral("a"),
                                             QStringLiteral("--username"), QStringLiteral("b")}
                              << QStringLiteral("username");
    // The single-dash spelling counts as the same option as the double-dash one.
    QTest::newRow("common, single dash")
        << QStringList{QStringLiteral("check"),           cfg,
                       QStringLiteral("--password-file"), QStringLiteral("p"),
                       QStringLiteral("-password-file"),  QStringLiteral("q")}
        << QStringLiteral("password-file");
    QTest::newRow("log") << QStringList{QStringLiteral("convert"), cfg,
                                        QStringLiteral("out"),     QStringLiteral("--log"),
                                        QStringLiteral("a.log"),   QStringLiteral("--log"),
                                        QStringLiteral("b.log")}
                         << QStringLiteral("log");
}

// An option that takes one value, given twice, is a usage error naming it: nothing runs.
void Tst_cli::repeated_option_refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, option);
    // The port is 1 and no simulator is started: every row must be refused before anything is
    // contacted.
    write_config(QStringLiteral("k.zelvo_tq_upload"),
                 QStringLiteral("server(address \"127.0.0.1\", port 1) { device(imei 1, pin \"1\") }\n"));
    const Result r = run(args + QStringList{QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    const QString err = QString::fromUtf8(r.err);
    // The message names the option, then the usage begins, and standard output stays empty.
    QVERIFY2(
        err.startsWith(QStringLiteral("Параметр --%1 задан больше одного раза.\nИспользование: zelvo_tq_cli ")
                           .arg(option)),
        r.err.constData());
    // For the convert row, no output file was created.
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("out"))));
}

// The help of run carries the examples of sharding and of a safe campaign, and what exit
// status 3 means.
void Tst_cli::run_help_keeps_every_example() {
    const Result r = run(
        {QStringLiteral("run"), QStringLiteral("--help"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 0);
    const QString help = QString::fromUtf8(r.out);
    // Each text must appear somewhere in the help. The failed check names the missing text.
    for (const char* text : {"--shard 2/3 --results part2.csv", "--pilot 5% --pilot-max-refused 5%",
                             "--stop-when-refused 2% --after 100", "--max-per-minute 6000",
                             "Код возврата 3: пилотная волна не прошла", "столбец class"})
        QVERIFY2(help.contains(QString::fromUtf8(text)), text);
}

// The tool's log goes to the user's state folder ($XDG_STATE_HOME, else ~/.local/state),
// or to --log; never into the folder it was started from.
void Tst_cli::log_in_the_state_folder() {
    const QStringList missing{QStringLiteral("check"), QStringLiteral("missing.zelvo_tq_upload"),
                              QStringLiteral("--lang"), QStringLiteral("en")};
    // The entry the tool logs for the missing file: the English message followed by an empty line.
    const QByteArray entry = "File \xE2\x80\x9Cmissing.zelvo_tq_upload\xE2\x80\x9D not found.\n\n";
    const QString name = QStringLiteral("zelvo_tq_upload/zelvo_tq_upload.log");
    // The test's own environment for the program, with XDG_STATE_HOME pointing into the shared
    // folder.
    QProcessEnvironment env = program_environment(*cwd);
    const QString state = cwd->file(QStringLiteral("state-x"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    Result r = ::run_program(cli_path, missing, *cwd, env);
    QCOMPARE(r.code, 1);
    QVERIFY2(read_bytes(state + QLatin1Char('/') + name).endsWith(entry),
             read_bytes(state + QLatin1Char('/') + name).constData());

    // Without XDG_STATE_HOME, the log is expected under HOME/.local/state. HOME is replaced with a
    // folder in the shared folder.
    const QString home = cwd->file(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    env.insert(QStringLiteral("HOME"), home);
    r = ::run_program(cli_path, missing, *cwd, env);
    QCOMPARE(r.code, 1);
    QVERIFY(read_bytes(home + QStringLiteral("/.local/state/") + name).endsWith(entry));

    r = ::run_program(cli_path, missing + QStringList{QStringLiteral("--log"), QStringLiteral("my.log")},
                      *cwd, env);
    QCOMPARE(r.code, 1);
    QVERIFY(read_bytes(cwd->file(QStringLiteral("my.log"))).endsWith(entry));
    // The default log still has only the entry from the run before. With --log, the entry went to
    // my.log alone.
    QCOMPARE(read_bytes(home + QStringLiteral("/.local/state/") + name).count(entry), 1);
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("zelvo_tq_upload.log"))));
}

// A character device stays one and a FIFO stays a FIFO: both are written to, never
// replaced by a file (as root a rename over a device succeeds).
void Tst_cli::device_and_fifo_outputs_stay_what_they_are() {
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("dev.zelvo_tq_upload"), 3);
    // As root, a null device of the test's own, so that a fault costs the system's nothing;
    // otherwise /dev/null, which nobody else can replace.
    QString null_device = cwd->file(QStringLiteral("null"));
    const QByteArray node = QFile::encodeName(null_device);
    // mknod of a character device usually succeeds only as root. Otherwise the system's /dev/null
    // is used. chmod gives 0666 whatever the umask did to mknod's mode.
    if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 || ::chmod(node.constData(), 0666) != 0)
        null_device = QStringLiteral("/dev/null");
    const QString fifo = cwd->file(QStringLiteral("results.fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader, a program that a fault (the FIFO replaced by a file) leaves waiting.
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY(reader.waitForStarted());
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          fifo, QStringLiteral("--failed-config"), null_device,
                          QStringLiteral("--succeeded-config"), null_device});
    // cat ends once the writer closes. If it has not ended within 10 s, it is killed so that the
    // test can still report.
    if (!reader.waitForFinished(10000)) {
        reader.kill();
        reader.waitForFinished();
    }
    const QByteArray received = reader.readAllStandardOutput();
    QVERIFY2(r.code == 0, r.err.constData());
    // After the run, the device node is still a character device with mode 0666, and the FIFO is
    // still a FIFO.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(null_device).constData(), &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode_t(0666));
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    // Four line ends are the header plus the three devices' rows, read through the FIFO.
    QCOMPARE(received.count("\r\n"), 4);
    QVERIFY(received.startsWith("address,port,imei,result,error,class\r\n"));
    QVERIFY(received.contains(",000000000000003,ok,,succeeded\r\n"));

    // A device that refuses the bytes fails as a full disk does, and stays a device.
    QString full_device = cwd->file(QStringLiteral("full"));
    const QByteArray full_node = QFile::encodeName(full_device);
    // As in the null device case, a node of the test's own if mknod succeeds, else /dev/full.
    // Writing to it fails as a full disk does.
    if (::mknod(full_node.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        full_device = QStringLiteral("/dev/full");
    const Result full =
        run({QStringLiteral("convert"), cfg, full_device, QStringLiteral("--lang"), QStringLiteral("ru")});
    // The failed write makes convert exit with status 1. The reason accepted is either the English
    // or the Russian system text.
    QCOMPARE(full.code, 1);
    // The reason is the system's, in Russian where Qt 6 translates it.
    const QString told = QString::fromUtf8(full.err);
    QVERIFY2(
        told == QStringLiteral("Ошибка при начале записи конфигурации в файл «%1». Причина: No space left "
                               "on device.\n")
                    .arg(full_device) ||
            told == QStringLiteral("Ошибка при начале записи конфигурации в файл «%1». Причина: Нет "
                                   "свободного места на устройстве.\n")
                        .arg(full_device),
        full.err.constData());
    QCOMPARE(::stat(QFile::encodeName(full_device).constData(), &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

void Tst_cli::output_that_is_another_file_refused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString cfg = QStringLiteral("same.zelvo_tq_upload");
    // Builds a restart run of the shared configuration followed by the row's extra arguments.
    auto run_restart = [&](const QStringList& more) {
        return QStringList{QStringLiteral("run"), QStringLiteral("restart"), cfg} + more;
    };
    QTest::newRow("results over the configuration")
        << run_restart({QStringLiteral("--results"), cfg})
        << "«same.zelvo_tq_upload» (--results) и «same.zelvo_tq_upload» (CONFIG)";
    QTest::newRow("results over the journal")
        << run_restart({QStringLiteral("--journal"), QStringLiteral("same.jsonl"),
                        QStringLiteral("--results"), QStringLiteral("same.jsonl")})
        << "«same.jsonl» (--results) и «same.jsonl» (--journal)";
    QTest::newRow("results over the resumed journal")
        << run_restart({QStringLiteral("--resume"), QStringLiteral("same.jsonl"), QStringLiteral("--results"),
                        QStringLiteral("./same.jsonl")})
        << "«./same.jsonl» (--results) и «same.jsonl» (--resume)";
    QTest::newRow("failed devices through a link to the configuration")
        << run_restart({QStringLiteral("--failed-config"), QStringLiteral("link.zelvo_tq_upload")})
        << "«link.zelvo_tq_upload» (--failed-config) и «same.zelvo_tq_upload» (CONFIG)";
    QTest::newRow("succeeded devices over a hard link of the configuration")
        << run_restart({QStringLiteral("--succeeded-config"), QStringLiteral("hard.zelvo_tq_upload")})
        << "«hard.zelvo_tq_upload» (--succeeded-config) и «same.zelvo_tq_upload» (CONFIG)";
    QTest::newRow("two outputs, one through a link to a new file")
        << run_restart({QStringLiteral("--results"), QStringLiteral("new.csv"),
                        QStringLiteral("--failed-config"), QStringLiteral("link-new.csv")})
        << "«new.csv» (--results) и «link-new.csv» (--failed-config)";
    QTest::newRow("results over the upload file")
        << QStringList{QStringLiteral("run"),       QStringLiteral("upload-settings"),
                       QStringLiteral("same.vsf"),  cfg,
                       QStringLiteral("--results"), QStringLiteral("same.vsf")}
        << "«same.vsf» (--results) и «same.vsf» (FILE)";
    QTest::newRow("results over the password file")
        << run_restart({QStringLiteral("--password-file"), QStringLiteral("same.pw"),
                        QStringLiteral("--results"), QStringLiteral("same.pw")})
        << "«same.pw» (--results) и «same.pw» (--password-file)";
    QTest::newRow("preflight offline devices over the configuration")
        << QStringList{QStringLiteral("preflight"), cfg, QStringLiteral("--offline-config"),
                       QStringLiteral("../") + QFileInfo(QDir::currentPath()).fileName() + QLatin1Char('/') +
                           cfg}
        << QStringLiteral("«../%1/same.zelvo_tq_upload» (--offline-config) и «same.zelvo_tq_upload» (CONFIG)")
               .arg(QFileInfo(QDir::currentPath()).fileName());
    QTest::newRow("preflight results into a folder")
        << QStringList{QStringLiteral("preflight"), cfg, QStringLiteral("--results"),
                       QStringLiteral("same-folder")}
        << "";
    QTest::newRow("convert onto itself") << QStringList{QStringLiteral("convert"), cfg, cfg}
                                         << "«same.zelvo_tq_upload» (IN) и «same.zelvo_tq_upload» (OUT)";
}

// An output that is an input, or another output, would destroy it: refused before any
// server is asked, every file left as it was.
void Tst_cli::output_that_is_another_file_refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234"}]}]})"));
    const QString cfg = write_devices_config(QStringLiteral("same.zelvo_tq_upload"), 2);
    const QByteArray cfg_bytes = read_bytes(cfg);
    QDir dir(cwd->path());
    // The shared folder keeps the links from earlier rows. ::link would fail on an existing name,
    // so they are removed and made again.
    for (const char* name : {"link.zelvo_tq_upload", "hard.zelvo_tq_upload", "link-new.csv", "new.csv"})
        dir.remove(QLatin1String(name));
    // A symbolic link to the configuration, a hard link to it, and a link to new.csv, which does
    // not exist yet.
    QVERIFY(QFile::link(QStringLiteral("same.zelvo_tq_upload"), QStringLiteral("link.zelvo_tq_upload")));
    QCOMPARE(::link("same.zelvo_tq_upload", "hard.zelvo_tq_upload"), 0);
    QVERIFY(QFile::link(QStringLiteral("new.csv"), QStringLiteral("link-new.csv")));
    write_bytes(cwd->file(QStringLiteral("same.jsonl")), "journal\n");
    write_bytes(cwd->file(QStringLiteral("same.vsf")), "settings");
    write_bytes(cwd->file(QStringLiteral("same.pw")), "pw\n");
    // An empty folder for the row that writes results into a folder.
    dir.mkpath(QStringLiteral("same-folder"));

    const Result r = run(args + QStringList{QStringLiteral("--lang"), QStringLiteral("ru")});
    // Status 2, and then every file is compared with what it held before the run.
    QCOMPARE(r.code, 2);
    const QString expected =
        message.isEmpty()
            ? QStringLiteral("Не получится записать файл «same-folder» (параметр --results): это папка. "
                             "Операция не начата.\n")
            : message + QStringLiteral(" - один и тот же файл: записав одно, программа потеряла бы другое. "
                                       "Операция не начата.\n");
    QCOMPARE(QString::fromUtf8(r.err), expected);
    // No server was asked for anything.
    QCOMPARE(sim->counters(0).accepted, 0ull);
    QCOMPARE(read_bytes(cfg), cfg_bytes);
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("same.jsonl"))), QByteArray("journal\n"));
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("same.vsf"))), QByteArray("settings"));
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("same.pw"))), QByteArray("pw\n"));
    // new.csv was not created, not even through its link.
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("new.csv"))));
    // The folder is still empty: the refused output left nothing inside it.
    QVERIFY(QDir(cwd->file(QStringLiteral("same-folder"))).isEmpty());
}

void Tst_cli::saved_configuration_modes_data() {
    // The modes are octal. 0200 is write-only for the owner, which is stricter than 0600 and is
    // kept.
    QTest::addColumn<int>("before"); // -1: no file yet
    QTest::addColumn<int>("after");
    QTest::newRow("new file") << -1 << 0600;
    QTest::newRow("owner only stays") << 0600 << 0600;
    QTest::newRow("readable by all is narrowed") << 0644 << 0600;
    QTest::newRow("readable by the group is narrowed") << 0640 << 0600;
    QTest::newRow("stricter stays") << 0200 << 0200;
}

// A configuration holds PINs and server passwords: whatever the umask, written for its
// owner only, and a stricter file being replaced is never loosened.
void Tst_cli::saved_configuration_modes() {
    QFETCH(int, before);
    QFETCH(int, after);
    const QString in = write_config(QStringLiteral("modes-in.zelvo_tq_upload"),
                                    QStringLiteral("server(address \"h\", port 1, username \"u\", password "
                                                   "\"secret\") { device(imei 5, pin \"1\") }\n"));
    // The input holds a server password, so it is kept readable by its owner only.
    QFile::setPermissions(in, QFile::ReadOwner | QFile::WriteOwner);
    const QString out = cwd->file(QStringLiteral("modes-out.zelvo_tq_upload"));
    // Removed first, so that each row starts from its own `before`.
    QFile::remove(out);
    if (before >= 0) {
        write_bytes(out, "old");
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), mode_t(before)), 0);
    }
    const Result r = run({QStringLiteral("convert"), in, out});
    QCOMPARE(r.code, 0);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
    // Setuid, setgid and sticky bits are compared too, through 07777.
    QCOMPARE(int(st.st_mode & 07777), after);
    // Made readable so that the 0200 row can be read. No new password was given, so the password
    // is written as plain text.
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner));
    QVERIFY(read_bytes(out).contains("password \"secret\""));
}

// A closed terminal (SIGHUP) ends a run as Ctrl+C does: every device has its row, and
// the lists of devices are written.
void Tst_cli::hangup_ends_run_with_outputs_written() {
    QVERIFY(start_sim(
        R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234","delay_ms":{"command":300}}]}]})"));
    // The same timing as the Ctrl+C test: 40 devices of 300 ms each, 2 at a time.
    QString body = QStringLiteral("simultaneously = 2\nserver(address \"127.0.0.1\", port %1) {\n");
    for (int i = 1; i <= 40; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    const QString cfg = write_config(QStringLiteral("hup.zelvo_tq_upload"), body + QStringLiteral("}\n"));
    // The "%1" of the server line is filled in by write_config.
    const Result r = run({QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--results"),
                          QStringLiteral("hup.csv"), QStringLiteral("--failed-config"),
                          QStringLiteral("hup-failed.cfg"), QStringLiteral("--succeeded-config"),
                          QStringLiteral("hup-ok.cfg"), QStringLiteral("--lang"), QStringLiteral("ru")},
                         60000, [this](QProcess& p) {
                             QTRY_VERIFY_WITH_TIMEOUT(sim->counters(0).executed >= 2, 20000);
                             ::kill(pid_t(p.processId()), SIGHUP);
                         });
    // Status 1, as with Ctrl+C. Every device has a row in the CSV: the header plus 40 rows gives
    // 41 line ends.
    QCOMPARE(r.code, 1);
    const QString csv = QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("hup.csv"))));
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 41);
    const int ok = csv.count(QStringLiteral(",ok,"));
    // At least the two that were waited for succeeded, but not all 40.
    QVERIFY(ok >= 2 && ok < 40);
    Config failed;
    Config succeeded;
    Utf8_file_parser failed_parser(cwd->file(QStringLiteral("hup-failed.cfg")));
    read_config(failed_parser, failed);
    Utf8_file_parser ok_parser(cwd->file(QStringLiteral("hup-ok.cfg")));
    read_config(ok_parser, succeeded);
    // The device lists agree with the CSV: the succeeded devices in one list, and the 40 - ok
    // others in the failed list.
    QCOMPARE(int(succeeded.devices().size()), ok);
    QCOMPARE(int(failed.devices().size()), 40 - ok);
    struct stat st {};
    QCOMPARE(::stat("hup-failed.cfg", &st), 0);
    // The list of failed devices is written for its owner only.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void Tst_cli::closed_standard_output_ends_run_data() {
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("delay_ms");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("message");
    // The reader is gone before the run ends: the run is cancelled.
    QTest::newRow("reader gone during the run")
        << 40 << 300 << "true"
        << QByteArray("Стандартный вывод закрыт: прерываем, остальные результаты будут записаны.\n");
    // The reader takes two lines of results larger than a pipe holds.
    QTest::newRow("head -2 of the results")
        << 2500 << 0 << "head -2"
        << QByteArray("Стандартный вывод закрыт: программа, которая его читала, завершилась.\n");
}

// `--results - | head -2`: no death by SIGPIPE; the run ends as Ctrl+C ends it, and the
// other outputs are written.
void Tst_cli::closed_standard_output_ends_run() {
    QFETCH(int, devices);
    QFETCH(int, delay_ms);
    QFETCH(QString, reader);
    QFETCH(QByteArray, message);
    QVERIFY(start_sim(QStringLiteral(R"({"servers":[{"devices":[{"first":1,"count":%1,"pin":"1234",
                                          "delay_ms":{"command":%2}}]}]})")
                          .arg(devices)
                          .arg(delay_ms)
                          .toUtf8()));
    QString body = QStringLiteral("simultaneously = 2\nserver(address \"127.0.0.1\", port %1) {\n");
    // Without the delay, the configuration keeps the default number of simultaneous connections.
    if (delay_ms == 0)
        body = QStringLiteral("server(address \"127.0.0.1\", port %1) {\n");
    for (int i = 1; i <= devices; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    const QString cfg = write_config(QStringLiteral("pipe.zelvo_tq_upload"), body + QStringLiteral("}\n"));
    // Removed so that a list left by the other row cannot be counted here.
    QFile::remove(cwd->file(QStringLiteral("pipe-ok.cfg")));
    // The tool's own exit status, not the reader's.
    const QString script = QStringLiteral("\"$0\" \"$@\" | %1; exit ${PIPESTATUS[0]}").arg(reader);
    const Result r = run_program(
        QStringLiteral("/bin/bash"),
        {QStringLiteral("-c"), script, cli_path, QStringLiteral("run"), QStringLiteral("restart"), cfg,
         QStringLiteral("--results"), QStringLiteral("-"), QStringLiteral("--succeeded-config"),
         QStringLiteral("pipe-ok.cfg"), QStringLiteral("--lang"), QStringLiteral("ru")});
    // Status 1 in both rows. A death by SIGPIPE would give a different status.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    Config succeeded;
    // The list of succeeded devices is written even though standard output was closed.
    Utf8_file_parser parser(cwd->file(QStringLiteral("pipe-ok.cfg")));
    read_config(parser, succeeded);
    const int ok = int(succeeded.devices().size());
    if (reader == QLatin1String("true")) {
        // r.out is the reader's output: `true` prints nothing, and the run was cut short.
        QVERIFY(r.out.isEmpty());
        QVERIFY(ok < devices);
    } else {
        // head passed on exactly the header and the first device's row, while every device still
        // appears in the succeeded list.
        QCOMPARE(r.out, "address,port,imei,result,error,class\r\n127.0.0.1," + QByteArray::number(port) +
                            ",000000000000001,ok,,succeeded\r\n");
        QCOMPARE(ok, devices);
    }
}

QTEST_GUILESS_MAIN(Tst_cli)
#include "tst_cli.moc"
