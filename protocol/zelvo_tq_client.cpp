/*
 * Implements the client side of a framed request/answer protocol over a Tq_socket: each frame is a
 * little-endian 16-bit payload length, a type byte at offset 2, the payload and a little-endian
 * CRC-32 of everything before it. Control moves through member-function pointers: after_send_ runs
 * once a write is handed over, awaited_ and frame_handler_ take received frames, deferred_ waits
 * behind a ping answer and delayed_ behind a pause. One deadline serves connecting, sending,
 * awaiting, pausing and closing, and the state_ flags tell which one it belongs to. reset() clears
 * all of it and bumps session_no_, which loops compare to notice that a callback ended the
 * session; init() must come first.
 */
#include "protocol/zelvo_tq_client.h"

#include "app/coarse_clock.h"
#include "app/crc32.h"
#include "app/debug_categories.h"
#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Used whenever no Op_params are given: the constructor points at it, and so does
// set_op_params(nullptr).
const Op_params default_params;

// Failure texts in the "proto" translation context; the failure paths below fill their %n places
// with message names, error codes, socket error texts and timeouts.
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

// Zero-padded lowercase eight-digit hex, used for the checksums in text_bad_crc: 0x1A2B gives
// "00001a2b".
QString hex8(uint32_t v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

} // namespace

// Starts with the default parameters; the receive buffer and the socket's signals come only with
// init().
Zelvo_tq_client::Zelvo_tq_client(QObject* parent)
    : QObject(parent)
    , params_(&default_params) {}

Zelvo_tq_client::~Zelvo_tq_client() {
    // The derived part is gone: no hook may run from the socket's last signals.
    QObject::disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
}

// Only the pointer is stored, so the given Op_params must outlive its use here; null restores the
// defaults.
void Zelvo_tq_client::set_op_params(const Op_params* p) {
    params_ = p ? p : &default_params;
}

// The buffer must hold rx_capacity_ plus frame_overhead bytes: on_ready_read reads up to that end.
// A failed signal connection throws instead of leaving the client half wired.
void Zelvo_tq_client::init(uint8_t* buffer, uint16_t capacity) {
    rx_buf_ = buffer;
    rx_capacity_ = capacity;
    rx_cur_ = buffer;
    if (!connect(&socket_, &Tq_socket::connected, this, &Zelvo_tq_client::on_connected))
        throw Debug(0x1201);
    if (!connect(&socket_, &Tq_socket::bytesWritten, this, &Zelvo_tq_client::on_bytes_written))
        throw Debug(0x1202);
    // Received bytes reach the client through the Tq_socket_reader hook rather than readyRead,
    // which is not connected here.
    socket_.set_reader(this);
    if (!connect(&socket_, &Tq_socket::errorOccurred, this, &Zelvo_tq_client::on_error))
        throw Debug(0x1204);
    if (!connect(&socket_, &Tq_socket::disconnected, this, &Zelvo_tq_client::on_disconnected))
        throw Debug(0x1205);
}

// The checks run in priority order: a shutdown wins over everything, then connecting, then a
// pause; only a connected, unpaused client can be writing or awaiting.
Zelvo_tq_client::Phase Zelvo_tq_client::phase() const {
    if (state_ & f_shutting_down)
        return Phase::closing;
    if (state_ & f_connecting)
        return Phase::connecting;
    if (state_ & f_delay)
        return Phase::delaying;
    if (!(state_ & f_connected))
        return Phase::idle;
    // A ping answer being written is the client's own: the owner's request is not.
    if (after_send_ != &Zelvo_tq_client::idle && after_send_ != &Zelvo_tq_client::run_deferred)
        return Phase::writing;
    if (awaited_ != default_handler_)
        return Phase::awaiting;
    return Phase::idle;
}

// ---------------------------------------------------------------------------------------------
// Markers

void Zelvo_tq_client::idle() {
    // idle is only a marker compared against after_send_ (nothing is being written); running it is
    // always an internal error.
    internal_error(0x1210);
}

// The after_send_ step of a ping answer: once that answer is sent, the owner's step that waited
// behind it runs.
void Zelvo_tq_client::run_deferred() {
    // deferred_ is cleared before the call, so the step may defer another action or trigger
    // another ping answer without meeting the old one.
    const Step d = deferred_;
    deferred_ = &Zelvo_tq_client::none;
    (this->*d)();
}

// The deferred_ marker for a ping that arrived while something else was being written; it writes
// the answer then.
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
    deadline_ms_ = now + int64_t(ms);
    // Example: a timer armed for 10 000 and a new deadline of 10 500 keep the timer, which fires
    // at 10 000 and re-arms for the remaining 500 in timerEvent; a new deadline of 9 000 comes
    // earlier, so the timer is re-armed.
    if (timer_id_ && armed_ms_ <= deadline_ms_)
        return true;
    return arm_timer(now);
}

