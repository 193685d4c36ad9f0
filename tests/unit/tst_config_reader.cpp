/*
 * Tests for reading configuration text into a Config: where each syntax and range error points and
 * what it says, duplicate servers and devices, what a read keeps, resets and replaces, sensor
 * lists, file errors, the server and device limits, and randomly damaged texts. Most tests feed a
 * byte array to read_config_text; one writes a file and reads it through Utf8_file_parser and
 * read_config. Errors arrive as Parse_error, whose message starts with the column and line, both
 * counted from 1, and the at() helper builds that prefix for the expected texts. Parameters go
 * back to their defaults at the start of a read and are then applied as they are met, as are the
 * file name and sensors, while servers and devices replace the old lists only when the whole text
 * reads.
 */
#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "tests/support/err_message.h"
#include "tests/support/test_util.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The positioned message of reading the text into a fresh configuration, or "" when it reads.
QString read_error(const QByteArray& text) {
    return err_message([&] {
        Config config;
        read_config_text(text, config);
    });
}

// The column comes first in the message, then the line.
QString at(int column, int line, const QString& detail) {
    return QStringLiteral("Ошибка в %1-м символе %2-й строки: %3").arg(column).arg(line).arg(detail);
}

Server make_server(const QString& address, uint16_t port, const QString& username = QString()) {
    Server s;
    s.address = address;
    s.port = port;
    s.username = username;
    return s;
}

// Detail expected when a top-level name is not recognised, as in the first errors row.
const char* const unknown_element = "неизвестный элемент файла конфигурации. Знаю только элементы «server», "
                                    "«simultaneously», «connect_timeout», "
                                    "«disconnect_timeout», «link_timeout», «auth_timeout», «upfile_timeout», "
                                    "«getparam_timeout», «cmd_timeout», "
                                    "«enumerate_timeout», «ping_answer_timeout» и «reconnect_delay».";

} // namespace

class Tst_config_reader : public QObject {
    Q_OBJECT
private slots:
    // A fresh Temp_cwd is made before each test function and data row and dropped after it, so
    // each one works in its own.
    void init() { cwd.reset(new Temp_cwd); }
    void cleanup() { cwd.reset(); }

    void errors_data();
    void errors();
    void duplicates_data();
    void duplicates();
    void empty_text_keeps_sensors_and_devfname();
    void reads_and_sorts();
    void failure_keeps_servers_applies_the_rest();
    void sensors();
    void file_errors_name_the_file();
    void too_many_servers();
    void too_many_devices();
    void mutated_texts_fail_cleanly();

private:
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_config_reader::errors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    // Opening of a server block, reused by the device rows, which add the second line and the
    // closing brace.
    const QString server_a = QStringLiteral("server(address \"a\", port 1) {\n");
    const QString bad_nested_server = QStringLiteral("неизвестный объект в списке вложенных объектов объекта "
                                                     "«server». Здесь могут быть только объекты «device».");
    const QString no_literal = QStringLiteral("здесь должна быть строка в двойных кавычках (\").");

    QTest::newRow("unknown element") << QByteArray("\n  foo = 1") << at(3, 2, unknown_element);
    // request_info is read as an object rather than a parameter: after the blanks the reader wants
    // a parenthesis and stops at the equals sign in column 14.
    QTest::newRow("request_info is not a parameter")
        << QByteArray("request_info = 1") << at(14, 1, "ожидается символ «(».");
    // The reader takes server as the name and then fails at the x in column 7, instead of
    // reporting serverx as unknown.
    QTest::newRow("serverx") << QByteArray("serverx(") << at(7, 1, "ожидается символ «(».");
    // A non-ASCII byte outside a literal is reported at its first byte, given in hex.
    QTest::newRow("byte outside literal") << QByteArray("\xd0\x96")
                                          << at(1, 1,
                                                "неожиданный байт 0xd0 (ожидаются пробельные символы или "
                                                "первый символ лексемы).");

