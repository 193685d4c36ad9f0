/*
 * Runs one simulated relay server. open() makes the socket itself so the listen backlog can be
 * SOMAXCONN, then hands the descriptor to a QTcpServer; for an unreachable scenario it only binds
 * and holds the descriptor until close_all or destruction. Each accepted socket becomes a
 * Sim_connection kept in a set, with counters for accepted, open and peak open connections;
 * connection_gone takes one out again. The constructor prepares the device list payloads in blocks
 * of 1000 when the list is small enough, and list_payload reuses a block only when a request
 * matches it exactly.
 */
#include "sim/sim_server.h"

#include "sim/sim_connection.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

Sim_server::Sim_server(Sim& s, int i, const sim::Server_scenario& sc)
    : QObject(&s)
    , sim(s)
    , index(i)
    , scenario(sc) {
    const sim::Enumeration& e = scenario.enumeration;
    const quint64 total = e.size();
    if (total > list_cache_limit)
        return;
    // The `from == 0` test makes an empty list still get one payload with count 0. For 2500
    // devices the blocks start at 0, 1000 and 2000 and hold 1000, 1000 and 500 entries.
    for (quint64 from = 0; from < total || from == 0; from += 1000)
        list_messages.push_back(
            e.list_payload(from, static_cast<int>(std::min<quint64>(1000, total - from))));
}

QByteArray Sim_server::list_payload(quint64 from, int count) const {
    const size_t message = static_cast<size_t>(from / 1000);
    // A block is reused only for a request that starts on a multiple of 1000 and whose length
    // matches the block (2 bytes plus 57 per device). For example, from 2000 with count 500 takes
    // block 2; a shorter count falls through and is formatted anew.
    if (from % 1000 == 0 && message < list_messages.size() && list_messages[message].size() == 2 + 57 * count)
        return list_messages[message];
    return scenario.enumeration.list_payload(from, count);
}

Sim_server::~Sim_server() {
    if (held_fd >= 0)
        ::close(held_fd);
}

namespace {

// A socket bound to host:port. QTcpServer in Qt 5 listens with a backlog of 50, too short for
// a thousand clients connecting at once, so the socket is made here.
int bound_socket(const QHostAddress& address, quint16 port, bool reuse, QString& error) {
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    // Only the listening socket sets SO_REUSEADDR; the held, unreachable port is bound without it.
    if (reuse) {
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_storage sa{};
    socklen_t length;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        // toIPv4Address gives host byte order, hence htonl.
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0) {
        error = QStringLiteral("cannot bind %1:%2: %3")
                    .arg(address.toString())
                    .arg(port)
                    .arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the bound port, which is the kernel's choice when the scenario asks for port 0; gives
// 0 if getsockname fails.
quint16 local_port(int fd) {
    sockaddr_storage sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

} // namespace

bool Sim_server::open(const QString& host, QString& error) {
    QHostAddress address;
    // setAddress accepts only numeric addresses, so the name "localhost" is mapped to loopback
    // here.
    if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host)) {
        error = QStringLiteral("%1: not an IP address").arg(host);
        return false;
    }
    QString why;
    if (scenario.unreachable) {
        // Bound but not listening: connecting is refused, and while the simulator runs no
        // other program can take the port.
        held_fd = bound_socket(address, scenario.port, false, why);
        if (held_fd < 0) {
            error = scenario.name % QLatin1String(": ") % why;
            return false;
        }
        port = local_port(held_fd);
        return true;
    }
    const int fd = bound_socket(address, scenario.port, true, why);
    if (fd < 0) {
        error = scenario.name % QLatin1String(": ") % why;
        return false;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        error = QStringLiteral("%1: listen: %2").arg(scenario.name, QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return false;
    }
    listener = new QTcpServer(this);
    // Keeps Qt's own queue of accepted sockets from capping a burst of clients that the kernel
    // backlog already let in.
    listener->setMaxPendingConnections(1 << 20);
    // On failure the QTcpServer has not taken the descriptor, so it is closed here.
    if (!listener->setSocketDescriptor(fd)) {
        error = QStringLiteral("%1: %2").arg(scenario.name, listener->errorString());
        ::close(fd);
        return false;
    }
    port = local_port(fd);
    connect(listener, &QTcpServer::newConnection, this, &Sim_server::on_new_connection);
    return true;
}

void Sim_server::on_new_connection() {
    // Drains every pending socket, since one signal may stand for several connections.
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        ++counters.accepted;
        ++counters.open;
        if (counters.open > counters.max_open)
            counters.max_open = counters.open;
        auto* c = new Sim_connection(*this, socket);
        connections.insert(c);
        // close_first counts over the server's whole life: only the first N accepted connections
        // are closed at once.
        if (counters.accepted <= scenario.close_first)
            c->close_at_accept();
    }
}

void Sim_server::connection_gone(Sim_connection* c) {
    connections.remove(c);
    --counters.open;
    emit sim.connection_closed(index);
}

void Sim_server::close_all() {
    if (listener)
        listener->close();
    // Iterates over a copy, because closing a connection can call connection_gone, which removes
    // it from the set.
    const QSet<Sim_connection*> all = connections;
    for (Sim_connection* c : all)
        c->close_on_stop();
    if (held_fd >= 0) {
        ::close(held_fd);
        // Reset so the destructor does not close the descriptor a second time.
        held_fd = -1;
    }
}