// Only the deadline is cleared; a running Qt timer still fires and timerEvent treats a zero
// deadline as stopped.
void Zelvo_tq_client::stop_timer() {
    deadline_ms_ = 0;
}

// Kills the old timer before starting one, since a Qt timer repeats; the interval is clamped to
// INT_MAX because startTimer takes an int. A return of false means startTimer gave no id.
bool Zelvo_tq_client::arm_timer(int64_t now) {
    if (timer_id_)
        killTimer(timer_id_);
    const int64_t ms = deadline_ms_ - now;
    timer_id_ = startTimer(int(ms > int64_t(INT_MAX) ? int64_t(INT_MAX) : ms), Qt::CoarseTimer);
    armed_ms_ = deadline_ms_;
    return timer_id_ != 0;
}

int64_t Zelvo_tq_client::now_ms() {
    // Qt's coarse timers are late or early by up to a twentieth anyway.
    return coarse_now_ms();
}

// A timer id other than the current one is a leftover: it is killed and logged, and nothing else
// happens.
void Zelvo_tq_client::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_id_) {
        log_unexpected(0x1221);
        killTimer(event->timerId());
        return;
    }
    // A Qt timer repeats: the timer is armed anew whenever it is needed again.
    killTimer(timer_id_);
    timer_id_ = 0;
    if (deadline_ms_ == 0) // stopped
        return;
    const int64_t now = now_ms();
    // Fired before the deadline (coarse timing, or a deadline moved later by restart_timer): wait
    // for the rest.
    if (now < deadline_ms_) {
        if (!arm_timer(now))
            internal_error(0x1229);
        return;
    }
    // The deadline is consumed here, so a failure path below cannot meet it again.
    deadline_ms_ = 0;
    // Connected and not pausing: the deadline belonged to a write or to an answer awaited.
    if ((state_ & f_connected) && !(state_ & f_delay)) {
        uint32_t ms = 0;
        const Tr_text* name = nullptr;
        if (after_send_ == &Zelvo_tq_client::run_deferred && deferred_ != &Zelvo_tq_client::none) {
            // An owner request waits behind the ping answer: the timer is the ping answer's.
            name = name_of_writing(ms);
            return broken(text_send_timeout.text().arg(name->text(), QString::number(ms)));
        }
        // Nothing of the owner's is being written (at most a ping answer), so the deadline was the
        // awaited answer's, counted from the start of its request.
        if (after_send_ == &Zelvo_tq_client::idle || after_send_ == &Zelvo_tq_client::run_deferred) {
            // No request and no answer under way, yet a deadline ran out: no step owned it.
            if (frame_handler_ == default_handler_ && awaited_ == default_handler_)
                return broken_code(0x1225);
            name = name_of_request(ms);
            if (!name)
                return broken_code(frame_handler_ != default_handler_ ? 0x1223 : 0x1224);
            return broken(text_answer_timeout.text().arg(name->text(), QString::number(ms)));
        }
        // A request still being written ran out of time.
        name = name_of_writing(ms);
        if (!name)
            return broken_code(0x1222);
        return broken(text_send_timeout.text().arg(name->text(), QString::number(ms)));
    }
    // Connection attempt timed out: reported as a failure to connect, with the limit that was
    // used.
    if (state_ & f_connecting)
        return not_connected(text_connect_timeout.text().arg((*params_)[p_connect_timeout]));
    if (state_ & f_shutting_down)
        return broken(text_shutdown_timeout.text().arg((*params_)[p_disconnect_timeout]));
    // The pause is over: its continuation runs through when_free, so it waits behind a ping answer
    // still being written.
    if (state_ & f_delay) {
        state_ &= uint8_t(~f_delay);
        stop_timer();
        const Step c = delayed_;
        delayed_ = &Zelvo_tq_client::none;
        return when_free(c);
    }
    // A deadline expired in a state that owns none.
    broken_code(0x1226);
}

// ---------------------------------------------------------------------------------------------
// Connecting and closing

void Zelvo_tq_client::connect_server(Step after_connect, Handler dflt) {
    // A new connection first tears down any previous one, which also bumps session_no_.
    if (is_active())
        reset();
    if (!server_)
        return internal_error(0x1227);
    if (!restart_timer((*params_)[p_connect_timeout]))
        return internal_error(0x1206);
    // Any pause of the previous session is dropped, and every handler starts as dflt, so frames
    // arriving before a request are given to it.
    state_ &= uint8_t(~f_delay);
    delayed_ = &Zelvo_tq_client::none;
    awaited_ = default_handler_ = frame_handler_ = dflt;
    rx_cur_ = rx_buf_;
    rx_state_ = rx_awaiting_header;
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 connect(\"%2\":%3)")
                    .arg(QString::number(trace_no_), server_->address, QString::number(server_->port)));
    // The pending flags let one late disconnected() and one late errorOccurred() from a closed
    // session be absorbed instead of being taken as an internal error.
    state_ |= f_connecting | f_disconnect_pending | f_error_pending;
    // after_send_ holds the step on_connected runs once the connection is up.
    after_send_ = after_connect;
    // Started from the event loop: this may run inside a socket signal (an owner that
    // reconnects from on_failure), after which Qt may still close the socket it signalled from.
    const uint32_t my_session = session_no_;
    QMetaObject::invokeMethod(
        this,
        [this, my_session] {
            // A changed session number or a cleared f_connecting means the attempt was cancelled
            // or replaced before the event loop got here.
            if (my_session != session_no_ || !(state_ & f_connecting))
                return;
            {
                // Signals are blocked so the old connection's disconnected() does not reach
                // on_disconnected while f_connecting is set, where it would be read as a failed
                // attempt.
                const QSignalBlocker quiet(&socket_);
                socket_.abort();
            }
            socket_.connectToHost(server_->address, server_->port);
        },
        Qt::QueuedConnection);
}