    // Parameters
    QTest::newRow("simultaneously 0")
        << QByteArray("simultaneously = 0") << at(18, 1, "число слишком маленькое (должно быть не менее 1).");
    // Numbers that are too small are reported at their first digit: column 18 for the lone 0, and
    // column 18 again for the 000 after the tab.
    QTest::newRow("simultaneously 000 at first digit")
        << QByteArray("simultaneously =\t000")
        << at(18, 1, "число слишком маленькое (должно быть не менее 1).");
    // Numbers that are too big are reported at the digit where the value first passes the limit:
    // the final 6 of 65536 in column 22, the final 1 of 86400001 in column 26, and, in the port
    // row below, the final 6 in column 30.
    QTest::newRow("simultaneously 65536") << QByteArray("simultaneously = 65536")
                                          << at(22, 1, "число слишком большое (должно быть не более 65535)");
    QTest::newRow("timeout above a day")
        << QByteArray("reconnect_delay = 86400001")
        << at(26, 1, "число слишком большое (должно быть не более 86400000)");
    // Neither a letter nor a minus sign starts a number; both are reported at their own column,
    // 19.
    QTest::newRow("timeout not a number")
        << QByteArray("connect_timeout = x") << at(19, 1, "ожидается десятичное число.");
    QTest::newRow("timeout negative")
        << QByteArray("connect_timeout = -1") << at(19, 1, "ожидается десятичное число.");
    // A repeated parameter is reported where its second name starts.
    QTest::newRow("parameter twice") << QByteArray("connect_timeout = 5\nconnect_timeout = 6")
                                     << at(1, 2, "параметр «connect_timeout» уже определён выше по тексту.");
    QTest::newRow("no equals sign") << QByteArray("simultaneously 5") << at(16, 1, "ожидается символ «=».");
    QTest::newRow("devfname not a literal") << QByteArray("devfname = FW") << at(12, 1, no_literal);
    // The length error points at the eleventh character of the name, in column 23.
    QTest::newRow("devfname too long")
        << QByteArray("devfname = \"ABCDEFGHIJK\"")
        << at(23, 1, "слишком длинная строка - должна быть не длиннее 10 символов.");
    // The second devfname starts in column 16.
    QTest::newRow("devfname twice") << QByteArray("devfname = \"A\" devfname = \"B\"")
                                    << at(16, 1, "параметр «devfname» уже определён выше по тексту.");

    // Servers
    QTest::newRow("port 65536") << QByteArray("server(address \"a\", port 65536) {}")
                                << at(30, 1, "число слишком большое (должно быть не более 65535)");
    QTest::newRow("port letter") << QByteArray("server(address \"a\", port p) {}")
                                 << at(26, 1, "ожидается десятичное число");
    // An attribute name and its value need a blank between them, so the quote in column 15 is
    // refused.
    QTest::newRow("no blank after name") << QByteArray("server(address\"a\", port 1) {}")
                                         << at(15, 1,
                                               "ожидается хотя-бы один пробельный символ (т.е. пробел, "
                                               "табуляция или перевод строки).");
    // A missing required attribute is reported at the closing parenthesis of the list: column 19
    // here, column 16 for the spaced list without address, and column 8 for the empty list, where
    // address is reported before port.
    QTest::newRow("no port, at the parenthesis")
        << QByteArray("server(address \"a\")\n{}")
        << at(19, 1, "в списке атрибутов элемента «server» отсутствует обязательный атрибут «port».");
    QTest::newRow("no address") << QByteArray("server( port 1 ) {}")
                                << at(16, 1,
                                      "в списке атрибутов элемента «server» отсутствует обязательный "
                                      "атрибут «address».");
    QTest::newRow("empty list") << QByteArray("server() {}")
                                << at(8, 1,
                                      "в списке атрибутов элемента «server» отсутствует обязательный "
                                      "атрибут «address».");
    // The second address begins in column 21.
    QTest::newRow("attribute twice") << QByteArray("server(address \"a\", address \"b\")")
                                     << at(21, 1, "атрибут «address» в текущем списке атрибутов уже есть.");
    QTest::newRow("unknown server attribute") << QByteArray("server(address \"a\", port 1, user \"x\")")
                                              << at(29, 1,
                                                    "неизвестный атрибут объекта «server». Знаю только "
                                                    "атрибуты «address», «port» и «notes».");
    // A comma must be followed by an attribute, so the parenthesis after a trailing comma is
    // reported as an unknown attribute.
    QTest::newRow("trailing comma") << QByteArray("server(address \"a\", port 1, )")
                                    << at(29, 1,
                                          "неизвестный атрибут объекта «server». Знаю только атрибуты "
                                          "«address», «port» и «notes».");
    // Without a comma, the next name in column 20 is refused.
    QTest::newRow("no comma") << QByteArray("server(address \"a\" port 1)")
                              << at(20, 1,
                                    "ожидается запятая, разделяющая атрибуты, или круглая скобка, "
                                    "завершающая список атрибутов.");
    QTest::newRow("no brace") << QByteArray("server(address \"a\", port 1) x")
                              << at(29, 1, "ожидается символ «{».");
    QTest::newRow("foreign nested object")
        << QByteArray("server(address \"a\", port 1) { sensor() }") << at(31, 1, bad_nested_server);
    QTest::newRow("server not closed")
        << (server_a + " device(imei 1, pin \"\")\n").toUtf8() << at(1, 3, bad_nested_server);
    // A control character inside a literal is reported at its own column, here the tab in column
    // 18.
    QTest::newRow("tab in address") << QByteArray("server(address \"a\tb\", port 1){}")
                                    << at(18, 1,
                                          "в строке обнаружен недопустимый символ с кодом 0x09 (эта строка "
                                          "не должна содержать управляющие символы).");
    QTest::newRow("notes not a literal")
        << QByteArray("server(address \"a\", port 1, notes 5){}") << at(35, 1, no_literal);
    // Columns count characters, not bytes: the six two-byte letters of Сервер take columns 17 to
    // 22, so the x is in column 31.
    QTest::newRow("column counts Cyrillic once")
        << QByteArray("server(address \"Сервер\", port x){}") << at(31, 1, "ожидается десятичное число");

