#include "ui/editdevicedialog.h"
#include "ui_editdevicedialog.h"

#include "app/err.h"
#include "app/validators.h"
#include "config/config.h"
#include "protocol/enumerate.h"
#include "protocol/enumerated.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QSortFilterProxyModel>

#include <vector>

EditDeviceDialog::EditDeviceDialog(Config& config_, int device_, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::EditDeviceDialog)
    , config(config_)
    , device(device_)
    , listModel(new Enumerated(this))
    , enumerate(new Enumerate(*listModel, this))
    , listProxy(new QSortFilterProxyModel(this)) {
    ui->setupUi(this);
    ui->headerIcon->setPixmap(icon_pixmap(QStringLiteral(":/images/tqx.png"), 32, devicePixelRatioF()));
    ui->deviceFilter->addAction(QIcon(QStringLiteral(":/images/search.png")), QLineEdit::LeadingPosition);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    listProxy->setSourceModel(listModel);
    listProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    listProxy->setFilterKeyColumn(-1);
    ui->devicesList->setModel(listProxy);
    ui->devicesList->verticalHeader()->hide();
    ui->devicesList->verticalHeader()->setDefaultSectionSize(
        ui->devicesList->verticalHeader()->minimumSectionSize());
    ui->devicesList->horizontalHeader()->setStretchLastSection(true);
    ui->devicesList->setColumnWidth(0, 28);
    ui->devicesList->setColumnWidth(1, ui->devicesList->fontMetrics().averageCharWidth() * 17 + 16);
    connect(listModel, &QAbstractItemModel::modelReset, this, &EditDeviceDialog::updateCounters);
    connect(listModel, &QAbstractItemModel::dataChanged, this, &EditDeviceDialog::updateCounters);
    connect(enumerate, &Enumerate::failure, this, &EditDeviceDialog::showError);

    const bool editing = device >= 0 && device < int(config.devices().size());
    if (!editing)
        device = -1;
    setWindowTitle(editing ? tr("Изменение параметров устройства") : tr("Добавления нового устройства"));
    ui->headerLabel->setText(editing ? tr("Изменение устройства") : tr("Новое устройство"));

    {
        const QSignalBlocker block(ui->serverComboBox);
        const auto& servers = config.servers();
        for (size_t i = 0; i < servers.size(); ++i) {
            const Server& s = servers[i];
            const QString notes = s.notes.simplified();
            const QString comment = notes.isEmpty() ? QString() : QLatin1Char('[') + notes + QLatin1Char(']');
            ui->serverComboBox->addItem(
                QStringLiteral("%1 - %2:%3 %4").arg(i + 1).arg(s.address).arg(s.port).arg(comment).trimmed(),
                int(i));
        }
        ui->serverComboBox->setCurrentIndex(-1);
    }
    ui->selectCounter->setText(tr("Выбрано %1 устройств").arg(0));
    if (editing) {
        const Device& d = config.devices()[size_t(device)];
        ui->imeiEdit->setText(imei_text(d.imei));
        ui->pinEdit->setText(QString::fromLatin1(d.pin_text()));
        ui->descrEdit->setText(d.notes);
        ui->serverComboBox->setCurrentIndex(d.server);
    } else if (config.servers().size() == 1) {
        ui->serverComboBox->setCurrentIndex(0);
    }
    ui->imeiEdit->setFocus();
}

EditDeviceDialog::~EditDeviceDialog() {
    enumerate->cancel();
    ui->devicesList->setModel(nullptr);
    delete enumerate;
    delete ui;
}

int EditDeviceDialog::chosenServer() const {
    const QVariant v = ui->serverComboBox->currentData();
    return v.isValid() ? v.toInt() : -1;
}

void EditDeviceDialog::on_serverComboBox_currentIndexChanged(int) {
    startEnumeration();
}

void EditDeviceDialog::on_refreshButton_clicked() {
    startEnumeration();
}

void EditDeviceDialog::startEnumeration() {
    ui->errorLabel->clear();
    enumerate->cancel();
    listModel->clear();
    const int server = chosenServer();
    if (server < 0 || server >= int(config.servers().size()))
        return;
    enumerate->start(config.servers()[size_t(server)], config.params);
}

void EditDeviceDialog::showError(const QString& message) {
    ui->errorLabel->setText(message);
}

void EditDeviceDialog::on_deviceFilter_textEdited(const QString& text) {
    listProxy->setFilterFixedString(text);
}

void EditDeviceDialog::on_checkAll_clicked() {
    listModel->set_all_selected(true);
}

void EditDeviceDialog::on_uncheckAll_clicked() {
    listModel->set_all_selected(false);
}

void EditDeviceDialog::updateCounters() {
    ui->devCountLabel->setText(tr("Текущее количество устройств подключенных к серверу") +
                               QStringLiteral(": ") + QString::number(listModel->rowCount()));
    ui->selectCounter->setText(tr("Выбрано %1 устройств").arg(listModel->selected_count()));
}

void EditDeviceDialog::apply() {
    const int server = chosenServer();
    if (server < 0 || server >= int(config.servers().size()))
        require_text(QString(), tr("Сервер"));

    const std::vector<const Enumerated_entry*> ticked =
        device < 0 ? listModel->selected_entries() : std::vector<const Enumerated_entry*>();
    if (!ticked.empty()) {
        const int answer =
            choice_box(QMessageBox::Question, tr("Добавление"),
                       tr("Вы действительно хотите добавить в конфигурацию %1 устройств?").arg(ticked.size()),
                       {Box_button(QMessageBox::Yes), Box_button(QMessageBox::No)}, 0, 1, this);
        if (answer != 0)
            return;
        const QByteArray pin = read_printable_ascii(ui->pinEdit->text(), pin_size, tr("PIN"));
        std::vector<Device> list;
        list.reserve(ticked.size());
        for (const Enumerated_entry* e : ticked) {
            Device d;
            d.server = uint16_t(server);
            d.imei = e->imei;
            d.set_pin(pin);
            d.notes = ui->descrEdit->text();
            list.push_back(std::move(d));
        }
        config.add_devices(list);
        return;
    }

    Device d;
    d.server = uint16_t(server);
    d.imei = read_unsigned(ui->imeiEdit->text(), max_imei, tr("IMEI"));
    d.set_pin(read_printable_ascii(ui->pinEdit->text(), pin_size, tr("PIN")));
    d.notes = ui->descrEdit->text();
    if (device >= 0)
        config.replace_device(device, std::move(d));
    else
        config.add_device(std::move(d));
}
