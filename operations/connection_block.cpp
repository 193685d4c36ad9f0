/*
 * Drives one server connection for a Scheduler: it picks a server, connects, logs in when the
 * server has a user name, and then serves that server's devices one at a time. Each device gets a
 * link request, a PIN, and then a command, parameter reads, or a file upload, which may be
 * preceded by model and version reads. Every request is a static Request that pairs a message
 * type, a timeout parameter, an answer handler and a lost-link text. The handlers check each
 * answer field by field, fail the device with a worded reason, and let the connection go on.
 * Outcomes go to the scheduler, which also hands out the next device. When the server has none
 * left, the block detaches, shuts the connection and starts over with another server. set_counted
 * keeps the scheduler's connecting and connected figures in step with the block.
 */
#include "operations/connection_block.h"

#include "app/err.h"
#include "app/log.h"
#include "config/config.h"
#include "operations/action.h"
#include "operations/scheduler.h"

#include <cstring>

namespace {

// These templates are translated when used, through Tr_text::text(). Their %n places are filled by
// the helper functions below, in the order the templates list them.
const Tr_text text_device_wrong_length{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство вернуло сообщение «%2» с "
        "неправильной длиной поля «полезная нагрузка сообщения» (%3 байтов вместо %4).")};
const Tr_text text_device_unknown_value{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство "
                               "вернуло сообщение «%2» с незнакомым значением поля «%3»: %4.")};
const Tr_text text_device_too_short{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Нарушение протокола устройством: в ответ на наше сообщение «%1» устройство "
                               "вернуло сообщение «%2» с слишком маленькой длиной поля «полезная нагрузка "
                               "сообщения» (%3 байтов, а должно быть не менее %4).")};
const Tr_text text_device_id_mismatch{
    "proto",
    QT_TRANSLATE_NOOP("proto",
                      "Нарушение протокола устройством: в ответе на наше сообщение «%1» поле «%2» содержит "
                      "значение %3, что не совпадает с тем, что было указано в нашем сообщении (%4).")};
const Tr_text text_device_result_too_short{
    "proto",
    QT_TRANSLATE_NOOP("proto",
                      "Нарушение протокола устройством: в ответ на наше сообщение «%1» с «кодом команды» %2 "
                      "устройство вернуло сообщение «%3» с «результатом выполнения» %4 и слишком маленькой "
                      "длиной поля «полезная нагрузка сообщения» (%5 байтов, а должно быть не менее %6).")};
const Tr_text text_device_field_mismatch{
    "proto", QT_TRANSLATE_NOOP(
                 "proto", "Нарушение протокола устройством: в пришедшем от устройства сообщении «%1» поле "
                          "«%2» содержит значение %3, что не стыкуется с тем, что поле «%4» содержит "
                          "значение %5 (следовательно, поле «%2» должно содержать значение %6).")};
const Tr_text text_lost_at_pin{
    "proto", QT_TRANSLATE_NOOP("proto", "На этапе авторизации утеряна связь между устройством и сервером.")};
const Tr_text text_lost_at_file{
    "proto",
    QT_TRANSLATE_NOOP("proto", "На этапе закачки файла утеряна связь между устройством и сервером.")};
const Tr_text text_lost_at_read{
    "proto",
    QT_TRANSLATE_NOOP("proto", "На этапе запроса параметра утеряна связь между устройством и сервером.")};
const Tr_text text_lost_at_command{
    "proto",
    QT_TRANSLATE_NOOP("proto", "На этапе передачи команды утеряна связь между устройством и сервером.")};
const Tr_text text_notified_twice{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: пока мы передавали сообщение «%1», от сервера "
                               "два или более раз пришло сообщение «%2». Нарушение игнорируется.")};
const Tr_text text_interrupted{"proto",
                               QT_TRANSLATE_NOOP("proto", "Работа с устройством прервана пользователем.")};
const Tr_text text_cancelled{"proto",
                             QT_TRANSLATE_NOOP("proto", "Работа с устройством отменена пользователем.")};
const Tr_text text_login_refused{"proto",
                                 QT_TRANSLATE_NOOP("proto", "Неправильный логин или пароль на сервере.")};
const Tr_text text_link_not_made{
    "proto", QT_TRANSLATE_NOOP(
                 "proto", "На «запрос подключения к устройству» сервер ответил «соединение не произошло».")};
const Tr_text text_no_device_link{"proto",
                                  QT_TRANSLATE_NOOP("proto", "Нет связи между устройством и сервером.")};
const Tr_text text_device_busy{
    "proto", QT_TRANSLATE_NOOP("proto", "Устройство занято соединением с другим клиентом.")};
const Tr_text text_link_unknown_code{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "На «запрос подключения к устройству» сервер ответил ответил неизвестным кодом ошибки 0x%1.")};
const Tr_text text_pin_rejected{"proto",
                                QT_TRANSLATE_NOOP("proto", "Устройство отвергло указанный PIN-код.")};
