/*
 * Parses a configuration text into operating parameters, a device file name, a sensor list,
 * servers and their devices, and installs the servers and devices together only once the whole
 * text is read. read_config wraps a Reader, and Reader::run looks at the keyword at the cursor and
 * hands off to server, sensor_list or parameter. server calls device for each nested object, and
 * every attribute list goes through attributes, which calls back per recognised name. Servers and
 * devices collect in local vectors, with first_device marking where each server's devices begin.
 * finish sorts them, rejects duplicates, renumbers each device's server and installs both. The oom
 * field records what was being allocated, so read_config can turn bad_alloc into a specific
 * message.
 */
#include "config/config_reader.h"

#include "config/config.h"
#include "config/utf8_text_parser.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace {

using Cursor = Parser<char>::Cursor;

// Indexes attr_names, so the order here must match the rows of that table.
enum Object { obj_server, obj_device, obj_sensor };

// The attribute names one object accepts, with their byte lengths for looking_at; count says how
// many leading entries are used.
struct Attr_names {
    const char* name[5];
    uint8_t length[5];
    int count;
};
// Bits of the attributes met, in the order of the names.
enum : unsigned { a_address = 1, a_port = 2, a_notes = 4, a_username = 8, a_password = 16 };
// Device attribute bits, on the same scheme as the server bits above.
enum : unsigned { a_imei = 1, a_pin = 2, a_dev_notes = 4 };
// Sensor attribute bits; subid has a bit but is optional.
enum : unsigned { a_name = 1, a_id = 2, a_subid = 4, a_type = 8 };

// A name's position k is both the argument given to the value callback and the bit 1 << k set in
// seen, so each row must stay in step with its bit enum. For example, "port" is k = 1, giving bit
// 2, which is a_port.
const Attr_names attr_names[3] = {
    {{"address", "port", "notes", "username", "password"}, {7, 4, 5, 8, 8}, 5},
    {{"imei", "pin", "notes", nullptr, nullptr}, {4, 3, 5, 0, 0}, 3},
    {{"name", "id", "subid", "type", nullptr}, {4, 2, 5, 4, 0}, 4},
};

// devfname takes the slot after the last parameter, which is why met holds op_param_count + 1
// flags.
constexpr int devfname_key = op_param_count; // the parameters' keys, then devfname

// What running out of memory was about, for its message.
enum class Oom { other, server, servers, device, devices };

// Holds the state of one read; the parse methods advance the shared cursor p.pos and throw on the
// first error.
class Reader {
public:
    // Keeps references only, so the parser and the configuration must outlive the reader.
    Reader(Utf8_text_parser& parser, Config& config_)
        : p(parser)
        , config(config_) {}
    void run();
    // Set before each step that allocates, and read by read_config after a bad_alloc.
    Oom oom = Oom::servers;

private:
    // Throws the parser's error for the current cursor position; control never returns to the
    // caller.
    [[noreturn]] void fail(const QString& message) { throw p.error(message); }
    void require(char c);
    void need_literal();
    // Reads an unsigned decimal in [min, max]; parameter only changes the final full stop of one
    // message.
    uint64_t number(uint64_t max, uint64_t min, bool parameter);
    template <typename F>
    Cursor attributes(Object object, unsigned& seen, F&& value);

    void parameter(int key);
    void server();
    void device(uint16_t server_index);
    void sensor_list();
    void sensor();
    void finish();

    Utf8_text_parser& p;
    Config& config;
    std::vector<Server> servers;                // in the order of the text
    std::vector<Device> devices;                // in the order of the text; server = index in servers
    // Because devices are read only inside their server's braces, each server's devices are
    // contiguous in devices. finish adds a final entry, so server s owns [first_device[s],
    // first_device[s + 1]).
    std::vector<uint32_t> first_device;         // per server: its devices follow each other from here
    // Guards against a parameter or devfname appearing twice in one text.
    std::array<bool, op_param_count + 1> met{}; // keys met so far
};

