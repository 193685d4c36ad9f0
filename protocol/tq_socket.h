#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

class QSocketNotifier;
class Direct_notifier;
class QTcpSocket;
class QTimerEvent;

// The protocol client's TCP connection: the signals and error codes of QTcpSocket, with
// reads and writes made straight on the descriptor.
//
// A numeric address (IPv4 or IPv6) is connected to here: a non-blocking connect() and a
// write notifier, as QTcpSocket does it but without its objects, which over thousands of
// connections cost as much as the devices' exchanges. A refused, unreachable or timed-out
// attempt is reported with QTcpSocket's code and text; any other failure, a host name, or a
// proxy in the application's or system's settings leaves the attempt to a QTcpSocket (name
// lookup, the connection attempt, every error code and text of a failed attempt), whose
// descriptor is taken over once the connection is up. From then on a read is one read() of
// the kernel's bytes into the caller's buffer and a write goes to the kernel at once; only
// what the kernel does not take is kept (copied) until the descriptor is writable again.
// Signals:
// - connected(): the connection is up;
// - readyRead(): bytes (or the end of the connection) wait; read() until it returns less
//   than asked;
// - bytesWritten(n): n bytes reached the kernel that take_written() has not collected;
// - errorOccurred(code), then disconnected() unless abort() was called meanwhile: the
//   connection broke (the peer closed it: RemoteHostClosedError), or opening failed;
// - disconnected(): also when a graceful close has sent every byte, or on abort() of an
//   open connection.
// Everything runs from QSocketNotifier activations and a timer, so any event dispatcher
// serves it.
//
// The socket's own client reads through Tq_socket_reader instead of readyRead(): a signal
// for each read costs about a twentieth of a whole run's CPU. readyRead() still reaches
// whoever connects to it; the reader is called even while the socket's signals are blocked
// (they are blocked only around abort(), which runs no events).
class Tq_socket_reader {
public:
    // What readyRead() says: bytes (or the end of the connection) wait.
    virtual void socket_readable() = 0;

protected:
    ~Tq_socket_reader() = default;
};

class Tq_socket : public QObject {
    Q_OBJECT
public:
    explicit Tq_socket(QObject* parent = nullptr);
    ~Tq_socket() override;

    void connectToHost(const QString& host, quint16 port);
    // How long a direct attempt may go unanswered before it fails with SocketTimeoutError, as a
    // QTcpSocket's does: 30 seconds. Tests shorten it.
    static int connect_limit_ms;
    // Hands bytes over: they are kept (copied) and sent from the next round on, as the
    // descriptor becomes writable; bytesWritten reports them. Returns `count`, or -1 without
    // an open connection.
    qint64 write(const char* data, qint64 count);
    // The same, but the kernel takes what it can at once; only the rest is kept.
    qint64 write_now(const char* data, qint64 count);
    // As write(), without a copy: the bytes must stay where they are until bytesWritten has
    // reported them (or the connection has ended).
    qint64 write_lent(const char* data, qint64 count);
    // The bytes the kernel took inside write_now() since the last call; collecting them here
    // means no bytesWritten signal reports them.
    qint64 take_written();
    // Not collected: bytesWritten reports them from the next round.
    void report_written();
    // Up to `count` bytes; 0 when none wait now (or the connection ended: its signals follow).
    qint64 read(char* data, qint64 count);
    // Bytes handed over that the kernel has not taken yet.
    qint64 bytesToWrite() const { return qint64(lent_size_ + unsent_.size() - unsent_at_); }
    // Graceful close: once every kept byte is sent, the descriptor is closed and disconnected()
    // is emitted (at once when nothing is kept).
    void disconnectFromHost();
    // Closes at once, dropping what is kept; disconnected() only if the connection was up.
    void abort();
    bool setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value);
    // Called before readyRead() whenever bytes wait; null: none.
    void set_reader(Tq_socket_reader* reader) { reader_ = reader; }

    bool is_open() const { return fd_ >= 0; }
    // The connection's descriptor (Nagle's algorithm off), or -1.
    int descriptor() const { return fd_; }
    quint16 local_port() const { return local_port_; }
    QAbstractSocket::SocketError error() const { return error_code_; }
    QString error_string() const { return error_text_; }

signals:
    void connected();
    void bytesWritten(qint64 count);
    void readyRead();
    void errorOccurred(QAbstractSocket::SocketError code);
    void disconnected();

protected:
    void timerEvent(QTimerEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // The activation of a notifier: a call of `Method` on the socket.
    template <void (Tq_socket::*Method)()>
    static void call(void* socket) {
        (static_cast<Tq_socket*>(socket)->*Method)();
    }
    // Starts connecting to a numeric address; false when it is left to a QTcpSocket.
    bool connect_directly(const QString& host, quint16 port);
    void open_with_qt(const QString& host, quint16 port);
    void connect_ready();
    // Ends a direct attempt: its notifier and time limit go, and its descriptor is closed
    // unless the connection goes on over it.
    void stop_connecting(bool close_descriptor = true);
    // The connection on descriptor d is up: reads and writes go to it; connected() follows.
    // A local port of 0 is asked of the system; `write_notifier`, if any, is the descriptor's
    // enabled write notifier, taken over.
    void adopt(int d, quint16 local_port, Direct_notifier* write_notifier = nullptr);
    void opener_connected();
    void opener_error(QAbstractSocket::SocketError code);
    void opener_disconnected();
    void drop_opener();
    void readable();
    void writable();
    // The connection broke: closes, then errorOccurred and (unless aborted meanwhile) disconnected.
    void fail(QAbstractSocket::SocketError code, const QString& text);
    void close_descriptor();
    void keep(const char* data, qint64 count);
    void set_write_watch(bool on);
    void errno_error(int err, bool writing, QAbstractSocket::SocketError& code, QString& text) const;

    QTcpSocket* opener_ = nullptr;
    // A direct attempt under way: its descriptor, notifier and time limit, and where it goes.
    int connecting_fd_ = -1;
    Direct_notifier* connect_notifier_ = nullptr;
    int connect_timer_ = 0;
    QString host_;
    quint16 port_ = 0;
    QSocketNotifier* read_notifier_ = nullptr;
    QSocketNotifier* write_notifier_ = nullptr;
    int fd_ = -1;
    quint16 local_port_ = 0;
    bool closing_ = false;
    bool watching_ = false; // the write notifier is enabled
    bool ended_ = false;    // read() met the end or an error; reported after readyRead returns
    bool in_read_ = false;  // the reader or readyRead is being called
    Tq_socket_reader* reader_ = nullptr;
    int read_receivers_ = 0; // connections to readyRead
    uint32_t generation_ = 0;
    qint64 written_ = 0; // taken by the kernel in write(), not collected nor signalled yet
    QAbstractSocket::SocketError error_code_ = QAbstractSocket::UnknownSocketError;
    QString error_text_;
    QAbstractSocket::SocketError end_code_ = QAbstractSocket::UnknownSocketError;
    QString end_text_;
    const char* lent_ = nullptr; // lent bytes, sent before the kept ones
    size_t lent_size_ = 0;
    std::vector<char> unsent_; // kept bytes from unsent_at on
    size_t unsent_at_ = 0;
};
