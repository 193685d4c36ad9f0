// A spreadsheet of devices read into servers and devices: headers in either language,
// separators, encodings, quoting, every faulty line with its number and reason, and the
// duplicates in the file and in the configuration the devices go into.

#include "app/err.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "config/device_import.h"
#include "tests/support/test_util.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Encodes text as Windows-1251 bytes, one byte per Cyrillic letter, for the row whose bytes are
// not valid UTF-8.
QByteArray cp1251(const QString& text) {
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// Each device as "address:port imei pin notes", in the order of the file.
QStringList device_lines(const Device_import& import, const Config& target) {
    QStringList out;
    for (const Device& d : import.devices) {
        // A device's server index counts the target's servers first, then the import's new ones.
        // With the single server of target_text, index 0 is h:1 and index 1 is new_servers[0].
        const Server& s = d.server < target.servers().size()
                              ? target.servers()[d.server]
                              : import.new_servers[size_t(d.server - target.servers().size())];
        out << QStringLiteral("%1:%2 %3 %4 %5")
                   .arg(s.address, QString::number(s.port), imei_text(d.imei),
                        QString::fromLatin1(d.pin_text()), d.notes);
    }
    return out;
}

QStringList problem_lines(const Device_import& import) {
    QStringList out;
    for (const Import_problem& p : import.problems)
        out << import_problem_text(p);
    return out;
}

// The configuration imported into holds server h:1 with a login and a device with IMEI 5. Rows on
// h:1 therefore add no new server, and IMEI 5 on h:1 counts as already present.
const char target_text[] = "server(address \"h\", port 1, username \"op\", password \"pw\") {\n"
                           " device(imei 5, pin \"1\")\n"
                           "}\n";

} // namespace

class Tst_device_import : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void unusable_files_data();
    void unusable_files();
    void added_to_the_configuration();
    void server_limit();
    void many_faulty_lines_log_each_reason_once();
};

