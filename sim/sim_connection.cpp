/*
 * Simulates the server end of one TCP connection so that a client's protocol handling can be
 * tested. Bytes flow from on_ready_read through process, which cuts them into frames or raw file
 * bytes, to check_header and handle_frame, which dispatch to one handler per message type. Each
 * handler checks the payload and builds an answer shaped by the device's scenario behaviour and
 * its faults; respond then hands it to apply, either at once or after a delay timer. The state
 * field decides which message types are accepted next. Any deviation records a violation and goes
 * through finish, which counts the ending, tells the server and tears the socket down.
 */
#include "sim/sim_connection.h"

#include "app/crc32.h"
#include "sim/sim_server.h"

#include <QCryptographicHash>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

using sim::Fault_kind;
using sim::Stage;

namespace {

// Frame type bytes. The client sends command, pin, ping answer, list request, link, file and
// login; this side sends the answers, pings, lists and notifications.
constexpr quint8 type_command = 1, type_command_answer = 2, type_pin = 5, type_pin_answer = 6, type_ping = 10,
                 type_ping_answer = 11, type_list_request = 12, type_list = 13, type_link = 14,
                 type_link_answer = 15, type_notification = 16, type_file = 19, type_file_answer = 20,
                 type_login = 34, type_login_answer = 35;

// The client's constant prefix of the password hash input.
const char login_prefix[] = "Kq4Wz71bTe";

// The enumeration is written in pieces while the socket drains, so that a list of millions of
// devices never sits in memory at once.
constexpr qint64 enumeration_backlog = 256 * 1024;

// Names only the types that check_header accepts from the client, for violation texts; any other
// byte gives "unknown type".
const char* type_name(quint8 type) {
    switch (type) {
    case type_command:
        return "command";
    case type_pin:
        return "device login";
    case type_ping_answer:
        return "ping answer";
    case type_list_request:
        return "device list request";
    case type_link:
        return "link request";
    case type_file:
        return "file header";
    case type_login:
        return "server login request";
    default:
        return "unknown type";
    }
}

// Frame layout: a 16-bit little-endian payload length, one type byte, the payload, then a
// little-endian CRC-32 over the length, type and payload. A frame is therefore n + 7 bytes; an
// empty notification is 7.
void append_frame(QByteArray& out, quint8 type, const char* payload, int n, bool bad_crc = false) {
    const int at = out.size();
    out.resize(at + n + 7);
    char* f = out.data() + at;
    qToLittleEndian<quint16>(static_cast<quint16>(n), f);
    f[2] = static_cast<char>(type);
    if (n)
        std::memcpy(f + 3, payload, n);
    // Covers the same n + 3 bytes that process checks on incoming frames, so both directions use
    // one rule.
    quint32 crc = crc32(f, n + 3);
    if (bad_crc)
        crc ^= 0x00010000u; // one flipped bit: a receiver that checks sees it
    qToLittleEndian<quint32>(crc, f + 3 + n);
}

void append_frame(QByteArray& out, quint8 type, const QByteArray& payload, bool bad_crc = false) {
    append_frame(out, type, payload.constData(), payload.size(), bad_crc);
}

// Formats as eight zero-padded hex digits with a prefix, e.g. 26 gives "0x0000001a".
QString hex8(quint32 v) {
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

QString hex2(quint8 v) {
    return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
}

// Reads a byte as unsigned so that 0xFE is reported as 254, not -2 through a signed char.
quint8 u8(const char* p) {
    return static_cast<quint8>(*p);
}

bool printable(quint8 c) {
    return c >= 0x20 && c <= 0x7E;
}

// Gives each fault kind one bit of a quint8 mask; apply walks the same bits when counting faults.
constexpr quint8 bit(Fault_kind k) {
    return static_cast<quint8>(1u << static_cast<int>(k));
}

} // namespace

// Takes ownership of the socket by reparenting it. A scenario with a server login starts in
// login_start with logged_in false; otherwise the connection is idle and counts as logged in. The
// ping timer, if an interval is set, delivers its ticks to timerEvent.
Sim_connection::Sim_connection(Sim_server& s, QTcpSocket* sock)
    : QObject(&s)
    , server(s)
    , socket(sock)
    , id(s.sim.next_connection_id()) {
    socket->setParent(this);
    state = server.scenario.login.enabled ? State::login_start : State::idle;
    logged_in = !server.scenario.login.enabled;
    connect(socket, &QTcpSocket::readyRead, this, &Sim_connection::on_ready_read);
    connect(socket, &QTcpSocket::disconnected, this, &Sim_connection::on_disconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &Sim_connection::on_bytes_written);
    if (server.scenario.ping_interval_ms)
        ping_timer.start(static_cast<int>(server.scenario.ping_interval_ms), this);
}

// Cuts the signal links so that nothing the socket emits while it is destroyed as a child reaches
// this object's slots.
Sim_connection::~Sim_connection() {
    socket->disconnect(this);
}

void Sim_connection::close_at_accept() {
    finish(End::at_accept);
}

void Sim_connection::close_on_stop() {
    finish(End::stop);
}

// Reads in chunks of read_chunk bytes into the simulator's shared scratch buffer. Any incomplete
// frame kept from the last pass is copied in front of the new bytes, so process always sees a
// frame from its start. The loop ends when the socket has nothing more or the connection has
// ended.
void Sim_connection::on_ready_read() {
    if (ended) {
        // Empties the socket so unread data does not keep accumulating while the close completes.
        socket->readAll(); // closing: what still arrives is of no interest
        return;
    }
    char* buf = server.sim.scratch();
    while (!ended) {
        std::memcpy(buf, carry.data(), carry_length);
        const qint64 n = socket->read(buf + carry_length, read_chunk);
        if (n <= 0)
            break;
        const int length = carry_length + static_cast<int>(n);
        carry_length = 0;
        process(buf, length);
    }
}

// Walks the buffer frame by frame. In the file_body state the bytes are unframed file content and
// are only counted into the running CRC. An incomplete tail is kept in carry for the next read.
// For example, 10 bytes holding the start of a frame with n = 5 (12 bytes in all) pass the header
// check, then stop short and are all carried.
void Sim_connection::process(const char* data, int length) {
    int pos = 0;
    while (pos < length && !ended) {
        if (state == State::file_body) {
            // Takes no more than the announced file still needs: with 100 bytes remaining and 40
            // available, 40 are taken and 60 remain. Bytes after the file's end are read as frames
            // again.
            const int take = static_cast<int>(std::min<qint64>(file_remaining, length - pos));
            // Passing the previous value continues one CRC across however many reads the file
            // arrives in.
            file_crc = crc32(data + pos, static_cast<size_t>(take), file_crc);
            pos += take;
            file_remaining -= static_cast<quint32>(take);
            if (file_remaining == 0)
                file_complete();
            continue;
        }
        // The length and type bytes are needed before anything can be judged.
        if (length - pos < 3)
            break;
        const quint16 n = qFromLittleEndian<quint16>(data + pos);
        const quint8 type = u8(data + pos + 2);
        // The header is judged before the whole frame arrives, so a wrong type or length is
        // reported at once instead of waiting for up to 65535 bytes that may never come.
        if (!check_header(type, n))
            return;
        // A whole frame is the 3 header bytes, n payload bytes and the 4-byte CRC.
        if (length - pos < n + 7)
            break;
        const quint32 computed = crc32(data + pos, n + 3u);
        const quint32 stated = qFromLittleEndian<quint32>(data + pos + 3 + n);
        if (computed != stated) {
            violation(QStringLiteral("message type %1 (%2): CRC-32 of the frame is %3, the frame says %4")
                          .arg(type)
                          .arg(QLatin1String(type_name(type)), hex8(computed), hex8(stated)));
            return;
        }
        // pos moves past the frame before the handler runs, because a file header switches to
        // file_body and the bytes after it in the same buffer must then be read as file content.
        const int at = pos;
        pos += n + 7;
        handle_frame(type, data + at + 3, n);
    }
    // Nothing is carried once the connection has ended, since later data is ignored.
    if (!ended && pos < length) {
        carry_length = static_cast<quint16>(length - pos);
        std::memcpy(carry.data(), data + pos, carry_length);
    }
}

// Checks only the payload length allowed for each type, not whether the type fits the current
// state. A command holds a 4-byte identifier, a code, an argument length and up to 255 argument
// bytes, hence 6 to 261. An unknown type or a wrong length records a violation and returns false.
bool Sim_connection::check_header(quint8 type, quint16 n) {
    bool ok = false;
    const char* expected = "";
    switch (type) {
    case type_command:
        ok = n >= 6 && n <= 6 + 255;
        expected = "6 to 261";
        break;
    case type_pin:
        ok = n == 5 || n == 17;
        expected = "5 or 17";
        break;
    case type_ping_answer:
        ok = n == 21;
        expected = "21";
        break;
    case type_list_request:
        ok = n == 0;
        expected = "0";
        break;
    case type_link:
        ok = n == 57;
        expected = "57";
        break;
    case type_file:
        ok = n == 18;
        expected = "18";
        break;
    case type_login:
        ok = n == 3 || n == 98;
        expected = "3 or 98";
        break;
    default:
        violation(QStringLiteral("unexpected message type %1 with payload length %2").arg(type).arg(n));
        return false;
    }
    if (!ok)
        violation(QStringLiteral("message type %1 (%2) with payload length %3; it must be %4")
                      .arg(type)
                      .arg(QLatin1String(type_name(type)))
                      .arg(n)
                      .arg(QLatin1String(expected)));
    return ok;
}

// Gives the phrase that violation texts use to say what the connection was waiting for.
QString Sim_connection::state_text() const {
    switch (state) {
    case State::login_start:
        return QStringLiteral("before the server login");
    case State::login_credentials:
        return QStringLiteral("while the server login awaits the credentials");
    case State::idle:
        return QStringLiteral("with no device linked");
    case State::linked:
        return QStringLiteral("while the linked device awaits its PIN");
    case State::authorised:
        return QStringLiteral("while the authorised device awaits the action's first request");
    case State::reading:
        return QStringLiteral("while parameters of the device are being read");
    case State::file_body:
        return QStringLiteral("while file bytes are expected");
    case State::pending:
    case State::hung:
        return QStringLiteral("while the answer to the previous request is still due");
    case State::doomed:
        return QStringLiteral("after the server sent a broken answer (the client must close the connection)");
    case State::enumerating:
        return QStringLiteral("while the device list is being sent");
    }
    return QString();
}

// A ping answer is accepted in any state, since pings run independently of requests. After an
// answer whose payload was replaced, the client may give up on the device and link the next one,
// so the next frame alone may be a link request in the linked, authorised or reading states.
// lenient_link is cleared before the check so that this allowance lasts for exactly one frame.
void Sim_connection::handle_frame(quint8 type, const char* p, quint16 n) {
    if (type == type_ping_answer) {
        handle_ping_answer(p, n);
        return;
    }
    const bool lenient = lenient_link;
    lenient_link = false;
    if (lenient && type == type_link &&
        (state == State::linked || state == State::authorised || state == State::reading))
        return handle_link(p, n);
    // Accepted types per state: idle takes link and list requests, linked takes the PIN,
    // authorised takes commands and file headers, and reading also takes a new link. Any other
    // pairing, including any frame while an answer is pending or hung, after a doomed answer or
    // during enumeration, is a violation.
    switch (state) {
    case State::login_start:
    case State::login_credentials:
        handle_login(type, p, n);
        return;
    case State::idle:
        if (type == type_link)
            return handle_link(p, n);
        if (type == type_list_request)
            return start_enumeration();
        break;
    case State::linked:
        if (type == type_pin)
            return handle_pin(p, n);
        break;
    case State::authorised:
        if (type == type_command)
            return handle_command(p, n);
        if (type == type_file)
            return handle_file_header(p, n);
        break;
    case State::reading:
        if (type == type_command)
            return handle_command(p, n);
        if (type == type_link)
            return handle_link(p, n);
        if (type == type_file) // an upload that first read the model or the version
            return handle_file_header(p, n);
        break;
    default:
        break;
    }
    violation(QStringLiteral("unexpected message type %1 (%2) %3")
                  .arg(type)
                  .arg(QLatin1String(type_name(type)), state_text()));
}

// check_header has already fixed the length at 21, so the comparison stays inside the frame. A
// correct answer that arrives later than the timeout is still a violation.
void Sim_connection::handle_ping_answer(const char* p, quint16) {
    if (!ping_outstanding) {
        violation(QStringLiteral("ping answer with no ping outstanding"));
        return;
    }
    static const char expected[21] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(0xFE), 0, 0, 0, 0};
    if (std::memcmp(p, expected, sizeof expected) != 0) {
        violation(QStringLiteral("ping answer with payload %1; it must be 16 zero bytes, FE and 4 zero bytes")
                      .arg(QString::fromLatin1(QByteArray(p, 21).toHex())));
        return;
    }
    const qint64 elapsed = server.sim.now_ms() - ping_sent_ms;
    if (elapsed > server.scenario.ping_timeout_ms) {
        violation(QStringLiteral("ping answer after %1 ms; the limit is %2 ms")
                      .arg(elapsed)
                      .arg(server.scenario.ping_timeout_ms));
        return;
    }
    ping_outstanding = false;
    ping_deadline.stop();
    ++server.counters.pings_answered;
}

