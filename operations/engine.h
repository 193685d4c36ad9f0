#pragma once

#include "app/err.h"
#include "config/config.h"
#include "operations/run_pace.h"
#include "operations/run_state.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QLoggingCategory>

class Action;
class Connection_block;
class Run_clock;
class Scheduler;

// Receives the final outcome of every device of a run, once per device, on the engine
// thread, as soon as the engine knows it (a journal, a campaign's stop rule). It must not
// block for long: the connections of the run wait meanwhile.
class Outcome_sink {
public:
    virtual ~Outcome_sink() = default;
    // values: what a collection read from the device (empty otherwise).
    virtual void outcome(uint32_t device, Outcome what, const QString& text,
                         const Collected_values& values) = 0;
};

// The debug lines of the engine and its connection blocks ("trying", "user cancel", ...).
Q_DECLARE_LOGGING_CATEGORY(engine_debug)

// The thread that performs one mass operation over every device of a configuration.
//
// Within its thread it runs passes: each pass fills the servers' queues, creates the
// connection blocks (Connection_block) in one allocation, runs the thread's event loop until
// every block is parked or retired, and destroys the blocks. Devices that used up their
// attempts in a pass wait for the next pass, which starts after the retry period.
//
// The configuration and the action must not change while the engine runs; the engine only
// reads them. The run state (queues, counts, attempts, failure texts, collected values) is
// the engine's own table beside the devices (its Scheduler, which the blocks talk to),
// written by the engine thread only. After
// finished(), apply_outcomes() hands the outcomes to the device records on the user-interface
// thread (Device::flags & Device::succeeded, Device::outcome, Device::error, Device::values).
class Engine : public QThread {
    Q_OBJECT
public:
    // The figures of the progress dialog, in the order it reads them.
    enum Counter : int {
        c_connecting, // blocks opening a TCP connection to a server
        c_connected,  // blocks with a connection to a server
        c_linked,     // link requests answered with success (cumulative)
        c_authorised, // PINs accepted (cumulative)
        c_succeeded,  // devices on which the action succeeded
        c_failed,     // devices that failed and get no further attempt in this run
        c_retries,    // repeated attempts started on devices (cumulative)
        c_waiting,    // devices that failed and wait for another attempt in this run
        counter_count
    };

    // Takes the operating parameters of the configuration as they are now; simultaneously
    // comes from them too. No schedule: one pass.
    Engine(Config& config, const Action& action, QObject* parent = nullptr);
    ~Engine() override;

    // Settings, fixed for the run: change them before start() only.
    // The schedule: the wait between passes (0: no further pass) and the attempts per
    // device within one pass (0 with the schedule switched off).
    void set_schedule(int32_t retry_period_seconds, int32_t tries);
    void set_simultaneously(uint16_t n) { simultaneously_ = n; }
    // Told of every final outcome (null: nobody); it must outlive the run.
    void set_outcome_sink(Outcome_sink* sink) { sink_ = sink; }
    // For tests: the retry period in milliseconds, and the wait before a device taken from
    // a server's retry list is tried again (60000 ms for users).
    void set_retry_period_ms(int64_t ms) { retry_period_ms_ = ms; }
    void set_retry_delay_ms(int32_t ms) { retry_delay_ms_ = ms; }
    // Devices started (their link request sent) at most n per minute, evenly spaced; 0: no limit.
    // The spacing carries over from one run of this engine to the next.
    void set_max_per_minute(int32_t n) { max_per_minute_ = n; }
    // The rising rate, the times devices may start at, which failures are retried and how
    // often; the time plan read from `clock` (null: the system's).
    void set_pace(const Run_pace& pace, const Run_clock* clock = nullptr);
    // Only these devices (indices into the device table) take part in the next run; the
    // records of the others stay as they are. Null: every device.
    void set_selection(const std::vector<uint32_t>* devices);
    // After a finished run, before start() again: the same engine runs another set of devices
    // (a campaign's main wave after its pilot). `rerun` devices counted as failed in the run
    // that ended take part again and leave that figure.
    void prepare_rerun(int32_t rerun);

    int64_t retry_period_ms() const { return retry_period_ms_; }
    int32_t tries() const { return tries_; }
    uint16_t simultaneously() const { return simultaneously_; }
    int32_t retry_delay_ms() const { return retry_delay_ms_; }
    const Op_params& params() const { return params_; }
    const Action& action() const { return action_; }

