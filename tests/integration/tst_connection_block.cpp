// The connection block: every device outcome with its text, the bytes it puts on the wire,
// malformed answers, server login, and disconnect notifications while a request is written.

#include "app/crc32.h"
#include "app/log.h"
#include "engine_harness.h"
#include "tests/support/raw_server.h"
#include "tests/support/test_util.h"

using test_wire::make_frame;

#include <QtTest>

#include <atomic>

using test_wire::make_frame;

namespace {

// Converts a UTF-8 literal, such as the Russian outcome texts below, to a QString. The tables
// compare these strings exactly against the texts the engine reports.
QString tr_text(const char* s) {
    return QString::fromUtf8(s);
}

// Builds the simulator's JSON for one server named "s" with devices 1 and 2. Each key list is
// spliced in after a comma only when it is non-empty. For example, one_server(R"("pin":"1234")")
// makes device 1 {"imei":1,"pin":"1234"} and leaves the server as {"name":"s","devices":[...]}.
QByteArray one_server(const QByteArray& device_keys, const QByteArray& server_keys = QByteArray()) {
    // Device 1 behaves as the row says; device 2 is a plain device served after it.
    return R"({"servers":[{"name":"s")" + (server_keys.isEmpty() ? QByteArray() : "," + server_keys) +
           R"(,"devices":[{"imei":1)" + (device_keys.isEmpty() ? QByteArray() : "," + device_keys) +
           R"(},{"imei":2,"pin":"1234","params":[{"id":1,"u8":5},{"id":2,"string":"1.0"}]}]}]})";
}

// Builds the link request's payload: the IMEI as 15 decimal digits with leading zeros, then 42
// zero bytes, 57 bytes in all. For IMEI 35 the digits are "000000000000035". rightJustified does
// not truncate, so an IMEI of more than 15 digits would keep all of its digits.
QByteArray link_payload(uint64_t imei) {
    QByteArray p = QByteArray::number(qulonglong(imei)).rightJustified(15, '0');
    return p + QByteArray(42, '\0');
}

// The parameters a gather action reads, in this order. request_bytes shows the second constructor
// argument going out as the 2-byte parameter id and the third as the 2-byte field after it, so the
// third entry becomes "0900" "0300". Neither simulated device has parameter 9, so its value stays
// empty.
Param_list read_params() {
    Param_list list;
    append(list, std::make_unique<Param>(QStringLiteral("Тип"), 1, 0, type_uint8));
    append(list, std::make_unique<Param>(QStringLiteral("Версия"), 2, 0, type_string));
    append(list, std::make_unique<Param>(QStringLiteral("Нет такого"), 9, 3, type_uint32));
    return list;
}

// The four texts for a device–server link lost during authorisation, file upload, parameter
// request and command. Rows and tests reuse them so the stage each names is checked.
const QString lost_pin = tr_text("На этапе авторизации утеряна связь между устройством и сервером.");
const QString lost_file = tr_text("На этапе закачки файла утеряна связь между устройством и сервером.");
const QString lost_read = tr_text("На этапе запроса параметра утеряна связь между устройством и сервером.");
const QString lost_command = tr_text("На этапе передачи команды утеряна связь между устройством и сервером.");

// Kinds of actions in the tables.
struct Actions {
    // Members are initialised in declaration order, so buffer and params exist before gather and
    // firmware are built over them.
    Upload_buffer buffer;
    Param_list params = read_params();
    Action_cmd cmd{cmd_restart, QStringLiteral("рестарт устройства")};
    Action_gather gather{params};
    Action_upload_firmware firmware{buffer};

    // The five bytes 01..05 are the file every "file" row uploads. request_bytes checks their CRC
    // and expects exactly these bytes on the wire after the header.
    Actions() { buffer.set(QByteArray("\x01\x02\x03\x04\x05", 5)); }
    // Maps a table's action column to an action. "read" picks gather, "file" picks firmware, and
    // any other text, "cmd" included, falls back to the restart command.
    const Action& get(const QString& kind) const {
        if (kind == QLatin1String("read"))
            return gather;
        if (kind == QLatin1String("file"))
            return firmware;
        return cmd;
    }
};

// A block whose socket takes only the first byte of one chosen write, so that frames the
// server sent together with the previous answer arrive while that request is still written.
std::atomic<int> hold_frame_type{-1};
// With no frame type held, this is the start of the upload buffer's bytes. A write that begins at
// exactly this pointer is cut to one byte, which is how the file bytes themselves are held.
std::atomic<const char*> hold_data{nullptr};

class Slow_writer : public Connection_block {
protected:
    qint64 write_socket(const char* data, qint64 count) override {
        // A write counts as a whole frame of the held type when the type byte at offset 2 matches
        // and the little-endian length in bytes 0 and 1, plus 7, equals count. A PIN frame with a
        // 5-byte payload, for instance, has length 5 and count 12. The length check keeps a write
        // that starts mid-frame or carries several frames from matching.
        const bool frame = hold_frame_type >= 0 && count >= 7 && uint8_t(data[2]) == hold_frame_type &&
                           (uint8_t(data[0]) | uint8_t(data[1]) << 8) + 7 == count;
        // Accepting one byte leaves the rest of the request unsent, so frames the server already
        // sent are read while that request is still being written. The count > 1 test lets a
        // single remaining byte through, so a one-byte write is never held.
        if (count > 1 && (frame || data == hold_data.load()))
            return Connection_block::write_socket(data, 1);
        return Connection_block::write_socket(data, count);
    }
};

// A block that notes the most bytes its socket held unsent after any write.
std::atomic<qint64> peak_unsent{0};

class Unsent_watch : public Connection_block {
protected:
    qint64 write_socket(const char* data, qint64 count) override {
        const qint64 accepted = Connection_block::write_socket(data, count);
        // The bytes still queued in this block's socket after the write just made.
        const qint64 unsent = tq_socket().bytesToWrite();
        qint64 seen = peak_unsent.load();
        // Raises the shared peak without a lock. On failure compare_exchange_weak reloads seen, so
        // the loop ends once the stored peak is at least unsent or the swap succeeds. Spurious
        // failures just retry.
        while (unsent > seen && !peak_unsent.compare_exchange_weak(seen, unsent)) {
        }
        return accepted;
    }
};

class Unsent_watch_engine : public Engine {
public:
    using Engine::Engine;

protected:
    // Each engine subclass here pairs block_size with construct_block. Both name the same block
    // type, and construct_block builds it with placement new at where.
    size_t block_size() const override { return sizeof(Unsent_watch); }
    Connection_block* construct_block(void* where) override { return new (where) Unsent_watch(); }
};

class Slow_engine : public Engine {
public:
    using Engine::Engine;

protected:
    // Makes every block of this engine a Slow_writer, so the hold_frame_type and hold_data
    // settings apply to its writes.
    size_t block_size() const override { return sizeof(Slow_writer); }
    Connection_block* construct_block(void* where) override { return new (where) Slow_writer(); }
};

// A block whose socket reports a disconnection without an error code while the chosen
// request is being written; the socket is still connected, so closing it brings the real
// disconnected signal after the fake one.
class Fake_disconnect : public Connection_block {
protected:
    qint64 write_socket(const char* data, qint64 count) override {
        // Only the first matching write triggers. With hold_frame_type at -1 no byte value can
        // match, so blocks of this kind behave normally. Unlike Slow_writer there is no length
        // check, so any write of at least 7 bytes whose third byte is the held type starts it.
        if (count >= 7 && uint8_t(data[2]) == hold_frame_type && !fired) {
            fired = true;
            // The emission is queued, so it runs from the event loop after this write has returned
            // and while the request is still partly unsent. disconnected arrives without any
            // socket error having been set.
            QMetaObject::invokeMethod(
                this, [this] { emit tq_socket().disconnected(); }, Qt::QueuedConnection);
        }
        // The request stays unfinished until the signal has come.
        return Connection_block::write_socket(data, fired && count > 1 ? 1 : count);
    }
    // fired is never reset. Once set, every later write of more than one byte through this block
    // is cut to one byte.
    bool fired = false;
};

class Fake_disconnect_engine : public Engine {
public:
    using Engine::Engine;

protected:
    size_t block_size() const override { return sizeof(Fake_disconnect); }
    Connection_block* construct_block(void* where) override { return new (where) Fake_disconnect(); }
};

// An action whose first step is a command, without being a command: the block meets an
// internal error with the device in hand once the PIN is accepted.
class Command_without_code : public Action_gather {
public:
    // Built over the empty static list, so the gather has nothing to read.
    Command_without_code()
        : Action_gather(no_params) {}
    // Asks the block to send a command whatever the collected values. Since this action is a
    // gather, the block reaches its internal error once the PIN is accepted and device 1 is in
    // hand.
    First_step first_step(Collected_values&, uint32_t&) const override { return First_step::send_command; }
    static const Param_list no_params;
};
// The static empty list lives for the whole program, so every Command_without_code built over it
// can keep using it.
const Param_list Command_without_code::no_params;

// A block that retires on an internal error without reporting the device in hand.
class Forgetful : public Connection_block {
protected:
    // Retires through the scheduler and drops the message. The device in hand then gets its
    // outcome from the check when the block is destroyed, and the table expects error 11.6 there
    // instead of 11.8.
    void on_internal_error(const QString&) override { scheduler().retire(); }
};

class Forgetful_engine : public Engine {
public:
    using Engine::Engine;

protected:
    size_t block_size() const override { return sizeof(Forgetful); }
    Connection_block* construct_block(void* where) override { return new (where) Forgetful(); }
};

// A block whose socket takes little into the kernel's send buffer, so that file bytes the
// server does not read stay in the socket when the block closes its connection.
class Small_send_buffer : public Connection_block {
protected:
    qint64 write_socket(const char* data, qint64 count) override {
        // Set again before every write. The small kernel buffer keeps the unread file bytes in the
        // socket, so the close that follows the last device has data still pending.
        tq_socket().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        return Connection_block::write_socket(data, count);
    }
};

class Small_send_buffer_engine : public Engine {
public:
    using Engine::Engine;

protected:
    size_t block_size() const override { return sizeof(Small_send_buffer); }
    Connection_block* construct_block(void* where) override { return new (where) Small_send_buffer(); }
};

// Every outcome the engine reports, per device.
struct Outcomes : Outcome_sink {
    // How many times the engine reported each device, indexed from 0 in configuration order; the
    // tests expect exactly 1 per device.
    std::vector<int> told;
    // The last outcome reported for each device, none until one is.
    std::vector<Outcome> what;
    // The last text reported for each device; empty for a success.
    QStringList text;
    // n is the device count. told starts at 0, what at none, and text gets n empty strings so all
    // three line up by index.
    explicit Outcomes(size_t n)
        : told(n, 0)
        , what(n, Outcome::none) {
        for (size_t i = 0; i < n; ++i)
            text << QString();
    }
    // Records one report. The device number is a 0-based index, and at() throws for one past n.
    // The collected values are ignored.
    void outcome(uint32_t device, Outcome o, const QString& t, const Collected_values&) override {
        ++told.at(device);
        what.at(device) = o;
        text[int(device)] = t;
    }
};

} // namespace

