/*
 * Unit tests for the configuration writer. `write_config` turns a `Config` into text in save or
 * view mode, optionally limited to a list of visible table rows, and talks to the user through a
 * `Question_interface`. Here `Scripted_ui` plays that role, recording every prompt and returning
 * scripted answers. Fixed cases compare exact text for a small configuration, parameters alone,
 * single-string escaping, filter questions and rows that cannot be written. `round_trip` writes
 * 300 seeded random configurations in both modes, reads each back with `read_config_text` and
 * checks through `compare_configs` that everything a text can carry survived.
 */
#include "app/err.h"
#include "app/prompts.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "tests/support/test_util.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

// Plays the user: each `ask` records the question and both button tips, then pops the next
// scripted answer. Errors are only recorded, so tests can compare the exact messages afterwards.
struct Scripted_ui : Question_interface {
    QList<bool> answers;
    QStringList asked, yes_tips, no_tips, errors;
    bool ask(const QString& text, const QString& yes, const QString& no) override {
        asked << text;
        yes_tips << yes;
        no_tips << no;
        // With no answer left the question is declined, so a test that scripts nothing follows the
        // "no" path.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void error(const QString& text) override { errors << text; }
};

// Every written text begins with this line and a blank line, so each expected text below is built
// as `header` plus the body.
const QByteArray header = "# Содержимое этого файла сформировано программой zelvo_tq_upload 2.0.2.\n\n";
// An empty sensor list is written too: without it a reader would take the default sensors.
const QByteArray no_sensors = "request_info()\n{\n}\n";

// The "no" button tip, expected for both the filter question and the lost-devices question.
const QString no_tip = QStringLiteral("Если вы нажмёте эту кнопку, программа не будет формировать новую\n"
                                      "конфигурацию и вернётся к предыдущему окну.");

// Left-out notes, username and password stay empty, and the expected texts show empty fields are
// not written, e.g. `server(address "empty", port 1)`.
Server make_server(const QString& address, uint16_t port, const QString& notes = QString(),
                   const QString& username = QString(), const QString& password = QString()) {
    Server s;
    s.address = address;
    s.port = port;
    s.notes = notes;
    s.username = username;
    s.password = password;
    return s;
}

// `server` is an index into `c.servers()` as they stand at the call. An `Err` thrown by
// `Config::add_device` reaches the caller.
void add_device(Config& c, int server, uint64_t imei, const QByteArray& pin,
                const QString& notes = QString()) {
    Device d;
    d.server = uint16_t(server);
    d.imei = imei;
    d.set_pin(pin);
    d.notes = notes;
    c.add_device(std::move(d));
}

// Two servers (the second without devices), two devices, two parameters, devfname and two sensors.
void fill_small(Config& c) {
    // Parameters are set in this order, yet the text lists them in the writer's own fixed order,
    // which `parameters_only` also shows.
    c.params.set(p_simultaneously, true, 50);
    c.params.set(p_reconnect_delay, true, 1);
    // The quote checks escaping: it is written as `devfname = "FW\"2"`.
    c.set_devfname("FW\"2");
    append(c.request_info, std::make_unique<Param>(QStringLiteral("Тип"), 1, 0, type_string));
    append(c.request_info, std::make_unique<Param>(QStringLiteral("Версия"), 2, 3, type_string));
    // The quote in `notes` and the backslash in `password` each come out escaped in `small_text`.
    c.add_server(make_server("srv", 20000, "n\"1", "u", "p\\"));
    // This server has no devices, so save mode leaves it out while view mode appends it after the
    // others.
    c.add_server(make_server("empty", 1));
    add_device(c, 0, 12345, "1234", QStringLiteral("a\tb\u2028"));
    // An empty pin is still written as `pin ""`, while empty notes are omitted.
    add_device(c, 0, 0, "");
}

// Expected save-mode text for `fill_small`: parameters, `devfname`, a blank line, the sensor
// block, then each server that has devices, all separated by blank lines.
const QByteArray small_text = header +
                              "simultaneously = 50\n"
                              "reconnect_delay = 1\n"
                              "devfname = \"FW\\\"2\"\n"
                              "\n"
                              "request_info()\n"
                              "{\n"
                              " sensor(name \"Тип\", id 1, type \"UINT8\")\n"
                              " sensor(name \"Версия\", id 2, subid 3, type \"STRING\")\n"
                              "}\n"
                              "\n"
                              "server(address \"srv\", port 20000, notes \"n\\\"1\", username \"u\", "
                              "password \"p\\\\\")\n"
                              "{\n"
                              " device(imei 000000000000000, pin \"\")\n"
                              " device(imei 000000000012345, pin \"1234\", notes \"a\\tb\\u2028\")\n"
                              "}\n";

// ---------------------------------------------------------------- random configurations

class Gen {
public:
    // Seeded, so a seed reported by `round_trip` reproduces the same configuration on a rerun.
    explicit Gen(quint32 seed)
        : r(seed) {}
    // Returns 0 to n-1, so `below(0x20)` gives the 32 codes 0 to 0x1F.
    int below(int n) { return int(r.bounded(n)); }
    // `below(100)` is below `percent` for exactly `percent` of its 100 values.
    bool chance(int percent) { return below(100) < percent; }

