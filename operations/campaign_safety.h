#pragma once

#include "app/err.h"
#include "config/outcome.h"
#include "operations/engine.h"
#include "operations/failure_breakdown.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class Config;
struct Device;

// The safety settings of a campaign: a pilot wave judged before the rest, an emergency stop
// on the share of refusals, and a limit on the rate at which devices are started. Each is
// off by default; with all of them off an operation runs as it always did.
struct Campaign_safety {
    // A number of devices, or a share of them in percent.
    struct Amount {
        int64_t value = 0; // 0: none
        bool percent = false;
        bool is_set() const { return value > 0; }
        // The number of devices of `total` (a share is rounded up, so 1 % of 10 is 1).
        int64_t of(int64_t total) const;
        // "50" or "5%"; empty for none.
        QString text() const;
    };

    Amount pilot;                       // the pilot wave's size
    int pilot_max_refused = 0;          // percent of the pilot's reached devices that may refuse
    int stop_when_refused = -1;         // percent; -1: no emergency stop
    int64_t stop_after = 0;             // refused or succeeded devices before the stop rule applies
    int32_t max_per_minute = 0;         // devices started per minute; 0: no limit
    bool pilot_max_refused_set = false; // given explicitly (only meaningful with a pilot)

    static constexpr int64_t max_devices = 999999;
    static constexpr int32_t max_rate = 60000;

    // The texts of the command line and the window's fields: "N" or "P%" for an amount, "P%"
    // (or "P") for a share; a text out of its range gives the worded reason.
    static Err_or<Amount> parse_amount(const QString& text);
    static Err_or<int> parse_percent(const QString& text, const QString& what, int lo, int hi);

    // Whether the settings hold together, or the reason (one set of texts for the window and
    // the command line).
    Err_or<void> validate() const;
    // The names of the two shares in their messages, and the messages of a number out of its
    // range, for the faces that read the settings.
    static QString pilot_max_refused_name();
    static QString stop_share_name();
    static QString stop_after_text();
    static QString rate_text();
    bool stop_enabled() const { return stop_when_refused >= 0; }
};

// The devices of the pilot wave: every server of the configuration that has devices
// contributes its share of `size` (rounded up, at least one), its first devices in table
// order. Indices into config.devices(), ascending.
std::vector<uint32_t> choose_pilot(const Config& config, int64_t size);

// The figures of a finished pilot wave (or of one wave of several) and the verdict of its gate.
struct Pilot_verdict {
    int wave = 0; // 1-based, of `waves`; 0: the pilot wave
    int waves = 0;
    int chosen = 0;
    int succeeded = 0;
    int refused = 0;
    int unverified = 0; // a failure as a refusal is (is_gate_failure)
    int skipped = 0;    // given no file (already at the version, another model): not in the share
    int not_reached = 0;
    int cancelled = 0;
    int max_refused_percent = 0;
    bool passed = false;
    QVector<Failure_group> failures; // most frequent first

    int failed() const { return refused + unverified; }
    int reached() const { return succeeded + failed(); }
    // The failed (refused or unverified) share among the reached devices, percent (0 with none
    // reached).
    double refused_percent() const;
    // The figures in words, one per line, and the verdict.
    QString figures_text() const;
    QString verdict_text() const;
    QString breakdown_text() const;
};

// How a device's outcome counts at a gate: every gate counts through this one function. An
// unverified firmware counts with the refusals (Pilot_verdict::failed()); a skipped tracker
// (already at the version, another model) neither reached nor failed.
enum class Gate_class { succeeded, refused, unverified, skipped, not_reached, cancelled };
Gate_class gate_class(const Device& device);

// Judges the pilot from the outcomes recorded in the device records: the gate holds when at
// least one pilot device was reached and the refused share among the reached ones is at most
// max_refused_percent.
Pilot_verdict judge_pilot(const Config& config, const std::vector<uint32_t>& pilot, int max_refused_percent);

// The texts of the devices that a campaign's safety left without a run of their own.
QString pilot_failed_text();          // "not started: the pilot wave failed"
QString stopped_text(double percent); // "stopped: N % refused"
// Why the devices outside a pilot wave were never started when the campaign ends after it:
// the stop's reason, the user's cancel (or the operator's choice after a pilot that passed),
// or the failed pilot.
QString not_started_after_pilot(const Engine& engine, bool passed);

// The campaign after its pilot wave (its outcomes in the device records).
struct Pilot_followup {
    std::vector<uint32_t> rest; // the devices of the next run: outside the pilot, and the
                                // pilot's devices not reached; empty when the campaign ends
    int32_t rejoining = 0;      // pilot devices among them (the pilot's run counted them failed)
};
// go_on: the campaign goes on; otherwise every device outside the pilot is recorded as
// cancelled with `not_started` as its text.
Pilot_followup after_pilot(Config& config, const std::vector<uint32_t>& pilot, bool go_on,
                           const QString& not_started);

// The emergency stop: counts the failed (is_gate_failure: refused, unverified) and succeeded
// outcomes of a run (or of the runs of
// one campaign) and stops the engine once at least `after` of them are in and the refused
// share is above `percent`. Runs on the engine thread.
class Stop_rule : public Outcome_sink {
public:
    Stop_rule(int percent, int64_t after)
        : percent_(percent)
        , after_(after) {}
    // The engine of the run now under way (the one told to stop).
    void set_engine(Engine* engine) { engine_ = engine; }
    void outcome(uint32_t device, Outcome what, const QString& text, const Collected_values&) override;

    bool fired() const { return fired_; }
    int64_t refused() const { return refused_; }
    int64_t succeeded() const { return succeeded_; }

private:
    int percent_;
    int64_t after_;
    Engine* engine_ = nullptr;
    int64_t refused_ = 0;
    int64_t succeeded_ = 0;
    bool fired_ = false;
};

// Hands every outcome to several sinks in turn (a stop rule and a journal, say).
class Outcome_fanout : public Outcome_sink {
public:
    void add(Outcome_sink* sink) {
        if (sink)
            sinks_.push_back(sink);
    }
    bool empty() const { return sinks_.empty(); }
    void outcome(uint32_t device, Outcome what, const QString& text,
                 const Collected_values& values) override {
        for (Outcome_sink* s : sinks_)
            s->outcome(device, what, text, values);
    }

private:
    std::vector<Outcome_sink*> sinks_;
};
