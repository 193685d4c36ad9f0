/*
 * Runs commands, data collection and file uploads on the configuration's devices from the settings
 * on this page. The readers (apply_upload_check, pace, waves, safety, fields_schedule) turn fields
 * into parts of a Campaign. run_campaign checks these parts in order, then drives a Campaign_run;
 * Window_questions answers the run's questions and a ProcessDialog shows its progress. plan() and
 * show_plan() turn the same fields into a Run_plan file and back. The configuration is shared by
 * reference, and showDevicesCount refreshes the count and wave preview when it changes.
 */
#include "ui/actionsform.h"
#include "ui_actionsform.h"

#include "app/duration.h"
#include "app/err.h"
#include "app/log.h"
#include "app/plural.h"
#include "app/time_text.h"
#include "app/version.h"
#include "config/config.h"
#include "operations/campaign_run.h"
#include "operations/journal.h"
#include "operations/run_plan.h"
#include "operations/waves.h"
#include "ui/config_files.h"
#include "ui/customparamsdialog.h"
#include "ui/guarded_call.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"
#include "ui/preflightdialog.h"
#include "ui/processdialog.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

ActionsForm::ActionsForm(Config& config_, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ActionsForm)
    , config(config_) {
    ui->setupUi(this);
    // The page scrolls once its settings outgrow the window; it keeps the page's own background.
    ui->pageScroll->viewport()->setAutoFillBackground(false);
    ui->pageContents->setAutoFillBackground(false);
    // The wheel over a field the user has not clicked scrolls the page instead of changing
    // the field's value behind the user's back.
    for (QWidget* field : ui->pageContents->findChildren<QWidget*>())
        if (qobject_cast<QAbstractSpinBox*>(field) || qobject_cast<QComboBox*>(field)) {
            // StrongFocus keeps the wheel from giving these fields focus, and the filter installed
            // next sends wheel events to the page while the field is unfocused.
            field->setFocusPolicy(Qt::StrongFocus);
            field->installEventFilter(this);
        }
    // The two commands that destroy data on the devices look like it.
    for (QPushButton* destructive : {ui->clearBBButton, ui->toFactoryButton}) {
        QPalette palette = destructive->palette();
        // Each button's palette is copied, recoloured and set back, so only its button text
        // changes colour.
        palette.setColor(QPalette::ButtonText, destructive_text_colour);
        destructive->setPalette(palette);
    }
    ui->clearBBButton->setIcon(destructive_icon(QStringLiteral(":/images/trash.png")));
    ui->toFactoryButton->setIcon(destructive_icon(QStringLiteral(":/images/reload.png")));
    // The unit items carry data 0 for minutes and 1 for hours; fields_schedule reads that data.
    // Their texts are left empty here for changeTextDeclensions to fill, and hours are the
    // default.
    ui->retryUnits->addItem(QString(), 0);
    ui->retryUnits->addItem(QString(), 1);
    ui->retryUnits->setCurrentIndex(1);
    // The name field is shown only when the role's display text equals the translated "Другое".
    ui->fileName->setVisible(ui->fileRoleCombo->currentText() == tr("Другое"));

    // Any change to the schedule box, period, unit or count recomputes `retry` through
    // retrySheduleChanged.
    connect(ui->scheduleGroupBox, &QGroupBox::toggled, this, &ActionsForm::retrySheduleChanged);
    connect(ui->retryPeriod, qOverload<int>(&QSpinBox::valueChanged), this,
            &ActionsForm::retrySheduleChanged);
    connect(ui->retryUnits, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ActionsForm::retrySheduleChanged);
    connect(ui->retryCount, qOverload<int>(&QSpinBox::valueChanged), this, &ActionsForm::retrySheduleChanged);
    connect(ui->retryPeriod, qOverload<int>(&QSpinBox::valueChanged), this,
            &ActionsForm::changeTextDeclensions);
    connect(ui->retryCount, qOverload<int>(&QSpinBox::valueChanged), this,
            &ActionsForm::changeTextDeclensions);
    connect(ui->pilotSize, qOverload<int>(&QSpinBox::valueChanged), this,
            &ActionsForm::changeTextDeclensions);
    // Each safety setting is off until its box is ticked: no value of a field means "off".
    const auto follow = [](QCheckBox* box, const std::vector<QWidget*>& fields) {
        const auto apply = [fields](bool on) {
            for (QWidget* w : fields)
                w->setEnabled(on);
        };
        connect(box, &QCheckBox::toggled, box, apply);
        apply(box->isChecked());
    };
    follow(ui->pilotCheck, {ui->pilotSize, ui->pilotUnit, ui->pilotMaxLabel, ui->pilotMaxRefused});
    follow(ui->stopCheck, {ui->stopRefused, ui->stopAfterLabel, ui->stopAfter, ui->stopAfterUnits});
    follow(ui->rateCheck, {ui->maxPerMinute});
    follow(ui->wavesCheck, {ui->wavesSizes, ui->waveMaxLabel, ui->waveMaxRefused, ui->wavePauseLabel,
                            ui->wavePause, ui->waveSeedLabel, ui->waveSeed, ui->waveAsk, ui->wavesList});
    follow(ui->verifyCheck, {ui->verifyAfterLabel, ui->verifyAfter, ui->verifyWithinLabel, ui->verifyWithin});
    follow(ui->rampCheck, {ui->rampStart, ui->rampFactorLabel, ui->rampFactor, ui->rampEveryLabel,
                           ui->rampEvery, ui->rampEveryUnits});
    follow(ui->startAtCheck, {ui->startAt});
    follow(ui->windowCheck, {ui->windowOpen, ui->windowToLabel, ui->windowClose});
    follow(ui->endAtCheck, {ui->endAt});
    follow(ui->maxAttemptsCheck, {ui->maxAttempts});
    // Upper bounds come from the constants of Rate_ramp and Run_pace.
    ui->rampStart->setMaximum(Rate_ramp::max_rate);
    ui->rampFactor->setMaximum(Rate_ramp::max_factor);
    ui->maxAttempts->setMaximum(Run_pace::max_attempts_limit);
    // `clicked`, unlike `toggled`, fires only for the user, so show_plan's setChecked does not
    // count as a choice; plan() uses the flag.
    connect(ui->retryRefusedCheck, &QCheckBox::clicked, this, [this] { retry_refused_chosen = true; });
    // The times start at the next whole hour and a day later: a plan for tonight is a few clicks.
    const QDateTime now = QDateTime::currentDateTime();
    // The minutes are dropped to the whole hour: at 14:37 the start becomes 15:00 today and the
    // end 15:00 tomorrow.
    const QDateTime next_hour(now.date(), QTime(now.time().hour(), 0));
    ui->startAt->setDateTime(next_hour.addSecs(3600));
    ui->endAt->setDateTime(next_hour.addSecs(3600).addDays(1));
    connect(ui->wavesSizes, &QLineEdit::textChanged, this, &ActionsForm::showWaves);
    connect(ui->wavesCheck, &QCheckBox::toggled, this, &ActionsForm::showWaves);
    // The three calls bring the retry state, the word forms and the device count and waves in line
    // with the fields loaded from the form.
    retrySheduleChanged();
    changeTextDeclensions();
    showDevicesCount();
}