    // Free text: every control character, quotes, backslashes, digits, Cyrillic, emoji, line separators.
    QString text(int max_length) {
        static const ushort specials[] = {'"',    '\\',   '0',    '7',  '8',    ' ',    '#',    '/',
                                          0x7F,   0x85,   0x9F,   0xA0, 0x2028, 0x2029, 0xFEFF, 0xFFFF,
                                          0xE000, 0x0416, 0x044F, 'x',  '\'',   '?'};
        QString s;
        // Length runs from 0 to `max_length` inclusive, so empty text occurs too.
        const int n = below(max_length + 1);
        for (int i = 0; i < n; ++i) {
            // Five equally likely kinds per step: control code, entry from `specials`, Cyrillic
            // 0x410 to 0x44F, a code point from 0x1F600 up, or printable ASCII 0x20 to 0x7E.
            switch (below(5)) {
            case 0:
                s += QChar(ushort(below(0x20)));
                break;
            case 1:
                s += QChar(specials[below(int(sizeof specials / sizeof specials[0]))]);
                break;
            case 2:
                s += QChar(ushort(0x410 + below(0x40)));
                break;
            case 3:
                // A code point above 0xFFFF becomes two UTF-16 units, so `max_length` bounds the
                // steps, not `s.size()`.
                s += QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F600 + below(0x50))}.data(), 1);
                break;
            default:
                s += QChar(ushort(0x20 + below(0x5F)));
            }
        }
        return s;
    }
    // An address: printable only, yet with quotes, backslashes, Cyrillic and emoji.
    QString address() {
        QString s;
        // Between 1 and 12 pieces, so a generated address is never empty.
        const int n = 1 + below(12);
        for (int i = 0; i < n; ++i) {
            switch (below(4)) {
            case 0:
                s += QChar(ushort(0x410 + below(0x40)));
                break;
            case 1: {
                static const char16_t* const pieces[] = {u"😀", u"\"", u"\\", u"\u00A0", u"\uFEFF", u"Ж"};
                s += QString::fromUtf16(pieces[below(6)]);
                break;
            }
            default:
                s += QChar(ushort(0x20 + below(0x5F)));
            }
        }
        return s;
    }
    QByteArray ascii(int min_length, int max_length) {
        QByteArray s;
        // Length from `min_length` to `max_length` inclusive; `ascii(16, 16)` always yields
        // exactly 16 characters.
        const int n = min_length + below(max_length - min_length + 1);
        for (int i = 0; i < n; ++i)
            s += char(0x20 + below(0x5F));
        return s;
    }
    uint64_t imei() {
        // A quarter of draws give 0 and a quarter give `max_imei`, so both ends of the range are
        // hit often. The rest spread over 0 to `max_imei`.
        switch (below(4)) {
        case 0:
            return 0;
        case 1:
            return max_imei;
        default:
            return r.generate64() % (max_imei + 1);
        }
    }

