/*
 * Tests the client's login to a server from the server side: a Raw_server sends hand-built frames
 * and reads back what the client writes. Each test connects a Test_client with login on connect
 * through start(), which also takes the fixed start request. The test then plays the server's salt
 * and result steps, or broken versions of them, and checks the credentials frame byte for byte
 * along with the client's accepted and refused counters and its failure texts. credentials_payload
 * and server_side_hash rebuild the expected credentials: a name zero-padded to 31 bytes and a
 * two-round SHA3-512 hash over a fixed prefix, the password and the salt. init and cleanup give
 * each test a temporary working directory, and the last test reads the trace log from it and
 * captures Qt debug output to check that no name, hash or salt appears there.
 */
#include "app/log.h"
#include "tests/support/raw_server.h"
#include "tests/support/test_client.h"
#include "tests/support/test_util.h"

#include <QCryptographicHash>
#include <QtTest>

#include <memory>

using namespace test_wire;

namespace {

// The client's first frame: type 34 with three zero payload bytes. start() and the trace test
// compare against it byte for byte.
const QByteArray start_frame = make_frame(34, QByteArray(3, '\0'));
// The salt used by the default salt answer. Its hex form is what the trace test looks for in the
// debug output.
const QByteArray salt("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// The server's salt step in a type 35 frame: step code 1, a two-byte step length of 8 with the low
// byte first, then the salt, 11 payload bytes in all. The malformed rows alter exactly these
// lengths.
QByteArray salt_answer(const QByteArray& s = salt) {
    return make_frame(35, QByteArray("\x01\x08\x00", 3) + s);
}
// The result step: step code 3, step length 1, then the result byte, 4 payload bytes. The tests
// take 1 as accepted and 0 or 2 as refused.
QByteArray result_answer(uint8_t result) {
    return make_frame(35, QByteArray("\x03\x01\x00", 3) + char(result));
}

// What the server expects in the credentials step for a name and a password.
QByteArray credentials_payload(const QByteArray& name, const QByteArray& hash) {
    // Step code 2 with step length 0x5F = 95, which is 31 name bytes plus the 64-byte hash. The
    // name must be at most 31 bytes. A name of exactly 31 bytes gets no padding, so no zero ends
    // it.
    QByteArray p("\x02\x5F\x00", 3);
    p += name;
    p += QByteArray(31 - name.size(), '\0');
    p += hash;
    return p;
}

// Two SHA3-512 rounds: the first over the fixed prefix followed by the UTF-8 password, the second
// over that 64-byte digest followed by the salt. With an empty password the first round hashes the
// prefix alone.
QByteArray server_side_hash(const QString& password, const QByteArray& s) {
    const QByteArray h1 = QCryptographicHash::hash((QStringLiteral("Kq4Wz71bTe") + password).toUtf8(),
                                                   QCryptographicHash::Sha3_512);
    return QCryptographicHash::hash(QByteArray(h1 + s), QCryptographicHash::Sha3_512);
}

// Filled by capture() while it is the installed Qt message handler. Only the text is kept, and the
// trace test clears the list before installing the handler.
QStringList captured_debug;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg) {
    captured_debug << msg;
}

} // namespace

// init() and cleanup() wrap every test function, and each test builds its own Raw_server and
// Test_client on the stack, so the connection ends with the test.
class Tst_server_login : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void malformed_answers_data();
    void malformed_answers();
    void result_without_salt();
    void second_salt_after_credentials();
    void frame_between_salt_and_credentials();
    void name_too_long_refused_before_sending();
    void answer_timeout();
    void secrets_stay_out_of_trace_and_debug();

private:
    // Connects with a login name and takes the start request.
    void start(Test_client& c, Raw_server& s, const QString& name = QStringLiteral("operator"),
               const QString& password = QStringLiteral("secret")) {
        // login_on_connect makes the client start the login as soon as it connects, so these
        // fields must be set before c.start(), and the first frame the server reads must be the
        // start request.
        c.record.username = name;
        c.record.password = password;
        c.login_on_connect = true;
        c.start(s.port());
        QVERIFY(s.wait_connection());
        QCOMPARE(s.receive_frame(), start_frame);
    }
    // Created in init() and dropped in cleanup(). The trace test reads the log file out of it.
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_server_login::init() {
    cwd = std::make_unique<Temp_cwd>();
}

