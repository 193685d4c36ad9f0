// zelvo_tq_cli import-devices: the program itself turns a spreadsheet into a configuration,
// says which lines it skipped and why, and writes nothing when nothing could be imported.

#include "tests/support/program_run.h"
#include "tests/support/test_util.h"

#include <QFile>
#include <QTextCodec>
#include <QtTest>

namespace {

// The program under test, started as a separate process in each test's temporary folder.
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// The servers and devices of a configuration's text: all after its parameters and sensors.
QByteArray servers_and_devices(const QByteArray& text) {
    // Keeps the text from the first line that opens a server block, so comparisons ignore whatever
    // precedes it: "x\nserver(a" gives "server(a". It returns empty if there is no server block.
    const int at = text.indexOf("\nserver(");
    return at < 0 ? QByteArray() : text.mid(at + 1);
}

} // namespace

class Tst_import_devices_cli : public QObject {
    Q_OBJECT
private slots:
    // Fails at once, showing the expected path, if the program was not built.
    void initTestCase() { QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path)); }
    // Each test runs in a fresh temporary folder, so the input and output files never carry over.
    void init() { cwd.reset(new Temp_cwd); }
    void cleanup() { cwd.reset(); }
    void skipped_lines_reported_and_the_rest_written();
    void protected_and_standard_output();
    void nothing_valid_writes_nothing();

private:
    Program_result run(const QStringList& args) { return run_program(cli_path, args, *cwd); }
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_import_devices_cli::skipped_lines_reported_and_the_rest_written() {
    write_bytes(cwd->file(QStringLiteral("fleet.csv")),
                QTextCodec::codecForName("Windows-1251")
                    ->fromUnicode(QStringLiteral("Адрес;Порт;IMEI;PIN;Комментарий\r\n"
                                                 "127.0.0.1;47101;1;1234;Фура 1\r\n"
                                                 "127.0.0.1;47101;35678901234567A;1234;\r\n"
                                                 "relay.example;7000;2;;\"Самосвал; \"\"Б\"\"\"\r\n"
                                                 "127.0.0.1;47101;000000000000001;1234;снова\r\n"
                                                 "127.0.0.1;47101;3;1234;\r\n")));
    const Program_result r =
        run({QStringLiteral("import-devices"), QStringLiteral("fleet.csv"),
             QStringLiteral("fleet.zelvo_tq_upload"), QStringLiteral("--lang"), QStringLiteral("ru")});
    // One message per skipped line, naming its line number, then a summary line: three devices,
    // two new servers, two lines skipped.
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("строка 3: Значение параметра «IMEI» должно быть целым десятичным числом, не "
                       "превышающим 999999999999999.\n"
                       "строка 5: Устройство с IMEI=000000000000001, подключенное через сервер с адресом "
                       "«127.0.0.1» и номером порта 47101, уже есть в строке 2.\n"
                       "Импортировано устройств: 3 (новых серверов: 2), пропущено строк: 2.\n"));
    // Exit code 1 when any line was skipped, even though the file was written; nothing goes to
    // standard output.
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    const QByteArray text = read_bytes(cwd->file(QStringLiteral("fleet.zelvo_tq_upload")));
    QVERIFY(text.startsWith("\xEF\xBB\xBF"));
    // Servers appear in the order they first occur, and devices in input order. An empty PIN is
    // written as pin "", an empty note is left out, and quotes inside a note are
    // backslash-escaped.
    QCOMPARE(servers_and_devices(text),
             QByteArray("server(address \"127.0.0.1\", port 47101)\n"
                        "{\n"
                        " device(imei 000000000000001, pin \"1234\", notes \"Фура 1\")\n"
                        " device(imei 000000000000003, pin \"1234\")\n"
                        "}\n"
                        "\n"
                        "server(address \"relay.example\", port 7000)\n"
                        "{\n"
                        " device(imei 000000000000002, pin \"\", notes \"Самосвал; "
                        "\\\"Б\\\"\")\n"
                        "}\n"));
    // The program reads what it wrote.
    const Program_result check = run({QStringLiteral("check"), QStringLiteral("fleet.zelvo_tq_upload")});
    QCOMPARE(check.code, 0);
    // The check command must accept the written file and count two servers and three devices.
    QVERIFY2(check.out.startsWith("2 servers, 3 devices"), check.out.constData());

    // In English, every line clean: status 0.
    write_bytes(cwd->file(QStringLiteral("clean.csv")), "address,port,imei\n127.0.0.1,47101,9\n");
    const Program_result en =
        run({QStringLiteral("import-devices"), QStringLiteral("clean.csv"),
             QStringLiteral("clean.zelvo_tq_upload"), QStringLiteral("--lang"), QStringLiteral("en")});
    QCOMPARE(QString::fromUtf8(en.err),
             QStringLiteral("Devices imported: 1 (new servers: 1), lines skipped: 0.\n"));
    QCOMPARE(en.code, 0);
}