void Reader::require(char c) {
    if (!p.skip_char(c))
        fail(QCoreApplication::translate("parser", "ожидается символ «%1».").arg(QLatin1Char(c)));
}

void Reader::need_literal() {
    fail(QCoreApplication::translate("parser", "здесь должна быть строка в двойных кавычках (\")."));
}

// Rejects a non-digit at once, then accumulates digits while checking against max before each
// step.
uint64_t Reader::number(uint64_t max, uint64_t min, bool parameter) {
    if (!Utf8_text_parser::is_digit(*p.pos))
        fail(parameter ? QCoreApplication::translate("parser", "ожидается десятичное число.")
                       : QCoreApplication::translate("parser", "ожидается десятичное число"));
    // Kept so that a too-small value is reported at its first digit rather than after it.
    const Cursor first = p.cursor();
    uint64_t v = 0;
    while (Utf8_text_parser::is_digit(*p.pos)) {
        const unsigned d = unsigned(*p.pos - '0');
        // v * 10 + d stays within max exactly when v <= (max - d) / 10, so the check cannot
        // overflow. With max 65535: v = 6553 and d = 6 gives 6553 > 6552, so it fails; d = 5 gives
        // 6553 <= 6553 and the result is 65535.
        if (v > (max - d) / 10)
            fail(QCoreApplication::translate("parser", "число слишком большое (должно быть не более %1)")
                     .arg(qulonglong(max)));
        v = v * 10 + d;
        ++p.pos;
    }
    // The minimum can only be judged once the whole number has been read.
    if (v < min)
        throw p.error_at(
            first, QCoreApplication::translate("parser", "число слишком маленькое (должно быть не менее %1).")
                       .arg(qulonglong(min)));
    return v;
}

// "(" attribute { "," attribute } ")"; value(k) reads the value of the k-th name.
// Returns the place of the closing parenthesis.
template <typename F>
Cursor Reader::attributes(Object object, unsigned& seen, F&& value) {
    require('(');
    p.skip_whitespace();
    // seen starts empty on every call, so the caller's required-attribute checks see only this
    // list.
    seen = 0;
    // An empty list "()" is accepted here; missing required attributes are then reported by the
    // caller at the returned parenthesis.
    if (p.at(')')) {
        const Cursor close = p.cursor();
        ++p.pos;
        return close;
    }
    const Attr_names& names = attr_names[object];
    for (;;) {
        int k = 0;
        // Tries the names in table order and takes the first one that looking_at matches at the
        // cursor.
        while (k < names.count && !p.looking_at(names.name[k], names.length[k]))
            ++k;
        if (k == names.count) {
            switch (object) {
            case obj_server:
                fail(QCoreApplication::translate(
                    "parser",
                    "неизвестный атрибут объекта «server». Знаю только атрибуты «address», «port» и "
                    "«notes»."));
            case obj_device:
                fail(QCoreApplication::translate(
                    "parser",
                    "неизвестный атрибут объекта «device». Знаю только атрибуты «imei», «pin» и «notes»."));
            case obj_sensor:
                fail(QCoreApplication::translate(
                    "parser",
                    "неизвестный атрибут объекта «sensor». Знаю только атрибуты «name», «id» и «type»."));
            }
        }
        // A repeated name is an error even when its value would be the same.
        if (seen & (1u << k))
            fail(QCoreApplication::translate("parser", "атрибут «%1» в текущем списке атрибутов уже есть.")
                     .arg(QLatin1String(names.name[k])));
        seen |= 1u << k;
        p.pos += names.length[k];
        // At least one whitespace character must separate a name from its value, so "port1" fails
        // here after "port" matches.
        const char* after_name = p.pos;
        p.skip_whitespace();
        if (p.pos == after_name)
            fail(QCoreApplication::translate(
                "parser",
                "ожидается хотя-бы один пробельный символ (т.е. пробел, табуляция или перевод строки)."));
        // The callback parses the value and stores it into the object being built.
        value(k);
        p.skip_whitespace();
        // A comma leads to the next attribute, a closing parenthesis ends the list, and anything
        // else is an error.
        if (p.skip_char(',')) {
            p.skip_whitespace();
            continue;
        }
        if (p.at(')')) {
            const Cursor close = p.cursor();
            ++p.pos;
            return close;
        }
        fail(QCoreApplication::translate(
            "parser",
            "ожидается запятая, разделяющая атрибуты, или круглая скобка, завершающая список атрибутов."));
    }
}