    // Devices
    QTest::newRow("no imei") << (server_a + " device(pin \"1\")\n}").toUtf8()
                             << at(16, 2,
                                   "в списке атрибутов элемента «device» отсутствует обязательный атрибут "
                                   "«imei».");
    QTest::newRow("no pin") << (server_a + " device(imei 1)\n}").toUtf8()
                            << at(15, 2,
                                  "в списке атрибутов элемента «device» отсутствует обязательный атрибут "
                                  "«pin».");
    // The PIN length and ASCII checks also point at the closing parenthesis (column 40 after
    // seventeen digits, column 24 after Ж), while the tab is reported at its own column, 23.
    QTest::newRow("pin of 17") << (server_a + " device(imei 1, pin \"12345678901234567\")\n}").toUtf8()
                               << at(40, 2,
                                     "значение атрибута «pin» слишком длинное - должно быть не длиннее 16 "
                                     "символов.");
    QTest::newRow("pin Cyrillic") << (server_a + " device(imei 1, pin \"Ж\")\n}").toUtf8()
                                  << at(24, 2,
                                        "неправильное значение атрибута «pin». Этот атрибут должен состоять "
                                        "только из символов ASCII (цифры, латинские буквы и т.п.).");
    QTest::newRow("pin tab")
        << (server_a + " device(imei 1, pin \"a\tb\")\n}").toUtf8()
        << at(23, 2,
              "в строке обнаружен недопустимый символ с кодом 0x09 (эта строка не должна "
              "содержать управляющие символы).");
    // An IMEI is limited by value to fifteen nines, so it fails at the sixteenth digit, column 29.
    QTest::newRow("imei of 16 digits")
        << (server_a + " device(imei 1000000000000000, pin \"\")\n}").toUtf8()
        << at(29, 2, "число слишком большое (должно быть не более 999999999999999)");
    QTest::newRow("unknown device attribute") << (server_a + " device(imei 1, pim \"1\")\n}").toUtf8()
                                              << at(17, 2,
                                                    "неизвестный атрибут объекта «device». Знаю только "
                                                    "атрибуты «imei», «pin» и «notes».");

