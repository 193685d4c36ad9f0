/*
 * Builds simulator frames by hand and reads them back over TCP. Every frame is a 16-bit
 * little-endian payload length, a type byte, the payload, and a little-endian CRC-32 over those
 * first three parts. The payload helpers produce fixed-size messages, and Client writes them to a
 * local socket. Client::next() collects incoming bytes in rx until one whole frame is there, then
 * parses it and removes it from the buffer.
 */
#pragma once

// A minimal raw client for the simulator tests: builds every frame byte by byte, so the tests
// check the simulator against the wire format and not against another implementation of it.

#include "app/crc32.h"
#include "sim/sim.h"
#include "tests/support/sim_start.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

// The CRC covers the 3-byte header and the payload. bad_crc flips only the lowest CRC bit, so the
// frame stays well formed except for its checksum. A 2-byte payload of type 5 gives 3 + 2 + 4 = 9
// bytes.
inline QByteArray frame(quint8 type, const QByteArray& payload, bool bad_crc = false) {
    QByteArray f(3, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(payload.size()), f.data());
    f[2] = static_cast<char>(type);
    f += payload;
    quint32 crc = crc32(f.constData(), static_cast<size_t>(f.size()));
    if (bad_crc)
        crc ^= 1;
    QByteArray c(4, '\0');
    qToLittleEndian<quint32>(crc, c.data());
    return f + c;
}

inline QByteArray u32le(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

inline QByteArray u16le(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

inline QByteArray link_payload(quint64 imei) {
    // The IMEI is sent as ASCII digits padded with leading zeros to 15, so 35 becomes
    // "000000000000035". It is followed by 42 zero bytes, making a 57-byte payload.
    const QByteArray digits = QByteArray::number(imei).rightJustified(15, '0');
    return digits + QByteArray(42, '\0');
}

// The PIN message: up to 4 characters in 5 bytes, longer PINs in 17.
inline QByteArray pin_payload(const QByteArray& pin) {
    // A 5-character PIN takes the 17-byte form: 5 characters and 12 zeros.
    if (pin.size() > 4)
        return pin + QByteArray(17 - pin.size(), '\0');
    return pin + QByteArray(5 - pin.size(), '\0');
}

inline QByteArray command_payload(quint8 code) {
    // Four zero bytes, the code, and a zero byte, 6 bytes in all.
    return u32le(0) + char(code) + char(0);
}

inline QByteArray read_payload(quint32 index, quint16 id, quint16 subid) {
    // 10 bytes: index, the two fixed bytes 3 and 4, id, then subid.
    return u32le(index) + char(3) + char(4) + u16le(id) + u16le(subid);
}

inline QByteArray file_header(const QByteArray& name, const QByteArray& body) {
    // The name is zero-padded to 10 bytes, then come the body's size and the body's CRC-32, 18
    // bytes in all.
    return name + QByteArray(10 - name.size(), '\0') + u32le(static_cast<quint32>(body.size())) +
           u32le(crc32(body.constData(), static_cast<size_t>(body.size())));
}

struct Frame {
    int type = -1; // -1: the connection closed, or nothing came in time
    QByteArray payload;
    bool crc_ok = false;
};

class Client {
public:
    explicit Client(quint16 port) { socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port); }

    void send(quint8 type, const QByteArray& payload) { socket.write(frame(type, payload)); }
    void send_raw(const QByteArray& bytes) { socket.write(bytes); }

    bool connected(int ms = 5000) {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, ms);
    }

    Frame next(int ms = 5000) {
        // The wait result is ignored because has_frame() below decides the outcome. The second
        // readAll picks up bytes that arrived after the last poll.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                rx += socket.readAll();
                return has_frame() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms));
        rx += socket.readAll();
        Frame f;
        // On timeout, or on close with only part of a frame, the result has type -1 and rx is kept
        // for a later call.
        if (!has_frame())
            return f;
        const int n = qFromLittleEndian<quint16>(rx.constData());
        f.type = static_cast<quint8>(rx[2]);
        f.payload = rx.mid(3, n);
        // A CRC mismatch does not reject the frame; it is only reported through crc_ok.
        f.crc_ok = crc32(rx.constData(), static_cast<size_t>(n) + 3) ==
                   qFromLittleEndian<quint32>(rx.constData() + 3 + n);
        // n + 7 drops header, payload and CRC, so the next frame starts at rx[0].
        rx.remove(0, n + 7);
        return f;
    }

    bool wait_closed(int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                // The socket keeps being drained while waiting, so frames sent before the close
                // can still be read with next().
                rx += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }

    bool has_frame() const {
        // Seven bytes are needed before the length can be trusted. For example, a length of 1
        // needs 8 bytes in rx.
        return rx.size() >= 7 && rx.size() >= qFromLittleEndian<quint16>(rx.constData()) + 7;
    }

    QTcpSocket socket;
    QByteArray rx;
};
