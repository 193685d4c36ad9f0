#include "ui/editconfigform.h"
#include "ui_editconfigform.h"

#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "ui/editdevicedialog.h"
#include "ui/editserverdialog.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"
#include "ui/serverslistwidget.h"
#include "ui/table_devices.h"

#include <QShortcut>

namespace {
enum Filter_choice { filter_server, filter_imei, filter_comment, filter_all };
} // namespace

EditConfigForm::EditConfigForm(Config& config_, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::EditConfigForm)
    , config(config_)
    , servers(new ServersListWidget)
    , tableDevices(new Table_devices(config_)) {
    ui->setupUi(this);
    ui->scrollArea->setWidget(servers);
    ui->devicesContainer->layout()->addWidget(tableDevices);
    ui->deviceFilterCombo->setCurrentIndex(filter_all);

    connect(servers, &ServersListWidget::needNewServer, this, &EditConfigForm::addNewServer);
    connect(servers, &ServersListWidget::editServer, this, &EditConfigForm::editServer);
    connect(servers, &ServersListWidget::removeServer, this, &EditConfigForm::removeServer);
    connect(tableDevices, &QAbstractItemView::doubleClicked, this,
            &EditConfigForm::onTableDevicesDoubleClicked);
    connect(&config.devices_model(), &QAbstractItemModel::modelReset, this,
            &EditConfigForm::checkCurrentDevicesCount);
    auto* del = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, &EditConfigForm::on_removeDeviceButton_clicked);

    constructMainPage();
}

EditConfigForm::~EditConfigForm() {
    delete ui;
}

void EditConfigForm::constructMainPage() {
    servers->reload(config);
    ui->devicesWidget->setCurrentWidget(config.devices().empty() ? ui->initPage : ui->devicesContainer);
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
}

void EditConfigForm::newConfigSelected() {
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
}

void EditConfigForm::reload() {
    servers->reload(config);
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
    checkCurrentDevicesCount();
}