const Tr_text text_command_with_arguments{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto", "Нарушение протокола устройством: в ответ на нашу команду с кодом команды %1 устройство "
                 "вернуло сообщение «%2», в котором поле «%3» содержит значение %4 (а должно быть %5).")};
const Tr_text text_command_error{
    "proto",
    QT_TRANSLATE_NOOP("proto", "На команду с «кодом команды» %1 устройство ответило «ошибка выполнения».")};
const Tr_text text_command_param_absent{
    "proto", QT_TRANSLATE_NOOP("proto", "На команду с «кодом команды» %1 устройство вернуло неожиданный код "
                                        "ошибки: %2 («неизвестный параметр»).")};
const Tr_text text_command_ready{
    "proto", QT_TRANSLATE_NOOP("proto", "На команду с «кодом команды» %1 устройство вернуло неожиданный код "
                                        "ошибки: %2 («команда готова к продолжению»).")};
const Tr_text text_command_unknown_result{
    "proto", QT_TRANSLATE_NOOP(
                 "proto", "На команду с «кодом команды» %1 устройство вернуло неизвестный код ошибки: %2.")};
const Tr_text text_read_running{
    "proto",
    QT_TRANSLATE_NOOP(
        "proto",
        "На запрос параметра №%1 устройство вернуло неожиданный код ошибки: %2 («команда выполняется»).")};
const Tr_text text_read_ready{
    "proto", QT_TRANSLATE_NOOP("proto", "На запрос параметра №%1 устройство вернуло неожиданный код ошибки: "
                                        "%2 («команда готова к продолжению»)")};
const Tr_text text_read_error{
    "proto", QT_TRANSLATE_NOOP("proto", "На запрос параметра №%1 устройство ответило: «ошибка выполнения».")};
const Tr_text text_read_unknown_result{
    "proto",
    QT_TRANSLATE_NOOP("proto", "На запрос параметра №%1 устройство вернуло неизвестный код ошибки: %2.")};
const Tr_text text_file_name_differs{
    "proto", QT_TRANSLATE_NOOP("proto", "В ответе устройства на наше сообщение «%1» имя файла не совпадает с "
                                        "тем, которое было указано в сообщении.")};
const Tr_text text_file_memory_error{
    "proto", QT_TRANSLATE_NOOP("proto", "На закачку файла устройство ответило: «ошибка памяти устройства».")};
const Tr_text text_file_signature_error{
    "proto", QT_TRANSLATE_NOOP("proto", "На закачку файла устройство ответило: «ошибка цифровой подписи».")};
const Tr_text text_file_name_error{
    "proto", QT_TRANSLATE_NOOP("proto", "На закачку файла устройство ответило: «ошибка имени файла».")};
const Tr_text text_file_checksum_error{
    "proto", QT_TRANSLATE_NOOP("proto", "На закачку файла устройство ответило: «ошибка контрольной суммы».")};
const Tr_text text_notified_at_start{
    "proto", QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: сообщение «%1» пришло в самом начале "
                                        "сеанса TCP (до того, как мы успели серверу что-либо послать).")};
const Tr_text text_notified_twice_file{
    "proto",
    QT_TRANSLATE_NOOP("proto", "Нарушение протокола сервером: пока мы передавали содержимое файла, от "
                               "сервера два или более раз пришло сообщение «%1». Нарушение игнорируется.")};

// These short fragments name why a device was skipped by the checks before an upload; the
// scheduler records them with the skip.
const Tr_text text_already_at_version{"proto", QT_TRANSLATE_NOOP("proto", "уже с версией %1")};
const Tr_text text_not_for_model{
    "proto", QT_TRANSLATE_NOOP("proto", "модель %1 не входит в число тех, для которых этот файл")};

// The sensors an upload reads before the file: the model (a byte) and the main firmware
// version (a text, as a collection shows it).
constexpr uint16_t sensor_model = 1;
constexpr uint16_t sensor_version = 2;

// The raw bytes go through a string-typed Param with the version sensor's id, so on_check_answer
// compares the version in the same form a collection shows. The Param is built once; the sort
// value it returns is unused.
QString version_text(const char* value, int length) {
    static const Param version(QString(), sensor_version, 0, type_string);
    QVariant sort;
    return version.format_value(QByteArray(value, length), sort);
}

QString name(uint8_t type) {
    return message_name_text(type);
}

// Answers of the device that break the protocol; the device fails, the connection goes on.
QString device_wrong_length(uint8_t request, uint8_t answer, int length, int expected) {
    // The request's and answer's message names fill %1 and %2, and the received and expected
    // lengths fill %3 and %4.
    return text_device_wrong_length.text().arg(name(request), name(answer)).arg(length).arg(expected);
}

QString device_unknown_value(uint8_t request, uint8_t answer, const QString& field, unsigned value) {
    return text_device_unknown_value.text().arg(name(request), name(answer), field).arg(value);
}

