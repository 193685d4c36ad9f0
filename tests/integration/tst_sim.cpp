// The relay server simulator driven by a raw client: exchanges, faults, strict checks.

#include "tst_sim_client.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Scenario JSON with one server named "s". server_keys are raw JSON members placed after the name,
// so an empty argument gives {"servers":[{"name":"s"}]}. Every port(0), counters(0) and device(0,
// …) call in this file refers to that server.
QByteArray one_server(const QByteArray& server_keys) {
    return "{\"servers\":[{\"name\":\"s\"" + (server_keys.isEmpty() ? QByteArray() : "," + server_keys) +
           "}]}";
}

// More keys for a JSON object: "" or "," + keys.
QByteArray also(const QByteArray& keys) {
    return keys.isEmpty() ? QByteArray() : "," + keys;
}

// Goes down the summary's servers array to the given index and returns the device whose imei text
// matches, 15 digits with leading zeros. If none matches it returns an empty object, whose value()
// lookups then give defaults.
QJsonObject device_summary(const Sim& sim, int server, const QString& imei) {
    const QJsonArray devices =
        sim.summary().value("servers").toArray().at(server).toObject().value("devices").toArray();
    for (const QJsonValue& d : devices)
        if (d.toObject().value("imei").toString() == imei)
            return d.toObject();
    return {};
}

// Link and PIN with both accepted; the caller checks QTest::currentTestFailed().
void link_and_pin(Client& c, quint64 imei, const QByteArray& pin) {
    // A type 15 link answer with payload 0 means linked, and a type 6 PIN answer with payload 1
    // means accepted. A device with no PIN configured accepts the empty PIN that most tests send.
    c.send(14, link_payload(imei));
    Frame f = c.next();
    QCOMPARE(f.type, 15);
    QCOMPARE(f.payload, QByteArray(1, '\0'));
    c.send(5, pin_payload(pin));
    f = c.next();
    QCOMPARE(f.type, 6);
    QCOMPARE(f.payload, QByteArray(1, '\1'));
}

// Turns "16,15" into {16, 15}. Empty parts are skipped, so "" gives an empty list, meaning no
// frames expected.
QList<int> type_list(const QString& text) {
    QList<int> list;
    for (const QString& t : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list.append(t.toInt());
    return list;
}

} // namespace

// Each test starts its own Sim from a JSON scenario with start_sim and talks to it through Client.
// next() returns a frame type of -1 where no frame came, as after a violation or a close.
class Tst_sim : public QObject {
    Q_OBJECT

private slots:
    void command_exchange();
    void pin_forms_data();
    void pin_forms();
    void read_parameters();
    void param_value_encoding_data();
    void param_value_encoding();
    void file_upload_data();
    void file_upload();
    void link_answer_data();
    void link_answer();
    void faults_data();
    void faults();
    void replaced_answer_data();
    void replaced_answer();
    void fail_first_attempts();
    void delayed_answer();
    void server_login_data();
    void server_login();
    void login_forms_data();
    void login_forms();
    void enumeration_data();
    void enumeration();
    void enumeration_records();
    void enumeration_online_only();
    void violations_data();
    void violations();
    void ping_data();
    void ping();
    void several_servers();
    void random_mix();
    void many_connections();
};

void Tst_sim::command_exchange() {
    Sim sim;
    QVERIFY(start_sim(sim, one_server(R"("devices":[{"imei":35,"pin":"1234"}])")));
    Client c(sim.port(0));
    link_and_pin(c, 35, "1234");
    if (QTest::currentTestFailed())
        return;
    // Command code 59. The answer repeats identifier 0 and carries result 1 with nothing after it,
    // which the device's outcome records as command:1.
    c.send(1, command_payload(59));
    const Frame f = c.next();
    QCOMPARE(f.type, 2);
    QVERIFY(f.crc_ok);
    QCOMPARE(f.payload, u32le(0) + QByteArray("\x01\x00", 2));
    // A disconnect from the client side counts as closed_by_client. The sim notices it
    // asynchronously, hence QTRY.
    c.socket.disconnectFromHost();
    QTRY_COMPARE(sim.counters(0).closed_by_client, 1ull);

    QCOMPARE(sim.counters(0).lost_by_client, 0ull);
    QCOMPARE(sim.counters(0).open, 0ull);
    QCOMPARE(sim.violation_count(), 0ull);
    const QJsonObject d = device_summary(sim, 0, "000000000000035");
    QCOMPARE(d.value("attempts").toInt(), 1);
    QCOMPARE(d.value("executed").toInt(), 1);
    QCOMPARE(d.value("outcome").toString(), QString("command:1"));
    // Per-stage statistics: command answers are counted by result code, here one answer with
    // result 1, and PIN requests by number.
    const QJsonObject stages =
        sim.summary().value("servers").toArray().at(0).toObject().value("stages").toObject();
    QCOMPARE(stages.value("command").toObject().value("answers").toObject().value("1").toInt(), 1);
    QCOMPARE(stages.value("pin").toObject().value("requests").toInt(), 1);
}

void Tst_sim::pin_forms_data() {
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status"); // -1: a violation
    QTest::addColumn<QString>("violation");

    // PINs of up to 4 characters travel in 5 bytes and longer ones in 17, padded with zero bytes,
    // and the last byte must be zero, as the violation rows spell out.
    QTest::newRow("4 characters, 5 bytes")
        << QByteArray(R"("pin":"1234")") << QByteArray("1234\0", 5) << 1 << "";
    QTest::newRow("2 characters") << QByteArray(R"("pin":"12")") << QByteArray("12\0\0\0", 5) << 1 << "";
    QTest::newRow("empty PIN") << QByteArray(R"("pin":"")") << QByteArray(5, '\0') << 1 << "";
    QTest::newRow("5 characters, 17 bytes")
        << QByteArray(R"("pin":"12345")") << pin_payload("12345") << 1 << "";
    QTest::newRow("16 characters") << QByteArray(R"("pin":"0123456789abcdef")")
                                   << QByteArray("0123456789abcdef\0", 17) << 1 << "";
    QTest::newRow("wrong PIN") << QByteArray(R"("pin":"1234")") << QByteArray("1235\0", 5) << 0 << "";
    QTest::newRow("prefix of the PIN")
        << QByteArray(R"("pin":"12345")") << QByteArray("1234\0", 5) << 0 << "";
    // With no PIN in the device entry, any PIN is accepted.
    QTest::newRow("no PIN configured: any") << QByteArray() << pin_payload("whatever") << 1 << "";
    // pin_status forces the answer byte even though the PIN matches.
    QTest::newRow("forced status") << QByteArray(R"("pin":"1234","pin_status":7)") << QByteArray("1234\0", 5)
                                   << 7 << "";
    // These rows break the byte form of the PIN rather than its value. The sim then closes the
    // connection with one violation tied to the device.
    QTest::newRow("short PIN in 17 bytes")
        << QByteArray(R"("pin":"1234")") << QByteArray("1234").leftJustified(17, '\0') << -1
        << "a PIN of 4 characters is sent in 17 bytes";
    QTest::newRow("last byte not zero") << QByteArray(R"("pin":"1234")") << QByteArray("12345") << -1
                                        << "the last byte of the 5-byte PIN message is 0x35";
    QTest::newRow("garbage after the end") << QByteArray(R"("pin":"12")") << QByteArray("12\0X\0", 5) << -1
                                           << "byte 3 is 0x58 after the end of the PIN";
    // An unprintable byte is refused even with no PIN configured.
    QTest::newRow("not printable") << QByteArray() << QByteArray("1\x01\0\0\0", 5) << -1
                                   << "PIN byte 1 is 0x01, not printable ASCII";
}