// Each row gives the file's bytes and what comes of them against target_text: the devices as
// device_lines prints them, the servers the import adds, and the problem texts in line order.
void Tst_device_import::lines_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("servers"); // the new ones
    QTest::addColumn<QStringList>("problems");

    // Header names are matched to columns, and IMEI "2" is shown padded to 15 digits. Both servers
    // are new because only h:1 is in the target.
    QTest::newRow("comma, English headers")
        << utf8("address,port,imei,pin,notes\r\n127.0.0.1,47101,000000000000001,1234,Truck 1\r\n"
                "127.0.0.1,47102,2,,\r\n")
        << QStringList{QStringLiteral("127.0.0.1:47101 000000000000001 1234 Truck 1"),
                       QStringLiteral("127.0.0.1:47102 000000000000002  ")}
        << QStringList{QStringLiteral("127.0.0.1:47101"), QStringLiteral("127.0.0.1:47102")} << QStringList();
    // The separator here is a semicolon, so the comma in the notes stays part of the cell.
    QTest::newRow("semicolon, Russian headers")
        << QStringLiteral(
               "Адрес;Порт;IMEI;PIN;Комментарий\n10.0.0.1;5000;356789012345678;0000;Фура 7, Казань\n")
               .toUtf8()
        << QStringList{QStringLiteral("10.0.0.1:5000 356789012345678 0000 Фура 7, Казань")}
        << QStringList{QStringLiteral("10.0.0.1:5000")} << QStringList();
    // Header names match in any case ("АДРЕС"), and "Примечание" is accepted for the notes column.
    // The bytes are not valid UTF-8 and are read as Windows-1251.
    QTest::newRow("Windows-1251")
        << cp1251(QStringLiteral("АДРЕС;Порт;IMEI;PIN;Примечание\r\nсервер.рф;5000;1;;Самосвал «Ё»\r\n"))
        << QStringList{QStringLiteral("сервер.рф:5000 000000000000001  Самосвал «Ё»")}
        << QStringList{QStringLiteral("сервер.рф:5000")} << QStringList();
    // The byte order mark is dropped and columns are found by name in any order and case. The
    // unknown "extra" column is ignored. Since h:1 already exists, no server is new.
    QTest::newRow("UTF-8 byte order mark, columns in any order and case")
        << utf8("\xEF\xBB\xBFIMEI,Notes,extra,ADDRESS,Port\n3,\xD0\x96,x,h,1\n")
        << QStringList{QStringLiteral("h:1 000000000000003  Ж")} << QStringList() << QStringList();
    // A spreadsheet's "Unicode text": UTF-16 behind its byte order mark, TABs between the cells.
    const QString unicode_text = QStringLiteral("IMEI\tАдрес\tПорт\r\n4\tсервер\t1\r\n");
    // The bytes are the byte order mark FF FE followed by the string's UTF-16 code units as raw
    // bytes.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") +
                                   QByteArray(reinterpret_cast<const char*>(unicode_text.utf16()),
                                              int(unicode_text.size()) * 2)
                            << QStringList{QStringLiteral("сервер:1 000000000000004  ")}
                            << QStringList{QStringLiteral("сервер:1")} << QStringList();
    QTest::newRow("quoted fields with separator, quote and line end")
        << utf8("address;port;imei;notes\n\"h\";1;7;\"a;b \"\"c\"\"\"\nh;1;8;\"two\nlines\"\nh;1;x;\n")
        << QStringList{QStringLiteral("h:1 000000000000007  a;b \"c\""),
                       QStringLiteral("h:1 000000000000008  two\nlines")}
        << QStringList()
        << QStringList{
               QStringLiteral("строка 5: Значение параметра «IMEI» должно быть целым десятичным числом, "
                              "не превышающим 999999999999999.")};
    QTest::newRow("faulty lines with their numbers")
        << utf8("address,port,imei,pin\n"
                "h,1,1234567890123456,\n"
                ",1,2,\n"
                "h,65536,3,\n"
                "h,1,,\n"
                "h,1,4,\xD0\x96\n"
                "h,1,5,12345678901234567\n"
                "h\x01,1,6,\n"
                "h,1,7,\n")
        << QStringList{QStringLiteral("h:1 000000000000007  ")} << QStringList()
        << QStringList{
               QStringLiteral("строка 2: Значение параметра «IMEI» не должно превышать 999999999999999."),
               QStringLiteral("строка 3: Не указано значение параметра «Адрес»."),
               QStringLiteral("строка 4: Значение параметра «Порт» не должно превышать 65535."),
               QStringLiteral("строка 5: Не указано значение параметра «IMEI»."),
               QStringLiteral(
                   "строка 6: неправильное значение параметра «PIN». Этот параметр должен состоять "
                   "только из символов printable ASCII (латинские буквы, цифры, пробелы, а также "
                   "следующие символы: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~)."),
               QStringLiteral(
                   "строка 7: значение параметра «PIN» слишком длинное - должно быть не длиннее 16 "
                   "символов."),
               QStringLiteral("строка 8: Адрес сервера содержит управляющий символ с кодом 0x01.")};
    QTest::newRow("duplicates in the file and in the configuration")
        << utf8("address,port,imei\nh,1,5\nh,1,6\nh,2,6\nh,1,000000000000006\n")
        << QStringList{QStringLiteral("h:1 000000000000006  "), QStringLiteral("h:2 000000000000006  ")}
        << QStringList{QStringLiteral("h:2")}
        << QStringList{
               QStringLiteral("строка 2: Устройство с IMEI=000000000000005, подключенное через сервер с "
                              "адресом «h» и номером порта 1, уже есть в текущей конфигурации."),
               QStringLiteral("строка 5: Устройство с IMEI=000000000000006, подключенное через сервер с "
                              "адресом «h» и номером порта 1, уже есть в строке 3.")};
    // A file with no valid line is not an error: the import is simply empty and lists its
    // problems.
    QTest::newRow("nothing valid")
        << utf8("address,port,imei\nh,1,\nh,x,1\n") << QStringList() << QStringList()
        << QStringList{
               QStringLiteral("строка 2: Не указано значение параметра «IMEI»."),
               QStringLiteral("строка 3: Значение параметра «Порт» должно быть целым десятичным числом, "
                              "не превышающим 65535.")};
    QTest::newRow("a quote left open")
        << utf8("address,port,imei,notes\nh,1,9,ok\nh,1,10,\"open\nh,1,11,\n")
        << QStringList{QStringLiteral("h:1 000000000000009  ok")} << QStringList()
        << QStringList{QStringLiteral("строка 3: Кавычка, открывающая поле, не закрыта до конца файла.")};
    // Blank lines and rows of separators alone, before and after the header, are skipped without a
    // problem. Cells are trimmed of surrounding spaces, so " h " is the address h.
    QTest::newRow("blank lines and empty rows skipped silently")
        << utf8("\n;;\naddress;port;imei\n\n;;\n h ; 1 ; 12 \n;;;\n")
        << QStringList{QStringLiteral("h:1 000000000000012  ")} << QStringList() << QStringList();
    // As `zelvo_tq_cli run --results` writes it.
    QTest::newRow("the results CSV") << utf8("address,port,imei,result,error,class\r\n"
                                             "127.0.0.1,47101,000000000000001,ok,,succeeded\r\n"
                                             "127.0.0.1,47101,000000000000002,failed,Нет связи между "
                                             "устройством и сервером.,not-reached\r\n")
                                     << QStringList{QStringLiteral("127.0.0.1:47101 000000000000001  "),
                                                    QStringLiteral("127.0.0.1:47101 000000000000002  ")}
                                     << QStringList{QStringLiteral("127.0.0.1:47101")} << QStringList();
    // As the device table's "Сохранить в CSV" writes it, a formula guarded.
    QTest::newRow("the window's CSV") << utf8("\xEF\xBB\xBF"
                                              "Адрес,Порт,IMEI,Комментарий,Сообщение об ошибке\r\n"
                                              "h,1,000000000000021,'=HYPERLINK(\"x\"),\r\n")
                                      << QStringList{QStringLiteral("h:1 000000000000021  =HYPERLINK(\"x\")")}
                                      << QStringList() << QStringList();
    // As the device table's copy puts it on the clipboard.
    QTest::newRow("the device table's copy") << utf8("Адрес\tПорт\tIMEI\tКомментарий\r\nh\t1\t000000000000022"
                                                     "\tone, two\r\nh\t3\t000000000000022\t\r\n")
                                             << QStringList{QStringLiteral("h:1 000000000000022  one, two"),
                                                            QStringLiteral("h:3 000000000000022  ")}
                                             << QStringList{QStringLiteral("h:3")} << QStringList();
}

