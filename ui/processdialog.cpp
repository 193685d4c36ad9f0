#include "ui/processdialog.h"
#include "ui_processdialog.h"

#include "app/clock_text.h"
#include "app/log.h"
#include "app/plural.h"
#include "config/config.h"
#include "operations/action.h"
#include "ui/actioncompletedialog.h"
#include "ui/dialog_presenter.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"
#include "ui/pilotdialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

ProcessDialog::ProcessDialog(Config& config_, const Action& action_, const Retry_schedule& schedule,
                             QWidget* parent, Outcome_sink* sink)
    : QDialog(parent)
    , ui(new Ui::ProcessDialog)
    , action(action_)
    , config(config_)
    , engine_(config_, action_) {
    start([&](Engine& e) { e.set_schedule(schedule.period_s, schedule.tries); }, Campaign_safety(), sink);
}

ProcessDialog::ProcessDialog(Config& config_, const Action& action_, const Campaign& campaign,
                             QWidget* parent, Outcome_sink* sink)
    : QDialog(parent)
    , ui(new Ui::ProcessDialog)
    , action(action_)
    , config(config_)
    , engine_(config_, action_) {
    start([&](Engine& e) { campaign.configure(e); }, campaign.safety, sink);
}

void ProcessDialog::start(const std::function<void(Engine&)>& configure, const Campaign_safety& safety,
                          Outcome_sink* sink) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->headerLayout->setSpacing(0); // the dots follow the header's text
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(ui->progressBar);
        ui->progressBar->setStyle(fusion);
    }
    ui->progressBar->setMaximum(int(config.devices().size()));
    ui->progressBar->setValue(0);
    collection = dynamic_cast<const Action_gather*>(&action) != nullptr;
    if (collection) {
        setWindowTitle(tr("Сбор информации"));
        ui->header->setText(tr("Идет сбор информации"));
        ui->resultsGroup->setTitle(tr("Ход сбора информации"));
    } else {
        ui->resultsGroup->setTitle(tr("Ход рассылки"));
    }
    configure(engine_);
    retry_period_ms_ = engine_.retry_period_ms();
    safety_ = safety;
    main_header = ui->header->text();
    if (safety.stop_enabled()) {
        stop_rule_ = std::make_unique<Stop_rule>(safety.stop_when_refused, safety.stop_after);
        stop_rule_->set_engine(&engine_);
        sinks_.add(stop_rule_.get());
    }
    sinks_.add(sink);
    engine_.set_outcome_sink(sinks_.empty() ? nullptr : &sinks_);
    if (safety.pilot.is_set())
        pilot_ = choose_pilot(config, safety.pilot.of(int64_t(config.devices().size())));
    if (!pilot_.empty()) {
        // The pilot: its devices only, one pass.
        pilot_phase = true;
        engine_.set_retry_period_ms(0);
        engine_.set_selection(&pilot_);
        ui->header->setText(tr("Идёт пилотная волна"));
    }

    dots_timer.setInterval(500);
    clock_timer.setInterval(10);
    abort_button =
        ui->buttonBox->addButton(action.cancel_button.first.text(), QDialogButtonBox::DestructiveRole);
    abort_button->setToolTip(action.cancel_button.second.text());
    abort_button->setAutoDefault(false);
    if (!connect(abort_button, &QPushButton::clicked, this, &QDialog::close))
        log_unexpected(0x0901);
    if (!connect(&engine_, &Engine::progress, this, &ProcessDialog::on_progress, Qt::QueuedConnection))
        log_unexpected(0x0903);
    if (!connect(&engine_, &QThread::finished, this, &ProcessDialog::on_engineFinished, Qt::QueuedConnection))
        log_unexpected(0x0904);
    connect(&dots_timer, &QTimer::timeout, this, &ProcessDialog::tick_dots);
    connect(&clock_timer, &QTimer::timeout, this, &ProcessDialog::tick_clocks);

    dots_timer.start();
    elapsed.start();
    clock_timer.start();
    engine_.start(QThread::InheritPriority);
}

ProcessDialog::~ProcessDialog() {
    // Only reached early when the dialog is destroyed with its parent: the
    // thread must not outlive the engine object.
    if (engine_.isRunning()) {
        engine_.user_cancel();
        engine_.wait();
    }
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
    QString dots = ui->dotsLabel->text() + QLatin1Char('.');
    if (dots.size() > 3)
        dots.clear();
    ui->dotsLabel->setText(dots);
}

void ProcessDialog::tick_clocks() {
    ui->timerLabel->setText(elapsed_text(elapsed.elapsed()));
    const auto next = engine_.next_try();
    ui->nextTryTimer->setText(next ? countdown_text(next->remainingTime()) : QString());
}