// Only one ping is outstanding at a time. The deadline timer repeats until an answer or a
// violation stops it.
void Sim_connection::send_ping() {
    if (ended || ping_outstanding)
        return;
    QByteArray frame;
    append_frame(frame, type_ping, server.scenario.ping_payload);
    write(frame);
    ping_outstanding = true;
    ping_sent_ms = server.sim.now_ms();
    ping_deadline.start(static_cast<int>(server.scenario.ping_timeout_ms), this);
    ++server.counters.pings_sent;
}

// After a refused login the state returns to login_start with refused_once set; a link request is
// then let through to handle_link, which answers it with a refusal because logged_in is false.
void Sim_connection::handle_login(quint8 type, const char* p, quint16 n) {
    if (state == State::login_start && type == type_link && refused_once)
        return handle_link(p, n); // answered "no link": the server still wants a login
    if (type != type_login) {
        violation(QStringLiteral("unexpected message type %1 (%2) %3")
                      .arg(type)
                      .arg(QLatin1String(type_name(type)), state_text()));
        return;
    }
    if (state == State::login_start)
        login_start(p, n);
    else
        login_credentials(p, n);
}

// The request is a step byte and a 16-bit little-endian step length. Since check_header also
// allows 98 bytes for this type, n is checked again here. The normal form sends the salt and waits
// for credentials. The long_salt and salt_extra_byte forms send malformed salt answers and doom
// the connection. direct_result answers without a salt, using the scenario's result, or 1 if that
// is negative. wrong_step answers with an unexpected step, and silent never answers.
void Sim_connection::login_start(const char* p, quint16 n) {
    const quint16 step_length = qFromLittleEndian<quint16>(p + 1);
    if (n != 3 || p[0] != 0 || step_length != 0) {
        violation(QStringLiteral("server login: expected the start request (step 0, step length 0, payload 3 "
                                 "bytes), got step %1, step length %2, payload %3 bytes")
                      .arg(u8(p))
                      .arg(step_length)
                      .arg(n));
        return;
    }
    const sim::Login& login = server.scenario.login;
    switch (login.form) {
    case sim::Login_form::normal:
    case sim::Login_form::long_salt:
    case sim::Login_form::salt_extra_byte:
        send_salt();
        state = login.form == sim::Login_form::normal ? State::login_credentials : State::doomed;
        return;
    case sim::Login_form::direct_result:
        send_login_result(static_cast<quint8>(login.result >= 0 ? login.result : 1));
        return;
    case sim::Login_form::wrong_step: {
        // Same shape as a login result: step, 16-bit length 1, value 1, but under step 7.
        const char body[4] = {7, 1, 0, 1};
        QByteArray frame;
        append_frame(frame, type_login_answer, body, 4);
        write(frame);
        state = State::doomed;
        return;
    }
    case sim::Login_form::silent:
        state = State::hung;
        return;
    }
}