ActionsForm::~ActionsForm() {
    delete ui;
}

bool ActionsForm::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QWidget*>(watched);
    // A wheel over an unfocused spin box or combo box goes to the page's scroll bar, and returning
    // true keeps it from the field; a focused field gets the wheel as usual.
    if (event->type() == QEvent::Wheel && field && !field->hasFocus()) {
        QCoreApplication::sendEvent(ui->pageScroll->verticalScrollBar(), event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ActionsForm::showDevicesCount() {
    ui->devicesCount->setText(QString::number(config.devices().size()));
    // The wave preview depends on the configuration's devices, so it is redone with the count.
    showWaves();
}

// The sizes must parse. An empty pause or seed stays unset, while the wave's refusal limit is
// always marked as given.
Err_or<Wave_plan> ActionsForm::waves() const {
    Wave_plan w;
    const auto sizes = Wave_plan::parse_sizes(ui->wavesSizes->text());
    if (!sizes)
        return Err_or<Wave_plan>::failure(sizes.error());
    w.sizes = *sizes;
    w.max_refused = ui->waveMaxRefused->value();
    w.max_refused_set = true;
    const QString pause = ui->wavePause->text().trimmed();
    if (!pause.isEmpty()) {
        const std::optional<qint64> seconds = parse_duration(pause);
        if (!seconds)
            return Err_or<Wave_plan>::failure(
                tr("%1: укажите целое число с единицей s, m или h (например, 90s, 15m, 2h).")
                    .arg(Wave_plan::pause_name()));
        w.pause_s = *seconds;
        w.pause_set = true;
    }
    const QString seed = ui->waveSeed->text().trimmed();
    if (!seed.isEmpty()) {
        bool ok = false;
        const qulonglong n = seed.toULongLong(&ok);
        // The seed must fit in 32 bits: 4294967295 is the largest accepted.
        if (!ok || n > 0xffffffffULL)
            return Err_or<Wave_plan>::failure(
                tr("%1: целое число от 0 до 4294967295 или пусто.").arg(Wave_plan::seed_name()));
        w.seed = uint32_t(n);
        w.seed_set = true;
    }
    return w;
}

void ActionsForm::showWaves() {
    // The waves as a list, with the devices of the current configuration in each.
    if (!ui->wavesCheck->isChecked()) {
        ui->wavesList->clear();
        return;
    }
    const auto sizes = Wave_plan::parse_sizes(ui->wavesSizes->text());
    if (!sizes) {
        // An empty sizes field shows nothing; any other unreadable text shows the parse error.
        ui->wavesList->setText(ui->wavesSizes->text().trimmed().isEmpty() ? QString() : sizes.error());
        return;
    }
    Wave_plan plan;
    plan.sizes = *sizes;
    // wave_sizes gives a count for each wave, including the final wave for the rest when the sizes
    // stop short. That last entry has no size of its own and is labelled "остальные"; for example,
    // "5%,20%" gives three counts.
    const std::vector<int64_t> counts = wave_sizes(config, plan);
    QStringList waves;
    for (size_t i = 0; i < counts.size(); ++i)
        waves << tr("%1 (%2)").arg(counts[i]).arg(int(i) < plan.sizes.size() ? plan.sizes[int(i)].text()
                                                                             : tr("остальные"));
    ui->wavesList->setText(tr("Устройств по волнам: %1").arg(waves.join(QStringLiteral(", "))));
}

namespace {
// The fields of the page as the campaign's messages name them.
Campaign_names window_names() {
    Campaign_names n;
    // The texts are marked with QT_TRANSLATE_NOOP in the ActionsForm context and translated here
    // in the same context, then put in «» as messages quote fields.
    const auto quoted = [](const char* text) {
        return QStringLiteral("«%1»").arg(QCoreApplication::translate("ActionsForm", text));
    };
    n.target_version = quoted(QT_TRANSLATE_NOOP("ActionsForm", "Целевая версия"));
    n.models = quoted(QT_TRANSLATE_NOOP("ActionsForm", "Модели"));
    n.verify = quoted(QT_TRANSLATE_NOOP("ActionsForm", "Проверить версию после закачки"));
    n.verify_after = quoted(QT_TRANSLATE_NOOP("ActionsForm", "проверить через"));
    n.verify_within = quoted(QT_TRANSLATE_NOOP("ActionsForm", "ждать не дольше"));
    return n;
}

// Uses the same source text as the pause message in waves(), so both share one translation.
QString duration_problem(const QString& field) {
    return ActionsForm::tr("%1: укажите целое число с единицей s, m или h (например, 90s, 15m, 2h).")
        .arg(field);
}

// A local date and time of an edit as a plan writes it ("2026-12-20 22:00").
QString date_time_text(const QDateTime& when) {
    // It is the form a plan's start_at and end_at hold and the one parse_local_date_time reads
    // back.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

// The target version is copied as typed, even empty. Models are parsed only when given, and the
// verify times only when verification is ticked. The first bad field returns its message.
Err_or<void> ActionsForm::apply_upload_check(Campaign& campaign) const {
    const Campaign_names names = window_names();
    campaign.upload_check.target_version = ui->targetVersion->text().trimmed();
    const QString models = ui->models->text().trimmed();
    if (!models.isEmpty() && !Upload_check::parse_models(models, campaign.upload_check.models))
        return Err_or<void>::failure(
            tr("%1: коды моделей от 0 до 255 через запятую (например, 3,5,7).").arg(names.models));
    campaign.verify.enabled = ui->verifyCheck->isChecked();
    if (!campaign.verify.enabled)
        return {};
    for (const auto& [edit, name, ms] :
         {std::tuple{ui->verifyAfter, names.verify_after, &campaign.verify.after_ms},
          std::tuple{ui->verifyWithin, names.verify_within, &campaign.verify.within_ms}}) {
        const QString text = edit->text().trimmed();
        // An empty time leaves the campaign's verify value as it was; a given one is parsed
        // straight into the field `ms` points to.
        if (!text.isEmpty() && !Verify_settings::parse_duration(text, *ms))
            return Err_or<void>::failure(duration_problem(name));
    }
    return {};
}

Err_or<Run_pace> ActionsForm::pace() const {
    Run_pace p;
    // The ramp is set only when ticked; otherwise Run_pace keeps its default ramp.
    if (ui->rampCheck->isChecked()) {
        p.ramp.start = ui->rampStart->value();
        p.ramp.factor = ui->rampFactor->value();
        p.ramp.every = ui->rampEvery->value();
    }
    // An edit's time read back as a plan reads its text: the same time either way.
    for (const auto& [box, edit, field, name] :
         {std::tuple{ui->startAtCheck, ui->startAt, &p.times.start_at, tr("Начать не раньше")},
          std::tuple{ui->endAtCheck, ui->endAt, &p.times.end_at, tr("Закончить не позже")}}) {
        if (!box->isChecked())
            continue;
        // The edit's time goes through its plan text, so the page and a saved plan give the same
        // moment: seconds are dropped. parse_local_date_time refuses a local time that does not
        // exist that day, which is reported below.
        const std::optional<QDateTime> when = parse_local_date_time(date_time_text(edit->dateTime()));
        if (!when)
            return Err_or<Run_pace>::failure(
                tr("«%1»: такого местного времени в этот день нет (переход часов).").arg(name));
        *field = *when;
    }
    if (ui->windowCheck->isChecked()) {
        // A window whose open and close times are equal is refused.
        if (ui->windowOpen->time() == ui->windowClose->time())
            return Err_or<Run_pace>::failure(
                tr("«Ежедневное окно запуска»: начало и конец окна должны различаться."));
        p.times.window = Daily_window{ui->windowOpen->time(), ui->windowClose->time()};
    }
    // retry_refused is copied whether or not the user touched the box.
    p.retry_refused = ui->retryRefusedCheck->isChecked();
    if (ui->maxAttemptsCheck->isChecked())
        p.max_attempts = ui->maxAttempts->value();
    return p;
}

Run_plan ActionsForm::plan() const {
    Run_plan p;
    // Upload keys are written only once a file is chosen, with its absolute path. A command has no
    // operation key, since its own button starts it.
    p.set(QStringLiteral("version"), QStringLiteral("1"));
    if (!path.isEmpty()) {
        const Campaign upload = upload_campaign();
        p.set(QStringLiteral("operation"), QLatin1String(upload.operation()->cli_key));
        p.set(QStringLiteral("file"), QFileInfo(path).absoluteFilePath());
        // device_name is set by upload_campaign only for the "other" role.
        if (upload.device_name)
            p.set(QStringLiteral("device_name"), *upload.device_name);
        p.set(QStringLiteral("target_version"), ui->targetVersion->text().trimmed());
        p.set(QStringLiteral("models"), ui->models->text().trimmed());
        if (ui->verifyCheck->isChecked()) {
            p.set(QStringLiteral("verify"), QStringLiteral("yes"));
            p.set(QStringLiteral("verify_after"), ui->verifyAfter->text().trimmed());
            p.set(QStringLiteral("verify_within"), ui->verifyWithin->text().trimmed());
        }
    }
    if (ui->scheduleGroupBox->isChecked()) {
        const Campaign_schedule schedule = fields_schedule();
        // A minutes schedule writes only its period. An hours schedule also writes attempts, 1
        // when unset.
        if (schedule.minutes)
            p.set(QStringLiteral("retry_minutes"), QString::number(*schedule.minutes));
        if (schedule.hours) {
            p.set(QStringLiteral("retry_hours"), QString::number(*schedule.hours));
            p.set(QStringLiteral("attempts"), QString::number(schedule.attempts.value_or(1)));
        }
    }
    const Campaign_safety s = safety();
    if (s.pilot.is_set()) {
        p.set(QStringLiteral("pilot"), s.pilot.text());
        // Percentages are written with a '%' suffix, which show_plan's number() strips.
        p.set(QStringLiteral("pilot_max_refused"), QString::number(s.pilot_max_refused) + QLatin1Char('%'));
    }
    if (s.stop_enabled()) {
        p.set(QStringLiteral("stop_when_refused"), QString::number(s.stop_when_refused) + QLatin1Char('%'));
        p.set(QStringLiteral("stop_after"), QString::number(s.stop_after));
    }
    if (s.max_per_minute > 0)
        p.set(QStringLiteral("max_per_minute"), QString::number(s.max_per_minute));
    if (ui->wavesCheck->isChecked()) {
        // The wave fields are written as typed, so an empty pause or seed is saved as an empty
        // text.
        p.set(QStringLiteral("waves"), ui->wavesSizes->text().trimmed());
        p.set(QStringLiteral("wave_max_refused"),
              QString::number(ui->waveMaxRefused->value()) + QLatin1Char('%'));
        p.set(QStringLiteral("wave_pause"), ui->wavePause->text().trimmed());
        p.set(QStringLiteral("seed"), ui->waveSeed->text().trimmed());
    }
    if (ui->rampCheck->isChecked())
        p.set(QStringLiteral("ramp"),
              Rate_ramp{ui->rampStart->value(), ui->rampFactor->value(), ui->rampEvery->value()}.text());
    if (ui->startAtCheck->isChecked())
        p.set(QStringLiteral("start_at"), date_time_text(ui->startAt->dateTime()));
    if (ui->windowCheck->isChecked())
        p.set(QStringLiteral("window"), Daily_window{ui->windowOpen->time(), ui->windowClose->time()}.text());
    if (ui->endAtCheck->isChecked())
        p.set(QStringLiteral("end_at"), date_time_text(ui->endAt->dateTime()));
    // The key is left out only when the box is ticked and the user never clicked it, which
    // show_plan reads back as ticked, since only "no" unticks it.
    if (retry_refused_chosen || !ui->retryRefusedCheck->isChecked())
        p.set(QStringLiteral("retry_refused"),
              ui->retryRefusedCheck->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    if (ui->maxAttemptsCheck->isChecked())
        p.set(QStringLiteral("max_attempts"), QString::number(ui->maxAttempts->value()));
    return p;
}

void ActionsForm::show_plan(const Run_plan& p) {
    const auto has = [&p](const char* key) { return p.has(QLatin1String(key)); };
    const auto text = [&p](const char* key) { return p.value(QLatin1String(key)); };
    // number() strips any '%' before toInt, and an absent or unreadable key gives 0.
    const auto number = [&](const char* key) { return text(key).remove(QLatin1Char('%')).toInt(); };
    // An upload's role and file; a command is started by its own button.
    const Operation* op = operation_by_cli_key(text("operation"));
    if (op && is_upload_kind(op->kind)) {
        // The indexes 0, 1 and 2 match the role order of upload_campaign's switch.
        ui->fileRoleCombo->setCurrentIndex(op->kind == Campaign_kind::upload_firmware   ? 0
                                           : op->kind == Campaign_kind::upload_settings ? 1
                                                                                        : 2);
        if (has("device_name"))
            ui->fileName->setText(text("device_name"));
        if (has("file")) {
            // `path` is set as well as the field, because setText does not emit editingFinished.
            path = text("file");
            ui->filePath->setText(path);
        }
    }
    ui->targetVersion->setText(text("target_version"));
    ui->models->setText(text("models"));
    ui->verifyCheck->setChecked(text("verify") == QLatin1String("yes"));
    ui->verifyAfter->setText(text("verify_after"));
    ui->verifyWithin->setText(text("verify_within"));
    // Changing the unit, period and count fires retrySheduleChanged, so `retry` follows the loaded
    // plan. A count is read only for hours, with 1 when absent.
    ui->scheduleGroupBox->setChecked(has("retry_minutes") || has("retry_hours"));
    if (has("retry_minutes")) {
        ui->retryUnits->setCurrentIndex(0);
        ui->retryPeriod->setValue(number("retry_minutes"));
    } else if (has("retry_hours")) {
        ui->retryUnits->setCurrentIndex(1);
        ui->retryPeriod->setValue(number("retry_hours"));
        ui->retryCount->setValue(has("attempts") ? number("attempts") : 1);
    }
    ui->pilotCheck->setChecked(has("pilot"));
    if (has("pilot")) {
        // The dereference relies on the plan's pilot text having passed its checks when the plan
        // was read.
        const Err_or<Campaign_safety::Amount> pilot = Campaign_safety::parse_amount(text("pilot"));
        ui->pilotSize->setValue(int((*pilot).value));
        ui->pilotUnit->setCurrentIndex((*pilot).percent ? 1 : 0);
        ui->pilotMaxRefused->setValue(number("pilot_max_refused"));
    }
    ui->stopCheck->setChecked(has("stop_when_refused"));
    if (has("stop_when_refused")) {
        ui->stopRefused->setValue(number("stop_when_refused"));
        if (has("stop_after"))
            ui->stopAfter->setValue(number("stop_after"));
    }
    ui->rateCheck->setChecked(has("max_per_minute"));
    if (has("max_per_minute"))
        ui->maxPerMinute->setValue(number("max_per_minute"));
    // The wave fields are set even when the plan has no waves, clearing values left from before.
    ui->wavesCheck->setChecked(has("waves"));
    ui->wavesSizes->setText(text("waves"));
    ui->waveMaxRefused->setValue(number("wave_max_refused"));
    ui->wavePause->setText(text("wave_pause"));
    ui->waveSeed->setText(text("seed"));
    // The plan's texts passed its checks when it was read.
    const std::optional<Rate_ramp> ramp = Rate_ramp::parse(text("ramp"));
    ui->rampCheck->setChecked(bool(ramp));
    if (ramp) {
        ui->rampStart->setValue(ramp->start);
        ui->rampFactor->setValue(ramp->factor);
        ui->rampEvery->setValue(ramp->every);
    }
    for (const auto& [key, box, edit] : {std::tuple{"start_at", ui->startAtCheck, ui->startAt},
                                         std::tuple{"end_at", ui->endAtCheck, ui->endAt}}) {
        // Each time box is ticked only when its key parses; otherwise the edit keeps its current
        // time.
        const std::optional<QDateTime> when = parse_local_date_time(text(key));
        box->setChecked(bool(when));
        if (when)
            edit->setDateTime(*when);
    }
    const std::optional<Daily_window> window = Daily_window::parse(text("window"));
    ui->windowCheck->setChecked(bool(window));
    if (window) {
        ui->windowOpen->setTime(window->open);
        ui->windowClose->setTime(window->close);
    }
    // An absent key ticks the box. retry_refused_chosen remembers whether the plan named it, so
    // saving the page writes the key back.
    ui->retryRefusedCheck->setChecked(text("retry_refused") != QLatin1String("no"));
    retry_refused_chosen = has("retry_refused");
    ui->maxAttemptsCheck->setChecked(has("max_attempts"));
    if (has("max_attempts"))
        ui->maxAttempts->setValue(number("max_attempts"));
    // The preview is refreshed directly, since setting an unchanged check or text emits no signal.
    showWaves();
}

namespace {
QString plan_filter() {
    return ActionsForm::tr("Планы кампании (*.json);;Все файлы (*.*)");
}
} // namespace

void ActionsForm::on_savePlanButton_clicked() {
    // An Err from writing the plan is shown here; other exceptions are left to guarded_call.
    guarded_call(this, 0x0330, Other_exception::unexpected, [&] {
        const QString name = ask_file_to_save(this, tr("В какой файл записать план кампании?"), plan_filter(),
                                              QStringLiteral("json"));
        if (name.isEmpty())
            return;
        try {
            plan().write(name);
        } catch (const Err& e) {
            error_box(e.message(), this);
        }
    });
}

void ActionsForm::on_loadPlanButton_clicked() {
    guarded_call(this, 0x0331, Other_exception::unexpected, [&] {
        const QString name =
            ask_file_to_open(this, tr("Выберите файл плана кампании"), plan_filter(), QString());
        if (name.isEmpty())
            return;
        try {
            // The plan is read and checked in full before any field changes, so a refused file
            // leaves the page as it was.
            show_plan(Run_plan::read(name));
        } catch (const Err& e) {
            error_box(e.message(), this);
        }
    });
}

int ActionsForm::plural_form(int64_t n) {
    // The index picks from the three-element arrays below: 0 for forms like минута, 1 like минуты,
    // 2 like минут. A negative number takes form 2.
    return n < 0 ? 2 : russian_plural_form(n);
}

void ActionsForm::changeTextDeclensions() {
    // The Russian source picks one of three word forms by the number; each form also
    // carries the number, so that a translation chooses its own plural form.
    const int period = ui->retryPeriod->value();
    const int count = ui->retryCount->value();
    // Passing the number to tr lets a translation with %n plural forms pick its own form. "pilot"
    // separates this devices word from other uses of the same text.
    const std::array<QString, 3> minutes{tr("минута", nullptr, period), tr("минуты", nullptr, period),
                                         tr("минут", nullptr, period)};
    const std::array<QString, 3> hours{tr("час", nullptr, period), tr("часа", nullptr, period),
                                       tr("часов", nullptr, period)};
    const std::array<QString, 3> attempts{tr("попытку", nullptr, count), tr("попытки", nullptr, count),
                                          tr("попыток", nullptr, count)};
    ui->retryUnits->setItemText(0, minutes[size_t(plural_form(period))]);
    ui->retryUnits->setItemText(1, hours[size_t(plural_form(period))]);
    ui->triesLabel->setText(attempts[size_t(plural_form(count))]);
    const int pilot = ui->pilotSize->value();
    const std::array<QString, 3> devices{tr("устройство", "pilot", pilot), tr("устройства", "pilot", pilot),
                                         tr("устройств", "pilot", pilot)};
    ui->pilotUnit->setItemText(0, devices[size_t(plural_form(pilot))]);
}

Campaign_schedule ActionsForm::fields_schedule() const {
    Campaign_schedule schedule;
    // Data 1 is hours with a number of attempts; otherwise it is minutes with the attempts left
    // unset.
    if (ui->retryUnits->currentData().toInt() == 1) {
        schedule.hours = ui->retryPeriod->value();
        schedule.attempts = ui->retryCount->value();
    } else {
        schedule.minutes = ui->retryPeriod->value();
    }
    return schedule;
}

void ActionsForm::retrySheduleChanged() {
    const Campaign_schedule schedule = fields_schedule();
    if (schedule.attempts_fixed()) {
        if (ui->retryCount->value() != 1) {
            // The count is forced to 1 with its signals blocked, so neither slot connected to it
            // runs again; the word forms are then updated by hand.
            const QSignalBlocker block(ui->retryCount);
            ui->retryCount->setValue(1);
            changeTextDeclensions();
        }
        ui->retryCount->setEnabled(false);
        ui->trAdditionaInfoLabel->hide();
    } else {
        ui->retryCount->setEnabled(true);
        ui->trAdditionaInfoLabel->show();
    }
    // With the schedule box unticked, `retry` is an empty schedule.
    retry = ui->scheduleGroupBox->isChecked() ? schedule.retry() : Retry_schedule{};
}

bool ActionsForm::check_devices() {
    const Err_or<void> any = Campaign::check_devices(config);
    if (any)
        return true;
    // The error from Campaign::check_devices goes to a box, and the caller stops.
    error_box(any.error(), this);
    return false;
}

Campaign_safety ActionsForm::safety() const {
    Campaign_safety s;
    // Each part is set only when ticked; otherwise the defaults of Campaign_safety stand.
    // pilot_max_refused_set marks the limit as given.
    if (ui->pilotCheck->isChecked()) {
        s.pilot.value = ui->pilotSize->value();
        s.pilot.percent = ui->pilotUnit->currentIndex() == 1;
        s.pilot_max_refused = ui->pilotMaxRefused->value();
        s.pilot_max_refused_set = true;
    }
    if (ui->stopCheck->isChecked()) {
        s.stop_when_refused = ui->stopRefused->value();
        s.stop_after = ui->stopAfter->value();
    }
    if (ui->rateCheck->isChecked())
        s.max_per_minute = ui->maxPerMinute->value();
    return s;
}

namespace {
// The safety settings of an interrupted run, as its resume question tells them.
QString recorded_safety_text(const std::optional<Campaign_safety>& safety) {
    // No record means the journal held no safety settings; the page's settings then apply.
    if (!safety)
        return QCoreApplication::translate("ActionsForm",
                                           "Настройки безопасности прерванного запуска не записаны в его "
                                           "журнал: продолжение пойдёт с настройками этой страницы.");
    QStringList parts;
    if (safety->pilot.is_set())
        parts << QCoreApplication::translate("ActionsForm",
                                             "пилотная волна: %1, допустимая доля отказов: %2 %")
                     .arg(safety->pilot.text())
                     .arg(safety->pilot_max_refused);
    if (safety->stop_enabled())
        parts << QCoreApplication::translate("ActionsForm",
                                             "аварийная остановка: доля отказов выше %1 %, не раньше чем "
                                             "устройств с отказом или успехом: %2")
                     .arg(safety->stop_when_refused)
                     .arg(safety->stop_after);
    if (safety->max_per_minute > 0)
        parts << QCoreApplication::translate("ActionsForm", "ограничение скорости, устройств в минуту: %1")
                     .arg(safety->max_per_minute);
    // The record exists but none of the three parts is on.
    if (parts.isEmpty())
        return QCoreApplication::translate("ActionsForm",
                                           "Прерванный запуск шёл без настроек безопасности (пилотной волны, "
                                           "аварийной остановки, ограничения скорости); продолжение пойдёт "
                                           "так же.");
    return QCoreApplication::translate("ActionsForm",
                                       "Настройки безопасности прерванного запуска, с которыми "
                                       "пойдёт продолжение: %1.")
        .arg(parts.join(QStringLiteral("; ")));
}
} // namespace

namespace {
// Plural forms of a question with the number of devices: more than a handful are asked.
bool confirm_count(QWidget* parent, const QString& forms, qint64 count) {
    const qint64 handful = 10;
    // Up to 10 devices start without a question.
    if (count <= handful)
        return true;
    // plural_text picks, by the count, one of the '|'-separated forms, whose %n is the number of
    // devices.
    return question_box(plural_text(forms, count), parent,
                        ActionsForm::tr("Начать: операция будет выполнена на всех этих устройствах."),
                        ActionsForm::tr("Не начинать."));
}

// The window's answers to a campaign's questions: message boxes and the pilot's dialog.
class Window_questions : public Campaign_questions {
public:
    Window_questions(ActionsForm* form, std::function<Campaign_safety()> page_safety)
        : form(form)
        , page_safety(std::move(page_safety)) {}
    // Set by run_campaign only while the progress dialog runs, so pilot questions can be asked in
    // it.
    ProcessDialog* dialog = nullptr; // once the run is under way
    // Plural forms of the question asked before a run on more than a handful of devices, with
    // their number (empty: no question).
    QString count_question;
    bool ask_each_wave = false;

    bool confirm_start(int devices) override {
        // An empty question starts without asking.
        return count_question.isEmpty() || confirm_count(form, count_question, devices);
    }

    Resume resume_interrupted(int done, int total, const std::optional<Campaign_safety>& recorded) override {
        // Running every device again repeats a factory reset or an upload on devices that took
        // it: that is never what a closed box means.
        const int answer = choice_box(
            QMessageBox::Question,
            QStringLiteral("%1 %2").arg(QLatin1String(zelvo::program_title),
                                        QLatin1String(zelvo::program_version)),
            plural_text(
                ActionsForm::tr("Предыдущий запуск был прерван: %1 из %n устройства уже выполнено. "
                                "Продолжить с оставшимися?|Предыдущий запуск был прерван: %1 из %n "
                                "устройств уже выполнено. Продолжить с оставшимися?|Предыдущий запуск "
                                "был прерван: %1 из %n устройств уже выполнено. Продолжить с "
                                "оставшимися?"),
                total)
                    .arg(done) +
                QStringLiteral("\n\n") + recorded_safety_text(recorded),
            {{ActionsForm::tr("Продолжить с оставшимися"), QMessageBox::AcceptRole,
              ActionsForm::tr("Выполнить операцию только на устройствах, которые ещё не выполнили её.")},
             {ActionsForm::tr("Все заново, и уже выполненные"), QMessageBox::DestructiveRole,
              ActionsForm::tr(
                  "Выполнить операцию заново на всех устройствах конфигурации: устройства, которые "
                  "уже выполнили её, выполнят её ещё раз.")},
             {ActionsForm::tr("Отмена"), QMessageBox::RejectRole,
              ActionsForm::tr("Не выполнять операцию ни на одном устройстве.")}},
            0, 2, form);
        // The answer is the index of the chosen button in the list: 0 continues, 1 runs all again,
        // anything else cancels.
        return answer == 0 ? Resume::continue_rest : answer == 1 ? Resume::all_again : Resume::cancel;
    }

    bool settle_safety(Campaign_safety& safety) override {
        // The page's settings are read at the moment the run asks, not when the form was filled.
        safety = page_safety();
        const Err_or<void> valid = safety.validate();
        if (!valid) {
            error_box(valid.error(), form);
            return false;
        }
        // A nonzero threshold starts without asking. Zero means the first refusal stops the
        // campaign once enough devices have answered, so the user must confirm it.
        return safety.stop_when_refused != 0 ||
               question_box(
                   ActionsForm::tr("Аварийная остановка при доле отказов выше 0 % остановит кампанию "
                                   "при первом же отказе, как только устройств с отказом или успехом "
                                   "станет не меньше %1. Начать кампанию с такой остановкой?")
                       .arg(safety.stop_after),
                   form, ActionsForm::tr("Начать кампанию: первый же отказ остановит её."),
                   ActionsForm::tr("Не начинать: изменить долю отказов аварийной остановки."));
    }

    bool continue_after_pilot(const Pilot_verdict& verdict, bool cancelled) override {
        // A wave's gate decides by itself unless the page asks before each next wave.
        if (verdict.wave > 0 && !ask_each_wave)
            return !cancelled && verdict.passed;
        // Without a dialog the run does not go on.
        return !cancelled && dialog && dialog->ask_pilot(verdict);
    }

    void error(const QString& text) override { error_box(text, form); }

private:
    ActionsForm* form;
    std::function<Campaign_safety()> page_safety;
};
} // namespace

// Each check, in order, shows its error and returns before any device is touched: schedule, upload
// fields, pace, waves, then the whole campaign.
void ActionsForm::run_campaign(Campaign& campaign, const QString& count_question) {
    if (ui->scheduleGroupBox->isChecked())
        campaign.schedule = fields_schedule();
    // The fields beside the file are the upload's; a command or a collection goes without them.
    const Err_or<void> checks = campaign.is_upload() ? apply_upload_check(campaign) : Err_or<void>();
    if (!checks) {
        error_box(checks.error(), this);
        return;
    }
    const Err_or<Run_pace> page_pace = pace();
    if (!page_pace) {
        error_box(page_pace.error(), this);
        return;
    }
    campaign.pace = *page_pace;
    if (ui->wavesCheck->isChecked()) {
        const Err_or<Wave_plan> page_waves = waves();
        if (!page_waves) {
            error_box(page_waves.error(), this);
            return;
        }
        // Checked with the page's pilot wave: the run takes its safety settings later.
        const Campaign_safety kept = campaign.safety;
        // check_waves is run with the page's safety settings swapped in. The campaign's own
        // settings are restored before the result is looked at, since the run takes its safety
        // later, from settle_safety.
        campaign.safety = safety();
        campaign.waves = *page_waves;
        const Err_or<void> valid = campaign.check_waves();
        campaign.safety = kept;
        if (!valid) {
            error_box(valid.error(), this);
            return;
        }
    }
    const Err_or<void> valid = campaign.check(window_names());
    if (!valid) {
        error_box(valid.error(), this);
        return;
    }
    // The action and the questions are declared before `run`, so both outlive it.
    const std::unique_ptr<Action> action = campaign.make_action();
    Window_questions questions(this, [this] { return safety(); });
    questions.count_question = count_question;
    questions.ask_each_wave = ui->waveAsk->isChecked();
    Campaign_run run(config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::folder, QString(), QString()});
    try {
        // A false result means the run was not started, for instance when a question was declined.
        if (!run.prepare())
            return;
    } catch (const Err& e) {
        // No device is touched without its journal on the disk: a run without one could not
        // be continued, and a journal held by another run would be written twice.
        error_box(e.message(), this);
        return;
    }
    ProcessDialog dialog(run, this);
    // The pointer is set only while exec runs the modal progress dialog, and cleared before the
    // dialog is destroyed.
    questions.dialog = &dialog;
    dialog.exec();
    questions.dialog = nullptr;
    // A journal error is reported after the dialog closes.
    if (!run.outcome().journal_error.isEmpty())
        error_box(run.outcome().journal_error, this);
}

void ActionsForm::run_command(uint8_t code) {
    guarded_call(this, 0x031C, Other_exception::unexpected, [&] {
        Campaign campaign;
        campaign.kind = Campaign_kind::command;
        campaign.command = code;
        Box_prompts prompts(this);
        // Box_prompts lets the campaign ask its own confirmation, the one destructive commands
        // use.
        if (!campaign.confirm(prompts))
            return;
        if (!check_devices())
            return;
        // The two destructive commands have asked already; the others ask with the number of
        // devices the run will have (the rest of an interrupted one, when it goes on).
        QString count_question;
        // Only restart and GNSS cold start get a count question; clear black box and factory reset
        // rely on confirm above.
        if (code == cmd_restart)
            count_question =
                tr("Перезагрузить %n устройство?|Перезагрузить %n устройства?|Перезагрузить %n устройств?");
        if (code == cmd_gnss_cold_start)
            count_question =
                tr("Выполнить холодный старт GNSS-приёмника на %n устройстве?|Выполнить холодный старт "
                   "GNSS-приёмника на %n устройствах?|Выполнить холодный старт GNSS-приёмника на %n "
                   "устройствах?");
        run_campaign(campaign, count_question);
    });
}

void ActionsForm::on_rebootButton_clicked() {
    run_command(cmd_restart);
}

void ActionsForm::on_gnssColdButton_clicked() {
    run_command(cmd_gnss_cold_start);
}

void ActionsForm::on_clearBBButton_clicked() {
    run_command(cmd_clear_black_box);
}

void ActionsForm::on_toFactoryButton_clicked() {
    run_command(cmd_factory_reset);
}

void ActionsForm::on_requestInfoButton_clicked() {
    guarded_call(this, 0x031D, Other_exception::unexpected, [&] {
        if (!check_devices())
            return;
        // The dialog starts from the configuration's sensor list.
        CustomParamsDialog dialog(config.request_info, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        Param_list chosen = dialog.params();
        // The same sensors asked for again leave the configuration as it was.
        const auto same = [](const Param_list& a, const Param_list& b) {
            // The four-iterator std::equal also compares lengths, so an added or removed sensor
            // counts as a change.
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
                return x->name == y->name && x->id == y->id && x->subid == y->subid && x->type == y->type;
            });
        };
        if (!same(chosen, config.request_info)) {
            config.request_info = std::move(chosen);
            // The configuration changes, and updateConfig is emitted, only when the choice
            // differs.
            emit updateConfig();
        }
        Campaign campaign;
        campaign.kind = Campaign_kind::collect;
        // The campaign gets its own copy of the sensor list.
        campaign.sensors = clone_list(config.request_info);
        run_campaign(campaign);
    });
}

void ActionsForm::on_preflightButton_clicked() {
    guarded_call(this, 0x031E, Other_exception::unexpected, [&] {
        // Preflight needs at least one server.
        if (config.servers().empty()) {
            error_box(tr("В текущей конфигурации нет ни одного сервера!"), this);
            return;
        }
        run_preflight(config, this);
    });
}

Campaign ActionsForm::upload_campaign() const {
    Campaign campaign;
    switch (ui->fileRoleCombo->currentIndex()) {
    case 0:
        campaign.kind = Campaign_kind::upload_firmware;
        break;
    case 1:
        campaign.kind = Campaign_kind::upload_settings;
        break;
    case 2:
        campaign.kind = Campaign_kind::upload_other;
        campaign.device_name = ui->fileName->text();
        break;
    default:
        // Any other index, such as -1 for an empty combo, throws Debug.
        throw Debug(0x0319);
    }
    // The file is `path` as last chosen or typed, which may still be empty.
    campaign.file = path;
    return campaign;
}

void ActionsForm::perform_upload(ActionsForm& form) {
    Campaign campaign = form.upload_campaign();
    // The file is read before any check or question, so an unreadable file stops before the run is
    // prepared.
    campaign.read_file();
    // arg() fills only %1 with the file name and leaves %n for plural_text to fill with the device
    // count.
    form.run_campaign(campaign,
                      tr("Отправить файл «%1» на %n устройство?|Отправить файл «%1» на %n устройства?|"
                         "Отправить файл «%1» на %n устройств?")
                          .arg(QFileInfo(campaign.file).fileName()));
}

void ActionsForm::req_values(QString* title, QString* filter, Perform_upload& starter) {
    const Campaign campaign = upload_campaign();
    campaign.apply_device_file_name(config);
    // Title and filter follow the role; the starter is always perform_upload.
    switch (campaign.kind) {
    case Campaign_kind::upload_firmware:
        *title = tr("Какую прошивку закачивать?");
        *filter = tr("Файлы прошивки (*.vbf);;Все файлы (*.*)");
        break;
    case Campaign_kind::upload_settings:
        *title = tr("Какой файл настроек закачивать?");
        *filter = tr("Файлы настроек (*.vsf);;Все файлы (*.*)");
        break;
    default:
        *title = tr("Какой файл закачивать?");
        *filter = tr("Все файлы (*.*);;Файлы прошивки (*.vbf);;Файлы настроек (*.vsf)");
        break;
    }
    starter = &ActionsForm::perform_upload;
}

void ActionsForm::on_chooseFile_clicked() {
    chooseFile();
}

void ActionsForm::chooseFile() {
    guarded_call(this, 0x031F, Other_exception::unexpected, [&] {
        QString title, filter;
        Perform_upload starter = nullptr;
        req_values(&title, &filter, starter);
        // The current path is passed to the open dialog as its starting point.
        const QString chosen = ask_file_to_open(this, title, filter, path);
        if (chosen.isEmpty())
            return;
        path = chosen;
        ui->filePath->setText(path);
    });
}

void ActionsForm::on_sendFileButton_clicked() {
    // Devices are checked first. With no file yet, the chooser opens, and a cancel leaves nothing
    // to send.
    if (!check_devices())
        return;
    qDebug() << "send file:" << path;
    if (path.isEmpty()) {
        chooseFile();
        if (path.isEmpty())
            return;
    }
    guarded_call(this, 0x031B, Other_exception::unexpected, [&] {
        QString title, filter;
        Perform_upload starter = nullptr;
        req_values(&title, &filter, starter);
        // req_values always sets the starter, so the call never goes through a null pointer.
        starter(*this);
    });
}

void ActionsForm::on_fileName_editingFinished() {}

void ActionsForm::on_filePath_editingFinished() {
    // A typed path replaces `path`, which is what upload_campaign and plan() read, not the field's
    // text.
    path = ui->filePath->text();
}

void ActionsForm::on_fileRoleCombo_currentIndexChanged(int) {
    // The same rule as in the constructor: the name field is shown only for the "Другое" role.
    ui->fileName->setVisible(ui->fileRoleCombo->currentText() == tr("Другое"));
}