void Tst_device_import::lines() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, servers);
    QFETCH(QStringList, problems);
    // A scoped working directory; the last test reads the import's log back through it.
    Temp_cwd cwd;
    Config target;
    read_config_text(target_text, target);
    // The target is only read. Devices refer to its servers by index and new servers are listed
    // separately; nothing is added until add_imported.
    const Device_import import = read_device_csv(csv, target, QStringLiteral("d.csv"));
    QCOMPARE(device_lines(import, target), devices);
    QStringList new_servers;
    for (const Server& s : import.new_servers) {
        new_servers << QStringLiteral("%1:%2").arg(s.address, QString::number(s.port));
        // Servers made from the file get no username, whereas a server already in the
        // configuration keeps its login.
        QVERIFY(s.username.isEmpty());
    }
    QCOMPARE(new_servers, servers);
    QCOMPARE(problem_lines(import), problems);
    // skipped() counts the lines left out, one for each reported problem.
    QCOMPARE(import.skipped(), problems.size());
}

void Tst_device_import::unusable_files_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    // Files that cannot be used at all throw Err with a single message instead of listing
    // problems, and the file name given to read_device_csv appears in it.
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("В файле «d.csv» нет ни одной строки: первая строка "
                                             "должна называть столбцы.");
    // With no column names in the first line, the data row is read as the header, and the first
    // required column it lacks, «Адрес», is named.
    QTest::newRow("no header")
        << utf8("127.0.0.1,47101,1\n")
        << QStringLiteral("В первой строке файла «d.csv» нет столбца «Адрес». Первая строка должна называть "
                          "столбцы «Адрес», «Порт» и «IMEI» (по желанию также «PIN» и «Комментарий»), или "
                          "по-английски address, port, imei, pin и notes.");
    // "Номер" is not a name of the IMEI column, so the file is refused even though the address and
    // port columns are found.
    QTest::newRow("no IMEI column")
        << utf8("Адрес;Порт;Номер\nh;1;1\n")
        << QStringLiteral("В первой строке файла «d.csv» нет столбца «IMEI». Первая строка должна называть "
                          "столбцы «Адрес», «Порт» и «IMEI» (по желанию также «PIN» и «Комментарий»), или "
                          "по-английски address, port, imei, pin и notes.");
    // The Russian and English names of one column count as the same column. Both positions are
    // reported, counted from 1.
    QTest::newRow("comment twice")
        << utf8("address,port,imei,Комментарий,notes\n")
        << QStringLiteral(
               "В первой строке файла «d.csv» столбец «Комментарий» назван дважды: столбцы 4 и 5.");
}

void Tst_device_import::unusable_files() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    Temp_cwd cwd;
    Config target;
    // QFAIL is reached only if read_device_csv returns, since each of these files must throw.
    try {
        read_device_csv(csv, target, QStringLiteral("d.csv"));
        QFAIL("read");
    } catch (const Err& e) {
        QCOMPARE(e.message(), message);
    }
}

