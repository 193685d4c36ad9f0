/*
 * Drives the window that follows one campaign run. start builds the generated form, adds the
 * optional wait, wave, skipped and verification widgets, wires the engine's and the campaign's
 * signals and then starts the run. Engine progress arrives queued and is shown at most once per
 * refresh_ms through show_progress, while a 10 ms clock timer refreshes the elapsed time, the
 * next-pass countdown, the heading and the wait text. Every close path goes through close_request,
 * which asks the action's cancel question and emits stop_engine once. done refuses to end the
 * dialog until on_campaignFinished has set the finished bit and the engine thread has stopped.
 */
#include "ui/processdialog.h"
#include "ui_processdialog.h"

#include "app/clock_text.h"
#include "app/log.h"
#include "app/plural.h"
#include "app/time_text.h"
#include "config/config.h"
#include "operations/action.h"
#include "operations/run_clock.h"
#include "operations/time_window.h"
#include "ui/actioncompletedialog.h"
#include "ui/dialog_presenter.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"
#include "ui/pilotdialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace {
// A plain run has no pilot wave to ask about.
class Plain_questions : public Campaign_questions {
public:
    // Answers "do not go on" without asking anyone; both arguments are ignored.
    bool continue_after_pilot(const Pilot_verdict&, bool) override { return false; }
    // The error box has no parent window, since this object belongs to no widget.
    void error(const QString& text) override { error_box(text, nullptr); }
};
} // namespace

// Uses the caller's prepared run: own_questions and own_campaign_run stay empty, so the caller
// keeps ownership and the run must outlive the dialog, which keeps a pointer to it.
ProcessDialog::ProcessDialog(Campaign_run& run, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ProcessDialog)
    , campaign_run(&run)
    , action(run.action()) {
    start();
}

// Members are built in declaration order, so own_questions exists before own_campaign_run takes a
// reference to it, and campaign_run is set from own_campaign_run after that. Destruction goes the
// other way, so the run goes before its questions.
ProcessDialog::ProcessDialog(Config& config, const Action& action_, const Retry_schedule& schedule,
                             QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ProcessDialog)
    , own_questions(std::make_unique<Plain_questions>())
    , own_campaign_run(std::make_unique<Campaign_run>(config, action_, schedule, *own_questions))
    , campaign_run(own_campaign_run.get())
    , action(action_) {
    // The owned run is prepared here, because the other constructor receives its run already
    // prepared; start then begins it.
    own_campaign_run->prepare();
    start();
}

