#include "protocol/zelvo_tq_client.h"

#include "app/crc32.h"
#include "app/debug_categories.h"
#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const Op_params default_params;

const Tr_text text_write_error{
    "proto", QT_TRANSLATE_NOOP("proto", "Ошибка при записи в сокет сообщения «%1». Код ошибки = %2 («%3»).")};
const Tr_text text_length_too_big{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto", "Нарушение протокола сервером: от сервера пришёл заголовок сообщения, в котором поле «длина "
                 "сообщения» содержит значение %1 байтов. Мы не посылали серверу ничего, на что сервер может "
                 "отреагировать таким длинным сообщением.")};
const Tr_text text_bad_crc{
    "proto",
    QT_TRANSLATE_NOOP("proto",
                      "Нарушение протокола сервером: в принятом от сервера сообщении не сошлась контрольная "
                      "сумма (должно быть 0x%1, а в сообщении указано 0x%2).")};
const Tr_text text_second_ping{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "Нарушение протокола сервером: новый ping пришёл до того, как мы успели ответить на старый.")};
const Tr_text text_peer_not_reading{
    "proto", QT_TRANSLATE_NOOP(
                 "proto", "Нарушение протокола сервером: сервер присылает сообщения, но не принимает "
                          "то, что мы ему передаём (очередь на передачу достигла предела в %1 байтов).")};
const Tr_text text_lost_writing{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время передачи на сервер "
                               "сообщения «%1».")};
const Tr_text text_lost_receiving{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время приёма сообщения от "
                               "сервера (ожидался ответ на посланное нами сообщение «%1»).")};
const Tr_text text_lost_waiting{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на "
                               "посланное нами сообщение «%1».")};
const Tr_text text_lost_delay{
    "proto",
    QT_TRANSLATE_NOOP("proto",
                      "Произошёл разрыв TCP-соединения с сервером во время паузы перед следующим запросом.")};
const Tr_text text_lost_writing_code{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время передачи на сервер "
                               "сообщения «%1». Код ошибки = %2 («%3»).")};
const Tr_text text_lost_receiving_code{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "Произошёл разрыв TCP-соединения с сервером во время приёма сообщения от сервера (ожидался ответ "
        "на посланное нами сообщение «%1»). Код ошибки = %2 («%3»).")};
const Tr_text text_lost_waiting_code{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на "
                               "посланное нами сообщение «%1». Код ошибки = %2 («%3»).")};
const Tr_text text_lost_delay_code{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Произошёл разрыв TCP-соединения с сервером во время паузы перед следующим "
                               "запросом. Код ошибки = %1 («%2»).")};
const Tr_text text_not_connected{"proto",
                                 QT_TRANSLATE_NOOP("proto", "Не удалось установить соединение с сервером.")};
const Tr_text text_not_connected_code{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Не удалось установить TCP-соединение с сервером. Код ошибки = %1 («%2»).")};
const Tr_text text_shutdown_error{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "Процедура корректного закрытия TCP-соединения завершилась ошибкой. Код ошибки = %1 («%2»).")};
const Tr_text text_answer_timeout{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Тайм-аут ожидания ответа на сообщение «%1» (с момента начала передачи "
                               "сообщения прошло более %2 миллисекунд).")};
const Tr_text text_send_timeout{
    "proto", QT_TRANSLATE_NOOP("proto", "Тайм-аут передачи серверу сообщения «%1» (ждали %2 миллисекунд).")};