// Fixed to the command and command-answer pair, because only command answers, including parameter
// reads, are checked against a minimum length.
QString device_too_short(int length, int expected) {
    return text_device_too_short.text()
        .arg(name(mt_command), name(mt_command_answer))
        .arg(length)
        .arg(expected);
}

QString device_id_mismatch(const QString& field, qulonglong received, qulonglong sent) {
    return text_device_id_mismatch.text().arg(name(mt_command), field).arg(received).arg(sent);
}

QString device_result_too_short(unsigned code, unsigned result, int length, int expected) {
    return text_device_result_too_short.text()
        .arg(name(mt_command))
        .arg(code)
        .arg(name(mt_command_answer))
        .arg(result)
        .arg(length)
        .arg(expected);
}

QString device_field_mismatch(const QString& field, qulonglong value, const QString& other_field,
                              qulonglong other_value, qulonglong expected) {
    return text_device_field_mismatch.text()
        .arg(name(mt_command_answer), field)
        .arg(value)
        .arg(other_field)
        .arg(other_value)
        .arg(expected);
}

// The second name is the disconnect notice that arrived more than once while the request was
// written.
QString notified_twice(uint8_t request) {
    return text_notified_twice.text().arg(name(request), name(mt_disconnected));
}

// The low 15 decimal digits of an IMEI, zero-padded on the left.
void put_imei(uint8_t* field, uint64_t imei) {
    for (int i = 14; i >= 0; --i) {
        field[i] = uint8_t('0' + imei % 10);
        imei /= 10;
    }
}

// Length of a zero-terminated name of at most 10 bytes.
size_t name_length(const uint8_t* p) {
    size_t n = 0;
    while (n < 10 && p[n] != 0)
        ++n;
    return n;
}

} // namespace

// The device requests, each stated once.
const Zelvo_tq_client::Request Connection_block::link_request{mt_link_request, p_link_timeout,
                                                              as_handler(&Connection_block::on_link_answer)};
// Every Request except link_request carries a lost-link text. A disconnect notice during a link
// request therefore never fails the device by itself; the link answer decides. check_request
// shares read_request's timeout and text but has its own handler.
const Zelvo_tq_client::Request Connection_block::pin_request{
    mt_auth, p_auth_timeout, as_handler(&Connection_block::on_pin_answer), &text_lost_at_pin};
const Zelvo_tq_client::Request Connection_block::command_request{
    mt_command, p_cmd_timeout, as_handler(&Connection_block::on_command_answer), &text_lost_at_command};
const Zelvo_tq_client::Request Connection_block::read_request{
    mt_command, p_getparam_timeout, as_handler(&Connection_block::on_read_answer), &text_lost_at_read};
const Zelvo_tq_client::Request Connection_block::file_request{
    mt_file, p_upfile_timeout, as_handler(&Connection_block::on_file_answer), &text_lost_at_file};
const Zelvo_tq_client::Request Connection_block::check_request{
    mt_command, p_getparam_timeout, as_handler(&Connection_block::on_check_answer), &text_lost_at_read};
// on_unexpected searches this table to find which Request an awaited handler belongs to.
const Zelvo_tq_client::Request* const Connection_block::requests[] = {
    &link_request, &pin_request, &command_request, &read_request, &file_request, &check_request};

// Sets up the receive buffer; init must still be called before the block does anything.
Connection_block::Connection_block() {
    Zelvo_tq_client::init(rx_, rx_capacity_bytes);
}

// A block that was never initialised has nothing to report. A device still held is reported as
// interrupted when the run was cancelled, or else as a failed attempt on the attached server. A
// cancelled run also drops the remaining queue of the attached server. Resetting the counter comes
// last, so the dialog's figures do not keep a block that is gone.
Connection_block::~Connection_block() {
    if (!scheduler_)
        return;
    const bool cancelled = scheduler_->is_cancelled();
    if (device_ != no_device) {
        if (cancelled) {
            scheduler_->device_interrupted(device_, contacted_);
        } else {
            // The pass ended with a device in hand that nobody reported: it must not be lost.
            // It counts as a failed attempt, and the end of the pass gives it its outcome.
            log_unexpected(0x0B06);
            if (attached_)
                scheduler_->device_failed(*attached_, device_, unexpected_error_text(0x0B06));
        }
        device_ = no_device;
    }
    if (attached_) {
        if (!cancelled)
            log_unexpected(0x0B07);
        else
            scheduler_->cancel_queue(*attached_);
        attached_ = nullptr;
    }
    // The connection figures of the dialog come back to 0 with the blocks.
    set_counted(counted_none);
}

// Only valid while a device is held; device_ must not be no_device.
const Device& Connection_block::dev() const {
    return scheduler_->device_record(device_);
}

void Connection_block::signal_progress() {
    scheduler_->signal_progress();
}

