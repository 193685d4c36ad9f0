/*
 * Gives a QTcpSocket-like TCP socket that sends and receives through raw system calls on its own
 * descriptor. A literal IPv4 or IPv6 address that the proxy settings let through is connected
 * directly and without blocking; any other host is opened by a QTcpSocket (opener_), whose
 * descriptor is duplicated once it connects. Both paths end in adopt, which sets up the read and
 * write notifiers. Outgoing bytes wait in unsent_ or in a borrowed range (lent_) until writable
 * sends them. Errors and ends are reported with the codes and texts QTcpSocket gives. generation_
 * is bumped by abort, so code that emits a signal can tell when a handler aborted or reconnected.
 */
#include "protocol/tq_socket.h"

#include "protocol/direct_notifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QNetworkProxy>
#include <QPair>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimerEvent>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The texts QTcpSocket gives for the same conditions, translated the way it translates them
// (under the contexts Qt's own translation files keep them in).
QString remote_closed_text() {
    // The context and text match Qt's own, so Qt's translation files translate them.
    static const char context[] = "QNativeSocketEngine";
    static const char text[] = "The remote host closed the connection";
    return QCoreApplication::translate(context, text);
}

QString timed_out_text() {
    static const char context[] = "QAbstractSocket";
    static const char text[] = "Connection timed out";
    return QCoreApplication::translate(context, text);
}

// The code and text QTcpSocket reports for a failed attempt that ended with `err`; false for
// a reason left to QTcpSocket itself.
bool connect_error(int err, QAbstractSocket::SocketError& code, QString& text) {
    // Only these three errnos get a code and text here; any other failure of a direct attempt is
    // retried through QTcpSocket.
    static const char context[] = "QNativeSocketEngine";
    switch (err) {
    case ECONNREFUSED:
        code = QAbstractSocket::ConnectionRefusedError;
        text = QCoreApplication::translate(context, "Connection refused");
        return true;
    case EHOSTUNREACH:
        code = QAbstractSocket::NetworkError;
        text = QCoreApplication::translate(context, "Host unreachable");
        return true;
    case ENETUNREACH:
        code = QAbstractSocket::NetworkError;
        text = QCoreApplication::translate(context, "Network unreachable");
        return true;
    default:
        return false;
    }
}

// A QTcpSocket to host:port would connect without a proxy: the first proxy the application's
// (by default the system's) settings give it that can carry a TCP connection is "none".
// Asked once per server: the question costs as much as opening the connection.
bool without_proxy(const QString& host, quint16 port) {
    // The cache is shared by every instance and guarded by a mutex, and holds one answer for each
    // host and port pair.
    static QMutex mutex;
    static QHash<QPair<QString, quint16>, bool> known;
    const QMutexLocker lock(&mutex);
    const auto key = qMakePair(host, port);
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    bool direct = false;
    const QNetworkProxyQuery query(host, port, QString(), QNetworkProxyQuery::TcpSocket);
    // Only the first proxy able to tunnel TCP decides; when none is listed the answer is false and
    // QTcpSocket opens the connection.
    for (const QNetworkProxy& p : QNetworkProxyFactory::proxyForQuery(query))
        if (p.capabilities() & QNetworkProxy::TunnelingCapability) {
            direct = p.type() == QNetworkProxy::NoProxy;
            break;
        }
    known.insert(key, direct);
    return direct;
}

QString not_connected_text() {
    static const char context[] = "QAbstractSocket";
    static const char text[] = "Socket is not connected";
    return QCoreApplication::translate(context, text);
}

} // namespace

// Bounds a direct attempt; when the timer fires first, the attempt ends with SocketTimeoutError.
int Tq_socket::connect_limit_ms = 30000;

Tq_socket::Tq_socket(QObject* parent)
    : QObject(parent) {}

Tq_socket::~Tq_socket() {
    // Blocks signals, so destroying an open socket emits no disconnected.
    const QSignalBlocker quiet(this);
    abort();
}

