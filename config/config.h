#pragma once

#include "config/imei.h"
#include "config/outcome.h"
#include "config/param.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr int max_servers = 999;
inline constexpr int max_devices = 999999;
inline constexpr int pin_size = 16;
inline constexpr int devfname_size = 11; // 10 characters and a terminating zero
inline constexpr uint32_t no_device = 0xFFFFFFFFu;

// Where an object's keyword stood in the text it was read from.
struct Source_pos {
    uint32_t line = 0;
    uint32_t column = 0;
};

// The eleven operating parameters, in the order the writer emits them.
enum Op_param : int {
    p_simultaneously,
    p_connect_timeout,
    p_disconnect_timeout,
    p_link_timeout,
    p_auth_timeout,
    p_upfile_timeout,
    p_getparam_timeout,
    p_cmd_timeout,
    p_enumerate_timeout,
    p_ping_answer_timeout,
    p_reconnect_delay,
    op_param_count
};

struct Op_param_info {
    const char* key;
    uint32_t min;
    uint32_t max;
    uint32_t def;
};
extern const std::array<Op_param_info, op_param_count> op_param_table;

struct Op_params {
    std::array<uint32_t, op_param_count> value;
    std::array<bool, op_param_count> given;

    Op_params() { reset(); }
    void reset();
    uint32_t operator[](Op_param p) const { return value[p]; }
    // Given with a value in its range, or not given (the default).
    void set(Op_param p, bool is_given, uint32_t v = 0);
};

struct Server {
    QString address;
    uint16_t port = 0;
    QString notes;
    QString username;
    QString password;
    Source_pos pos;
};

struct Device {
    uint64_t imei = 0;
    std::array<char, pin_size> pin{}; // printable ASCII, zero-padded, no terminator at 16
    QString notes;
    uint16_t server = 0; // index of its server in the server collection
    uint8_t flags = 0;
    enum : uint8_t { succeeded = 0x01 };
    Source_pos pos;

    // The outcome of the last operation, handed over by the engine when the operation has
    // ended: its class, the failure text, the collected values, and the failed attempts that
    // carry over to the next operation.
    Outcome outcome = Outcome::none;
    int32_t tries = 0;
    QString error;
    Collected_values values;

    QByteArray pin_text() const; // the PIN up to its first zero byte
    void set_pin(const QByteArray& ascii);
};

class Config;

// The server collection, shown as a table.
class Servers : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Servers(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::vector<Server>& list() { return servers; }
    const std::vector<Server>& list() const { return servers; }

private:
    friend class Config;
    std::vector<Server> servers;
};

// Roles of the Devices model beyond Qt's own.
inline constexpr int sort_role = Qt::UserRole + 1;

// A column that a device table shows besides "Сервер", "IMEI" and "Комментарий":
// a collected value, the error text of a result. Its creator gives the texts
// (already translated) and how a device's value is shown and sorted.
struct Device_column {
    QString header;
    QString tooltip;
    Qt::Alignment alignment = Qt::AlignCenter; // horizontal part; cells and header are centred vertically
    std::function<QString(const Device&)> text;
    // Unset, or an invalid value: sorted by the text. Numbers of any width sort by value.
    std::function<QVariant(const Device&)> sort_key;
    // The cells' Qt::ForegroundRole (a QBrush or QColor made by the window), or none.
    QVariant foreground;
};

// The device collection, shown as a table: "Сервер" (1-based server number),
// "IMEI", the extra columns placed before the comment, "Комментарий", the extra
// columns placed after it. The basic headers carry their explanations as tooltips.
class Devices : public QAbstractTableModel {
    Q_OBJECT
public:
    enum : int { server_column = 0, imei_column = 1, first_extra_column = 2 };

    explicit Devices(const Config& config, QObject* parent = nullptr);
    ~Devices() override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::vector<Device>& list() { return devices; }
    const std::vector<Device>& list() const { return devices; }

    // Replaces the extra columns (inside a model reset).
    void set_extra_columns(std::vector<Device_column> before_comment,
                           std::vector<Device_column> after_comment);
    int comment_column() const { return first_extra_column + int(before.size()); }
    int extra_before_count() const { return int(before.size()); }
    int extra_after_count() const { return int(after.size()); }
    // The extra column shown at `column`, or nullptr for a basic column or none.
    const Device_column* extra_column(int column) const;
    // The cell's text as the table shows it (extra columns included).
    QString cell_text(const Device& device, int column) const;

    // The comment of one device, changed in place (the table's context menu).
    void set_notes(int row, const QString& notes);

private:
    friend class Config;
    const Config& config;
    std::vector<Device> devices;
    std::vector<Device_column> before;
    std::vector<Device_column> after;
};

// The configuration: servers, devices, operating parameters, the device file name
// and the list of sensors to read. There is one current configuration in the
// program; result tables work on reduced copies.
class Config : public QObject {
    Q_OBJECT
public:
    explicit Config(QObject* parent = nullptr);
    ~Config() override;

    Servers& servers_model() { return servers_; }
    Devices& devices_model() { return devices_; }
    const std::vector<Server>& servers() const { return servers_.servers; }
    std::vector<Server>& servers() { return servers_.servers; }
    const std::vector<Device>& devices() const { return devices_.devices; }
    std::vector<Device>& devices() { return devices_.devices; }

    Op_params params;
    std::array<char, devfname_size> devfname{};
    Param_list request_info;

    QByteArray devfname_text() const;
    bool devfname_is_default() const;
    // Up to 10 printable ASCII characters; the rest of the field is zeroed.
    void set_devfname(const QByteArray& name);

    // Defaults everywhere: parameters, "FIRMWARE", no servers or devices, the default sensors.
    void reset_to_defaults();
    // Operating parameters to their defaults with their given flags cleared.
    void reset_params() { params.reset(); }
    // Replaces servers and devices (sorted, each device with its server's index) inside model resets.
    void install(std::vector<Server> servers, std::vector<Device> devices);
    // Lets `change` edit the device records in place (neither adding, removing nor reordering
    // them) inside one model reset: the outcomes of an operation.
    void change_devices(const std::function<void(std::vector<Device>&)>& change);

    // Editing. Each throws Err with the user's message when refused.
    int add_server(Server server);
    void replace_server(int index, Server server);
    void remove_server(int index); // the server must have no devices
    int add_device(Device device); // keeps devices grouped by server and sorted by IMEI
    int replace_device(int index, Device device);
    void remove_device(int index);
    // Adds the devices in order with the checks of add_device, inside one model
    // reset. The first refusal stops the adding: the devices before it stay, and
    // the refusal is thrown after the reset has ended. Returns how many were added.
    int add_devices(const std::vector<Device>& list);
    // The range [first, last) of the devices of a server.
    std::pair<int, int> device_range(int server) const;

    // A copy that keeps, in table order, only the devices for which keep() is true
    // and only the servers that keep at least one device.
    template <typename Pred>
    std::unique_ptr<Config> reduced_copy(Pred keep) const;

private:
    std::unique_ptr<Config> reduced_copy_impl(const std::vector<bool>& keep) const;

    Servers servers_;
    Devices devices_;
};

template <typename Pred>
std::unique_ptr<Config> Config::reduced_copy(Pred keep) const {
    std::vector<bool> k(devices().size());
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = keep(devices()[i]);
    return reduced_copy_impl(k);
}