void Tst_sim::pin_forms() {
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QString, violation);
    Sim sim;
    // also() adds the row's device keys after the IMEI, or nothing when the row gives none.
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":5" + also(device) + "}]")));
    Client c(sim.port(0));
    c.send(14, link_payload(5));
    QCOMPARE(c.next().type, 15);
    c.send(5, sent);
    const Frame f = c.next();
    // A violation closes the connection, so next() gives -1. The violation is tied to IMEI 5
    // because the link came first.
    if (status < 0) {
        QCOMPARE(f.type, -1);
        QVERIFY(c.wait_closed());
        QCOMPARE(sim.violation_count(), 1ull);
        QVERIFY2(sim.violations()[0].text.contains(violation), qPrintable(sim.violations()[0].text));
        QCOMPARE(sim.violations()[0].imei, 5ll);
        return;
    }
    QCOMPARE(f.type, 6);
    QCOMPARE(f.payload, QByteArray(1, char(status)));
    QCOMPARE(sim.violation_count(), 0ull);
    // The outcome records the stage and the answer code: pin:1, pin:0 or pin:7.
    QCOMPARE(sim.device(0, 5).outcome(), QString("pin:%1").arg(status));
    // Only an accepted PIN lets a command through; after a refusal the next thing is a link.
    c.send(1, command_payload(1));
    // Status 7 is not acceptance either, so its row also ends with the command refused as a
    // violation.
    QCOMPARE(c.next().type, status == 1 ? 2 : -1);
    QCOMPARE(sim.violation_count(), status == 1 ? 0ull : 1ull);
}

void Tst_sim::read_parameters() {
    Sim sim;
    // Parameter 1 holds a one-byte value 7. Parameter 2 has only subid 5, holding the string 1.2.
    // Parameter 9 answers with result 4 and no value.
    QVERIFY(start_sim(sim, one_server(R"("devices":[{"imei":9,"params":[
        {"id":1,"u8":7},{"id":2,"subid":5,"string":"1.2"},{"id":9,"result":4}]}])")));
    Client c(sim.port(0));
    link_and_pin(c, 9, "");
    if (QTest::currentTestFailed())
        return;
    // read_payload takes the identifier, the parameter id and the subid. Identifiers go 0, 1, 2, 3
    // in order, and each answer starts with the identifier sent.
    c.send(1, read_payload(0, 1, 0));
    // After the identifier: result 1, then length 4 = 2 id bytes + 1 value-length byte + 1 value
    // byte, then id 1, value length 1 and the value 7.
    QCOMPARE(c.next().payload, u32le(0) + QByteArray("\x01\x04", 2) + u16le(1) + QByteArray("\x01\x07", 2));
    c.send(1, read_payload(1, 2, 5));
    // String value: length 6 = 2 + 1 + 3 for the three characters of 1.2.
    QCOMPARE(c.next().payload, u32le(1) + QByteArray("\x01\x06", 2) + u16le(2) +
                                   QByteArray("\x03"
                                              "1.2",
                                              4));
    c.send(1, read_payload(2, 2, 0)); // another subid: unknown
    // Result 5 with length 0 for a subid the parameter has no entry for.
    QCOMPARE(c.next().payload, u32le(2) + QByteArray("\x05\x00", 2));
    c.send(1, read_payload(3, 9, 0));
    QCOMPARE(c.next().payload, u32le(3) + QByteArray("\x04\x00", 2));
    QCOMPARE(sim.device(0, 9).outcome(), QString("read:4"));
    // Reads are never counted as executions, whatever their result.
    QCOMPARE(sim.device(0, 9).executed, 0u);
    // An execution error ends the device; the connection goes on with the next one.
    c.send(14, link_payload(10));
    // IMEI 10 is not in the scenario, so the new link gets code 2, as an ordinary answer rather
    // than a violation.
    QCOMPARE(c.next().payload, QByteArray(1, '\2'));
    QCOMPARE(sim.violation_count(), 0ull);
    // Every read counts as a read-stage request, failing ones included: 4.
    QCOMPARE(sim.counters(0).requests[int(sim::Stage::read)], 4ull);
}

void Tst_sim::param_value_encoding_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("bytes");
    // Each integer is written little-endian at its own width: 4660 = 0x1234 gives 34 12, and -256
    // as i64 gives 00 followed by seven FF bytes.
    QTest::newRow("u16") << QByteArray(R"("u16":4660)") << QByteArray::fromHex("3412");
    QTest::newRow("u32") << QByteArray(R"("u32":305419896)") << QByteArray::fromHex("78563412");
    // The largest u64 is given as text because a JSON number is read as a double, which cannot
    // hold it exactly.
    QTest::newRow("u64 as text") << QByteArray(R"("u64":"18446744073709551615")")
                                 << QByteArray(8, char(0xFF));
    QTest::newRow("i8") << QByteArray(R"("i8":-1)") << QByteArray::fromHex("ff");
    QTest::newRow("i32") << QByteArray(R"("i32":-2)") << QByteArray::fromHex("feffffff");
    QTest::newRow("i64") << QByteArray(R"("i64":-256)") << QByteArray::fromHex("00ffffffffffffff");
    // IEEE single and double values, low byte first: 1.5 is 0x3FC00000.
    QTest::newRow("float") << QByteArray(R"("float":1.5)") << QByteArray::fromHex("0000c03f");
    QTest::newRow("double") << QByteArray(R"("double":-2)") << QByteArray::fromHex("00000000000000c0");
    QTest::newRow("bool") << QByteArray(R"("bool":true)") << QByteArray::fromHex("01");
    // Strings go one byte per character in a single-byte code page, not UTF-8: Б becomes 0xC1.
    QTest::newRow("string in Windows-1251") << QByteArray(R"("string":"AБ")") << QByteArray::fromHex("41c1");
    QTest::newRow("hex with spaces") << QByteArray(R"("hex":"00 ab")") << QByteArray::fromHex("00ab");
    // An empty hex value gives a parameter with zero value bytes.
    QTest::newRow("empty value") << QByteArray(R"("hex":"")") << QByteArray();
}

void Tst_sim::param_value_encoding() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, bytes);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":1,\"params\":[{\"id\":300," + value + "}]}]")));
    Client c(sim.port(0));
    link_and_pin(c, 1, "");
    if (QTest::currentTestFailed())
        return;
    c.send(1, read_payload(0, 300, 0));
    const Frame f = c.next();
    // First 9 bytes: identifier 0 (4 bytes), result 1, length 3 + value size, id 300 in two bytes,
    // then the value size. For a u32 that is length 7 and value size 4.
    QCOMPARE(f.payload.left(9),
             u32le(0) + char(1) + char(3 + bytes.size()) + u16le(300) + char(bytes.size()));
    QCOMPARE(f.payload.mid(9), bytes);
}

void Tst_sim::file_upload_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("file");
    // The 11-byte payload of the type 20 reply: the file name padded with zeros to 10 bytes, then
    // a result byte.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("executed");

    // 200000 bytes that vary from byte to byte, enough for the body to reach the sim over several
    // reads.
    QByteArray large(200000, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 256);
    QTest::newRow("echo") << QByteArray("FIRMWARE") << QByteArray("firmware bytes") << QByteArray()
                          << QByteArray("FIRMWARE\0\0\0", 11) << 1;
    QTest::newRow("several reads") << QByteArray("SETTINGS") << large << QByteArray()
                                   << QByteArray("SETTINGS\0\0\0", 11) << 1;
    QTest::newRow("empty file") << QByteArray("SETTINGS") << QByteArray() << QByteArray()
                                << QByteArray("SETTINGS\0\0\0", 11) << 1;
    // A 10-character name fills the name field with no zero after it.
    QTest::newRow("10-character name")
        << QByteArray("ABCDEFGHIJ") << QByteArray("x") << QByteArray() << QByteArray("ABCDEFGHIJ\0", 11) << 1;
    // The file key overrides the reply with another name and result 4, and the upload then does
    // not count as executed.
    QTest::newRow("other name, checksum error")
        << QByteArray("FIRMWARE") << QByteArray("abc") << QByteArray(R"("file":{"result":4,"name":"OTHER"})")
        << QByteArray("OTHER\0\0\0\0\0\x04", 11) << 0;
}

