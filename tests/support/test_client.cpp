#include "tests/support/test_client.h"

#include <cstring>

Test_client::Test_client(uint16_t capacity)
    : buffer(new uint8_t[size_t(capacity) + frame_overhead]) {
    record.address = QStringLiteral("127.0.0.1");
    init(buffer.get(), capacity);
    set_op_params(&params);
    set_server(&record);
}

void Test_client::start(uint16_t port) {
    record.port = port;
    connect_server(as_step(&Test_client::connected), as_handler(&Test_client::on_frame));
}

void Test_client::connected() {
    ++connected_count;
    run_deferred();
    if (is_connected() && login_on_connect)
        login();
}

void Test_client::login() {
    begin_login(as_step(&Test_client::login_ok), as_step(&Test_client::login_failed));
}

void Test_client::request(uint8_t type, const QByteArray& payload, uint32_t timeout_ms) {
    pending_type = type;
    pending_payload = payload;
    pending_timeout = timeout_ms;
    when_free(as_step(&Test_client::send_pending));
}

void Test_client::send_pending() {
    std::memcpy(tx_payload(), pending_payload.constData(), size_t(pending_payload.size()));
    send_message(pending_type, uint16_t(pending_payload.size()), as_step(&Test_client::request_sent),
                 pending_timeout);
}

void Test_client::request_sent() {
    expect(as_handler(&Test_client::on_answer));
    run_deferred();
}

void Test_client::on_answer(const Rx_frame& f) {
    answers.push_back({f.type, QByteArray(reinterpret_cast<const char*>(f.payload), f.length)});
    if (repeat > 0) {
        --repeat;
        when_free(as_step(&Test_client::send_pending));
    }
}

void Test_client::on_frame(const Rx_frame& f) {
    frames.push_back({f.type, QByteArray(reinterpret_cast<const char*>(f.payload), f.length)});
}

void Test_client::on_failure(const QString& message) {
    failures << message;
    if (reconnect_on_failure) {
        reconnect_on_failure = false;
        connect_server(as_step(&Test_client::connected), as_handler(&Test_client::on_frame));
    }
}

void Test_client::on_internal_error(const QString& message) {
    internal_errors << message;
}

const Tr_text* Test_client::name_of_sending(Step continuation, uint32_t& timeout_ms) const {
    if (continuation == as_step(&Test_client::request_sent)) {
        timeout_ms = pending_timeout;
        return message_name(pending_type);
    }
    return Zelvo_tq_client::name_of_sending(continuation, timeout_ms);
}

const Tr_text* Test_client::name_of_awaited(Handler handler, uint32_t& timeout_ms) const {
    if (handler == as_handler(&Test_client::on_answer)) {
        timeout_ms = pending_timeout;
        return message_name(pending_type);
    }
    return Zelvo_tq_client::name_of_awaited(handler, timeout_ms);
}

qint64 Test_client::write_socket(const char* data, qint64 count) {
    if (hold >= 0) {
        const qint64 accepted = qMin(hold, count);
        hold = -1;
        held.append(data, int(accepted));
        return accepted;
    }
    const qint64 accepted = Zelvo_tq_client::write_socket(data, count);
    peak_unsent = qMax(peak_unsent, socket.bytesToWrite());
    return accepted;
}

void Test_client::release() {
    const QByteArray bytes = held;
    held.clear();
    // The socket reports these bytes with bytesWritten, and the client then writes the rest.
    socket.write(bytes);
}
