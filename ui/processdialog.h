#pragma once

#include "operations/campaign.h"
#include "operations/campaign_safety.h"
#include "operations/engine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Action;
class Config;
class QPushButton;

namespace Ui {
class ProcessDialog;
}

// Runs one operation: owns and starts the engine thread, shows its figures and
// clocks, lets the user abort, and hands the outcome to the action's
// show_results when the engine has finished. Every way of closing it (the abort
// button, the window's close button, Escape) is one close request; the dialog
// never ends while the engine thread runs.
class ProcessDialog : public QDialog {
    Q_OBJECT
public:
    // sink: told of every device's final outcome (a journal), or null.
    ProcessDialog(Config& config, const Action& action, const Retry_schedule& schedule,
                  QWidget* parent = nullptr, Outcome_sink* sink = nullptr);
    // The campaign's settings go into the engine (its schedule, simultaneously, the rate
    // limit); with its safety settings a pilot wave runs first (the rest only when the
    // operator goes on after the pilot's dialog), and the emergency stop watches the run.
    ProcessDialog(Config& config, const Action& action, const Campaign& campaign, QWidget* parent = nullptr,
                  Outcome_sink* sink = nullptr);
    ~ProcessDialog() override;

    Engine& engine() { return engine_; }
    QPushButton* abortButton() const { return abort_button; }
    bool isStopping() const { return state & stopping; }
    // The pilot wave runs (the engine's next finish is not the campaign's end).
    bool in_pilot_wave() const { return pilot_phase; }
    // The campaign was stopped: by its emergency stop, or after its pilot wave.
    bool campaign_stopped() const { return stopped_after_pilot || !engine_.stop_reason().isEmpty(); }

    // The run continues an interrupted one: `succeeded` of the campaign's `total` devices were
    // done before; the result then shows the whole campaign besides this run.
    void set_earlier(int succeeded, int total) {
        earlier_succeeded = succeeded;
        campaign_total = total;
    }

    // The clock texts: elapsed "m:ss"; the time left to the next pass "hh:mm:ss".
    static QString elapsed_text(qint64 ms);
    static QString countdown_text(qint64 ms);

    void done(int result) override;
    void reject() override;

signals:
    void stop_engine();

public slots:
    void on_progress();
    void on_engineFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Builds the form and starts the engine once configure has set it up.
    void start(const std::function<void(Engine&)>& configure, const Campaign_safety& safety,
               Outcome_sink* sink);
    // false: the dialog stays (the run goes on or is being stopped).
    bool close_request();
    void tick_dots();
    void tick_clocks();
    // The pilot wave has ended: judged, shown, and the rest started if the operator goes on
    // (true); otherwise the devices never started get their text (false).
    bool finish_pilot();

    enum : uint8_t { finished = 0x01, stopping = 0x02 };

    Ui::ProcessDialog* ui;
    QTimer dots_timer;
    QTimer clock_timer;
    QElapsedTimer elapsed;
    const Action& action;
    Config& config;
    Engine engine_;
    QPushButton* abort_button = nullptr;
    std::array<int32_t, Engine::counter_count> shown{};
    uint8_t state = 0;
    bool collection = false; // an information collection, not a sending

    int64_t retry_period_ms_ = 0; // the campaign's, restored after its pilot wave
    Outcome_fanout sinks_;        // the stop rule and the caller's sink
    Campaign_safety safety_;
    std::unique_ptr<Stop_rule> stop_rule_;
    std::vector<uint32_t> pilot_; // the pilot wave's devices, while it runs
    bool pilot_phase = false;
    bool stopped_after_pilot = false;
    QString main_header;
    int earlier_succeeded = 0;
    int campaign_total = 0; // 0: not a continued run
};