void Tst_sim::file_upload() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, answer);
    QFETCH(int, executed);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":77" + also(file) + "}]")));
    Client c(sim.port(0));
    link_and_pin(c, 77, "");
    if (QTest::currentTestFailed())
        return;
    // The type 19 header announces the name and the body, and the body follows as raw bytes
    // outside any frame.
    c.send(19, file_header(name, body));
    c.send_raw(body);
    const Frame f = c.next();
    QCOMPARE(f.type, 20);
    QCOMPARE(f.payload, answer);
    QCOMPARE(sim.device(0, 77).executed, quint32(executed));
    QCOMPARE(sim.violation_count(), 0ull);
    // The bytes after the file are frames again.
    c.send(14, link_payload(78));
    // IMEI 78 is unlisted, so it gets code 2, but still in a type 15 answer rather than as a
    // violation.
    QCOMPARE(c.next().type, 15);
}

void Tst_sim::link_answer_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<quint64>("imei");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");

    // Overlapping entries: r1 covers 100 to 199 with code 3, r2 covers 150 to 159 (first plus
    // count 10) with code 1, and 155 stands alone with no link key, which gives code 0.
    const QByteArray ranges = R"("devices":[{"first":100,"last":199,"link":3,"label":"r1"},
                                            {"first":150,"count":10,"link":1,"label":"r2"},
                                            {"imei":155,"label":"one"}])";
    QTest::newRow("listed: linked") << QByteArray(R"("devices":[{"imei":35}])") << quint64(35) << 0 << "";
    QTest::newRow("IMEI as text") << QByteArray(R"("devices":[{"imei":"000000000000035"}])") << quint64(35)
                                  << 0 << "";
    // An IMEI that matches no entry gets code 2 and the label unknown.
    QTest::newRow("unlisted: no link")
        << QByteArray(R"("devices":[{"imei":35}])") << quint64(36) << 2 << "unknown";
    // unknown_devices sets the code and label for every unlisted IMEI, tried here with the largest
    // 15-digit one.
    QTest::newRow("unlisted, configured") << QByteArray(R"("unknown_devices":{"link":0,"label":"any"})")
                                          << quint64(999999999999999) << 0 << "any";
    // The configured link code goes out as it is, 31 included.
    QTest::newRow("any code") << QByteArray(R"("devices":[{"imei":1,"link":31}])") << quint64(1) << 31 << "";
    QTest::newRow("range") << ranges << quint64(120) << 3 << "r1";
    // 159 lies in both r1 and r2. r2 comes later in the list and wins, so the code is 1.
    QTest::newRow("later range wins") << ranges << quint64(159) << 1 << "r2";
    // 160 is one past r2's ten IMEIs, so r1 applies again.
    QTest::newRow("after the counted range") << ranges << quint64(160) << 3 << "r1";
    // The single entry for 155, last in the list, takes over from both ranges: code 0, label one.
    QTest::newRow("single entry wins") << ranges << quint64(155) << 0 << "one";
    QTest::newRow("after the last") << ranges << quint64(200) << 2 << "unknown";
}

void Tst_sim::link_answer() {
    QFETCH(QByteArray, server);
    QFETCH(quint64, imei);
    QFETCH(int, code);
    QFETCH(QString, label);
    Sim sim;
    QVERIFY(start_sim(sim, one_server(server)));
    // label_of reads the configured label without any connection, and gives "" for a listed device
    // with no label.
    QCOMPARE(sim.label_of(0, imei), label);
    Client c(sim.port(0));
    c.send(14, link_payload(imei));
    const Frame f = c.next();
    QCOMPARE(f.type, 15);
    QCOMPARE(f.payload, QByteArray(1, char(code)));
    QCOMPARE(sim.device(0, imei).outcome(), QString("link:%1").arg(code));
    // Linked or not, the connection stays usable: a refused device leaves the link request next.
    c.send(code == 0 ? 5 : 14, code == 0 ? pin_payload("") : link_payload(imei));
    QCOMPARE(c.next().type, code == 0 ? 6 : 15);
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::faults_data() {
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QString>("stage");
    // Types expected after the request; then "probe" sends the next link request, which is
    // answered (no answer came in between), or "hung", where it is refused as a violation.
    QTest::addColumn<QString>("frames");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("bad_crc");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("executed");

    // notify sends an unsolicited type 16 frame before the real answer, and the outcome still
    // records the answer code.
    QTest::newRow("link: notification before")
        << QByteArray(R"("faults":[{"stage":"link","kind":"notify"}])") << "link"
        << "16,15" << false << false << "link:0" << 0;
    // A nonzero link code is an ordinary answer, so no faults counter is looked at for it.
    QTest::newRow("link: busy") << QByteArray(R"("link":3)") << "link"
                                << "15" << false << false << "link:3" << 0;
    // drop closes the connection instead of answering, so no frame comes.
    QTest::newRow("link: drop") << QByteArray(R"("faults":[{"stage":"link","kind":"drop"}])") << "link"
                                << "" << true << false << "link:drop" << 0;
    // mode instead with count 2: two type 16 frames take the place of the answer, so nothing is
    // left due and the probe link is answered.
    QTest::newRow("pin: two notifications instead")
        << QByteArray(R"("faults":[{"stage":"pin","kind":"notify","count":2,"mode":"instead"}])") << "pin"
        << "16,16,probe" << false << false << "pin:notify" << 0;
    // The code fault forces the PIN answer to 0.
    QTest::newRow("pin: rejected by a code")
        << QByteArray(R"("faults":[{"stage":"pin","kind":"code","value":0}])") << "pin"
        << "6" << false << false << "pin:0" << 0;
    QTest::newRow("command: drop") << QByteArray(R"("faults":[{"stage":"command","kind":"drop"}])")
                                   << "command"
                                   << "" << true << false << "command:drop" << 0;
    // Result 4 is answered normally but not counted as executed, while result 2 in the next row
    // is.
    QTest::newRow("command: execution error") << QByteArray(R"("command":{"result":4})") << "command"
                                              << "2" << false << false << "command:4" << 0;
    QTest::newRow("command: running, with arguments")
        << QByteArray(R"("command":{"result":2,"args":"0102"})") << "command"
        << "2" << false << false << "command:2" << 1;
    QTest::newRow("command: notification before")
        << QByteArray(R"("faults":[{"stage":"command","kind":"notify","mode":"before"}])") << "command"
        << "16,2" << false << false << "command:1" << 1;
    // bad_crc keeps the answer's type but spoils its CRC, which is checked on the last expected
    // frame only.
    QTest::newRow("read: bad CRC") << QByteArray(R"("faults":[{"stage":"read","kind":"bad_crc"}])") << "read"
                                   << "2" << false << true << "read:bad_crc" << 0;
    // silent leaves the answer due, so the probe link becomes a violation saying it is still due.
    QTest::newRow("read: no answer") << QByteArray(R"("faults":[{"stage":"read","kind":"silent"}])") << "read"
                                     << "hung" << false << false << "read:silent" << 0;
    QTest::newRow("file: no answer") << QByteArray(R"("faults":[{"stage":"file","kind":"silent"}])") << "file"
                                     << "hung" << false << false << "file:silent" << 0;
    QTest::newRow("file: bad CRC") << QByteArray(R"("faults":[{"stage":"file","kind":"bad_crc"}])") << "file"
                                   << "20" << false << true << "file:bad_crc" << 0;
    QTest::newRow("file: drop at the header")
        << QByteArray(R"("faults":[{"stage":"file","kind":"drop","at":"header"}])") << "file"
        << "" << true << false << "file:drop" << 0;
    QTest::newRow("file: notification at the header instead")
        << QByteArray(R"("faults":[{"stage":"file","kind":"notify","at":"header","mode":"instead"}])")
        << "file"
        << "16,probe" << false << false << "file:notify" << 0;
}

void Tst_sim::faults() {
    QFETCH(QByteArray, device);
    QFETCH(QString, stage);
    QFETCH(QString, frames);
    QFETCH(bool, closed);
    QFETCH(bool, bad_crc);
    QFETCH(QString, outcome);
    QFETCH(int, executed);
    // The last element decides probing. "probe" and "hung" are not types and are cut off before
    // parsing, so "16,16,probe" gives {16, 16}.
    const QString probe = frames.section(QLatin1Char(','), -1);
    const bool probing = probe == "probe" || probe == "hung";
    const QList<int> types = type_list(probing ? frames.section(QLatin1Char(','), 0, -2) : frames);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":42," + device + "}]")));
    Client c(sim.port(0));
    // Stages after link need the device linked first, and stages after pin also need the PIN
    // accepted, before the request under test goes out.
    if (stage != "link") {
        c.send(14, link_payload(42));
        QCOMPARE(c.next().type, 15);
        if (stage != "pin") {
            c.send(5, pin_payload(""));
            QCOMPARE(c.next().type, 6);
        }
    }
    // Command and read both travel as type 1 frames and differ only in payload. A file upload is
    // its type 19 header plus five raw body bytes.
    if (stage == "link")
        c.send(14, link_payload(42));
    else if (stage == "pin")
        c.send(5, pin_payload(""));
    else if (stage == "command")
        c.send(1, command_payload(1));
    else if (stage == "read")
        c.send(1, read_payload(0, 1, 0));
    else {
        c.send(19, file_header("FIRMWARE", "hello"));
        c.send_raw("hello");
    }
    for (int i = 0; i < types.size(); ++i) {
        const Frame f = c.next();
        QCOMPARE(f.type, types[i]);
        // Only the last expected frame carries the spoiled CRC; notifications before it stay
        // valid.
        QCOMPARE(f.crc_ok, !(bad_crc && i == types.size() - 1));
    }
    if (probing) {
        c.send(14, link_payload(42));
        // On a hung stage the probe gets -1 because the sim closes on the violation.
        QCOMPARE(c.next().type, probe == "probe" ? 15 : -1);
        QCOMPARE(sim.violation_count(), probe == "probe" ? 0ull : 1ull);
        if (probe == "hung")
            QVERIFY(sim.violations()[0].text.contains("still due"));
    } else {
        QCOMPARE(sim.violation_count(), 0ull);
    }
    if (closed) {
        QVERIFY(c.wait_closed());
        QCOMPARE(sim.counters(0).dropped_by_server, 1ull);
    } else if (probe != "hung") {
        QCOMPARE(c.socket.state(), QAbstractSocket::ConnectedState);
    }
    // A successful probe links the device again and replaces its outcome with link:0.
    const QString expected_outcome = probe == "probe" ? QString("link:0") : outcome;
    QCOMPARE(sim.device(0, 42).outcome(), expected_outcome);
    QCOMPARE(sim.device(0, 42).executed, quint32(executed));
    QCOMPARE(sim.counters(0).executed, quint64(executed));
    const QJsonObject stages =
        sim.summary().value("servers").toArray().at(0).toObject().value("stages").toObject();
    // Kinds that are numbers, such as the 0 in link:0, are answer codes. Only named kinds such as
    // notify, drop, bad_crc and silent have a faults counter to check.
    const QString kind = outcome.section(QLatin1Char(':'), 1);
    if (!kind.at(0).isDigit())
        QCOMPARE(stages.value(stage).toObject().value("faults").toObject().value(kind).toInt(), 1);
}

