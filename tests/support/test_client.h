#pragma once

#include "protocol/zelvo_tq_client.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

// A minimal concrete protocol client for tests: it connects, sends whatever request a
// test asks for and records every frame, every outcome and every hook call.
class Test_client : public Zelvo_tq_client {
public:
    struct Got {
        uint8_t type;
        QByteArray payload;
    };

    explicit Test_client(uint16_t capacity = 264);

    // Connects to 127.0.0.1:port; logs in first when `record.username` is not empty
    // and `login_on_connect` is set.
    void start(uint16_t port);
    // Starts a request (through when_free) whose answer is awaited under `timeout_ms`.
    void request(uint8_t type, const QByteArray& payload, uint32_t timeout_ms);
    void login();
    void close() { shutdown(as_step(&Test_client::closed)); }
    void pause(uint32_t ms) { delay(ms, as_step(&Test_client::paused)); }

    // The next write hands only `accept` bytes to the socket and keeps them back until
    // release(); what it did not accept is written by the client when the socket reports
    // progress.
    void hold_next_write(qint64 accept) { hold = accept; }
    void release();
    int held_size() const { return held.size(); }

    bool ping_deferred() const { return deferred_step() == &Test_client::send_ping_answer; }
    bool request_deferred() const { return deferred_step() == as_step(&Test_client::send_pending); }
    Tq_socket& sock() { return tq_socket(); }
    void emit_disconnected() { emit tq_socket().disconnected(); }
    void emit_error(QAbstractSocket::SocketError e) { emit tq_socket().errorOccurred(e); }
    void raw(int64_t count, const uint8_t* data) { send_raw(data, count, as_step(&Test_client::raw_sent)); }

    Server record;
    Op_params params;
    bool login_on_connect = false;
    bool reconnect_on_failure = false;
    // So many times an answer starts the same request again.
    int repeat = 0;

    std::vector<Got> frames;  // frames that reached the default handler
    std::vector<Got> answers; // frames that reached the answer handler
    QStringList failures;
    QStringList internal_errors;
    int connected_count = 0;
    int closed_count = 0;
    int paused_count = 0;
    int raw_sent_count = 0;
    int auth_ok_count = 0;
    int auth_failed_count = 0;
    // The most bytes the socket held unsent right after a write of the client.
    qint64 peak_unsent = 0;

protected:
    void on_failure(const QString& message) override;
    void on_internal_error(const QString& message) override;
    qint64 write_socket(const char* data, qint64 count) override;

private:
    void connected();
    void send_pending();
    void on_answer(const Rx_frame& f);
    void on_frame(const Rx_frame& f);
    void closed() { ++closed_count; }
    void paused() { ++paused_count; }
    void raw_sent() { ++raw_sent_count; }
    void login_ok() { ++auth_ok_count; }
    void login_failed() { ++auth_failed_count; }

    std::unique_ptr<uint8_t[]> buffer;
    Request pending{0, p_cmd_timeout, as_handler(&Test_client::on_answer)};
    QByteArray pending_payload;
    qint64 hold = -1;
    QByteArray held;
};
