/*
 * Holds one configuration: the operation parameters, the device file name, the request info, and
 * two Qt table models, Servers and Devices. Only Config changes their vectors and signals their
 * views. Devices are kept sorted by server index, then IMEI. device_range's binary search,
 * add_device's insertion point and add_devices' merge all rely on that order. Devices refer to
 * servers by index, so removing a server renumbers the devices after it. reduced_copy_impl builds
 * a separate Config holding the kept devices and only the servers they use.
 */
#include "config/config.h"

#include "app/err.h"
#include "app/tr_text.h"
#include "config/device_texts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

// Rows follow the order of Op_param. The def field of each row is what reset() and set(p, false,
// v) store.
const std::array<Op_param_info, op_param_count> op_param_table = {{
    {"simultaneously", 1, 65535, 100},
    {"connect_timeout", 1, 86400000, 10000},
    {"disconnect_timeout", 1, 86400000, 3000},
    {"link_timeout", 1, 86400000, 3000},
    {"auth_timeout", 1, 86400000, 10000},
    {"upfile_timeout", 1, 86400000, 900000},
    {"getparam_timeout", 1, 86400000, 10000},
    {"cmd_timeout", 1, 86400000, 10000},
    {"enumerate_timeout", 1, 86400000, 5000},
    {"ping_answer_timeout", 1, 86400000, 2000},
    {"reconnect_delay", 1, 86400000, 1000},
}};

namespace {
// The array is devfname_size bytes, zero after the text, so devfname_is_default can compare the
// whole array with memcmp.
constexpr char default_devfname[devfname_size] = "FIRMWARE";

// Notes and password take no part in this test. The duplicate text names only the address and
// port.
bool same_identity(const Server& a, const Server& b) {
    return a.address == b.address && a.port == b.port && a.username == b.username;
}

QString duplicate_server_text(const Server& s) {
    return QCoreApplication::translate(
               "server", "Сервер с адресом «%1» и номером порта %2 уже есть в текущей конфигурации.")
        .arg(s.address)
        .arg(s.port);
}
} // namespace

void Op_params::reset() {
    for (int i = 0; i < op_param_count; ++i) {
        value[i] = op_param_table[i].def;
        given[i] = false;
    }
}

void Op_params::set(Op_param p, bool is_given, uint32_t v) {
    given[p] = is_given;
    // When not given, the value goes back to the default, whatever v is.
    value[p] = is_given ? v : op_param_table[p].def;
}

QByteArray Device::pin_text() const {
    // strnlen stops at the first zero or at the array's end, so a pin that fills the whole array
    // is read without a terminator.
    return QByteArray(pin.data(), int(strnlen(pin.data(), pin.size())));
}

void Device::set_pin(const QByteArray& ascii) {
    pin.fill(0);
    // Longer input is cut to pin_size bytes. Unlike set_devfname, no byte is kept for a
    // terminator; pin_text copes through strnlen.
    std::memcpy(pin.data(), ascii.constData(), size_t(std::min<int>(ascii.size(), pin_size)));
}

// ---------------------------------------------------------------- Servers

Servers::Servers(QObject* parent)
    : QAbstractTableModel(parent) {}

int Servers::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no rows and no columns.
    return parent.isValid() ? 0 : int(servers.size());
}

int Servers::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant Servers::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(servers.size()) || role != Qt::DisplayRole)
        return {};
    const Server& s = servers[size_t(index.row())];
    // Column 0 is the address; any other column is the port, as an unsigned number.
    return index.column() == 0 ? QVariant(s.address) : QVariant(unsigned(s.port));
}

QVariant Servers::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the two horizontal display headers are given here; everything else comes from the base
    // class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QCoreApplication::translate("server", "Адрес")
                        : QCoreApplication::translate("server", "Порт");
}

// ---------------------------------------------------------------- Devices

