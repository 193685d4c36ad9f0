#include "protocol/tq_socket.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket notifier that calls its owner directly instead of through a signal.
class Direct_notifier : public QSocketNotifier {
public:
    using Callback = void (Tq_socket::*)();
    Direct_notifier(qintptr fd, Type type, Tq_socket* owner, Callback callback)
        : QSocketNotifier(fd, type, owner)
        , owner(owner)
        , callback(callback) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::SockAct || e->type() == QEvent::SockClose) {
            (owner->*callback)();
            return true;
        }
        return QSocketNotifier::event(e);
    }

private:
    Tq_socket* owner;
    Callback callback;
};

// The texts QTcpSocket gives for the same conditions, translated the way it translates them
// (under the contexts Qt's own translation files keep them in).
QString remote_closed_text() {
    static const char context[] = "QNativeSocketEngine";
    static const char text[] = "The remote host closed the connection";
    return QCoreApplication::translate(context, text);
}

QString not_connected_text() {
    static const char context[] = "QAbstractSocket";
    static const char text[] = "Socket is not connected";
    return QCoreApplication::translate(context, text);
}

} // namespace

Tq_socket::Tq_socket(QObject* parent)
    : QObject(parent) {}

Tq_socket::~Tq_socket() {
    const QSignalBlocker quiet(this);
    abort();
}

void Tq_socket::connectToHost(const QString& host, quint16 port) {
    {
        const QSignalBlocker quiet(this);
        abort();
    }
    error_code = QAbstractSocket::UnknownSocketError;
    error_text.clear();
    opener = new QTcpSocket(this);
    connect(opener, &QTcpSocket::connected, this, &Tq_socket::opener_connected);
    connect(opener, &QTcpSocket::errorOccurred, this, &Tq_socket::opener_error);
    opener->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Tq_socket::drop_opener() {
    if (!opener)
        return;
    QTcpSocket* o = opener;
    opener = nullptr;
    QObject::disconnect(o, nullptr, this, nullptr);
    {
        const QSignalBlocker quiet(o);
        o->abort();
    }
    // It may be the sender of the signal being handled.
    o->deleteLater();
}

void Tq_socket::opener_connected() {
    // The connection lives on in a duplicate of the descriptor when the QTcpSocket closes its own.
    const int d = ::fcntl(int(opener->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (d < 0) {
        const int err = errno;
        return opener_error(err == EMFILE || err == ENFILE ? QAbstractSocket::SocketResourceError
                                                           : QAbstractSocket::UnknownSocketError);
    }
    // Every message is written whole; without this an upload's file bytes would wait behind
    // its header for the server's delayed acknowledgement (40 ms or more each).
    const int on = 1;
    ::setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    local_port = opener->localPort();
    drop_opener();
    fd = d;
    closing = false;
    ended = false;
    written = 0;
    read_notifier = new Direct_notifier(fd, QSocketNotifier::Read, this, &Tq_socket::readable);
    write_notifier = new Direct_notifier(fd, QSocketNotifier::Write, this, &Tq_socket::writable);
    write_notifier->setEnabled(false);
    watching = false;
    emit connected();
}

void Tq_socket::opener_error(QAbstractSocket::SocketError code) {
    error_code = code;
    error_text = opener ? opener->errorString() : QString();
    drop_opener();
    emit errorOccurred(code);
}

void Tq_socket::close_descriptor() {
    delete read_notifier;
    read_notifier = nullptr;
    delete write_notifier;
    write_notifier = nullptr;
    watching = false;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    std::vector<char>().swap(unsent);
    unsent_at = 0;
    lent = nullptr;
    lent_size = 0;
    closing = false;
    ended = false;
    written = 0;
}

void Tq_socket::abort() {
    ++generation;
    drop_opener();
    const bool was_open = fd >= 0;
    close_descriptor();
    if (was_open)
        emit disconnected();
}

void Tq_socket::disconnectFromHost() {
    if (opener)
        return abort();
    if (fd < 0 || closing)
        return;
    if (read_notifier)
        read_notifier->setEnabled(false);
    if (bytesToWrite() > 0) {
        closing = true;
        return set_write_watch(true);
    }
    close_descriptor();
    emit disconnected();
}

bool Tq_socket::setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value) {
    if (opener)
        return opener->setSocketOption(option, value), true;
    if (fd < 0)
        return false;
    int v = value.toInt();
    switch (option) {
    case QAbstractSocket::SendBufferSizeSocketOption:
        return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, sizeof v) == 0;
    case QAbstractSocket::ReceiveBufferSizeSocketOption:
        return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &v, sizeof v) == 0;
    default:
        return false;
    }
}

void Tq_socket::set_write_watch(bool on) {
    if (write_notifier && watching != on) {
        watching = on;
        write_notifier->setEnabled(on);
    }
}