const Tr_text text_connect_timeout{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Тайм-аут установления соединения с сервером (ждали %1 миллисекунд).")};
const Tr_text text_shutdown_timeout{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto", "Тайм-аут процедуры корректного завершения соединения с сервером (ждали %1 миллисекунд).")};
const Tr_text text_login_name_too_long{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "Имя пользователя «%1» для авторизации на сервере занимает в кодировке UTF-8 %2 байтов, а в "
        "сообщении «%3» для него отведено только 31 байт. Укажите в параметрах сервера более короткое "
        "имя пользователя.")};

QString hex8(uint32_t v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

} // namespace

Zelvo_tq_client::Zelvo_tq_client(QObject* parent)
    : QObject(parent)
    , params(&default_params) {}

Zelvo_tq_client::~Zelvo_tq_client() {
    // The derived part is gone: no hook may run from the socket's last signals.
    QObject::disconnect(&socket, nullptr, this, nullptr);
    socket.abort();
}

void Zelvo_tq_client::set_op_params(const Op_params* p) {
    params = p ? p : &default_params;
}

void Zelvo_tq_client::init(uint8_t* buffer, uint16_t capacity) {
    rx_buf = buffer;
    rx_capacity = capacity;
    rx_cur = buffer;
    if (!connect(&socket, &Tq_socket::connected, this, &Zelvo_tq_client::on_connected))
        throw Debug(0x1201);
    if (!connect(&socket, &Tq_socket::bytesWritten, this, &Zelvo_tq_client::on_bytes_written))
        throw Debug(0x1202);
    if (!connect(&socket, &Tq_socket::readyRead, this, &Zelvo_tq_client::on_ready_read))
        throw Debug(0x1203);
    if (!connect(&socket, &Tq_socket::errorOccurred, this, &Zelvo_tq_client::on_error))
        throw Debug(0x1204);
    if (!connect(&socket, &Tq_socket::disconnected, this, &Zelvo_tq_client::on_disconnected))
        throw Debug(0x1205);
}

// ---------------------------------------------------------------------------------------------
// Markers

void Zelvo_tq_client::idle() {
    internal_error(0x1210);
}

void Zelvo_tq_client::run_deferred() {
    const Step d = deferred;
    deferred = &Zelvo_tq_client::none;
    (this->*d)();
}

void Zelvo_tq_client::send_ping_answer() {
    write_ping_answer();
}

// ---------------------------------------------------------------------------------------------
// Timer

// Every request restarts the timer, and almost every timer is stopped long before it fires:
// the client keeps its own deadline, and the Qt timer is re-armed only when the deadline comes
// earlier than the timer would fire. A timer that fires early re-arms for the rest.
bool Zelvo_tq_client::restart_timer(uint32_t ms) {
    const int64_t now = now_ms();
    deadline_ms = now + int64_t(ms);
    if (timer_id && armed_ms <= deadline_ms)
        return true;
    return arm_timer(now);
}

void Zelvo_tq_client::stop_timer() {
    deadline_ms = 0;
}

bool Zelvo_tq_client::arm_timer(int64_t now) {
    if (timer_id)
        killTimer(timer_id);
    const int64_t ms = deadline_ms - now;
    timer_id = startTimer(int(ms > int64_t(INT_MAX) ? int64_t(INT_MAX) : ms), Qt::CoarseTimer);
    armed_ms = deadline_ms;
    return timer_id != 0;
}

int64_t Zelvo_tq_client::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Zelvo_tq_client::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_id) {
        log_unexpected(0x1221);
        killTimer(event->timerId());
        return;
    }
    // A Qt timer repeats: the timer is armed anew whenever it is needed again.
    killTimer(timer_id);
    timer_id = 0;
    if (deadline_ms == 0) // stopped
        return;
    const int64_t now = now_ms();
    if (now < deadline_ms) {
        if (!arm_timer(now))
            internal_error(0x1229);
        return;
    }
    deadline_ms = 0;
    if ((state & f_connected) && !(state & f_delay)) {
        uint32_t ms = 0;
        const Tr_text* name = nullptr;
        if (after_send == &Zelvo_tq_client::run_deferred && deferred != &Zelvo_tq_client::none) {
            // An owner request waits behind the ping answer: the timer is the ping answer's.
            name = name_of_writing(ms);
            return broken(text_send_timeout.text().arg(name->text(), QString::number(ms)));
        }
        if (after_send == &Zelvo_tq_client::idle || after_send == &Zelvo_tq_client::run_deferred) {
            if (frame_handler == default_handler && awaited == default_handler)
                return broken_code(0x1225);
            name = name_of_request(ms);
            if (!name)
                return broken_code(frame_handler != default_handler ? 0x1223 : 0x1224);
            return broken(text_answer_timeout.text().arg(name->text(), QString::number(ms)));
        }
        name = name_of_writing(ms);
        if (!name)
            return broken_code(0x1222);
        return broken(text_send_timeout.text().arg(name->text(), QString::number(ms)));
    }
    if (state & f_connecting)
        return not_connected(text_connect_timeout.text().arg((*params)[p_connect_timeout]));
    if (state & f_shutting_down)
        return broken(text_shutdown_timeout.text().arg((*params)[p_disconnect_timeout]));
    if (state & f_delay) {
        state &= uint8_t(~f_delay);
        stop_timer();
        const Step c = delayed;
        delayed = &Zelvo_tq_client::none;
        return when_free(c);
    }
    broken_code(0x1226);
}

