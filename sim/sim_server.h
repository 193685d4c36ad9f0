#pragma once

#include "sim/scenario.h"
#include "sim/sim.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <vector>

class QTcpServer;
class Sim_connection;

// One simulated relay server: its listener, its connections and the record of its devices.
class Sim_server : public QObject {
    Q_OBJECT
public:
    Sim_server(Sim& sim, int index, const sim::Server_scenario& scenario);
    ~Sim_server() override;

    // Listens (or, for an unreachable server, takes a free port and lets it go).
    bool open(const QString& host, QString& error);
    void close_all();

    Sim& sim;
    const int index;
    const sim::Server_scenario& scenario;
    quint16 port = 0;
    Sim_counters counters;
    QHash<quint64, Sim_device> devices;

    Sim_device& touch(quint64 imei) { return devices[imei]; }
    // The payload of the list message that starts at device `from`: made once when the server
    // is set up for lists of up to list_cache_limit devices (a real server has its list at
    // hand; formatting it anew for every request would make the simulator, not the client,
    // what a check of many servers measures), made on the spot for longer lists.
    QByteArray list_payload(quint64 from, int count) const;
    static constexpr quint64 list_cache_limit = 100000;
    void connection_gone(Sim_connection* c);

private:
    void on_new_connection();

    QTcpServer* listener = nullptr;
    int held_fd = -1; // an unreachable server's port, bound and not listening
    QSet<Sim_connection*> connections;
    std::vector<QByteArray> list_messages; // the list's payloads, 1000 devices each
};