void Zelvo_tq_client::on_connected() {
    stir_random_state(0x1201);
    // A connected() outside an attempt breaks the state machine's assumptions: it is treated as a
    // bug.
    if (!(state_ & f_connecting))
        return internal_error(0x1207);
    // f_connecting gives way to f_connected, so later socket signals are read as a broken
    // connection rather than a failed attempt.
    state_ = uint8_t((state_ & ~f_connecting) | f_connected);
    local_port_ = socket_.local_port();
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 connected(local=%2)")
                    .arg(QString::number(trace_no_), QString::number(local_port_)));
    // after_send_ is set to idle before the step runs, so the step can start a write of its own.
    const Step s = after_send_;
    after_send_ = &Zelvo_tq_client::idle;
    (this->*s)();
}

// From here every frame is dropped by no_op, and clearing f_connected and f_delay routes the timer
// to the shutdown timeout. The completion waits in after_send_ until on_disconnected runs it after
// reset().
void Zelvo_tq_client::shutdown(Step completion) {
    frame_handler_ = awaited_ = default_handler_ = &Zelvo_tq_client::no_op;
    after_send_ = completion;
    state_ = uint8_t((state_ & ~(f_connected | f_delay)) | f_shutting_down);
    delayed_ = &Zelvo_tq_client::none;
    if (!restart_timer((*params_)[p_disconnect_timeout]))
        return internal_error(0x1215);
    if (trace_enabled())
        log_msg(QStringLiteral("#%1 shutdown").arg(trace_no_));
    socket_.disconnectFromHost();
}

// Returns every step, handler and counter to its idle value and invalidates the session, so queued
// lambdas and loops still running stop. f_disconnect_pending and f_error_pending survive, letting
// the aborted socket's last signals be absorbed.
void Zelvo_tq_client::reset() {
    stop_timer();
    deferred_ = &Zelvo_tq_client::none;
    after_send_ = &Zelvo_tq_client::idle;
    delayed_ = &Zelvo_tq_client::none;
    rx_cur_ = rx_buf_;
    rx_state_ = rx_awaiting_header;
    frame_handler_ = awaited_ = default_handler_ = &Zelvo_tq_client::no_op;
    send_queued_ = 0;
    send_in_flight_ = 0;
    mask_from_ = mask_to_ = 0;
    // The server's login salt of this session is wiped.
    std::memset(salt_, 0, sizeof salt_);
    current_ = nullptr;
    ++session_no_;
    state_ &= uint8_t(~f_delay);
    // The socket is aborted only if a connection was starting, open or closing; otherwise it is
    // left alone.
    if (state_ & (f_connecting | f_connected | f_shutting_down)) {
        state_ &= uint8_t(~(f_connecting | f_connected | f_shutting_down));
        socket_.abort();
    }
}

// ---------------------------------------------------------------------------------------------
// Failure paths

void Zelvo_tq_client::broken(const QString& message) {
    if (trace_enabled()) {
        log_msg(QStringLiteral("#%1 broken: %2").arg(QString::number(trace_no_), message));
    } else {
        const QString address = server_ ? server_->address : QString();
        const uint16_t port = server_ ? server_->port : 0;
        log_msg(QStringLiteral("broken(\"%1\":%2, local=%3): %4")
                    .arg(address, QString::number(port), QString::number(local_port_), message));
    }
    reset();
    on_failure(message);
}

// Same as broken(), without a local port: the connection never came up.
void Zelvo_tq_client::not_connected(const QString& message) {
    if (trace_enabled()) {
        log_msg(QStringLiteral("#%1 not_connected: %2").arg(QString::number(trace_no_), message));
    } else {
        const QString address = server_ ? server_->address : QString();
        const uint16_t port = server_ ? server_->port : 0;
        log_msg(QStringLiteral("not_connected(\"%1\":%2): %3").arg(address, QString::number(port), message));
    }
    reset();
    on_failure(message);
}

// Logged with the code's text, reset, then reported through on_internal_error rather than
// on_failure.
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