namespace {
const Tr_text server_header{"device", QT_TRANSLATE_NOOP("device", "Сервер")};
const Tr_text imei_header{"device", QT_TRANSLATE_NOOP("device", "IMEI")};
const Tr_text comment_header{"device", QT_TRANSLATE_NOOP("device", "Комментарий")};
const Tr_text server_tip{
    "device", QT_TRANSLATE_NOOP("device", "В этом столбце отображаются порядковые номера серверов, через\n"
                                          "которые подключены соответствующие устройства, в вышележащей\n"
                                          "таблице серверов.")};
const Tr_text server_explanation{
    "device",
    QT_TRANSLATE_NOOP("device", "\n\nНомер сервера совпадает с цифрой на кнопочке, расположенной слева\n"
                                "от строчки, описывающей соответствующий сервер в таблице\n"
                                "серверов.\n\n"
                                "В разных таблицах (исходная конфигурация, список успешных закачек,\n"
                                "список неудачных закачек) сервера могут быть пронумерованы в разном\n"
                                "порядке.")};
const Tr_text imei_tip{
    "device", QT_TRANSLATE_NOOP("device", "В этом столбце отображаются IMEI соответствующих устройств.")};
const Tr_text comment_tip{
    "device", QT_TRANSLATE_NOOP("device", "В этом столбце отображаются комментарии к соответствующим\n"
                                          "устройствам.")};
const Tr_text comment_explanation{
    "device", QT_TRANSLATE_NOOP("device", "\n\nКомментарий представляет собой произвольный текст, введённый\n"
                                          "пользователем при редактировании конфигурации. Программа не\n"
                                          "передаёт комментарий ни серверу, ни устройству: он нужен только\n"
                                          "пользователю (например, в нём можно указать номер автомобиля, на\n"
                                          "котором установлено устройство, или имя его владельца).\n\n"
                                          "Комментарий хранится в файле конфигурации вместе с остальными\n"
                                          "сведениями об устройстве.\n\n"
                                          "Комментарий может оставаться пустым.")};

constexpr int vcenter = Qt::AlignVCenter;

// A sort proxy compares only int, unsigned, the 64-bit integers, float, double and a few
// others by value and the rest as text (so that 100 would sort before 9): widen the
// narrow integers and keep a float as double.
QVariant comparable(const QVariant& v) {
    // Example: quint8 values 100 and 9 become qulonglong, so 9 sorts before 100 instead of after
    // it as text.
    switch (v.userType()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return v.toULongLong();
    case QMetaType::Float:
        return v.toDouble();
    default:
        return v;
    }
}
} // namespace

Devices::Devices(const Config& config_, QObject* parent)
    : QAbstractTableModel(parent)
    , config(config_) {}

Devices::~Devices() = default;

int Devices::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(devices.size());
}

int Devices::columnCount(const QModelIndex& parent) const {
    // The three fixed columns are server, IMEI and comment; the extra columns sit before and after
    // the comment.
    return parent.isValid() ? 0 : 3 + int(before.size() + after.size());
}

// Columns from first_extra_column up to just before the comment column map to before. The columns
// just after the comment map to after, in order. Any other column gets null.
const Device_column* Devices::extra_column(int column) const {
    const int comment = comment_column();
    if (column >= first_extra_column && column < comment)
        return &before[size_t(column - first_extra_column)];
    if (column > comment && column <= comment + int(after.size()))
        return &after[size_t(column - comment - 1)];
    return nullptr;
}

QString Devices::cell_text(const Device& d, int column) const {
    if (column == server_column)
        return QString::number(unsigned(d.server) + 1);
    if (column == imei_column)
        return imei_text(d.imei);
    if (column == comment_column())
        return d.notes;
    const Device_column* extra = extra_column(column);
    return extra && extra->text ? extra->text(d) : QString();
}

QVariant Devices::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(devices.size()))
        return {};
    const Device& d = devices[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == server_column)
            return unsigned(d.server) + 1;
        return cell_text(d, column);
    case sort_role:
        // The sort role gives raw numbers, so server numbers and IMEIs sort by value and not as
        // text.
        if (column == server_column)
            return unsigned(d.server);
        if (column == imei_column)
            return qulonglong(d.imei);
        if (column == comment_column())
            return d.notes;
        if (const Device_column* extra = extra_column(column)) {
            // An extra column sorts by its sort_key when that gives a valid value, and otherwise
            // by its text.
            const QVariant key = extra->sort_key ? comparable(extra->sort_key(d)) : QVariant();
            return key.isValid() ? key : QVariant(extra->text ? extra->text(d) : QString());
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == server_column || column == imei_column)
            return int(Qt::AlignCenter);
        if (const Device_column* extra = extra_column(column))
            return int(extra->alignment & Qt::AlignHorizontal_Mask) | vcenter;
        return int(Qt::AlignLeft) | vcenter;
    case Qt::ForegroundRole:
        if (const Device_column* extra = extra_column(column))
            return extra->foreground;
        return {};
    default:
        return {};
    }
}