void ProcessDialog::start() {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->headerLayout->setSpacing(0); // the dots follow the header's text
    // The Fusion style is set on the bar only. Parenting the style to the bar deletes it with the
    // bar. If the style cannot be created, the bar keeps the application's style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(ui->progressBar);
        ui->progressBar->setStyle(fusion);
    }
    // The bar runs from 0 to the number of devices in the run's configuration; show_progress fills
    // it with final outcomes.
    ui->progressBar->setMaximum(int(campaign_run->run_config().devices().size()));
    ui->progressBar->setValue(0);
    // Only a collection changes the window title and the heading; the other kinds keep the form's
    // own texts and change only the group title.
    collection = action.kind() == Campaign_kind::collect;
    if (collection) {
        setWindowTitle(tr("Сбор информации"));
        ui->header->setText(tr("Идет сбор информации"));
        ui->resultsGroup->setTitle(tr("Ход сбора информации"));
    } else {
        ui->resultsGroup->setTitle(tr("Ход рассылки"));
    }
    // main_header keeps the running heading of a run with neither waves nor a pilot;
    // running_header falls back to it.
    main_header = ui->header->text();
    if (!campaign_run->pilot().empty())
        ui->header->setText(tr("Идет пилотная волна"));

    // The dots step twice a second, and the clocks refresh every 10 ms so the countdowns turn over
    // close to each whole second.
    dots_timer.setInterval(500);
    clock_timer.setInterval(10);
    // The caption and tooltip come from the action. With auto-default off, Enter does not press
    // the abort button.
    abort_button =
        ui->buttonBox->addButton(action.cancel_button.first.text(), QDialogButtonBox::DestructiveRole);
    abort_button->setToolTip(action.cancel_button.second.text());
    abort_button->setAutoDefault(false);
    Engine& engine = campaign_run->engine();
    // clicked goes to close, so the button takes the same path as the window's close button:
    // closeEvent, then close_request.
    if (!connect(abort_button, &QPushButton::clicked, this, &QDialog::close))
        log_unexpected(0x0901);
    // Queued, so on_progress always runs in the dialog's thread, whichever thread emits progress.
    if (!connect(&engine, &Engine::progress, this, &ProcessDialog::on_progress, Qt::QueuedConnection))
        log_unexpected(0x0903);
    if (!connect(campaign_run, &Campaign_run::finished, this, &ProcessDialog::on_campaignFinished))
        log_unexpected(0x0904);
    // Each of the three changes of stage refreshes the gate's verdict under the heading.
    connect(campaign_run, &Campaign_run::pause_started, this, &ProcessDialog::show_verdict);
    connect(campaign_run, &Campaign_run::next_wave_started, this, &ProcessDialog::show_verdict);
    connect(campaign_run, &Campaign_run::rest_started, this, &ProcessDialog::show_verdict);
    connect(&dots_timer, &QTimer::timeout, this, &ProcessDialog::tick_dots);
    connect(&clock_timer, &QTimer::timeout, this, &ProcessDialog::tick_clocks);
    // Single shot: the timer fires once, for the figures on_progress held back.
    progress_timer.setSingleShot(true);
    connect(&progress_timer, &QTimer::timeout, this, &ProcessDialog::show_progress);

    // What the run waits for (a pause between waves, the start time, the daily window), under
    // the heading while it waits.
    wait_label = new QLabel(this);
    wait_label->setObjectName(QStringLiteral("waitLabel"));
    wait_label->setWordWrap(true);
    wait_label->hide();
    // Inserted right after the main layout's first item; the wave label goes at index 2, below it.
    ui->mainLayout->insertWidget(1, wait_label);
    // Only a run in waves gets wave_label; show_verdict does nothing while it is null.
    if (campaign_run->wave_count() > 0) {
        // The verdict of the last gate under the heading.
        wave_label = new QLabel(this);
        wave_label->setObjectName(QStringLiteral("waveLabel"));
        wave_label->setWordWrap(true);
        ui->mainLayout->insertWidget(2, wave_label);
    }
    // The skipped row exists only for an upload whose check reads the trackers; show_progress
    // writes to it only when it exists.
    if (const Action_upload* upload = action.as_upload(); upload && upload->check.reads())
        add_skipped_row();
    if (campaign_run->verification())
        add_verification_group();

    // The timers and the elapsed clock start before the run. tick_clocks then fills the labels at
    // once instead of after the first 10 ms.
    dots_timer.start();
    elapsed.start();
    clock_timer.start();
    campaign_run->start();
    tick_clocks();
}

void ProcessDialog::add_skipped_row() {
    // Under "Неудачно:": the rows below it move down by one.
    QGridLayout* grid = ui->resultsLayout;
    // Walks from the last row up to row 6 and moves each widget one row down. Going bottom-up, no
    // widget lands on a cell that is not yet vacated, and row 6 ends up free for the new pair.
    for (int row = grid->rowCount() - 1; row >= 6; --row)
        for (int column = 0; column < 2; ++column)
            if (QLayoutItem* item = grid->itemAtPosition(row, column)) {
                QWidget* w = item->widget();
                grid->removeWidget(w);
                grid->addWidget(w, row + 1, column);
            }
    auto* caption = new QLabel(tr("Пропущено (файл не посылался):"), ui->resultsGroup);
    caption->setObjectName(QStringLiteral("caption_skipped"));
    skipped = new QLabel(QStringLiteral("0"), ui->resultsGroup);
    skipped->setObjectName(QStringLiteral("deviceSkipped"));
    // Copies the failed figure's alignment and minimum size so the new figure lines up with the
    // column above it.
    skipped->setAlignment(ui->deviceFailed->alignment());
    skipped->setMinimumSize(ui->deviceFailed->minimumSize());
    grid->addWidget(caption, 6, 0);
    grid->addWidget(skipped, 6, 1);
}