// key is an index into op_param_table, or devfname_key; run has already checked that the name is
// at the cursor.
void Reader::parameter(int key) {
    const char* name = key == devfname_key ? "devfname" : op_param_table[size_t(key)].key;
    if (met[size_t(key)])
        fail(QCoreApplication::translate("parser", "параметр «%1» уже определён выше по тексту.")
                 .arg(QLatin1String(name)));
    // Skips the name that run matched, then expects "=" with optional whitespace around it.
    p.pos += std::strlen(name);
    p.skip_whitespace();
    require('=');
    p.skip_whitespace();
    if (key == devfname_key) {
        // Read aside, so that a faulty name leaves the current one as it was.
        std::array<char, devfname_size> buffer{};
        // Reads at most devfname_size - 1 characters, leaving room for the terminator written
        // next.
        if (!p.read_ascii_string(buffer.data(), devfname_size - 1))
            need_literal();
        buffer[devfname_size - 1] = 0;
        config.devfname = buffer;
    } else {
        const Op_param_info& info = op_param_table[size_t(key)];
        const uint64_t v = number(info.max, info.min, true);
        // Marks the parameter as given and stores its value, already checked against the table's
        // min and max.
        config.params.set(Op_param(key), true, uint32_t(v));
    }
    // Set only after a successful read; an error throws before this point.
    met[size_t(key)] = true;
}

void Reader::server() {
    // Checked before anything is built, so the limit error points at the "server" keyword.
    if (servers.size() >= size_t(max_servers))
        fail(QCoreApplication::translate("parser",
                                         "Слишком много серверов в конфигурации. Должно быть не более %1.")
                 .arg(max_servers));
    oom = Oom::server;
    Server s;
    // The start position is kept for duplicate-server messages reported later by finish.
    s.pos = {p.line, p.column()};
    // Skips the six letters of "server" that run matched.
    p.pos += 6;
    p.skip_whitespace();
    unsigned seen;
    // k follows the server row of attr_names: 0 address, 1 port, and 2 to 4 notes, username and
    // password.
    const Cursor close = attributes(obj_server, seen, [&](int k) {
        switch (k) {
        case 0:
            if (!p.read_printable_string(s.address))
                need_literal();
            break;
        case 1:
            s.port = uint16_t(number(65535, 0, false));
            break;
        default: {
            QString& field = k == 2 ? s.notes : k == 3 ? s.username : s.password;
            if (!p.read_string(field))
                need_literal();
        }
        }
    });
    // Only address and port are required; both errors point at the closing parenthesis.
    if (!(seen & a_address))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «server» отсутствует обязательный атрибут "
                                    "«address»."));
    if (!(seen & a_port))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «server» отсутствует обязательный атрибут "
                                    "«port»."));
    // From here the allocations grow the server table rather than build one server.
    oom = Oom::servers;
    // The position this server takes in servers, passed to each of its devices.
    const auto index = uint16_t(servers.size());
    // Pushed before the server's devices are read, so it records the index of its first device.
    first_device.push_back(uint32_t(devices.size()));
    servers.push_back(std::move(s));

    p.skip_whitespace();
    // The body may be empty; only "device" objects may appear inside it.
    require('{');
    for (;;) {
        p.skip_whitespace();
        if (p.skip_char('}'))
            break;
        if (!p.looking_at("device"))
            fail(QCoreApplication::translate("main", "неизвестный объект в списке вложенных объектов объекта "
                                                     "«server». Здесь могут быть только объекты «device»."));
        device(index);
    }
}