// The salt comes from the scenario, or is 8 random bytes when the scenario gives none. It is kept,
// because login_credentials hashes it. The answer is step 1, a 16-bit length and the salt.
// long_salt declares 9 and appends one more byte; salt_extra_byte adds a byte beyond the declared
// length.
void Sim_connection::send_salt() {
    const sim::Login& login = server.scenario.login;
    salt = login.salt;
    if (salt.isEmpty()) {
        salt.resize(8);
        const quint64 r = server.sim.random.generate64();
        qToLittleEndian<quint64>(r, salt.data());
    }
    QByteArray body;
    body.append('\1');
    if (login.form == sim::Login_form::long_salt)
        body.append(QByteArray("\x09\x00", 2)).append(salt).append('\x5A');
    else
        body.append(QByteArray("\x08\x00", 2)).append(salt);
    if (login.form == sim::Login_form::salt_extra_byte)
        body.append('\0');
    QByteArray frame;
    append_frame(frame, type_login_answer, body);
    write(frame);
}

// The credentials are step 2 and length 95, then a 31-byte zero-padded name at offset 3, then a
// 64-byte hash at offset 34, 98 bytes in all. The expected hash is SHA3-512 of the first SHA3-512
// digest (of the prefix followed by the UTF-8 password) with the salt appended. A scenario result
// of 0 or more overrides the check; otherwise 1 means both name and hash matched and 0 means they
// did not.
void Sim_connection::login_credentials(const char* p, quint16 n) {
    const quint16 step_length = qFromLittleEndian<quint16>(p + 1);
    if (n != 98 || p[0] != 2 || step_length != 95) {
        violation(QStringLiteral("server login: expected the credentials (step 2, step length 95, payload 98 "
                                 "bytes), got step %1, step length %2, payload %3 bytes")
                      .arg(u8(p))
                      .arg(step_length)
                      .arg(n));
        return;
    }
    const char* field = p + 3;
    // A name may fill all 31 bytes with no terminating zero; whatever follows the name in the
    // field must be zero.
    const int name_length = static_cast<int>(strnlen(field, 31));
    for (int i = name_length; i < 31; ++i) {
        if (field[i]) {
            violation(
                QStringLiteral("server login: byte %1 of the login name field is %2 after the end of the "
                               "name; the rest of the field must be zero")
                    .arg(i)
                    .arg(hex2(u8(field + i))));
            return;
        }
    }
    const sim::Login& login = server.scenario.login;
    const QByteArray name(field, name_length);
    const QByteArray hash(p + 34, 64);
    const QByteArray h1 = QCryptographicHash::hash((QLatin1String(login_prefix) + login.password).toUtf8(),
                                                   QCryptographicHash::Sha3_512);
    const QByteArray h2 = QCryptographicHash::hash(QByteArray(h1 + salt), QCryptographicHash::Sha3_512);
    const bool right = name == login.username.toUtf8() && hash == h2;
    send_login_result(static_cast<quint8>(login.result >= 0 ? login.result : right ? 1 : 0));
}