// Takes the block off its old figure and onto the new one, so each block is in at most one figure.
// For example, going from connecting to connected counts c_connecting -1 and then c_connected +1.
// Setting the same value again counts nothing.
void Connection_block::set_counted(Counted c) {
    if (c == counted_)
        return;
    if (counted_ == counted_connecting)
        scheduler_->count(Engine::c_connecting, -1);
    else if (counted_ == counted_connected)
        scheduler_->count(Engine::c_connected, -1);
    if (c == counted_connecting)
        scheduler_->count(Engine::c_connecting);
    else if (c == counted_connected)
        scheduler_->count(Engine::c_connected);
    counted_ = c;
}

// Only the view that matches the action is non-null. send_command, send_read_param and
// send_file_header check for it and raise an internal error when it is missing.
void Connection_block::init(Scheduler& scheduler, uint16_t number) {
    scheduler_ = &scheduler;
    set_trace_no(number);
    set_op_params(&scheduler.params());
    cmd_ = scheduler.action().as_command();
    gather_ = scheduler.action().as_collection();
    upload_ = scheduler.action().as_upload();
    start();
}

// 1. Start.
void Connection_block::start() {
    const Server* s = scheduler_->pick_server();
    if (!s) {
        scheduler_->park(*this);
        return;
    }
    attached_ = s;
    set_server(s);
    restorer_ = scheduler_->attach(*s);
    if (restorer_)
        delay(op_params()[p_reconnect_delay], as_step(&Connection_block::connect_to_server));
    else
        connect_to_server();
}

// 2. Connect.
void Connection_block::connect_to_server() {
    set_counted(counted_connecting);
    signal_progress();
    connect_server(as_step(&Connection_block::on_server_connected),
                   as_handler(&Connection_block::on_unexpected));
}

// A device still held at this point is an internal error, because each new connection must start
// empty.
void Connection_block::on_server_connected() {
    if (device_ != no_device) {
        internal_error(0x0B01);
        return;
    }
    set_counted(counted_connected);
    signal_progress();

    const Server& s = *attached_;
    // from_retry is ignored here: the first device of a fresh connection goes at once, even from
    // the retry list.
    bool from_retry = false; // just connected: a device of the retry list goes without the delay
    device_ = scheduler_->take_device(s, from_retry);
    if (device_ == no_device) {
        leave_server();
        return;
    }
    restorer_ = false;
    contacted_ = false;
    scheduler_->server_reached(s);

    // run_deferred may run queued work that closes or replaces the connection. A changed session
    // number or a lost connection means this step is stale and must not go on.
    const uint32_t my_session = session();
    run_deferred();
    if (session() != my_session || !is_connected())
        return;

    // Servers with a user name get a login first, and its refusal goes to login_refused. The
    // others go straight to the paced link request once the connection is free.
    if (!s.username.isEmpty())
        begin_login(as_step(&Connection_block::paced_link_request),
                    as_step(&Connection_block::login_refused));
    else
        when_free(as_step(&Connection_block::paced_link_request));
}

void Connection_block::login_refused() {
    // The server closes the connection after a refusal, and the same login would be refused for
    // every other device (a server may lock the account): the server's devices fail with the
    // refusal at once and the block leaves it.
    const QString text = text_login_refused.text();
    log_msg(QStringLiteral("server_login_refused(\"%1\":%2): %3")
                .arg(attached_->address)
                .arg(attached_->port)
                .arg(text));
    stop_awaiting();
    // The held device is handed over with the refusal, so it fails with the rest of the server's
    // devices rather than on its own.
    scheduler_->login_refused(*attached_, device_, text);
    device_ = no_device;
    leave_server();
}

// The scheduler's start window paces devices. A negative wait means the window has closed, so the
// device is put back. A positive wait delays and then asks again, because the answer may change.
// Zero sends at once.
void Connection_block::paced_link_request() {
    const int32_t wait = scheduler_->start_wait_ms(start_slot_);
    if (wait < 0) {
        // The window has closed: the device waits in its queue for the next opening.
        scheduler_->put_back(*attached_, device_);
        device_ = no_device;
        leave_server();
    } else if (wait > 0)
        delay(uint32_t(wait), as_step(&Connection_block::paced_link_request));
    else
        send_link_request();
}

void Connection_block::send_link_request() {
    // Set before sending, so a later interruption is reported as a device that was contacted.
    contacted_ = true;
    scheduler_->attempt_started(device_);
    const Device& d = dev();
    uint8_t* p = tx_payload();
    put_imei(p, d.imei);
    // The 57-byte payload is the 15 IMEI digits followed by 42 zero bytes.
    std::memset(p + 15, 0, 42);
    send(link_request, 57);
}

// The pending lost-link mark belongs to a single request and is cleared before each send. Without
// a given step, the write ends in written().
void Connection_block::send(const Request& r, uint16_t length, Step after) {
    link_lost_pending_ = false;
    send_request(r, length, after ? after : as_step(&Connection_block::written));
}