void Tst_server_login::cleanup() {
    // Tracing is switched off here as well, so a trace test that stops at a failed check does not
    // leave tracing on for the next test.
    set_trace_enabled(false);
    cwd.reset();
}

void Tst_server_login::accepted_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("hash");
    // The first and last rows compute the expected hash with the same function the check uses. The
    // empty-password row pins a literal digest that does not depend on server_side_hash.
    QTest::newRow("ascii") << QStringLiteral("operator") << QStringLiteral("secret")
                           << server_side_hash(QStringLiteral("secret"), salt);
    // The hash input is the prefix alone; known SHA3-512 (not Keccak) value.
    QTest::newRow("empty password") << QStringLiteral("operator") << QString()
                                    << QByteArray::fromHex(
                                           "690068848c9e3d152b84fc7cf93f15cf1426cbf418f6d918b8101b93"
                                           "0849a2e1b8dd0ed3ad109316e48ae9bf8ac0fcd453f35067b37fd990"
                                           "b68e09adc6903123");
    // 15 Cyrillic letters (30 bytes) and one more byte: the field is filled, no zero behind.
    QTest::newRow("31-byte name") << QStringLiteral("пользовательзонX") << QStringLiteral("пароль")
                                  << server_side_hash(QStringLiteral("пароль"), salt);
}

void Tst_server_login::accepted() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QByteArray, hash);
    Raw_server server;
    Test_client client;
    start(client, server, name, password);
    server.send(salt_answer());
    // The client answers the salt with credentials hashed over that salt, and the whole frame,
    // framing included, must equal the one built here.
    const QByteArray credentials = server.receive_frame();
    QCOMPARE(credentials, make_frame(34, credentials_payload(name.toUtf8(), hash)));
    // 98 payload bytes (3 step bytes, 31 name bytes, 64 hash bytes) plus 7 bytes of framing, the
    // same size for every name length.
    QCOMPARE(credentials.size(), 98 + 7);
    // Until the result step arrives, the login is not reported as done.
    QCOMPARE(client.auth_ok_count, 0);
    server.send(result_answer(1));
    QTRY_COMPARE(client.auth_ok_count, 1);
    QCOMPARE(client.auth_failed_count, 0);
    QVERIFY(client.failures.isEmpty());
    QVERIFY(client.is_connected());
}

void Tst_server_login::refused_data() {
    QTest::addColumn<int>("result");
    // Any result other than 1 is a refusal, so 2 is tried as well as 0.
    QTest::newRow("0") << 0;
    QTest::newRow("2") << 2;
}

void Tst_server_login::refused() {
    QFETCH(int, result);
    Raw_server server;
    Test_client client;
    start(client, server);
    server.send(salt_answer());
    // 105 bytes: the credentials went out before the refusal is sent.
    QCOMPARE(server.receive_frame().size(), 105);
    server.send(result_answer(uint8_t(result)));
    QTRY_COMPARE(client.auth_failed_count, 1);
    QCOMPARE(client.auth_ok_count, 0);
    // A refusal shows only in the failed counter, never as a failure text.
    QVERIFY(client.failures.isEmpty());
}

