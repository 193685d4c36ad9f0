#include "config/config.h"

#include "app/err.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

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
constexpr char default_devfname[devfname_size] = "FIRMWARE";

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
    value[p] = is_given ? v : op_param_table[p].def;
}

QString imei_text(uint64_t imei) {
    return QStringLiteral("%1").arg(qulonglong(imei), 15, 10, QLatin1Char('0'));
}

QByteArray Device::pin_text() const {
    return QByteArray(pin.data(), int(strnlen(pin.data(), pin.size())));
}

void Device::set_pin(const QByteArray& ascii) {
    pin.fill(0);
    std::memcpy(pin.data(), ascii.constData(), size_t(std::min<int>(ascii.size(), pin_size)));
}

// ---------------------------------------------------------------- Servers

Servers::Servers(QObject* parent)
    : QAbstractTableModel(parent) {}

int Servers::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(servers.size());
}

int Servers::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant Servers::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(servers.size()) || role != Qt::DisplayRole)
        return {};
    const Server& s = servers[size_t(index.row())];
    return index.column() == 0 ? QVariant(s.address) : QVariant(unsigned(s.port));
}

QVariant Servers::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QCoreApplication::translate("server", "Адрес")
                        : QCoreApplication::translate("server", "Порт");
}

// ---------------------------------------------------------------- Devices

Devices::Devices(const Config& config_, QObject* parent)
    : QAbstractTableModel(parent)
    , config(config_) {}

int Devices::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(devices.size());
}

int Devices::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant Devices::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(devices.size()))
        return {};
    const Device& d = devices[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return unsigned(d.server) + 1;
        case 1:
            return imei_text(d.imei);
        case 2:
            return d.notes;
        }
    } else if (role == sort_role) {
        switch (index.column()) {
        case 0:
            return unsigned(d.server);
        case 1:
            return qulonglong(d.imei);
        case 2:
            return d.notes;
        }
    }
    return {};
}

QVariant Devices::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QCoreApplication::translate("device", "Сервер");
    case 1:
        return QCoreApplication::translate("device", "IMEI");
    default:
        return QCoreApplication::translate("device", "Комментарий");
    }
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
    std::memcpy(devfname.data(), name.constData(), size_t(std::min<int>(name.size(), devfname_size - 1)));
}

void Config::reset_to_defaults() {
    params.reset();
    std::memcpy(devfname.data(), default_devfname, devfname_size);
    install({}, {});
    reset_to_default(request_info);
}

void Config::install(std::vector<Server> servers, std::vector<Device> devices) {
    servers_.beginResetModel();
    devices_.beginResetModel();
    servers.swap(servers_.servers);
    devices.swap(devices_.devices);
    devices_.endResetModel();
    servers_.endResetModel();
    // the previous collections are released here, after the reset has ended
}

std::pair<int, int> Config::device_range(int server) const {
    const auto& d = devices();
    auto lo = std::lower_bound(d.begin(), d.end(), server,
                               [](const Device& x, int s) { return int(x.server) < s; });
    auto hi = std::upper_bound(lo, d.end(), server, [](int s, const Device& x) { return s < int(x.server); });
    return {int(lo - d.begin()), int(hi - d.begin())};
}

int Config::add_server(Server server) {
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
    for (int i = 0; i < int(servers().size()); ++i)
        if (i != index && same_identity(servers()[size_t(i)], server))
            throw Err(duplicate_server_text(server));
    Server& s = servers_.servers[size_t(index)];
    s.address = server.address;
    s.port = server.port;
    s.notes = server.notes;
    s.username = server.username;
    s.password = server.password;
    emit servers_.dataChanged(servers_.index(index, 0), servers_.index(index, servers_.columnCount() - 1));
}

void Config::remove_server(int index) {
    if (index < 0 || index >= int(servers().size()))
        throw Debug(0x1002);
    const auto range = device_range(index);
    if (range.first != range.second)
        throw Debug(0x1003);
    servers_.beginRemoveRows({}, index, index);
    servers_.servers.erase(servers_.servers.begin() + index);
    servers_.endRemoveRows();
    // later servers move down one number; their devices follow
    devices_.beginResetModel();
    for (Device& d : devices_.devices)
        if (d.server > index)
            --d.server;
    devices_.endResetModel();
}

int Config::add_device(Device device) {
    if (device.server >= servers().size())
        throw Debug(0x1004);
    if (int(devices().size()) >= max_devices)
        throw Err(QCoreApplication::translate(
                      "device", "Невозможно добавить устройство: в текущей конфигурации уже есть "
                                "%1 устройств, и это является предельным количеством устройств в "
                                "конфигурации.")
                      .arg(max_devices));
    auto& d = devices_.devices;
    auto pos = std::lower_bound(d.begin(), d.end(), device, [](const Device& a, const Device& b) {
        return a.server != b.server ? a.server < b.server : a.imei < b.imei;
    });
    if (pos != d.end() && pos->server == device.server && pos->imei == device.imei) {
        const Server& s = servers()[device.server];
        throw Err(QCoreApplication::translate(
                      "device", "Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и "
                                "номером порта %3, уже есть в текущей конфигурации.")
                      .arg(imei_text(device.imei), s.address)
                      .arg(s.port));
    }
    const int row = int(pos - d.begin());
    devices_.beginInsertRows({}, row, row);
    d.insert(pos, std::move(device));
    devices_.endInsertRows();
    return row;
}

int Config::replace_device(int index, Device device) {
    if (index < 0 || index >= int(devices().size()))
        throw Debug(0x1005);
    Device old = devices()[size_t(index)];
    remove_device(index);
    try {
        return add_device(std::move(device));
    } catch (...) {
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

std::unique_ptr<Config> Config::reduced_copy_impl(const std::vector<bool>& keep) const {
    auto copy = std::make_unique<Config>();
    copy->params = params;
    copy->devfname = devfname;
    copy->request_info = clone_list(request_info);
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
        c.server = uint16_t(ni);
        c.next = no_device;
        d.push_back(std::move(c));
    }
    copy->install(std::move(s), std::move(d));
    return copy;
}
