/*
 * Edits a configuration in place: a server list, a filterable device table, and buttons to add,
 * edit, remove, import and move devices. Most handlers run inside guarded_call, ask a dialog or
 * the user, change config, and then refresh the view. They use reload() when servers changed or
 * checkCurrentDevicesCount() when only devices did, and they emit configEdited. The device area
 * switches between an initial page and the table as the device list becomes empty or not. Bulk
 * removals and server changes rebuild the device list and install it in one call.
 */
#include "ui/editconfigform.h"
#include "ui_editconfigform.h"

#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "config/device_import.h"
#include "ui/config_files.h"
#include "ui/editdevicedialog.h"
#include "ui/editserverdialog.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"
#include "ui/serverslistwidget.h"
#include "ui/table_devices.h"

#include <QIcon>
#include <QInputDialog>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace {
// The values are the row indices of deviceFilterCombo, which applyFilter maps to a column.
enum Filter_choice { filter_server, filter_imei, filter_comment, filter_all };
} // namespace

EditConfigForm::EditConfigForm(Config& config_, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::EditConfigForm)
    , config(config_)
    , servers(new ServersListWidget)
    , tableDevices(new Table_devices(config_))
    , changeServerButton(new QPushButton)
    , importDevicesButton(new QPushButton) {
    // setupUi must come first, because it creates the containers, scroll area and combo used
    // below.
    ui->setupUi(this);
    changeServerButton->setObjectName(QStringLiteral("changeServerButton"));
    changeServerButton->setText(tr("Сменить сервер"));
    changeServerButton->setToolTip(tr("Перенести выделенные устройства на другой сервер"));
    changeServerButton->setIcon(QIcon(QStringLiteral(":/images/server.png")));
    // Each button is created without a parent and is reparented by the layout it joins.
    ui->deviceButtonsContainer->layout()->addWidget(changeServerButton);
    connect(changeServerButton, &QPushButton::clicked, this, &EditConfigForm::changeServerOfSelection);
    importDevicesButton->setObjectName(QStringLiteral("importDevicesButton"));
    importDevicesButton->setText(tr("Импорт…"));
    importDevicesButton->setToolTip(
        tr("Добавить устройства и их серверы из таблицы CSV со столбцами «Адрес», «Порт», «IMEI», «PIN» и "
           "«Комментарий»"));
    importDevicesButton->setIcon(QIcon(QStringLiteral(":/images/load.png")));
    ui->deviceButtonsContainer->layout()->addWidget(importDevicesButton);
    connect(importDevicesButton, &QPushButton::clicked, this, &EditConfigForm::importDevices);
    ui->scrollArea->setWidget(servers);
    ui->devicesContainer->layout()->addWidget(tableDevices);
    ui->deviceFilterCombo->setCurrentIndex(filter_all);

    connect(servers, &ServersListWidget::needNewServer, this, &EditConfigForm::addNewServer);
    connect(servers, &ServersListWidget::editServer, this, &EditConfigForm::editServer);
    connect(servers, &ServersListWidget::removeServer, this, &EditConfigForm::removeServer);
    connect(tableDevices, &Table_devices::commentEdited, this, &EditConfigForm::configEdited);
    connect(tableDevices, &QAbstractItemView::doubleClicked, this,
            &EditConfigForm::onTableDevicesDoubleClicked);
    // Any reset of the devices model re-checks which device page is shown.
    connect(&config.devices_model(), &QAbstractItemModel::modelReset, this,
            &EditConfigForm::checkCurrentDevicesCount);
    // WidgetWithChildrenShortcut makes Delete remove devices only while focus is inside this form.
    auto* del = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, &EditConfigForm::on_removeDeviceButton_clicked);

    constructMainPage();
}

EditConfigForm::~EditConfigForm() {
    // ui is owned here; setupUi made the form itself the parent of the widgets it created.
    delete ui;
}

void EditConfigForm::constructMainPage() {
    servers->reload(config);
    // An empty configuration shows the initial page instead of the table.
    ui->devicesWidget->setCurrentWidget(config.devices().empty() ? ui->initPage : ui->devicesContainer);
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
}

void EditConfigForm::newConfigSelected() {
    // Only returns to the main page; the server list and device page are refreshed by reload().
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
}

// Used after changes that touch servers: it rebuilds the server list, shows the main page and
// re-syncs the device page.
void EditConfigForm::reload() {
    servers->reload(config);
    ui->stackedWidget->setCurrentWidget(ui->mainPage);
    checkCurrentDevicesCount();
}