    // Readers for the progress dialog (any thread).
    int32_t counter(Counter c) const { return counters_[c].load(std::memory_order_relaxed); }
    int32_t connecting() const { return counter(c_connecting); }
    int32_t connected() const { return counter(c_connected); }
    int32_t linked() const { return counter(c_linked); }
    int32_t authorised() const { return counter(c_authorised); }
    int32_t succeeded() const { return counter(c_succeeded); }
    int32_t failed() const { return counter(c_failed); }
    int32_t retries() const { return counter(c_retries); }
    int32_t waiting() const { return counter(c_waiting); }
    // Devices an upload read first and sent nothing (already at the version, another model):
    // done, counted apart from the successes and the failures.
    int32_t skipped() const { return skipped_.load(std::memory_order_relaxed); }
    // The receiver of progress() calls this first, then reads the counters.
    void progress_seen() { progress_pending_.exchange(0, std::memory_order_acq_rel); }
    // The deadline of the wait between two passes while it runs.
    std::optional<QDeadlineTimer> next_try() const;
    bool is_cancelled() const { return cancelled_.load(std::memory_order_acquire) != 0; }
    // The run's own result: it ran, or the message that made it impossible. Set by the
    // engine's thread before it ends: read it after finished().
    const Err_or<void>& result() const { return result_; }
    // Number of blocks created for the last pass (0 before the first).
    int blocks_in_last_pass() const { return last_pass_blocks_.load(std::memory_order_relaxed); }
    int passes() const { return passes_.load(std::memory_order_relaxed); }
    int32_t max_per_minute() const { return max_per_minute_; }
    const Run_pace& pace() const { return pace_; }
    // Devices started per minute now: the ramp's rate after the successes so far, never above
    // max_per_minute(); 0: no limit.
    int32_t current_rate() const;
    // While the time plan holds the starts back (before the start time, outside the window):
    // when they may begin. Invalid otherwise. Any thread.
    QDateTime held_until() const;
    // Empty, or the reason the run was stopped with (stop()).
    QString stop_reason() const;
    // The outcome text of a device the user's cancel left without a run of its own.
    static QString cancelled_text();

    // The result tables: in table order, the devices that succeeded (or did not) and the
    // servers that keep at least one of them. After finished().
    std::unique_ptr<Config> succeeded_copy() const;
    std::unique_ptr<Config> failed_copy() const;
    // Hands the outcomes of the run to the configuration's device records in one model reset:
    // the success flag, the outcome's class, the failure text, the collected values and the
    // failed attempts that carry over to the next operation. Call it on the user-interface
    // thread after finished() and before the result tables; a second call changes nothing, nor
    // does a run that never filled its table (its blocks could not be had).
    void apply_outcomes();
    // The run state of a server and of a device (engine thread, or after finished()).
    const Server_run& server_state(const Server& server) const;
    const Device_run& device_state(uint32_t index) const;

signals:
    void progress();

public slots:
    // Request to stop; called from the user-interface thread.
    void user_cancel();
    // Stops the run as a cancel does, with the reason as the outcome of every device not yet
    // done; a device in hand is not replaced by another. Any thread, the engine thread too.
    void stop(const QString& reason);

protected:
    void run() override;
    // The memory of a pass's blocks in one piece; null when it cannot be had.
    virtual void* allocate_blocks(size_t bytes);
    virtual void release_blocks(void* memory);
    // The size of one block and its construction in place; a test may put a block of its own
    // class (derived from Connection_block, single inheritance) there.
    virtual size_t block_size() const;
    virtual Connection_block* construct_block(void* where);
    // The run's table and the blocks' verbs (for tests that drive a pass by hand).
    Scheduler& scheduler() { return *scheduler_; }

private:
    friend class Scheduler;

    // While a pass runs, a change within progress_interval_ms of the last signal is signalled
    // when that time is up: every signal wakes the receiver's thread, which costs more than
    // the device exchange itself at tens of thousands of devices a second.
    static constexpr int progress_interval_ms = 5;
    void signal_progress();
    void emit_progress();
    void flush_progress();
    // The text of a device cancelled in a queue or cut off in hand: the stop's reason, if any.
    QString cancel_text(const QString& usual) const;
    void add(Counter c, int32_t delta) { counters_[c].fetch_add(delta, std::memory_order_relaxed); }
    // The engine thread runs the engine's own event dispatcher where it has one.
    void install_dispatcher();

    void run_passes();
    // Waits (between passes, no block made) until the time plan lets devices start; false when
    // the run ends instead (a cancel, the end time).
    bool wait_for_start();
    // The end time has come: the run stops as a cancel does.
    bool stop_at_end();
    // Throws Err when the blocks cannot be created (run() makes it the run's error).
    void run_pass(int n, bool first_pass);
    QString blocks_error() const;
    void check_servers() const;

    const Config& config_;
    Config& target_; // where apply_outcomes() writes (user-interface thread)
    const Action& action_;
    const Op_params params_;
    uint16_t simultaneously_;
    int64_t retry_period_ms_ = 0;
    int32_t tries_ = 0;
    int32_t retry_delay_ms_ = 60000;

    Err_or<void> result_;
    Outcome_sink* sink_ = nullptr;
    const std::unique_ptr<Scheduler> scheduler_;
    std::atomic<int32_t> counters_[counter_count] = {};
    std::atomic<int32_t> skipped_{0};
    std::atomic<uint8_t> progress_pending_{0};
    QTimer* progress_timer_ = nullptr; // the engine thread's, while a pass runs
    int64_t progress_last_ms_ = 0;
    bool progress_held_ = false;
    std::atomic<uint8_t> cancelled_{0};
    std::atomic<int> last_pass_blocks_{0};
    std::atomic<int> passes_{0};

    mutable QMutex mutex_;
    QWaitCondition wake_;
    QDeadlineTimer next_try_;
    bool waiting_for_pass_ = false;

    std::atomic<uint8_t> stopping_{0};
    QString stop_reason_; // under mutex_
    int32_t max_per_minute_ = 0;
    Run_pace pace_;
    const Run_clock* clock_;
    QDateTime held_until_;       // under mutex_
    bool continue_held_ = false; // the next pass goes on with the queues the time plan held
};