private:
    QRandomGenerator r;
};

// Sets about half the parameters, maybe `devfname`, 0 to 4 sensors, 0 to 5 servers and 0 to 4
// devices per server. Servers and devices rejected with `Err` as duplicates are skipped.
void fill_random(Config& c, Gen& g) {
    for (int i = 0; i < op_param_count; ++i) {
        if (!g.chance(50))
            continue;
        const Op_param_info& info = op_param_table[size_t(i)];
        // `chance` is drawn a second time only when the first fails: `min` 30%, `max` 0.7 × 0.3 =
        // 21%, otherwise a value from `min` to `max - 1`.
        const uint32_t v = g.chance(30)   ? info.min
                           : g.chance(30) ? info.max
                                          : info.min + uint32_t(g.below(int(info.max - info.min)));
        c.params.set(Op_param(i), true, v);
    }
    if (g.chance(60))
        c.set_devfname(g.ascii(0, 10));
    const int sensors = g.below(5);
    for (int i = 0; i < sensors; ++i) {
        // Id 1 comes 30% of the time, 65535 in 0.7 × 0.2 = 14%, otherwise 0 to 99, so sensors
        // often share ids.
        const uint16_t id = uint16_t(g.chance(30) ? 1 : g.chance(20) ? 65535 : g.below(100));
        const uint16_t subid = uint16_t(g.chance(50) ? 0 : g.below(65536));
        // Types 1 to 14.
        append(c.request_info, std::make_unique<Param>(g.text(8), id, subid, uint8_t(1 + g.below(14))));
    }
    const int servers = g.below(6);
    for (int i = 0; i < servers; ++i) {
        // `chance(20)` is evaluated before `i`, so the draw happens even for the first server. For
        // later servers it reuses the first address, giving servers that share an address and
        // differ by port or username.
        Server s = make_server(g.chance(20) && i ? c.servers()[0].address : g.address(),
                               uint16_t(g.chance(20)   ? 0
                                        : g.chance(20) ? 65535
                                                       : g.below(65536)),
                               g.text(10), g.chance(50) ? g.text(6) : QString(),
                               g.chance(50) ? g.text(6) : QString());
        // The server is moved into the call; when `add_server` throws, it is simply dropped.
        try {
            c.add_server(std::move(s));
        } catch (const Err&) {
            // an equal server is already there
        }
    }
    // Devices are added only after all servers exist, so `i` is a valid index into `c.servers()`.
    for (int i = 0; i < int(c.servers().size()); ++i) {
        const int devices = g.below(5);
        for (int k = 0; k < devices; ++k) {
            try {
                // In 30% of cases the pin is exactly 16 characters, otherwise 0 to 16. Notes are
                // set 70% of the time.
                add_device(c, i, g.imei(), g.chance(30) ? g.ascii(16, 16) : g.ascii(0, 16),
                           g.chance(70) ? g.text(12) : QString());
            } catch (const Err&) {
                // the IMEI is taken under this server
            }
        }
    }
}

using Server_key = std::tuple<QString, int, QString>;

// Identifies a server by address, port and username, without password or notes. Sorting and
// matching use this key, so servers of two configurations pair up regardless of their positions.
Server_key key(const Server& s) {
    return {s.address, s.port, s.username};
}

// A device with its server index replaced by that server's key, so devices of two configurations
// compare no matter how their servers are numbered.
struct Flat_device {
    Server_key server;
    uint64_t imei;
    QByteArray pin;
    QString notes;
    // Orders by server key and IMEI only; `operator==` also checks pin and notes, so a changed pin
    // is caught after both lists are sorted.
    bool operator<(const Flat_device& o) const { return std::tie(server, imei) < std::tie(o.server, o.imei); }
    bool operator==(const Flat_device& o) const {
        return server == o.server && imei == o.imei && pin == o.pin && notes == o.notes;
    }
};