// The answer is step 3, a 16-bit length 1 and the result byte. Only 1 logs in and makes the
// connection idle. Any other value returns it to login_start and may close it gracefully if the
// scenario says so.
void Sim_connection::send_login_result(quint8 result) {
    const char body[4] = {3, 1, 0, static_cast<char>(result)};
    QByteArray frame;
    append_frame(frame, type_login_answer, body, 4);
    write(frame);
    if (result == 1) {
        ++server.counters.logins_accepted;
        logged_in = true;
        state = State::idle;
    } else {
        ++server.counters.logins_refused;
        refused_once = true;
        state = State::login_start;
        if (server.scenario.login.close_on_refusal)
            finish(End::refusal);
    }
}

// The 57-byte payload is 15 ASCII digits followed by 42 zero bytes. The digits are read as a
// decimal number, e.g. "000000000000123" gives 123, and 15 digits always fit in 64 bits. The IMEI
// selects the behaviour. The device's attempts count across connections becomes attempt, which
// faults_for uses to limit faults to the first attempts.
void Sim_connection::handle_link(const char* p, quint16) {
    for (int i = 0; i < 15; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            violation(QStringLiteral("link request: IMEI byte %1 is %2, not a decimal digit")
                          .arg(i)
                          .arg(hex2(u8(p + i))));
            return;
        }
    }
    for (int i = 15; i < 57; ++i) {
        if (p[i]) {
            violation(QStringLiteral("link request: byte %1 is %2; bytes 15 to 56 must be zero")
                          .arg(i)
                          .arg(hex2(u8(p + i))));
            return;
        }
    }
    quint64 value = 0;
    for (int i = 0; i < 15; ++i)
        value = value * 10 + static_cast<quint64>(p[i] - '0');
    imei = value;
    has_device = true;
    behaviour = &server.scenario.behaviours[static_cast<size_t>(server.scenario.behaviour_of(imei))];
    Sim_device& d = server.touch(imei);
    attempt = ++d.attempts;
    if (attempt == 1)
        d.first_link_ms = server.sim.now_ms();
    ++server.counters.requests[static_cast<int>(Stage::link)];

    // Answers code 1 with no faults and stays in login_start; the behaviour's link delay still
    // applies.
    if (!logged_in) { // a refused login: the server links nobody
        respond(Stage::link, type_link_answer, QByteArray(1, '\1'), 1, Faults(), State::login_start, false);
        return;
    }
    const Faults f = faults_for(Stage::link);
    quint8 code = f.has(Fault_kind::code) ? f.code : behaviour->link_code;
    // A device rebooting after an install answers code 2 until away_until_ms passes, whatever the
    // code or fault says. After that time the mark is cleared. A never-returning device has the
    // largest time and so stays away.
    if (d.away_until_ms >= 0) {
        if (server.sim.now_ms() < d.away_until_ms)
            code = 2; // rebooting to install a firmware (or never back): offline
        else
            d.away_until_ms = -1;
    }
    // Only code 0 links the device and moves on to the PIN; any other code returns to idle.
    respond(Stage::link, type_link_answer, QByteArray(1, static_cast<char>(code)), code, f,
            code == 0 ? State::linked : State::idle, false);
}