// Each _data slot builds the rows QtTest feeds to the slot that follows it.
class Tst_connection_block : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void device_outcome_data();
    void device_outcome();
    void uploads_data();
    void uploads();
    void upload_to_many_keeps_socket_buffers_bounded();
    void request_bytes_data();
    void request_bytes();
    void malformed_answer_data();
    void malformed_answer();
    void frame_during_retry_delay_data();
    void frame_during_retry_delay();
    void server_login_data();
    void server_login();
    void lost_link_while_writing_data();
    void lost_link_while_writing();
    void break_without_code_while_writing_data();
    void break_without_code_while_writing();
    void internal_error_with_device_in_hand_data();
    void internal_error_with_device_in_hand();
    void failure_while_closing_data();
    void failure_while_closing();
};

void Tst_connection_block::initTestCase() {
    // Turns off debug output for the engine's category and the default one, so the tests run
    // without debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
}

void Tst_connection_block::device_outcome_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("keys"); // the behaviour of device 1 in the simulator
    QTest::addColumn<QByteArray>("pin");  // device 1's PIN in the configuration
    QTest::addColumn<QString>("error");   // empty: success
    QTest::addColumn<int>("connections"); // 1: a device failure, the connection goes on

    // Device 1's PIN in the simulator; most rows extend this key list.
    const QByteArray p = R"("pin":"1234")";
    // pin is the configured PIN and defaults to the simulator's "1234", and connections defaults
    // to 1. A row names only what differs from these.
    auto row = [&](const char* name, const char* action, const QByteArray& keys, const QString& error,
                   int connections = 1, const QByteArray& pin = "1234") {
        QTest::newRow(name) << QString::fromLatin1(action) << keys << pin << error << connections;
    };

    row("command done", "cmd", p, QString());
    // Link rows give device 1 no PIN, since the link answer fails before authorisation. The
    // unknown code 31 appears in hex in the text as 0x1f.
    row("link: no connection", "cmd", R"("link":1)",
        tr_text("На «запрос подключения к устройству» сервер ответил «соединение не произошло»."));
    row("link: no device link", "cmd", R"("link":2)", tr_text("Нет связи между устройством и сервером."));
    row("link: busy", "cmd", R"("link":3)", tr_text("Устройство занято соединением с другим клиентом."));
    row("link: code 31", "cmd", R"("link":31)",
        tr_text(
            "На «запрос подключения к устройству» сервер ответил ответил неизвестным кодом ошибки 0x1f."));
    // A disconnect notification at the link stage is ignored, and the row expects success.
    row("link: notification ignored", "cmd", p + R"(,"faults":[{"stage":"link","kind":"notify"}])",
        QString());

    // The byte counts in these names are the PIN field's size on the wire, checked in
    // request_bytes.
    row("PIN of 4 characters: 5 bytes", "cmd", p, QString());
    row("PIN of 5 characters: 17 bytes", "cmd", R"("pin":"12345")", QString(), 1, "12345");
    row("PIN of 16 characters", "cmd", R"("pin":"0123456789abcdef")", QString(), 1, "0123456789abcdef");
    row("empty PIN", "cmd", R"("pin":"")", QString(), 1, "");
    // The configured 4321 differs from the simulator's 1234, so the device refuses it.
    row("PIN rejected", "cmd", p, tr_text("Устройство отвергло указанный PIN-код."), 1, "4321");
    // An authorisation status the block does not know, 7, is reported as a protocol violation by
    // the device.
    row("PIN status 7", "cmd", p + R"(,"pin_status":7)",
        tr_text("Нарушение протокола устройством: в ответ на наше сообщение «авторизация» устройство вернуло "
                "сообщение «ответ на авторизацию» с незнакомым значением поля «статус авторизации»: 7."));
    row("PIN: link lost", "cmd", p + R"(,"faults":[{"stage":"pin","kind":"notify","mode":"instead"}])",
        lost_pin);

    // For a command, result 2 counts as success. The same result fails a read (see "read:
    // running").
    row("command running", "cmd", p + R"(,"command":{"result":2})", QString());
    row("command ready to continue", "cmd", p + R"(,"command":{"result":3})",
        tr_text(
            "На команду с «кодом команды» 1 устройство вернуло неожиданный код ошибки: 3 («команда готова к "
            "продолжению»)."));
    row("command execution error", "cmd", p + R"(,"command":{"result":4})",
        tr_text("На команду с «кодом команды» 1 устройство ответило «ошибка выполнения»."));
    row("command parameter absent", "cmd", p + R"(,"command":{"result":5})",
        tr_text("На команду с «кодом команды» 1 устройство вернуло неожиданный код ошибки: 5 («неизвестный "
                "параметр»)."));
    row("command result 0", "cmd", p + R"(,"command":{"result":0})",
        tr_text("На команду с «кодом команды» 1 устройство вернуло неизвестный код ошибки: 0."));
    row("command result 9", "cmd", p + R"(,"command":{"result":9})",
        tr_text("На команду с «кодом команды» 1 устройство вернуло неизвестный код ошибки: 9."));
    // A result carrying two argument bytes is a violation, because the argument length must be 0
    // here.
    row("command done with arguments", "cmd", p + R"(,"command":{"result":2,"args":"0102"})",
        tr_text(
            "Нарушение протокола устройством: в ответ на нашу команду с кодом команды 1 устройство вернуло "
            "сообщение «ответ на команду», в котором поле «длина аргументов результата» содержит значение "
            "2 (а должно быть 0)."));
    row("command: link lost", "cmd",
        p + R"(,"faults":[{"stage":"command","kind":"notify","mode":"instead"}])", lost_command);
    row("command: link lost twice", "cmd",
        p + R"(,"faults":[{"stage":"command","kind":"notify","count":2,"mode":"instead"}])", lost_command);
    // The 1000 ms in the text comes from p_cmd_timeout set in device_outcome. The timeout breaks
    // the connection, so device 2 is served on a second one.
    row("command: no answer", "cmd", p + R"(,"faults":[{"stage":"command","kind":"silent"}])",
        tr_text("Тайм-аут ожидания ответа на сообщение «команда» (с момента начала передачи сообщения прошло "
                "более 1000 миллисекунд)."),
        2);

    // Device 1 answers parameters 1 and 2; parameter 9 stays unknown, yet the read still succeeds.
    const QByteArray values = p + R"(,"params":[{"id":1,"u8":5},{"id":2,"string":"1.0"}])";
    row("read: values and an unknown parameter", "read", values, QString());
    row("read: running", "read", p + R"(,"params":[{"id":1,"u8":5},{"id":2,"result":2}])",
        tr_text(
            "На запрос параметра №2 устройство вернуло неожиданный код ошибки: 2 («команда выполняется»)."));
    row("read: ready to continue", "read", p + R"(,"params":[{"id":1,"result":3}])",
        tr_text("На запрос параметра №1 устройство вернуло неожиданный код ошибки: 3 («команда готова к "
                "продолжению»)"));
    row("read: execution error", "read", p + R"(,"params":[{"id":1,"result":4}])",
        tr_text("На запрос параметра №1 устройство ответило: «ошибка выполнения»."));
    row("read: result 7", "read", p + R"(,"params":[{"id":1,"u8":5},{"id":2,"result":7}])",
        tr_text("На запрос параметра №2 устройство вернуло неизвестный код ошибки: 7."));
    row("read: link lost", "read",
        values + R"(,"faults":[{"stage":"read","kind":"notify","mode":"instead"}])", lost_read);

    row("file written", "file", p, QString());
    row("file: memory error", "file", p + R"(,"file":{"result":1})",
        tr_text("На закачку файла устройство ответило: «ошибка памяти устройства»."));
    row("file: signature error", "file", p + R"(,"file":{"result":2})",
        tr_text("На закачку файла устройство ответило: «ошибка цифровой подписи»."));
    row("file: name error", "file", p + R"(,"file":{"result":3})",
        tr_text("На закачку файла устройство ответило: «ошибка имени файла»."));
    row("file: checksum error", "file", p + R"(,"file":{"result":4})",
        tr_text("На закачку файла устройство ответило: «ошибка контрольной суммы»."));
    row("file: result 5", "file", p + R"(,"file":{"result":5})",
        tr_text(
            "Нарушение протокола устройством: в ответ на наше сообщение «файл целиком от хоста устройству» "
            "устройство вернуло сообщение «ответ на файл целиком» с незнакомым значением поля «результат "
            "операции»: 5."));
    // Result 0 with a file name other than the one sent fails on the name check.
    row("file: another name, result 0", "file", p + R"(,"file":{"result":0,"name":"SETTINGS"})",
        tr_text(
            "В ответе устройства на наше сообщение «файл целиком от хоста устройству» имя файла не совпадает "
            "с тем, которое было указано в сообщении."));
    row("file: link lost", "file", p + R"(,"faults":[{"stage":"file","kind":"notify","mode":"instead"}])",
        lost_file);
    // The notification comes at the file header instead of later in the upload, and gives the same
    // text.
    row("file: link lost at the header", "file",
        p + R"(,"faults":[{"stage":"file","kind":"notify","mode":"instead","at":"header"}])", lost_file);
}