// A disconnect notice that came while the request was being written is acted on only now, after
// the write. run_deferred may end the session, so the device fails only if the session is
// unchanged.
void Connection_block::written() {
    if (!link_lost_pending_)
        return await_answer();
    // The server reported the device's link lost while the request was written.
    const uint32_t my_session = session();
    run_deferred();
    if (session() == my_session && is_connected())
        device_failed(request()->link_lost->text());
}

// The answer must be exactly one byte. Status 0 means the link is made, so the device is counted
// as linked and the PIN follows. Statuses 1 to 3 fail the device with their own texts. Any other
// code is shown as two hex digits, so 7 reads "07".
void Connection_block::on_link_answer(const Rx_frame& f) {
    if (f.type == mt_link_answer) {
        if (f.length != 1) {
            broken(violation_payload_length(name(mt_link_answer), f.length, 1));
            return;
        }
        switch (f.payload[0]) {
        case 0:
            stop_awaiting();
            scheduler_->count(Engine::c_linked);
            signal_progress();
            when_free(as_step(&Connection_block::send_pin));
            return;
        case 1:
            device_failed(text_link_not_made.text());
            return;
        case 2:
            device_failed(text_no_device_link.text());
            return;
        case 3:
            device_failed(text_device_busy.text());
            return;
        default:
            device_failed(text_link_unknown_code.text().arg(unsigned(f.payload[0]), 2, 16, QLatin1Char('0')));
            return;
        }
    }
    if (f.type == mt_disconnected)
        return; // the link answer decides; it is still awaited
    // Any other message type is a server-level violation and goes to broken rather than failing
    // only the device.
    broken(violation_unexpected_answer(name(mt_link_request), f.type, f.length));
}

// The PIN's length is taken up to its first zero byte or pin_size. A PIN longer than 4 characters
// is sent as all pin_size bytes plus a terminator. Any shorter PIN is sent as exactly 4 bytes of
// the record plus a terminator, so "12" goes as 5 bytes.
void Connection_block::send_pin() {
    const Device& d = dev();
    uint8_t* p = tx_payload();
    size_t n = 0;
    while (n < size_t(pin_size) && d.pin[n] != 0)
        ++n;
    uint16_t length;
    if (n > 4) {
        std::memcpy(p, d.pin.data(), pin_size);
        p[pin_size] = 0;
        length = pin_size + 1;
    } else {
        std::memcpy(p, d.pin.data(), 4);
        p[4] = 0;
        length = 5;
    }
    send(pin_request, length);
}

void Connection_block::on_pin_answer(const Rx_frame& f) {
    if (f.type == mt_auth_answer) {
        if (f.length != 1) {
            device_refused(device_wrong_length(mt_auth, mt_auth_answer, f.length, 1));
            return;
        }
        // Status 0 is a rejected PIN and 1 is accepted; any other value is a protocol violation by
        // the device.
        switch (f.payload[0]) {
        case 0:
            device_refused(text_pin_rejected.text());
            return;
        case 1: {
            stop_awaiting();
            scheduler_->count(Engine::c_authorised);
            signal_progress();
            Step step = nullptr;
            // The action chooses the first step from the values already collected for the device
            // and param_index_.
            switch (scheduler_->action().first_step(scheduler_->values(device_), param_index_)) {
            case First_step::send_file_header:
                step = as_step(&Connection_block::send_file_header);
                // An upload with checks reads the model and the version first. It starts from read
                // 0 with empty collected values, so only these reads go to the journal.
                if (upload_ && upload_->check.reads()) {
                    check_read_ = 0;
                    scheduler_->values(device_) = Collected_values();
                    step = as_step(&Connection_block::send_check_read);
                }
                break;
            case First_step::send_command:
                step = as_step(&Connection_block::send_command);
                break;
            case First_step::send_read_param:
                step = as_step(&Connection_block::send_read_param);
                break;
            }
            when_free(step);
            return;
        }
        default:
            device_refused(device_unknown_value(mt_auth, mt_auth_answer, field_auth_status, f.payload[0]));
            return;
        }
    }
    // Unlike the link request, a disconnect notice during the PIN fails the device at once.
    if (f.type == mt_disconnected) {
        device_failed(pin_request.link_lost->text());
        return;
    }
    broken(violation_unexpected_answer(name(mt_auth), f.type, f.length));
}

// The common gate for the command, read, file and check answers, whose Requests all carry a
// lost-link text. It returns true only for the expected answer type, and has already failed the
// device or the connection otherwise.
bool Connection_block::awaited_answer(const Rx_frame& f, const Request& r, uint8_t answer_type) {
    if (f.type == mt_disconnected) {
        device_failed(r.link_lost->text());
        return false;
    }
    if (f.type != answer_type) {
        broken(violation_unexpected_answer(name(r.type), f.type, f.length));
        return false;
    }
    return true;
}

