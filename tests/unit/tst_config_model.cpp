/*
 * Unit tests for Config: its default state, when servers and devices count as duplicates, the
 * sorted device list and per-server ranges, the device limit, removal with renumbering, operation
 * parameters and the firmware file name, filtered copies, the two item models and the PIN field.
 * Each test builds a fresh Config through add_server and add_device, which check identity and keep
 * order, and then reads the result back through servers(), devices() and device_range(). Servers
 * must exist before the devices that name them by index, and a server's devices must be removed
 * before the server itself.
 */
#include "app/err.h"
#include "config/config.h"
#include "tests/support/err_message.h"
#include "tests/support/test_util.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
// Builds a server from UTF-8 literals, with an empty username unless one is given.
Server server(const char* address, uint16_t port, const char* username = "") {
    Server s;
    s.address = QString::fromUtf8(address);
    s.port = port;
    s.username = QString::fromUtf8(username);
    return s;
}
// Builds a device tied to a server by its index in servers(), with PIN 1234 unless another is
// given.
Device device(uint16_t server_index, uint64_t imei, const char* pin = "1234") {
    Device d;
    d.server = server_index;
    d.imei = imei;
    d.set_pin(pin);
    return d;
}
} // namespace

class Tst_config_model : public QObject {
    Q_OBJECT
private slots:
    // Every test runs in a temporary directory, which QTemporaryDir removes when the test object
    // is destroyed.
    void initTestCase() { QDir::setCurrent(tmp.path()); }
    void defaults();
    void server_identity();
    void device_identity_and_order();
    void device_limit();
    void remove_server_renumbers_devices();
    void parameters();
    void reduced_copy();
    void models_are_sound();
    void pin_field();

private:
    QTemporaryDir tmp;
};

void Tst_config_model::defaults() {
    Config c;
    c.set_devfname("X");
    c.params.set(p_cmd_timeout, true, 5);
    c.add_server(server("a", 1));
    // reset_to_defaults undoes every change made above: the server is dropped, the file name goes
    // back to FIRMWARE, and parameter values return to their defaults with none marked as given.
    c.reset_to_defaults();
    QVERIFY(c.servers().empty());
    QVERIFY(c.devices().empty());
    QVERIFY(c.devfname_is_default());
    QCOMPARE(c.devfname_text(), QByteArray("FIRMWARE"));
    QCOMPARE(c.params[p_simultaneously], 100u);
    QCOMPARE(c.params[p_upfile_timeout], 900000u);
    QCOMPARE(c.params[p_reconnect_delay], 1000u);
    for (bool g : c.params.given)
        QVERIFY(!g);
    // The default sensor list has four entries; the first must be a DevTypeParam and the fourth is
    // a string sensor.
    QCOMPARE(int(c.request_info.size()), 4);
    QVERIFY(dynamic_cast<DevTypeParam*>(c.request_info[0].get()));
    QCOMPARE(c.request_info[3]->name, QStringLiteral("Версия прошивки навигационного приёмника"));
    QCOMPARE(int(c.request_info[3]->type), int(type_string));
}

void Tst_config_model::server_identity() {
    Config c;
    c.add_server(server("10.0.0.1", 5000, "alice"));
    c.add_server(server("10.0.0.1", 5000, "bob")); // another login: another server
    c.add_server(server("10.0.0.1", 5001, "alice"));
    c.add_server(server("HOST", 5000, "alice"));
    c.add_server(server("host", 5000, "alice")); // addresses compare case-sensitively
    // Adding an exact copy throws, and the message names the address and port but not the
    // username.
    QCOMPARE(
        err_message([&] { c.add_server(server("10.0.0.1", 5000, "alice")); }),
        QStringLiteral("Сервер с адресом «10.0.0.1» и номером порта 5000 уже есть в текущей конфигурации."));
    // Five distinct servers remain, because the refused copy was not added.
    QCOMPARE(int(c.servers().size()), 5);
    // Changing a server into a copy of another is refused; changing it in place is not.
    QVERIFY(!err_message([&] { c.replace_server(1, server("10.0.0.1", 5001, "alice")); }).isEmpty());
    // A record equal to the one already at that index is not refused as a duplicate of itself.
    c.replace_server(1, server("10.0.0.1", 5000, "bob"));
    QCOMPARE(c.servers()[1].username, QStringLiteral("bob"));
}