void Tst_sim::replaced_answer_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("then"); // the client's next request, which must be in order

    // A payload fault replaces the answer's payload with the hex bytes, and with a type key also
    // its frame type. The two link rows share a fault and show that, after a replaced link answer,
    // either a new link or the PIN is taken.
    QTest::newRow("link answer of 2 bytes")
        << "link" << QByteArray(R"("hex":"0000")") << 15 << QByteArray(2, '\0') << "link";
    QTest::newRow("link answer taken as linked")
        << "link" << QByteArray(R"("hex":"0000")") << 15 << QByteArray(2, '\0') << "pin";
    QTest::newRow("PIN answer of another type")
        << "pin" << QByteArray(R"("hex":"01","type":15)") << 15 << QByteArray(1, '\1') << "command";
    // Replaced command answer. The request after it still has to be a link.
    QTest::newRow("command answer with identifier 1") << "command" << QByteArray(R"("hex":"010000000100")")
                                                      << 2 << QByteArray::fromHex("010000000100") << "link";
    // An empty payload under type 20 replaces the read answer.
    QTest::newRow("read answer of another type")
        << "read" << QByteArray(R"("hex":"","type":20)") << 20 << QByteArray() << "link";
}

void Tst_sim::replaced_answer() {
    QFETCH(QString, stage);
    QFETCH(QByteArray, fault);
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QString, then);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":4,\"faults\":[{\"stage\":\"" +
                                      stage.toLatin1() + "\",\"kind\":\"payload\"," + fault + "}]}]")));
    Client c(sim.port(0));
    // Steps before the tested stage go in this order, and their answers are checked for CRC only.
    // A read takes the command's place, so for read the loop stops before command.
    const QStringList order = {"link", "pin", "command"};
    const QMap<QString, QPair<int, QByteArray>> requests = {
        {"link", {14, link_payload(4)}},
        {"pin", {5, pin_payload("")}},
        {"command", {1, command_payload(1)}},
        {"read", {1, read_payload(0, 1, 0)}},
    };
    for (const QString& step : order) {
        if (step == stage || (stage == "read" && step == "command"))
            break;
        c.send(quint8(requests[step].first), requests[step].second);
        QVERIFY(c.next().crc_ok);
    }
    c.send(quint8(requests[stage].first), requests[stage].second);
    const Frame f = c.next();
    QCOMPARE(f.type, type);
    QCOMPARE(f.payload, payload);
    // The outcome is the stage followed by :payload, and none of these rows counts as executed.
    QCOMPARE(sim.device(0, 4).outcome(), stage + ":payload");
    QCOMPARE(sim.device(0, 4).executed, 0u);
    c.send(quint8(requests[then].first), requests[then].second);
    // The follow-up must come back with a valid CRC and no violation, so the replaced answer still
    // ended its stage.
    QVERIFY(c.next().crc_ok);
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::fail_first_attempts() {
    Sim sim;
    // Device 7 has its command dropped on its first two attempts, and device 8 gets link code 2 on
    // its first attempt only.
    QVERIFY(start_sim(sim, one_server(R"("devices":[
        {"imei":7,"faults":[{"stage":"command","kind":"drop","attempts":2}]},
        {"imei":8,"faults":[{"stage":"link","kind":"code","value":2,"attempts":1}]}])")));
    // Each attempt needs a new connection because a drop closes the current one. The Client goes
    // out of scope at the end of each turn.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Client c(sim.port(0));
        link_and_pin(c, 7, "");
        if (QTest::currentTestFailed())
            return;
        c.send(1, command_payload(1));
        const Frame f = c.next();
        // -1: the drop closed the connection before any answer came.
        QCOMPARE(f.type, attempt <= 2 ? -1 : 2);
        QCOMPARE(sim.device(0, 7).outcome(), attempt <= 2 ? QString("command:drop") : QString("command:1"));
    }
    Client c(sim.port(0));
    c.send(14, link_payload(8));
    // Attempts are counted per link, so a second link on the same connection already gets code 0.
    QCOMPARE(c.next().payload, QByteArray(1, '\2'));
    c.send(14, link_payload(8));
    QCOMPARE(c.next().payload, QByteArray(1, '\0'));
    // Three links make three attempts for device 7, and only the third executed.
    QCOMPARE(sim.device(0, 7).attempts, 3u);
    QCOMPARE(sim.device(0, 7).executed, 1u);
    // Two drops, one per failing attempt. Device 8's refused link is not a drop.
    QCOMPARE(sim.counters(0).dropped_by_server, 2ull);

    // A fourth link without faults runs the command again. The summary then counts device 7 once
    // among devices executed more than once.
    Client again(sim.port(0));
    link_and_pin(again, 7, "");
    if (QTest::currentTestFailed())
        return;
    again.send(1, command_payload(1));
    QCOMPARE(again.next().type, 2);
    QCOMPARE(sim.device(0, 7).executed, 2u);
    const QJsonObject s = sim.summary().value("servers").toArray().at(0).toObject();
    QCOMPARE(s.value("devices_executed_more_than_once").toInt(), 1);
}

