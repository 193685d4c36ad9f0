#pragma once

#include "operations/campaign.h"
#include "operations/campaign_safety.h"
#include "operations/engine.h"
#include "operations/fleet_record.h"
#include "operations/journal.h"
#include "operations/verification.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Action;
class Config;
class Run_clock;

// The devices of a run by the class of their outcome; not_started: the cancel, a stop or a
// failed pilot came before the device had an outcome of its own; skipped: done without the
// file (neither a success nor a failure). The seven add up to the run.
struct Run_counts {
    int succeeded = 0;
    int refused = 0;
    int not_reached = 0;
    int not_started = 0;
    int skipped = 0;
    int unverified = 0;
    int awaiting = 0; // took the firmware; its verification was cut off

    static Run_counts of(const Config& config);
    int failures() const { return refused + not_reached + unverified; }
};

// What a campaign asks whoever started it: the window answers with its dialogs, the
// command-line tool with its options and the terminal, tests with scripted answers.
class Campaign_questions {
public:
    enum class Resume { continue_rest, all_again, cancel };

    virtual ~Campaign_questions() = default;
    // An interrupted run of the same operation on the same configuration has `done` of `total`
    // devices done (the window's journal folder). recorded: its safety settings, when its
    // journal has them.
    virtual Resume resume_interrupted(int done, int total, const std::optional<Campaign_safety>& recorded);
    // A run that does not go on with recorded settings: the safety settings filled in and
    // confirmed; false: the campaign does not start.
    virtual bool settle_safety(Campaign_safety& safety);
    // The devices of this run are known (the rest of an interrupted run, or all): start it on
    // `devices` devices? Asked before the journal's first record; false: nothing starts.
    virtual bool confirm_start(int devices);
    // A journal given to resume has been read: `done` of `total` devices need no run.
    virtual void resuming(const QString& path, const Journal_contents& contents, int done, int total);
    // The pilot wave (or one wave of several: verdict.wave) is over and judged (its outcomes in
    // the device records): go on with the rest? cancelled: the wave was cut short (a cancel or the
    // emergency stop); the campaign then ends whatever the answer.
    virtual bool continue_after_pilot(const Pilot_verdict& verdict, bool cancelled) = 0;
    // A failure the user must see that does not stop the campaign.
    virtual void error(const QString& text) = 0;
};

// Where a campaign keeps its journal.
struct Campaign_journal {
    enum class Mode {
        none,
        new_file,    // a new journal at path
        resume_file, // goes on with the interrupted run of the journal at path
        folder       // the window's: one per run in the folder at path (empty: the user's), and a
                     // question when the newest of this operation was interrupted
    };
    Mode mode = Mode::none;
    QString path;
    QString shard; // "K/N" for one shard's run
};

// How a campaign ended.
struct Campaign_outcome {
    Journal_writer::End end = Journal_writer::End::finished;
    bool cancelled = false;
    QString error;                    // the engine could not run: nothing more was done
    QString stop_reason;              // the emergency stop's
    bool stopped_after_pilot = false; // or after a wave whose gate failed
    Run_counts counts;                // the devices run, by class
    QString journal_error;            // the journal could not be written in full

    bool stopped() const { return stopped_after_pilot || !stop_reason.isEmpty(); }
};

// One campaign from its journal's first record to its last: the engine, the outcome sinks
// (journal, emergency stop), the pilot wave, its verdict and the rest, the rate limit. The
// window and the command-line tool start it, show its engine's figures and answer its
// questions. Lives on the user-interface thread (the one with the event loop).
class Campaign_run : public QObject {
    Q_OBJECT
public:
    // The campaign must outlive the run (the action reads its file and sensors).
    Campaign_run(Config& config, const Action& action, const Campaign& campaign,
                 Campaign_questions& questions);
    // A plain run: the schedule only, no safety settings, no journal.
    Campaign_run(Config& config, const Action& action, const Retry_schedule& schedule,
                 Campaign_questions& questions);
    ~Campaign_run() override;

    void set_journal(const Campaign_journal& journal) { journal_plan_ = journal; }
    // The clock of the campaign's time plan and of the pauses between waves (null: the
    // system's); before prepare().
    void set_clock(const Run_clock* clock) { clock_ = clock; }
    // The clock the run's time plan and pauses read.
    const Run_clock& clock() const;
    // The whole fleet whose waves the run's devices belong to, when the run has a part of it
    // only (one shard): every shard then picks the same members. Must outlive the run.
    void set_wave_fleet(const Config& fleet) { fleet_ = &fleet; }
    // Opens the journal (its first record on the disk), asking what to do with an interrupted
    // run, and makes the engine. False: the answer was not to start. Throws Err: the journal
    // cannot be had (no device is touched without it).
    bool prepare();
    // Starts the first wave (the pilot, when there is one). After prepare().
    void start();
    // The user's cancel (any time the run goes on).
    void cancel();