void Tst_config_model::device_identity_and_order() {
    Config c;
    c.add_server(server("a", 1));
    c.add_server(server("b", 2));
    // Devices are added out of order; 5 - 4 gives IMEI 1 under server 1, and both IMEI 0 and
    // fifteen nines are accepted.
    c.add_device(device(1, 5));
    c.add_device(device(0, 999999999999999ull));
    c.add_device(device(0, 0));
    c.add_device(device(1, 5 - 4));
    c.add_device(device(0, 5)); // the same IMEI under another server is another device
    // The duplicate's IMEI appears zero-padded to fifteen digits, and its server is named by
    // address and port.
    QCOMPARE(
        err_message([&] { c.add_device(device(0, 5)); }),
        QStringLiteral("Устройство с IMEI=000000000000005, подключенное через сервер с адресом «a» и номером "
                       "порта 1, уже есть в текущей конфигурации."));
    // Whatever the order of adding, the list is kept sorted by server index and then by IMEI.
    std::vector<std::pair<int, uint64_t>> order;
    for (const Device& d : c.devices())
        order.emplace_back(d.server, d.imei);
    const std::vector<std::pair<int, uint64_t>> expected = {
        {0, 0}, {0, 5}, {0, 999999999999999ull}, {1, 1}, {1, 5}};
    QCOMPARE(order, expected);
    // device_range gives a half-open span into devices(): server 0 owns indexes 0 to 2, and server
    // 1 owns 3 and 4.
    QCOMPARE(c.device_range(0), std::make_pair(0, 3));
    QCOMPARE(c.device_range(1), std::make_pair(3, 5));
    // A refused change leaves the device as it was.
    QVERIFY(!err_message([&] { c.replace_device(0, device(0, 5)); }).isEmpty());
    QCOMPARE(c.devices()[0].imei, 0ull);
    QCOMPARE(int(c.devices().size()), 5);
}

void Tst_config_model::device_limit() {
    Config c;
    c.add_server(server("a", 1));
    // install replaces both lists at once; here the device list holds max_devices devices with
    // IMEIs 0 to max_devices - 1.
    std::vector<Server> s(1);
    s[0] = c.servers()[0];
    std::vector<Device> d(max_devices);
    for (int i = 0; i < max_devices; ++i)
        d[size_t(i)].imei = uint64_t(i);
    c.install(std::move(s), std::move(d));
    // With the list full, add_device throws, the message gives the limit as 999999, and the count
    // does not change.
    QCOMPARE(
        err_message([&] { c.add_device(device(0, 123456789012345ull)); }),
        QStringLiteral("Невозможно добавить устройство: в текущей конфигурации уже есть 999999 устройств, и "
                       "это является предельным количеством устройств в конфигурации."));
    QCOMPARE(int(c.devices().size()), max_devices);
    // Qt 6's QString, QVector and QByteArray are two pointers larger than Qt 5's; the record grows
    // by that much and no more.
    QVERIFY(sizeof(Device) <= 96 + 3 * (sizeof(QString) - sizeof(void*)));
}

void Tst_config_model::remove_server_renumbers_devices() {
    Config c;
    c.add_server(server("a", 1));
    c.add_server(server("b", 2));
    c.add_server(server("c", 3));
    // Server 2 gets IMEI 7 and server 0 gets IMEI 1; after sorting, server 0's device is at index
    // 0, so remove_device(0) removes it.
    c.add_device(device(2, 7));
    c.add_device(device(0, 1));
    c.remove_device(0); // the only device of server 0
    // Removing server 0 shifts the later servers down: c moves from index 2 to 1, and its device's
    // server index follows from 2 to 1.
    c.remove_server(0);
    QCOMPARE(c.servers()[1].address, QStringLiteral("c"));
    QCOMPARE(int(c.devices()[0].server), 1);
    QVERIFY_EXCEPTION_THROWN(c.remove_server(1), Debug); // still has a device
}