void Tst_sim::delayed_answer() {
    Sim sim;
    // Only the command stage of device 3 is delayed, by 300 ms.
    QVERIFY(start_sim(sim, one_server(R"("devices":[{"imei":3,"delay_ms":{"command":300}}])")));
    {
        Client c(sim.port(0));
        link_and_pin(c, 3, ""); // the other stages answer at once
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer t;
        t.start();
        c.send(1, command_payload(1));
        const Frame f = c.next();
        QCOMPARE(f.type, 2);
        QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
    }
    // A client that gives up during the delay: the answer is never given.
    Client c(sim.port(0));
    link_and_pin(c, 3, "");
    if (QTest::currentTestFailed())
        return;
    c.send(1, command_payload(1));
    // Waiting until the second command request is counted makes the abort fall inside the delay,
    // not before the request arrived.
    QTRY_COMPARE(sim.counters(0).requests[int(sim::Stage::command)], 2ull);
    // An abort counts as lost_by_client, unlike the disconnect in command_exchange, which counts
    // as closed_by_client.
    c.socket.abort();
    QTRY_COMPARE(sim.counters(0).lost_by_client, 1ull);
    QCOMPARE(sim.device(0, 3).outcome(), QString("command:cancelled"));
    // The cancelled answer leaves executed at 1, from the first client's command.
    QCOMPARE(sim.device(0, 3).executed, 1u);
}

void Tst_sim::server_login_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("stays_open");
    QTest::addColumn<int>("link_code"); // the answer to a link request afterwards

    const QByteArray op = R"("username":"op","password":"secret")";
    // Result 1 accepts. A wrong password or name is refused with 0 and the connection closes.
    QTest::newRow("right") << op << "op"
                           << "secret" << 1 << true << 0;
    QTest::newRow("wrong password") << op << "op"
                                    << "secreT" << 0 << false << -1;
    QTest::newRow("wrong name") << op << "oq"
                                << "secret" << 0 << false << -1;
    // A login entry without a password accepts the empty one.
    QTest::newRow("empty password") << QByteArray(R"("username":"op")") << "op"
                                    << "" << 1 << true << 0;
    QTest::newRow("non-ASCII") << QByteArray(R"("username":"оператор","password":"пароль")") << "оператор"
                               << "пароль" << 1 << true << 0;
    // A 31-byte name fills the name field with no zero after it, as on the client side.
    QTest::newRow("31-byte name") << QByteArray(R"("username":"abcdefghijklmnopqrstuvwxyz01234")")
                                  << "abcdefghijklmnopqrstuvwxyz01234"
                                  << "" << 1 << true << 0;
    // result forces the answer code even when the credentials are right.
    QTest::newRow("forced refusal 2") << op + R"(,"result":2)"
                                      << "op"
                                      << "secret" << 2 << false << -1;
    // close_on_refusal false keeps the connection open after a refusal, and a link then gets code
    // 1 instead of the 0 that follows an accepted login.
    QTest::newRow("refused, kept open") << op + R"(,"close_on_refusal":false)"
                                        << "op"
                                        << "x" << 0 << true << 1;
}

void Tst_sim::server_login() {
    QFETCH(QByteArray, login);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(bool, stays_open);
    QFETCH(int, link_code);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"login\":{" + login + "},\"devices\":[{\"imei\":1}]")));
    Client c(sim.port(0));
    // The start request: type 34 with three zero bytes. The answer is a type 35 salt step of 11
    // bytes: step code 1, length 8, then the salt.
    c.send(34, QByteArray(3, '\0'));
    Frame f = c.next();
    QCOMPARE(f.type, 35);
    QCOMPARE(f.payload.size(), 11);
    QCOMPARE(f.payload.left(3), QByteArray("\x01\x08\x00", 3));
    const QByteArray salt = f.payload.mid(3);
    // The salt is not fixed here, so the hash is computed from the salt just received, with the
    // same prefix and two SHA3-512 rounds the client uses.
    const QByteArray h1 =
        QCryptographicHash::hash(("Kq4Wz71bTe" + password).toUtf8(), QCryptographicHash::Sha3_512);
    const QByteArray h2 = QCryptographicHash::hash(QByteArray(h1 + salt), QCryptographicHash::Sha3_512);
    const QByteArray name = user.toUtf8();
    // Step 2 with length 0x5F = 95: 31 zero-padded name bytes, then the 64-byte hash.
    c.send(34, QByteArray("\x02\x5f\x00", 3) + name + QByteArray(31 - name.size(), '\0') + h2);
    f = c.next();
    QCOMPARE(f.type, 35);
    // Result step: code 3, length 1, then the result byte.
    QCOMPARE(f.payload, QByteArray("\x03\x01\x00", 3) + char(result));
    if (!stays_open) {
        QVERIFY(c.wait_closed());
        QCOMPARE(sim.counters(0).closed_after_refusal, 1ull);
    } else {
        c.send(14, link_payload(1));
        QCOMPARE(c.next().payload, QByteArray(1, char(link_code)));
    }
    // Accepted and refused logins are counted apart, and a forced 2 counts as refused.
    QCOMPARE(sim.counters(0).logins_accepted, result == 1 ? 1ull : 0ull);
    QCOMPARE(sim.counters(0).logins_refused, result == 1 ? 0ull : 1ull);
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::login_forms_data() {
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("answer"); // empty: none
    // Whole expected payloads in hex. These forms are the server-side match for the client's
    // malformed rows: a 9-byte salt step, a salt step with one byte past its length, and an
    // unknown step code 7.
    QTest::newRow("fixed salt") << QByteArray(R"("salt":"0011223344556677")")
                                << QByteArray::fromHex("0108000011223344556677");
    QTest::newRow("direct result") << QByteArray(R"("form":"direct_result")")
                                   << QByteArray::fromHex("03010001");
    QTest::newRow("salt of 9 bytes") << QByteArray(R"("form":"long_salt","salt":"0011223344556677")")
                                     << QByteArray::fromHex("01090000112233445566775a");
    QTest::newRow("salt with an extra byte")
        << QByteArray(R"("form":"salt_extra_byte","salt":"0011223344556677")")
        << QByteArray::fromHex("010800001122334455667700");
    QTest::newRow("unknown step") << QByteArray(R"("form":"wrong_step")") << QByteArray::fromHex("07010001");
    // silent: the start request is never answered.
    QTest::newRow("no answer") << QByteArray(R"("form":"silent")") << QByteArray();
}