// The PIN comes in two forms: a 4-byte field plus a zero (5 bytes) or a 16-byte field plus a zero
// (17). The PIN ends at the first zero in the field, and the rest of the field must be zero. The
// long form is only allowed for more than 4 characters. The status is a fault code if one applies,
// else the behaviour's fixed status if it is 0 or more, else 1 when any PIN passes or the PIN
// matches. Only status 1 authorises.
void Sim_connection::handle_pin(const char* p, quint16 n) {
    const int field = n == 5 ? 4 : 16;
    if (p[n - 1]) {
        violation(
            QStringLiteral("device login: the last byte of the %1-byte PIN message is %2; it must be zero")
                .arg(n)
                .arg(hex2(u8(p + n - 1))));
        return;
    }
    const int length = static_cast<int>(strnlen(p, static_cast<size_t>(field)));
    for (int i = length; i < field; ++i) {
        if (p[i]) {
            violation(
                QStringLiteral("device login: byte %1 is %2 after the end of the PIN; the rest of the PIN "
                               "field must be zero")
                    .arg(i)
                    .arg(hex2(u8(p + i))));
            return;
        }
    }
    if (n == 17 && length <= 4) {
        violation(
            QStringLiteral("device login: a PIN of %1 characters is sent in 17 bytes; up to 4 characters "
                           "go in the 5-byte form")
                .arg(length));
        return;
    }
    for (int i = 0; i < length; ++i) {
        if (!printable(u8(p + i))) {
            violation(QStringLiteral("device login: PIN byte %1 is %2, not printable ASCII")
                          .arg(i)
                          .arg(hex2(u8(p + i))));
            return;
        }
    }
    ++server.counters.requests[static_cast<int>(Stage::pin)];
    const QByteArray pin(p, length);
    const Faults f = faults_for(Stage::pin);
    quint8 status;
    if (f.has(Fault_kind::code))
        status = f.code;
    else if (behaviour->pin_status >= 0)
        status = static_cast<quint8>(behaviour->pin_status);
    else
        status = behaviour->any_pin || pin == behaviour->pin ? 1 : 0;
    respond(Stage::pin, type_pin_answer, QByteArray(1, static_cast<char>(status)), status, f,
            status == 1 ? State::authorised : State::idle, false);
}

// The payload is a 4-byte little-endian identifier, a code, an argument length and the arguments.
// Code 3 reads one parameter. Its argument is a 16-bit parameter id and a 16-bit sub-id. Its
// identifier must count the reads: 0 for the first read after authorisation, then the next_read
// left by the previous answer, which is the previous identifier plus 1, so reads go 0, 1, 2 and so
// on.
void Sim_connection::handle_command(const char* p, quint16 n) {
    const quint32 command_id = qFromLittleEndian<quint32>(p);
    const quint8 code = u8(p + 4);
    const quint8 arg_length = u8(p + 5);
    if (n != 6 + arg_length) {
        violation(
            QStringLiteral("command: argument length %1 does not match the payload length %2 (it must be %3)")
                .arg(arg_length)
                .arg(n)
                .arg(n - 6));
        return;
    }
    if (code == 3) {
        if (arg_length != 4) {
            violation(QStringLiteral("read-parameter command with %1 argument bytes; it must have 4")
                          .arg(arg_length));
            return;
        }
        const quint32 expected = state == State::authorised ? 0 : next_read;
        if (command_id != expected) {
            violation(
                QStringLiteral("read-parameter command with identifier %1; expected %2 (the index of the "
                               "parameter in the request list)")
                    .arg(command_id)
                    .arg(expected));
            return;
        }
        ++server.counters.requests[static_cast<int>(Stage::read)];
        const quint16 param_id = qFromLittleEndian<quint16>(p + 6);
        const quint16 subid = qFromLittleEndian<quint16>(p + 8);
        sim::Param_answer installed;
        const Sim_device& d = server.touch(imei);
        // Once a firmware is installed, parameter 2 sub-id 0 reports that firmware's table entry
        // for the installed CRC instead of the behaviour's value.
        if (param_id == 2 && subid == 0 && d.installed)
            installed = sim::Param_answer{1, server.scenario.installation.firmwares.value(d.installed_crc)};
        // Otherwise the value is looked up by (parameter << 16) | sub-id, falling back to the
        // behaviour's answer for unknown parameters.
        const sim::Param_answer& a = d.installed && param_id == 2 && subid == 0 ? installed
                                     : behaviour->params.contains(quint32(param_id) << 16 | subid)
                                         ? *behaviour->params.constFind(quint32(param_id) << 16 | subid)
                                         : behaviour->unknown_param;
        const Faults f = faults_for(Stage::read);
        const quint8 result = f.has(Fault_kind::code) ? f.code : a.result;
        QByteArray payload(6, '\0');
        qToLittleEndian<quint32>(command_id, payload.data());
        payload[4] = static_cast<char>(result);
        // A successful answer carries an argument length of 3 plus the value size, then the 2-byte
        // parameter id, the value size and the value. For a value "AB" that is argument length 5,
        // the id, 2 and "AB". Results 1 and 5 keep the reading state; others end it.
        if (result == 1) {
            payload[5] = static_cast<char>(3 + a.value.size());
            payload.append(p + 6, 2).append(static_cast<char>(a.value.size())).append(a.value);
        }
        respond(Stage::read, type_command_answer, payload, result, f,
                result == 1 || result == 5 ? State::reading : State::idle, false, command_id + 1);
        return;
    }
    // Plain commands are only accepted right after authorisation. They must have identifier 0 and
    // no arguments, and use one of four codes. The answer carries the behaviour's result and
    // arguments, and counts as executed for results 1 and 2.
    if (state == State::reading) {
        violation(QStringLiteral("command code %1 while parameters of the device are being read").arg(code));
        return;
    }
    if (arg_length != 0) {
        violation(QStringLiteral("command code %1 with %2 argument bytes; a plain command has none")
                      .arg(code)
                      .arg(arg_length));
        return;
    }
    if (command_id != 0) {
        violation(
            QStringLiteral("command with identifier %1; a plain command has identifier 0").arg(command_id));
        return;
    }
    if (code != 1 && code != 5 && code != 6 && code != 59) {
        violation(QStringLiteral("command with unknown code %1 (known: 1, 5, 6, 59; 3 reads a parameter)")
                      .arg(code));
        return;
    }
    ++server.counters.requests[static_cast<int>(Stage::command)];
    const Faults f = faults_for(Stage::command);
    const quint8 result = f.has(Fault_kind::code) ? f.code : behaviour->command_result;
    QByteArray payload(6, '\0');
    payload[4] = static_cast<char>(result);
    payload[5] = static_cast<char>(behaviour->command_args.size());
    payload.append(behaviour->command_args);
    respond(Stage::command, type_command_answer, payload, result, f, State::idle, result == 1 || result == 2);
}