void Tst_config_model::parameters() {
    Op_params p;
    p.set(p_connect_timeout, true, 42);
    QCOMPARE(p[p_connect_timeout], 42u);
    QVERIFY(p.given[p_connect_timeout]);
    // set takes the parameter, whether it is given, and the value; passing false restores the
    // default (10000 for connect_timeout) and ignores the 42.
    p.set(p_connect_timeout, false, 42);
    QCOMPARE(p[p_connect_timeout], 10000u);
    QVERIFY(!p.given[p_connect_timeout]);
    // op_param_table holds each parameter's text key and upper limit; the limits checked here are
    // 65535 and 86400000.
    QCOMPARE(QByteArray(op_param_table[p_ping_answer_timeout].key), QByteArray("ping_answer_timeout"));
    QCOMPARE(op_param_table[p_simultaneously].max, 65535u);
    QCOMPARE(op_param_table[p_link_timeout].max, 86400000u);

    Config c;
    // A name equal to FIRMWARE counts as the default even when it is set explicitly.
    c.set_devfname("FIRMWARE");
    QVERIFY(c.devfname_is_default());
    c.set_devfname("SETTINGS");
    QVERIFY(!c.devfname_is_default());
    c.set_devfname("ABCDEFGHIJKLMN"); // cut at 10 characters, zero-terminated
    QCOMPARE(c.devfname_text(), QByteArray("ABCDEFGHIJ"));
    // devfname holds at least eleven bytes, so a ten-character name still ends with a zero byte.
    QCOMPARE(c.devfname[10], '\0');
}

void Tst_config_model::reduced_copy() {
    Config c;
    c.add_server(server("a", 1));
    c.add_server(server("b", 2));
    c.add_server(server("c", 3));
    c.add_device(device(0, 1));
    c.add_device(device(1, 2));
    c.add_device(device(2, 3));
    c.add_device(device(2, 4));
    // Every device except IMEI 2 is marked succeeded.
    for (Device& d : c.devices())
        if (d.imei != 2)
            d.flags |= Device::succeeded;
    c.devices()[1].error = QStringLiteral("Нет связи между устройством и сервером.");
    // reduced_copy keeps the devices that pass the predicate and only the servers that still have
    // one, renumbering server indexes; only IMEI 2 fails here, so server b alone remains, now at
    // index 0, and the device keeps its error text.
    auto failed = c.reduced_copy([](const Device& d) { return !(d.flags & Device::succeeded); });
    QCOMPARE(int(failed->servers().size()), 1);
    QCOMPARE(failed->servers()[0].address, QStringLiteral("b"));
    QCOMPARE(int(failed->devices().size()), 1);
    QCOMPARE(int(failed->devices()[0].server), 0);
    QCOMPARE(failed->devices()[0].error, QStringLiteral("Нет связи между устройством и сервером."));
    // The successful devices are IMEI 1, 3 and 4 on servers a and c; c becomes index 1, so the
    // third kept device points to 1, and the sensor list is carried over whole.
    auto ok = c.reduced_copy([](const Device& d) { return bool(d.flags & Device::succeeded); });
    QCOMPARE(int(ok->servers().size()), 2);
    QCOMPARE(int(ok->devices()[2].server), 1);
    QCOMPARE(int(ok->request_info.size()), int(c.request_info.size()));
}

void Tst_config_model::models_are_sound() {
    Config c;
    // The testers watch both models and fail the test whenever a change below leaves a model in an
    // inconsistent state.
    QAbstractItemModelTester ts(&c.servers_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester td(&c.devices_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.add_server(server("a", 1));
    c.add_server(server("b", 2));
    c.add_device(device(1, 35));
    c.add_device(device(0, 1));
    // Sorting puts server 0's device first, so row 1 is the device with IMEI 35, and column 1
    // shows that IMEI zero-padded to fifteen digits.
    QCOMPARE(c.devices_model().data(c.devices_model().index(1, 0)).toUInt(), 2u);
    QCOMPARE(c.devices_model().data(c.devices_model().index(1, 1)).toString(),
             QStringLiteral("000000000000035"));
    // Removal goes device first, then server; install with empty lists then clears both models at
    // once.
    c.remove_device(1);
    c.remove_server(1);
    c.install({}, {});
}

void Tst_config_model::pin_field() {
    Device d;
    // The PIN field is sixteen bytes: a full PIN fills it with no terminator, a shorter one is
    // padded with zero bytes, and an empty one reads back as an empty array.
    d.set_pin("0123456789ABCDEF");
    QCOMPARE(d.pin_text(), QByteArray("0123456789ABCDEF")); // 16 characters, no terminator
    d.set_pin("");
    QCOMPARE(d.pin_text(), QByteArray());
    d.set_pin("12");
    QCOMPARE(QByteArray(d.pin.data(), 16), QByteArray("12\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

QTEST_GUILESS_MAIN(Tst_config_model)
#include "tst_config_model.moc"
