#pragma once

#include "config/config.h"
#include "operations/engine.h"
#include "operations/run_state.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <vector>

class Action;
class Connection_block;
class QEventLoop;

// The run's table (the servers' queues, retry lists and failure counts, each device's
// attempts, marks, failure text and collected values) and the verbs of the connection blocks
// that work on it, on the engine thread only. A block does the exchange with one device at a
// time; which device, and what a failure means for the device and its server, is decided
// here. The engine owns one, fills it at the start of each pass, runs the blocks over it and
// reads it when the pass ends; its settings and figures stay the engine's.
class Scheduler {
public:
    explicit Scheduler(Engine& engine);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Gives every server its devices for a pass (the first: all of them; a later one: the
    // devices held back for it).
    void fill_queues(bool first_pass);
    // The pass goes on with the devices the time plan held back in the queues.
    void continue_queues();
    // The time plan holds starts back now, and devices wait in the queues for it.
    bool held_back();

    // A server with work for another block, or none.
    const Server* pick_server();
    // A block without a server is parked until a server being restored comes
    // back; a block that met an internal error retires. The pass ends when no block is left
    // active.
    void park(Connection_block& block);
    void retire();
    // Attaches a block to the server. True when the server's last connection failed: the
    // server is then marked as being restored (by this block), which waits reconnect_delay.
    bool attach(const Server& server);
    // The block leaves the server with nothing left to do (restorer: it had marked it).
    void detach(const Server& server, bool restorer);
    // The next device of the server: its queue first, then its retry list (from_retry set:
    // wait the retry delay before its link request). no_device when both are empty.
    uint32_t take_device(const Server& server, bool& from_retry);
    // A connection to the server works and a device is in hand: the server's failure count
    // and marks are cleared, and blocks parked while it was being restored are woken.
    void server_reached(const Server& server);
    // The link request of the device goes out: a device that waited for this attempt counts
    // as a retry.
    void attempt_started(uint32_t device);
    void device_succeeded(uint32_t device);
    // An upload read the device first and sends it nothing; the text says why. Final.
    void device_skipped(uint32_t device, const QString& text);
    // A failed attempt on the device with its text and class: another try in this pass (the
    // retry list), a wait for the next pass, or, with no further pass, a final failure.
    void device_failed(const Server& server, uint32_t device, const QString& text,
                       Outcome why = Outcome::not_reached);
    // A connection to the server failed (restorer: the block had marked it as restoring).
    // With a device in hand it is that device's failed attempt; without one it counts
    // against the server, and failure number Server_run::give_up_after in a row with no other
    // block attached gives the server up: its queued devices fail with the texts of those
    // failures.
    void server_failed(const Server& server, uint32_t device, bool restorer, const QString& text);
    // The server refused the login of a block with the device in hand: that device and every
    // device still queued or waiting for a retry on the server fail with the text (not
    // reached) and wait for the next pass; no block takes another device of the server in
    // this pass, so the server is not logged into again before it.
    void login_refused(const Server& server, uint32_t device, const QString& text);
    // A cancel cut the work off: the device in hand is interrupted when its link request of this
    // attempt went out (contacted), otherwise cancelled as the devices still queued on the
    // server are: nothing was sent to it.
    void device_interrupted(uint32_t device, bool contacted);
    void cancel_queue(const Server& server);

    // What a block reads: the configured facts of a device (IMEI, PIN), what a collection
    // gathers from it, the run's configuration, action and settings.
    const Device& device_record(uint32_t index) const { return config_.devices()[index]; }
    Collected_values& values(uint32_t index) { return values_[index]; }
    const Config& config() const { return config_; }
    const Action& action() const { return engine_.action(); }
    const Op_params& params() const { return engine_.params(); }
    int32_t retry_delay_ms() const { return engine_.retry_delay_ms(); }
    bool is_cancelled() const { return engine_.is_cancelled(); }
    // The engine's progress figures.
    void count(Engine::Counter c, int32_t delta = 1) { engine_.add(c, delta); }
    void signal_progress() { engine_.signal_progress(); }
    // With a rate limit: how long (ms) the block must wait before the link request of its
    // device; 0: send it now (and the start is counted). `slot` is the block's reserved start
    // (-1: none yet), kept by the block across its waits. Negative: the time plan holds starts
    // back; the block gives its device back (put_back) and leaves the server.
    int32_t start_wait_ms(int64_t& slot);
    void put_back(const Server& server, uint32_t device);

    // The run state of a server and of a device (engine thread, or after the run).
    const Server_run& server_state(const Server& server) const;
    const Device_run& device_state(uint32_t index) const { return devices_run_[index]; }

private:
    friend class Engine;

    // Only these devices take part in the next run (null: every device).
    void select(const std::vector<uint32_t>* devices);
    size_t selected_count() const;
    void apply_outcomes(Config& target);
    // A pass's blocks run until retire() has been called for each of the `blocks`; `loop`
    // quits then.
    void begin_pass(int blocks, QEventLoop* loop);
    void end_pass();
    int64_t next_pass_count() const;
    // A cancelled pass: the devices still queued are cancelled.
    void cancel_queued();
    void keep_leftovers();
    // After a cancel no further attempt comes: a device that waits for one has failed.
    void settle_waiting();

    // The devices still queued on a server are cancelled, with the stop's reason as their
    // text if there is one.
    void cancel_queue(Server_run& s);
    void wake_parked();
    int32_t give_up(const Server& server);
    // A device that used up its attempts in this pass: it waits for the next pass, or, with
    // no further pass, its failure is final (counted as failed at once).
    void pass_over(const Server& server, uint32_t index);
    // The device's outcome is final: its class is recorded and the sink is told.
    void settle(uint32_t index, Outcome what);
    // The waiting mark of a device and the waiting figure change together; false when the
    // mark was already so.
    bool set_waiting(Device_run& d, bool waiting);
    Device_run& device_run(uint32_t index) { return devices_run_[index]; }
    Server_run& server_run(const Server& server);

    // Lists of device indices linked through Device_run::next.
    void push(uint32_t& head, uint32_t index) {
        device_run(index).next = head;
        head = index;
    }
    uint32_t pop(uint32_t& head) {
        const uint32_t index = head;
        head = device_run(index).next;
        device_run(index).next = no_device;
        return index;
    }

    Engine& engine_;
    const Config& config_;
    // The run's table, sized when the first pass fills the queues.
    std::vector<Server_run> servers_run_;
    std::vector<Device_run> devices_run_;
    std::vector<QString> errors_;          // each device's failure text in this run
    std::vector<Collected_values> values_; // each device's collected values
    bool filled_ = false;                  // the table holds this run's state
    bool applied_ = false;
    std::vector<uint8_t> selected_; // empty: every device

    size_t cursor_ = 0;
    uint16_t active_ = 0;
    Connection_block* parked_ = nullptr;
    QEventLoop* loop_ = nullptr;

    // The time plan allows starts now; the answer is kept for the allowed span it found.
    bool starts_allowed();
    // A device's failure is final in this run (no retry, no further pass).
    void fail_for_good(uint32_t index);

    QElapsedTimer pace_clock_;
    // Each block waiting to start holds a numbered slot; slot k starts at pace_anchor_ns_ +
    // (k - pace_anchor_slot_) intervals, so a rate that rises respaces the slots already taken.
    int64_t pace_next_slot_ = 0;
    int64_t pace_anchor_slot_ = 0;
    int64_t pace_anchor_ns_ = 0;
    int64_t pace_interval_ns_ = 0;
    int64_t pace_last_slot_ = -1;
    int64_t pace_last_ns_ = -1; // the last start
    // The span (UTC ms) in which the time plan was last found to allow starts.
    int64_t allowed_from_ms_ = 0;
    int64_t allowed_until_ms_ = -1;
};