// ---------------------------------------------------------------------------------------------
// Connecting and closing

void Zelvo_tq_client::connect_server(Step after_connect, Handler dflt) {
    if (is_active())
        reset();
    if (!server)
        return internal_error(0x1227);
    if (!restart_timer((*params)[p_connect_timeout]))
        return internal_error(0x1206);
    state &= uint8_t(~f_delay);
    delayed = &Zelvo_tq_client::none;
    awaited = default_handler = frame_handler = dflt;
    rx_cur = rx_buf;
    rx_state = rx_awaiting_header;
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 connect(\"%2\":%3)")
                    .arg(QString::number(trace_no), server->address, QString::number(server->port)));
    state |= f_connecting | f_disconnect_pending | f_error_pending;
    after_send = after_connect;
    // Started from the event loop: this may run inside a socket signal (an owner that
    // reconnects from on_failure), after which Qt may still close the socket it signalled from.
    const uint32_t my_session = session_no;
    QMetaObject::invokeMethod(
        this,
        [this, my_session] {
            if (my_session != session_no || !(state & f_connecting))
                return;
            {
                const QSignalBlocker quiet(&socket);
                socket.abort();
            }
            socket.connectToHost(server->address, server->port);
        },
        Qt::QueuedConnection);
}

void Zelvo_tq_client::on_connected() {
    stir_random_state(0x1201);
    if (!(state & f_connecting))
        return internal_error(0x1207);
    state = uint8_t((state & ~f_connecting) | f_connected);
    local_port = socket.localPort();
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 connected(local=%2)")
                    .arg(QString::number(trace_no), QString::number(local_port)));
    const Step s = after_send;
    after_send = &Zelvo_tq_client::idle;
    (this->*s)();
}

void Zelvo_tq_client::shutdown(Step completion) {
    frame_handler = awaited = default_handler = &Zelvo_tq_client::no_op;
    after_send = completion;
    state = uint8_t((state & ~(f_connected | f_delay)) | f_shutting_down);
    delayed = &Zelvo_tq_client::none;
    if (!restart_timer((*params)[p_disconnect_timeout]))
        return internal_error(0x1215);
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 shutdown").arg(trace_no));
    socket.disconnectFromHost();
}

void Zelvo_tq_client::reset() {
    stop_timer();
    deferred = &Zelvo_tq_client::none;
    after_send = &Zelvo_tq_client::idle;
    delayed = &Zelvo_tq_client::none;
    rx_cur = rx_buf;
    rx_state = rx_awaiting_header;
    frame_handler = awaited = default_handler = &Zelvo_tq_client::no_op;
    send_queued = 0;
    send_in_flight = 0;
    mask_from = mask_to = 0;
    std::memset(salt, 0, sizeof salt);
    current = nullptr;
    ++session_no;
    state &= uint8_t(~f_delay);
    if (state & (f_connecting | f_connected | f_shutting_down)) {
        state &= uint8_t(~(f_connecting | f_connected | f_shutting_down));
        socket.abort();
    }
}