    // Sensors
    const QByteArray list("request_info()\n{\n");
    QTest::newRow("request_info without parentheses")
        << QByteArray("request_info{}") << at(13, 1, "ожидается символ «(».");
    QTest::newRow("foreign object in request_info") << list + " x\n}"
                                                    << at(2, 3,
                                                          "неизвестный объект в списке вложенных объектов "
                                                          "объекта «request_info». Здесь могут быть только "
                                                          "объекты «sensor».");
    // Sensor missing-attribute errors point at the closing parenthesis, and an empty list reports
    // name before id and type.
    QTest::newRow("sensor without name") << list + " sensor(id 1, type \"UINT8\")\n}"
                                         << at(27, 3,
                                               "в списке атрибутов элемента «sensor» отсутствует "
                                               "обязательный атрибут «name».");
    QTest::newRow("sensor without id") << list + " sensor(name \"a\", type \"UINT8\")\n}"
                                       << at(31, 3,
                                             "в списке атрибутов элемента «sensor» отсутствует обязательный "
                                             "атрибут «id».");
    QTest::newRow("sensor without type") << list + " sensor(name \"a\", id 2)\n}"
                                         << at(23, 3,
                                               "в списке атрибутов элемента «sensor» отсутствует "
                                               "обязательный атрибут «type».");
    QTest::newRow("sensor empty list reports name first")
        << list + " sensor()\n}"
        << at(9, 3, "в списке атрибутов элемента «sensor» отсутствует обязательный атрибут «name».");
    QTest::newRow("unknown type") << list + " sensor(name \"a\", id 2, type \"UINT128\")\n}"
                                  << at(40, 3,
                                        "в атрибуте «type» элемента «sensor» указано неизвестное значение.");
    // The unknown name nam starts in column 9.
    QTest::newRow("unknown sensor attribute") << list + " sensor(nam \"a\")\n}"
                                              << at(9, 3,
                                                    "неизвестный атрибут объекта «sensor». Знаю только "
                                                    "атрибуты «name», «id» и «type».");
    QTest::newRow("sensor id 65536") << list + " sensor(name \"a\", id 65536, type \"UINT8\")\n}"
                                     << at(26, 3, "число слишком большое (должно быть не более 65535)");
}

void Tst_config_reader::errors() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // Each row's text must fail with exactly the given message; read_error returns an empty string
    // when the text reads, which then fails the comparison.
    QCOMPARE(read_error(text), message);
}

