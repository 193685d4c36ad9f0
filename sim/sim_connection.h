#pragma once

#include "sim/scenario.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>

#include <array>

class QTcpSocket;
struct Sim_device;
class Sim_server;

// The server side of one client connection: reassembles the client's frames, checks every
// byte, answers as the scenario says and records what happened.
//
// After any protocol violation the connection is closed at once (the violation is recorded
// first), so a faulty client can neither go unnoticed nor confuse what follows.
class Sim_connection : public QObject {
    Q_OBJECT
public:
    // Largest frame a client sends: a command with 255 argument bytes.
    static constexpr int max_client_frame = 6 + 255 + 7;
    static constexpr int read_chunk = 64 * 1024;

    Sim_connection(Sim_server& server, QTcpSocket* socket);
    ~Sim_connection() override;

    void close_at_accept();
    void close_on_stop();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class State : quint8 {
        login_start,       // the server has a login and awaits its start request
        login_credentials, // salt sent, awaiting the credentials
        idle,              // no device linked: link request or device list request
        linked,            // link answered 0: awaiting the PIN
        authorised,        // PIN accepted: awaiting the action's first request
        reading,           // a parameter was read: the next read or the next device
        file_body,         // the raw file bytes are arriving
        pending,           // an answer is due after a delay
        hung,              // the scenario said not to answer: nothing may follow
        doomed,            // a broken answer was sent: the client must close
        enumerating,       // the device list is being written
    };
    enum class End : quint8 { client, dropped, violation, refusal, stop, at_accept };

    // An answer (or a drop, or silence) decided when a request arrives, sent at once or later.
    struct Reaction {
        static constexpr quint8 no_fault = 0xFF;
        enum Kind : quint8 { write, drop, hang } kind = write;
        sim::Stage stage = sim::Stage::link;
        State next = State::idle;
        quint8 value = 0;                // the answer value
        quint8 fault_mask = 0;           // bit per sim::Fault_kind applied
        quint8 outcome_fault = no_fault; // the fault that replaced the answer, if any
        bool executed = false;
        bool lenient = false; // a replaced answer: the client may also have dropped the device
        quint32 next_read = 0;
        QByteArray bytes;
    };
    // Faults that apply to this stage and attempt, merged.
    struct Faults {
        quint8 mask = 0;
        quint8 code = 0;
        quint8 notify_count = 0;
        bool notify_instead = false;
        const sim::Fault* replaced = nullptr; // a payload fault
        bool has(sim::Fault_kind k) const { return mask & (1u << static_cast<int>(k)); }
    };

    void on_ready_read();
    void on_disconnected();
    void on_bytes_written();
    void process(const char* data, int length);
    bool check_header(quint8 type, quint16 length);
    void handle_frame(quint8 type, const char* p, quint16 n);
    void handle_ping_answer(const char* p, quint16 n);
    void handle_login(quint8 type, const char* p, quint16 n);
    void login_start(const char* p, quint16 n);
    void send_salt();
    void login_credentials(const char* p, quint16 n);
    void send_login_result(quint8 result);
    void handle_link(const char* p, quint16 n);
    void handle_pin(const char* p, quint16 n);
    void handle_command(const char* p, quint16 n);
    void handle_file_header(const char* p, quint16 n);
    void file_complete();
    // An accepted firmware file the installation knows: the device reboots and installs it.
    void install(Sim_device& d);
    void start_enumeration();
    void pump_enumeration();
    void send_ping();

    Faults faults_for(sim::Stage stage, bool at_header = false) const;
    void respond(sim::Stage stage, quint8 type, const QByteArray& payload, quint8 value, const Faults& f,
                 State next, bool executed, quint32 next_read = 0);
    void apply(Reaction& r);
    void write(const QByteArray& bytes);
    void violation(const QString& text);
    void finish(End how);
    QString state_text() const;

    Sim_server& server;
    QTcpSocket* socket;
    const quint32 id;
    State state = State::idle;
    bool ended = false;
    bool logged_in = false;
    bool refused_once = false;
    bool has_device = false;
    bool ping_outstanding = false;
    bool lenient_link = false; // a link request is also in order now
    bool pumping = false;      // the enumeration is being written (a write may report progress at once)
    bool header_notify_instead = false;
    quint8 header_faults = 0;
    quint64 imei = 0;
    quint32 attempt = 0;
    const sim::Behaviour* behaviour = nullptr;
    quint32 next_read = 0;
    quint32 file_remaining = 0;
    quint32 file_size = 0;
    quint32 file_crc_announced = 0;
    quint32 file_crc = 0;
    std::array<char, 10> file_name{};
    quint64 enum_index = 0;
    quint32 enum_message = 0;
    qint64 ping_sent_ms = 0;
    QByteArray salt;
    Reaction pending_reaction;
    QBasicTimer ping_timer;
    QBasicTimer ping_deadline;
    QBasicTimer pending_timer;
    quint16 carry_length = 0;
    std::array<char, max_client_frame> carry{};
};