void ProcessDialog::add_verification_group() {
    const Action_upload* upload = action.as_upload();
    // The title carries the upload's target version; an action that is not an upload gets an empty
    // argument.
    verify_group =
        new QGroupBox(tr("Проверка версии %1").arg(upload ? upload->check.target_version : QString()), this);
    verify_group->setObjectName(QStringLiteral("verificationGroup"));
    auto* grid = new QGridLayout(verify_group);
    // Each call appends a caption and a figure at the next free row (rowCount at that moment) and
    // returns the figure's label. The figure's alignment and size follow nextTryTimer.
    const auto row = [&](const QString& caption, const char* name, const QString& value) {
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(caption, verify_group), r, 0);
        auto* label = new QLabel(value, verify_group);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(ui->nextTryTimer->alignment());
        label->setMinimumSize(ui->nextTryTimer->minimumSize());
        grid->addWidget(label, r, 1);
        return label;
    };
    // The trackers that took the file come back with the version, with another one, or not.
    verify_uploaded = row(tr("Загружено:"), "verifyUploaded", QStringLiteral("0"));
    verify_confirmed = row(tr("Подтверждено:"), "verifyConfirmed", QStringLiteral("0"));
    verify_unverified = row(tr("Не подтверждено:"), "verifyUnverified", QStringLiteral("0"));
    verify_awaiting = row(tr("Ожидают подтверждения:"), "verifyAwaiting", QStringLiteral("0"));
    // The window row starts blank; tick_clocks fills it.
    verify_window = row(tr("Окно проверки закроется через:"), "verifyWindow", QString());
    grid->setColumnStretch(0, 1);
    // Placed directly below the results group.
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(ui->resultsGroup) + 1, verify_group);
    // Verification progress updates the figures, and the run's stage signals switch the bar
    // between devices run and trackers verified.
    connect(campaign_run->verification(), &Verification::progress, this, &ProcessDialog::show_verification);
    connect(campaign_run, &Campaign_run::verification_started, this, [this] { bar_for_verification(true); });
    connect(campaign_run, &Campaign_run::next_wave_started, this, [this] { bar_for_verification(false); });
    connect(campaign_run, &Campaign_run::rest_started, this, [this] { bar_for_verification(false); });
}

void ProcessDialog::bar_for_verification(bool verifying) {
    // Every device has had its upload when the verification starts: a full bar would say the
    // campaign is done while the trackers are still to come back.
    if (verifying == bar_verifying)
        return;
    bar_verifying = verifying;
    if (verifying) {
        bar_format = ui->progressBar->format();
        ui->progressBar->setFormat(tr("Проверено устройств %v / %m"));
        show_verification();
    } else {
        ui->progressBar->setFormat(bar_format);
        // The maximum goes back to the device count, which show_verification had replaced with the
        // uploaded count.
        ui->progressBar->setMaximum(int(campaign_run->run_config().devices().size()));
        show_progress();
    }
}

void ProcessDialog::show_verification() {
    const Verification* v = campaign_run->verification();
    if (!v || !verify_group)
        return;
    verify_uploaded->setText(QString::number(v->uploaded()));
    verify_confirmed->setText(QString::number(v->confirmed()));
    // Not confirmed is what remains. For example, 10 uploaded, 6 confirmed and 3 awaiting give 1.
    verify_unverified->setText(QString::number(v->uploaded() - v->confirmed() - v->awaiting()));
    verify_awaiting->setText(QString::number(v->awaiting()));
    if (bar_verifying) {
        // The maximum is kept at least 1, because a 0..0 range turns a QProgressBar into a busy
        // indicator. The value counts the trackers no longer awaiting, confirmed or not.
        ui->progressBar->setMaximum(std::max(1, v->uploaded()));
        ui->progressBar->setValue(v->uploaded() - v->awaiting());
    }
}

QString ProcessDialog::running_header() const {
    const int waves = campaign_run->wave_count();
    const int wave = campaign_run->current_wave();
    if (campaign_run->is_pausing())
        return tr("Пауза перед волной %1 из %2").arg(wave + 1).arg(waves);
    const bool verifying = campaign_run->in_verification();
    // A valid held_until means the engine is holding its devices back until a start time.
    const bool held = campaign_run->engine().held_until().isValid();
    if (waves > 0) {
        if (verifying)
            return tr("Волна %1 из %2: проверка версии").arg(wave).arg(waves);
        if (held)
            return tr("Волна %1 из %2: ожидание запуска устройств").arg(wave).arg(waves);
        return tr("Идет волна %1 из %2").arg(wave).arg(waves);
    }
    const bool pilot = campaign_run->in_pilot_wave();
    if (verifying)
        return pilot ? tr("Пилотная волна: проверка версии") : tr("Идет проверка версии");
    if (held)
        return pilot ? tr("Пилотная волна: ожидание запуска устройств") : tr("Ожидание запуска устройств");
    // Neither verifying nor held: the pilot heading, or else the dialog's own heading kept by
    // start.
    return pilot ? tr("Идет пилотная волна") : main_header;
}