void Tst_config_reader::duplicates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("servers on lines 3 and 9")
        << QByteArray("# servers\n"
                      "simultaneously = 5\n"
                      "server(address \"h\", port 1) {}\n"
                      "server(address \"h\", port 2) {}\n"
                      "\n\n\n\n"
                      "   server(address \"h\", port 1) {}\n")
        << at(4, 9,
              "сервер с адресом «h» и номером порта 1 уже определён выше по "
              "тексту (см. 1-й символ 3-й строки).");
    // Equal address, port and username make a duplicate even when the notes differ.
    QTest::newRow("same username")
        << QByteArray("server(address \"h\", port 1, username \"u\") {}\n"
                      "server(address \"h\", port 1, username \"u\", notes \"x\") {}")
        << at(1, 2,
              "сервер с адресом «h» и номером порта 1 уже определён выше по тексту "
              "(см. 1-й символ 1-й строки).");
    // Of two duplicate pairs, the one whose second entry comes first in the text is reported,
    // although a sorts before z.
    QTest::newRow("three equal: the second is reported") << QByteArray("server(address \"z\", port 1) {}\n"
                                                                       "server(address \"z\", port 1) {}\n"
                                                                       "server(address \"a\", port 1) {}\n"
                                                                       "server(address \"a\", port 1) {}\n"
                                                                       "server(address \"z\", port 1) {}\n")
                                                         << at(1, 2,
                                                               "сервер с адресом «z» и номером порта 1 уже "
                                                               "определён выше по тексту (см. 1-й символ 1-й "
                                                               "строки).");
    // H and h are different servers, so the third entry clashes with the first, not the second.
    QTest::newRow("address compared exactly")
        << QByteArray("server(address \"H\", port 1) {}\n"
                      "server(address \"h\", port 1) {}\n"
                      "server(address \"H\", port 1) {}")
        << at(1, 3,
              "сервер с адресом «H» и номером порта 1 уже определён выше "
              "по тексту (см. 1-й символ 1-й строки).");
    // Leading zeros do not make another IMEI, and the message prints the IMEI unpadded; the pair
    // under b is reported because its second device comes earlier in the text than the pair under
    // a, even though a sorts first.
    QTest::newRow("devices: first in text, not first in order")
        << QByteArray("server(address \"b\", port 1) {\n"
                      " device(imei 7, pin \"\")\n"
                      " device(imei 00007, pin \"\")\n"
                      "}\n"
                      "server(address \"a\", port 1) {\n"
                      "  device(imei 5, pin \"\") device(imei 5, pin \"\")\n"
                      "}")
        << at(2, 3,
              "устройство с IMEI 7, подключенное через сервер с адресом «b» и номером порта 1 уже определено "
              "выше по тексту (см. 2-й символ 2-й строки).");
    // The first device's PIN error is raised at its closing parenthesis, column 25, before the
    // duplicate second device is reached.
    QTest::newRow("pin checked after its literal")
        << QByteArray("server(address \"Сервер\", port 1) {\n"
                      "  device(imei 5, pin \"Ж\") device(imei 5, pin \"\")\n"
                      "}")
        << at(25, 2,
              "неправильное значение атрибута «pin». Этот атрибут "
              "должен состоять только из символов ASCII (цифры, "
              "латинские буквы и т.п.).");
    // The third device starts in column 61 because each two-byte letter of ЖЖ counts as one
    // column.
    QTest::newRow("device columns after Cyrillic notes")
        << QByteArray(
               "server(address \"Сервер\", port 1) {\n"
               "  device(imei 5, pin \"\", notes \"ЖЖ\") device(imei 1, pin \"\") device(imei 5, pin \"\")\n"
               "}")
        << at(61, 2,
              "устройство с IMEI 5, подключенное через сервер с адресом «Сервер» и номером порта 1 уже "
              "определено выше по тексту (см. 3-й символ 2-й строки).");
    // Duplicate servers are reported before duplicate devices, even when the device pair comes
    // first in the text.
    QTest::newRow("servers before devices")
        << QByteArray("server(address \"a\", port 1) {\n"
                      " device(imei 1, pin \"\") device(imei 1, pin \"\")\n"
                      "}\n"
                      "server(address \"a\", port 1) {}")
        << at(1, 4,
              "сервер с адресом «a» и номером порта 1 уже определён выше по "
              "тексту (см. 1-й символ 1-й строки).");
}

void Tst_config_reader::duplicates() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(read_error(text), message);
}

// Neither an empty text nor one with a byte order mark and only # and // comments sets anything,
// yet parameters return to their defaults and the server and device lists are cleared, while the
// sensor list and the file name stay as they were.
void Tst_config_reader::empty_text_keeps_sensors_and_devfname() {
    for (const QByteArray& text : {QByteArray(""), QByteArray("\xef\xbb\xbf# only\n// comments")}) {
        Config config;
        reset_to_default(config.request_info);
        config.set_devfname("FW2");
        config.params.set(p_simultaneously, true, 7);
        config.add_server(make_server("old", 1));
        read_config_text(text, config);
        QCOMPARE(config.params[p_simultaneously], 100u);
        QVERIFY(!config.params.given[p_simultaneously]);
        QCOMPARE(config.devfname_text(), QByteArray("FW2"));
        QCOMPARE(int(config.request_info.size()), 4);
        QVERIFY(config.servers().empty());
        QVERIFY(config.devices().empty());
    }
}

