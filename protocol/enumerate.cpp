/*
 * Asks one server for its device list on top of the client's steps. start() copies the server and
 * the parameters and connects; login runs only when a username is set; then the list is requested.
 * list_answer() parses each message into a buffer of list_max_count records and hands it to the
 * sink and to the optional observer. A full message means another one follows. The sink's
 * list_begin() is sent only once a message with devices arrives. end_reset() then makes sure that
 * list_end() follows once, whether the list completes, the run is cancelled or it fails.
 */
#include "protocol/enumerate.h"

#include "protocol/messages.h"

#include <atomic>

namespace {

const Tr_text text_login_refused{
    "proto", QT_TRANSLATE_NOOP("proto", "Ошибка при авторизации на сервере. Неправильный логин или пароль.")};
const Tr_text text_list_too_long{
    "proto", QT_TRANSLATE_NOOP("proto", "Список устройств, возвращённый сервером в ответ на наш запрос, "
                                        "слишком длинный (более %1 устройств). Данная версия программы не "
                                        "умеет работать с такими длинными списками.")};
const Tr_text text_no_memory{
    "proto", QT_TRANSLATE_NOOP("proto", "Недостаточно памяти для списка устройств, возвращённого сервером в "
                                        "ответ на наш запрос. На данный момент получено описание %1 "
                                        "устройств.")};

// It is atomic because set_listing_observer() may be called from a thread other than the one that
// reads it for each message.
std::atomic<Listing_observer> listing_observer{nullptr};

} // namespace

void set_listing_observer(Listing_observer observer) {
    listing_observer = observer;
}

Enumerate::Enumerate(Device_list_sink& s, QObject* parent)
    : Zelvo_tq_client(parent)
    , sink(s)
    , part(new Listed_device[list_max_count])
    , rx_storage(new uint8_t[size_t(rx_size) + frame_overhead]) {
    // The buffer holds frame_overhead bytes beyond rx_size, while init() is given only rx_size.
    init(rx_storage.get(), rx_size);
}

Enumerate::~Enumerate() {
    cancel();
}

// The client gets pointers to these members, so the caller's Server and Op_params need not outlive
// the run.
void Enumerate::start(const Server& s, const Op_params& p) {
    server_copy = s;
    params_copy = p;
    set_server(&server_copy);
    set_op_params(&params_copy);
    list_complete = false;
    received = 0;
    connect_server(as_step(&Enumerate::enumerate_connected), as_handler(&Enumerate::unexpected_message));
}

void Enumerate::cancel() {
    reset();
    end_reset();
}

void Enumerate::end_reset() {
    if (resetting) {
        resetting = false;
        sink.list_end();
    }
}

void Enumerate::enumerate_connected() {
    run_deferred();
    if (!is_connected())
        return;
    if (!current_server()->username.isEmpty())
        begin_login(as_step(&Enumerate::request_list), as_step(&Enumerate::refuse_login));
    else
        when_free(as_step(&Enumerate::request_list));
}

const Zelvo_tq_client::Request Enumerate::list_request{mt_list_request, p_enumerate_timeout,
                                                       as_handler(&Enumerate::list_answer)};

void Enumerate::request_list() {
    send_request(list_request, 0);
}

void Enumerate::list_answer(const Rx_frame& f) {
    if (f.type != mt_list)
        return broken(violation_unexpected_answer(message_name(mt_list_request)->text(), f.type, f.length));
    const Err_or<uint16_t> listed = check_device_list(f);
    if (!listed)
        return broken(listed.error());
    const uint16_t count = *listed;

    // Every record of a message is read before the sink sees any of it, so one bad record fails
    // the run without handing over that message. For example, a list of exactly two full messages
    // needs a third message with no devices to complete.
    if (count > 0) {
        if (received >= max_listed)
            return broken(text_list_too_long.text().arg(qulonglong(max_listed)));
        const uint8_t* record = f.payload + 2;
        for (int i = 0; i < count; ++i, record += list_record_size) {
            Listed_device& d = part[i];
            const Err_or<void> read = read_device_record(record, d.imei, d.name, d.name_size);
            if (!read)
                return broken(read.error());
        }
        if (!resetting) {
            resetting = true;
            sink.list_begin();
        }
        if (!sink.take(part.get(), count))
            return broken(text_no_memory.text().arg(qulonglong(received + count)));
        if (const Listing_observer observer = listing_observer)
            observer(server_copy.address, server_copy.port, part.get(), count);
        received += count;
        if (count == list_max_count) {
            // Another message follows, within the time the request started: the timeout
            // bounds the whole list.
            expect(as_handler(&Enumerate::list_answer));
            return;
        }
    }
    // This flag is set before the shutdown, so a failure while closing the connection emits
    // nothing.
    list_complete = true;
    end_reset();
    when_free(as_step(&Enumerate::finish));
}

void Enumerate::finish() {
    shutdown(as_step(&Enumerate::finished));
}

// The shutdown starts first. Then login_refused() is emitted, and on_failure() leads to failure(),
// because list_complete is still false.
void Enumerate::refuse_login() {
    shutdown(as_step(&Enumerate::finished));
    emit login_refused();
    on_failure(text_login_refused.text());
}

// The sink gets list_end() for a list it began even when the run fails.
void Enumerate::fail(const QString& message) {
    end_reset();
    // Once the whole list is in, a failure to close the connection is only logged.
    if (!list_complete)
        emit failure(message);
}

void Enumerate::on_failure(const QString& message) {
    fail(message);
}

void Enumerate::on_internal_error(const QString& message) {
    fail(message);
}