// The 18-byte header is a 10-byte name (printable ASCII, then zeros), a 32-bit little-endian size
// and a 32-bit CRC of the content. Faults set for the header stage act here. A drop ends the
// connection before any byte is read. Other header faults are kept in header_faults and merged
// into the final answer. Notifications can be sent straight after the header.
void Sim_connection::handle_file_header(const char* p, quint16) {
    const int name_length = static_cast<int>(strnlen(p, 10));
    for (int i = 0; i < 10; ++i) {
        if (i < name_length ? !printable(u8(p + i)) : p[i] != 0) {
            violation(
                QStringLiteral("file header: byte %1 of the file name is %2; the name is printable ASCII "
                               "followed by zero bytes")
                    .arg(i)
                    .arg(hex2(u8(p + i))));
            return;
        }
    }
    file_size = qFromLittleEndian<quint32>(p + 10);
    file_crc_announced = qFromLittleEndian<quint32>(p + 14);
    if (file_size > server.scenario.max_file_size) {
        violation(QStringLiteral("file header: %1 bytes announced; the limit is %2")
                      .arg(file_size)
                      .arg(server.scenario.max_file_size));
        return;
    }
    std::memcpy(file_name.data(), p, 10);
    file_remaining = file_size;
    file_crc = 0;
    ++server.counters.requests[static_cast<int>(Stage::file)];

    const Faults f = faults_for(Stage::file, true);
    // Cleared per upload so a notify_instead from an earlier file does not carry over.
    header_notify_instead = false;
    if (f.has(Fault_kind::drop)) {
        // Goes through apply so the drop is counted and recorded on the device like any other.
        Reaction r;
        r.kind = Reaction::drop;
        r.stage = Stage::file;
        r.fault_mask = bit(Fault_kind::drop);
        apply(r);
        return;
    }
    header_faults = f.mask;
    if (f.notify_count) {
        QByteArray frames;
        for (int i = 0; i < f.notify_count; ++i)
            append_frame(frames, type_notification, nullptr, 0);
        write(frames);
        header_notify_instead = f.notify_instead;
    }
    // An empty file never reaches the file_body branch of process, so it completes here.
    state = State::file_body;
    if (file_size == 0)
        file_complete();
}

// Leaves file_body first so that any later bytes are parsed as frames again. The answer merges the
// header faults with those for the file's end. It echoes the received name or the behaviour's
// name, then the result byte. Only result 0 counts as executed, and that triggers install in
// apply.
void Sim_connection::file_complete() {
    state = State::idle;
    if (file_crc != file_crc_announced) {
        violation(QStringLiteral("file bytes: CRC-32 of the %1 bytes is %2, the header announced %3")
                      .arg(file_size)
                      .arg(hex8(file_crc), hex8(file_crc_announced)));
        return;
    }
    Faults f = faults_for(Stage::file);
    f.mask |= header_faults;
    header_faults = 0;
    f.notify_instead = f.notify_instead || header_notify_instead;
    const quint8 result = f.has(Fault_kind::code) ? f.code : behaviour->file_result;
    QByteArray payload = behaviour->echo_name ? QByteArray(file_name.data(), 10) : behaviour->file_name;
    payload.append(static_cast<char>(result));
    respond(Stage::file, type_file_answer, payload, result, f, State::idle, result == 0);
}

// Collects every fault of the behaviour for this stage and position (header or not) whose attempt
// limit is unset (0) or not yet passed. With a limit of 2, a device's third link no longer gets
// the fault. A code or payload from a later entry overrides an earlier one, while notification
// counts add up.
Sim_connection::Faults Sim_connection::faults_for(Stage stage, bool at_header) const {
    Faults f;
    for (const sim::Fault& x : behaviour->faults) {
        if (x.stage != stage || x.at_header != at_header || (x.attempts && attempt > x.attempts))
            continue;
        f.mask |= bit(x.kind);
        if (x.kind == Fault_kind::code)
            f.code = x.value;
        if (x.kind == Fault_kind::payload)
            f.replaced = &x;
        if (x.kind == Fault_kind::notify) {
            f.notify_count = static_cast<quint8>(f.notify_count + x.notify_count);
            f.notify_instead = f.notify_instead || x.instead;
        }
    }
    return f;
}