QString ProcessDialog::wait_text() const {
    if (campaign_run->is_pausing())
        return tr("Волна %1 из %2 начнётся через %3")
            .arg(campaign_run->current_wave() + 1)
            .arg(campaign_run->wave_count())
            .arg(clock_text((campaign_run->pause_left_ms() + 999) / 1000, Clock_hours::when_needed));
    const Engine& engine = campaign_run->engine();
    const Time_plan& plan = engine.pace().times;
    // Without a time plan, only a pause gives a wait text.
    if (!plan.is_set())
        return QString();
    // The run's clock: the one its time plan is read from.
    const QDateTime now = campaign_run->clock().now();
    // Seconds until `when`, rounded up the same way and never below 0 once that time has passed.
    const auto in = [&now](const QDateTime& when) {
        return clock_text(std::max<qint64>(0, (now.msecsTo(when) + 999) / 1000), Clock_hours::when_needed);
    };
    if (const QDateTime held = engine.held_until(); held.isValid()) {
        // The daily window is named only when the start time is not still ahead; before start_at,
        // the hold is for the start time alone.
        if (plan.window && !(plan.start_at.isValid() && now < plan.start_at))
            return tr("Окно рассылки %1 закрыто: запуск устройств в %2, через %3")
                .arg(plan.window->text(), local_date_time_text(held), in(held));
        return tr("Запуск устройств в %1, через %2").arg(local_date_time_text(held), in(held));
    }
    // With nothing held, the end time is shown only while the engine thread runs.
    if (plan.end_at.isValid() && engine.isRunning())
        return tr("Время окончания %1, через %2").arg(local_date_time_text(plan.end_at), in(plan.end_at));
    return QString();
}

void ProcessDialog::show_verdict() {
    if (!wave_label)
        return;
    const Pilot_verdict& v = campaign_run->last_verdict();
    // A verdict with wave 0 clears the label; a later one shows its figures and its verdict on two
    // lines.
    wave_label->setText(v.wave > 0 ? v.figures_text() + QLatin1Char('\n') + v.verdict_text() : QString());
    fit_height();
}