// Each `d.server` must index an existing server, because `c.servers()[d.server]` is unchecked.
std::vector<Flat_device> flat_devices(const Config& c) {
    std::vector<Flat_device> out;
    for (const Device& d : c.devices())
        out.push_back({key(c.servers()[d.server]), d.imei, d.pin_text(), d.notes});
    std::sort(out.begin(), out.end());
    return out;
}

// Compares what a text can carry; keep_empty_servers false leaves out servers without devices.
void compare_configs(const Config& a, const Config& b, bool keep_empty_servers) {
    // Both the `given` flag and the value are compared for every parameter, so a parameter written
    // when not given would also fail.
    for (int i = 0; i < op_param_count; ++i) {
        QCOMPARE(b.params.given[size_t(i)], a.params.given[size_t(i)]);
        QCOMPARE(b.params.value[size_t(i)], a.params.value[size_t(i)]);
    }
    QCOMPARE(b.devfname, a.devfname);
    QCOMPARE(b.request_info.size(), a.request_info.size());
    // Sensors are compared position by position, so the writer must keep their order.
    for (size_t i = 0; i < a.request_info.size(); ++i) {
        const Param& x = *a.request_info[i];
        const Param& y = *b.request_info[i];
        QCOMPARE(y.name, x.name);
        QCOMPARE(y.id, x.id);
        QCOMPARE(y.subid, x.subid);
        QCOMPARE(y.type, x.type);
        // Both sensors must be `DevTypeParam` objects, or neither.
        QCOMPARE(bool(dynamic_cast<const DevTypeParam*>(&y)), bool(dynamic_cast<const DevTypeParam*>(&x)));
    }
    std::vector<const Server*> sa, sb;
    for (int i = 0; i < int(a.servers().size()); ++i) {
        const auto range = a.device_range(i);
        // In save mode the original's deviceless servers are skipped, because that mode does not
        // write them.
        if (keep_empty_servers || range.first != range.second)
            sa.push_back(&a.servers()[size_t(i)]);
    }
    for (const Server& s : b.servers())
        sb.push_back(&s);
    auto by_key = [](const Server* x, const Server* y) { return key(*x) < key(*y); };
    std::sort(sa.begin(), sa.end(), by_key);
    std::sort(sb.begin(), sb.end(), by_key);
    // Compared before the loop, so the loop never indexes past the shorter list.
    QCOMPARE(sb.size(), sa.size());
    for (size_t i = 0; i < sa.size(); ++i) {
        QCOMPARE(sb[i]->address, sa[i]->address);
        QCOMPARE(sb[i]->port, sa[i]->port);
        QCOMPARE(sb[i]->username, sa[i]->username);
        QCOMPARE(sb[i]->password, sa[i]->password);
        QCOMPARE(sb[i]->notes, sa[i]->notes);
    }
    // Both lists are sorted by server key and IMEI, so equality ignores device order in either
    // configuration.
    QVERIFY(flat_devices(b) == flat_devices(a));

    // The read configuration is in its canonical order.
    for (size_t i = 1; i < b.servers().size(); ++i) {
        const Server& x = b.servers()[i - 1];
        const Server& y = b.servers()[i];
        // Read servers come out ordered by address, then port; equal neighbours pass.
        QVERIFY(x.address < y.address || (x.address == y.address && x.port <= y.port));
    }
    for (size_t i = 1; i < b.devices().size(); ++i) {
        const Device& x = b.devices()[i - 1];
        const Device& y = b.devices()[i];
        // Within one server, IMEIs must be strictly ascending, so a duplicate read back would fail
        // here.
        QVERIFY(x.server < y.server || (x.server == y.server && x.imei < y.imei));
    }
}

} // namespace