// The payload is a command id of 0, the code, and an argument length of 0: 6 bytes in all.
// on_command_answer expects the same id 0 back.
void Connection_block::send_command() {
    if (!cmd_) {
        internal_error(0x0B08);
        return;
    }
    uint8_t* p = tx_payload();
    put_le32(p, 0);
    p[4] = uint8_t(cmd_->code);
    p[5] = 0;
    send(command_request, 6);
}

// The answer needs at least the 4-byte id and the result byte. Results 1 and 2 succeed only when
// the argument-length byte matches the rest of the frame and is 0. For example, a 6-byte frame
// with args 0 passes, while an 8-byte frame with args 2 is consistent but is still refused for
// carrying arguments.
void Connection_block::on_command_answer(const Rx_frame& f) {
    if (!awaited_answer(f, command_request, mt_command_answer))
        return;
    const unsigned code = cmd_->code;
    if (f.length < 5) {
        device_refused(device_too_short(f.length, 5));
        return;
    }
    const uint32_t id = get_le32(f.payload);
    if (id != 0) {
        device_refused(device_id_mismatch(field_command_id, id, 0));
        return;
    }
    const unsigned result = f.payload[4];
    switch (result) {
    case 1:
    case 2: {
        if (f.length == 5) {
            device_refused(device_result_too_short(code, result, 5, 6));
            return;
        }
        const unsigned args = f.payload[5];
        if (args != unsigned(f.length - 6)) {
            device_refused(device_field_mismatch(field_result_args_length, args, field_message_length,
                                                 f.length, f.length - 6u));
            return;
        }
        if (args != 0) {
            device_refused(text_command_with_arguments.text()
                               .arg(code)
                               .arg(name(mt_command_answer), field_result_args_length.text())
                               .arg(args)
                               .arg(0));
            return;
        }
        succeeded();
        return;
    }
    case 4:
        device_refused(text_command_error.text().arg(code));
        return;
    case 5:
        device_refused(text_command_param_absent.text().arg(code).arg(5));
        return;
    case 3:
        device_refused(text_command_ready.text().arg(code).arg(3));
        return;
    default:
        device_refused(text_command_unknown_result.text().arg(code).arg(result));
        return;
    }
}

// The parameter's index is sent as the command id, so read_answer can match the answer to this
// parameter. The 4 argument bytes are the parameter's id and subid. When no parameter is left, the
// device succeeds.
void Connection_block::send_read_param() {
    if (!gather_) {
        internal_error(0x0B0A);
        return;
    }
    if (param_index_ >= gather_->params.size()) {
        succeeded(); // nothing (more) to read
        return;
    }
    const Param& param = *gather_->params[param_index_];
    uint8_t* p = tx_payload();
    put_le32(p, param_index_);
    p[4] = cmd_read_param;
    p[5] = 4;
    put_le16(p + 6, param.id);
    put_le16(p + 8, param.subid);
    send(read_request, 10);
}

// Shared by the collection reads and the upload checks. A result-1 answer is laid out as id(4),
// result(1), args length(1), parameter id(2), value length(1), then the value. For a 3-byte value
// the frame is 12 bytes, with args 6 and value length 3. The returned value points into the
// frame's payload and is not copied.
bool Connection_block::read_answer(const Rx_frame& f, const Request& r, uint32_t index, uint16_t param_id,
                                   const char*& value, int& length) {
    if (!awaited_answer(f, r, mt_command_answer))
        return false;
    if (f.length < 5) {
        device_refused(device_too_short(f.length, 5));
        return false;
    }
    const uint32_t id = get_le32(f.payload);
    if (id != index) {
        device_refused(device_id_mismatch(field_command_id, id, index));
        return false;
    }
    const unsigned result = f.payload[4];
    switch (result) {
    case 1: {
        if (f.length < 9) {
            device_refused(device_result_too_short(cmd_read_param, 1, f.length, 9));
            return false;
        }
        const unsigned args = f.payload[5];
        if (args != unsigned(f.length - 6)) {
            device_refused(device_field_mismatch(field_result_args_length, args, field_message_length,
                                                 f.length, f.length - 6u));
            return false;
        }
        const unsigned answered_id = get_le16(f.payload + 6);
        if (answered_id != param_id) {
            device_refused(device_id_mismatch(field_param_id, answered_id, param_id));
            return false;
        }
        const unsigned value_length = f.payload[8];
        if (value_length != unsigned(f.length - 9)) {
            device_refused(device_field_mismatch(field_param_length, value_length, field_result_args_length,
                                                 args, f.length - 9u));
            return false;
        }
        value = reinterpret_cast<const char*>(f.payload + 9);
        length = int(value_length);
        return true;
    }
    case 2:
        device_refused(text_read_running.text().arg(param_id).arg(2));
        return false;
    case 3:
        device_refused(text_read_ready.text().arg(param_id).arg(3));
        return false;
    case 4:
        device_refused(text_read_error.text().arg(param_id));
        return false;
    // An unknown parameter is not a failure: it returns true with a null value and length 0, and
    // the caller decides what that means.
    case 5:
        qCDebug(engine_debug) << "unknown param for device";
        value = nullptr;
        length = 0;
        return true;
    default:
        device_refused(text_read_unknown_result.text().arg(param_id).arg(result));
        return false;
    }
}