void ProcessDialog::fit_height() {
    QLayout* main = layout();
    // The layout is activated first so its sizes reflect the new text. Height-for-width is used
    // when the layout has it, otherwise the size hint. The dialog only grows here; it never
    // shrinks.
    main->activate();
    const int needed =
        main->hasHeightForWidth() ? main->totalHeightForWidth(width()) : main->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

ProcessDialog::~ProcessDialog() {
    delete ui;
}

QString ProcessDialog::elapsed_text(qint64 ms) {
    return clock_text(ms / 1000, Clock_hours::none);
}

QString ProcessDialog::countdown_text(qint64 ms) {
    // Whole hours, however many: the schedule allows waits of up to 60 hours.
    return clock_text(ms / 1000, Clock_hours::padded);
}

void ProcessDialog::tick_dots() {
    // Cycles through no dots, one, two and three, then back to none on the fourth tick.
    QString dots = ui->dotsLabel->text() + QLatin1Char('.');
    if (dots.size() > 3)
        dots.clear();
    ui->dotsLabel->setText(dots);
}

void ProcessDialog::tick_clocks() {
    ui->timerLabel->setText(elapsed_text(elapsed.elapsed()));
    const auto next = campaign_run->engine().next_try();
    ui->nextTryTimer->setText(next ? countdown_text(next->remainingTime()) : QString());
    // The clocks keep going after the end, but the heading, wait text and verification countdown
    // stop at finished, so the final heading set by on_campaignFinished stays.
    if (state & finished)
        return;
    const QString header = running_header();
    // Texts are set only when they change, so a 10 ms tick does not touch an unchanged label.
    if (ui->header->text() != header)
        ui->header->setText(header);
    const QString wait = wait_text();
    // A new wait text can change the wrapped label's height, hence the call to fit_height. The
    // label is hidden while its text is empty.
    if (wait_label->text() != wait) {
        wait_label->setText(wait);
        wait_label->setVisible(!wait.isEmpty());
        fit_height();
    }
    if (verify_window) {
        const qint64 left = campaign_run->verification()->window_left_ms();
        // A negative time left leaves the figure blank. Adding 999 rounds the countdown up to
        // whole seconds.
        verify_window->setText(left < 0 ? QString() : countdown_text(left + 999));
    }
}

void ProcessDialog::on_progress() {
    // A person reads the figures a few times a second; a repaint for each of the engine's
    // signals (thousands a second) would take the core it needs away from it. Until they
    // are shown, the engine sends no other signal.
    const qint64 since = last_shown.isValid() ? last_shown.elapsed() : refresh_ms;
    if (since >= refresh_ms)
        show_progress();
    else if (!progress_timer.isActive())
        progress_timer.start(int(refresh_ms - since));
}

void ProcessDialog::show_progress() {
    // This showing covers any held-back figures, so the timer is stopped and last_shown restarts
    // the interval.
    progress_timer.stop();
    last_shown.start();
    Engine& engine = campaign_run->engine();
    // Tells the engine the figures were read, so that it may signal again.
    engine.progress_seen();
    // The order must follow Engine::Counter: label c shows counter c.
    QLabel* const labels[Engine::counter_count] = {
        ui->serverConnecting, ui->serverConnected, ui->deviceConnected, ui->deviceAuthorized,
        ui->deviceSuccess,    ui->deviceFailed,    ui->deviceRetries,   ui->deviceToRetry};
    for (int c = 0; c < Engine::counter_count; ++c) {
        const int32_t value = engine.counter(Engine::Counter(c));
        // shown caches the last figures so only labels whose figure changed get new text; the bar
        // below reads the cached figures.
        if (value != shown[size_t(c)]) {
            shown[size_t(c)] = value;
            labels[c]->setText(QString::number(value));
        }
    }
    const int32_t skipped_now = engine.skipped();
    if (skipped)
        skipped->setText(QString::number(skipped_now));
    // During a verification the bar belongs to show_verification.
    if (bar_verifying)
        return;
    // Final outcomes only: a device that waits for another attempt is not done yet; a tracker
    // an upload sent nothing is. The figures only grow, so the bar never moves back.
    ui->progressBar->setValue(
        qMin(ui->progressBar->maximum(), shown[Engine::c_succeeded] + shown[Engine::c_failed] + skipped_now));
}

bool ProcessDialog::close_request() {
    // A finished dialog closes freely; this is the only case that returns true.
    if (state & finished)
        return true;
    // A further request while the run is being stopped is refused without asking again.
    if (state & stopping)
        return false;
    if (const Tr_pair* question = action.cancel_question) {
        // Any answer but yes leaves the run going.
        if (!question_box(question->first.text(), this, action.cancel_button.second.text(),
                          question->second.text()))
            return false;
        // The run may have ended (and the dialog closed) while the question was open.
        if (state & (finished | stopping))
            return false;
    }
    // stopping is set before the signal, so a close request made during the cancel is refused.
    state |= stopping;
    // The campaign's cancel: it also ends a pause between waves and a verification, which
    // run without the engine's thread.
    if (!connect(this, &ProcessDialog::stop_engine, campaign_run, &Campaign_run::cancel,
                 Qt::DirectConnection))
        log_unexpected(0x0905);
    emit stop_engine();
    // Even after the stop the dialog stays open; on_campaignFinished ends it.
    return false;
}

void ProcessDialog::closeEvent(QCloseEvent* event) {
    // The close is ignored unless the run has finished.
    if (close_request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void ProcessDialog::reject() {
    // Escape reaches the same close request as the other ways of closing.
    if (close_request())
        QDialog::reject();
}

void ProcessDialog::done(int result) {
    // Nothing ends the dialog before the engine thread has.
    if (!(state & finished) || campaign_run->engine().isRunning())
        return;
    QDialog::done(result);
}

void ProcessDialog::close_question_boxes() {
    // Closes each QMessageBox child of the dialog, so any question box still open returns from its
    // loop.
    for (QMessageBox* box : findChildren<QMessageBox*>())
        box->close();
}

bool ProcessDialog::ask_pilot(const Pilot_verdict& verdict) {
    // An abort question still open has nothing left to abort.
    close_question_boxes();
    // The figures are brought up to date before the operator reads the pilot verdict.
    show_progress();
    // A stop requested before the gate means "do not go on", and the verdict is not shown.
    if (state & stopping)
        return false;
    PilotDialog dialog(verdict, this);
    // Modal: the run waits for this answer, and only OK means going on.
    return dialog.exec() == QDialog::Accepted;
}

void ProcessDialog::on_campaignFinished() {
    // An abort question still open has nothing left to abort: it goes as if answered "Нет".
    close_question_boxes();
    dots_timer.stop();
    clock_timer.stop();
    // A last tick freezes the clocks at their final values; the final heading below then replaces
    // the one this tick sets.
    tick_clocks();
    show_progress();
    const Campaign_outcome& outcome = campaign_run->outcome();
    const Config& config = campaign_run->run_config();
    // The counters add a device that waited for another pass to the failed ones when the
    // run is cancelled: the records tell what was really done.
    const Run_counts& counts = outcome.counts;
    // A stop cancels the engine too: its reason goes first.
    if (outcome.stop_reason == end_time_text())
        ui->header->setText(tr("Кампания остановлена: наступило время окончания %1")
                                .arg(local_date_time_text(campaign_run->engine().pace().times.end_at)));
    else if (!outcome.stop_reason.isEmpty())
        ui->header->setText(tr("Кампания остановлена аварийной остановкой (%1)").arg(outcome.stop_reason));
    else if (outcome.stopped_after_pilot && campaign_run->wave_count() > 0)
        ui->header->setText(tr("Кампания остановлена после волны %1 из %2")
                                .arg(campaign_run->last_verdict().wave)
                                .arg(campaign_run->wave_count()));
    else if (outcome.stopped_after_pilot)
        ui->header->setText(tr("Кампания остановлена после пилотной волны"));
    else if (outcome.cancelled)
        ui->header->setText(cancelled_heading(action, counts.succeeded, int(config.devices().size())));
    else
        ui->header->setText(collection ? tr("Сбор информации завершён") : tr("Рассылка завершена"));
    ui->dotsLabel->clear();
    abort_button->setEnabled(false);
    guarded_call(this, no_code, Other_exception::text, [&] {
        // An error outcome shows only the error box; otherwise the results go to the action
        // through the presenter.
        if (!outcome.error.isEmpty()) {
            error_box(outcome.error, this);
        } else {
            Dialog_presenter presenter(campaign_run->engine(), this);
            QString whole;
            // The whole-campaign line appears only when campaign_total is positive. For example,
            // 40 earlier successes plus 10 now, of 100, read 50 of 100.
            if (campaign_run->campaign_total() > 0)
                whole =
                    plural_text(tr("Вся кампания: успешно %1 из %n устройства|Вся кампания: успешно %1 из "
                                   "%n устройств|Вся кампания: успешно %1 из %n устройств"),
                                campaign_run->campaign_total())
                        .arg(campaign_run->earlier_succeeded() + counts.succeeded);
            // A finished run's result keeps the dialog's own heading; the others say how it ended.
            const bool ended_early = outcome.cancelled || outcome.stopped();
            presenter.set_end(ended_early ? ui->header->text() : QString(), counts, whole);
            presenter.set_journal(campaign_run->journal_path());
            // The failed devices are copied from the engine; show_results gets null when there are
            // none.
            const auto failed = campaign_run->engine().failed_copy();
            // A tracker an upload sent nothing is neither among the successes nor the failures.
            const auto skipped_devices = config.reduced_copy([](const Device& d) {
                return !(d.flags & Device::succeeded) && d.outcome == Outcome::skipped;
            });
            // The skipped list is passed only when some device was skipped without succeeding.
            if (!skipped_devices->devices().empty())
                presenter.set_skipped(skipped_devices.get());
            action.show_results(presenter, counts.succeeded,
                                failed->devices().empty() ? nullptr : failed.get());
        }
    });
    // finished is set and stopping cleared before done, which refuses while finished is unset;
    // done still returns without closing while the engine thread runs.
    state |= finished;
    state &= uint8_t(~stopping);
    done(QDialog::Accepted);
}