// One device with the row's behaviour, then a plain device served after it.
void Tst_connection_block::device_outcome() {
    QFETCH(QString, action);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, pin);
    QFETCH(QString, error);
    QFETCH(int, connections);

    Temp_cwd cwd;
    Engine_harness h;
    // The 1000 ms command timeout shows up in the text of "command: no answer".
    h.config.params.set(p_cmd_timeout, true, 1000);
    const QVector<quint16> ports = h.start_sim(one_server(keys));
    QVERIFY(!ports.isEmpty());
    // Device 1 gets the row's PIN and device 2 gets "1234", as one_server gives device 2.
    h.set_config(ports, {{0, 1, pin}, {0, 2, "1234"}});
    Actions actions;
    Engine engine(h.config, actions.get(action));
    // One device at a time, so device 2 follows device 1 on the same connection unless that
    // connection breaks.
    engine.set_simultaneously(1);
    QVERIFY(h.run(engine));
    QVERIFY(engine.result());

    const Device& d1 = h.device(0, 1);
    const Device& d2 = h.device(0, 2);
    QCOMPARE(d1.error, error);
    QCOMPARE(bool(d1.flags & Device::succeeded), error.isEmpty());
    QVERIFY2(d2.flags & Device::succeeded, qPrintable(d2.error));
    QCOMPARE(int(h.sim.counters(0).accepted), connections);
    QCOMPARE(h.sim.violation_count(), quint64(0));
    // Device 2 always succeeds, so a failed row leaves one success and a clean row leaves two.
    QCOMPARE(engine.succeeded(), error.isEmpty() ? 2 : 1);
    QCOMPARE(engine.linked() >= 1, true);
    QVERIFY(counts_add_up(engine, h.config));

    const QByteArray log = cwd.read_log();
    // The line the log carries when a device ends: the quoted address, the port, the 15-digit IMEI
    // and the error. It is written only for a device failure on a connection that goes on, so
    // successes and the timeout row (connections 2) lack it.
    const QString end_line =
        QStringLiteral("device_end(\"127.0.0.1\":%1, device=000000000000001): %2").arg(ports[0]).arg(error);
    QCOMPARE(log.contains(end_line.toUtf8()), !error.isEmpty() && connections == 1);

    // The values line up with parameter indexes: 05 for the u8, "1.0" for the string and nothing
    // for parameter 9.
    if (action == QLatin1String("read") && error.isEmpty()) {
        // The unknown parameter still has its (empty) value; every value sits at its parameter's index.
        QCOMPARE(d1.values.to_vector(),
                 (QVector<QByteArray>{QByteArray("\x05"), QByteArray("1.0"), QByteArray()}));
        // Device 2 has the same two parameters in the simulator, so its values equal device 1's.
        QVERIFY(d2.values == d1.values);
        // The block numbers the parameters 0, 1, 2 in list order.
        for (size_t i = 0; i < actions.params.size(); ++i)
            QCOMPARE(actions.params[i]->index, uint32_t(i));
    }
}

