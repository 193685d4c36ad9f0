#pragma once

#include "config/param.h"
#include "operations/action.h"
#include "operations/campaign_safety.h"
#include "operations/run_pace.h"
#include "operations/verification.h"
#include "operations/waves.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class Config;
class Question_interface;
struct Device;
struct Server;

// The retry schedule of a run as the engine takes it: seconds between passes and attempts
// per device within a pass (0, 0: one pass).
struct Retry_schedule {
    int32_t period_s = 0;
    int32_t tries = 0;
};

// The schedule as the user gives it: every N minutes with one attempt per pass, or every N
// hours with K attempts a minute apart. Nothing set: one pass.
struct Campaign_schedule {
    std::optional<int> minutes;
    std::optional<int> hours;
    std::optional<int> attempts; // with hours only; 1 when not given

    // A schedule in minutes has one attempt per pass: the attempts are not the user's choice.
    bool attempts_fixed() const { return !hours; }
    Retry_schedule retry() const;
};

// One slice of a configuration's devices: the index-th (1-based) of count. A device lands in
// the same slice whatever the order of the configuration or the machine: its slice follows
// from its IMEI and its server's address and port alone.
struct Campaign_shard {
    int index = 1;
    int count = 1;

    bool contains(const Device& device, const Server& server) const;
    // "K/N" into index and count; false when the text is not two numbers around a slash
    // (the ranges are checked with the campaign's other settings).
    static bool parse(const QString& text, Campaign_shard& out);
};

// How a face names the settings in the campaign's messages: the command-line tool by its
// options ("--retry-minutes"), the window by its fields. A setting a face cannot get wrong
// (a spin box keeps its range) needs no name there.
struct Campaign_names {
    QString retry_minutes;
    QString retry_hours;
    QString attempts;
    QString simultaneously;
    QString shard;
    QString device_name;  // the option or field of the device file name of an upload
    QString upload_other; // how the face calls the upload under a name of the user's choice
    QString target_version;
    QString models;
    QString verify;
    QString verify_after;
    QString verify_within;
};

// One campaign: what to do to every device of a configuration (a command, a collection of
// sensors, the upload of a file under its device file name), the schedule, how many devices
// at once and which slice of the devices. The window and the command-line tool fill it in
// and show its messages and questions; the rules are here only.
//
// The safety rules of a run (pilot wave, emergency stop, rate limit) are one more member with
// their own check, called from check(); Campaign_run applies them (operations/campaign_run.*).
class Campaign {
public:
    Campaign_kind kind = Campaign_kind::command;
    uint8_t command = cmd_restart;      // kind command
    Param_list sensors;                 // kind collect: the sensors to read
    QString file;                       // uploads: the file on disk
    std::optional<QString> device_name; // upload_other: the device file name as typed
    Upload_check upload_check;          // uploads: what is read before the file is sent
    Verify_settings verify;             // uploads with a target version: the verification after
    Campaign_schedule schedule;
    std::optional<int> simultaneously;   // unset: the configuration's
    std::optional<Campaign_shard> shard; // unset: every device
    Campaign_safety safety;
    Run_pace pace;   // rising rate, time plan, retries by failure
    Wave_plan waves; // a rollout in gated waves (the pilot is its one-wave form)

    bool is_upload() const { return is_upload_kind(kind); }
    // The campaign's row of the operations table (null for a command code it does not name).
    const Operation* operation() const { return find_operation(kind, command); }

    // The settings' rules, in a fixed order: kept, or the message of the first one broken.
    Err_or<void> check(const Campaign_names& names) const;
    // The waves' part of check(): the waves with the pilot wave and their own rules.
    Err_or<void> check_waves() const;
    // A command that cannot be undone (clearing the black boxes, a factory reset) asks first;
    // false when the answer was no. Nothing to ask: true.
    bool confirm(Question_interface& ui) const;
    // Fails with "В текущей конфигурации нет ни одного устройства!".
    static Err_or<void> check_devices(const Config& config);

    // The name of the upload on the device: "FIRMWARE", "SETTINGS", or the typed name
    // (1 to 10 printable ASCII characters). Throws Err with the validator's message.
    QByteArray device_file_name() const;
    // Writes the upload's device file name into the configuration (nothing for the other
    // kinds). Throws Err as device_file_name().
    void apply_device_file_name(Config& config) const;
    // Reads the upload's file into upload (a missing, unreadable or special file: Err).
    void read_file();
    // The devices of the shard (and their servers), or a plain copy without a shard.
    std::unique_ptr<Config> shard_of(const Config& config) const;

    // The action over this campaign's sensors or upload buffer: the campaign must outlive it.
    std::unique_ptr<Action> make_action() const;
    Retry_schedule retry_schedule() const { return schedule.retry(); }

    Upload_buffer upload;

private:
    std::unique_ptr<Action> make_plain_action() const;
};