// Servers of the configuration are reused by address and port (a login kept), new ones
// follow them, and the devices take their places in the table.
void Tst_device_import::added_to_the_configuration() {
    Temp_cwd cwd;
    Config config;
    read_config_text("server(address \"a\", port 1) {\n device(imei 9, pin \"\")\n}\n"
                     "server(address \"h\", port 1, username \"op\", password \"pw\") {\n"
                     " device(imei 5, pin \"1\")\n}\n",
                     config);
    // In file order the rows are on z:7, h:1, a:1 and z:7. Both z:7 rows share one new server, and
    // every row is valid.
    const Device_import import = read_device_csv(
        utf8("address,port,imei,pin\nz,7,3,p\nh,1,4,q\na,1,1,r\nz,7,2,s\n"), config, QString());
    QVERIFY(import.problems.empty());
    // add_imported appends the new servers after the existing ones and merges the devices into the
    // configuration's table.
    add_imported(config, import);
    QStringList servers, devices;
    for (const Server& s : config.servers())
        servers << QStringLiteral("%1:%2 %3").arg(s.address, QString::number(s.port), s.username);
    for (const Device& d : config.devices())
        devices << QStringLiteral("%1 %2 %3")
                       .arg(QString::number(d.server), imei_text(d.imei), QString::fromLatin1(d.pin_text()));
    // Existing servers keep their places, and h:1 keeps its login "op". z:7 is added once, after
    // them.
    QCOMPARE(servers,
             (QStringList{QStringLiteral("a:1 "), QStringLiteral("h:1 op"), QStringLiteral("z:7 ")}));
    // Devices are ordered by server index, then by IMEI, not by file order. Server 0 (a:1) holds
    // the imported IMEI 1 before the existing 9, and server 2 (z:7) holds IMEI 2 before 3.
    QCOMPARE(devices,
             (QStringList{QStringLiteral("0 000000000000001 r"), QStringLiteral("0 000000000000009 "),
                          QStringLiteral("1 000000000000004 q"), QStringLiteral("1 000000000000005 1"),
                          QStringLiteral("2 000000000000002 s"), QStringLiteral("2 000000000000003 p")}));
}

// The 1000th server is refused with the configuration's own message, on every line
// that would need it; its devices on known servers still come in.
void Tst_device_import::server_limit() {
    Temp_cwd cwd;
    QByteArray csv("address,port,imei\n");
    for (int i = 1; i <= max_servers + 1; ++i)
        csv += "s" + QByteArray::number(i) + ",1,1\n";
    // One more device on s1, a server already accepted, still comes in after the limit is reached.
    csv += "s1,1,2\n";
    Config target;
    const Device_import import = read_device_csv(csv, target, QString());
    // There are 999 new servers. The devices are the 999 on them plus the extra line on s1, which
    // makes max_servers + 1.
    QCOMPARE(int(import.new_servers.size()), max_servers);
    QCOMPARE(int(import.devices.size()), max_servers + 1);
    QCOMPARE(
        problem_lines(import),
        QStringList{QStringLiteral("строка 1001: Слишком много серверов в конфигурации. Должно быть не более "
                                   "999.")});
}

// Every faulty line is reported, but the log gets each reason once: a wrong file of a
// million lines must not rotate the log's history away.
void Tst_device_import::many_faulty_lines_log_each_reason_once() {
    Temp_cwd cwd;
    QByteArray csv("address,port,imei\n");
    for (int i = 0; i < 1000; ++i)
        csv += "h,1," + QByteArray::number(i + 1) + (i % 2 ? "e14\n" : "0000000000000000\n");
    Config target;
    const Device_import import = read_device_csv(csv, target, QString());
    QCOMPARE(int(import.problems.size()), 1000);
    QCOMPARE(import_problem_text(import.problems[999]),
             QStringLiteral("строка 1001: Значение параметра «IMEI» должно быть целым десятичным числом, не "
                            "превышающим 999999999999999."));
    QCOMPARE(import_problem_text(import.problems[998]),
             QStringLiteral("строка 1000: Значение параметра «IMEI» не должно превышать 999999999999999."));
    const QByteArray log = cwd.read_log();
    // Every entry begins with '[', so a single "\n[" means exactly one entry follows the first.
    // That gives one entry for each of the two reasons.
    QCOMPARE(log.count("\n["), 1); // two entries
    QVERIFY(log.startsWith('['));
    // The too-large reason, which occurs on 500 lines of the file, is logged only once.
    QCOMPARE(log.count("не должно превышать 999999999999999."), 1);
}

QTEST_GUILESS_MAIN(Tst_device_import)
#include "tst_device_import.moc"