void Tst_config_reader::reads_and_sorts() {
    const QByteArray text =
        "connect_timeout=1 simultaneously = 65535 devfname=\"NEW\\\"FW\" \"1\"\n"
        "server(address \"b\", port 2, username \"u\\u0416\", password \"p\\n\", notes \"x\"\n"
        "  \"y\") {\n"
        "  device(imei 0000000000000000012345, pin \"1234567890123456\", notes \"second\")\n"
        "  device(\n imei\t999999999999999 ,\tpin \"\" )\n"
        "  device(imei 0, pin \"a\\\"b\", notes \"\\u2028\")\n"
        "}\n"
        "server(address \"b\", port 2){device(imei 5, pin \"\")}\n"
        "server(address \"a\", port 65535) {\n"
        "}\n"
        "server(address \"b\", port 1, notes \"Ж\") {\n"
        "  device(imei 12345, pin \"z\")\n"
        "}\n";
    Config config;
    read_config_text(text, config);

    QCOMPARE(config.params[p_connect_timeout], 1u);
    QCOMPARE(config.params[p_simultaneously], 65535u);
    QVERIFY(config.params.given[p_connect_timeout] && config.params.given[p_simultaneously]);
    // Parameters absent from the text are not marked as given and keep their defaults, 3000 for
    // link_timeout.
    QVERIFY(!config.params.given[p_link_timeout]);
    QCOMPARE(config.params[p_link_timeout], 3000u);
    // The adjacent literals are joined after unescaping, giving NEW"FW1.
    QCOMPARE(config.devfname_text(), QByteArray("NEW\"FW1"));

    const auto& s = config.servers();
    // Servers come back sorted by address and then port, so a:65535 comes before b:1 and b:2; the
    // two b:2 servers may come in either order.
    QCOMPARE(int(s.size()), 4);
    QCOMPARE(s[0].address, QStringLiteral("a"));
    QCOMPARE(s[0].port, uint16_t(65535));
    QCOMPARE(s[1].address + QString::number(s[1].port), QStringLiteral("b1"));
    QCOMPARE(s[1].notes, QStringLiteral("Ж"));
    QCOMPARE(s[1].pos.line, 12u);
    QCOMPARE(s[2].port, uint16_t(2));
    QCOMPARE(s[3].port, uint16_t(2));
    // Equal address and port: different usernames, either order.
    const Server& with_user = s[2].username.isEmpty() ? s[3] : s[2];
    QCOMPARE(with_user.username, QStringLiteral("uЖ"));
    QCOMPARE(with_user.password, QStringLiteral("p\n"));
    QCOMPARE(with_user.notes, QStringLiteral("xy"));
    QCOMPARE(with_user.pos.line, 2u);
    QCOMPARE(with_user.pos.column, 1u);

    const auto& d = config.devices();
    QCOMPARE(int(d.size()), 5);
    // Devices are ordered by server index first: the only device of b:1, server 1, comes first.
    QCOMPARE(d[0].server, uint16_t(1));
    QCOMPARE(d[0].imei, 12345ull);
    QCOMPARE(d[0].pin_text(), QByteArray("z"));
    const int user_index = s[2].username.isEmpty() ? 3 : 2;
    // The server with the username owns three devices in IMEI order: 0 (written last in the text),
    // then 12345 (written with leading zeros), then fifteen nines.
    const auto range = config.device_range(user_index);
    QCOMPARE(range.second - range.first, 3);
    const Device& first = d[size_t(range.first)];
    QCOMPARE(first.imei, 0ull);
    QCOMPARE(first.pin_text(), QByteArray("a\"b"));
    QCOMPARE(first.notes, QStringLiteral("\u2028"));
    QCOMPARE(first.pos.line, 7u);
    QCOMPARE(first.pos.column, 3u);
    QCOMPARE(d[size_t(range.first + 1)].imei, 12345ull);
    QCOMPARE(d[size_t(range.first + 1)].pin_text(), QByteArray("1234567890123456"));
    QCOMPARE(d[size_t(range.first + 1)].notes, QStringLiteral("second"));
    QCOMPARE(d[size_t(range.first + 2)].imei, 999999999999999ull);
    // After sorting, every device must point at an existing server.
    for (const Device& dev : d)
        QVERIFY(dev.server < s.size());
}