// ---------------------------------------------------------------------------------------------
// Failure paths

void Zelvo_tq_client::broken(const QString& message) {
    if (trace_enabled()) {
        log_msg(QStringLiteral("#%1 broken: %2").arg(QString::number(trace_no), message));
    } else {
        const QString address = server ? server->address : QString();
        const uint16_t port = server ? server->port : 0;
        log_msg(QStringLiteral("broken(\"%1\":%2, local=%3): %4")
                    .arg(address, QString::number(port), QString::number(local_port), message));
    }
    reset();
    on_failure(message);
}

void Zelvo_tq_client::not_connected(const QString& message) {
    if (trace_enabled()) {
        log_msg(QStringLiteral("#%1 not_connected: %2").arg(QString::number(trace_no), message));
    } else {
        const QString address = server ? server->address : QString();
        const uint16_t port = server ? server->port : 0;
        log_msg(QStringLiteral("not_connected(\"%1\":%2): %3").arg(address, QString::number(port), message));
    }
    reset();
    on_failure(message);
}

void Zelvo_tq_client::internal_error(uint16_t code) {
    const QString text = unexpected_error_text(code);
    log_msg(text);
    reset();
    on_internal_error(text);
}

void Zelvo_tq_client::broken_code(uint16_t code) {
    broken(unexpected_error_text(code));
}

void Zelvo_tq_client::unexpected_message(const Rx_frame& f) {
    broken(violation_unexpected_message(f.type, f.length));
}

QString Zelvo_tq_client::socket_error_text() const {
    return socket.errorString();
}

void Zelvo_tq_client::lost_connection(bool with_code, QAbstractSocket::SocketError code) {
    uint32_t ms = 0;
    const QString code_text = QString::number(int(code));
    if (after_send != &Zelvo_tq_client::idle) {
        const Tr_text* name = name_of_writing(ms);
        if (!name)
            return broken_code(with_code ? 0x121B : 0x1216);
        return broken(with_code
                          ? text_lost_writing_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_writing.text().arg(name->text()));
    }
    if (frame_handler != default_handler) {
        const Tr_text* name = name_of_request(ms);
        if (!name)
            return broken_code(with_code ? 0x121C : 0x1217);
        return broken(with_code
                          ? text_lost_receiving_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_receiving.text().arg(name->text()));
    }
    if (awaited != default_handler) {
        const Tr_text* name = name_of_request(ms);
        if (!name)
            return broken_code(with_code ? 0x121D : 0x1218);
        return broken(with_code
                          ? text_lost_waiting_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_waiting.text().arg(name->text()));
    }
    if (state & f_delay) {
        return broken(with_code ? text_lost_delay_code.text().arg(code_text, socket_error_text())
                                : text_lost_delay.text());
    }
    internal_error(with_code ? 0x121E : 0x1219);
}

void Zelvo_tq_client::on_disconnected() {
    stir_random_state(0x1202);
    if (state & f_shutting_down) {
        state &= uint8_t(~f_disconnect_pending);
        if (trace_enabled())
            log_msg(QStringLiteral("#%1 shutdown_ok").arg(trace_no));
        const Step completion = after_send;
        reset();
        (this->*completion)();
        return;
    }
    if (state & f_connected) {
        // A disconnected signal while the socket still counts itself connected is not its
        // last: closing the socket brings another, which is absorbed.
        if (!socket.is_open())
            state &= uint8_t(~f_disconnect_pending);
        else
            state |= f_disconnect_pending;
        return lost_connection(false, QAbstractSocket::UnknownSocketError);
    }
    if (state & f_connecting) {
        state &= uint8_t(~f_disconnect_pending);
        return not_connected(text_not_connected.text());
    }
    if (state & f_disconnect_pending) {
        state &= uint8_t(~f_disconnect_pending);
        return;
    }
    broken_code(0x121A);
}