// The text of the socket's last error, appended to the messages that quote an error code.
QString Zelvo_tq_client::socket_error_text() const {
    return socket_.error_string();
}

// The message names what was going on when the connection dropped, checked in this order: a write,
// a frame partly received, an answer not yet begun, a pause. Without a request to name, a code is
// reported instead; with_code chooses the texts that quote the socket's code and text.
void Zelvo_tq_client::lost_connection(bool with_code, QAbstractSocket::SocketError code) {
    uint32_t ms = 0;
    const QString code_text = QString::number(int(code));
    if (after_send_ != &Zelvo_tq_client::idle) {
        const Tr_text* name = name_of_writing(ms);
        if (!name)
            return broken_code(with_code ? 0x121B : 0x1216);
        return broken(with_code
                          ? text_lost_writing_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_writing.text().arg(name->text()));
    }
    // frame_handler_ takes awaited_ when a frame's first bytes arrive and returns to the default
    // after dispatch, so a difference means an answer was partly received.
    if (frame_handler_ != default_handler_) {
        const Tr_text* name = name_of_request(ms);
        if (!name)
            return broken_code(with_code ? 0x121C : 0x1217);
        return broken(with_code
                          ? text_lost_receiving_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_receiving.text().arg(name->text()));
    }
    if (awaited_ != default_handler_) {
        const Tr_text* name = name_of_request(ms);
        if (!name)
            return broken_code(with_code ? 0x121D : 0x1218);
        return broken(with_code
                          ? text_lost_waiting_code.text().arg(name->text(), code_text, socket_error_text())
                          : text_lost_waiting.text().arg(name->text()));
    }
    if (state_ & f_delay) {
        return broken(with_code ? text_lost_delay_code.text().arg(code_text, socket_error_text())
                                : text_lost_delay.text());
    }
    internal_error(with_code ? 0x121E : 0x1219);
}

// Both signals first go through stir_random_state; the state flags then decide whether the signal
// finishes a shutdown, breaks a connection, fails an attempt or is a leftover.
void Zelvo_tq_client::on_disconnected() {
    stir_random_state(0x1202);
    // The graceful close has finished: the completion is read from after_send_ before reset()
    // clears it, then runs.
    if (state_ & f_shutting_down) {
        state_ &= uint8_t(~f_disconnect_pending);
        if (trace_enabled())
            log_msg(QStringLiteral("#%1 shutdown_ok").arg(trace_no_));
        const Step completion = after_send_;
        reset();
        (this->*completion)();
        return;
    }
    if (state_ & f_connected) {
        // A disconnected signal while the socket still counts itself connected is not its
        // last: closing the socket brings another, which is absorbed.
        if (!socket_.is_open())
            state_ &= uint8_t(~f_disconnect_pending);
        else
            state_ |= f_disconnect_pending;
        return lost_connection(false, QAbstractSocket::UnknownSocketError);
    }
    // The attempt ended without connected(): a failure to connect without a code.
    if (state_ & f_connecting) {
        state_ &= uint8_t(~f_disconnect_pending);
        return not_connected(text_not_connected.text());
    }
    // A late signal from a session already ended: absorbed once.
    if (state_ & f_disconnect_pending) {
        state_ &= uint8_t(~f_disconnect_pending);
        return;
    }
    broken_code(0x121A);
}