// Builds the reaction. drop closes the connection and silent leaves it hung. Otherwise
// notifications come first, followed by the answer, unless notify_instead makes the notices
// replace it and return to idle. The answer may use a replaced type and payload or carry a broken
// CRC, which dooms the connection. A delay for the stage parks the reaction and sets the state to
// pending, so any frame before the timer fires is a violation.
void Sim_connection::respond(Stage stage, quint8 type, const QByteArray& payload, quint8 value,
                             const Faults& f, State next, bool executed, quint32 read_index) {
    Reaction r;
    r.stage = stage;
    r.value = value;
    r.fault_mask = f.mask;
    r.next_read = read_index;
    if (f.has(Fault_kind::drop)) {
        r.kind = Reaction::drop;
    } else if (f.has(Fault_kind::silent)) {
        r.kind = Reaction::hang;
    } else {
        for (int i = 0; i < f.notify_count; ++i)
            append_frame(r.bytes, type_notification, nullptr, 0);
        if (f.notify_instead) {
            r.outcome_fault = static_cast<quint8>(Fault_kind::notify);
            r.next = State::idle; // the device's link is gone
        } else {
            const sim::Fault* x = f.replaced;
            append_frame(r.bytes, x && x->answer_type >= 0 ? static_cast<quint8>(x->answer_type) : type,
                         x ? x->payload : payload, f.has(Fault_kind::bad_crc));
            if (f.has(Fault_kind::bad_crc)) {
                r.outcome_fault = static_cast<quint8>(Fault_kind::bad_crc);
                r.next = State::doomed;
            } else if (x) {
                // What the client makes of made-up bytes is up to the test: it may go on as
                // after the usual answer, or drop the device and link the next one.
                r.outcome_fault = static_cast<quint8>(Fault_kind::payload);
                r.next = f.has(Fault_kind::notify) && stage != Stage::link ? State::idle : next;
                r.lenient = true;
            } else {
                r.executed = executed;
                // A client drops a device on a lost-link notice; only the link stage waits on.
                r.next = f.has(Fault_kind::notify) && stage != Stage::link ? State::idle : next;
            }
        }
    }
    // Delays are per stage, indexed by the Stage value.
    const quint32 delay = behaviour->delay_ms[static_cast<size_t>(stage)];
    if (delay) {
        pending_reaction = std::move(r);
        state = State::pending;
        pending_timer.start(static_cast<int>(delay), Qt::PreciseTimer, this);
        return;
    }
    apply(r);
}

// Counts each fault bit for the stage. It records the stage and the outcome on the device: the
// fault kind for faulted outcomes, or the answer value, which is also counted per stage. State,
// next_read and lenient_link are set before writing, so anything the write triggers sees the new
// state.
void Sim_connection::apply(Reaction& r) {
    const int stage = static_cast<int>(r.stage);
    Sim_counters& c = server.counters;
    for (int k = 0; k < sim::fault_kind_count; ++k)
        if (r.fault_mask & (1u << k))
            ++c.faults[stage][k];
    Sim_device& d = server.touch(imei);
    d.stage = static_cast<quint8>(r.stage);
    if (r.kind == Reaction::drop) {
        d.last = Sim_device::fault;
        d.value = static_cast<quint8>(Fault_kind::drop);
        finish(End::dropped);
        return;
    }
    if (r.kind == Reaction::hang) {
        d.last = Sim_device::fault;
        d.value = static_cast<quint8>(Fault_kind::silent);
        state = State::hung;
        return;
    }
    if (r.outcome_fault != Reaction::no_fault) {
        d.last = Sim_device::fault;
        d.value = r.outcome_fault;
    } else {
        d.last = Sim_device::answer;
        d.value = r.value;
        ++c.answers[stage][r.value];
    }
    if (r.executed) {
        ++d.executed;
        ++c.executed;
        if (r.stage == Stage::file)
            install(d);
    }
    state = r.next;
    next_read = r.next_read;
    lenient_link = r.lenient;
    write(r.bytes);
}

// Only a file whose announced CRC names a known firmware installs. never_return keeps the device
// offline for good without installing. revert takes it offline for the install time but leaves the
// old firmware reported. by_share and normal install and take it offline. With 30 install seconds,
// a link before now + 30000 ms gets code 2.
void Sim_connection::install(Sim_device& d) {
    const sim::Installation& in = server.scenario.installation;
    if (!in.firmwares.contains(file_crc_announced))
        return;
    // The tracker reboots to install: its link is gone until it comes back (or for good).
    const qint64 now = server.sim.now_ms();
    switch (server.scenario.install_fate(imei, *behaviour)) {
    case sim::Install_fate::never_return:
        d.away_until_ms = std::numeric_limits<qint64>::max();
        ++server.counters.never_returned;
        return;
    case sim::Install_fate::revert:
        ++server.counters.reverted;
        break;
    case sim::Install_fate::by_share:
    case sim::Install_fate::normal:
        d.installed = true;
        d.installed_crc = file_crc_announced;
        ++server.counters.installed;
        break;
    }
    d.away_until_ms = now + static_cast<qint64>(in.install_seconds * 1000);
}

// The optional delay uses pending_timer; timerEvent sees the enumerating state and starts pumping.
void Sim_connection::start_enumeration() {
    ++server.counters.enumerations;
    enum_index = 0;
    enum_message = 0;
    state = State::enumerating;
    if (server.scenario.enumeration.delay_ms)
        pending_timer.start(static_cast<int>(server.scenario.enumeration.delay_ms), this);
    else
        pump_enumeration();
}