void Tst_connection_block::uploads_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty file: size 0 and no bytes") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("1 MiB, CRC checked by the server") << (1 << 20);
}

// The file bytes go out straight from the upload buffer; the simulator checks size and CRC-32
// and would take stray bytes after an empty file for the next frame.
void Tst_connection_block::uploads() {
    QFETCH(int, size);
    Engine_harness h;
    // Three devices, IMEIs 1 to 3, from first and count.
    const QVector<quint16> ports =
        h.start_sim(R"({"servers":[{"name":"s","devices":[{"first":1,"count":3}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 3));
    // The configured file name must match what Action_upload_settings sends.
    h.config.set_devfname("SETTINGS");
    Upload_buffer buffer;
    QByteArray bytes(size, '\0');
    // The byte at position i is i*7 + i/256 cut to a char, so the pattern shifts from one 256-byte
    // block to the next. For i = 257 that is 1799 + 1 = 1800, which is 0x08.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    buffer.set(bytes);
    Action_upload_settings action(buffer);
    Engine engine(h.config, action);
    engine.set_simultaneously(1);
    QVERIFY(h.run(engine));
    for (uint64_t imei = 1; imei <= 3; ++imei)
        QVERIFY2(h.device(0, imei).flags & Device::succeeded, qPrintable(h.device(0, imei).error));
    QCOMPARE(h.sim.violation_count(), quint64(0));
    // The simulator records the upload as result 0 for device 1.
    QCOMPARE(h.sim.device(0, 1).outcome(), QStringLiteral("file:0"));
    // All three uploads go over the one connection.
    QCOMPARE(int(h.sim.counters(0).accepted), 1);
}

// Every connection streams the one upload buffer as its socket drains: no socket ever holds
// more than the write window, however large the file and however many connections.
void Tst_connection_block::upload_to_many_keeps_socket_buffers_bounded() {
    Engine_harness h;
    // Two servers with four devices each: IMEIs 1 to 4 on "a" and 11 to 14 on "b".
    const QVector<quint16> ports = h.start_sim(
        R"({"servers":[{"name":"a","devices":[{"first":1,"count":4}]},{"name":"b","devices":[{"first":11,"count":4}]}]})");
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 4);
    for (const Dev_entry& d : Engine_harness::devices(1, 11, 4))
        devices.push_back(d);
    h.set_config(ports, devices);
    h.config.set_devfname("FIRMWARE");
    Upload_buffer buffer;
    // 3 << 20 is 3,145,728 bytes. It is shared by eight uploads at once, far more than the write
    // window.
    QByteArray bytes(3 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + i / 509);
    buffer.set(bytes);
    Action_upload_firmware action(buffer);
    Unsent_watch_engine engine(h.config, action);
    // Eight at once, so every device's upload can be in flight together.
    engine.set_simultaneously(8);
    // peak_unsent is global, so it is cleared before this run.
    peak_unsent = 0;
    QVERIFY(h.run(engine, 120000));
    for (const Dev_entry& d : devices)
        QVERIFY2(h.device(d.server, d.imei).flags & Device::succeeded,
                 qPrintable(h.device(d.server, d.imei).error));
    QCOMPARE(h.sim.violation_count(), quint64(0));
    QCOMPARE(h.sim.device(1, 11).outcome(), QStringLiteral("file:0"));
    // A peak above zero proves the watch saw queued bytes, so the bound below is not checked
    // against nothing.
    QVERIFY(peak_unsent.load() > 0);
    // No socket ever held more unsent bytes than write_window.
    QVERIFY2(peak_unsent.load() <= Zelvo_tq_client::write_window,
             qPrintable(QString::number(peak_unsent.load())));
}

void Tst_connection_block::request_bytes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QByteArray>("pin_payload");
    QTest::addColumn<QByteArray>("request"); // the first request of the action: type, then payload

    // Restart is frame type 1 with a payload of a 4-byte identifier 0, command code 1 and argument
    // length 0. A 4-character PIN plus one zero fills the 5-byte field.
    QTest::newRow("PIN of 4 characters, restart") << "cmd" << QByteArray("1234") << QByteArray("1234\0", 5)
                                                  << QByteArray::fromHex("01"
                                                                         "00000000"
                                                                         "0100");
    // A shorter PIN is padded with zeros to the same 5 bytes.
    QTest::newRow("PIN of 2 characters") << "cmd" << QByteArray("12") << QByteArray("12\0\0\0", 5)
                                         << QByteArray::fromHex("01"
                                                                "00000000"
                                                                "0100");
    // Five characters do not fit the 5-byte field, so it grows to 17 bytes padded with zeros.
    QTest::newRow("PIN of 5 characters")
        << "cmd" << QByteArray("12345") << QByteArray("12345").leftJustified(17, '\0')
        << QByteArray::fromHex("01"
                               "00000000"
                               "0100");
    // Sixteen characters plus one zero make the full 17 bytes.
    QTest::newRow("PIN of 16 characters")
        << "cmd" << QByteArray("0123456789abcdef") << QByteArray("0123456789abcdef", 17)
        << QByteArray::fromHex("01"
                               "00000000"
                               "0100");
    // A read is also type 1: identifier 0, command code 3, argument length 4, parameter id 1 and
    // the 0 from read_params' third argument, all little-endian.
    QTest::newRow("first read request") << "read" << QByteArray("1234") << QByteArray("1234\0", 5)
                                        << QByteArray::fromHex("01"
                                                               "00000000"
                                                               "0304"
                                                               "0100"
                                                               "0000");
    // The file header is type 0x13 (19). It carries the name padded to 10 bytes, the size 5 as
    // four little-endian bytes, and the buffer's CRC 0x470b99f4 in little-endian byte order.
    QTest::newRow("file header") << "file" << QByteArray("1234") << QByteArray("1234\0", 5)
                                 << (QByteArray::fromHex("13") + QByteArray("FIRMWARE\0\0", 10) +
                                     QByteArray::fromHex("05000000") + QByteArray::fromHex("f4990b47"));
}