QVariant Devices::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Device_column* extra = extra_column(section);
    switch (role) {
    case Qt::DisplayRole:
        if (extra)
            return extra->header;
        if (section == server_column)
            return server_header.text();
        if (section == imei_column)
            return imei_header.text();
        return comment_header.text();
    case Qt::ToolTipRole:
        if (extra)
            return extra->tooltip.isEmpty() ? QVariant() : QVariant(extra->tooltip);
        if (section == server_column)
            return QString(server_tip.text() + server_explanation.text());
        if (section == imei_column)
            return QString(imei_tip.text() + device_imei_explanation());
        return QString(comment_tip.text() + comment_explanation.text());
    case Qt::TextAlignmentRole:
        if (extra)
            return int(extra->alignment & Qt::AlignHorizontal_Mask) | vcenter;
        if (section == comment_column())
            return int(Qt::AlignLeft) | vcenter;
        return int(Qt::AlignCenter);
    default:
        return QAbstractTableModel::headerData(section, orientation, role);
    }
}

void Devices::set_extra_columns(std::vector<Device_column> before_comment,
                                std::vector<Device_column> after_comment) {
    // A model reset, since the column count can change with the extra columns.
    beginResetModel();
    before = std::move(before_comment);
    after = std::move(after_comment);
    endResetModel();
}

void Devices::set_notes(int row, const QString& notes) {
    if (row < 0 || row >= int(devices.size()))
        throw Debug(0x1007);
    // A row outside the table is refused with Debug before any change.
    devices[size_t(row)].notes = notes;
    // Only the comment cell of that row is reported as changed.
    const QModelIndex cell = index(row, comment_column());
    emit dataChanged(cell, cell);
}

// ---------------------------------------------------------------- Config

Config::Config(QObject* parent)
    : QObject(parent)
    , servers_(this)
    , devices_(*this, this) {
    std::memcpy(devfname.data(), default_devfname, devfname_size);
}

Config::~Config() = default;

QByteArray Config::devfname_text() const {
    return QByteArray(devfname.data(), int(strnlen(devfname.data(), devfname_size)));
}

bool Config::devfname_is_default() const {
    return std::memcmp(devfname.data(), default_devfname, devfname_size) == 0;
}

void Config::set_devfname(const QByteArray& name) {
    devfname.fill(0);
    // At most devfname_size - 1 bytes are copied, so a zero always ends the name. Example: a name
    // of devfname_size bytes loses its last byte.
    std::memcpy(devfname.data(), name.constData(), size_t(std::min<int>(name.size(), devfname_size - 1)));
}

void Config::reset_to_defaults() {
    params.reset();
    std::memcpy(devfname.data(), default_devfname, devfname_size);
    // Empty vectors clear the servers and devices through the same resets as loading.
    install({}, {});
    reset_to_default(request_info);
}

void Config::install(std::vector<Server> servers, std::vector<Device> devices) {
    // Both resets begin before either vector changes and end in reverse order. Neither model
    // reports a state where the devices refer to the other configuration's servers.
    servers_.beginResetModel();
    devices_.beginResetModel();
    // Swapping leaves the old contents in the parameters, which are freed when they leave scope.
    servers.swap(servers_.servers);
    devices.swap(devices_.devices);
    devices_.endResetModel();
    servers_.endResetModel();
    // the previous collections are released here, after the reset has ended
}

void Config::change_devices(const std::function<void(std::vector<Device>&)>& change) {
    devices_.beginResetModel();
    // change must leave the devices sorted by server, then IMEI, which the other methods rely on.
    change(devices_.devices);
    devices_.endResetModel();
}

