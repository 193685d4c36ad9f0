/*
 * Implements the device dialog. The constructor fills the server combo box and, when editing, the
 * fields of the chosen device. Every server change or refresh cancels the running enumeration,
 * clears the list model and asks the chosen server for its connected devices. These arrive in the
 * Enumerated model, shown through a case-insensitive filter proxy; the counters follow that
 * model's reset and data-change signals. On OK, accept() runs apply() inside run_dialog_command.
 * apply() either adds the ticked devices as one batch after a confirmation, or reads the typed
 * IMEI and PIN and adds or replaces one device.
 */
#include "ui/editdevicedialog.h"

#include "ui_editdevicedialog.h"

#include "app/err.h"
#include "app/plural.h"
#include "app/validators.h"
#include "config/config.h"
#include "protocol/enumerate.h"
#include "protocol/enumerated.h"
#include "ui/field_check.h"
#include "ui/icons.h"
#include "ui/message_boxes.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <unordered_set>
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
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &EditDeviceDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    listProxy->setSourceModel(listModel);
    listProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Key column -1 lets the search text match any column, not only the first.
    listProxy->setFilterKeyColumn(-1);
    ui->devicesList->setModel(listProxy);
    ui->devicesList->verticalHeader()->hide();
    // Rows take the header's minimum height, so the list stays compact.
    ui->devicesList->verticalHeader()->setDefaultSectionSize(
        ui->devicesList->verticalHeader()->minimumSectionSize());
    ui->devicesList->horizontalHeader()->setStretchLastSection(true);
    ui->devicesList->setColumnWidth(0, 28);
    // The second column is sized from the font's average character width, so it follows the font
    // rather than a fixed pixel count.
    ui->devicesList->setColumnWidth(1, ui->devicesList->fontMetrics().averageCharWidth() * 17 + 16);
    connect(listModel, &QAbstractItemModel::modelReset, this, &EditDeviceDialog::updateCounters);
    connect(listModel, &QAbstractItemModel::dataChanged, this, &EditDeviceDialog::updateCounters);
    connect(enumerate, &Enumerate::failure, this, &EditDeviceDialog::showError);

    // An index outside the device list means adding. device becomes -1, which apply() and accept()
    // test for.
    const bool editing = device >= 0 && device < int(config.devices().size());
    if (!editing)
        device = -1;
    setWindowTitle(editing ? tr("Изменение параметров устройства") : tr("Добавление нового устройства"));
    ui->headerLabel->setText(editing ? tr("Изменение устройства") : tr("Новое устройство"));

    {
        // Signals are blocked while the items are added and the selection cleared, so filling the
        // box starts no enumeration. The setCurrentIndex calls after the blocker do emit, so the
        // edited device's server, or the only server, is enumerated at once.
        const QSignalBlocker block(ui->serverComboBox);
        const auto& servers = config.servers();
        for (size_t i = 0; i < servers.size(); ++i) {
            const Server& s = servers[i];
            const QString notes = s.notes.simplified();
            const QString comment = notes.isEmpty() ? QString() : QLatin1Char('[') + notes + QLatin1Char(']');
            // The text is the one-based number, address:port and the notes collapsed into one line
            // in brackets, for example "1 - host:5000 [main]". trimmed() drops the trailing space
            // left when there are no notes. The item data is the zero-based index that
            // chosenServer() returns.
            ui->serverComboBox->addItem(
                QStringLiteral("%1 - %2:%3 %4").arg(i + 1).arg(s.address).arg(s.port).arg(comment).trimmed(),
                int(i));
        }
        ui->serverComboBox->setCurrentIndex(-1);
    }
    ui->selectCounter->setText(
        plural_text(tr("Выбрано %n устройство|Выбрано %n устройства|Выбрано %n устройств"), 0));
    if (editing) {
        const Device& d = config.devices()[size_t(device)];
        ui->imeiEdit->setText(imei_text(d.imei));
        ui->pinEdit->setText(QString::fromLatin1(d.pin_text()));
        ui->descrEdit->setText(d.notes);
        // d.server is used as a combo row. This holds because the loop above adds one row per
        // server, in order.
        ui->serverComboBox->setCurrentIndex(d.server);
    } else if (config.servers().size() == 1) {
        ui->serverComboBox->setCurrentIndex(0);
    }
    ui->imeiEdit->setFocus();
}