void Zelvo_tq_client::on_error(QAbstractSocket::SocketError code) {
    stir_random_state(0x1203);
    if (state & f_connected) {
        state &= uint8_t(~f_error_pending);
        return lost_connection(true, code);
    }
    if (state & f_connecting) {
        state &= uint8_t(~f_error_pending);
        return not_connected(
            text_not_connected_code.text().arg(QString::number(int(code)), socket_error_text()));
    }
    if (state & f_shutting_down) {
        state &= uint8_t(~f_error_pending);
        return broken(text_shutdown_error.text().arg(QString::number(int(code)), socket_error_text()));
    }
    if (state & f_error_pending) {
        state &= uint8_t(~f_error_pending);
        return;
    }
    internal_error(0x121F);
}

// ---------------------------------------------------------------------------------------------
// Sending

qint64 Zelvo_tq_client::write_socket(const char* data, qint64 count) {
    // A request goes to the kernel at once. File contents (not copied: they stay until
    // written) pass through the socket's window, at most write_window bytes, and go out from
    // the next round on; so does a ping answer: until then a second ping is one too many.
    const char* frame = reinterpret_cast<const char*>(tx_frame);
    if (data < frame || data >= frame + sizeof tx_frame)
        return socket.write_lent(data, count);
    if (tx_frame[2] != mt_ping_answer)
        return socket.write_now(data, count);
    return socket.write(data, count);
}

void Zelvo_tq_client::send_message(uint8_t type, uint16_t length, Step continuation, uint32_t timeout_ms) {
    if (length > tx_payload_capacity)
        return internal_error(0x120C);
    // A request that does not fit beside what the socket still holds unsent: the server
    // answered while what we wrote before lies unread.
    if (send_in_flight + frame_overhead + length > write_window)
        return broken(text_peer_not_reading.text().arg(write_window));
    put_le16(tx_frame, length);
    tx_frame[2] = type;
    after_send = continuation;
    state &= uint8_t(~f_delay);
    delayed = &Zelvo_tq_client::none;
    if (!restart_timer(timeout_ms))
        return internal_error(0x120B);
    const int body = frame_header_size + length;
    put_le32(tx_frame + body, crc32(tx_frame, size_t(body)));
    // Secrets stay out of the trace: the PIN of a device login and the name and hash of
    // the server-login credentials, with the checksum that would let a short PIN be guessed.
    mask_from = mask_to = 0;
    if (type == mt_auth) {
        mask_from = frame_header_size;
        mask_to = uint16_t(body + frame_crc_size);
    } else if (type == mt_server_auth && length > 0 &&
               tx_frame[frame_header_size] == login_step_credentials) {
        mask_from = frame_header_size + 3;
        mask_to = uint16_t(body + frame_crc_size);
    }
    send_ptr = tx_frame;
    write_out(body + frame_crc_size);
}

void Zelvo_tq_client::send_request(const Request& r, uint16_t length, Step after) {
    current = &r;
    send_message(r.type, length, after, (*params)[r.timeout]);
}

void Zelvo_tq_client::send_raw(const uint8_t* data, int64_t count, Step after) {
    send_ptr = data;
    after_send = after;
    write_out(count);
}

void Zelvo_tq_client::await_answer() {
    expect(current ? current->answer : default_handler);
    run_deferred();
}

void Zelvo_tq_client::write_ping_answer() {
    uint8_t* p = tx_payload();
    build_ping_answer(p);
    put_le16(tx_frame, ping_answer_length);
    tx_frame[2] = mt_ping_answer;
    const int body = frame_header_size + ping_answer_length;
    put_le32(tx_frame + body, crc32(tx_frame, size_t(body)));
    mask_from = mask_to = 0;
    after_send = &Zelvo_tq_client::run_deferred;
    send_ptr = tx_frame;
    write_out(body + frame_crc_size);
}