void Tst_sim::login_forms() {
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, answer);
    Sim sim;
    QVERIFY(start_sim(sim, one_server(R"("login":{"username":"u",)" + form + "}")));
    Client c(sim.port(0));
    c.send(34, QByteArray(3, '\0'));
    if (answer.isEmpty()) {
        // Nothing came: the credentials find the start request still unanswered.
        c.send(34, QByteArray("\x02\x5f\x00", 3) + QByteArray(95, '\0'));
        QCOMPARE(c.next().type, -1);
        QCOMPARE(sim.violation_count(), 1ull);
        QVERIFY(sim.violations()[0].text.contains("still due"));
        return;
    }
    const Frame f = c.next();
    QCOMPARE(f.type, 35);
    QCOMPARE(f.payload, answer);
    // Each broken form is produced by the sim on request, so no violation is recorded.
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::enumeration_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("messages");
    // messages lists the record count of each answer in order. At most 1000 records fit in one
    // answer. A list of exactly 1000 is followed by an empty answer, and 2500 splits into 1000,
    // 1000 and 500.
    QTest::newRow("none") << 0 << "0";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("exactly 1000") << 1000 << "1000,0";
    QTest::newRow("2500") << 2500 << "1000,1000,500";
}

void Tst_sim::enumeration() {
    QFETCH(int, count);
    QFETCH(QString, messages);
    Sim sim;
    // count devices from IMEI 500000000000000 upward, named "Truck %1", where %1 is the place in
    // the whole list, starting at 1.
    QVERIFY(start_sim(sim, one_server(QByteArray(R"("enumeration":{"count":)") + QByteArray::number(count) +
                                      R"(,"first":500000000000000,"name":"Truck %1"})")));
    Client c(sim.port(0));
    // Enumeration request: type 12 with an empty payload. Answers are type 13.
    c.send(12, QByteArray());
    int seen = 0;
    for (int n : type_list(messages)) {
        const Frame f = c.next();
        QCOMPARE(f.type, 13);
        // Each answer starts with a two-byte little-endian record count, followed by 57 bytes per
        // record.
        QCOMPARE(int(qFromLittleEndian<quint16>(f.payload.constData())), n);
        QCOMPARE(f.payload.size(), 2 + 57 * n);
        if (n) {
            // Only the last record of each answer is checked. A record holds 16 IMEI bytes (15
            // digits and a zero), then the name padded with zeros to 41 bytes.
            const QByteArray last = f.payload.mid(2 + 57 * (n - 1), 57);
            // For 2500, the second answer has seen = 1000 and n = 1000, so its last record is IMEI
            // 500000000001999 with the name Truck 2000.
            QCOMPARE(last.left(16), QByteArray::number(500000000000000ull + seen + n - 1) + '\0');
            QCOMPARE(last.mid(16),
                     QByteArray("Truck " + QByteArray::number(seen + n)).leftJustified(41, '\0'));
        }
        seen += n;
    }
    // The list is complete: the connection is free for the next request.
    c.send(12, QByteArray());
    QCOMPARE(c.next().type, 13);
    // Two enumerations are counted, one per request, however many answers each took.
    QCOMPARE(sim.counters(0).enumerations, 2ull);
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::enumeration_records() {
    Sim sim;
    // Names go in UTF-8, and a 40-character name fills 40 of the 41 name bytes. The bad_length
    // fault entry for message 1 cuts one byte from that answer.
    QVERIFY(start_sim(sim, one_server(R"("enumeration":{"devices":[{"imei":1,"name":"Грузовик 7"},
        {"imei":999999999999999,"name":"0123456789012345678901234567890123456789"}],
        "fault":{"message":1,"kind":"bad_length"}})")));
    Client c(sim.port(0));
    c.send(12, QByteArray());
    const Frame f = c.next();
    QCOMPARE(f.type, 13);
    QCOMPARE(f.payload.size(), 2 + 57 * 2 - 1); // the fault cuts the last byte
    QCOMPARE(f.payload.left(2), u16le(2));
    // First record: IMEI 1 as 15 digits with leading zeros, then Грузовик 7 in UTF-8, padded to 41
    // bytes.
    QCOMPARE(f.payload.mid(2, 57),
             QByteArray("000000000000001\0", 16) + QString("Грузовик 7").toUtf8().leftJustified(41, '\0'));
    // The second record starts at offset 59 = 2 + 57 and is one byte short: 16 IMEI bytes and the
    // 40 name characters make 56 bytes, and its closing zero is the byte cut.
    QCOMPARE(f.payload.mid(59), QByteArray("999999999999999\0"
                                           "0123456789012345678901234567890123456789",
                                           56));
    // After a broken message, anything but closing is the client's fault.
    c.send(12, QByteArray());
    QVERIFY(c.wait_closed());
    QCOMPARE(sim.violation_count(), 1ull);
    // The violation text refers to the broken answer before the request.
    QVERIFY(sim.violations()[0].text.contains("broken answer"));
}

// A device answering the link with "offline" (2), also as a device the scenario does not
// name (5), is left out of the list; a busy one (4) is connected and stays in it, under the
// name its place in the whole list gives it.
void Tst_sim::enumeration_online_only() {
    Sim sim;
    // IMEIs 1 to 3 are one range. Entries for 2 and 4 follow it, and 5 has none.
    QVERIFY(start_sim(sim, one_server(R"("enumeration":{"count":5,"first":1,"name":"D %1","online_only":true},
        "devices":[{"first":1,"count":3},{"imei":2,"link":2},{"imei":4,"link":3}])")));
    Client c(sim.port(0));
    c.send(12, QByteArray());
    const Frame f = c.next();
    QCOMPARE(f.type, 13);
    QCOMPARE(f.payload.size(), 2 + 57 * 3);
    QCOMPARE(f.payload.left(2), u16le(3));
    // Each check covers 16 IMEI bytes and 3 name bytes, 19 in all, at offsets 2, 59 and 116, one
    // 57-byte record apart.
    QCOMPARE(f.payload.mid(2, 19), QByteArray("000000000000001\0D 1", 19));
    QCOMPARE(f.payload.mid(59, 19), QByteArray("000000000000003\0D 3", 19));
    QCOMPARE(f.payload.mid(116, 19), QByteArray("000000000000004\0D 4", 19));
    QCOMPARE(sim.violation_count(), 0ull);
}

void Tst_sim::violations_data() {
    QTest::addColumn<QByteArray>("device");
    // prefix lists the steps done before the raw bytes go out. with_device tells whether the
    // violation is tied to IMEI 35, which happens once the link step has run.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("with_device");

    // The link payload is 57 bytes: IMEI digits in bytes 0 to 14, zeros in 15 to 56. padded puts 1
    // into byte 40, and letter turns the last IMEI digit into 'A'.
    const QByteArray link = link_payload(35);
    QByteArray padded = link;
    padded[40] = 1;
    QByteArray letter = link;
    letter[14] = 'A';
    const QByteArray cmd = frame(1, command_payload(1));
    QTest::newRow("bad CRC") << QByteArray() << "" << frame(14, link, true)
                             << "message type 14 (link request): CRC-32 of the frame is" << false;
    QTest::newRow("unknown type") << QByteArray() << "" << frame(7, "") << "unexpected message type 7"
                                  << false;
    QTest::newRow("link of 56 bytes")
        << QByteArray() << "" << frame(14, link.left(56)) << "payload length 56; it must be 57" << false;
    QTest::newRow("link padding") << QByteArray() << "" << frame(14, padded)
                                  << "byte 40 is 0x01; bytes 15 to 56 must be zero" << false;
    QTest::newRow("IMEI not digits") << QByteArray() << "" << frame(14, letter)
                                     << "IMEI byte 14 is 0x41, not a decimal digit" << false;
    // A command with no link before it.
    QTest::newRow("command with no device") << QByteArray() << "" << cmd << "with no device linked" << false;
    // Linked, but the PIN is still awaited.
    QTest::newRow("command before the PIN")
        << QByteArray() << "link" << cmd << "while the linked device awaits its PIN" << true;
    // After link and PIN the device waits for an action, so a new link is refused.
    QTest::newRow("link before the action")
        << QByteArray() << "link,pin" << frame(14, link) << "awaits the action's first request" << true;
    // The command layout these rows show: 4-byte identifier, code byte, argument-length byte,
    // arguments. Here the identifier field is 5.
    QTest::newRow("command identifier")
        << QByteArray() << "link,pin" << frame(1, u32le(5) + QByteArray("\x01\x00", 2))
        << "command with identifier 5" << true;
    QTest::newRow("unknown command") << QByteArray() << "link,pin" << frame(1, command_payload(7))
                                     << "unknown code 7" << true;
    // Code 1 takes no arguments, so a single argument byte is a violation.
    QTest::newRow("plain command with arguments")
        << QByteArray() << "link,pin" << frame(1, u32le(0) + QByteArray("\x01\x01X", 3))
        << "with 1 argument bytes" << true;
    // The length byte says 2, but only one argument byte follows, in a payload of 4 + 1 + 1 + 1 =
    // 7 bytes.
    QTest::newRow("argument length") << QByteArray() << "link,pin"
                                     << frame(1, u32le(0) + QByteArray("\x01\x02X", 3))
                                     << "argument length 2 does not match the payload length 7" << true;
    QTest::newRow("read identifier") << QByteArray() << "link,pin" << frame(1, read_payload(1, 1, 0))
                                     << "identifier 1; expected 0" << true;
    // Once the command is answered the device's link is over, so a read after it has no device.
    QTest::newRow("read after a command")
        << QByteArray() << "link,pin,command" << frame(1, read_payload(0, 1, 0)) << "with no device linked"
        << true;
    // The header holds 10 name bytes, then two four-byte fields. In AB\0C the name ends at byte 2,
    // so a nonzero byte 3 breaks the padding.
    QTest::newRow("file name padding")
        << QByteArray() << "link,pin" << frame(19, QByteArray("AB\0C\0\0\0\0\0\0", 10) + u32le(0) + u32le(0))
        << "byte 3 of the file name is 0x43" << true;
    // The header was built for hello, but hellO follows, so the CRC-32 of the body does not match.
    QTest::newRow("file CRC") << QByteArray() << "link,pin"
                              << frame(19, file_header("FIRMWARE", "hello")) + "hellO"
                              << "CRC-32 of the 5 bytes is" << true;
    // 64u << 20 is 67108864. One byte more in the first field after the name exceeds the limit.
    QTest::newRow("file size") << QByteArray() << "link,pin"
                               << frame(19,
                                        QByteArray("FIRMWARE\0\0", 10) + u32le((64u << 20) + 1) + u32le(0))
                               << "67108865 bytes announced; the limit is 67108864" << true;
    // With the command delayed 2000 ms, a second command arrives while the first answer is still
    // due.
    QTest::newRow("request during a delay")
        << QByteArray(R"("delay_ms":{"command":2000})") << "link,pin" << cmd + cmd << "still due" << true;
    // After a PIN answer spoiled by bad_crc, the next request is taken as a violation.
    QTest::newRow("request after a bad CRC")
        << QByteArray(R"("faults":[{"stage":"pin","kind":"bad_crc"}])") << "link"
        << frame(5, pin_payload("")) + cmd << "broken answer" << true;
    // A type 11 ping answer when this scenario configures no ping.
    QTest::newRow("ping answer without a ping")
        << QByteArray() << "" << frame(11, QByteArray(16, '\0') + char(0xFE) + QByteArray(4, '\0'))
        << "no ping outstanding" << false;
    // Type 34 starts a server login, which is unexpected when the scenario has no login entry.
    QTest::newRow("server login where none is asked")
        << QByteArray() << "" << frame(34, QByteArray(3, '\0')) << "unexpected message type 34" << false;
}

void Tst_sim::violations() {
    QFETCH(QByteArray, device);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, with_device);
    Sim sim;
    QVERIFY(start_sim(sim, one_server("\"devices\":[{\"imei\":35" + also(device) + "}]")));
    // The violation must also be signalled exactly once, with its text as the first argument.
    QSignalSpy spy(&sim, &Sim::violation_found);
    Client c(sim.port(0));
    const QStringList steps = prefix.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (steps.contains("link")) {
        c.send(14, link_payload(35));
        QCOMPARE(c.next().type, 15);
    }
    if (steps.contains("pin")) {
        c.send(5, pin_payload(""));
        QCOMPARE(c.next().type, 6);
    }
    if (steps.contains("command")) {
        c.send(1, command_payload(1));
        QCOMPARE(c.next().type, 2);
    }
    // Raw bytes can carry wrong CRCs, wrong lengths and trailing file bodies, which send() would
    // not produce.
    c.send_raw(bytes);
    QVERIFY(c.wait_closed());
    QCOMPARE(sim.violation_count(), 1ull);
    QCOMPARE(spy.count(), 1);
    const Sim_violation& v = sim.violations()[0];
    QVERIFY2(v.text.contains(text), qPrintable(v.text));
    QCOMPARE(v.imei, with_device ? 35ll : -1ll);
    QCOMPARE(sim.counters(0).closed_on_violation, 1ull);

    const QJsonObject summary = sim.summary();
    QCOMPARE(summary.value("violation_count").toInt(), 1);
    const QJsonObject listed = summary.value("violations").toArray().at(0).toObject();
    QCOMPARE(listed.value("server").toString(), QString("s"));
    // Violations are numbered by connection, 1 being the first connection to server s.
    QCOMPARE(listed.value("connection").toInt(), 1);
    QCOMPARE(listed.value("text").toString(), v.text);
    QCOMPARE(listed.value("device").toString(), with_device ? QString("000000000000035") : QString());
    // The signalled text starts with the server and connection, and the device when there is one.
    QVERIFY(spy.at(0).at(0).toString().startsWith(
        with_device ? "server s, connection 1, device 000000000000035: " : "server s, connection 1: "));
}

void Tst_sim::ping_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: no answer
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("violation");
    // The 21-byte payload of a correct ping answer. wrong changes its last byte, and the wrong
    // length row drops that byte.
    const QByteArray right = QByteArray(16, '\0') + char(0xFE) + QByteArray(4, '\0');
    QByteArray wrong = right;
    wrong[20] = 1;
    QTest::newRow("right") << frame(11, right) << 10000 << "";
    QTest::newRow("wrong byte") << frame(11, wrong) << 10000 << "ping answer with payload";
    QTest::newRow("wrong length") << frame(11, right.left(20)) << 10000 << "payload length 20; it must be 21";
    // Without an answer, the 200 ms timeout raises the violation. The other rows use 10000 ms so
    // the timeout cannot fire during the test.
    QTest::newRow("none") << QByteArray() << 200 << "no answer to the ping within 200 ms";
}

void Tst_sim::ping() {
    QFETCH(QByteArray, answer);
    QFETCH(int, timeout);
    QFETCH(QString, violation);
    Sim sim;
    // The sim pings on its own every 50 ms with type 10 and payload ab cd, with no request from
    // the client.
    QVERIFY(start_sim(sim, one_server(R"("ping":{"interval_ms":50,"payload":"abcd","timeout_ms":)" +
                                      QByteArray::number(timeout) + "}")));
    Client c(sim.port(0));
    for (int i = 0; i < 3; ++i) {
        const Frame f = c.next();
        // In violation rows only the first frame is a ping. After the bad answer the next frame is
        // the close, -1.
        if (violation.isEmpty() || i == 0) {
            QCOMPARE(f.type, 10);
            QCOMPARE(f.payload, QByteArray::fromHex("abcd"));
        }
        // The loop stops when no answer is configured or when the frame was not a ping.
        if (answer.isEmpty() || f.type != 10)
            break;
        c.send_raw(answer);
    }
    if (violation.isEmpty()) {
        QTRY_COMPARE(sim.counters(0).pings_answered, 3ull);
        QCOMPARE(sim.violation_count(), 0ull);
        return;
    }
    QVERIFY(c.wait_closed());
    QCOMPARE(sim.violation_count(), 1ull);
    QVERIFY2(sim.violations()[0].text.contains(violation), qPrintable(sim.violations()[0].text));
    // The sim sends no further ping once the first one goes wrong: one ping sent.
    QCOMPARE(sim.counters(0).pings_sent, 1ull);
}

void Tst_sim::several_servers() {
    Sim sim;
    // a is a normal server, b has a port that refuses connections, and c closes its first two
    // connections at accept. a and c both list IMEI 1, with different link codes.
    QVERIFY(start_sim(sim, R"({"servers":[{"name":"a","devices":[{"imei":1}]},
                                          {"name":"b","unreachable":true},
                                          {"name":"c","close_first":2,"devices":[{"imei":1,"link":3}]}]})"));
    const QVector<quint16> ports = sim.ports();
    QCOMPARE(ports.size(), 3);
    QVERIFY(ports[0] && ports[1] && ports[2]);
    // Three distinct nonzero ports, one per server, in scenario order.
    QCOMPARE(QSet<quint16>(ports.begin(), ports.end()).size(), 3);

    Client refused(ports[1]);
    QTRY_COMPARE(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);

    // The first two connections to c close at once with no data.
    for (int i = 0; i < 2; ++i) {
        Client c(ports[2]);
        QVERIFY(c.wait_closed());
        QVERIFY(c.rx.isEmpty());
    }
    Client third(ports[2]);
    third.send(14, link_payload(1));
    QCOMPARE(third.next().payload, QByteArray(1, '\3'));
    Client a(ports[0]);
    a.send(14, link_payload(1));
    QCOMPARE(a.next().payload, QByteArray(1, '\0'));

    QCOMPARE(sim.counters(2).accepted, 3ull);
    QCOMPARE(sim.counters(2).closed_at_accept, 2ull);
    QCOMPARE(sim.counters(0).accepted, 1ull);
    // The same IMEI keeps separate state on each server: link:3 on c, link:0 on a.
    QCOMPARE(sim.device(2, 1).outcome(), QString("link:3"));
    QCOMPARE(sim.device(0, 1).outcome(), QString("link:0"));
    // stop() closes the connections still open and counts them as closed_on_stop.
    sim.stop();
    QVERIFY(a.wait_closed());
    QCOMPARE(sim.counters(0).closed_on_stop, 1ull);
}