EditDeviceDialog::~EditDeviceDialog() {
    // The request still running is cancelled before anything it uses goes away. The view is
    // detached from the proxy before the models are destroyed.
    enumerate->cancel();
    ui->devicesList->setModel(nullptr);
    delete enumerate;
    delete ui;
}

int EditDeviceDialog::chosenServer() const {
    const QVariant v = ui->serverComboBox->currentData();
    // With no row chosen (the box starts at -1) the data is invalid and -1 is returned.
    return v.isValid() ? v.toInt() : -1;
}

void EditDeviceDialog::on_serverComboBox_currentIndexChanged(int) {
    startEnumeration();
}

void EditDeviceDialog::on_refreshButton_clicked() {
    startEnumeration();
}

void EditDeviceDialog::startEnumeration() {
    // The old error and list are dropped before a new request. With no valid server the list stays
    // empty.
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

void EditDeviceDialog::setShownChecked(bool checked) {
    // Without a filter every entry is shown: one reset instead of a change per row.
    if (listProxy->rowCount() == listModel->rowCount()) {
        listModel->set_all_selected(checked);
        return;
    }
    // With a filter, only visible rows are set. The proxy maps each one to its source row, so
    // hidden entries keep their state.
    const QVariant state = checked ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < listProxy->rowCount(); ++r)
        listProxy->setData(listProxy->index(r, 0), state, Qt::CheckStateRole);
}

void EditDeviceDialog::on_checkAll_clicked() {
    setShownChecked(true);
}

void EditDeviceDialog::on_uncheckAll_clicked() {
    setShownChecked(false);
}

void EditDeviceDialog::updateCounters() {
    QString count = tr("Текущее количество устройств, подключенных к серверу") + QStringLiteral(": ") +
                    QString::number(listModel->listed());
    // A list longer than a configuration can hold is shown only in part.
    if (listModel->is_cut())
        count += QStringLiteral(" ") + tr("(показаны первые %1)").arg(listModel->rowCount());
    ui->devCountLabel->setText(count);
    ui->selectCounter->setText(plural_text(
        tr("Выбрано %n устройство|Выбрано %n устройства|Выбрано %n устройств"), listModel->selected_count()));
}

void EditDeviceDialog::accept() {
    const size_t before = config.devices().size();
    bool changed = false;
    // many is true only when adding with at least one tick, which is exactly apply()'s batch path.
    // It only chooses the out-of-memory message.
    const bool many = device < 0 && listModel->selected_count() > 0;
    const QString out_of_memory =
        many ? QCoreApplication::translate("devices", "Недостаточно памяти для новой таблицы устройств.")
             : QCoreApplication::translate("devices", "Недостаточно памяти для нового устройства.");
    // The command code differs between adding and changing.
    const bool ok = run_dialog_command(device < 0 ? 0x2005 : 0x2006, out_of_memory, this,
                                       [this, &changed] { changed = apply(); });
    // Devices added before a refusal stay: the dialog closes on them.
    if ((ok && changed) || config.devices().size() != before)
        QDialog::accept();
}

