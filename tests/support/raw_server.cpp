/*
 * A scripted TCP peer for tests: it listens on a loopback port, keeps only the newest accepted
 * socket, and appends what that socket delivers to an inbox the test drains with receive,
 * receive_frame or take_all. The waits spin the event loop through QTest::qWaitFor, and that is
 * when connections and data get picked up. Flow control is simulated by pausing reads and
 * shrinking buffers so the client's writes back up on its side. The test_wire helpers build frames
 * laid out as a 16-bit little-endian payload length, a type byte, the payload and a little-endian
 * CRC-32 of everything before it.
 */
#include "tests/support/raw_server.h"

#include "app/crc32.h"

#include <QHostAddress>
#include <QTest>

#include <sys/socket.h>

Raw_server::Raw_server(QObject* parent)
    : QObject(parent) {
    listener.listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&listener, &QTcpServer::newConnection, this, &Raw_server::on_new_connection);
}

Raw_server::~Raw_server() {
    if (conn)
        conn->abort();
}

void Raw_server::on_new_connection() {
    while (QTcpSocket* s = listener.nextPendingConnection()) {
        // A newer client replaces the old one: its signals are cut first so a late disconnect
        // cannot set closed_by_client, and its unread bytes go with the cleared inbox.
        if (conn) {
            conn->disconnect(this);
            conn->abort();
            conn->deleteLater();
        }
        conn = s;
        conn->setParent(this);
        inbox.clear();
        closed_by_client = false;
        reading = true;
        ++connections;
        connect(conn, &QTcpSocket::readyRead, this, &Raw_server::on_ready_read);
        // The captured pointer makes sure only the current socket's disconnect counts.
        connect(conn, &QTcpSocket::disconnected, this, [this, s] {
            if (s == conn)
                closed_by_client = true;
        });
        // Picks up bytes that arrived before readyRead was connected.
        on_ready_read();
    }
}

void Raw_server::on_ready_read() {
    // While reading is paused the bytes stay in the socket and are fetched by resume_reading.
    if (conn && reading)
        inbox += conn->readAll();
}

bool Raw_server::wait_connection(int ms) {
    const int before = connections;
    return QTest::qWaitFor([&] { return connections > before; }, ms);
}

QByteArray Raw_server::receive(int n, int ms) {
    (void)QTest::qWaitFor([&] { return inbox.size() >= n; }, ms);
    const QByteArray out = inbox.left(n);
    // On timeout fewer than n bytes come back; whatever is returned leaves the inbox.
    inbox.remove(0, out.size());
    return out;
}

QByteArray Raw_server::receive_frame(int ms) {
    if (!QTest::qWaitFor([&] { return inbox.size() >= 2; }, ms))
        return QByteArray();
    // For example, bytes 0x05 0x00 give a payload length of 5, and the whole frame is 5 + 2 length
    // + 1 type + 4 CRC = 12 bytes.
    const int length = uint8_t(inbox[0]) | (uint8_t(inbox[1]) << 8);
    const int whole = length + 7;
    if (!QTest::qWaitFor([&] { return inbox.size() >= whole; }, ms))
        return QByteArray();
    // The bytes are already there, so no wait is needed.
    return receive(whole, 0);
}

QByteArray Raw_server::take_all() {
    QByteArray out;
    out.swap(inbox);
    return out;
}

void Raw_server::send(const QByteArray& bytes) {
    if (conn) {
        conn->write(bytes);
        conn->flush();
    }
}

void Raw_server::close() {
    if (conn)
        conn->disconnectFromHost();
}

void Raw_server::abort() {
    if (conn)
        conn->abort();
}

bool Raw_server::wait_client_closed(int ms) {
    return QTest::qWaitFor([&] { return closed_by_client; }, ms);
}

void Raw_server::small_receive_window() {
    const int bytes = 4096;
    ::setsockopt(int(listener.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void Raw_server::stop_reading() {
    reading = false;
    if (conn) {
        // A capped read buffer stops Qt from draining the kernel, and with the small kernel buffer
        // the client's writes back up on its side.
        conn->setReadBufferSize(4096);
        conn->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }
}

void Raw_server::resume_reading() {
    reading = true;
    if (conn) {
        // Zero means an unlimited read buffer, so everything that backed up can be read.
        conn->setReadBufferSize(0);
        conn->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
        on_ready_read();
    }
}

namespace test_wire {

QByteArray le16(uint16_t v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

QByteArray make_frame_crc(uint8_t type, const QByteArray& payload, uint32_t crc) {
    QByteArray f = le16(uint16_t(payload.size()));
    f += char(type);
    f += payload;
    for (int i = 0; i < 4; ++i)
        f += char((crc >> (8 * i)) & 0xFF);
    return f;
}

QByteArray make_frame(uint8_t type, const QByteArray& payload) {
    QByteArray head = le16(uint16_t(payload.size()));
    head += char(type);
    head += payload;
    // The checksum covers the length, the type and the payload, but not itself.
    return make_frame_crc(type, payload, crc32(head.constData(), size_t(head.size())));
}

QByteArray make_ping(const QByteArray& payload) {
    return make_frame(10, payload);
}

QByteArray ping_answer_frame() {
    QByteArray p(21, '\0');
    p[16] = char(0xFE);
    return make_frame(11, p);
}

} // namespace test_wire
