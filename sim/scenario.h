#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <vector>

// The simulator's scenario: what each simulated relay server listens on, which devices
// stand behind it and how each of them answers. Read from JSON (sim/README.md lists the keys).

namespace sim {

// The device-level exchanges a device goes through, in the order a client drives them.
enum class Stage : uint8_t { link, pin, command, read, file };
inline constexpr int stage_count = 5;
const char* stage_name(Stage stage);

enum class Fault_kind : uint8_t {
    drop,    // the server closes the connection instead of answering
    silent,  // no answer at all; the exchange hangs
    bad_crc, // the answer goes out with a broken checksum
    notify,  // type-16 notifications before or instead of the answer
    code,    // the answer carries another code / status / result
    payload, // the answer's payload (and maybe its type) replaced by given bytes
};
inline constexpr int fault_kind_count = 6;
const char* fault_kind_name(Fault_kind kind);

struct Fault {
    Stage stage = Stage::link;
    Fault_kind kind = Fault_kind::drop;
    uint8_t value = 0;        // code: the answer value to send
    uint8_t notify_count = 1; // notify: 1 or 2 frames
    bool instead = false;     // notify: no answer after the notifications
    bool at_header = false;   // file stage: act when the header arrives, before the file bytes
    uint32_t attempts = 0;    // only during the device's first `attempts` link requests; 0 = always
    int answer_type = -1;     // payload: the answer's type, -1 = the usual one
    QByteArray payload;       // payload: the answer's payload
};

// What a device answers to one read-parameter request.
struct Param_answer {
    uint8_t result = 5; // 1 = value follows, 5 = parameter unknown, anything else as is
    QByteArray value;
};

// What becomes of a tracker after it accepted a firmware file the server knows: it reboots to
// install, and comes back with the new version, never comes back, or comes back with the old one.
enum class Install_fate : uint8_t { by_share, normal, never_return, revert };

struct Behaviour {
    QString label;
    Install_fate install = Install_fate::by_share; // by_share: the server's installation shares
    bool any_pin = true;                           // no PIN given: every well-formed PIN is accepted
    QByteArray pin;
    uint8_t link_code = 0;
    int16_t pin_status = -1; // -1: 1 when the PIN matches, else 0
    uint8_t command_result = 1;
    QByteArray command_args;
    QHash<uint32_t, Param_answer> params; // key: id << 16 | subid
    Param_answer unknown_param;           // answer for every parameter not listed
    uint8_t file_result = 0;
    bool echo_name = true;
    QByteArray file_name; // 10 bytes, used when echo_name is false
    std::array<uint32_t, stage_count> delay_ms{};
    std::vector<Fault> faults;
};

// Devices first..last (inclusive) share one behaviour, or draw one from a seeded mix.
struct Population {
    uint64_t first = 0;
    uint64_t last = 0;
    int behaviour = -1; // index into Server_scenario::behaviours, or -1 with mix >= 0
    int mix = -1;       // index into Server_scenario::mixes
};

struct Mix {
    uint64_t seed = 0;
    std::vector<int> behaviours;   // one per choice
    std::vector<uint32_t> weights; // one per choice
    std::vector<uint64_t> cumulative;
    uint64_t total = 0;
    uint64_t first = 0, last = 0;
    int pick(uint64_t imei) const; // index of the choice
};

enum class Login_form : uint8_t {
    normal,
    direct_result,   // the start request is answered with the result at once (no salt)
    long_salt,       // salt answer with step length 9 and 9 salt bytes (payload 12)
    salt_extra_byte, // salt answer with step length 8 but payload 12
    wrong_step,      // a type-35 answer with an unknown step number
    silent,          // no answer to the start request
};

struct Login {
    bool enabled = false;
    QString username;
    QString password;
    QByteArray salt; // 8 bytes; empty: a fresh random salt per connection
    int result = -1; // -1: 1 when name and hash match, else 0; otherwise this byte
    Login_form form = Login_form::normal;
    bool close_on_refusal = true;
};

struct Enum_device {
    uint64_t imei = 0;
    QByteArray name; // UTF-8, at most 40 bytes
};

enum class Enum_fault_kind : uint8_t { none, bad_crc, drop, wrong_type, bad_count, bad_length };

struct Enumeration {
    std::vector<Enum_device> devices; // explicit list, or:
    uint64_t generated = 0;           // number of generated devices
    bool endless = false;             // generated without end: every message full
    uint64_t first = 100000000000000ULL;
    QString name_pattern = QStringLiteral("Device %1");
    uint32_t delay_ms = 0;
    Enum_fault_kind fault = Enum_fault_kind::none;
    uint32_t fault_message = 1; // 1-based index of the message the fault hits
    // Lists only the devices that do not answer a link request with "offline" (code 2),
    // as a real server lists only the trackers connected to it.
    bool online_only = false;
    uint64_t size() const { return endless ? UINT64_MAX : devices.empty() ? generated : devices.size(); }
    Enum_device at(uint64_t index) const;
    // The payload of a list message: the count, then 57-byte records (15-digit IMEI, a zero,
    // the name in at most 40 bytes, zero-padded) for devices from..from+count-1.
    QByteArray list_payload(uint64_t from, int count) const;
};

// Firmware installation: which uploaded file (by its CRC-32) installs which version, how long
// the tracker is away, and the shares (0...1, drawn by a hash of the seed and the IMEI) of
// trackers that never come back or come back reverted. No firmwares: uploads install nothing.
struct Installation {
    QHash<uint32_t, QByteArray> firmwares; // CRC-32 -> the version it installs (sensor 2)
    double install_seconds = 0;
    double never_return = 0;
    double revert = 0;
    uint64_t seed = 1;
};

struct Server_scenario {
    QString name;
    uint16_t port = 0;
    bool unreachable = false;
    uint32_t close_first = 0;
    Login login;
    uint32_t ping_interval_ms = 0;
    uint32_t ping_timeout_ms = 10000;
    QByteArray ping_payload;
    Enumeration enumeration;
    uint32_t max_file_size = 64u << 20;
    std::vector<Behaviour> behaviours;
    QHash<uint64_t, int> singles; // one-device entries: IMEI -> behaviour
    std::vector<Population> ranges;
    std::vector<Mix> mixes;
    int unknown_behaviour = 0; // behaviour of devices not listed
    Installation installation;

    // The behaviour index of a device: single entries first, then the last range holding it.
    int behaviour_of(uint64_t imei) const;
    // What an accepted firmware upload does to this device.
    Install_fate install_fate(uint64_t imei, const Behaviour& b) const;
};

struct Scenario {
    QString host = QStringLiteral("127.0.0.1");
    uint64_t seed = 1;
    uint32_t max_violations_listed = 1000;
    std::vector<Server_scenario> servers;
};

// Reads a scenario. Unknown keys, wrong types and values out of range are errors:
// `error` then names the offending key, e.g. "servers[0].devices[2].link: ...".
bool parse_scenario(const QJsonObject& json, Scenario& out, QString& error);
bool parse_scenario(const QByteArray& json, Scenario& out, QString& error);

inline constexpr uint64_t max_imei = 999999999999999ULL;
QByteArray imei_text(uint64_t imei); // 15 digits, zero-padded

} // namespace sim
