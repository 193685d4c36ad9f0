#pragma once

#include "config/config.h"
#include "protocol/enumerate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

// What one server said in a pre-flight check.
struct Preflight_server {
    enum Login : uint8_t {
        login_none,     // the server record has no login name
        login_accepted, // the list came after the login
        login_refused,  // the server refused the login name or password
        login_unknown,  // the connection ended before the login was answered
    };
    bool done = false;
    bool reachable = false; // the TCP connection opened
    int64_t connect_ms = -1;
    int64_t elapsed_ms = -1; // from this server's first connection attempt to its end
    Login login = login_none;
    bool listed = false; // the whole device list arrived
    QString error;       // why the list did not arrive
    uint32_t configured = 0;
    uint32_t online = 0;         // configured and in the server's list
    uint64_t not_configured = 0; // in the server's list, not in the configuration
    // Without the server's list nothing is known of its devices: neither online nor offline.
    uint32_t offline() const { return listed ? configured - online : 0; }
    uint32_t unknown() const { return listed ? 0 : configured; }
    bool answered() const { return reachable && listed && login != login_refused; }
};

// A device that a server lists as connected but the configuration does not hold.
struct Preflight_unconfigured {
    uint16_t server = 0;
    uint64_t imei = 0;
    QString name;
};

// The pre-flight check: asks every server of a configuration, several at once
// (at most the configuration's `simultaneously`), for the devices connected to it,
// and tells for every configured device whether it is online. For each server it
// times a plain TCP connection first, then runs the enumeration (with the server's
// login when it has one). Runs in the thread that creates it; nothing blocks.
class Preflight : public QObject {
    Q_OBJECT
public:
    // The configuration must outlive the check and stay unchanged while it runs.
    explicit Preflight(const Config& config, QObject* parent = nullptr);
    ~Preflight() override;

    // More devices a server lists but the configuration does not hold are counted, not kept.
    static constexpr uint32_t max_unconfigured_kept = 999999;

    // Keeps the devices listed but not configured (for a per-device report), at most
    // max_unconfigured_kept a server; without it they are only counted.
    void set_keep_unconfigured(bool keep) { keep_unconfigured = keep; }

    void start();
    // Stops every server still being checked; they stay reported as not done.
    void cancel();
    bool is_running() const { return running; }

    const std::vector<Preflight_server>& servers() const { return results; }
    // Per device of the configuration, in its order.
    bool is_online(size_t device) const { return online[device] != 0; }
    // The name the server reports for an online device.
    QString reported_name(size_t device) const;
    // The devices a server listed but the configuration does not hold, as far as kept.
    size_t unconfigured_kept(size_t server) const;
    Preflight_unconfigured unconfigured(size_t server, size_t index) const;
    // The server listed more such devices than were kept.
    bool unconfigured_cut(size_t server) const;
    // Every server answered, accepted its login and gave its list.
    bool all_answered() const;
    int servers_done() const { return done_count; }

signals:
    void progress(int done, int total);
    void finished();

private:
    struct Slot;
    // A listed device kept compact: the name as UTF-8 in a shared text.
    struct Kept_device {
        uint64_t imei = 0;
        uint32_t name_at = 0;
        uint8_t name_size = 0;
    };
    struct Unconfigured_list {
        std::vector<Kept_device> devices;
        std::vector<char> text;
    };

    void tick();
    void start_next(Slot& slot);
    // Matches one message of a server's list against the configuration as it arrives.
    void match(size_t server, const Listed_device* devices, int count);
    // Forgets what a server's list marked, when the list did not arrive whole.
    void forget_list(size_t server);
    void take_list(Slot& slot);
    void finish_slot(Slot& slot);
    static uint32_t keep_text(std::vector<char>& text, const Listed_device& d);

    const Config& config;
    std::vector<Preflight_server> results;
    std::vector<uint8_t> online;
    // The names the servers report for the configured devices they list.
    std::vector<uint32_t> name_at;
    std::vector<uint8_t> name_size;
    std::vector<char> name_text;
    std::vector<Unconfigured_list> extra; // per server
    std::vector<std::unique_ptr<Slot>> workers;
    size_t next_server = 0;
    int done_count = 0;
    bool running = false;
    bool keep_unconfigured = false;
    QTimer poll;
};

// The report of a finished (or cancelled) check, as the command line and the window
// show it: one row per server of the configuration, in its order.
namespace preflight_report {
// "Адрес", "Порт", "Доступен", "Соединение, мс", "Логин", "В конфигурации", "На связи",
// "Не на связи", "Не в конфигурации".
QStringList headers();
// Whether a column holds numbers (shown aligned to the right).
bool numeric_column(int column);
// One server's cells under those headers; "-" where the check could not tell.
QStringList row(const Config& config, const Preflight& check, size_t server);
// The totals: servers, how many answered, devices configured, online, offline, unknown
// (only when some are), and devices online but not configured.
QString totals(const Preflight& check);
// The servers that did not answer or refused the login, "ADDRESS:PORT: reason", one a line.
QStringList errors(const Config& config, const Preflight& check);
// The servers whose devices listed but not configured were kept only in part,
// "ADDRESS:PORT: ...", one a line.
QStringList cut_lists(const Config& config, const Preflight& check);
// Per device: "address,port,imei,online,name,configured", online being yes, no or unknown
// (the server's list did not arrive); one row per configured
// device in the configuration's order, then one per device listed but not configured
// (kept only with set_keep_unconfigured), server by server.
QByteArray csv(const Config& config, const Preflight& check);
} // namespace preflight_report