// Writer tests. Each slot runs in a fresh `Temp_cwd` made by `init` and dropped by `cleanup`.
class Tst_config_writer : public QObject {
    Q_OBJECT
private slots:
    // `lost_rows` reads the log through `cwd`, so each test starts with its own directory and log.
    void init() { cwd.reset(new Temp_cwd); }
    void cleanup() { cwd.reset(); }

    void small_configuration_save_and_view();
    void parameters_only();
    void escapes_data();
    void escapes();
    void filter_questions();
    void lost_rows();
    void round_trip();

private:
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_config_writer::small_configuration_save_and_view() {
    Config c;
    fill_small(c);
    Scripted_ui ui;
    // `nullptr` for the rows means no table filter.
    const auto saved = write_config(c, Write_mode::save, nullptr, ui);
    QVERIFY(saved);
    QCOMPARE(*saved, small_text);

    const auto viewed = write_config(c, Write_mode::view, nullptr, ui);
    QVERIFY(viewed);
    // View mode writes the deviceless server too, after the others.
    QCOMPARE(*viewed, small_text + "\nserver(address \"empty\", port 1)\n{\n}\n");
    // Without a filter neither mode asks a question or shows an error.
    QVERIFY(ui.asked.isEmpty() && ui.errors.isEmpty());

    // A configuration of servers only is saved as its header, parameters and sensors.
    Config servers_only;
    // This server has no devices, so save mode writes only the header and the empty sensor list.
    servers_only.add_server(make_server("a", 1));
    const auto text = write_config(servers_only, Write_mode::save, nullptr, ui);
    QVERIFY(text);
    QCOMPARE(*text, header + no_sensors);
    QCOMPARE(*write_config(servers_only, Write_mode::view, nullptr, ui),
             header + no_sensors + "\nserver(address \"a\", port 1)\n{\n}\n");

    // The empty list reads back as empty, not as the default sensors.
    Config back;
    // The defaults bring four sensors, which the read-back must replace with an empty list.
    back.reset_to_defaults();
    QCOMPARE(back.request_info.size(), size_t(4));
    read_config_text(*text, back);
    QVERIFY(back.request_info.empty());
}

void Tst_config_writer::parameters_only() {
    Config c;
    // Set first, yet written after `simultaneously` in the expected text.
    c.params.set(p_connect_timeout, true, 86400000);
    c.params.set(p_simultaneously, true, 1);
    Scripted_ui ui;
    QCOMPARE(*write_config(c, Write_mode::view, nullptr, ui),
             header + "simultaneously = 1\nconnect_timeout = 86400000\n\n" + no_sensors);
    // Back to not given: the parameter is no longer written.
    c.params.set(p_connect_timeout, false);
    // The expected text shows that a `devfname` of `"FIRMWARE"` is not written.
    c.set_devfname("FIRMWARE");
    QCOMPARE(*write_config(c, Write_mode::view, nullptr, ui), header + "simultaneously = 1\n\n" + no_sensors);
}

void Tst_config_writer::escapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("a\\\"b\\\\c");
    QTest::newRow("named controls") << QString::fromLatin1("\x07\x08\x09\x0a\x0b\x0c\x0d\x1b", 8)
                                    << QByteArray("\\a\\b\\t\\n\\v\\f\\r\\e");
    QTest::newRow("other controls") << QString::fromLatin1("\x01\x1f\x0e", 3)
                                    << QByteArray("\\u0001\\u001F\\u000E");
    // A zero followed by `a` or `8` stays the short `\0`, since neither is an octal digit.
    QTest::newRow("zero") << QString(QChar(0)) + "a8" << QByteArray("\\0a8");
    // Before `7` the zero is written as `\000`, so a reader cannot take the `7` as part of the
    // escape; the trailing zero stays `\0`.
    QTest::newRow("zero before octal digit") << QString(QChar(0)) + "7" + QChar(0) << QByteArray("\\0007\\0");
    QTest::newRow("line separators") << QStringLiteral("\u0085\u2028\u2029")
                                     << QByteArray("\\u0085\\u2028\\u2029");
    // DEL and U+009F are not escaped: they go out as their UTF-8 bytes, unlike U+0085 in the row
    // above.
    QTest::newRow("DEL, C1 and apostrophe raw")
        << QStringLiteral("\u007f\u009f'?/") << QByteArray("\x7f\xc2\x9f'?/");
    QTest::newRow("UTF-8") << QStringLiteral("Жé€😀") << QByteArray("Жé€😀");
    // An unpaired surrogate does not stop the output: it becomes a fixed three-byte sequence and
    // the `a` after it is kept.
    QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) + "a"
                                        << QByteArray("\xef\xbf\xbd"
                                                      "a");
}