void Reader::device(uint16_t server_index) {
    // As for servers, the limit is checked before the device is built, so the error points at its
    // keyword.
    if (devices.size() >= size_t(max_devices))
        fail(QCoreApplication::translate("parser",
                                         "слишком много устройств в конфигурации - должно быть не более %1.")
                 .arg(max_devices));
    oom = Oom::device;
    Device d;
    d.server = server_index;
    d.pos = {p.line, p.column()};
    // Skips the six letters of "device" that server matched.
    p.pos += 6;
    p.skip_whitespace();
    unsigned seen;
    QString pin;
    const Cursor close = attributes(obj_device, seen, [&](int k) {
        switch (k) {
        case 0:
            // The IMEI must be a decimal no larger than max_imei.
            d.imei = number(max_imei, 0, false);
            break;
        case 1: {
            if (!p.read_printable_string(pin))
                need_literal();
            // The length is counted in UTF-16 code units, before the ASCII check below.
            if (pin.size() > pin_size)
                fail(QCoreApplication::translate(
                         "parser",
                         "значение атрибута «pin» слишком длинное - должно быть не длиннее %1 символов.")
                         .arg(pin_size));
            // Only printable ASCII from 0x20 to 0x7E is allowed, so each unit fits in one char.
            for (const QChar ch : qAsConst(pin))
                if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
                    fail(QCoreApplication::translate(
                        "parser",
                        "неправильное значение атрибута «pin». Этот атрибут должен состоять только из "
                        "символов ASCII (цифры, латинские буквы и т.п.)."));
            // Zeroing first leaves a shorter PIN terminated; the writer measures it with strnlen.
            d.pin.fill(0);
            for (int i = 0; i < pin.size(); ++i)
                d.pin[size_t(i)] = char(pin[i].unicode());
            break;
        }
        default:
            if (!p.read_string(d.notes))
                need_literal();
        }
    });
    // imei and pin are required, and notes is optional.
    if (!(seen & a_imei))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «device» отсутствует обязательный атрибут "
                                    "«imei»."));
    if (!(seen & a_pin))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «device» отсутствует обязательный атрибут "
                                    "«pin»."));
    oom = Oom::devices;
    // The device is appended in text order, directly after the devices of earlier servers.
    devices.push_back(std::move(d));
}

void Reader::sensor_list() {
    // Each list replaces the one before, from the moment its keyword is read.
    oom = Oom::other;
    config.request_info.clear();
    // Skips the twelve letters of "request_info" that run matched.
    p.pos += 12;
    p.skip_whitespace();
    // The list takes no attributes, so its parentheses must be empty.
    require('(');
    p.skip_whitespace();
    require(')');
    p.skip_whitespace();
    require('{');
    for (;;) {
        p.skip_whitespace();
        if (p.skip_char('}'))
            break;
        if (!p.looking_at("sensor"))
            fail(QCoreApplication::translate("main",
                                             "неизвестный объект в списке вложенных объектов объекта "
                                             "«request_info». Здесь могут быть только объекты «sensor»."));
        sensor();
    }
}

// subid keeps 0 when it is absent; name, id and type are required.
void Reader::sensor() {
    p.pos += 6;
    p.skip_whitespace();
    unsigned seen;
    QString name, type;
    uint16_t id = 0, subid = 0;
    const Cursor close = attributes(obj_sensor, seen, [&](int k) {
        switch (k) {
        case 0:
            if (!p.read_string(name))
                need_literal();
            break;
        case 1:
            id = uint16_t(number(65535, 0, false));
            break;
        case 2:
            subid = uint16_t(number(65535, 0, false));
            break;
        default:
            if (!p.read_string(type))
                need_literal();
        }
    });
    if (!(seen & a_name))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «sensor» отсутствует обязательный атрибут "
                                    "«name»."));
    if (!(seen & a_id))
        throw p.error_at(
            close,
            QCoreApplication::translate(
                "parser", "в списке атрибутов элемента «sensor» отсутствует обязательный атрибут «id»."));
    if (!(seen & a_type))
        throw p.error_at(close, QCoreApplication::translate(
                                    "parser",
                                    "в списке атрибутов элемента «sensor» отсутствует обязательный атрибут "
                                    "«type»."));
    bool ok = false;
    // The type name must be one that type_from_name knows, or the sensor is rejected.
    const uint8_t code = type_from_name(type, &ok);
    if (!ok)
        fail(QCoreApplication::translate(
            "parser", "в атрибуте «type» элемента «sensor» указано неизвестное значение."));
    // Goes straight into the configuration, so sensors read before a later error remain.
    append(config.request_info, std::make_unique<Param>(name, id, subid, code));
}