void Tst_server_login::malformed_answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");
    // %1 is the length found and %2 the length required.
    const QString wrong_length = QStringLiteral(
        "Нарушение протокола сервером: в пришедшем от сервера сообщении «ответ на авторизацию на "
        "сервере» поле «полезная нагрузка сообщения» имеет неправильную длину: %1 байтов (а "
        "должно быть %2).");
    // One byte more than the 11 a salt step needs, while its length field still says 8.
    QTest::newRow("salt payload 12") << make_frame(35, QByteArray("\x01\x08\x00", 3) + salt + 'x')
                                     << wrong_length.arg(12).arg(11);
    // This row also has a 12-byte payload, but here the step length field says 9, and the text
    // reports that field (9 against 8) rather than the payload size.
    QTest::newRow("salt step length 9")
        << make_frame(35, QByteArray("\x01\x09\x00", 3) + salt + 'x') << wrong_length.arg(9).arg(8);
    // Result step with one byte too many: 5 payload bytes against 4.
    QTest::newRow("result payload 5")
        << make_frame(35, QByteArray("\x03\x01\x00\x01\x00", 5)) << wrong_length.arg(5).arg(4);
    // Length field 2 in a result step reports the field, 2 against 1.
    QTest::newRow("result step length 2")
        << make_frame(35, QByteArray("\x03\x02\x00\x01\x00", 5)) << wrong_length.arg(2).arg(1);
    // For a frame that is not a usable answer at all. Type and payload length appear in decimal.
    const QString unexpected =
        QStringLiteral("Нарушение протокола сервером: в ответ на посланное нами сообщение "
                       "«запрос при авторизации на сервере» от сервера пришло сообщение с "
                       "типом %1 и длиной полезной нагрузки %2.");
    QTest::newRow("another type") << make_frame(13, QByteArray(2, '\0')) << unexpected.arg(13).arg(2);
    // Step code 7 is no step the client knows, so the frame is reported by its type and length
    // instead of with a length error.
    QTest::newRow("unknown step") << make_frame(35, QByteArray("\x07\x01\x00\x01", 4))
                                  << unexpected.arg(35).arg(4);
    // A single payload byte cannot hold a step code and its two-byte length.
    QTest::newRow("too short for a step")
        << make_frame(35, QByteArray("\x01", 1)) << unexpected.arg(35).arg(1);
}

void Tst_server_login::malformed_answers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    Raw_server server;
    Test_client client;
    start(client, server);
    server.send(answer);
    // Exactly one failure text is recorded, no login outcome is counted, and the client closes the
    // connection.
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0], expected);
    QCOMPARE(client.auth_ok_count + client.auth_failed_count, 0);
    QVERIFY(server.wait_client_closed());
}

void Tst_server_login::result_without_salt() {
    Raw_server server;
    Test_client client;
    start(client, server);
    // The result may come without a salt step. The client accepts it and writes nothing more, so
    // nothing is left unread on the server side.
    server.send(result_answer(1));
    QTRY_COMPARE(client.auth_ok_count, 1);
    QVERIFY(server.received().isEmpty());
    QVERIFY(client.failures.isEmpty());
}

// A server that answers the credentials with a new salt gets new credentials hashed with it.
void Tst_server_login::second_salt_after_credentials() {
    Raw_server server;
    Test_client client;
    start(client, server);
    server.send(salt_answer());
    QCOMPARE(
        server.receive_frame(),
        make_frame(34, credentials_payload("operator", server_side_hash(QStringLiteral("secret"), salt))));
    // A salt different from the first, so the second credentials frame matches only if it was
    // hashed over the new salt.
    const QByteArray second("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    server.send(salt_answer(second));
    QCOMPARE(
        server.receive_frame(),
        make_frame(34, credentials_payload("operator", server_side_hash(QStringLiteral("secret"), second))));
    // Neither credentials frame completes the login; only the result step does.
    QCOMPARE(client.auth_ok_count, 0);
    server.send(result_answer(1));
    QTRY_COMPARE(client.auth_ok_count, 1);
    QCOMPARE(client.auth_failed_count, 0);
    QVERIFY(client.failures.isEmpty());
}

void Tst_server_login::frame_between_salt_and_credentials() {
    Raw_server server;
    Test_client client;
    start(client, server);
    // The credentials are still being written when the next frame arrives.
    client.hold_next_write(10);
    // The salt answer and an unexpected type 2 frame arrive in one write, so the type 2 frame is
    // read while the credentials are being written. This text gives the type in hex, 0x02, unlike
    // the decimal form in malformed_answers.
    server.send(salt_answer() + make_frame(2, QByteArray(6, '\0')));
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0], QStringLiteral("Нарушение протокола сервером: от сервера пришло неожиданное "
                                                "сообщение с типом 0x02 и длиной полезной нагрузки 6."));
}