void Tst_sim::random_mix() {
    auto scenario = [](int seed) -> QByteArray {
        // 10000 devices from IMEI 1000000 share PIN 1111. The mix draws one of four behaviours per
        // device by weight, with a seed so the draw can be repeated.
        return QByteArray(
                   R"({"servers":[{"devices":[{"first":1000000,"count":10000,"pin":"1111","mix":{"seed":)") +
               QByteArray::number(seed) + R"(,"choices":[
                   {"weight":70,"label":"ok"},
                   {"weight":10,"label":"offline","link":2},
                   {"weight":10,"label":"bad pin","pin":"2222"},
                   {"weight":10,"label":"flaky","faults":[{"stage":"command","kind":"drop","attempts":1}]}]}}]}]})";
    };
    Sim a, b, c;
    QVERIFY(start_sim(a, scenario(42)));
    QVERIFY(start_sim(b, scenario(42)));
    QVERIFY(start_sim(c, scenario(43)));
    int differ = 0;
    for (quint64 imei = 1000000; imei < 1000200; ++imei) {
        // The same seed gives the same labels, and seed 43 must differ somewhere among the first
        // 200 IMEIs.
        QCOMPARE(a.label_of(0, imei), b.label_of(0, imei));
        differ += a.label_of(0, imei) != c.label_of(0, imei);
    }
    QVERIFY(differ > 0);
    // 999999 is just below the range, and 1010000 is one past its last IMEI, 1009999.
    QCOMPARE(a.label_of(0, 999999), QString("unknown"));
    QCOMPARE(a.label_of(0, 1010000), QString("unknown"));

    const QJsonArray choices = a.summary()
                                   .value("servers")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("mixes")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("choices")
                                   .toArray();
    QCOMPARE(choices.size(), 4);
    int total = 0;
    for (const QJsonValue& ch : choices) {
        const int n = ch.toObject().value("devices").toInt();
        // The weights sum to 100 over 10000 devices, so each choice expects weight × 100 devices
        // (7000 for ok) and may miss by less than a fifth, 1400 for ok.
        const int expected = ch.toObject().value("weight").toInt() * 100;
        QVERIFY2(qAbs(n - expected) < expected / 5,
                 qPrintable(QString("%1 against %2").arg(n).arg(expected)));
        total += n;
    }
    QCOMPARE(total, 10000);

    // Each device answers by its drawn behaviour, on top of the mix's base keys.
    quint64 offline = 0, bad_pin = 0;
    // Finds the first offline and the first bad pin device. The loop ends only once both labels
    // are found, which the counts checked above ensure.
    for (quint64 imei = 1000000; !offline || !bad_pin; ++imei) {
        if (!offline && a.label_of(0, imei) == "offline")
            offline = imei;
        if (!bad_pin && a.label_of(0, imei) == "bad pin")
            bad_pin = imei;
    }
    Client cl(a.port(0));
    cl.send(14, link_payload(offline));
    QCOMPARE(cl.next().payload, QByteArray(1, '\2'));
    cl.send(14, link_payload(bad_pin));
    // The bad pin device links, but its choice sets PIN 2222, so the base PIN 1111 is refused with
    // 0.
    QCOMPARE(cl.next().payload, QByteArray(1, '\0'));
    cl.send(5, pin_payload("1111"));
    QCOMPARE(cl.next().payload, QByteArray(1, '\0'));
}