// Parameters are reset before reading; devfname and the sensor list change only if the text states
// them.
void Reader::run() {
    config.reset_params();
    for (;;) {
        p.skip_whitespace();
        if (p.at_end())
            break;
        if (p.looking_at("server")) {
            server();
            continue;
        }
        if (p.looking_at("request_info")) {
            sensor_list();
            continue;
        }
        int key = 0;
        // Looks for a parameter name at the cursor; if none matches, key ends up equal to
        // op_param_count, which is devfname_key.
        while (key < op_param_count &&
               !p.looking_at(op_param_table[size_t(key)].key, std::strlen(op_param_table[size_t(key)].key)))
            ++key;
        if (key == op_param_count && !p.looking_at("devfname"))
            fail(QCoreApplication::translate(
                "parser",
                "неизвестный элемент файла конфигурации. Знаю только элементы «server», «simultaneously», "
                "«connect_timeout», «disconnect_timeout», «link_timeout», «auth_timeout», «upfile_timeout», "
                "«getparam_timeout», «cmd_timeout», «enumerate_timeout», «ping_answer_timeout» и "
                "«reconnect_delay»."));
        // When the text says devfname, key is devfname_key here.
        parameter(key);
    }
    // Reached only after the whole text has been read without error.
    finish();
}

// A strict order on address, then port, then username; servers equal on all three compare equal,
// so the stable sort keeps their text order.
bool less_server(const Server& a, const Server& b) {
    if (a.address != b.address)
        return a.address < b.address;
    if (a.port != b.port)
        return a.port < b.port;
    return a.username < b.username;
}