void Zelvo_tq_client::write_out(int64_t count) {
    send_queued = count;
    pump();
}

void Zelvo_tq_client::pump() {
    const uint32_t my_session = session_no;
    while (send_queued > 0) {
        // The socket keeps at most write_window bytes that it has not sent yet: long data
        // (file contents) follows as the socket drains, straight from where it lies.
        const int64_t room = write_window - send_in_flight;
        if (room <= 0)
            return; // on_bytes_written goes on
        const int64_t n = send_queued < room ? send_queued : room;
        const uint8_t* p = send_ptr;
        send_in_flight += n;
        const qint64 accepted = write_socket(reinterpret_cast<const char*>(p), n);
        if (my_session != session_no || !(state & f_connected)) {
            if (trace_enabled())
                log_msg(QStringLiteral("#%1 send: ?").arg(trace_no));
            return;
        }
        // What the kernel took at once is sent: no bytesWritten signal reports it. (After a
        // write that took only part, the socket reports it, and the rest follows then.)
        if (accepted == n) {
            const int64_t taken = socket.take_written();
            if (taken > send_in_flight)
                return internal_error(0x1228);
            send_in_flight -= taken;
        } else {
            socket.report_written();
        }
        if (accepted > n)
            return broken_code(0x120E);
        if (accepted < 0) {
            uint32_t ms = 0;
            const Tr_text* name = name_of_writing(ms);
            const QString t = name ? name->text() : message_name_text(tx_frame[2]);
            return broken(
                text_write_error.text().arg(t, QString::number(int(socket.error())), socket_error_text()));
        }
        if (accepted > 0)
            trace_dump("send", p, accepted, true);
        send_ptr = p + accepted;
        send_queued -= accepted;
        if (accepted < n) {
            // The rest is handed over when the socket reports progress.
            send_in_flight -= n - accepted;
            if (send_in_flight <= 0)
                return broken_code(0x120D);
            return;
        }
    }
    // A ping answer counts as written only once the socket has sent it: until then a
    // new ping is one too many, and a peer that never reads cannot make us queue answers.
    if (after_send == &Zelvo_tq_client::run_deferred && send_in_flight > 0)
        return;
    const Step s = after_send;
    after_send = &Zelvo_tq_client::idle;
    (this->*s)();
}

void Zelvo_tq_client::on_bytes_written(qint64 count) {
    if (count <= 0 || count > send_in_flight)
        return internal_error(0x120F);
    send_in_flight -= count;
    if (send_queued > 0 || (after_send == &Zelvo_tq_client::run_deferred && send_in_flight == 0))
        pump();
}

void Zelvo_tq_client::when_free(Step action) {
    if (after_send == &Zelvo_tq_client::idle)
        return (this->*action)();
    if (after_send == &Zelvo_tq_client::run_deferred && deferred == &Zelvo_tq_client::none) {
        deferred = action;
        if (!restart_timer((*params)[p_ping_answer_timeout]))
            internal_error(0x1208);
        return;
    }
    if (deferred != &Zelvo_tq_client::none)
        return broken_code(0x120A);
    broken_code(0x1209);
}

