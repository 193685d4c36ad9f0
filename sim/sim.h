#pragma once

#include "sim/scenario.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <vector>

// A simulated relay server farm for tests, benchmarks and demos: every server of a scenario
// listens on its own port, answers the wire protocol as a strict server, and records what the
// client did. Single-threaded and event-driven; nothing blocks.

class Sim_server;

// Live counters of one server.
struct Sim_counters {
    quint64 accepted = 0;
    quint64 open = 0;
    quint64 max_open = 0;
    quint64 closed_at_accept = 0;     // the first close_first connections
    quint64 closed_by_client = 0;     // the client closed with no exchange in progress
    quint64 lost_by_client = 0;       // the client closed in the middle of an exchange
    quint64 dropped_by_server = 0;    // a drop fault
    quint64 closed_on_violation = 0;  // the client broke the protocol
    quint64 closed_after_refusal = 0; // server login refused
    quint64 closed_on_stop = 0;
    quint64 logins_accepted = 0;
    quint64 logins_refused = 0;
    quint64 pings_sent = 0;
    quint64 pings_answered = 0;
    quint64 enumerations = 0;
    quint64 executed = 0; // command and file executions, all devices
    // Accepted firmware files the installation knows: trackers that came back with the new
    // version, that will never come back, that came back with the old one.
    quint64 installed = 0;
    quint64 never_returned = 0;
    quint64 reverted = 0;
    std::array<quint64, sim::stage_count> requests{};
    std::array<std::array<quint64, 256>, sim::stage_count> answers{};
    std::array<std::array<quint64, sim::fault_kind_count>, sim::stage_count> faults{};
};

// What one device went through. Kept only for devices a client asked for.
struct Sim_device {
    enum Last : quint8 { none, answer, fault, cancelled };
    quint32 attempts = 0;      // link requests
    quint32 executed = 0;      // successful command or file answers sent: the device acted
    qint64 first_link_ms = -1; // when its first link request arrived, ms since the simulator was made
    quint8 stage = 0;          // sim::Stage of the last outcome
    quint8 last = none;
    quint8 value = 0;       // the answer value, or the sim::Fault_kind
    bool installed = false; // runs the version of the firmware with CRC-32 installed_crc
    quint32 installed_crc = 0;
    qint64 away_until_ms = -1; // rebooting to install: offline until then (INT64_MAX: for good)
    // "command:1", "pin:drop", "file:cancelled" (a delayed answer the client did not wait for); "" if none.
    QString outcome() const;
};

struct Sim_violation {
    int server = -1;
    quint32 connection = 0; // 1-based, numbered over the whole simulator
    qint64 imei = -1;       // the device linked on that connection, or -1
    QString text;
};

class Sim : public QObject {
    Q_OBJECT
public:
    explicit Sim(QObject* parent = nullptr);
    ~Sim() override;

    // Reads the scenario (see sim/README.md). False with the reason in `error` on a bad scenario.
    bool load(const QJsonObject& scenario, QString* error = nullptr);
    bool load(const QByteArray& json, QString* error = nullptr);
    // Overrides the scenario's host; call before start().
    void set_host(const QString& host) { host_override = host; }

    // Opens every server; returns the port of each server in scenario order (for an unreachable
    // server the port that was free and is now closed). Empty, with the reason, on failure.
    QVector<quint16> start(QString* error = nullptr);
    // Closes every listener and connection.
    void stop();

    QString host() const;
    int server_count() const;
    int server_index(const QString& name) const; // -1 if none
    QString server_name(int server) const;
    quint16 port(int server) const;
    bool is_unreachable(int server) const;
    QVector<quint16> ports() const;

    const Sim_counters& counters(int server) const;
    Sim_device device(int server, quint64 imei) const;
    QString label_of(int server, quint64 imei) const; // the behaviour label the device answers with
    // The main firmware version the device answers (sensor 2) now; empty when it has none.
    QByteArray version_of(int server, quint64 imei) const;
    quint64 devices_touched(int server) const;
    quint64 violation_count() const { return violation_total; }
    const QVector<Sim_violation>& violations() const { return violation_list; }

    // The whole record; per_device = false leaves out the device lists.
    QJsonObject summary(bool per_device = true) const;

    // Lifts the soft limit of open files to the hard one (1000 connections need more than 1024
    // descriptors when client and simulator share a process).
    static void raise_fd_limit();

signals:
    void violation_found(const QString& description);
    void connection_closed(int server);

private:
    friend class Sim_server;
    friend class Sim_connection;
    void add_violation(int server, quint32 connection, qint64 imei, const QString& text);
    quint32 next_connection_id() { return ++connection_ids; }
    char* scratch() { return scratch_buffer.data(); }
    qint64 now_ms() const { return clock.elapsed(); }

    sim::Scenario scenario;
    QString host_override;
    std::vector<Sim_server*> servers;
    QVector<Sim_violation> violation_list;
    quint64 violation_total = 0;
    quint32 connection_ids = 0;
    std::vector<char> scratch_buffer; // one read buffer shared by every connection (one thread)
    QElapsedTimer clock;
    QRandomGenerator random;
    bool loaded = false;
    bool started = false;
};

QString describe(const Sim& sim, const Sim_violation& v);
