#pragma once

#include "operations/campaign_safety.h"
#include "operations/engine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Action;
class Config;
class QPushButton;

namespace Ui {
class ProcessDialog;
}

// The retry schedule of a run (0, 0: one pass).
struct Retry_schedule {
    int32_t period_s = 0;
    int32_t tries = 0;
};

// Runs one operation: owns and starts the engine thread, shows its figures and
// clocks, lets the user abort, and hands the outcome to the action's
// show_results when the engine has finished. Every way of closing it (the abort
// button, the window's close button, Escape) is one close request; the dialog
// never ends while the engine thread runs.
class ProcessDialog : public QDialog {
    Q_OBJECT
public:
    // With safety settings: a pilot wave first (the rest only when the operator goes on after
    // the pilot's dialog), the emergency stop, the rate limit.
    ProcessDialog(Config& config, const Action& action, const Retry_schedule& schedule,
                  QWidget* parent = nullptr, const Campaign_safety& safety = Campaign_safety());
    ~ProcessDialog() override;

    Engine& engine() { return engine_; }
    QPushButton* abortButton() const { return abort_button; }
    bool isStopping() const { return state & stopping; }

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

    Retry_schedule schedule_;
    Campaign_safety safety_;
    std::unique_ptr<Stop_rule> stop_rule_;
    std::vector<uint32_t> pilot_; // the pilot wave's devices, while it runs
    std::vector<uint32_t> rest_;  // the devices of the run after the pilot
    bool pilot_phase = false;
    bool stopped_after_pilot = false;
    QString main_header;
};