void Tq_socket::connectToHost(const QString& host, quint16 port) {
    {
        // A previous connection is dropped without signals, so its disconnected never reaches the
        // new attempt's handlers.
        const QSignalBlocker quiet(this);
        abort();
    }
    error_code_ = QAbstractSocket::UnknownSocketError;
    error_text_.clear();
    // false means the direct path was not taken at all, so QTcpSocket opens the connection
    // instead.
    if (!connect_directly(host, port))
        open_with_qt(host, port);
}

void Tq_socket::open_with_qt(const QString& host, quint16 port) {
    opener_ = new QTcpSocket(this);
    connect(opener_, &QTcpSocket::connected, this, &Tq_socket::opener_connected);
    connect(opener_, &QTcpSocket::errorOccurred, this, &Tq_socket::opener_error);
    opener_->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Returns true when the connection is made or pending on a descriptor of its own; false hands the
// host to QTcpSocket.
bool Tq_socket::connect_directly(const QString& host, quint16 port) {
    sockaddr_storage address{};
    socklen_t length = 0;
    const QByteArray name = host.toLatin1();
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, name.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, name.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        return false; // a name to look up
    }
    // Checked only after the host parsed as an address, so a host name never costs a proxy query
    // here.
    if (!without_proxy(host, port))
        return false;
    const int d = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d < 0)
        return false; // QTcpSocket meets the same and says it its way
    // As a QTcpSocket's: urgent data stays in the stream. Every message is written whole;
    // without Nagle's algorithm off an upload's file bytes would wait behind its header for
    // the server's delayed acknowledgement (40 ms or more each).
    const int on = 1;
    ::setsockopt(d, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    ::setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(d, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        // Connected at once, as can happen on a local address; the local port is then taken from
        // getsockname.
        adopt(d, 0);
        return true;
    }
    // A pending attempt (EINPROGRESS, or EINTR, which lets it go on) is watched; any other error
    // closes the descriptor and falls back to QTcpSocket.
    if (errno != EINPROGRESS && errno != EINTR) {
        ::close(d);
        return false;
    }
    connecting_fd_ = d;
    host_ = host;
    port_ = port;
    // The descriptor becomes writable when the attempt ends either way; connect_ready reads the
    // outcome, and the timer bounds the wait.
    connect_notifier_ =
        new Direct_notifier(d, QSocketNotifier::Write, this, &call<&Tq_socket::connect_ready>, this);
    connect_timer_ = startTimer(connect_limit_ms, Qt::CoarseTimer);
    return true;
}

// close_descriptor is false when the descriptor goes on as the connection.
void Tq_socket::stop_connecting(bool close_descriptor) {
    delete connect_notifier_;
    connect_notifier_ = nullptr;
    if (connect_timer_) {
        killTimer(connect_timer_);
        connect_timer_ = 0;
    }
    if (close_descriptor)
        ::close(connecting_fd_);
    connecting_fd_ = -1;
}

void Tq_socket::connect_ready() {
    int err = 0;
    socklen_t size = sizeof err;
    // SO_ERROR holds the outcome of the attempt; if it cannot be read, errno stands in for it.
    if (::getsockopt(connecting_fd_, SOL_SOCKET, SO_ERROR, &err, &size) != 0)
        err = errno;
    // The attempt is still running, so the wake-up is ignored and the notifier stays on.
    if (err == EINPROGRESS || err == EALREADY || err == EINTR)
        return;
    const int d = connecting_fd_;
    if (err == 0) {
        // The attempt's notifier goes on as the connection's write notifier.
        Direct_notifier* n = connect_notifier_;
        // Cleared before stop_connecting so the notifier is kept rather than deleted.
        connect_notifier_ = nullptr;
        stop_connecting(false);
        return adopt(d, 0, n);
    }
    stop_connecting();
    QAbstractSocket::SocketError code;
    QString text;
    if (!connect_error(err, code, text))
        return open_with_qt(host_, port_);
    error_code_ = code;
    error_text_ = text;
    emit errorOccurred(code);
}

void Tq_socket::timerEvent(QTimerEvent* event) {
    // Other timers belong to the base class.
    if (event->timerId() != connect_timer_)
        return QObject::timerEvent(event);
    stop_connecting();
    error_code_ = QAbstractSocket::SocketTimeoutError;
    error_text_ = timed_out_text();
    emit errorOccurred(error_code_);
}

