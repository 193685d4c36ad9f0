#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

// A scripted TCP server on 127.0.0.1 (port chosen by the system) that a test drives
// step by step: wait for a client, wait for bytes from it, send exact bytes, close or
// abort the connection. Only the latest connection is served.
class Raw_server : public QObject {
    Q_OBJECT
public:
    explicit Raw_server(QObject* parent = nullptr);
    ~Raw_server() override;

    uint16_t port() const { return listener.serverPort(); }

    // Waits for the next client connection; true when it came within `ms`.
    bool wait_connection(int ms = 5000);
    int connection_count() const { return connections; }
    QTcpSocket* connection() const { return conn; }

    // Waits until `n` bytes from the client have arrived and takes them (fewer on timeout).
    QByteArray receive(int n, int ms = 5000);
    // Waits for one whole frame (by its length field) and takes it; empty on timeout.
    QByteArray receive_frame(int ms = 5000);
    // Bytes received and not taken yet.
    const QByteArray& received() const { return inbox; }
    QByteArray take_all();

    void send(const QByteArray& bytes);
    // Graceful close (FIN) and abortive close (RST when unread bytes are pending).
    void close();
    void abort();
    // Waits until the client has closed the connection.
    bool wait_client_closed(int ms = 5000);
    bool client_closed() const { return closed_by_client; }

    // Stops reading from the connection and shrinks its receive buffer, so that what
    // the client writes backs up in the client's socket.
    void stop_reading();
    // Connections accepted from now on start with a small receive window, so that a client
    // whose data is not read soon has it waiting in its own socket.
    void small_receive_window();
    // Reads again, everything that backed up meanwhile included.
    void resume_reading();

private:
    void on_new_connection();
    void on_ready_read();

    QTcpServer listener;
    QTcpSocket* conn = nullptr;
    QByteArray inbox;
    int connections = 0;
    bool closed_by_client = false;
    bool reading = true;
};

namespace test_wire {

// A frame as the server sends it: length, type, payload, CRC-32 of the rest.
QByteArray make_frame(uint8_t type, const QByteArray& payload = QByteArray());
// The same with a given checksum (a corrupted frame).
QByteArray make_frame_crc(uint8_t type, const QByteArray& payload, uint32_t crc);
// A ping (type 10) with some payload.
QByteArray make_ping(const QByteArray& payload = QByteArray("\x01\x02\x03", 3));
// The client's ping answer (type 11, 21 bytes).
QByteArray ping_answer_frame();
QByteArray le16(uint16_t v);

} // namespace test_wire