// What the block writes for IMEI 35: the link request, the PIN and the action's first request.
void Tst_connection_block::request_bytes() {
    QFETCH(QString, action);
    QFETCH(QByteArray, pin);
    QFETCH(QByteArray, pin_payload);
    QFETCH(QByteArray, request);

    Raw_server srv;
    Engine_harness h;
    // Raw_server lets the test read each frame and answer by hand.
    h.set_config({srv.port()}, {{0, 35, pin}});
    Actions actions;
    // The CRC of bytes 01..05 is the value the file header row expects.
    QCOMPARE(actions.buffer.crc, 0x470b99f4u);
    Engine engine(h.config, actions.get(action));
    engine.set_simultaneously(1);
    // start rather than h.run, since the test drives the server step by step while the engine
    // runs.
    engine.start();
    QVERIFY(srv.wait_connection());
    QByteArray link = link_payload(35);
    QCOMPARE(link.left(15), QByteArray("000000000000035"));
    // The link request is frame type 14.
    QCOMPARE(srv.receive_frame(), make_frame(14, link));
    // Link answer type 15 with 0, under which the block goes on to the PIN.
    srv.send(make_frame(15, QByteArray(1, '\0')));
    // The PIN goes out as type 5 with the padded field.
    QCOMPARE(srv.receive_frame(), make_frame(5, pin_payload));
    // PIN answer type 6 with 1, under which the block sends the action's first request.
    srv.send(make_frame(6, QByteArray(1, '\1')));
    // The first byte of the request column is the frame type and the rest is the payload.
    QCOMPARE(srv.receive_frame(), make_frame(uint8_t(request[0]), request.mid(1)));
    if (action == QLatin1String("file")) {
        // The file bytes follow the header raw, not framed: exactly 5 bytes.
        QCOMPARE(srv.receive(5), actions.buffer.bytes);
        // An 11-byte answer whose name matches the one sent, so the upload succeeds.
        srv.send(make_frame(20, QByteArray("FIRMWARE\0\0\0", 11)));
    } else if (action == QLatin1String("read")) {
        // Answer for identifier 0: result 1, argument length 4, parameter 1, value length 1, value
        // 07.
        srv.send(make_frame(2, QByteArray::fromHex("00000000"
                                                   "01"
                                                   "04"
                                                   "0100"
                                                   "01"
                                                   "07")));
        // The next request uses identifier 1 and asks for parameter 2.
        QCOMPARE(srv.receive_frame(), make_frame(1, QByteArray::fromHex("01000000"
                                                                        "0304"
                                                                        "0200"
                                                                        "0000")));
        // Result 5 with no arguments for parameter 2; the block still goes on to the next
        // parameter.
        srv.send(make_frame(2, QByteArray::fromHex("01000000"
                                                   "05"
                                                   "00")));
        // Identifier 2 asks for parameter 9 with the field 3.
        QCOMPARE(srv.receive_frame(), make_frame(1, QByteArray::fromHex("02000000"
                                                                        "0304"
                                                                        "0900"
                                                                        "0300")));
        srv.send(make_frame(2, QByteArray::fromHex("02000000"
                                                   "05"
                                                   "00")));
    } else {
        // Command answer: identifier 0, result 1, argument length 0.
        srv.send(make_frame(2, QByteArray::fromHex("00000000"
                                                   "01"
                                                   "00")));
    }
    // After the only device the block closes the connection.
    QVERIFY(srv.wait_client_closed());
    QVERIFY(engine.wait(5000));
    engine.apply_outcomes();
    const Device& d = h.config.devices()[0];
    QVERIFY2(d.flags & Device::succeeded, qPrintable(d.error));
    // Only parameter 1 got a value; the two answers with result 5 leave theirs empty while the
    // device still succeeds.
    if (action == QLatin1String("read"))
        QCOMPARE(d.values.to_vector(), (QVector<QByteArray>{QByteArray("\x07"), QByteArray(), QByteArray()}));
}

void Tst_connection_block::malformed_answer_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>(
        "stage"); // answered: 0 the link request, 1 the PIN, 2 the first request of the action
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("device_failure"); // false: the connection breaks

    const QByteArray cmd_answer = "ответ на команду";
    // The link answer must carry 1 byte. Two bytes is a server fault and breaks the connection.
    QTest::newRow("link answer of 2 bytes")
        << "cmd" << 0 << make_frame(15, QByteArray(2, '\0'))
        << tr_text(
               "Нарушение протокола сервером: в пришедшем от сервера сообщении «ответ на запрос подключения» "
               "поле «полезная нагрузка сообщения» имеет неправильную длину: 2 байтов (а должно быть 1).")
        << false;
    // A type 6 frame in answer to the link request is a server fault.
    QTest::newRow("link answered by type 6")
        << "cmd" << 0 << make_frame(6, QByteArray(1, '\1'))
        << tr_text("Нарушение протокола сервером: в ответ на посланное нами сообщение «запрос подключения к "
                   "устройству» от сервера пришло сообщение с типом 6 и длиной полезной нагрузки 1.")
        << false;
    // A PIN answer of the wrong length is a device fault, so the connection is kept for device 2.
    QTest::newRow("PIN answer of 2 bytes")
        << "cmd" << 1 << make_frame(6, QByteArray(2, '\1'))
        << tr_text(
               "Нарушение протокола устройством: в ответ на наше сообщение «авторизация» устройство вернуло "
               "сообщение «ответ на авторизацию» с неправильной длиной поля «полезная нагрузка сообщения» (2 "
               "байтов вместо 1).")
        << true;
    // A type 2 frame in answer to the PIN is a server fault and breaks the connection.
    QTest::newRow("PIN answered by type 2")
        << "cmd" << 1 << make_frame(2, QByteArray(1, '\1'))
        << tr_text(
               "Нарушение протокола сервером: в ответ на посланное нами сообщение «авторизация» от сервера "
               "пришло сообщение с типом 2 и длиной полезной нагрузки 1.")
        << false;
    // Four bytes cannot hold the identifier and the result, so the block demands at least 5.
    QTest::newRow("command answer of 4 bytes")
        << "cmd" << 2 << make_frame(2, QByteArray(4, '\0'))
        << tr_text("Нарушение протокола устройством: в ответ на наше сообщение «команда» устройство вернуло "
                   "сообщение «ответ на команду» с слишком маленькой длиной поля «полезная нагрузка "
                   "сообщения» (4 "
                   "байтов, а должно быть не менее 5).")
        << true;
    // The answer's identifier 7 differs from the 0 that was sent.
    QTest::newRow("command identifier 7")
        << "cmd" << 2
        << make_frame(2, QByteArray::fromHex("07000000"
                                             "01"
                                             "00"))
        << tr_text(
               "Нарушение протокола устройством: в ответе на наше сообщение «команда» поле «уникальный "
               "идентификатор команды» содержит значение 7, что не совпадает с тем, что было указано в нашем "
               "сообщении (0).")
        << true;
    // Result 1 needs an argument length byte, so the block demands 6 bytes against the 5 sent.
    QTest::newRow("command done without argument length")
        << "cmd" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "01"))
        << tr_text(
               "Нарушение протокола устройством: в ответ на наше сообщение «команда» с «кодом команды» 1 "
               "устройство вернуло сообщение «ответ на команду» с «результатом выполнения» 1 и слишком "
               "маленькой длиной поля «полезная нагрузка сообщения» (5 байтов, а должно быть не менее 6).")
        << true;
    // The payload is 8 bytes, so the arguments take 8 - 6 = 2 bytes, not the 3 announced.
    QTest::newRow("command argument length mismatch")
        << "cmd" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "02"
                                             "03"
                                             "aabb"))
        << tr_text(
               "Нарушение протокола устройством: в пришедшем от устройства сообщении «ответ на команду» поле "
               "«длина аргументов результата» содержит значение 3, что не стыкуется с тем, что поле «длина "
               "сообщения» содержит значение 8 (следовательно, поле «длина аргументов результата» должно "
               "содержать значение 2).")
        << true;
    // A type 20 frame in answer to a command is a server fault.
    QTest::newRow("command answered by type 20")
        << "cmd" << 2 << make_frame(20, QByteArray(11, '\0'))
        << tr_text("Нарушение протокола сервером: в ответ на посланное нами сообщение «команда» от сервера "
                   "пришло "
                   "сообщение с типом 20 и длиной полезной нагрузки 11.")
        << false;
    // A successful read needs a value length byte after the 2-byte parameter id, so the block
    // demands 9 bytes against the 8 sent.
    QTest::newRow("read: value of 8 bytes announced")
        << "read" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "01"
                                             "03"
                                             "0100"))
        << tr_text(
               "Нарушение протокола устройством: в ответ на наше сообщение «команда» с «кодом команды» 3 "
               "устройство вернуло сообщение «ответ на команду» с «результатом выполнения» 1 и слишком "
               "маленькой длиной поля «полезная нагрузка сообщения» (8 байтов, а должно быть не менее 9).")
        << true;
    // Identifier 1 answers a request that has not been sent; the one pending is 0.
    QTest::newRow("read: identifier of another request")
        << "read" << 2
        << make_frame(2, QByteArray::fromHex("01000000"
                                             "05"
                                             "00"))
        << tr_text(
               "Нарушение протокола устройством: в ответе на наше сообщение «команда» поле «уникальный "
               "идентификатор команды» содержит значение 1, что не совпадает с тем, что было указано в нашем "
               "сообщении (0).")
        << true;
    // The payload is 10 bytes, so the arguments take 10 - 6 = 4 bytes, not the 5 announced.
    QTest::newRow("read: result arguments mismatch")
        << "read" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "01"
                                             "05"
                                             "0100"
                                             "01"
                                             "07"))
        << tr_text(
               "Нарушение протокола устройством: в пришедшем от устройства сообщении «ответ на команду» поле "
               "«длина аргументов результата» содержит значение 5, что не стыкуется с тем, что поле «длина "
               "сообщения» содержит значение 10 (следовательно, поле «длина аргументов результата» должно "
               "содержать значение 4).")
        << true;
    // The answer names parameter 2 while parameter 1 was asked for.
    QTest::newRow("read: another parameter")
        << "read" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "01"
                                             "04"
                                             "0200"
                                             "01"
                                             "07"))
        << tr_text(
               "Нарушение протокола устройством: в ответе на наше сообщение «команда» поле «идентификатор "
               "параметра» содержит значение 2, что не совпадает с тем, что было указано в нашем сообщении "
               "(1).")
        << true;
    // Five argument bytes are 2 for the id, 1 for the length and the value, so the value must be 2
    // bytes, not 3.
    QTest::newRow("read: value length mismatch")
        << "read" << 2
        << make_frame(2, QByteArray::fromHex("00000000"
                                             "01"
                                             "05"
                                             "0100"
                                             "03"
                                             "0707"))
        << tr_text(
               "Нарушение протокола устройством: в пришедшем от устройства сообщении «ответ на команду» поле "
               "«длина параметра» содержит значение 3, что не стыкуется с тем, что поле «длина аргументов "
               "результата» содержит значение 5 (следовательно, поле «длина параметра» должно содержать "
               "значение 2).")
        << true;
    // The file answer must be 11 bytes; 10 is rejected.
    QTest::newRow("file answer of 10 bytes")
        << "file" << 2 << make_frame(20, QByteArray("FIRMWARE\0\0", 10))
        << tr_text(
               "Нарушение протокола устройством: в ответ на наше сообщение «файл целиком от хоста "
               "устройству» "
               "устройство вернуло сообщение «ответ на файл целиком» с неправильной длиной поля «полезная "
               "нагрузка сообщения» (10 байтов вместо 11).")
        << true;
    // "FIRMWARE1" differs from the name sent.
    QTest::newRow("file name FIRMWARE1")
        << "file" << 2 << make_frame(20, QByteArray("FIRMWARE1\0\0", 11))
        << tr_text("В ответе устройства на наше сообщение «файл целиком от хоста устройству» имя файла не "
                   "совпадает с тем, которое было указано в сообщении.")
        << true;
    // The row expects success, so a byte after the first zero of the name field is not compared.
    QTest::newRow("file name without a zero, same 10 bytes")
        << "file" << 2 << make_frame(20, QByteArray("FIRMWARE\0X\0", 11)) << QString() << true;
}