// Sorts and checks the collected servers and devices, then installs them; nothing is installed if
// a duplicate is found.
void Reader::finish() {
    oom = Oom::servers;
    const size_t ns = servers.size();
    // Sorted by address and port; equal ones (by username too) stay in the order of the text.
    std::vector<uint32_t> order(ns);
    // order starts as 0..ns-1 and after sorting lists the original server indices in their final
    // order.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return less_server(servers[a], servers[b]); });
    // A later one of equal servers duplicates the one before it; the first such in the text is reported.
    size_t dup = ns, dup_of = ns;
    // Because the sort is stable, order[i - 1] is earlier in the text than an equal order[i]. Text
    // A0, B1, A2, B3 sorts to A0, A2, B1, B3, giving duplicates 2 of 0 and 3 of 1; the smallest
    // index wins, so server 2 is reported against server 0.
    for (size_t i = 1; i < ns; ++i) {
        const Server& a = servers[order[i - 1]];
        const Server& b = servers[order[i]];
        if (a.address == b.address && a.port == b.port && a.username == b.username && order[i] < dup) {
            dup = order[i];
            dup_of = order[i - 1];
        }
    }
    if (dup < ns) {
        const Server& s = servers[dup];
        const Server& earlier = servers[dup_of];
        throw p.error_at_position(
            s.pos.line, s.pos.column,
            QCoreApplication::translate(
                "parser", "сервер с адресом «%1» и номером порта %2 уже определён выше по тексту (см. "
                          "%3-й символ %4-й строки).")
                .arg(s.address, QString::number(s.port), QString::number(earlier.pos.column),
                     QString::number(earlier.pos.line)));
    }

    oom = Oom::devices;
    const size_t nd = devices.size();
    // The end entry lets first_device[s + 1] bound the devices of the last server.
    first_device.push_back(uint32_t(nd));
    // rank maps an original server index to its sorted position.
    std::vector<uint16_t> rank(ns);
    for (size_t i = 0; i < ns; ++i)
        rank[order[i]] = uint16_t(i);
    // The devices' new order: by server, then by IMEI; equal IMEIs in the order of the text.
    std::vector<uint32_t> perm;
    perm.reserve(nd);
    size_t ddup = nd, ddup_of = nd;
    auto by_imei = [&](uint32_t a, uint32_t b) { return devices[a].imei < devices[b].imei; };
    // Lays out the old device indices server by server in sorted order, then sorts each server's
    // run by IMEI.
    for (size_t i = 0; i < ns; ++i) {
        const uint32_t s = order[i];
        const size_t from = perm.size();
        for (uint32_t d = first_device[s]; d < first_device[s + 1]; ++d)
            perm.push_back(d);
        const auto begin = perm.begin() + ptrdiff_t(from);
        // The stable sort runs only when the run is out of order, which a text in written order
        // usually avoids.
        if (!std::is_sorted(begin, perm.end(), by_imei))
            std::stable_sort(begin, perm.end(), by_imei);
        // Runs never cross servers, so the same IMEI under two different servers is not a
        // duplicate.
        for (size_t j = from + 1; j < perm.size(); ++j)
            if (devices[perm[j]].imei == devices[perm[j - 1]].imei && perm[j] < ddup) {
                ddup = perm[j];
                ddup_of = perm[j - 1];
            }
    }
    if (ddup < nd) {
        const Device& d = devices[ddup];
        const Device& earlier = devices[ddup_of];
        const Server& s = servers[d.server];
        throw p.error_at_position(
            d.pos.line, d.pos.column,
            QCoreApplication::translate(
                "parser", "устройство с IMEI %1, подключенное через сервер с адресом «%2» и номером "
                          "порта %3 уже определено выше по тексту (см. %4-й символ %5-й строки).")
                .arg(QString::number(qulonglong(d.imei)), s.address, QString::number(s.port),
                     QString::number(earlier.pos.column), QString::number(earlier.pos.line)));
    }

    std::vector<Device> sorted_devices;
    sorted_devices.reserve(nd);
    for (const uint32_t d : perm) {
        sorted_devices.push_back(std::move(devices[d]));
        // Remaps the stored server index to the server's new position.
        sorted_devices.back().server = rank[sorted_devices.back().server];
    }
    // Frees the moved-from devices before the sorted server table is allocated.
    std::vector<Device>().swap(devices);
    oom = Oom::servers;
    std::vector<Server> sorted_servers;
    sorted_servers.reserve(ns);
    for (const uint32_t s : order)
        sorted_servers.push_back(std::move(servers[s]));
    // Servers and devices are replaced together, and only here.
    config.install(std::move(sorted_servers), std::move(sorted_devices));
}

} // namespace

// Parse errors propagate unchanged; only bad_alloc is translated.
void read_config(Utf8_text_parser& parser, Config& config) {
    Reader reader(parser, config);
    try {
        reader.run();
    } catch (const std::bad_alloc&) {
        // Oom::other has no message of its own, so the original bad_alloc is rethrown.
        switch (reader.oom) {
        case Oom::server:
            throw Err(QCoreApplication::translate("servers", "Недостаточно памяти для нового сервера."));
        case Oom::servers:
            throw Err(
                QCoreApplication::translate("servers", "Недостаточно памяти для новой таблицы серверов."));
        case Oom::device:
            throw Err(QCoreApplication::translate("devices", "Недостаточно памяти для нового устройства."));
        case Oom::devices:
            throw Err(
                QCoreApplication::translate("devices", "Недостаточно памяти для новой таблицы устройств."));
        case Oom::other:
            break;
        }
        throw;
    }
}

void read_config_text(const QByteArray& utf8, Config& config) {
    // The parser reads from constData, so the text ends at the first zero byte.
    Utf8_text_parser parser(utf8.constData());
    read_config(parser, config);
}