// The value is stored for the device before stored_value moves on to the next parameter.
void Connection_block::on_read_answer(const Rx_frame& f) {
    const Param& param = *gather_->params[param_index_];
    const char* value = nullptr;
    int length = 0;
    if (!read_answer(f, read_request, param_index_, param.id, value, length))
        return;
    store(param, scheduler_->values(device_), value, length);
    stored_value();
}

// The first read is the model when the check wants it; every other read is the main version.
// check_read_ serves as the command id.
void Connection_block::send_check_read() {
    const bool model = check_read_ == 0 && upload_->check.reads_model();
    uint8_t* p = tx_payload();
    put_le32(p, check_read_);
    p[4] = cmd_read_param;
    p[5] = 4;
    put_le16(p + 6, model ? sensor_model : sensor_version);
    put_le16(p + 8, 0);
    send(check_request, 10);
}

void Connection_block::on_check_answer(const Rx_frame& f) {
    const Upload_check& check = upload_->check;
    const bool model = check_read_ == 0 && check.reads_model();
    const char* value = nullptr;
    int length = 0;
    if (!read_answer(f, check_request, check_read_, model ? sensor_model : sensor_version, value, length))
        return;
    // What was read goes to the journal with the outcome.
    scheduler_->values(device_).append(value ? value : "", length);
    stop_awaiting();
    if (model) {
        // A model the device does not tell is not among those the file is for.
        if (length != 1 || !check.models.test(uint8_t(value[0]))) {
            const QString code = length == 1 ? QString::number(uint8_t(value[0])) : QStringLiteral("?");
            scheduler_->device_skipped(device_, text_not_for_model.text().arg(code));
            next_device();
            return;
        }
    } else if (value && version_text(value, length) == check.target_version) {
        scheduler_->device_skipped(device_, text_already_at_version.text().arg(check.target_version));
        next_device();
        return;
    }
    ++check_read_;
    // check.reads() gives the number of checks. For example, 2 means the model first, then the
    // version, then the file header.
    when_free(as_step(check_read_ < uint32_t(check.reads()) ? &Connection_block::send_check_read
                                                            : &Connection_block::send_file_header));
}

// When the last parameter is stored the device succeeds; otherwise the next read waits until the
// connection is free.
void Connection_block::stored_value() {
    ++param_index_;
    stop_awaiting();
    if (param_index_ >= gather_->params.size())
        succeeded();
    else
        when_free(as_step(&Connection_block::send_read_param));
}

// The 18-byte header is the 10-byte file name from the configuration, the file size, and its CRC.
// The body follows in header_written.
void Connection_block::send_file_header() {
    if (!upload_) {
        internal_error(0x0B0B);
        return;
    }
    uint8_t* p = tx_payload();
    std::memcpy(p, scheduler_->config().devfname.data(), 10);
    put_le32(p + 10, uint32_t(upload_->buffer.bytes.size()));
    put_le32(p + 14, upload_->buffer.crc);
    send(file_request, 18, as_step(&Connection_block::header_written));
}

// An empty file has no body to send, so the block goes straight to the answer wait. Because the
// bytes are not copied, the upload buffer must stay unchanged until written runs.
void Connection_block::header_written() {
    const QByteArray& bytes = upload_->buffer.bytes;
    if (bytes.isEmpty())
        return written();
    // Straight from the upload buffer: the bytes are not copied here.
    send_raw(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(),
             as_step(&Connection_block::written));
}

// The answer is 11 bytes: the 10-byte file name, then the result. Both names are compared only up
// to their first zero byte, so padding after the name does not matter.
void Connection_block::on_file_answer(const Rx_frame& f) {
    if (!awaited_answer(f, file_request, mt_file_answer))
        return;
    if (f.length != 11) {
        device_refused(device_wrong_length(mt_file, mt_file_answer, f.length, 11));
        return;
    }
    const uint8_t* sent = reinterpret_cast<const uint8_t*>(scheduler_->config().devfname.data());
    const size_t n = name_length(f.payload);
    if (n != name_length(sent) || std::memcmp(f.payload, sent, n) != 0) {
        device_refused(text_file_name_differs.text().arg(name(mt_file)));
        return;
    }
    switch (f.payload[10]) {
    case 0:
        succeeded();
        return;
    case 1:
        device_refused(text_file_memory_error.text());
        return;
    case 2:
        device_refused(text_file_signature_error.text());
        return;
    case 3:
        device_refused(text_file_name_error.text());
        return;
    case 4:
        device_refused(text_file_checksum_error.text());
        return;
    default:
        device_refused(device_unknown_value(mt_file, mt_file_answer, field_operation_result, f.payload[10]));
        return;
    }
}