bool EditConfigForm::configText(QByteArray& out) {
    Box_prompts prompts(this);
    std::optional<QByteArray> text = tableDevices->config_text(Write_mode::view, prompts);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

void EditConfigForm::checkCurrentDevicesCount() {
    const bool any = !config.devices().empty();
    if (!any && ui->devicesWidget->currentWidget() == ui->devicesContainer)
        ui->devicesWidget->setCurrentWidget(ui->initPage);
    else if (any && ui->devicesWidget->currentWidget() == ui->initPage)
        ui->devicesWidget->setCurrentWidget(ui->devicesContainer);
    emit uiChanged();
}

// ---------------------------------------------------------------- filter

void EditConfigForm::applyFilter() {
    int column = -1;
    switch (ui->deviceFilterCombo->currentIndex()) {
    case filter_server:
        column = Devices::server_column;
        break;
    case filter_imei:
        column = Devices::imei_column;
        break;
    case filter_comment:
        column = config.devices_model().comment_column();
        break;
    case filter_all:
        break;
    default:
        log_unexpected(0x1E18);
        break;
    }
    tableDevices->set_filter(ui->deviceFilterEdit->text(), column);
}

void EditConfigForm::on_deviceFilterEdit_textChanged(const QString&) {
    stir_random_state(0x1E01);
    applyFilter();
}

void EditConfigForm::on_deviceFilterCombo_currentIndexChanged(int) {
    stir_random_state(0x1E02);
    applyFilter();
}

// ---------------------------------------------------------------- servers

void EditConfigForm::addNewServer() {
    guarded_call(this, 0x1F03, Other_exception::unexpected, [this] {
        EditServerDialog dialog(config, -1, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.apply();
        reload();
    });
}

void EditConfigForm::editServer(int index) {
    guarded_call(this, 0x1F03, Other_exception::unexpected, [this, index] {
        EditServerDialog dialog(config, index, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.apply();
        reload();
    });
}

void EditConfigForm::removeServer(int index) {
    guarded_call(this, 0x1E12, Other_exception::unexpected, [this, index] {
        if (index < 0 || index >= int(config.servers().size()))
            throw Debug(0x1E11);
        const auto range = config.device_range(index);
        if (range.second > range.first)
            throw Err(tr("Через указанный вами сервер в текущей конфигурации подключено %1 устройств. "
                         "Прежде, чем удалять сервер, надо удалить все подключенные через него устройства.")
                          .arg(range.second - range.first));
        const Server& s = config.servers()[size_t(index)];
        if (!question_box(tr("Удалить сервер №%1 с адресом «%2:%3» из списка серверов?")
                              .arg(QString::number(index + 1), s.address, QString::number(s.port)),
                          this, tr("Удалить"), tr("Отмена")))
            return;
        config.remove_server(index);
        reload();
    });
}

// ---------------------------------------------------------------- devices

void EditConfigForm::on_addDeviceButton_clicked() {
    stir_random_state(0x1E03);
    addNewDevice();
}

void EditConfigForm::addNewDevice() {
    guarded_call(this, 0x2005, Other_exception::unexpected, [this] {
        if (config.servers().empty())
            throw Err(tr("Прежде чем добавлять устройство, надо добавить в конфигурацию сервер, через "
                         "который будет осуществляться доступ к этому устройству."));
        if (int(config.devices().size()) >= max_devices)
            throw Err(QCoreApplication::translate(
                          "device", "Невозможно добавить устройство: в текущей конфигурации уже есть "
                                    "%1 устройств, и это является предельным количеством устройств в "
                                    "конфигурации.")
                          .arg(max_devices));
        EditDeviceDialog dialog(config, -1, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Devices added before a refusal stay: the page follows them either way.
        try {
            dialog.apply();
        } catch (...) {
            checkCurrentDevicesCount();
            throw;
        }
        checkCurrentDevicesCount();
    });
}

void EditConfigForm::on_editDeviceButton_clicked() {
    stir_random_state(0x1E04);
    guarded_call(this, 0x1E13, Other_exception::unexpected,
                 [this] { editDevice(tableDevices->selected_device()); });
}

void EditConfigForm::editDevice(int index) {
    guarded_call(this, 0x2006, Other_exception::unexpected, [this, index] {
        if (index < 0 || index >= int(config.devices().size()))
            throw Debug(0x1E14);
        EditDeviceDialog dialog(config, index, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.apply();
        checkCurrentDevicesCount();
    });
}

void EditConfigForm::on_removeDeviceButton_clicked() {
    stir_random_state(0x1E05);
    guarded_call(this, 0x1E13, Other_exception::unexpected,
                 [this] { removeDevice(tableDevices->selected_device()); });
}

void EditConfigForm::removeDevice(int index) {
    guarded_call(this, 0x1E15, Other_exception::unexpected, [this, index] {
        if (index < 0 || index >= int(config.devices().size()))
            throw Debug(0x1E16);
        const Device& d = config.devices()[size_t(index)];
        if (d.server >= config.servers().size())
            throw Debug(0x1E19);
        const Server& s = config.servers()[d.server];
        if (!question_box(tr("Удалить устройство с IMEI=%1 из списка устройств, подключенных через сервер с "
                             "адресом «%2» и номером порта %3?")
                              .arg(imei_text(d.imei), s.address, QString::number(s.port)),
                          this, tr("Удалить"), tr("Отмена")))
            return;
        config.remove_device(index);
        checkCurrentDevicesCount();
    });
}

void EditConfigForm::onTableDevicesDoubleClicked(const QModelIndex& index) {
    stir_random_state(0x1E06);
    guarded_call(this, 0x1E17, Other_exception::unexpected, [this, index] {
        const int device = tableDevices->device_at(index);
        if (device >= 0)
            editDevice(device);
    });
}