// Answers the scripted server gives at one stage; a device failure keeps the connection for
// the next device, a broken connection does not.
void Tst_connection_block::malformed_answer() {
    QFETCH(QString, action);
    QFETCH(int, stage);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(bool, device_failure);

    Raw_server srv;
    Engine_harness h;
    h.set_config({srv.port()}, {{0, 1, "1234"}, {0, 2, "1234"}});
    Actions actions;
    Engine engine(h.config, actions.get(action));
    engine.set_simultaneously(1);
    engine.start();
    QVERIFY(srv.wait_connection());
    // The canned answers that carry the block past earlier stages: link made, PIN accepted.
    const QByteArray answers[] = {make_frame(15, QByteArray(1, '\0')), make_frame(6, QByteArray(1, '\1'))};
    // Reading each request before answering it brings the block to the row's stage.
    for (int i = 0; i < stage; ++i) {
        QVERIFY(!srv.receive_frame().isEmpty());
        srv.send(answers[i]);
    }
    QVERIFY(!srv.receive_frame().isEmpty());
    // For the file, the raw bytes come before the answer can be given.
    if (action == QLatin1String("file") && stage == 2)
        QCOMPARE(srv.receive(5), actions.buffer.bytes);
    srv.send(answer);
    // The second device: on the same connection after a device failure, else on a new one.
    if (!device_failure)
        QVERIFY(srv.wait_connection());
    // The payload starts at offset 3, and its first 15 bytes are the IMEI, so this is device 2's
    // link request.
    QCOMPARE(srv.receive_frame().mid(3, 15), QByteArray("000000000000002"));
    // Answer 2 fails device 2 with "no link" at once, and the connection then ends as no device is
    // left.
    srv.send(make_frame(15, QByteArray(1, '\2')));
    QVERIFY(srv.wait_client_closed());
    QVERIFY(engine.wait(5000));
    engine.apply_outcomes();

    const Device& d1 = h.config.devices()[0];
    QCOMPARE(d1.error, error);
    QCOMPARE(bool(d1.flags & Device::succeeded), error.isEmpty());
    QCOMPARE(h.config.devices()[1].error, tr_text("Нет связи между устройством и сервером."));
    // A device fault keeps the first connection; a server fault makes a second one.
    QCOMPARE(srv.connection_count(), device_failure ? 1 : 2);
    // No connection is left open once the engine has finished.
    QCOMPARE(engine.connected(), 0);
}

void Tst_connection_block::frame_during_retry_delay_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("error");
    // A frame of type 13 has no place while the device waits, so it is a server fault.
    QTest::newRow("device list")
        << make_frame(13, QByteArray(2, '\0'))
        << tr_text(
               "Нарушение протокола сервером: от сервера пришло неожиданное сообщение с типом 0x0d и длиной "
               "полезной нагрузки 2.");
    // A type 16 notification with an empty payload during the wait is reported as internal error
    // 11.3.
    QTest::newRow("disconnect notification") << make_frame(16) << tr_text("Неожиданная ошибка №11.3.");
}

// A device taken from the retry list waits with the connection open; a frame then breaks the
// connection and counts as the device's next failed attempt.
void Tst_connection_block::frame_during_retry_delay() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, error);
    Raw_server srv;
    Engine_harness h;
    h.set_config({srv.port()}, {{0, 1, "1234"}});
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Engine engine(h.config, action);
    engine.set_schedule(0, 2);
    engine.start();
    QVERIFY(srv.wait_connection());
    QVERIFY(!srv.receive_frame().isEmpty());
    // Link answer 2 fails the first attempt and puts the device on the retry list.
    srv.send(make_frame(15, QByteArray(1, '\2')));
    // The block now holds the device through its retry delay with the connection open.
    QVERIFY(Engine_harness::wait_for([&] { return engine.waiting() == 1; }));
    // This frame arrives during that wait and breaks the connection.
    srv.send(frame);
    QVERIFY(engine.wait(5000));
    engine.apply_outcomes();
    const Device& d = h.config.devices()[0];
    QCOMPARE(d.error, error);
    QCOMPARE(engine.retries(), 0); // the second attempt never started
    QVERIFY(counts_add_up(engine, h.config));
    QCOMPARE(d.tries, 0); // both attempts used up: it waits for the next pass
}