    const Action& action() const { return action_; }
    // After prepare(): the engine and the configuration it runs (the devices left of an
    // interrupted run, or the whole configuration).
    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    Config& run_config() const { return *run_config_; }
    const Campaign_safety& safety() const { return safety_; }
    // The pilot wave's devices (indices into run_config()); empty without one.
    const std::vector<uint32_t>& pilot() const { return pilot_; }
    bool in_pilot_wave() const { return pilot_phase_; }
    // A run in waves: its plan (the seed drawn when none was given; a resumed journal's own),
    // the number of waves, the one under way (1-based; 0 before the first), and the devices of
    // each gated wave (indices into run_config(); the last wave is every other device).
    const Wave_plan& wave_plan() const { return wave_plan_; }
    int wave_count() const { return wave_count_; }
    int current_wave() const { return wave_number_; }
    const std::vector<std::vector<uint32_t>>& waves() const { return waves_; }
    // The verdict of the last gate judged (wave 0 and no devices before the first).
    const Pilot_verdict& last_verdict() const { return last_verdict_; }
    // Waiting between two waves: the time left of the pause (0 when not pausing).
    bool is_pausing() const { return pause_timer_.isActive(); }
    qint64 pause_left_ms() const;
    // A verified upload's verification (null without one), and whether it runs now.
    const Verification* verification() const { return verification_.get(); }
    bool in_verification() const { return verification_ && verification_->is_running(); }
    // A continued run: the devices done before it, and the whole campaign's (0: not continued).
    int earlier_succeeded() const { return earlier_succeeded_; }
    int campaign_total() const { return campaign_total_; }

    bool is_finished() const { return finished_; }
    // The journal of the run (empty without one): a continued run's holds the whole campaign.
    QString journal_path() const { return journal_ ? journal_->path() : QString(); }
    // After finished().
    const Campaign_outcome& outcome() const { return outcome_; }
    // The outcomes of a resumed journal's run and those it had already into `config` (the
    // configuration given, before the devices left were taken from it).
    void merge_journal(Config& config) const;

signals:
    // One run of the engine has ended and its outcomes are in the device records.
    void wave_finished();
    // The rest of the campaign starts after its pilot wave (or its last gated wave).
    void rest_started();
    // A gated wave after the first starts (current_wave() says which).
    void next_wave_started();
    // The pause before the next wave has begun (pause_left_ms() says how long).
    void pause_started();
    // A verified upload: the trackers that took the file are being verified.
    void verification_started();
    // The campaign has ended: the outcomes in the records, the journal's last record written.
    void finished();

protected:
    // The engine of the run; a test may give one of its own class.
    virtual std::unique_ptr<Engine> make_engine(Config& config, const Action& action);

private:
    bool open_journal();
    void fit_connections_to_open_files();
    void on_engine_finished();
    // After a run of the engine: the verification of what it uploaded, then wave_done().
    void verify_wave();
    void wave_done();
    // A resumed verified upload: the trackers its journal has awaiting are verified, not sent
    // the file again.
    void resume_verification();
    // Of these devices, those a verified upload may send the file to (all without one).
    std::vector<uint32_t> uploadable(std::vector<uint32_t> devices) const;
    // False: the campaign ends after its pilot.
    bool after_pilot_wave();
    void plan_waves();
    // The gated wave index (or waves_.size(): the rest) that runs next, from index `from` on.
    size_t next_wave(size_t from) const;
    // Waits what is left of the pause until `until_ms`, then runs wave index `next`.
    void pause_then(qint64 until_ms, size_t next);
    // False: nothing is left to run.
    bool launch(size_t next);
    void init_pause();
    qint64 now_ms() const; // the run's clock, ms since the epoch
    void take_waves(const Journal_contents& contents);
    // The devices of the gated waves run so far.
    std::vector<uint32_t> members_so_far() const;
    void end_before(const QString& not_started);
    void finish();
    // The fleet record of the process (none: nothing recorded): the run's start, and the
    // record's faults told as errors that do not stop the campaign.
    void start_fleet_record();
    void tell_fleet_faults();

    Config& config_;
    Config* run_config_;
    const Action& action_;
    Campaign_questions& questions_;
    const Campaign* campaign_ = nullptr;
    Retry_schedule retry_;
    std::optional<int> simultaneously_;
    Campaign_safety safety_;
    Campaign_journal journal_plan_;
    const Run_clock* clock_ = nullptr;

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Journal_writer> journal_;
    std::unique_ptr<Config> remaining_;
    Journal_contents resumed_;                        // the journal resumed from the command line
    std::optional<Journal_contents> folder_contents_; // the window's interrupted run continued
    std::unique_ptr<Stop_rule> stop_rule_;
    Outcome_fanout sinks_;
    std::unique_ptr<Fleet_record::Run> fleet_run_;
    std::unique_ptr<Outcome_sink> fleet_layout_; // a verified upload's outcomes to the record
    QTimer* fleet_faults_ = nullptr;
    Verify_settings verify_;
    std::unique_ptr<Verification> verification_;
    std::vector<uint32_t> to_upload_; // a resumed verified upload: the devices without the file
    std::vector<uint32_t> pilot_;
    std::vector<uint32_t> rest_;
    const Config* fleet_ = nullptr;
    Wave_plan wave_plan_;
    std::vector<std::vector<uint32_t>> waves_; // the gated waves' devices; {pilot_} for a pilot
    size_t wave_ = 0;                          // the gated wave under way (index into waves_)
    int wave_count_ = 0;
    int wave_number_ = 0;
    int waves_passed_ = 0;   // a resumed journal's
    qint64 wave_end_ms_ = 0; // when its last passed wave ended
    Pilot_verdict last_verdict_;
    QTimer pause_timer_;
    qint64 pause_until_ms_ = 0;
    size_t after_pause_ = 0;
    size_t ran_upto_ = 0; // the gated waves run so far
    bool ran_ = false;    // the engine has run once
    bool pilot_phase_ = false;
    bool stopped_after_pilot_ = false;
    bool finished_ = false;
    int earlier_succeeded_ = 0;
    int campaign_total_ = 0;
    Campaign_outcome outcome_;
};