void Tst_server_login::name_too_long_refused_before_sending() {
    Raw_server server;
    Test_client client;
    const QString name = QStringLiteral("пользовательзонXY"); // 32 bytes in UTF-8
    // 15 Cyrillic letters take 30 bytes and two ASCII letters take 2 more: one byte over the
    // field.
    QCOMPARE(name.toUtf8().size(), 32);
    client.record.username = name;
    client.login_on_connect = true;
    client.start(server.port());
    QVERIFY(server.wait_connection());
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0],
             QStringLiteral(
                 "Имя пользователя «%1» для авторизации на сервере занимает в кодировке UTF-8 32 байтов, а "
                 "в сообщении «запрос при авторизации на сервере» для него отведено только 31 байт. "
                 "Укажите в параметрах сервера более короткое имя пользователя.")
                 .arg(name));
    QVERIFY(server.wait_client_closed());
    // The name is checked before anything is written, so the server sees the close but not even
    // the start request.
    QVERIFY(server.received().isEmpty());
}

void Tst_server_login::answer_timeout() {
    Raw_server server;
    Test_client client;
    // A 150 ms link timeout keeps the wait short. The same figure must appear in the failure text.
    client.params.set(p_link_timeout, true, 150);
    start(client, server);
    server.send(salt_answer());
    // The credentials go out, and then the server stays silent.
    QCOMPARE(server.receive_frame().size(), 105);
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0],
             QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос при авторизации на "
                            "сервере» (с момента начала передачи сообщения прошло более 150 "
                            "миллисекунд)."));
}

void Tst_server_login::secrets_stay_out_of_trace_and_debug() {
    // Tracing and the message handler are set up before the client exists, so every trace line and
    // debug message of the exchange is caught. Both are restored right after the exchange.
    set_trace_enabled(true);
    captured_debug.clear();
    const QtMessageHandler old = qInstallMessageHandler(capture);
    Raw_server server;
    Test_client client;
    // Trace lines of this client start with #3, which the expected strings below rely on.
    client.set_trace_no(3);
    start(client, server, QStringLiteral("operator"), QStringLiteral("secret"));
    server.send(salt_answer());
    const QByteArray credentials = server.receive_frame();
    server.send(result_answer(1));
    QTRY_COMPARE(client.auth_ok_count, 1);
    qInstallMessageHandler(old);
    set_trace_enabled(false);

    const QByteArray log = cwd->read_log();
    // The credentials frame keeps its first six bytes readable: 0x62 = 98, the payload length;
    // 0x22 = 34, the type; then the step header 02 5F 00. Every later byte shows as XX.
    QByteArray masked = "#3 send: 0x{62 00 22 02 5F 00";
    // 31 name bytes, 64 hash bytes and the 4 bytes after the hash that complete the 105-byte
    // frame: 99 masked bytes.
    for (int i = 0; i < 31 + 64 + 4; ++i)
        masked += " XX";
    masked += "}";
    QVERIFY2(log.contains(masked), log.constData());
    // Neither the name nor any run of hash bytes appears anywhere.
    QVERIFY(!log.contains(format_data_dump("oper", 4).mid(3, 11)));
    // Offset 37 = 3 framing bytes + 3 step bytes + 31 name bytes, which is the first hash byte.
    QVERIFY(!log.contains(format_data_dump(credentials.constData() + 37, 4).mid(3, 11)));
    // The start step is traced in full.
    QVERIFY(log.contains(
        QByteArray("#3 send: " + format_data_dump(start_frame.constData(), start_frame.size()))));

    const QString all_debug = captured_debug.join(QLatin1Char('\n'));
    // Debug output reports that a salt arrived and what the result was, but not the salt itself or
    // any hash bytes, which are checked for in hex below.
    QVERIFY(all_debug.contains(QStringLiteral("salt received")));
    QVERIFY(all_debug.contains(QStringLiteral("auth result: 1")));
    QVERIFY(!all_debug.contains(QStringLiteral("0102030405060708")));
    QVERIFY(!all_debug.contains(QString::fromLatin1(credentials.mid(37, 8).toHex()), Qt::CaseInsensitive));
}

QTEST_GUILESS_MAIN(Tst_server_login)
#include "tst_server_login.moc"
