/*
 * Test_client drives a Zelvo_tq_client against a local server and records what happens. start
 * connects, connected may log in, and request parks a request until the client is free;
 * send_pending then copies the saved payload into the transmit buffer. Answers and stray frames go
 * into separate lists, and a failure can trigger one reconnect. write_socket can hold back part of
 * a single write so a test can look at a half-sent frame before release pushes the bytes out.
 */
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
    // Deferred work runs before the login check, so a step parked while connecting goes first.
    run_deferred();
    if (is_connected() && login_on_connect)
        login();
}

void Test_client::login() {
    begin_login(as_step(&Test_client::login_ok), as_step(&Test_client::login_failed));
}

void Test_client::request(uint8_t type, const QByteArray& payload, uint32_t timeout_ms) {
    // The request's timeout parameter carries the test's milliseconds.
    pending.type = type;
    // The timeout lives in params under p_cmd_timeout, the parameter pending names, so each
    // request replaces the previous timeout.
    params.set(p_cmd_timeout, true, timeout_ms);
    pending_payload = payload;
    when_free(as_step(&Test_client::send_pending));
}

void Test_client::send_pending() {
    // The payload saved by request is copied again on each send, so every repeat resends the same
    // bytes.
    std::memcpy(tx_payload(), pending_payload.constData(), size_t(pending_payload.size()));
    send_request(pending, uint16_t(pending_payload.size()));
}

void Test_client::on_answer(const Rx_frame& f) {
    answers.push_back({f.type, QByteArray(reinterpret_cast<const char*>(f.payload), f.length)});
    // repeat counts extra sends. With repeat 2, one request yields three answers: the first answer
    // resends with 1 left, the second with 0 left, and the third stops.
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
        // Cleared before reconnecting, so only the first failure reconnects.
        reconnect_on_failure = false;
        connect_server(as_step(&Test_client::connected), as_handler(&Test_client::on_frame));
    }
}

void Test_client::on_internal_error(const QString& message) {
    internal_errors << message;
}

qint64 Test_client::write_socket(const char* data, qint64 count) {
    // hold is -1 when idle. A held write stores min(hold, count) bytes in held, never touches the
    // socket, reports them as accepted and resets the hold for later writes.
    if (hold >= 0) {
        const qint64 accepted = qMin(hold, count);
        hold = -1;
        held.append(data, int(accepted));
        return accepted;
    }
    const qint64 accepted = Zelvo_tq_client::write_socket(data, count);
    // Reading bytesToWrite right after the base write shows how much the socket buffered.
    peak_unsent = qMax(peak_unsent, tq_socket().bytesToWrite());
    return accepted;
}

void Test_client::release() {
    // held is emptied before the write, so held_size() reads zero afterwards.
    const QByteArray bytes = held;
    held.clear();
    // The socket reports these bytes with bytesWritten, and the client then writes the rest.
    tq_socket().write(bytes.constData(), bytes.size());
}
