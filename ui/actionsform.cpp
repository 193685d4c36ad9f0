#include "ui/actionsform.h"
#include "ui_actionsform.h"

#include "app/err.h"
#include "app/log.h"
#include "app/plural.h"
#include "app/version.h"
#include "config/config.h"
#include "operations/campaign_run.h"
#include "operations/journal.h"
#include "ui/config_files.h"
#include "ui/customparamsdialog.h"
#include "ui/guarded_call.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"
#include "ui/preflightdialog.h"
#include "ui/processdialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <vector>

ActionsForm::ActionsForm(Config& config_, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ActionsForm)
    , config(config_) {
    ui->setupUi(this);
    // The two commands that destroy data on the devices look like it.
    for (QPushButton* destructive : {ui->clearBBButton, ui->toFactoryButton}) {
        QPalette palette = destructive->palette();
        palette.setColor(QPalette::ButtonText, destructive_text_colour);
        destructive->setPalette(palette);
    }
    ui->clearBBButton->setIcon(destructive_icon(QStringLiteral(":/images/trash.png")));
    ui->toFactoryButton->setIcon(destructive_icon(QStringLiteral(":/images/reload.png")));
    ui->retryUnits->addItem(QString(), 0);
    ui->retryUnits->addItem(QString(), 1);
    ui->retryUnits->setCurrentIndex(1);
    ui->fileName->setVisible(ui->fileRoleCombo->currentText() == tr("Другое"));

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
    retrySheduleChanged();
    changeTextDeclensions();
    showDevicesCount();
}

ActionsForm::~ActionsForm() {
    delete ui;
}

void ActionsForm::showDevicesCount() {
    ui->devicesCount->setText(QString::number(config.devices().size()));
}

int ActionsForm::plural_form(int64_t n) {
    return n < 0 ? 2 : russian_plural_form(n);
}

void ActionsForm::changeTextDeclensions() {
    // The Russian source picks one of three word forms by the number; each form also
    // carries the number, so that a translation chooses its own plural form.
    const int period = ui->retryPeriod->value();
    const int count = ui->retryCount->value();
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
    retry = ui->scheduleGroupBox->isChecked() ? schedule.retry() : Retry_schedule{};
}

bool ActionsForm::check_devices() {
    const Err_or<void> any = Campaign::check_devices(config);
    if (any)
        return true;
    error_box(any.error(), this);
    return false;
}

Campaign_safety ActionsForm::safety() const {
    Campaign_safety s;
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
    if (count <= handful)
        return true;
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
    ProcessDialog* dialog = nullptr; // once the run is under way
    // Plural forms of the question asked before a run on more than a handful of devices, with
    // their number (empty: no question).
    QString count_question;

    bool confirm_start(int devices) override {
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
        return answer == 0 ? Resume::continue_rest : answer == 1 ? Resume::all_again : Resume::cancel;
    }

    bool settle_safety(Campaign_safety& safety) override {
        safety = page_safety();
        const Err_or<void> valid = safety.validate();
        if (!valid) {
            error_box(valid.error(), form);
            return false;
        }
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
        return !cancelled && dialog && dialog->ask_pilot(verdict);
    }

    void error(const QString& text) override { error_box(text, form); }

private:
    ActionsForm* form;
    std::function<Campaign_safety()> page_safety;
};
} // namespace

void ActionsForm::run_campaign(Campaign& campaign, const QString& count_question) {
    if (ui->scheduleGroupBox->isChecked())
        campaign.schedule = fields_schedule();
    const std::unique_ptr<Action> action = campaign.make_action();
    Window_questions questions(this, [this] { return safety(); });
    questions.count_question = count_question;
    Campaign_run run(config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::folder, QString(), QString()});
    try {
        if (!run.prepare())
            return;
    } catch (const Err& e) {
        // No device is touched without its journal on the disk: a run without one could not
        // be continued, and a journal held by another run would be written twice.
        error_box(e.message(), this);
        return;
    }
    ProcessDialog dialog(run, this);
    questions.dialog = &dialog;
    dialog.exec();
    questions.dialog = nullptr;
    if (!run.outcome().journal_error.isEmpty())
        error_box(run.outcome().journal_error, this);
}

void ActionsForm::run_command(uint8_t code) {
    guarded_call(this, 0x031C, Other_exception::unexpected, [&] {
        Campaign campaign;
        campaign.kind = Campaign_kind::command;
        campaign.command = code;
        Box_prompts prompts(this);
        if (!campaign.confirm(prompts))
            return;
        if (!check_devices())
            return;
        // The two destructive commands have asked already; the others ask with the number of
        // devices the run will have (the rest of an interrupted one, when it goes on).
        QString count_question;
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
        CustomParamsDialog dialog(config.request_info, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        Param_list chosen = dialog.params();
        // The same sensors asked for again leave the configuration as it was.
        const auto same = [](const Param_list& a, const Param_list& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
                return x->name == y->name && x->id == y->id && x->subid == y->subid && x->type == y->type;
            });
        };
        if (!same(chosen, config.request_info)) {
            config.request_info = std::move(chosen);
            emit updateConfig();
        }
        Campaign campaign;
        campaign.kind = Campaign_kind::collect;
        campaign.sensors = clone_list(config.request_info);
        run_campaign(campaign);
    });
}

void ActionsForm::on_preflightButton_clicked() {
    guarded_call(this, 0x031E, Other_exception::unexpected, [&] {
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
        throw Debug(0x0319);
    }
    campaign.file = path;
    return campaign;
}

void ActionsForm::perform_upload(ActionsForm& form) {
    Campaign campaign = form.upload_campaign();
    campaign.read_file();
    form.run_campaign(campaign,
                      tr("Отправить файл «%1» на %n устройство?|Отправить файл «%1» на %n устройства?|"
                         "Отправить файл «%1» на %n устройств?")
                          .arg(QFileInfo(campaign.file).fileName()));
}

void ActionsForm::req_values(QString* title, QString* filter, Perform_upload& starter) {
    const Campaign campaign = upload_campaign();
    campaign.apply_device_file_name(config);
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
        const QString chosen = ask_file_to_open(this, title, filter, path);
        if (chosen.isEmpty())
            return;
        path = chosen;
        ui->filePath->setText(path);
    });
}

void ActionsForm::on_sendFileButton_clicked() {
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
        starter(*this);
    });
}

void ActionsForm::on_fileName_editingFinished() {}

void ActionsForm::on_filePath_editingFinished() {
    path = ui->filePath->text();
}

void ActionsForm::on_fileRoleCombo_currentIndexChanged(int) {
    ui->fileName->setVisible(ui->fileRoleCombo->currentText() == tr("Другое"));
}