void Tq_socket::adopt(int d, quint16 local_port, Direct_notifier* write_notifier) {
    // A local port of 0 means the caller does not know it yet, so it is read from the descriptor.
    if (local_port == 0) {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (::getsockname(d, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            local_port =
                ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    local_port_ = local_port;
    fd_ = d;
    // Resets the per-connection state left by any earlier connection.
    closing_ = false;
    ended_ = false;
    written_ = 0;
    // The read notifier first: the descriptor stays watched, and the write notifier's change
    // is one change of what is watched.
    read_notifier_ = new Direct_notifier(fd_, QSocketNotifier::Read, this, &call<&Tq_socket::readable>, this);
    if (write_notifier) {
        // A reused notifier is switched off and redirected to writable, so nothing is sent before
        // there is data.
        write_notifier->setEnabled(false);
        write_notifier->set_call(&call<&Tq_socket::writable>);
        write_notifier_ = write_notifier;
    } else {
        write_notifier_ =
            new Direct_notifier(fd_, QSocketNotifier::Write, this, &call<&Tq_socket::writable>, this);
        write_notifier_->setEnabled(false);
    }
    // Matches the write notifier, which is off on both paths; set_write_watch relies on this flag
    // to change it.
    watching_ = false;
    emit connected();
}

void Tq_socket::drop_opener() {
    if (!opener_)
        return;
    QTcpSocket* o = opener_;
    opener_ = nullptr;
    // Disconnected and blocked first, so the aborting QTcpSocket can call none of this object's
    // slots.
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
    const int d = ::fcntl(int(opener_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (d < 0) {
        const int err = errno;
        // Running out of descriptors maps to SocketResourceError; any other errno maps to
        // UnknownSocketError.
        return opener_error(err == EMFILE || err == ENFILE ? QAbstractSocket::SocketResourceError
                                                           : QAbstractSocket::UnknownSocketError);
    }
    // Nagle's algorithm off, as on a connection opened directly.
    const int on = 1;
    ::setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Read before drop_opener, which aborts the QTcpSocket.
    const quint16 local_port = opener_->localPort();
    drop_opener();
    adopt(d, local_port);
}

void Tq_socket::opener_error(QAbstractSocket::SocketError code) {
    error_code_ = code;
    // The text is taken before drop_opener discards the QTcpSocket.
    error_text_ = opener_ ? opener_->errorString() : QString();
    drop_opener();
    emit errorOccurred(code);
}

void Tq_socket::close_descriptor() {
    delete read_notifier_;
    read_notifier_ = nullptr;
    delete write_notifier_;
    write_notifier_ = nullptr;
    watching_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Swapping with an empty vector releases the buffer's memory, which clear would keep.
    std::vector<char>().swap(unsent_);
    unsent_at_ = 0;
    lent_ = nullptr;
    lent_size_ = 0;
    closing_ = false;
    ended_ = false;
    written_ = 0;
}

void Tq_socket::abort() {
    // Handlers still on the stack see the changed generation and stop touching this object.
    ++generation_;
    drop_opener();
    if (connecting_fd_ >= 0)
        stop_connecting();
    const bool was_open = fd_ >= 0;
    close_descriptor();
    // disconnected is emitted only when a connection was open, not for a pending attempt.
    if (was_open)
        emit disconnected();
}

void Tq_socket::disconnectFromHost() {
    if (opener_ || connecting_fd_ >= 0)
        return abort();
    if (fd_ < 0 || closing_)
        return;
    if (read_notifier_)
        read_notifier_->setEnabled(false);
    if (bytesToWrite() > 0) {
        // writable closes the descriptor and emits disconnected once every queued byte is sent.
        closing_ = true;
        return set_write_watch(true);
    }
    close_descriptor();
    emit disconnected();
}

bool Tq_socket::setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value) {
    // While QTcpSocket is opening, the option goes to it and the result is true whatever it did.
    if (opener_)
        return opener_->setSocketOption(option, value), true;
    const int d = fd_ >= 0 ? fd_ : connecting_fd_;
    if (d < 0)
        return false;
    int v = value.toInt();
    // Only the two buffer sizes are applied to the descriptor; any other option gives false.
    switch (option) {
    case QAbstractSocket::SendBufferSizeSocketOption:
        return ::setsockopt(d, SOL_SOCKET, SO_SNDBUF, &v, sizeof v) == 0;
    case QAbstractSocket::ReceiveBufferSizeSocketOption:
        return ::setsockopt(d, SOL_SOCKET, SO_RCVBUF, &v, sizeof v) == 0;
    default:
        return false;
    }
}

void Tq_socket::set_write_watch(bool on) {
    // The notifier is touched only on a real change, which watching_ tracks.
    if (write_notifier_ && watching_ != on) {
        watching_ = on;
        write_notifier_->setEnabled(on);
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
    if (fd_ < 0 || closing_ || ended_) {
        error_code_ = QAbstractSocket::UnknownSocketError;
        error_text_ = not_connected_text();
        return -1;
    }
    if (count > 0) {
        // Bytes are copied into unsent_ and sent from writable; the caller may reuse its buffer at
        // once.
        keep(data, count);
        set_write_watch(true);
    }
    return count;
}

qint64 Tq_socket::write_now(const char* data, qint64 count) {
    if (fd_ < 0 || closing_ || ended_) {
        error_code_ = QAbstractSocket::UnknownSocketError;
        error_text_ = not_connected_text();
        return -1;
    }
    if (count <= 0)
        return 0;
    qint64 taken = 0;
    // Sends at once only when nothing is queued, so these bytes never overtake earlier ones.
    if (bytesToWrite() == 0) {
        while (taken < count) {
            const ssize_t n = ::send(fd_, data + taken, size_t(count - taken), MSG_NOSIGNAL);
            if (n > 0) {
                taken += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // Reported from the next round, as a buffered socket reports it.
                errno_error(errno, true, end_code_, end_text_);
                ended_ = true;
                set_write_watch(true);
                // The whole count is reported as taken, as a buffered write would report it.
                return count;
            }
            break;
        }
    }
    if (taken < count) {
        keep(data + taken, count - taken);
        set_write_watch(true);
    }
    // Bytes sent here join the next bytesWritten report made by writable.
    written_ += taken;
    return count;
}

qint64 Tq_socket::write_lent(const char* data, qint64 count) {
    if (fd_ < 0 || closing_ || ended_) {
        error_code_ = QAbstractSocket::UnknownSocketError;
        error_text_ = not_connected_text();
        return -1;
    }
    if (count <= 0)
        return 0;
    // The data is not copied; the stored pointer is read until writable has sent it all, so the
    // caller must keep it unchanged until then.
    if (bytesToWrite() == 0) {
        lent_ = data;
        lent_size_ = size_t(count);
    } else if (unsent_at_ == unsent_.size() && lent_ && lent_ + lent_size_ == data) {
        lent_size_ += size_t(count); // the next bytes of the same data
    } else {
        // Anything else is copied behind the queue, which keeps the bytes in order.
        keep(data, count);
    }
    set_write_watch(true);
    return count;
}

void Tq_socket::keep(const char* data, qint64 count) {
    // Drops the bytes already sent before appending, so unsent_ holds only what is still to go.
    if (unsent_at_ > 0) {
        unsent_.erase(unsent_.begin(), unsent_.begin() + std::ptrdiff_t(unsent_at_));
        unsent_at_ = 0;
    }
    unsent_.insert(unsent_.end(), data, data + count);
}

// Hands the count of bytes sent by write_now to the caller and clears it, so writable will not
// report them again.
qint64 Tq_socket::take_written() {
    const qint64 w = written_;
    written_ = 0;
    return w;
}

void Tq_socket::report_written() {
    // Turns the write watch on, so the next writable round emits bytesWritten for these bytes.
    if (written_ > 0)
        set_write_watch(true);
}

qint64 Tq_socket::read(char* data, qint64 count) {
    if (fd_ < 0 || ended_ || count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(count));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        // No data right now is 0, as with an open socket that has nothing to read.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n == 0) {
            // A read of 0 bytes is the peer closing the connection.
            end_code_ = QAbstractSocket::RemoteHostClosedError;
            end_text_ = remote_closed_text();
        } else {
            errno_error(errno, false, end_code_, end_text_);
        }
        // The end is recorded rather than reported here, so the caller's read returns normally and
        // the socket fails from an event-loop round.
        ended_ = true;
        if (read_notifier_)
            read_notifier_->setEnabled(false);
        // Outside readyRead, the end is reported from the next round.
        if (!in_read_)
            set_write_watch(true);
        return 0;
    }
}

void Tq_socket::readable() {
    if (fd_ < 0)
        return;
    // Any handler may abort or reconnect; a changed generation means this connection is gone and
    // nothing more is done with it.
    const uint32_t g = generation_;
    in_read_ = true;
    if (reader_) {
        // reader_ gets the first call, ahead of the readyRead receivers.
        reader_->socket_readable();
        if (g != generation_) {
            in_read_ = false;
            return;
        }
    }
    // readyRead is emitted only while someone is connected to it, as counted by connectNotify.
    if (read_receivers_ > 0)
        emit readyRead();
    in_read_ = false;
    if (g != generation_)
        return;
    // An end found by a read during the handlers is reported now, after they have returned.
    if (ended_ && fd_ >= 0)
        fail(end_code_, end_text_);
}

void Tq_socket::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Tq_socket::readyRead))
        ++read_receivers_;
}