// The guard stops a nested call when writing causes bytesWritten to reach on_bytes_written.
// Messages of up to 1000 entries are written while the socket's backlog is under 256 KiB;
// bytesWritten resumes the rest. A message with fewer than 1000 entries is the last and returns to
// idle. So 2500 devices give 1000, 1000 and 500, and 2000 end with an empty third message. The
// scenario's fault hits message number fault_message, counting from 1, and then dooms the
// connection.
void Sim_connection::pump_enumeration() {
    if (pumping)
        return;
    const QScopedValueRollback<bool> guard(pumping, true);
    const sim::Enumeration& e = server.scenario.enumeration;
    const quint64 total = e.size();
    while (state == State::enumerating && !ended && socket->bytesToWrite() < enumeration_backlog) {
        const int count = static_cast<int>(std::min<quint64>(1000, total - enum_index));
        ++enum_message;
        QByteArray payload = server.list_payload(enum_index, count);
        enum_index += static_cast<quint64>(count);
        QByteArray frame;
        if (e.fault != sim::Enum_fault_kind::none && enum_message == e.fault_message) {
            quint8 type = type_list;
            switch (e.fault) {
            case sim::Enum_fault_kind::drop:
                finish(End::dropped);
                return;
            case sim::Enum_fault_kind::wrong_type:
                type = type_link_answer;
                break;
            case sim::Enum_fault_kind::bad_count:
                // Overwrites the payload's first 16-bit field with 1001.
                qToLittleEndian<quint16>(1001, payload.data());
                break;
            case sim::Enum_fault_kind::bad_length:
                payload.chop(1);
                break;
            default:
                break;
            }
            append_frame(frame, type, payload, e.fault == sim::Enum_fault_kind::bad_crc);
            state = State::doomed;
            write(frame);
            return;
        }
        append_frame(frame, type_list, payload);
        if (count < 1000)
            state = State::idle; // before writing: a write may report progress at once
        write(frame);
    }
}

// Resumes pumping as the socket drains, but not while the initial enumeration delay is still
// running.
void Sim_connection::on_bytes_written() {
    if (state == State::enumerating && !pending_timer.isActive())
        pump_enumeration();
}

// Ping ticks send pings. An expired ping deadline is a violation, except during file bytes: there
// the send time is reset and the repeating deadline checks again one timeout later. The pending
// timer is stopped so it fires once. It then either starts an enumeration or applies the parked
// reaction.
void Sim_connection::timerEvent(QTimerEvent* event) {
    const int timer = event->timerId();
    if (ended)
        return; // closing; the timers die with the object
    if (timer == ping_timer.timerId()) {
        send_ping();
    } else if (timer == ping_deadline.timerId()) {
        if (state == State::file_body) {
            // The client answers a ping only after the file bytes it is writing.
            ping_sent_ms = server.sim.now_ms();
            return;
        }
        ping_deadline.stop();
        violation(QStringLiteral("no answer to the ping within %1 ms").arg(server.scenario.ping_timeout_ms));
    } else if (timer == pending_timer.timerId()) {
        pending_timer.stop();
        if (state == State::enumerating) {
            pump_enumeration();
        } else {
            // The member is reset after the move so no reaction can be applied twice.
            Reaction r = std::move(pending_reaction);
            pending_reaction = Reaction();
            apply(r);
        }
    } else {
        QObject::timerEvent(event);
    }
}

// Empty byte runs come from hung or notice-only reactions and are skipped; after the end nothing
// is written.
void Sim_connection::write(const QByteArray& bytes) {
    if (bytes.isEmpty() || ended)
        return;
    // Straight to the kernel: waiting for the write notifier costs every connection one more
    // pass of the event loop over all sockets.
    socket->write(bytes);
    socket->flush();
}

// The IMEI is reported as -1 until a link request has set one.
void Sim_connection::violation(const QString& text) {
    server.sim.add_violation(server.index, id, has_device ? static_cast<qint64>(imei) : -1, text);
    finish(End::violation);
}

// After a graceful close from finish, this signal is where the object is deleted.
void Sim_connection::on_disconnected() {
    if (ended) {
        deleteLater();
        return;
    }
    finish(End::client);
}

// Runs once per connection; later calls return at once. A client close counts as orderly only when
// idle or reading with no partial frame held; otherwise the connection counts as lost. A delayed
// answer still waiting is cancelled and marked on its device. Refusals and closes at accept
// disconnect gracefully so written bytes still go out. Other endings abort, after cutting the
// signals so that abort's disconnected signal does not re-enter.
void Sim_connection::finish(End how) {
    if (ended)
        return;
    const bool quiet = (state == State::idle || state == State::reading) && carry_length == 0;
    ended = true;
    ping_timer.stop();
    ping_deadline.stop();
    if (pending_timer.isActive()) {
        pending_timer.stop();
        if (state == State::pending) {
            Sim_device& d = server.touch(imei);
            d.stage = static_cast<quint8>(pending_reaction.stage);
            d.last = Sim_device::cancelled;
        }
    }
    Sim_counters& c = server.counters;
    switch (how) {
    case End::client:
        ++(quiet ? c.closed_by_client : c.lost_by_client);
        break;
    case End::dropped:
        ++c.dropped_by_server;
        break;
    case End::violation:
        ++c.closed_on_violation;
        break;
    case End::refusal:
        ++c.closed_after_refusal;
        break;
    case End::stop:
        ++c.closed_on_stop;
        break;
    case End::at_accept:
        ++c.closed_at_accept;
        break;
    }
    server.connection_gone(this);
    switch (how) {
    case End::client:
        deleteLater();
        break;
    case End::refusal:
    case End::at_accept:
        // Graceful: what was written still goes out; the disconnected signal then deletes us.
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
        break;
    default:
        socket->disconnect(this);
        socket->abort();
        deleteLater();
        break;
    }
}