bool EditDeviceDialog::apply() {
    const int server = chosenServer();
    // A missing or out-of-range server fails as a required field, with the combo box focused by
    // read_field.
    if (server < 0 || server >= int(config.servers().size()))
        read_field(ui->serverComboBox, [this] { require_text(QString(), tr("Сервер")); });

    // Ticks count only when adding. When editing, the list is ignored and the typed fields decide.
    const std::vector<const Enumerated_entry*> ticked =
        device < 0 ? listModel->selected_entries() : std::vector<const Enumerated_entry*>();
    if (!ticked.empty()) {
        // Both at once would leave one of them out without a word.
        if (!ui->imeiEdit->text().isEmpty())
            read_field(ui->imeiEdit, [this] {
                throw Err(
                    tr("Введён IMEI %1, и в списке отмечены устройства. Добавляются либо отмеченные "
                       "устройства, либо одно устройство по IMEI: очистите поле IMEI или снимите отметки.")
                        .arg(ui->imeiEdit->text()));
            });
        // One PIN is checked once and given to every device of the batch.
        const QByteArray pin = read_field(
            ui->pinEdit, [this] { return read_printable_ascii(ui->pinEdit->text(), pin_size, tr("PIN")); });
        // Devices the configuration holds already (or that the list names twice) are skipped.
        const auto range = config.device_range(server);
        // The binary search below assumes this server's slice of the device list is sorted by
        // IMEI. Example: the slice holds 100 and 300, and the ticks are 300, 200, 200. Then 300 is
        // skipped as present, the first 200 is kept, and the second fails the seen insert. list
        // gets one device and skipped is 2.
        const auto first = config.devices().begin() + range.first;
        const auto last = config.devices().begin() + range.second;
        std::unordered_set<uint64_t> seen;
        std::vector<Device> list;
        list.reserve(ticked.size());
        for (const Enumerated_entry* e : ticked) {
            const auto at = std::lower_bound(first, last, e->imei,
                                             [](const Device& d, uint64_t imei) { return d.imei < imei; });
            if ((at != last && at->imei == e->imei) || !seen.insert(e->imei).second)
                continue;
            Device d;
            d.server = uint16_t(server);
            d.imei = e->imei;
            d.set_pin(pin);
            // The name the server knows the device by, unless the user typed a comment for all.
            d.notes = ui->descrEdit->text().isEmpty() ? listModel->name_of(*e) : ui->descrEdit->text();
            list.push_back(std::move(d));
        }
        const size_t skipped = ticked.size() - list.size();
        const QString skipped_text =
            tr("Пропущено устройств, которые уже есть в конфигурации: %1.").arg(skipped);
        // When every tick is skipped, only the information box is shown. false then leaves the
        // dialog open, since no device was added.
        if (list.empty()) {
            choice_box(QMessageBox::Information, tr("Добавление"), skipped_text,
                       {Box_button(QMessageBox::Ok)}, 0, 0, this);
            return false;
        }
        const QString question =
            plural_text(tr("Вы действительно хотите добавить в конфигурацию %n устройство?|Вы действительно "
                           "хотите добавить в конфигурацию %n устройства?|Вы действительно хотите добавить в "
                           "конфигурацию %n устройств?"),
                        qint64(list.size()));
        QString text = skipped ? question + QLatin1Char('\n') + skipped_text : question;
        // Devices without a PIN fail on it, every one of them: said, and "no" is the default then.
        if (pin.isEmpty())
            text +=
                QLatin1Char('\n') + tr("PIN-код не указан: устройства будут добавлены с пустым PIN-кодом.");
        const int answer = choice_box(QMessageBox::Question, tr("Добавление"), text,
                                      {Box_button(QMessageBox::Yes), Box_button(QMessageBox::No)},
                                      pin.isEmpty() ? 1 : 0, 1, this);
        if (answer != 0)
            return false;
        config.add_devices(list);
        return true;
    }

    // Single device: the IMEI must be an unsigned number up to max_imei, and the PIN printable
    // ASCII up to pin_size.
    Device d;
    d.server = uint16_t(server);
    d.imei = read_field(ui->imeiEdit,
                        [this] { return read_unsigned(ui->imeiEdit->text(), max_imei, tr("IMEI")); });
    d.set_pin(read_field(ui->pinEdit,
                         [this] { return read_printable_ascii(ui->pinEdit->text(), pin_size, tr("PIN")); }));
    d.notes = ui->descrEdit->text();
    // A refusal from adding or replacing is put on the IMEI field, which then takes the focus.
    read_field(ui->imeiEdit, [&] {
        if (device >= 0)
            config.replace_device(device, std::move(d));
        else
            config.add_device(std::move(d));
    });
    return true;
}