void Tq_socket::disconnectNotify(const QMetaMethod& signal) {
    // An invalid method: every connection of the object went at once.
    if (!signal.isValid())
        read_receivers_ = 0;
    else if (signal == QMetaMethod::fromSignal(&Tq_socket::readyRead) && read_receivers_ > 0)
        --read_receivers_;
}

void Tq_socket::writable() {
    if (fd_ < 0)
        return;
    if (ended_)
        return fail(end_code_, end_text_);
    // The count includes bytes sent by write_now since the last report.
    qint64 report = written_;
    written_ = 0;
    // The borrowed range goes first; unsent_ holds only bytes queued after it.
    while (lent_size_ > 0) {
        const ssize_t n = ::send(fd_, lent_, lent_size_, MSG_NOSIGNAL);
        if (n > 0) {
            lent_ += n;
            lent_size_ -= size_t(n);
            report += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            errno_error(errno, true, end_code_, end_text_);
            return fail(end_code_, end_text_);
        }
        break;
    }
    // Copied bytes go only once the borrowed range is fully sent, which keeps the order.
    while (lent_size_ == 0 && unsent_at_ < unsent_.size()) {
        const ssize_t n = ::send(fd_, unsent_.data() + unsent_at_, unsent_.size() - unsent_at_, MSG_NOSIGNAL);
        if (n > 0) {
            unsent_at_ += size_t(n);
            report += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            errno_error(errno, true, end_code_, end_text_);
            return fail(end_code_, end_text_);
        }
        break;
    }
    if (lent_size_ == 0)
        lent_ = nullptr;
    const bool drained = lent_size_ == 0 && unsent_at_ == unsent_.size();
    if (drained) {
        // An empty queue gives back its memory, and the write watch stops unless a close is
        // waiting.
        std::vector<char>().swap(unsent_);
        unsent_at_ = 0;
        if (!closing_)
            set_write_watch(false);
    }
    // Taken before bytesWritten, whose handlers may abort or reconnect.
    const uint32_t g = generation_;
    if (report > 0)
        emit bytesWritten(report);
    if (g != generation_ || fd_ < 0)
        return;
    // A pending disconnectFromHost finishes once every queued byte has gone.
    if (closing_ && bytesToWrite() == 0) {
        close_descriptor();
        emit disconnected();
    }
}

void Tq_socket::fail(QAbstractSocket::SocketError code, const QString& text) {
    // errorOccurred comes first; disconnected follows only when no handler of it aborted or
    // reconnected in the meantime.
    const uint32_t g = generation_;
    error_code_ = code;
    error_text_ = text;
    close_descriptor();
    emit errorOccurred(code);
    if (g == generation_)
        emit disconnected();
}