void Zelvo_tq_client::delay(uint32_t ms, Step continuation) {
    delayed = continuation;
    if (!restart_timer(ms))
        return internal_error(0x1220);
    state |= f_delay;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void Zelvo_tq_client::on_ready_read() {
    const uint32_t my_session = session_no;
    for (;;) {
        const qint64 room = rx_buf + rx_capacity + frame_overhead - rx_cur;
        if (room < 1)
            return internal_error(0x1211);
        const qint64 got = socket.read(reinterpret_cast<char*>(rx_cur), room);
        if (!is_active()) {
            if (trace_enabled())
                log_msg(QStringLiteral("#%1 recv: ?").arg(trace_no));
            return;
        }
        if (got < 0)
            return broken_code(0x1213);
        if (got > room)
            return broken_code(0x1212);
        if (got == 0)
            return;
        trace_dump("recv", rx_cur, got, false);
        rx_cur += got;
        if (!process_received() || my_session != session_no)
            return;
        // A buffer smaller than what arrived leaves the rest in the socket: read on while
        // a read fills the room.
        if (got < room)
            return;
    }
}

bool Zelvo_tq_client::process_received() {
    const uint32_t my_session = session_no;
    auto check_length = [this]() -> bool {
        const uint16_t length = get_le16(rx_buf);
        if (length > rx_capacity) {
            broken(text_length_too_big.text().arg(length));
            return false;
        }
        frame_end = rx_buf + length + frame_overhead;
        return true;
    };

    switch (rx_state) {
    case rx_awaiting_header:
        frame_handler = awaited;
        [[fallthrough]];
    case rx_awaiting_length:
        if (rx_cur - rx_buf < 2) {
            rx_state = rx_awaiting_length;
            return true;
        }
        if (!check_length())
            return false;
        rx_state = rx_awaiting_body;
        [[fallthrough]];
    case rx_awaiting_body:
        if (rx_cur < frame_end)
            return true;
        break;
    }

    for (;;) {
        dispatch();
        if (my_session != session_no)
            return false;
        if (!is_active())
            return false;
        const ptrdiff_t rest = rx_cur - frame_end;
        if (rest <= 0) {
            rx_cur = rx_buf;
            rx_state = rx_awaiting_header;
            return true;
        }
        std::memmove(rx_buf, frame_end, size_t(rest));
        rx_cur = rx_buf + rest;
        frame_handler = awaited;
        if (rest < 2) {
            rx_state = rx_awaiting_length;
            return true;
        }
        if (!check_length())
            return false;
        if (rx_cur < frame_end) {
            rx_state = rx_awaiting_body;
            return true;
        }
    }
}

void Zelvo_tq_client::dispatch() {
    const uint16_t length = get_le16(rx_buf);
    const int body = frame_header_size + length;
    const uint32_t computed = crc32(rx_buf, size_t(body));
    const uint32_t stored = get_le32(rx_buf + body);
    if (computed != stored)
        return broken(text_bad_crc.text().arg(hex8(computed), hex8(stored)));
    const uint8_t type = rx_buf[2];
    if (type != mt_ping) {
        const Handler h = frame_handler;
        frame_handler = default_handler;
        (this->*h)(Rx_frame{type, length, rx_buf + frame_header_size});
        return;
    }
    // The server's ping: answered here, never passed to the owner.
    if ((state & f_shutting_down) || frame_handler == &Zelvo_tq_client::no_op) {
        // Nothing more is processed in this buffer.
        rx_cur = frame_end;
        return;
    }
    frame_handler = default_handler;
    if (after_send == &Zelvo_tq_client::idle) {
        write_ping_answer();
        return;
    }
    if (deferred != &Zelvo_tq_client::none) {
        if (deferred == &Zelvo_tq_client::send_ping_answer || after_send == &Zelvo_tq_client::run_deferred)
            return broken(text_second_ping.text());
        return broken_code(0x1214);
    }
    deferred = &Zelvo_tq_client::send_ping_answer;
}

// ---------------------------------------------------------------------------------------------
// Naming hooks

const Tr_text* Zelvo_tq_client::name_of_writing(uint32_t& timeout_ms) const {
    if (after_send == &Zelvo_tq_client::run_deferred) {
        timeout_ms = (*params)[p_ping_answer_timeout];
        return message_name(mt_ping_answer);
    }
    return name_of_request(timeout_ms);
}

const Tr_text* Zelvo_tq_client::name_of_request(uint32_t& timeout_ms) const {
    if (!current)
        return nullptr;
    timeout_ms = (*params)[current->timeout];
    return message_name(current->type);
}

// ---------------------------------------------------------------------------------------------
// Server login

// Both steps of the login: the start request and the credentials.
const Zelvo_tq_client::Request Zelvo_tq_client::login_request{mt_server_auth, p_link_timeout,
                                                              &Zelvo_tq_client::login_answer};

void Zelvo_tq_client::begin_login(Step ok, Step failed) {
    auth_ok = ok;
    auth_failed = failed;
    when_free(&Zelvo_tq_client::start_login);
}

void Zelvo_tq_client::start_login() {
    const QByteArray name = server ? server->username.toUtf8() : QByteArray();
    if (name.size() > login_name_size) {
        return broken(text_login_name_too_long.text().arg(server->username, QString::number(name.size()),
                                                          message_name(mt_server_auth)->text()));
    }
    qCDebug(protocol_debug, "send_server_auth_req");
    const int length = build_login_start(tx_payload());
    send_request(login_request, uint16_t(length));
}

void Zelvo_tq_client::login_answer(const Rx_frame& f) {
    qCDebug(protocol_debug, "server_auth_req_answer");
    if (f.type == mt_server_auth_answer && f.length >= 3) {
        const uint8_t step = f.payload[0];
        const uint16_t step_length = get_le16(f.payload + 1);
        const QString answer = message_name(mt_server_auth_answer)->text();
        if (step == login_step_salt) {
            if (step_length != login_salt_size)
                return broken(violation_payload_length(answer, step_length, login_salt_size));
            if (f.length != 3 + login_salt_size)
                return broken(violation_payload_length(answer, f.length, 3 + login_salt_size));
            std::memcpy(salt, f.payload + 3, login_salt_size);
            expect(&Zelvo_tq_client::unexpected_message);
            return when_free(&Zelvo_tq_client::send_credentials);
        }
        if (step == login_step_result) {
            if (step_length != 1)
                return broken(violation_payload_length(answer, step_length, 1));
            if (f.length != 4)
                return broken(violation_payload_length(answer, f.length, 4));
            const uint8_t result = f.payload[3];
            qCCritical(protocol_debug, "auth result: %d", int(result));
            expect(&Zelvo_tq_client::unexpected_message);
            return when_free(result == 1 ? auth_ok : auth_failed);
        }
    }
    broken(violation_unexpected_answer(message_name(mt_server_auth)->text(), f.type, f.length));
}

void Zelvo_tq_client::send_credentials() {
    // The salt and the hash are not printed: they would let anyone with the output
    // try passwords offline.
    qCDebug(protocol_debug, "salt received");
    const QByteArray name = server ? server->username.toUtf8() : QByteArray();
    QByteArray hash = login_hash(server ? server->password : QString(), salt);
    qCDebug(protocol_debug, "complete hash computed");
    const int length = build_login_credentials(tx_payload(), name, hash);
    std::memset(hash.data(), 0, size_t(hash.size()));
    if (length == 0) {
        return broken(text_login_name_too_long.text().arg(server ? server->username : QString(),
                                                          QString::number(name.size()),
                                                          message_name(mt_server_auth)->text()));
    }
    send_request(login_request, uint16_t(length));
}

// ---------------------------------------------------------------------------------------------
// Trace

void Zelvo_tq_client::trace_dump(const char* what, const uint8_t* data, int64_t count, bool maskable) const {
    if (!trace_enabled())
        return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "#%u %s: ", unsigned(trace_no), what);
    const uint8_t* frame = tx_frame;
    const bool from_frame = data >= frame && data < frame + sizeof tx_frame;
    if (!maskable || !from_frame || mask_from >= mask_to)
        return void(log_data(prefix, data, count));
    // Masked bytes are shown as XX in the dump.
    const int64_t offset = data - frame;
    QByteArray dump = format_data_dump(data, count);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = offset + i;
        if (at >= mask_from && at < mask_to) {
            dump[int(3 + 3 * i)] = 'X';
            dump[int(4 + 3 * i)] = 'X';
        }
    }
    const QByteArray line = QByteArray(prefix) + dump;
    log_msg(line.constData());
}