void Tst_config_reader::failure_keeps_servers_applies_the_rest() {
    // The read fails at reconnect_delay = 0; the parameter, sensor list and file name before it
    // are already applied, while the new server is never installed and the old list stays.
    Config config;
    config.add_server(make_server("kept", 9));
    reset_to_default(config.request_info);
    config.params.set(p_cmd_timeout, true, 42);
    const QByteArray text = "simultaneously = 5\n"
                            "request_info() { sensor(name \"only\", id 9, type \"bool\") }\n"
                            "server(address \"new\", port 1) {}\n"
                            "devfname = \"NEXT\"\n"
                            "reconnect_delay = 0\n"
                            "cmd_timeout = 7\n";
    QVERIFY_EXCEPTION_THROWN(read_config_text(text, config), Parse_error);
    QCOMPARE(config.params[p_simultaneously], 5u);
    QVERIFY(config.params.given[p_simultaneously]);
    QCOMPARE(config.params[p_cmd_timeout], 10000u); // reset by the read, not reached again
    QVERIFY(!config.params.given[p_cmd_timeout]);
    QVERIFY(!config.params.given[p_reconnect_delay]);
    QCOMPARE(config.devfname_text(), QByteArray("NEXT"));
    QCOMPARE(int(config.request_info.size()), 1);
    QCOMPARE(config.request_info[0]->name, QStringLiteral("only"));
    QCOMPARE(config.request_info[0]->type, uint8_t(type_bool));
    QCOMPARE(int(config.servers().size()), 1);
    QCOMPARE(config.servers()[0].address, QStringLiteral("kept"));

    // A faulty devfname leaves the previous one whole.
    QVERIFY_EXCEPTION_THROWN(read_config_text("devfname = \"AB\\n\"", config), Parse_error);
    QCOMPARE(config.devfname_text(), QByteArray("NEXT"));
}

void Tst_config_reader::sensors() {
    Config config;
    reset_to_default(config.request_info);
    // Only the last request_info block counts, and type names match in any letter case (UINT8,
    // STRING, uint16); attributes may come in any order, subid is optional, and an empty name and
    // 65535 for id and subid are accepted.
    read_config_text("request_info() { sensor(name \"x\", id 3, type \"UINT8\") }\n"
                     "request_info() {\n"
                     " sensor(name \"Тип\", id 1, type \"STRING\")\n"
                     " sensor(type \"uint16\", subid 2, id 1, name \"b\")\n"
                     " sensor(name \"\", id 65535, subid 65535, type \"64bit\")\n"
                     "}",
                     config);
    const auto& list = config.request_info;
    QCOMPARE(int(list.size()), 3);
    // Of the two entries with id 1, the one without subid comes back as a DevTypeParam and the one
    // with subid 2 does not.
    QVERIFY(dynamic_cast<DevTypeParam*>(list[0].get()));
    QCOMPARE(list[0]->name, QStringLiteral("Тип"));
    QCOMPARE(list[0]->type, uint8_t(type_uint8));
    QVERIFY(!dynamic_cast<DevTypeParam*>(list[1].get()));
    QCOMPARE(list[1]->subid, uint16_t(2));
    QCOMPARE(list[1]->type, uint8_t(type_uint16));
    QCOMPARE(list[2]->id, uint16_t(65535));
    QCOMPARE(list[2]->subid, uint16_t(65535));
    QCOMPARE(list[2]->type, uint8_t(type_64bit));

    // An empty block empties the list, whereas a text without request_info keeps it.
    read_config_text("request_info(){}", config);
    QVERIFY(config.request_info.empty());
}

void Tst_config_reader::file_errors_name_the_file() {
    // The file starts with a byte order mark; the message names the file after the column and
    // line, which are also carried on the exception.
    const QString name = cwd->file(QStringLiteral("c.zelvo_tq_upload"));
    write_bytes(name,
                QByteArray("\xef\xbb\xbfserver(address \"a\", port 1) {}\nserver(address \"a\", port 1) {}"));
    Config config;
    Utf8_file_parser parser(name);
    try {
        read_config(parser, config);
        // Reaching this line means no exception was thrown.
        QFAIL("no error");
    } catch (const Parse_error& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Ошибка в 1-м символе 2-й строки файла «%1»: сервер с адресом «a» и "
                                "номером порта 1 уже определён выше по тексту (см. 1-й символ 1-й "
                                "строки).")
                     .arg(name));
        QCOMPARE(int(e.line()), 2);
        QCOMPARE(int(e.column()), 1);
    }
}

