#pragma once

#include "config/outcome.h"
#include "config/param.h"
#include "operations/engine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Action_gather;
class Config;

// A verified firmware upload: how long after its upload a tracker is first asked its version
// (it reboots to install meanwhile), and until when it may still come back.
struct Verify_settings {
    bool enabled = false;
    int64_t after_ms = 2 * 60 * 1000;
    int64_t within_ms = 30 * 60 * 1000;

    // "45s", "2m", "1h" (a whole number and its unit) into milliseconds; false otherwise.
    static bool parse_duration(const QString& text, int64_t& ms);
    // A duration for people: "30 мин", "2 ч", "45 с".
    static QString duration_text(int64_t ms);
};

// The verification of a firmware campaign: every tracker that accepted the file awaits
// confirmation; it is asked its main firmware version (sensor 2) first `after` its upload and
// then on each pass (every `after`) until `within` has passed since its upload. The target
// version confirms it (a success); another version, or no answer within the window, makes it
// unverified (a failure the gates count). Each pass is a run of an engine of its own that reads
// the one sensor from the devices due.
//
// As the upload engine's outcome sink it notes the time of each accepted upload and hands the
// outcomes on to `next` (the journal, the stop rule), an accepted upload as awaiting. The
// verified outcomes reach `next` and the device records on the user-interface thread.
class Verification : public QObject, public Outcome_sink {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>; // milliseconds since the epoch

    Verification(Config& config, const QString& target_version, const Verify_settings& settings,
                 Outcome_sink* next, QObject* parent = nullptr);
    ~Verification() override;

    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_simultaneously(uint16_t n) { simultaneously_ = n; }

    // Engine thread (the upload's run).
    void outcome(uint32_t device, Outcome what, const QString& text, const Collected_values& values) override;
    // A tracker that took the file in an earlier run of the campaign (its journal), at uploaded_ms.
    void add_awaiting(uint32_t device, int64_t uploaded_ms);
    // After the upload's run, on the user-interface thread: the records of the trackers that
    // took the file become awaiting, until their verification.
    void mark_awaiting();

    // Verifies every tracker awaiting confirmation; finished() once none is left or cancel().
    void start();
    void cancel();
    bool is_running() const { return running_; }
    bool is_cancelled() const { return cancelled_; }

    // The live figures: trackers that took the file, confirmed, awaiting confirmation.
    int uploaded() const { return uploaded_; }
    int confirmed() const { return confirmed_; }
    int awaiting() const { return awaiting_; }
    int passes() const { return passes_; }
    // While it runs: the time until the window of the last tracker still awaiting closes, when
    // the verification ends at the latest (-1: none awaits).
    int64_t window_left_ms() const;

signals:
    void progress();
    void finished();

private:
    class Pass_sink;
    struct Awaiting {
        int64_t uploaded_ms = -1; // -1: not awaiting
        int64_t next_ms = 0;
        bool counted = false; // in the live figures
    };

    void schedule_next();
    void run_pass();
    void pass_finished();
    struct Settled {
        uint32_t device;
        Outcome what;
        QString text;
        QByteArray version;
    };
    void settle(const std::vector<Settled>& settled);
    void end();

    Config& config_;
    const QString target_;
    const Verify_settings settings_;
    Outcome_sink* next_;
    Clock clock_;
    uint16_t simultaneously_ = 0;
    Param_list params_;
    std::unique_ptr<Action_gather> action_;
    std::vector<Awaiting> awaiting_list_;
    std::vector<uint32_t> due_;
    std::unique_ptr<Pass_sink> pass_sink_;
    std::unique_ptr<Engine> engine_;
    QTimer timer_;
    bool running_ = false;
    bool cancelled_ = false;
    int uploaded_ = 0;
    int confirmed_ = 0;
    int awaiting_ = 0;
    int passes_ = 0;
    int64_t window_end_ms_ = -1; // the latest end of an awaiting tracker's window
};