void Tst_config_writer::escapes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, escaped);
    // The leading `x` checks that `append_escaped` appends and keeps what `out` already holds.
    QByteArray out("x");
    append_escaped(out, text);
    QCOMPARE(out, "x" + escaped);
}

void Tst_config_writer::filter_questions() {
    Config c;
    // Added in the order `b`, `a`; the expected text keeps that order rather than sorting by
    // address.
    c.add_server(make_server("b", 2));
    c.add_server(make_server("a", 1));
    add_device(c, 0, 5, "p");
    add_device(c, 0, 6, "p");
    add_device(c, 1, 7, "q");
    // Devices 2 and 0 pass the filter, the table shows them in that order.
    const std::vector<int> rows = {2, 0};
    const QString question =
        QStringLiteral("Через заданный вами фильтр проходят только 2 из 3 устройств. В "
                       "записываемую конфигурацию будут включены только устройства, прошедшие "
                       "через фильтр. Продолжить?");

    Scripted_ui no;
    // Declining the question gives no text at all.
    QVERIFY(!write_config(c, Write_mode::save, &rows, no));
    QCOMPARE(no.asked, QStringList{question});
    QCOMPARE(no.yes_tips.value(0),
             QStringLiteral("Если вы нажмёте эту кнопку, в формируемую конфигурацию будут\n"
                            "включены только те устройства, которые прошли через введённый "
                            "вами\nфильтр, и только те сервера, через которые подключено "
                            "хотя-бы одно\nпрошедшее через фильтр устройство."));
    QCOMPARE(no.no_tips.value(0), no_tip);

    Scripted_ui yes;
    yes.answers << true;
    const auto text = write_config(c, Write_mode::save, &rows, yes);
    QVERIFY(text);
    // Only the visible devices are written, and with them only the servers they use.
    QCOMPARE(*text, header + no_sensors +
                        "\nserver(address \"b\", port 2)\n{\n device(imei 000000000000005, pin \"p\")\n}\n\n"
                        "server(address \"a\", port 1)\n{\n device(imei 000000000000007, pin \"q\")\n}\n");

    Scripted_ui view;
    view.answers << true;
    // View mode refuses a partial filter with an error and asks nothing, even though an answer is
    // scripted.
    QVERIFY(!write_config(c, Write_mode::view, &rows, view));
    QVERIFY(view.asked.isEmpty());
    QCOMPARE(view.errors,
             QStringList{QStringLiteral(
                 "Через заданный вами фильтр проходят только 2 из 3 устройств. Переключить на текстовое "
                 "представление можно полную конфигурацию, но не отфильтрованную. Либо уберите фильтр, "
                 "либо создайте новую конфигурацию (например, записав отфильтрованную конфигурацию в "
                 "файл).")});

    // Every row visible, in another order: the devices are written in table order, without a question.
    const std::vector<int> all = {2, 1, 0};
    Scripted_ui quiet;
    const auto sorted = write_config(c, Write_mode::view, &all, quiet);
    QVERIFY(sorted && quiet.asked.isEmpty());
    // With every row visible there is no question, and within server `b` IMEI 6 precedes 5 because
    // that follows the row order.
    QVERIFY(sorted->contains(" device(imei 000000000000006, pin \"p\")\n device(imei 000000000000005"));
}