void Tst_connection_block::server_login_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("accepted") << "secret" << QString();
    QTest::newRow("refused") << "wrong" << tr_text("Неправильный логин или пароль на сервере.");
}

void Tst_connection_block::server_login() {
    QFETCH(QString, password);
    QFETCH(QString, error);
    Engine_harness h;
    // The simulator accepts only user op with password secret.
    const QVector<quint16> ports = h.start_sim(
        R"({"servers":[{"name":"s","login":{"username":"op","password":"secret"},"devices":[{"imei":1}]}]})");
    QVERIFY(!ports.isEmpty());
    // The configuration gives user op and the row's password.
    h.set_config(ports, {{0, 1, "1234"}}, {QStringLiteral("op")}, {password});
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Engine engine(h.config, action);
    QVERIFY(h.run(engine));
    QCOMPARE(h.device(0, 1).error, error);
    QCOMPARE(bool(h.device(0, 1).flags & Device::succeeded), error.isEmpty());
    // The simulator counts a login only when the password matches.
    QCOMPARE(int(h.sim.counters(0).logins_accepted), error.isEmpty() ? 1 : 0);
    QCOMPARE(h.sim.violation_count(), quint64(0));
}

void Tst_connection_block::lost_link_while_writing_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("held");    // the frame type whose writing is held, or 0 for the file bytes
    QTest::addColumn<int>("notices"); // disconnect notifications that arrive meanwhile
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged"); // the second notice is only logged

    // %1 is the name of the message being written when the second notice came.
    const QString twice =
        tr_text("Нарушение протокола сервером: пока мы передавали сообщение «%1», от сервера два "
                "или более раз пришло сообщение «уведомление об отключении устройства или "
                "конфигуратора». Нарушение игнорируется.");
    // Held is the frame type cut to one byte: 5 is the PIN.
    QTest::newRow("PIN, once") << "cmd" << 5 << 1 << lost_pin << QString();
    QTest::newRow("PIN, twice") << "cmd" << 5 << 2 << lost_pin << twice.arg(tr_text("авторизация"));
    QTest::newRow("command, once") << "cmd" << 1 << 1 << lost_command << QString();
    QTest::newRow("command, twice") << "cmd" << 1 << 2 << lost_command << twice.arg(tr_text("команда"));
    QTest::newRow("read request, twice") << "read" << 1 << 2 << lost_read << twice.arg(tr_text("команда"));
    // Type 19 is the file header, type 1 the command or read request.
    QTest::newRow("file header, once") << "file" << 19 << 1 << lost_file << QString();
    QTest::newRow("file header, twice")
        << "file" << 19 << 2 << lost_file << twice.arg(tr_text("файл целиком от хоста устройству"));
    // Held 0 means the raw file bytes are held through hold_data instead of a frame.
    QTest::newRow("file bytes, twice")
        << "file" << 0 << 2 << lost_file
        << tr_text(
               "Нарушение протокола сервером: пока мы передавали содержимое файла, от сервера два или более "
               "раз пришло сообщение «уведомление об отключении устройства или конфигуратора». Нарушение "
               "игнорируется.");
}

// The notices arrive together with the answer before the held request, so the block sees them
// while that request is still being written: the device fails once the request is out.
void Tst_connection_block::lost_link_while_writing() {
    QFETCH(QString, action);
    QFETCH(int, held);
    QFETCH(int, notices);
    QFETCH(QString, error);
    QFETCH(QString, logged);

    Temp_cwd cwd;
    Raw_server srv;
    Engine_harness h;
    h.set_config({srv.port()}, {{0, 1, "1234"}, {0, 2, "1234"}});
    Actions actions;
    // With held 0 no frame type is held, and the file bytes are held instead.
    hold_frame_type = held ? held : -1;
    // The pointer names the buffer's own storage, which Slow_writer compares against each write's
    // start.
    hold_data = held ? nullptr : actions.buffer.bytes.constData();
    Slow_engine engine(h.config, actions.get(action));
    engine.set_simultaneously(1);
    engine.start();
    QVERIFY(srv.wait_connection());

    QByteArray notes;
    // Each notice is a type 16 frame with an empty payload. They are sent in one piece with the
    // answer, so they arrive while the next request is held.
    for (int i = 0; i < notices; ++i)
        notes += make_frame(16);
    QVERIFY(!srv.receive_frame().isEmpty()); // link request
    // When the PIN is held, the notices ride with the link answer that sets off the PIN.
    if (held == 5) {
        srv.send(make_frame(15, QByteArray(1, '\0')) + notes);
    } else {
        srv.send(make_frame(15, QByteArray(1, '\0')));
        QVERIFY(!srv.receive_frame().isEmpty()); // PIN
        srv.send(make_frame(6, QByteArray(1, '\1')) + notes);
    }
    // The held request still goes out in full before the block reports the device.
    QVERIFY(!srv.receive_frame().isEmpty()); // the held request, written out in the end
    if (action == QLatin1String("file"))
        QCOMPARE(srv.receive(5), actions.buffer.bytes);
    // The device failed without waiting for an answer; the next one follows on this connection.
    QCOMPARE(srv.receive_frame().mid(3, 15), QByteArray("000000000000002"));
    // Device 2 is answered "no link" so the run ends.
    srv.send(make_frame(15, QByteArray(1, '\2')));
    QVERIFY(srv.wait_client_closed());
    QVERIFY(engine.wait(5000));
    engine.apply_outcomes();
    // Cleared so later tests see no held type or pointer.
    hold_frame_type = -1;
    hold_data = nullptr;

    QCOMPARE(h.config.devices()[0].error, error);
    QCOMPARE(srv.connection_count(), 1);
    const QByteArray log = cwd.read_log();
    // Device 1 is logged once, however many notices came.
    QCOMPARE(log.count(QByteArray("device=000000000000001")), 1);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged.toUtf8()), log.constData());
    // The "two or more times" line appears only in rows that expect it.
    QVERIFY(!log.contains("два или более раз") || !logged.isEmpty());
}

void Tst_connection_block::break_without_code_while_writing_data() {
    QTest::addColumn<int>("held"); // the frame type being written
    QTest::addColumn<QString>("request");
    // The frame types held: 14 for the link request, 5 for the PIN, 1 for the command.
    QTest::newRow("link request") << 14 << tr_text("запрос подключения к устройству");
    QTest::newRow("PIN") << 5 << tr_text("авторизация");
    QTest::newRow("command") << 1 << tr_text("команда");
}