std::pair<int, int> Config::device_range(int server) const {
    const auto& d = devices();
    // The binary search works because the order is by server first. Example: servers [0, 0, 1, 2]
    // and server 1 give {2, 3}. A server with no devices gives an empty range at its place.
    auto lo = std::lower_bound(d.begin(), d.end(), server,
                               [](const Device& x, int s) { return int(x.server) < s; });
    auto hi = std::upper_bound(lo, d.end(), server, [](int s, const Device& x) { return s < int(x.server); });
    return {int(lo - d.begin()), int(hi - d.begin())};
}

int Config::add_server(Server server) {
    // The duplicate test comes before the limit, so at the limit a duplicate is still reported as
    // a duplicate.
    for (const Server& s : servers())
        if (same_identity(s, server))
            throw Err(duplicate_server_text(server));
    if (int(servers().size()) >= max_servers)
        throw Err(QCoreApplication::translate(
                      "server", "Слишком много серверов в конфигурации. Должно быть не более %1.")
                      .arg(max_servers));
    const int row = int(servers().size());
    servers_.beginInsertRows({}, row, row);
    servers_.servers.push_back(std::move(server));
    servers_.endInsertRows();
    return row;
}

void Config::replace_server(int index, Server server) {
    if (index < 0 || index >= int(servers().size()))
        throw Debug(0x1001);
    // The server at index is skipped, so it can be replaced by itself with new notes or a new
    // password.
    for (int i = 0; i < int(servers().size()); ++i)
        if (i != index && same_identity(servers()[size_t(i)], server))
            throw Err(duplicate_server_text(server));
    // Only these five fields are assigned, so the stored Server keeps any other member it has.
    Server& s = servers_.servers[size_t(index)];
    s.address = server.address;
    s.port = server.port;
    s.notes = server.notes;
    s.username = server.username;
    s.password = server.password;
    // The whole row is reported, both columns.
    emit servers_.dataChanged(servers_.index(index, 0), servers_.index(index, servers_.columnCount() - 1));
}

void Config::remove_server(int index) {
    if (index < 0 || index >= int(servers().size()))
        throw Debug(0x1002);
    // A server that devices still use is refused, since they would point at a wrong server.
    const auto range = device_range(index);
    if (range.first != range.second)
        throw Debug(0x1003);
    servers_.beginRemoveRows({}, index, index);
    servers_.servers.erase(servers_.servers.begin() + index);
    servers_.endRemoveRows();
    // later servers move down one number; their devices follow
    devices_.beginResetModel();
    // Subtracting one keeps the order by server. Example: when server 1 of 0..2 is removed, the
    // devices of server 2 become those of server 1.
    for (Device& d : devices_.devices)
        if (d.server > index)
            --d.server;
    devices_.endResetModel();
}

namespace {
bool device_less(const Device& a, const Device& b) {
    // This is the order the device vector keeps: by server, then by IMEI.
    return a.server != b.server ? a.server < b.server : a.imei < b.imei;
}

Err too_many_devices() {
    return Err(QCoreApplication::translate("device",
                                           "Невозможно добавить устройство: в текущей конфигурации уже есть "
                                           "%1 устройств, и это является предельным количеством устройств в "
                                           "конфигурации.")
                   .arg(max_devices));
}

Err duplicate_device(const Device& device, const Server& s) {
    return Err(QCoreApplication::translate("device",
                                           "Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и "
                                           "номером порта %3, уже есть в текущей конфигурации.")
                   .arg(imei_text(device.imei), s.address, QString::number(s.port)));
}
} // namespace

int Config::add_device(Device device) {
    // An index of a missing server is refused with Debug.
    if (device.server >= servers().size())
        throw Debug(0x1004);
    if (int(devices().size()) >= max_devices)
        throw too_many_devices();
    auto& d = devices_.devices;
    auto pos = std::lower_bound(d.begin(), d.end(), device, device_less);
    // The sorted insertion point holds an equal server and IMEI exactly when the device is already
    // present.
    if (pos != d.end() && pos->server == device.server && pos->imei == device.imei)
        throw duplicate_device(device, servers()[device.server]);
    const int row = int(pos - d.begin());
    devices_.beginInsertRows({}, row, row);
    d.insert(pos, std::move(device));
    devices_.endInsertRows();
    return row;
}

