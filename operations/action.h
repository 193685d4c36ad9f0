#pragma once

#include "app/tr_text.h"
#include "config/param.h"
#include "operations/operation_table.h"

#include <QByteArray>
#include <QString>

#include <bitset>

#include <cstdint>

class Config;
struct Device;

// The bytes of the file to upload and their CRC-32; filled by whoever starts an
// upload and kept unchanged for the whole run.
struct Upload_buffer {
    QByteArray bytes;
    uint32_t crc = 0;

    void set(QByteArray data);
    void clear();
};

// What an upload reads from a tracker before it sends the file, and when it sends nothing:
// a tracker whose model (sensor 1) is not among `models`, or whose main firmware version
// (sensor 2) is already `target_version`. Nothing set: the upload reads nothing.
struct Upload_check {
    QString target_version;  // empty: the version is not read
    std::bitset<256> models; // none set: the model is not read
    bool reads_model() const { return models.any(); }
    bool reads_version() const { return !target_version.isEmpty(); }
    int reads() const { return int(reads_model()) + int(reads_version()); }
    // "1,2,200" into models; false for anything else than model codes 0...255.
    static bool parse_models(const QString& text, std::bitset<256>& out);
};

// Where an action shows its results: the windows with their dialogs, the
// command-line tool with its tables and files.
class Result_presenter {
public:
    virtual ~Result_presenter() = default;
    // Commands and uploads. summary is empty when the action has none for this outcome;
    // failed is the configuration of the devices that did not succeed, or null.
    virtual void show_complete(const QString& summary, int succeeded, Config* failed) = 0;
    // Information collection: params are the requested parameters (the columns).
    virtual void show_collected(const Param_list& params, Config* failed) = 0;
};

class Action_cmd;
class Action_gather;
class Action_upload;

// One mass operation: what is done to each device and the texts of it.
class Action {
public:
    virtual ~Action();

    // Which operation this is: the class that made it (a command's code tells the commands apart).
    Campaign_kind kind() const { return kind_; }
    // Its row of the operations table; null only for a command whose code the table does not name.
    const Operation* operation() const;
    // This action as its class, or null when it is of another kind.
    const Action_cmd* as_command() const;
    const Action_gather* as_collection() const;
    const Action_upload* as_upload() const;

    // values: what a collection gathers from the device in hand (emptied by a collection).
    // The first step of the action's kind unless a class says otherwise.
    virtual First_step first_step(Collected_values& values, uint32_t& param_index) const;
    virtual void show_results(Result_presenter& presenter, int succeeded, Config* failed) const;

    const Tr_pair& cancel_button;
    const Tr_pair* cancel_question; // null: interrupted without a question
    const Tr_text* all_ok;          // only commands have the two summaries
    const Tr_text* some_ok;         // plural forms (app/plural.h), "%n" = devices that succeeded

private:
    // Only the classes below make actions, so that kind() always names the class of one.
    friend class Action_upload;
    friend class Action_cmd;
    friend class Action_gather;
    Action(Campaign_kind kind, const Tr_pair& cancel_button, const Tr_pair* cancel_question,
           const Tr_text* all_ok = nullptr, const Tr_text* some_ok = nullptr);

    Campaign_kind kind_;
};

class Action_upload : public Action {
public:
    const Upload_buffer& buffer;
    Upload_check check; // set before the run, read by the connection blocks

private:
    friend class Action_upload_firmware;
    friend class Action_upload_settings;
    friend class Action_upload_other;
    Action_upload(Campaign_kind kind, const Upload_buffer& buffer, const Tr_pair& cancel_button,
                  const Tr_pair& cancel_question);
};

class Action_upload_firmware : public Action_upload {
public:
    explicit Action_upload_firmware(const Upload_buffer& buffer);
};

class Action_upload_settings : public Action_upload {
public:
    explicit Action_upload_settings(const Upload_buffer& buffer);
};

class Action_upload_other : public Action_upload {
public:
    explicit Action_upload_other(const Upload_buffer& buffer);
};

class Action_cmd : public Action {
public:
    Action_cmd(uint8_t code, const QString& name);
    void show_results(Result_presenter& presenter, int succeeded, Config* failed) const override;

    uint32_t code;
    QString name;
};

// The display name of a command code (context "proto"; the number for an unnamed one).
QString command_name(uint8_t code);
// The warning asked before a command that cannot be undone (clearing the black
// boxes, factory reset); empty for the others.
QString command_confirmation(uint8_t code);

class Action_gather : public Action {
public:
    explicit Action_gather(const Param_list& params);
    First_step first_step(Collected_values& values, uint32_t& param_index) const override;
    void show_results(Result_presenter& presenter, int succeeded, Config* failed) const override;

    const Param_list& params;
};

// The heading of a run the user cancelled: done = devices with their outcome, of total.
QString cancelled_heading(const Action& action, int done, int total);