// The connection breaks, with no error code, while a request for device 1 is written: the
// device fails once, not reached, with the text naming that request; the socket's own
// disconnected signal that follows is absorbed; device 2 is served on a new connection.
void Tst_connection_block::break_without_code_while_writing() {
    QFETCH(int, held);
    QFETCH(QString, request);
    Temp_cwd cwd;
    Engine_harness h;
    // Both devices have PIN 1234 in the simulator and the configuration.
    const QVector<quint16> ports = h.start_sim(one_server(R"("pin":"1234")"));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, {{0, 1, "1234"}, {0, 2, "1234"}});
    Action_cmd action(cmd_restart, QStringLiteral("restart"));
    Fake_disconnect_engine engine(h.config, action);
    engine.set_simultaneously(1);
    // The sink counts reports per device, to show the later real signal adds none.
    Outcomes sink(2);
    engine.set_outcome_sink(&sink);
    hold_frame_type = held;
    // Cleared before verifying, so a failed run cannot leave the held type set for other tests.
    const bool finished = h.run(engine);
    hold_frame_type = -1;
    QVERIFY(finished);
    QVERIFY(engine.result());

    const QString text =
        tr_text("Произошёл разрыв TCP-соединения с сервером во время передачи на сервер сообщения «%1».")
            .arg(request);
    QCOMPARE(h.device(0, 1).error, text);
    QCOMPARE(int(h.device(0, 1).outcome), int(Outcome::not_reached));
    // Each device was reported exactly once, in spite of two disconnected signals for device 1.
    QCOMPARE(sink.told, (std::vector<int>{1, 1}));
    QCOMPARE(sink.text[0], text);
    QCOMPARE(int(sink.what[0]), int(Outcome::not_reached));
    QCOMPARE(int(sink.what[1]), int(Outcome::succeeded));
    QVERIFY2(h.device(0, 2).flags & Device::succeeded, qPrintable(h.device(0, 2).error));
    QCOMPARE(engine.failed(), 1);
    // The break costs device 1 its connection, so device 2 is reached on a second one.
    QCOMPARE(int(h.sim.counters(0).accepted), 2);
    QVERIFY(counts_add_up(engine, h.config));
    const QByteArray log = cwd.read_log();
    // No internal error was logged, so the real disconnected signal was absorbed.
    QVERIFY2(!log.contains(tr_text("Неожиданная ошибка").toUtf8()), log.constData());
}

void Tst_connection_block::internal_error_with_device_in_hand_data() {
    QTest::addColumn<bool>("forgetful");
    QTest::addColumn<QString>("error");
    QTest::newRow("the block reports it") << false << tr_text("Неожиданная ошибка №11.8.");
    QTest::newRow("found when the block is destroyed") << true << tr_text("Неожиданная ошибка №11.6.");
}

// The only block meets an internal error with device 1 in hand and retires: device 1 still
// gets its outcome (not reached, with the error's text), and so does device 2, left in the
// queue; the sink hears of each once.
void Tst_connection_block::internal_error_with_device_in_hand() {
    QFETCH(bool, forgetful);
    QFETCH(QString, error);
    Temp_cwd cwd;
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(one_server(R"("pin":"1234")"));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, {{0, 1, "1234"}, {0, 2, "1234"}});
    Command_without_code action;
    // Both rows run the same engine code; only the block type differs.
    std::unique_ptr<Engine> engine = forgetful ? std::make_unique<Forgetful_engine>(h.config, action)
                                               : std::make_unique<Engine>(h.config, action);
    engine->set_simultaneously(1);
    Outcomes sink(2);
    engine->set_outcome_sink(&sink);
    QVERIFY(h.run(*engine));
    QVERIFY(engine->result());

    // Each device is reported exactly once, even though the block retired.
    QCOMPARE(sink.told, (std::vector<int>{1, 1}));
    QCOMPARE(h.device(0, 1).error, error);
    // Device 2, never taken from the queue, fails with error 10.3.
    QCOMPARE(h.device(0, 2).error, tr_text("Неожиданная ошибка №10.3."));
    for (uint64_t imei = 1; imei <= 2; ++imei) {
        QCOMPARE(int(h.device(0, imei).outcome), int(Outcome::not_reached));
        QVERIFY(!(h.device(0, imei).flags & Device::succeeded));
    }
    QCOMPARE(sink.text[0], error);
    // Both devices fail and neither succeeds.
    QCOMPARE(engine->failed(), 2);
    QVERIFY(counts_add_up(*engine, h.config));
}

void Tst_connection_block::failure_while_closing_data() {
    QTest::addColumn<bool>("server_resets");
    QTest::addColumn<QString>("logged");
    // The 300 ms in the text matches p_disconnect_timeout for this row.
    QTest::newRow("the close times out")
        << false
        << tr_text(
               "Тайм-аут процедуры корректного завершения соединения с сервером (ждали 300 миллисекунд).");
    // A reset gives an error from the close itself instead of a timeout.
    QTest::newRow("the server resets the connection")
        << true << tr_text("Процедура корректного закрытия TCP-соединения завершилась ошибкой.");
}

// The server answers the upload without reading the file bytes, so the socket still holds
// them when the block closes its connection after the last device, and the close fails. The
// failure is only logged: the device keeps its success, the server is not counted as failed,
// no new connection is made and the connection figures return to 0.
void Tst_connection_block::failure_while_closing() {
    QFETCH(bool, server_resets);
    QFETCH(QString, logged);
    Temp_cwd cwd;
    Raw_server srv;
    // A small receive window keeps the unread file bytes backed up into the client's socket.
    srv.small_receive_window();
    Engine_harness h;
    // A long timeout under a reset means the reset, not the timeout, ends the close.
    h.config.params.set(p_disconnect_timeout, true, server_resets ? 60000 : 300);
    h.set_config({srv.port()}, {{0, 1, "1234"}});
    Upload_buffer buffer;
    // The file is 64 bytes under write_window. The header frame of 25 bytes (18-byte payload plus
    // 7) fits in the room left.
    buffer.set(QByteArray(int(Zelvo_tq_client::write_window) - 64, 'z'));
    Action_upload_firmware action(buffer);
    // The small send buffer keeps those bytes in the client's socket rather than the kernel.
    Small_send_buffer_engine engine(h.config, action);
    engine.set_simultaneously(1);
    Outcomes sink(1);
    engine.set_outcome_sink(&sink);
    engine.start();
    QVERIFY(srv.wait_connection());
    QVERIFY(!srv.receive_frame().isEmpty()); // link request
    srv.send(make_frame(15, QByteArray(1, '\0')));
    QVERIFY(!srv.receive_frame().isEmpty()); // PIN
    // The server stops reading before the PIN answer, so it reads neither the header nor the file
    // bytes.
    srv.stop_reading();
    srv.send(make_frame(6, QByteArray(1, '\1')));
    // The file header and bytes are handed to the socket as the PIN answer is taken.
    QVERIFY(Engine_harness::wait_for([&] { return engine.authorised() == 1; }));
    // Answering the upload without having read it lets the device succeed while its bytes remain
    // unsent.
    srv.send(make_frame(20, QByteArray("FIRMWARE\0\0\0", 11)));
    QVERIFY(Engine_harness::wait_for([&] { return engine.succeeded() == 1; }));
    // The reset hits the close the block starts after its last device.
    if (server_resets)
        srv.abort();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }));
    engine.apply_outcomes();

    const Device& d = h.config.devices()[0];
    QVERIFY2(d.flags & Device::succeeded, qPrintable(d.error));
    QCOMPARE(d.error, QString());
    // The close failure adds no second report for the device.
    QCOMPARE(sink.told, std::vector<int>{1});
    QCOMPARE(int(sink.what[0]), int(Outcome::succeeded));
    QCOMPARE(engine.failed(), 0);
    // Nothing is left connected or connecting once the engine ends.
    QCOMPARE(engine.connected() + engine.connecting(), 0);
    QCOMPARE(srv.connection_count(), 1);
    const QByteArray log = cwd.read_log();
    QVERIFY2(log.contains(logged.toUtf8()), log.constData());
    QVERIFY2(!log.contains(tr_text("Неожиданная ошибка").toUtf8()), log.constData());
}

// QTEST_GUILESS_MAIN runs the tests on a QCoreApplication, so the sockets run without a GUI.
QTEST_GUILESS_MAIN(Tst_connection_block)
#include "tst_connection_block.moc"