// Ends the wait for the answer before reporting, then takes the next device on the same
// connection.
void Connection_block::succeeded() {
    stop_awaiting();
    scheduler_->device_succeeded(device_);
    next_device();
}

void Connection_block::device_refused(const QString& text) {
    device_failed(text, Outcome::refused);
}

// Needs an attached server and a held device; both are used without a check. The connection stays
// open for the next device.
void Connection_block::device_failed(const QString& text, Outcome why) {
    const Device& d = dev();
    qCDebug(engine_debug).noquote() << text;
    log_msg(QStringLiteral("device_end(\"%1\":%2, device=%3): %4")
                .arg(attached_->address)
                .arg(attached_->port)
                .arg(imei_text(d.imei), text));
    stop_awaiting();
    scheduler_->device_failed(*attached_, device_, text, why);
    next_device();
}

// take_device sets from_retry. A device from the retry list waits the retry delay before pacing,
// while the others go once the connection is free. Without a device, the block leaves the server.
void Connection_block::next_device() {
    bool from_retry = false;
    device_ = scheduler_->take_device(*attached_, from_retry);
    contacted_ = false;
    if (device_ == no_device)
        leave_server();
    else if (from_retry)
        delay(uint32_t(scheduler_->retry_delay_ms()), as_step(&Connection_block::paced_link_request));
    else
        when_free(as_step(&Connection_block::paced_link_request));
}

// The restorer flag is handed to detach and then cleared. The shutdown's continuation,
// left_server, starts the block over.
void Connection_block::leave_server() {
    scheduler_->detach(*attached_, restorer_);
    restorer_ = false;
    attached_ = nullptr;
    shutdown(as_step(&Connection_block::left_server));
}

void Connection_block::left_server() {
    set_counted(counted_none);
    signal_progress();
    start();
}

// Handles messages that arrive outside an awaited answer. Anything but a disconnect notice breaks
// the connection. A disconnect notice is judged by what the connection is doing at the time.
void Connection_block::on_unexpected(const Rx_frame& f) {
    if (f.type != mt_disconnected) {
        broken(violation_unexpected_message(f.type, f.length));
        return;
    }
    switch (phase()) {
    case Phase::delaying:
        return broken_code(0x0B03); // the retry delay
    case Phase::idle:
        return broken_code(0x0B05);
    case Phase::awaiting: {
        // The answer's header came while a request was written; the awaited answer decides.
        const Handler h = awaited_handler();
        for (const Request* r : requests) {
            if (r->answer == h) {
                if (r->link_lost) // else the link answer decides
                    device_failed(r->link_lost->text());
                return;
            }
        }
        return broken_code(0x0B04);
    }
    case Phase::connecting:
        log_msg(text_notified_at_start.text().arg(name(mt_disconnected)));
        return;
    case Phase::closing:
        return; // a closing connection needs nothing
    case Phase::writing:
        break;
    }
    const Step w = writing();
    // Only the device requests end their writes in written or header_written. Any other write in
    // progress is the server login.
    if (w != as_step(&Connection_block::written) && w != as_step(&Connection_block::header_written))
        return broken_code(0x0B09); // a request without a lost-link rule of its own (the server login)
    const Request& r = *request();
    if (!r.link_lost) {
        // not a failure: the link answer decides
    } else if (!link_lost_pending_) {
        link_lost_pending_ = true; // the device fails once the request is written
    } else if (&r == &file_request && w == as_step(&Connection_block::written)) {
        log_msg(text_notified_twice_file.text().arg(name(mt_disconnected)));
    } else {
        log_msg(notified_twice(r.type));
    }
}

// A connection failure is charged to the attached server, together with the held device and the
// restorer flag. The block then clears everything it held.
void Connection_block::count_failure(const QString& text) {
    if (!attached_) {
        // After leave_server the block has no server, and the close can still fail. A block that
        // was connected then only needs its figures reset.
        if (counted_ == counted_connected) {
            // The graceful close after the last device failed: the connection is gone all the same.
            set_counted(counted_none);
            signal_progress();
            return;
        }
        log_unexpected(0x0B02);
        set_counted(counted_none);
        return;
    }
    scheduler_->server_failed(*attached_, device_, restorer_, text);
    device_ = no_device;
    restorer_ = false;
    set_counted(counted_none);
    signal_progress();
    attached_ = nullptr;
}

// The block reports the failure, then starts over, possibly with another server.
void Connection_block::on_failure(const QString& message) {
    count_failure(message);
    start();
}

// An internal error retires the block instead of restarting it.
void Connection_block::on_internal_error(const QString& message) {
    count_failure(message);
    scheduler_->retire();
}
