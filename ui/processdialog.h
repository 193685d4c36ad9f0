#pragma once

#include "operations/campaign.h"
#include "operations/campaign_run.h"
#include "operations/campaign_safety.h"
#include "operations/engine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

class Action;
class Config;
class QGroupBox;
class QPushButton;

namespace Ui {
class ProcessDialog;
}

// Shows one campaign as it runs: its engine's figures and clocks, the pilot wave's question,
// the abort button, and the outcome through the action's show_results when the campaign has
// ended. Every way of closing it (the abort button, the window's close button, Escape) is one
// close request; the dialog never ends while the engine thread runs.
class ProcessDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the prepared campaign.
    explicit ProcessDialog(Campaign_run& run, QWidget* parent = nullptr);
    // A plain run of the action with the schedule, without safety settings or journal.
    ProcessDialog(Config& config, const Action& action, const Retry_schedule& schedule,
                  QWidget* parent = nullptr);
    ~ProcessDialog() override;

    Engine& engine() { return campaign_run->engine(); }
    QPushButton* abortButton() const { return abort_button; }
    bool isStopping() const { return state & stopping; }

    // The pilot wave is over: its verdict, and the operator's choice to go on (true) or not.
    bool ask_pilot(const Pilot_verdict& verdict);

    // The clock texts: elapsed "m:ss"; the time left to the next pass "hh:mm:ss".
    static QString elapsed_text(qint64 ms);
    static QString countdown_text(qint64 ms);

    void done(int result) override;
    void reject() override;

signals:
    void stop_engine();

public slots:
    // The engine's figures have moved: shown at once, or within refresh_ms of the last showing.
    void on_progress();
    void on_campaignFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Builds the form and starts the campaign.
    void start();
    // false: the dialog stays (the run goes on or is being stopped).
    bool close_request();
    void tick_dots();
    void tick_clocks();
    // What the run does now (the pilot, a wave, a pause, a held start, the verification), or
    // the dialog's own heading.
    QString running_header() const;
    // What the run waits for and until when (a pause, the time plan), or empty.
    QString wait_text() const;
    // A run in waves: the last gate's verdict under the heading.
    void show_verdict();
    // Taller when a label under the heading has grown: a wrapped text's height is no part of
    // the dialog's minimum size, and the figures below it would be squeezed.
    void fit_height();
    // A verified upload: its group of figures, and the figures now.
    void add_verification_group();
    void show_verification();
    // The bar during a verification, or back to the devices run when a wave starts.
    void bar_for_verification(bool verifying);
    // An upload that reads the trackers first: the row of those it sent nothing.
    void add_skipped_row();
    void close_question_boxes();
    // The engine's figures now.
    void show_progress();

    enum : uint8_t { finished = 0x01, stopping = 0x02 };
    static constexpr qint64 refresh_ms = 100;

    Ui::ProcessDialog* ui;
    QTimer dots_timer;
    QTimer clock_timer;
    QTimer progress_timer; // the figures held back since the last showing
    QElapsedTimer last_shown;
    QElapsedTimer elapsed;
    std::unique_ptr<Campaign_questions> own_questions; // a plain run's
    std::unique_ptr<Campaign_run> own_campaign_run;    // a plain run's
    Campaign_run* campaign_run;
    const Action& action;
    QPushButton* abort_button = nullptr;
    QLabel* wave_label = nullptr;      // a run in waves only
    QLabel* wait_label = nullptr;      // shown while the run waits for its time
    QLabel* skipped = nullptr;         // an upload that reads the trackers first only
    QGroupBox* verify_group = nullptr; // a verified upload only
    QLabel* verify_uploaded = nullptr;
    QLabel* verify_confirmed = nullptr;
    QLabel* verify_unverified = nullptr;
    QLabel* verify_awaiting = nullptr;
    QLabel* verify_window = nullptr;
    bool bar_verifying = false; // the bar counts the trackers verified, not the devices run
    QString bar_format;
    std::array<int32_t, Engine::counter_count> shown{};
    uint8_t state = 0;
    bool collection = false; // an information collection, not a sending
    QString main_header;
};