void Tst_config_reader::too_many_servers() {
    QByteArray text;
    // 999 servers, with ports 0 to 998, are within the limit.
    for (int i = 0; i < 999; ++i)
        text += "server(address \"h\", port " + QByteArray::number(i) + ") {}\n";
    Config config;
    read_config_text(text, config);
    QCOMPARE(int(config.servers().size()), 999);
    text += "  server(address \"h\", port 1000) {}\n";
    QCOMPARE(read_error(text),
             at(3, 1000, "Слишком много серверов в конфигурации. Должно быть не более 999."));
}

void Tst_config_reader::too_many_devices() {
    QByteArray text = "server(address \"h\", port 1) {\n";
    // Each device line takes about 30 bytes, so reserving up front saves a million appends from
    // growing the buffer over and over.
    text.reserve(30 * 1000000);
    for (int i = 0; i < 999999; ++i)
        text += "device(imei " + QByteArray::number(i) + ",pin \"\")\n";
    text += "}\nserver(address \"h\", port 2) {\n";
    {
        Config config;
        // 999999 devices under the first server reach the limit, and the text still reads while
        // the second server stays empty.
        read_config_text(text + "}", config);
        QCOMPARE(int(config.devices().size()), 999999);
        QCOMPARE(config.devices().back().imei, 999998ull);
    }
    text += " device(imei 1, pin \"\")\n}";
    QCOMPARE(read_error(text),
             at(2, 1000003, "слишком много устройств в конфигурации - должно быть не более 999999."));
}

void Tst_config_reader::mutated_texts_fail_cleanly() {
    // Damaged texts either read or fail with a place inside the text; never anything else
    // (under the sanitizers this also shows that the scanner never reads past the end).
    const QByteArray good =
        "\xef\xbb\xbfsimultaneously = 10 # c\r\n"
        "devfname = \"FW\\\"\" \"2\"\n"
        "request_info() { sensor(name \"Тип \\u0416\\x41\\101\", id 1, subid 2, type \"uint8\") }\n"
        "server(address \"Сервер 😀\", port 1, notes \"a\\tb\\U0001F600\"\n \"c\") {\n"
        "  device(imei 5, pin \"12\\\"\", notes \"Ж\\0\") // x\xe2\x80\xa8"
        " device(imei 000000000000006,\xc2\xa0pin \"\")\n}\n";
    {
        Config config;
        read_config_text(good, config);
        QCOMPARE(int(config.devices().size()), 2);
    }
    // A fixed seed makes the damage the same on every run.
    QRandomGenerator r(7);
    // sizeof pool - 1 leaves out the zero byte that ends the literal, so only the listed bytes are
    // drawn.
    const char pool[] = "\"\\(){},=#/ \n\r\x00\x01\x7f\x80\xbf\xc2\x85\xe2\xed\xf0\xf4\xf8\xff"
                        "0Uux9";
    for (int i = 0; i < 3000; ++i) {
        QByteArray text = good;
        // Each text gets one to three edits: overwrite one byte from the pool, remove one to four
        // bytes, or cut the text off.
        const int edits = 1 + int(r.bounded(3));
        for (int k = 0; k < edits; ++k) {
            // An int bound draws the same numbers from Qt 5 and Qt 6 (a qsizetype one would not).
            const int at = int(r.bounded(int(text.size())));
            switch (r.bounded(3)) {
            case 0:
                text[at] = pool[r.bounded(int(sizeof pool - 1))];
                break;
            case 1:
                text.remove(at, 1 + int(r.bounded(4)));
                break;
            default:
                text.truncate(at);
            }
        }
        Config config;
        // A damaged text that still reads is accepted; only the positions of errors are checked.
        try {
            read_config_text(text, config);
        } catch (const Parse_error& e) {
            // Positions are checked against the bytes before the first zero byte: the line may be
            // at most the count of CR and LF bytes plus 2, and the column at most the length plus
            // 1, which allows a position just past the end.
            const int zero = text.indexOf('\0');
            const QByteArray seen = zero < 0 ? text : text.left(zero);
            QVERIFY2(e.line() >= 1 && int(e.line()) <= seen.count('\n') + seen.count('\r') + 2,
                     qPrintable(e.message()));
            QVERIFY2(e.column() >= 1 && int(e.column()) <= seen.size() + 1, qPrintable(e.message()));
        }
    }
}

QTEST_GUILESS_MAIN(Tst_config_reader)
#include "tst_config_reader.moc"