// Same dispatch as on_disconnected, but the texts quote the socket's code and error text.
void Zelvo_tq_client::on_error(QAbstractSocket::SocketError code) {
    stir_random_state(0x1203);
    if (state_ & f_connected) {
        state_ &= uint8_t(~f_error_pending);
        return lost_connection(true, code);
    }
    if (state_ & f_connecting) {
        state_ &= uint8_t(~f_error_pending);
        return not_connected(
            text_not_connected_code.text().arg(QString::number(int(code)), socket_error_text()));
    }
    // An error during a graceful close still fails the session.
    if (state_ & f_shutting_down) {
        state_ &= uint8_t(~f_error_pending);
        return broken(text_shutdown_error.text().arg(QString::number(int(code)), socket_error_text()));
    }
    if (state_ & f_error_pending) {
        state_ &= uint8_t(~f_error_pending);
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
    const char* frame = reinterpret_cast<const char*>(tx_frame_);
    // Bytes outside tx_frame_ are the caller's own (file contents, send_raw): lent, not copied.
    if (data < frame || data >= frame + sizeof tx_frame_)
        return socket_.write_lent(data, count);
    // A request frame goes to the kernel at once; only a ping answer takes the copying path.
    if (tx_frame_[2] != mt_ping_answer)
        return socket_.write_now(data, count);
    return socket_.write(data, count);
}

// Builds the frame in tx_frame_ around the payload already placed at tx_payload(), then writes it;
// timeout_ms covers both sending and the answer, since await_answer does not restart the timer.
void Zelvo_tq_client::send_message(uint8_t type, uint16_t length, Step continuation, uint32_t timeout_ms) {
    if (length > tx_payload_capacity)
        return internal_error(0x120C);
    // A request that does not fit beside what the socket still holds unsent: the server
    // answered while what we wrote before lies unread.
    if (send_in_flight_ + frame_overhead + length > write_window)
        return broken(text_peer_not_reading.text().arg(write_window));
    // Header: the payload length little-endian in bytes 0 and 1, the type in byte 2.
    put_le16(tx_frame_, length);
    tx_frame_[2] = type;
    after_send_ = continuation;
    state_ &= uint8_t(~f_delay);
    delayed_ = &Zelvo_tq_client::none;
    if (!restart_timer(timeout_ms))
        return internal_error(0x120B);
    const int body = frame_header_size + length;
    // The CRC covers header and payload and follows them: with a 5-byte payload it sits at
    // frame_header_size + 5, and the frame is frame_header_size + 5 + frame_crc_size bytes long.
    put_le32(tx_frame_ + body, crc32(tx_frame_, size_t(body)));
    // Secrets stay out of the trace: the PIN of a device login and the name and hash of
    // the server-login credentials, with the checksum that would let a short PIN be guessed.
    mask_from_ = mask_to_ = 0;
    // The masks are offsets into tx_frame_ used only by trace_dump.
    if (type == mt_auth) {
        mask_from_ = frame_header_size;
        mask_to_ = uint16_t(body + frame_crc_size);
    } else if (type == mt_server_auth && length > 0 &&
               tx_frame_[frame_header_size] == login_step_credentials) {
        // The first three payload bytes stay readable in the trace; the rest of the credentials
        // message is masked.
        mask_from_ = frame_header_size + 3;
        mask_to_ = uint16_t(body + frame_crc_size);
    }
    send_ptr_ = tx_frame_;
    write_out(body + frame_crc_size);
}

// current_ supplies the timeout, the message name for failure texts and the answer handler
// await_answer installs.
void Zelvo_tq_client::send_request(const Request& r, uint16_t length, Step after) {
    current_ = &r;
    send_message(r.type, length, after, (*params_)[r.timeout]);
}

// Sends bytes from anywhere, without a frame or a timer restart; after runs once they are all
// handed to the socket.
void Zelvo_tq_client::send_raw(const uint8_t* data, int64_t count, Step after) {
    send_ptr_ = data;
    after_send_ = after;
    write_out(count);
}

// Installs the request's answer handler (or the default without a request), then runs whatever
// waited behind the write, such as a ping answer.
void Zelvo_tq_client::await_answer() {
    expect(current_ ? current_->answer : default_handler_);
    run_deferred();
}

// Overwrites tx_frame_, so it may run only when no other frame is being written; after_send_ =
// run_deferred marks the write as a ping answer.
void Zelvo_tq_client::write_ping_answer() {
    uint8_t* p = tx_payload();
    build_ping_answer(p);
    put_le16(tx_frame_, ping_answer_length);
    tx_frame_[2] = mt_ping_answer;
    const int body = frame_header_size + ping_answer_length;
    put_le32(tx_frame_ + body, crc32(tx_frame_, size_t(body)));
    mask_from_ = mask_to_ = 0;
    after_send_ = &Zelvo_tq_client::run_deferred;
    send_ptr_ = tx_frame_;
    write_out(body + frame_crc_size);
}

// Resets the count left to send; send_ptr_ must already point at the first byte.
void Zelvo_tq_client::write_out(int64_t count) {
    send_queued_ = count;
    pump();
}

void Zelvo_tq_client::pump() {
    // Writing can emit socket signals that fail or restart the session; the session number taken
    // here detects that after each write.
    const uint32_t my_session = session_no_;
    while (send_queued_ > 0) {
        // The socket keeps at most write_window bytes that it has not sent yet: long data
        // (file contents) follows as the socket drains, straight from where it lies.
        const int64_t room = write_window - send_in_flight_;
        // The window is full: on_bytes_written calls pump again as the socket drains.
        if (room <= 0)
            return; // on_bytes_written goes on
        const int64_t n = send_queued_ < room ? send_queued_ : room;
        const uint8_t* p = send_ptr_;
        send_in_flight_ += n;
        const qint64 accepted = write_socket(reinterpret_cast<const char*>(p), n);
        if (my_session != session_no_ || !(state_ & f_connected)) {
            if (trace_enabled())
                log_msg(QStringLiteral("#%1 send: ?").arg(trace_no_));
            return;
        }
        // What the kernel took at once is sent: no bytesWritten signal reports it. (After a
        // write that took only part, the socket reports it, and the rest follows then.)
        if (accepted == n) {
            const int64_t taken = socket_.take_written();
            // The kernel cannot have taken more than is in flight: that would break the count
            // on_bytes_written relies on.
            if (taken > send_in_flight_)
                return internal_error(0x1228);
            send_in_flight_ -= taken;
        } else {
            // The bytes the kernel took stay uncollected, so bytesWritten reports them and
            // on_bytes_written takes them off send_in_flight_.
            socket_.report_written();
        }
        if (accepted > n)
            return broken_code(0x120E);
        if (accepted < 0) {
            uint32_t ms = 0;
            const Tr_text* name = name_of_writing(ms);
            const QString t = name ? name->text() : message_name_text(tx_frame_[2]);
            return broken(
                text_write_error.text().arg(t, QString::number(int(socket_.error())), socket_error_text()));
        }
        if (accepted > 0)
            trace_dump("send", p, accepted, true);
        // Example: with 100 queued and 60 accepted, send_ptr_ moves 60 bytes on and 40 remain.
        send_ptr_ = p + accepted;
        send_queued_ -= accepted;
        if (accepted < n) {
            // The rest is handed over when the socket reports progress.
            send_in_flight_ -= n - accepted;
            // Nothing in flight would leave no bytesWritten to resume the write.
            if (send_in_flight_ <= 0)
                return broken_code(0x120D);
            return;
        }
    }
    // A ping answer counts as written only once the socket has sent it: until then a
    // new ping is one too many, and a peer that never reads cannot make us queue answers.
    if (after_send_ == &Zelvo_tq_client::run_deferred && send_in_flight_ > 0)
        return;
    // Cleared before the call, so the continuation may start its own write.
    const Step s = after_send_;
    after_send_ = &Zelvo_tq_client::idle;
    (this->*s)();
}

// Each report shrinks the in-flight count; a report beyond it means the counts have gone out of
// step.
void Zelvo_tq_client::on_bytes_written(qint64 count) {
    if (count <= 0 || count > send_in_flight_)
        return internal_error(0x120F);
    send_in_flight_ -= count;
    // Resumes a write held back by the window, or finishes a ping answer whose last bytes have
    // just left, which lets pump run the deferred step.
    if (send_queued_ > 0 || (after_send_ == &Zelvo_tq_client::run_deferred && send_in_flight_ == 0))
        pump();
}

// Runs the action now when nothing is being written; behind a ping answer it waits in deferred_,
// with the ping answer's time limit. Anything else already waiting, or an owner's request being
// written, is a failure.
void Zelvo_tq_client::when_free(Step action) {
    if (after_send_ == &Zelvo_tq_client::idle)
        return (this->*action)();
    if (after_send_ == &Zelvo_tq_client::run_deferred && deferred_ == &Zelvo_tq_client::none) {
        deferred_ = action;
        if (!restart_timer((*params_)[p_ping_answer_timeout]))
            internal_error(0x1208);
        return;
    }
    if (deferred_ != &Zelvo_tq_client::none)
        return broken_code(0x120A);
    broken_code(0x1209);
}

// f_delay is set only after the timer is armed, so a failed timer leaves no pause that would never
// end.
void Zelvo_tq_client::delay(uint32_t ms, Step continuation) {
    delayed_ = continuation;
    if (!restart_timer(ms))
        return internal_error(0x1220);
    state_ |= f_delay;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void Zelvo_tq_client::on_ready_read() {
    // Reads straight into the receive buffer after the bytes already there, dispatching frames as
    // they complete.
    const uint32_t my_session = session_no_;
    for (;;) {
        // Room runs to the buffer's end, capacity plus frame overhead: with a capacity of 1 000
        // and 10 bytes held, 990 + frame_overhead bytes may be read.
        const qint64 room = rx_buf_ + rx_capacity_ + frame_overhead - rx_cur_;
        if (room < 1)
            return internal_error(0x1211);
        const qint64 got = socket_.read(reinterpret_cast<char*>(rx_cur_), room);
        // A read can meet the end of the connection, whose handling may have ended the session.
        if (!is_active()) {
            if (trace_enabled())
                log_msg(QStringLiteral("#%1 recv: ?").arg(trace_no_));
            return;
        }
        if (got < 0)
            return broken_code(0x1213);
        if (got > room)
            return broken_code(0x1212);
        // Nothing waits now; the next readiness brings more.
        if (got == 0)
            return;
        trace_dump("recv", rx_cur_, got, false);
        rx_cur_ += got;
        if (!process_received() || my_session != session_no_)
            return;
        // A buffer smaller than what arrived leaves the rest in the socket: read on while
        // a read fills the room.
        if (got < room)
            return;
    }
}

// Advances the frame parser over the bytes in the buffer and dispatches every complete frame;
// false means the session failed or changed and the caller must stop reading.
bool Zelvo_tq_client::process_received() {
    const uint32_t my_session = session_no_;
    auto check_length = [this]() -> bool {
        const uint16_t length = get_le16(rx_buf_);
        // A length above the buffer's capacity could never fit: a protocol violation rather than
        // an overrun.
        if (length > rx_capacity_) {
            broken(text_length_too_big.text().arg(length));
            return false;
        }
        // Example: a length of 20 puts the frame's end 20 + frame_overhead bytes after the
        // buffer's start.
        frame_end_ = rx_buf_ + length + frame_overhead;
        return true;
    };

    switch (rx_state_) {
    case rx_awaiting_header:
        // The frame takes the handler awaited when its first bytes arrive; expect() calls made
        // later apply to the next frame.
        frame_handler_ = awaited_;
        [[fallthrough]];
    case rx_awaiting_length:
        // The length needs two bytes; with fewer, wait in rx_awaiting_length.
        if (rx_cur_ - rx_buf_ < 2) {
            rx_state_ = rx_awaiting_length;
            return true;
        }
        if (!check_length())
            return false;
        rx_state_ = rx_awaiting_body;
        [[fallthrough]];
    case rx_awaiting_body:
        if (rx_cur_ < frame_end_)
            return true;
        break;
    }

    // One read can bring several frames: each is dispatched in turn, and what follows it moves to
    // the buffer's start.
    for (;;) {
        dispatch();
        // A handler may have failed, reset or reconnected the session: then nothing here is valid
        // any more.
        if (my_session != session_no_)
            return false;
        if (!is_active())
            return false;
        const ptrdiff_t rest = rx_cur_ - frame_end_;
        if (rest <= 0) {
            rx_cur_ = rx_buf_;
            rx_state_ = rx_awaiting_header;
            return true;
        }
        // The bytes after the frame are moved to the front, so every frame starts at rx_buf_,
        // where dispatch and check_length read it.
        std::memmove(rx_buf_, frame_end_, size_t(rest));
        rx_cur_ = rx_buf_ + rest;
        frame_handler_ = awaited_;
        if (rest < 2) {
            rx_state_ = rx_awaiting_length;
            return true;
        }
        if (!check_length())
            return false;
        if (rx_cur_ < frame_end_) {
            rx_state_ = rx_awaiting_body;
            return true;
        }
    }
}

// The whole frame lies at rx_buf_; a checksum mismatch fails the session before any handler sees
// it.
void Zelvo_tq_client::dispatch() {
    const uint16_t length = get_le16(rx_buf_);
    const int body = frame_header_size + length;
    const uint32_t computed = crc32(rx_buf_, size_t(body));
    const uint32_t stored = get_le32(rx_buf_ + body);
    if (computed != stored)
        return broken(text_bad_crc.text().arg(hex8(computed), hex8(stored)));
    const uint8_t type = rx_buf_[2];
    // The handler is taken and frame_handler_ reset before the call, so the handler can expect()
    // the next frame.
    if (type != mt_ping) {
        const Handler h = frame_handler_;
        frame_handler_ = default_handler_;
        (this->*h)(Rx_frame{type, length, rx_buf_ + frame_header_size});
        return;
    }
    // The server's ping: answered here, never passed to the owner.
    if ((state_ & f_shutting_down) || frame_handler_ == &Zelvo_tq_client::no_op) {
        // Nothing more is processed in this buffer.
        rx_cur_ = frame_end_;
        return;
    }
    frame_handler_ = default_handler_;
    // Nothing is being written: the answer goes out at once.
    if (after_send_ == &Zelvo_tq_client::idle) {
        write_ping_answer();
        return;
    }
    // A ping answer is already owed, or is being sent with an owner step behind it: the server
    // pinged again too soon. Any other occupied deferred_ is a bug.
    if (deferred_ != &Zelvo_tq_client::none) {
        if (deferred_ == &Zelvo_tq_client::send_ping_answer || after_send_ == &Zelvo_tq_client::run_deferred)
            return broken(text_second_ping.text());
        return broken_code(0x1214);
    }
    // The answer waits until the current write finishes; await_answer or run_deferred then runs
    // it.
    deferred_ = &Zelvo_tq_client::send_ping_answer;
}

// ---------------------------------------------------------------------------------------------
// Naming hooks

const Tr_text* Zelvo_tq_client::name_of_writing(uint32_t& timeout_ms) const {
    // A ping answer is being written: its name and its own time limit are used rather than the
    // request's.
    if (after_send_ == &Zelvo_tq_client::run_deferred) {
        timeout_ms = (*params_)[p_ping_answer_timeout];
        return message_name(mt_ping_answer);
    }
    return name_of_request(timeout_ms);
}

const Tr_text* Zelvo_tq_client::name_of_request(uint32_t& timeout_ms) const {
    // Null without a current request; callers then report a code instead of a message name.
    if (!current_)
        return nullptr;
    timeout_ms = (*params_)[current_->timeout];
    return message_name(current_->type);
}

// ---------------------------------------------------------------------------------------------
// Server login

// Both steps of the login: the start request and the credentials.
const Zelvo_tq_client::Request Zelvo_tq_client::login_request{mt_server_auth, p_link_timeout,
                                                              &Zelvo_tq_client::login_answer};

// The outcome steps are kept until login_answer reads the result; the login starts once no write
// is under way.
void Zelvo_tq_client::begin_login(Step ok, Step failed) {
    auth_ok_ = ok;
    auth_failed_ = failed;
    when_free(&Zelvo_tq_client::start_login);
}

void Zelvo_tq_client::start_login() {
    const QByteArray name = server_ ? server_->username.toUtf8() : QByteArray();
    // A name too long for the message is refused before anything is sent.
    if (name.size() > login_name_size) {
        return broken(text_login_name_too_long.text().arg(server_->username, QString::number(name.size()),
                                                          message_name(mt_server_auth)->text()));
    }
    qCDebug(protocol_debug, "send_server_auth_req");
    const int length = build_login_start(tx_payload());
    send_request(login_request, uint16_t(length));
}

void Zelvo_tq_client::login_answer(const Rx_frame& f) {
    qCDebug(protocol_debug, "server_auth_req_answer");
    // The answer's payload is a step byte, a little-endian 16-bit step length and the step's data;
    // the frame length must match that step length plus 3 exactly.
    if (f.type == mt_server_auth_answer && f.length >= 3) {
        const uint8_t step = f.payload[0];
        const uint16_t step_length = get_le16(f.payload + 1);
        const QString answer = message_name(mt_server_auth_answer)->text();
        if (step == login_step_salt) {
            if (step_length != login_salt_size)
                return broken(violation_payload_length(answer, step_length, login_salt_size));
            if (f.length != 3 + login_salt_size)
                return broken(violation_payload_length(answer, f.length, 3 + login_salt_size));
            // The salt is kept for send_credentials, which reads it after when_free lets it run.
            std::memcpy(salt_, f.payload + 3, login_salt_size);
            // No further frame is expected until the credentials are sent; any frame before then
            // is a violation.
            expect(&Zelvo_tq_client::unexpected_message);
            return when_free(&Zelvo_tq_client::send_credentials);
        }
        if (step == login_step_result) {
            if (step_length != 1)
                return broken(violation_payload_length(answer, step_length, 1));
            if (f.length != 4)
                return broken(violation_payload_length(answer, f.length, 4));
            // Result byte after the three-byte step header; only the value 1 counts as success.
            const uint8_t result = f.payload[3];
            qCCritical(protocol_debug, "auth result: %d", int(result));
            expect(&Zelvo_tq_client::unexpected_message);
            return when_free(result == 1 ? auth_ok_ : auth_failed_);
        }
    }
    broken(violation_unexpected_answer(message_name(mt_server_auth)->text(), f.type, f.length));
}

void Zelvo_tq_client::send_credentials() {
    // The salt and the hash are not printed: they would let anyone with the output
    // try passwords offline.
    qCDebug(protocol_debug, "salt received");
    const QByteArray name = server_ ? server_->username.toUtf8() : QByteArray();
    // The hash is built from the password and the stored salt, and wiped from memory once copied
    // into the payload.
    QByteArray hash = login_hash(server_ ? server_->password : QString(), salt_);
    qCDebug(protocol_debug, "complete hash computed");
    const int length = build_login_credentials(tx_payload(), name, hash);
    std::memset(hash.data(), 0, size_t(hash.size()));
    // A length of 0 means the payload could not be built; it is reported as a name too long for
    // the message.
    if (length == 0) {
        return broken(text_login_name_too_long.text().arg(server_ ? server_->username : QString(),
                                                          QString::number(name.size()),
                                                          message_name(mt_server_auth)->text()));
    }
    send_request(login_request, uint16_t(length));
}

// ---------------------------------------------------------------------------------------------
// Trace

void Zelvo_tq_client::trace_dump(const char* what, const uint8_t* data, int64_t count, bool maskable) const {
    // Logs the bytes sent or received only while a trace is on, masking the secret bytes of
    // tx_frame_.
    if (!trace_enabled())
        return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "#%u %s: ", unsigned(trace_no_), what);
    const uint8_t* frame = tx_frame_;
    const bool from_frame = data >= frame && data < frame + sizeof tx_frame_;
    // A plain dump when masking does not apply: received bytes, bytes outside tx_frame_, or an
    // empty mask range.
    if (!maskable || !from_frame || mask_from_ >= mask_to_)
        return void(log_data(prefix, data, count));
    // Masked bytes are shown as XX in the dump.
    const int64_t offset = data - frame;
    QByteArray dump = format_data_dump(data, count);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = offset + i;
        if (at >= mask_from_ && at < mask_to_) {
            // Byte i's two hex digits are taken to sit at positions 3 + 3i and 4 + 3i of the dump:
            // byte 0 at 3 and 4, byte 1 at 6 and 7.
            dump[int(3 + 3 * i)] = 'X';
            dump[int(4 + 3 * i)] = 'X';
        }
    }
    const QByteArray line = QByteArray(prefix) + dump;
    log_msg(line.constData());
}