bool EditConfigForm::configText(QByteArray& out) {
    Box_prompts prompts(this);
    // Uses view mode, unlike the save mode of the result dialogs; false means config_text produced
    // no text, and out is left untouched.
    std::optional<QByteArray> text = tableDevices->config_text(Write_mode::view, prompts);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

void EditConfigForm::checkCurrentDevicesCount() {
    const bool any = !config.devices().empty();
    // The page changes only when it disagrees with the device count, but uiChanged is emitted on
    // every call.
    if (!any && ui->devicesWidget->currentWidget() == ui->devicesContainer)
        ui->devicesWidget->setCurrentWidget(ui->initPage);
    else if (any && ui->devicesWidget->currentWidget() == ui->initPage)
        ui->devicesWidget->setCurrentWidget(ui->devicesContainer);
    emit uiChanged();
}

// ---------------------------------------------------------------- filter

void EditConfigForm::applyFilter() {
    // A column of -1 makes set_filter search every column, as for filter_all.
    int column = -1;
    switch (ui->deviceFilterCombo->currentIndex()) {
    case filter_server:
        column = Devices::server_column;
        break;
    case filter_imei:
        column = Devices::imei_column;
        break;
    case filter_comment:
        // The comment column's index comes from the model, while the other two are fixed
        // constants.
        column = config.devices_model().comment_column();
        break;
    case filter_all:
        break;
    default:
        // An unknown index is logged and then filters all columns.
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
    guarded_call(this, 0x1F04, Other_exception::unexpected, [this] {
        // The dialog changes the configuration when it is accepted.
        EditServerDialog dialog(config, -1, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The server list and device page are refreshed before configEdited goes out.
        reload();
        emit configEdited();
    });
}

void EditConfigForm::editServer(int index) {
    guarded_call(this, 0x1F05, Other_exception::unexpected, [this, index] {
        EditServerDialog dialog(config, index, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        reload();
        emit configEdited();
    });
}

void EditConfigForm::removeServer(int index) {
    guarded_call(this, 0x1E12, Other_exception::unexpected, [this, index] {
        // An index outside the server list throws Debug before anything is asked.
        if (index < 0 || index >= int(config.servers().size()))
            throw Debug(0x1E11);
        // device_range gives the first and one-past-last index of this server's devices; e.g. {4,
        // 7} means three devices.
        const auto range = config.device_range(index);
        const Server& s = config.servers()[size_t(index)];
        if (range.second > range.first) {
            // The server goes together with its devices, after one question.
            if (!question_box(tr("Через сервер №%1 с адресом «%2:%3» в текущей конфигурации подключены "
                                 "устройства (всего: %4). Удалить сервер вместе с ними?")
                                  .arg(QString::number(index + 1), s.address, QString::number(s.port),
                                       QString::number(range.second - range.first)),
                              this, tr("Удалить сервер и его устройства"), tr("Отмена")))
                return;
            // The server and its devices go in a single removeAtOnce call, which also renumbers
            // the devices of later servers.
            std::vector<bool> drop(config.devices().size(), false);
            std::fill(drop.begin() + range.first, drop.begin() + range.second, true);
            removeAtOnce(drop, index);
            return;
        }
        if (!question_box(tr("Удалить сервер №%1 с адресом «%2:%3» из списка серверов?")
                              .arg(QString::number(index + 1), s.address, QString::number(s.port)),
                          this, tr("Удалить"), tr("Отмена")))
            return;
        // When no devices are attached, only the server is removed, and the server list is
        // rebuilt.
        config.remove_server(index);
        reload();
        emit configEdited();
    });
}

// ---------------------------------------------------------------- devices

void EditConfigForm::on_addDeviceButton_clicked() {
    stir_random_state(0x1E03);
    addNewDevice();
}

void EditConfigForm::addNewDevice() {
    guarded_call(this, 0x2007, Other_exception::unexpected, [this] {
        // Devices need a server to connect through, and their count is capped at max_devices; both
        // checks run before the dialog opens.
        if (config.servers().empty())
            throw Err(tr("Прежде чем добавлять устройство, надо добавить в конфигурацию сервер, через "
                         "который будет осуществляться доступ к этому устройству."));
        if (int(config.devices().size()) >= max_devices)
            throw Err(QCoreApplication::translate(
                          "device", "Невозможно добавить устройство: в текущей конфигурации уже есть "
                                    "%1 устройств, и это является предельным количеством устройств в "
                                    "конфигурации.")
                          .arg(max_devices));
        // The dialog adds when it is accepted (and only then).
        EditDeviceDialog dialog(config, -1, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // An accepted dialog may turn an empty configuration into a non-empty one, so the device
        // page is re-checked.
        checkCurrentDevicesCount();
        emit configEdited();
    });
}

void EditConfigForm::on_editDeviceButton_clicked() {
    stir_random_state(0x1E04);
    // selected_device() supplies the index, and editDevice throws on an index outside the device
    // list.
    guarded_call(this, 0x1E13, Other_exception::unexpected,
                 [this] { editDevice(tableDevices->selected_device()); });
}

void EditConfigForm::editDevice(int index) {
    guarded_call(this, 0x2008, Other_exception::unexpected, [this, index] {
        if (index < 0 || index >= int(config.devices().size()))
            throw Debug(0x1E14);
        EditDeviceDialog dialog(config, index, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        checkCurrentDevicesCount();
        emit configEdited();
    });
}

void EditConfigForm::on_removeDeviceButton_clicked() {
    stir_random_state(0x1E05);
    guarded_call(this, 0x1E1B, Other_exception::unexpected, [this] {
        const std::vector<int> selected = tableDevices->selected_devices();
        // Several selected rows go through one question and one rebuild; otherwise the single
        // device gets its own question naming its IMEI and server.
        if (selected.size() > 1)
            removeDevices(selected);
        else
            removeDevice(tableDevices->selected_device());
    });
}

void EditConfigForm::removeDevices(const std::vector<int>& devices) {
    guarded_call(this, 0x1E15, Other_exception::unexpected, [this, &devices] {
        std::vector<bool> drop(config.devices().size(), false);
        // Every index is checked before the question is asked, so a bad index fails without asking
        // anything.
        for (const int d : devices) {
            if (d < 0 || d >= int(drop.size()))
                throw Debug(0x1E16);
            drop[size_t(d)] = true;
        }
        if (!question_box(
                tr("Удалить из списка устройств выделенные устройства (всего: %1)?").arg(devices.size()),
                this, tr("Удалить"), tr("Отмена")))
            return;
        removeAtOnce(drop, -1);
    });
}

void EditConfigForm::removeAtOnce(const std::vector<bool>& drop, int drop_server) {
    // One pass and one model reset: removing rows one by one moves the whole
    // list for each of them, which takes minutes with a large configuration.
    std::vector<Server> servers = config.servers();
    // Devices of servers after the removed one keep pointing at the same server; e.g. with server
    // 1 dropped, a device on server 3 becomes a device on server 2.
    if (drop_server >= 0)
        servers.erase(servers.begin() + drop_server);
    std::vector<Device> kept;
    kept.reserve(config.devices().size());
    for (size_t i = 0; i < config.devices().size(); ++i) {
        if (drop[i])
            continue;
        kept.push_back(config.devices()[i]);
        if (drop_server >= 0 && kept.back().server > drop_server)
            --kept.back().server;
    }
    // drop must hold one flag per current device; the servers and the kept devices replace the old
    // lists together.
    config.install(std::move(servers), std::move(kept));
    // A removed server changes the server list, which needs the full reload; otherwise only the
    // device page is re-checked.
    if (drop_server >= 0)
        reload();
    else
        checkCurrentDevicesCount();
    emit configEdited();
}

void EditConfigForm::changeServerOfSelection() {
    guarded_call(this, 0x1E1C, Other_exception::unexpected, [this] {
        const std::vector<int> selected = tableDevices->selected_devices();
        if (selected.empty()) {
            tableDevices->selected_device(); // says that a row must be selected
            return;
        }
        // Items read "1 - address:port", numbered from 1, while their position in the list is the
        // 0-based server index.
        QStringList items;
        for (size_t i = 0; i < config.servers().size(); ++i)
            items << QStringLiteral("%1 - %2:%3")
                         .arg(QString::number(i + 1), config.servers()[i].address,
                              QString::number(config.servers()[i].port));
        bool ok = false;
        // The dialog starts on the server of the first selected device, and target is recovered by
        // looking up the chosen text in items.
        const QString chosen = QInputDialog::getItem(
            this, tr("Смена сервера"),
            tr("Сервер, через который будут подключены выделенные устройства (всего: %1):")
                .arg(selected.size()),
            items, int(config.devices()[size_t(selected.front())].server), false, &ok);
        const int target = int(items.indexOf(chosen));
        // Cancelling, or a text not found in items, changes nothing.
        if (!ok || target < 0)
            return;
        // The change is made on a copy, so a refused change leaves config untouched.
        std::vector<Device> devices = config.devices();
        for (const int d : selected)
            devices[size_t(d)].server = uint16_t(target);
        // Refused as a whole when a device would be there twice.
        std::stable_sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
            return a.server != b.server ? a.server < b.server : a.imei < b.imei;
        });
        // After sorting by server and then IMEI, a device present twice on one server sits next to
        // its duplicate, so comparing neighbours finds it; e.g. IMEIs 5, 9, 9 on server 2 fail at
        // the third.
        for (size_t i = 1; i < devices.size(); ++i)
            if (devices[i].server == devices[i - 1].server && devices[i].imei == devices[i - 1].imei) {
                const Server& s = config.servers()[size_t(target)];
                throw Err(QCoreApplication::translate(
                              "device", "Устройство с IMEI=%1, подключенное через сервер с адресом "
                                        "«%2» и номером порта %3, уже есть в текущей конфигурации.")
                              .arg(imei_text(devices[i].imei), s.address, QString::number(s.port)));
            }
        // The devices are installed in sorted order, and the server list is unchanged.
        config.install(config.servers(), std::move(devices));
        checkCurrentDevicesCount();
        emit configEdited();
    });
}

void EditConfigForm::importDevices() {
    guarded_call(this, 0x1E30, Other_exception::unexpected, [this] {
        const QString name = ask_file_to_open(this, tr("Импорт устройств из таблицы"),
                                              tr("Таблицы CSV (*.csv *.txt);;Все файлы (*)"), QString());
        // An empty name means no file was chosen.
        if (name.isEmpty())
            return;
        const Device_import import = read_device_csv_file(name, config);
        // The first few problems and how many more: the whole list is the file's to fix.
        const int shown = 10;
        QString problems;
        for (size_t i = 0; i < import.problems.size() && i < size_t(shown); ++i)
            problems += QLatin1Char('\n') + import_problem_text(import.problems[i]);
        // E.g. 13 problems show 10 lines, followed by "… и ещё строк с ошибками: 3.".
        if (int(import.problems.size()) > shown)
            problems += QLatin1Char('\n') +
                        tr("… и ещё строк с ошибками: %1.").arg(int(import.problems.size()) - shown);
        // A file with nothing to add is an error, and the error carries the problem lines that
        // explain why.
        if (import.devices.empty())
            throw Err(tr("В файле «%1» нет ни одного устройства, которое можно добавить в конфигурацию.")
                          .arg(name) +
                      (problems.isEmpty() ? QString() : QLatin1Char('\n') + problems));
        QString text =
            tr("В файле «%1» устройств для добавления: %2 (новых серверов: %3), пропущено строк: %4.")
                .arg(name, QString::number(import.devices.size()), QString::number(import.new_servers.size()),
                     QString::number(import.skipped()));
        if (!problems.isEmpty())
            text += QLatin1Char('\n') + problems;
        text += QStringLiteral("\n\n") + tr("Добавить устройства в конфигурацию?");
        // The warning icon marks an import with problem rows; answer 0 is the first button,
        // "Добавить", and any other answer cancels.
        const int answer = choice_box(import.problems.empty() ? QMessageBox::Question : QMessageBox::Warning,
                                      tr("Импорт устройств"), text,
                                      {Box_button(tr("Добавить"), QMessageBox::AcceptRole),
                                       Box_button(tr("Отмена"), QMessageBox::RejectRole)},
                                      0, 1, this);
        if (answer != 0)
            return;
        add_imported(config, import);
        // Uses reload() rather than a device check, since the import may add servers.
        reload();
        emit configEdited();
    });
}

void EditConfigForm::removeDevice(int index) {
    guarded_call(this, 0x1E1D, Other_exception::unexpected, [this, index] {
        if (index < 0 || index >= int(config.devices().size()))
            throw Debug(0x1E1E);
        const Device& d = config.devices()[size_t(index)];
        // The device's server index is checked before it is used to name the server in the
        // question.
        if (d.server >= config.servers().size())
            throw Debug(0x1E19);
        const Server& s = config.servers()[d.server];
        if (!question_box(tr("Удалить устройство с IMEI=%1 из списка устройств, подключенных через сервер с "
                             "адресом «%2» и номером порта %3?")
                              .arg(imei_text(d.imei), s.address, QString::number(s.port)),
                          this, tr("Удалить"), tr("Отмена")))
            return;
        // A single removal goes through remove_device rather than a rebuild.
        config.remove_device(index);
        checkCurrentDevicesCount();
        emit configEdited();
    });
}

void EditConfigForm::onTableDevicesDoubleClicked(const QModelIndex& index) {
    stir_random_state(0x1E06);
    guarded_call(this, 0x1E17, Other_exception::unexpected, [this, index] {
        // device_at maps the clicked view index to a device index and returns a negative value
        // when the click hit no device.
        const int device = tableDevices->device_at(index);
        if (device >= 0)
            editDevice(device);
    });
}