void Tst_config_writer::lost_rows() {
    Config c;
    c.add_server(make_server("a", 1));
    add_device(c, 0, 1, "");
    add_device(c, 0, 2, "");
    add_device(c, 0, 3, "");
    // Row 0 appears twice and row 7 does not exist among 3 devices, so 2 rows cannot be written.
    const std::vector<int> rows = {0, 0, 7, 1, 2};

    Scripted_ui view;
    // View mode fails outright and logs the unexpected errors, checked by their numbers below.
    QVERIFY(!write_config(c, Write_mode::view, &rows, view));
    QCOMPARE(view.errors,
             QStringList{QStringLiteral("Не удалось сформировать текстовое представление конфигурации "
                                        "(подробность в файле журнала). Попробуйте сохранить "
                                        "конфигурацию в файл.")});
    const QString log = QString::fromUtf8(cwd->read_log());
    QVERIFY(log.contains(QStringLiteral("Неожиданная ошибка №16.18.")));
    QVERIFY(log.contains(QStringLiteral("Неожиданная ошибка №16.17.")));

    Scripted_ui save;
    save.answers << true;
    const auto text = write_config(c, Write_mode::save, &rows, save);
    QVERIFY(text);
    QCOMPARE(save.asked,
             QStringList{QStringLiteral("Текст конфигурации сформирован, однако, из-за неожиданных "
                                        "ошибок (см. файл журнала) в нём пропущена информация по 2 "
                                        "устройствам. Продолжить?")});
    QCOMPARE(save.yes_tips.value(0),
             QStringLiteral("Если вы нажмёте эту кнопку, программа проигнорирует ошибки.\n"
                            "Сформированная конфигурация будет пригодна для работы, но в "
                            "ней\nбудет отсутствовать несколько устройств."));
    QCOMPARE(save.no_tips.value(0), no_tip);
    // After agreeing, the text holds each of the 3 real devices once.
    QCOMPARE(text->count("device("), 3);

    // A device whose server is gone is lost as well; declining gives no text.
    c.devices()[1].server = 5;
    Scripted_ui decline;
    QVERIFY(!write_config(c, Write_mode::save, nullptr, decline));
    QCOMPARE(decline.asked.size(), 1);
    QVERIFY(decline.asked[0].contains(QStringLiteral("по 1 устройству")));
}

void Tst_config_writer::round_trip() {
    // Each seed yields its own random configuration, written in both modes.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        Gen g(seed);
        Config original;
        fill_random(original, g);
        for (const Write_mode mode : {Write_mode::view, Write_mode::save}) {
            Scripted_ui ui;
            const auto text = write_config(original, mode, nullptr, ui);
            QVERIFY(text);
            Config back;
            try {
                // A text the reader rejects fails the test, reporting the seed, the reader's
                // message and the full text.
                read_config_text(*text, back);
            } catch (const Err& e) {
                QFAIL(qPrintable(
                    QStringLiteral("seed %1: %2\n%3").arg(seed).arg(e.message(), QString::fromUtf8(*text))));
            }
            // View mode keeps deviceless servers, so they are compared only then.
            compare_configs(original, back, mode == Write_mode::view);
            // A failing `QCOMPARE` inside `compare_configs` returns from that helper only, so the
            // failure is checked here to print the seed and stop the loop.
            if (QTest::currentTestFailed())
                qWarning("seed %u, text:\n%s", seed, text->constData());
            QVERIFY(!QTest::currentTestFailed());
        }
    }
}

// Runs the tests without a GUI; the `.moc` include is needed because the `Q_OBJECT` class is
// declared in this `.cpp`.
QTEST_GUILESS_MAIN(Tst_config_writer)
#include "tst_config_writer.moc"