void ProcessDialog::on_progress() {
    engine_.progress_seen();
    QLabel* const labels[Engine::counter_count] = {
        ui->serverConnecting, ui->serverConnected, ui->deviceConnected, ui->deviceAuthorized,
        ui->deviceSuccess,    ui->deviceFailed,    ui->deviceRetries,   ui->deviceToRetry};
    for (int c = 0; c < Engine::counter_count; ++c) {
        const int32_t value = engine_.counter(Engine::Counter(c));
        if (value != shown[size_t(c)]) {
            shown[size_t(c)] = value;
            labels[c]->setText(QString::number(value));
        }
    }
    // Final outcomes only: a device that waits for another attempt is not done yet. Both
    // figures only grow, so the bar never moves back.
    ui->progressBar->setValue(
        qMin(ui->progressBar->maximum(), shown[Engine::c_succeeded] + shown[Engine::c_failed]));
}

bool ProcessDialog::close_request() {
    if (state & finished)
        return true;
    if (state & stopping)
        return false;
    if (const Tr_pair* question = action.cancel_question) {
        if (!question_box(question->first.text(), this, action.cancel_button.second.text(),
                          question->second.text()))
            return false;
        // The run may have ended (and the dialog closed) while the question was open.
        if (state & (finished | stopping))
            return false;
    }
    state |= stopping;
    if (!connect(this, &ProcessDialog::stop_engine, &engine_, &Engine::user_cancel, Qt::DirectConnection))
        log_unexpected(0x0905);
    emit stop_engine();
    return false;
}

void ProcessDialog::closeEvent(QCloseEvent* event) {
    if (close_request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void ProcessDialog::reject() {
    if (close_request())
        QDialog::reject();
}

void ProcessDialog::done(int result) {
    // Nothing ends the dialog before the engine thread has.
    if (!(state & finished) || engine_.isRunning())
        return;
    QDialog::done(result);
}

bool ProcessDialog::finish_pilot() {
    pilot_phase = false;
    if (!engine_.error().isEmpty())
        return false;
    // An abort question still open has nothing left to abort.
    for (QMessageBox* box : findChildren<QMessageBox*>())
        box->close();
    on_progress();
    const Pilot_verdict verdict = judge_pilot(config, pilot_, safety_.pilot_max_refused);
    bool go_on = false;
    if (!engine_.is_cancelled() && !(state & stopping)) {
        PilotDialog dialog(verdict, this);
        go_on = dialog.exec() == QDialog::Accepted;
    }
    const Pilot_followup next =
        after_pilot(config, pilot_, go_on, not_started_after_pilot(engine_, verdict.passed));
    stopped_after_pilot = !go_on && !engine_.is_cancelled();
    if (next.rest.empty())
        return false;
    engine_.set_retry_period_ms(retry_period_ms_);
    engine_.set_selection(&next.rest);
    engine_.prepare_rerun(next.rejoining);
    ui->header->setText(main_header);
    engine_.start(QThread::InheritPriority);
    return true;
}

void ProcessDialog::on_engineFinished() {
    engine_.wait();
    // The outcomes reach the device records (and every view of them) here, in one reset.
    engine_.apply_outcomes();
    if (pilot_phase && finish_pilot())
        return; // the rest of the campaign runs
    // An abort question still open has nothing left to abort: it goes as if answered "Нет".
    for (QMessageBox* box : findChildren<QMessageBox*>())
        box->close();
    dots_timer.stop();
    clock_timer.stop();
    tick_clocks();
    on_progress();
    // The counters add a device that waited for another pass to the failed ones when the
    // run is cancelled: the records tell what was really done.
    const Run_counts counts = Run_counts::of(config);
    // A stop cancels the engine too: its reason goes first.
    const QString stop_reason = engine_.stop_reason();
    if (!stop_reason.isEmpty())
        ui->header->setText(tr("Кампания остановлена аварийной остановкой (%1)").arg(stop_reason));
    else if (stopped_after_pilot)
        ui->header->setText(tr("Кампания остановлена после пилотной волны"));
    else if (engine_.is_cancelled())
        ui->header->setText(cancelled_heading(action, counts.succeeded, int(config.devices().size())));
    else
        ui->header->setText(collection ? tr("Сбор информации завершён") : tr("Рассылка завершена"));
    ui->dotsLabel->clear();
    abort_button->setEnabled(false);
    guarded_call(this, no_code, Other_exception::text, [&] {
        if (!engine_.error().isEmpty()) {
            error_box(engine_.error(), this);
        } else {
            Dialog_presenter presenter(engine_, this);
            QString whole;
            if (campaign_total > 0)
                whole =
                    plural_text(tr("Вся кампания: успешно %1 из %n устройства|Вся кампания: успешно %1 из "
                                   "%n устройств|Вся кампания: успешно %1 из %n устройств"),
                                campaign_total)
                        .arg(earlier_succeeded + counts.succeeded);
            presenter.set_end(ui->header->text(), counts, whole);
            const auto failed = engine_.failed_copy();
            const int failed_count = int(failed->devices().size());
            action.show_results(presenter, int(config.devices().size()) - failed_count,
                                failed_count ? failed.get() : nullptr);
        }
    });
    state |= finished;
    state &= uint8_t(~stopping);
    done(QDialog::Accepted);
}