void Tst_sim::many_connections() {
    Sim sim;
    // 300 devices, IMEIs 100 to 399, one per connection.
    QVERIFY(start_sim(sim, one_server(R"("devices":[{"first":100,"count":300}])")));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 300; ++i)
        clients.push_back(std::make_unique<Client>(sim.port(0)));
    // All 300 connections are open together before any request goes out.
    QTRY_COMPARE(sim.counters(0).open, 300ull);
    for (int i = 0; i < 300; ++i) {
        // Link and PIN go out back to back without waiting for the link answer, and both are
        // answered in order.
        clients[i]->send(14, link_payload(100 + i));
        clients[i]->send(5, pin_payload(""));
    }
    for (int i = 0; i < 300; ++i) {
        QCOMPARE(clients[i]->next().type, 15);
        QCOMPARE(clients[i]->next().type, 6);
        // Commands go out only after both answers have been read.
        clients[i]->send(1, command_payload(1));
    }
    for (int i = 0; i < 300; ++i)
        QCOMPARE(clients[i]->next().type, 2);
    for (auto& cl : clients)
        cl->socket.disconnectFromHost();
    QTRY_COMPARE(sim.counters(0).closed_by_client, 300ull);
    // max_open records the peak of 300 open connections.
    QCOMPARE(sim.counters(0).max_open, 300ull);
    QCOMPARE(sim.counters(0).executed, 300ull);
    // Each of the 300 devices was touched once.
    QCOMPARE(sim.devices_touched(0), 300ull);
    QCOMPARE(sim.violation_count(), 0ull);
}

QTEST_GUILESS_MAIN(Tst_sim)
#include "tst_sim.moc"