void Tq_socket::errno_error(int err, bool writing, QAbstractSocket::SocketError& code, QString& text) const {
    // As QTcpSocket: a reset (or, when writing, a closed pipe) is the peer closing the connection.
    if (err == ECONNRESET || (writing && err == EPIPE)) {
        code = QAbstractSocket::RemoteHostClosedError;
        text = remote_closed_text();
        return;
    }
    code = QAbstractSocket::NetworkError;
    text = qt_error_string(err);
}

qint64 Tq_socket::write(const char* data, qint64 count) {
    if (fd < 0 || closing || ended) {
        error_code = QAbstractSocket::UnknownSocketError;
        error_text = not_connected_text();
        return -1;
    }
    if (count > 0) {
        keep(data, count);
        set_write_watch(true);
    }
    return count;
}

qint64 Tq_socket::write_now(const char* data, qint64 count) {
    if (fd < 0 || closing || ended) {
        error_code = QAbstractSocket::UnknownSocketError;
        error_text = not_connected_text();
        return -1;
    }
    if (count <= 0)
        return 0;
    qint64 taken = 0;
    if (bytesToWrite() == 0) {
        while (taken < count) {
            const ssize_t n = ::send(fd, data + taken, size_t(count - taken), MSG_NOSIGNAL);
            if (n > 0) {
                taken += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // Reported from the next round, as a buffered socket reports it.
                errno_error(errno, true, end_code, end_text);
                ended = true;
                set_write_watch(true);
                return count;
            }
            break;
        }
    }
    if (taken < count) {
        keep(data + taken, count - taken);
        set_write_watch(true);
    }
    written += taken;
    return count;
}

qint64 Tq_socket::write_lent(const char* data, qint64 count) {
    if (fd < 0 || closing || ended) {
        error_code = QAbstractSocket::UnknownSocketError;
        error_text = not_connected_text();
        return -1;
    }
    if (count <= 0)
        return 0;
    if (bytesToWrite() == 0) {
        lent = data;
        lent_size = size_t(count);
    } else if (unsent_at == unsent.size() && lent && lent + lent_size == data) {
        lent_size += size_t(count); // the next bytes of the same data
    } else {
        keep(data, count);
    }
    set_write_watch(true);
    return count;
}

void Tq_socket::keep(const char* data, qint64 count) {
    if (unsent_at > 0) {
        unsent.erase(unsent.begin(), unsent.begin() + std::ptrdiff_t(unsent_at));
        unsent_at = 0;
    }
    unsent.insert(unsent.end(), data, data + count);
}

qint64 Tq_socket::take_written() {
    const qint64 w = written;
    written = 0;
    return w;
}

void Tq_socket::report_written() {
    if (written > 0)
        set_write_watch(true);
}

qint64 Tq_socket::read(char* data, qint64 count) {
    if (fd < 0 || ended || count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(count));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n == 0) {
            end_code = QAbstractSocket::RemoteHostClosedError;
            end_text = remote_closed_text();
        } else {
            errno_error(errno, false, end_code, end_text);
        }
        ended = true;
        if (read_notifier)
            read_notifier->setEnabled(false);
        // Outside readyRead, the end is reported from the next round.
        if (!in_read)
            set_write_watch(true);
        return 0;
    }
}

void Tq_socket::readable() {
    if (fd < 0)
        return;
    const uint32_t g = generation;
    in_read = true;
    emit readyRead();
    in_read = false;
    if (g != generation)
        return;
    if (ended && fd >= 0)
        fail(end_code, end_text);
}

void Tq_socket::writable() {
    if (fd < 0)
        return;
    if (ended)
        return fail(end_code, end_text);
    qint64 report = written;
    written = 0;
    while (lent_size > 0) {
        const ssize_t n = ::send(fd, lent, lent_size, MSG_NOSIGNAL);
        if (n > 0) {
            lent += n;
            lent_size -= size_t(n);
            report += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            errno_error(errno, true, end_code, end_text);
            return fail(end_code, end_text);
        }
        break;
    }
    while (lent_size == 0 && unsent_at < unsent.size()) {
        const ssize_t n = ::send(fd, unsent.data() + unsent_at, unsent.size() - unsent_at, MSG_NOSIGNAL);
        if (n > 0) {
            unsent_at += size_t(n);
            report += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            errno_error(errno, true, end_code, end_text);
            return fail(end_code, end_text);
        }
        break;
    }
    if (lent_size == 0)
        lent = nullptr;
    const bool drained = lent_size == 0 && unsent_at == unsent.size();
    if (drained) {
        std::vector<char>().swap(unsent);
        unsent_at = 0;
        if (!closing)
            set_write_watch(false);
    }
    const uint32_t g = generation;
    if (report > 0)
        emit bytesWritten(report);
    if (g != generation || fd < 0)
        return;
    if (closing && bytesToWrite() == 0) {
        close_descriptor();
        emit disconnected();
    }
}

void Tq_socket::fail(QAbstractSocket::SocketError code, const QString& text) {
    const uint32_t g = generation;
    error_code = code;
    error_text = text;
    close_descriptor();
    emit errorOccurred(code);
    if (g == generation)
        emit disconnected();
}
