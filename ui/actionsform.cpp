#include "ui/actionsform.h"
#include "ui_actionsform.h"

#include "app/err.h"
#include "app/file_read.h"
#include "app/log.h"
#include "app/plural.h"
#include "app/validators.h"
#include "config/config.h"
#include "ui/config_files.h"
#include "ui/customparamsdialog.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"
#include "ui/processdialog.h"

#include <QDebug>
#include <QPalette>
#include <QPushButton>

namespace {
QString clear_black_box_yes_tooltip() {
    return QCoreApplication::translate("ActionsForm",
                                       "Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую\n"
                                       "конфигурацию, будет дана команда на очистку «чёрного ящика».\n\n"
                                       "Осторожно! В результате исполнения этой команды будет потеряна та\n"
                                       "информация о произошедших на устройствах событиях, которую эти\n"
                                       "устройства ещё не успели передать на сервер.");
}

QString factory_reset_yes_tooltip() {
    return QCoreApplication::translate("ActionsForm",
                                       "Если вы нажмёте эту кнопку, всем устройствам, входящим в текущую\n"
                                       "конфигурацию, будет дана команда на сброс к заводским настройкам.\n\n"
                                       "Осторожно!!! В результате исполнения этой команды будут потеряны\n"
                                       "результаты конфигурирования устройств, если такое конфигурирование\n"
                                       "производилось. Если для доступа к устройствам использовался сервер,\n"
                                       "отличающийся от сервера по умолчанию, эти устройства будут\n"
                                       "переключены на сервер по умолчанию. Если этот сервер\n"
                                       "неработоспособен, или если у вас нет к нему доступа, управление\n"
                                       "устройствами через сеть станет невозможным, и вам придётся\n"
                                       "восстанавливать работоспособность устройств с помощью SMS, или даже\n"
                                       "ездить и настраивать устройства через USB.\n\n"
                                       "Может быть, вместо сброса к заводским настройкам вы лучше\n"
                                       "закачаете на все устройства желаемый файл конфигурации (из главного\n"
                                       "окна программы)?");
}

QString command_no_tooltip() {
    return QCoreApplication::translate("ActionsForm",
                                       "Если вы нажмёте эту кнопку, команда устройствам не будет послана, и\n"
                                       "вы вернётесь в окно для выбора команды.");
}
} // namespace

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
}

void ActionsForm::retrySheduleChanged() {
    const bool hours = ui->retryUnits->currentData().toInt() == 1;
    if (hours) {
        ui->retryCount->setEnabled(true);
        ui->trAdditionaInfoLabel->show();
        retry_period_s = ui->retryPeriod->value() * 3600;
        tries = ui->retryCount->value();
    } else {
        if (ui->retryCount->value() != 1) {
            const QSignalBlocker block(ui->retryCount);
            ui->retryCount->setValue(1);
            changeTextDeclensions();
        }
        ui->retryCount->setEnabled(false);
        ui->trAdditionaInfoLabel->hide();
        retry_period_s = ui->retryPeriod->value() * 60;
        tries = 1;
    }
    if (!ui->scheduleGroupBox->isChecked()) {
        retry_period_s = 0;
        tries = 0;
    }
}

bool ActionsForm::check_devices() {
    if (!config.devices().empty())
        return true;
    error_box(tr("В текущей конфигурации нет ни одного устройства!"), this);
    return false;
}

Campaign_safety ActionsForm::safety() const {
    Campaign_safety s;
    if (ui->pilotSize->value() > 0) {
        s.pilot.value = ui->pilotSize->value();
        s.pilot.percent = ui->pilotUnit->currentIndex() == 1;
        s.pilot_max_refused = ui->pilotMaxRefused->value();
        s.pilot_max_refused_set = true;
    }
    if (ui->stopRefused->value() >= 0) {
        s.stop_when_refused = ui->stopRefused->value();
        s.stop_after = ui->stopAfter->value();
    }
    s.max_per_minute = ui->maxPerMinute->value();
    return s;
}

void ActionsForm::run_action(const Action& action) {
    const Campaign_safety settings = safety();
    const QString problem = settings.validate();
    if (!problem.isEmpty()) {
        error_box(problem, this);
        return;
    }
    ProcessDialog dialog(config, action, {retry_period_s, tries}, this, settings);
    dialog.exec();
}

void ActionsForm::run_command(uint8_t code, bool confirm) {
    guarded_call(this, 0x031B, Other_exception::unexpected, [&] {
        if (confirm) {
            const QString yes_tooltip =
                code == cmd_factory_reset ? factory_reset_yes_tooltip() : clear_black_box_yes_tooltip();
            if (!question_box(command_confirmation(code), this, yes_tooltip, command_no_tooltip()))
                return;
        }
        if (!check_devices())
            return;
        Action_cmd action(code, command_name(code));
        run_action(action);
    });
}

void ActionsForm::on_rebootButton_clicked() {
    run_command(cmd_restart, false);
}

void ActionsForm::on_gnssColdButton_clicked() {
    run_command(cmd_gnss_cold_start, false);
}

void ActionsForm::on_clearBBButton_clicked() {
    run_command(cmd_clear_black_box, true);
}

void ActionsForm::on_toFactoryButton_clicked() {
    run_command(cmd_factory_reset, true);
}

void ActionsForm::on_requestInfoButton_clicked() {
    guarded_call(this, 0x031B, Other_exception::unexpected, [&] {
        if (!check_devices())
            return;
        CustomParamsDialog dialog(config.request_info, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        config.request_info = dialog.params();
        emit updateConfig();
        Action_gather action(config.request_info);
        run_action(action);
    });
}

template <typename Upload>
void ActionsForm::perform(ActionsForm& form) {
    Upload action(form.upload);
    form.run_action(action);
}

void ActionsForm::req_values(QString* title, QString* filter, Perform_upload& starter) {
    switch (ui->fileRoleCombo->currentIndex()) {
    case 0:
        config.set_devfname("FIRMWARE");
        *title = tr("Какую прошивку закачивать?");
        *filter = tr("Файлы прошивки (*.vbf);;Все файлы (*.*)");
        starter = &ActionsForm::perform<Action_upload_firmware>;
        break;
    case 1:
        config.set_devfname("SETTINGS");
        *title = tr("Какой файл настроек закачивать?");
        *filter = tr("Файлы настроек (*.vsf);;Все файлы (*.*)");
        starter = &ActionsForm::perform<Action_upload_settings>;
        break;
    case 2: {
        const QString name = tr("Имя файла на устройстве");
        require_text(ui->fileName->text(), name);
        config.set_devfname(read_printable_ascii(ui->fileName->text(), devfname_size - 1, name));
        *title = tr("Какой файл закачивать?");
        *filter = tr("Все файлы (*.*);;Файлы прошивки (*.vbf);;Файлы настроек (*.vsf)");
        starter = &ActionsForm::perform<Action_upload_other>;
        break;
    }
    default:
        throw Debug(0x0319);
    }
}

void ActionsForm::on_chooseFile_clicked() {
    chooseFile();
}

void ActionsForm::chooseFile() {
    guarded_call(this, 0x031B, Other_exception::unexpected, [&] {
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
        QByteArray bytes;
        read_required_file(path, bytes);
        upload.set(std::move(bytes));
        starter(*this);
    });
    upload.clear();
}

void ActionsForm::on_fileName_editingFinished() {}

void ActionsForm::on_filePath_editingFinished() {
    path = ui->filePath->text();
}

void ActionsForm::on_fileRoleCombo_currentIndexChanged(int) {
    ui->fileName->setVisible(ui->fileRoleCombo->currentText() == tr("Другое"));
}