int Config::add_devices(const std::vector<Device>& list) {
    // Checked one by one against the configuration and the devices accepted before;
    // then merged in one pass, so that a large batch does not move the table once per device.
    auto& d = devices_.devices;
    const size_t old_size = d.size();
    std::vector<Device> accepted;
    // Devices already stored are found by binary search in d. This set catches a device named
    // twice in list, since accepted devices are not in d yet.
    std::unordered_set<uint64_t> taken; // server in the top bits, the IMEI (below 2^50) in the rest
    std::unique_ptr<Err> refusal;
    for (const Device& device : list) {
        if (device.server >= servers().size())
            throw Debug(0x1008);
        // Example: with 10 places left, the 11th device stops the loop; the first 10 are still
        // added before the refusal is thrown.
        if (old_size + accepted.size() >= size_t(max_devices)) {
            refusal = std::make_unique<Err>(too_many_devices());
            break;
        }
        const auto pos = std::lower_bound(d.begin(), d.end(), device, device_less);
        const bool present = pos != d.end() && pos->server == device.server && pos->imei == device.imei;
        // The first device refused stops the loop; devices accepted before it stay and are merged.
        if (present || !taken.insert((uint64_t(device.server) << 50) | device.imei).second) {
            refusal = std::make_unique<Err>(duplicate_device(device, servers()[device.server]));
            break;
        }
        accepted.push_back(device);
    }
    if (!accepted.empty()) {
        devices_.beginResetModel();
        d.reserve(old_size + accepted.size());
        // The accepted devices are sorted and appended as a second sorted run, then merged in
        // place with the first.
        std::stable_sort(accepted.begin(), accepted.end(), device_less);
        std::move(accepted.begin(), accepted.end(), std::back_inserter(d));
        std::inplace_merge(d.begin(), d.begin() + std::ptrdiff_t(old_size), d.end(), device_less);
        devices_.endResetModel();
    }
    // The refusal is thrown only after the merge, so the accepted devices stay in the
    // configuration.
    if (refusal)
        throw *refusal;
    return int(accepted.size());
}

int Config::replace_device(int index, Device device) {
    if (index < 0 || index >= int(devices().size()))
        throw Debug(0x1005);
    // A copy is kept before removal, so it can be put back if adding the new device fails.
    Device old = devices()[size_t(index)];
    remove_device(index);
    try {
        return add_device(std::move(device));
    } catch (...) {
        // The old device goes back to its sorted place, and the first error propagates.
        add_device(std::move(old));
        throw;
    }
}

void Config::remove_device(int index) {
    if (index < 0 || index >= int(devices().size()))
        throw Debug(0x1006);
    devices_.beginRemoveRows({}, index, index);
    devices_.devices.erase(devices_.devices.begin() + index);
    devices_.endRemoveRows();
}

// keep is indexed by device row and has an entry for every device.
std::unique_ptr<Config> Config::reduced_copy_impl(const std::vector<bool>& keep) const {
    auto copy = std::make_unique<Config>();
    copy->params = params;
    copy->devfname = devfname;
    copy->request_info = clone_list(request_info);
    // new_index maps an original server index to its index in the copy, or -1 until a kept device
    // uses it. Devices are sorted by server, so the kept servers keep their order and the copy's
    // devices stay sorted. Example: kept devices of servers 0 and 2 become those of servers 0 and
    // 1.
    std::vector<int> new_index(servers().size(), -1);
    std::vector<Server> s;
    std::vector<Device> d;
    for (size_t i = 0; i < devices().size(); ++i) {
        if (!keep[i])
            continue;
        const Device& dev = devices()[i];
        int& ni = new_index[dev.server];
        if (ni < 0) {
            ni = int(s.size());
            const Server& src = servers()[dev.server];
            Server c;
            c.address = src.address;
            c.port = src.port;
            c.notes = src.notes;
            c.username = src.username;
            c.password = src.password;
            s.push_back(std::move(c));
        }
        Device c = dev;
        // The device's server is renumbered to the copy's index for its server.
        c.server = uint16_t(ni);
        d.push_back(std::move(c));
    }
    copy->install(std::move(s), std::move(d));
    return copy;
}