// OUT as `convert` writes it: protected with --new-password-file, the text on "-", and
// never over the spreadsheet.
void Tst_import_devices_cli::protected_and_standard_output() {
    // Columns in a different order and comma-separated, after a three-byte prefix, show that
    // columns are found by their header name.
    write_bytes(cwd->file(QStringLiteral("d.csv")), "\xEF\xBB\xBFIMEI,Address,Port,PIN\n7,h,1,0000\n");
    write_bytes(cwd->file(QStringLiteral("pw")), "secret\n");
    Program_result r =
        run({QStringLiteral("import-devices"), QStringLiteral("d.csv"), QStringLiteral("p.zelvo_tq_upload"),
             QStringLiteral("--new-password-file"), QStringLiteral("pw")});
    QCOMPARE(r.code, 0);
    const QByteArray prot = read_bytes(cwd->file(QStringLiteral("p.zelvo_tq_upload")));
    // The protected output starts with these two bytes instead of configuration text.
    QVERIFY(prot.startsWith("\x97\xA1"));
    r = run({QStringLiteral("convert"), QStringLiteral("p.zelvo_tq_upload"), QStringLiteral("-"),
             QStringLiteral("--password-file"), QStringLiteral("pw")});
    QCOMPARE(r.code, 0);
    const Program_result out =
        run({QStringLiteral("import-devices"), QStringLiteral("d.csv"), QStringLiteral("-")});
    QCOMPARE(out.code, 0);
    // Converting the protected file to "-" gives exactly what importing straight to "-" prints, so
    // both outputs hold the same configuration.
    QCOMPARE(out.out, r.out);
    QCOMPARE(
        servers_and_devices(out.out),
        QByteArray("server(address \"h\", port 1)\n{\n device(imei 000000000000007, pin \"0000\")\n}\n"));

    // The output names the input through a different path; the tool refuses with code 2 and the
    // spreadsheet stays byte for byte the same.
    r = run({QStringLiteral("import-devices"), QStringLiteral("d.csv"), QStringLiteral("./d.csv"),
             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("один и тот же файл"), r.err.constData());
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("d.csv"))),
             QByteArray("\xEF\xBB\xBFIMEI,Address,Port,PIN\n7,h,1,0000\n"));
}

void Tst_import_devices_cli::nothing_valid_writes_nothing() {
    write_bytes(cwd->file(QStringLiteral("bad.csv")), "address,port,imei\nh,1,\n\n");
    Program_result r =
        run({QStringLiteral("import-devices"), QStringLiteral("bad.csv"), QStringLiteral("o.zelvo_tq_upload"),
             QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("строка 2: Не указано значение параметра «IMEI».\n"
                            "Импортировано устройств: 0 (новых серверов: 0), пропущено строк: 1.\n"
                            "Нет ни одного устройства для импорта: файл «o.zelvo_tq_upload» не записан.\n"));
    QCOMPARE(r.code, 1);
    // With no device to import, no output file is created at all.
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("o.zelvo_tq_upload"))));

    // The header lacks the required columns, so the tool gives a single message listing the
    // accepted headers and prints no summary line.
    write_bytes(cwd->file(QStringLiteral("names.csv")), "name;value\n");
    r = run({QStringLiteral("import-devices"), QStringLiteral("names.csv"),
             QStringLiteral("o.zelvo_tq_upload"), QStringLiteral("--lang"), QStringLiteral("ru")});
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("В первой строке файла «names.csv» нет столбца «Адрес». Первая строка должна называть "
                       "столбцы «Адрес», «Порт» и «IMEI» (по желанию также «PIN» и «Комментарий»), или "
                       "по-английски address, port, imei, pin и notes.\n"));
    QCOMPARE(r.code, 1);
    QVERIFY(!QFile::exists(cwd->file(QStringLiteral("o.zelvo_tq_upload"))));
}

QTEST_GUILESS_MAIN(Tst_import_devices_cli)
#include "tst_import_devices_cli.moc"
