/*
 * Reads a device spreadsheet held in bytes into a Device_import. decoded picks the text encoding,
 * separator_of picks the separator from the header line, and Record_reader splits the text into
 * records that remember the line they start on. read_device_csv maps the header cells to columns
 * with column_of, then checks each data record field by field, recording one problem and skipping
 * the record at its first fault. Servers are matched by address and port against the target's and
 * those already added, and devices against the target's and earlier lines by a 64-bit key of
 * server index and IMEI. add_imported appends the result to the configuration it was read against,
 * and checks that configuration by its server count.
 */
#include "config/device_import.h"

#include "app/err.h"
#include "app/file_read.h"
#include "app/validators.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextCodec>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Translates in context "device_import"; each caller marks its source text with QT_TRANSLATE_NOOP
// so the text is extracted for translation.
QString tr_text(const char* text) {
    return QCoreApplication::translate("device_import", text);
}

// Indices of the known columns; column_count sizes column_names and the header-to-field map in
// read_device_csv.
enum Column { c_address, c_port, c_imei, c_pin, c_notes, column_count };

// The headers a column is known by, in lower case: those the program writes (its
// results, its CSV and the device table's copy, in both languages) and the plain names.
const char* const column_names[column_count][9] = {
    {"адрес", "address", "адрес сервера", "server address", nullptr},
    {"порт", "port", "порт сервера", "server port", nullptr},
    {"imei", nullptr},
    {"pin", "pin-код", "pin код", "pin code", nullptr},
    {"комментарий", "комментарии", "примечание", "примечания", "notes", "note", "comment", "comments",
     nullptr},
};

// Ignores surrounding blanks, case and a leading U+FEFF still in the text. The first column whose
// list holds the name wins; an unknown header gives -1, which read_device_csv skips.
int column_of(const QString& header) {
    QString h = header.trimmed().toLower();
    if (h.startsWith(QChar(0xFEFF)))
        h = h.mid(1).trimmed();
    for (int c = 0; c < column_count; ++c)
        for (const char* const* n = column_names[c]; *n; ++n)
            if (h == QString::fromUtf8(*n))
                return c;
    return -1;
}

// The column's name in messages; default covers c_notes and any other value. Address and port
// reuse the texts of context "server", IMEI and notes those of "device", so the names match the
// other tables.
QString column_title(int column) {
    switch (column) {
    case c_address:
        return QCoreApplication::translate("server", "Адрес");
    case c_port:
        return QCoreApplication::translate("server", "Порт");
    case c_imei:
        return QCoreApplication::translate("device", "IMEI");
    case c_pin:
        return tr_text(QT_TRANSLATE_NOOP("device_import", "PIN"));
    default:
        return QCoreApplication::translate("device", "Комментарий");
    }
}

// Order matters: the UTF-8 mark, then the UTF-16 marks, then the UTF-8 test, then Windows-1251. A
// byte above 0x7F that starts no valid UTF-8 sequence decodes to U+FFFD, whose UTF-8 form differs
// from that byte, so the round trip fails and Windows-1251 is used.
QString decoded(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // "Unicode text" of a spreadsheet: UTF-16 behind its byte order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // FF FE is the little-endian mark; if no codec exists the text falls through to the UTF-8
        // test with its mark still in it.
        QTextCodec* codec = QTextCodec::codecForName(bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE");
        if (codec)
            return codec->toUnicode(bytes.mid(2));
    }
    // Valid UTF-8 comes back from a round trip unchanged; anything else is taken for
    // what spreadsheets in Russian locales write.
    const QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes)
        return utf8;
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    // Without a Windows-1251 codec the lossy UTF-8 reading is returned.
    return codec ? codec->toUnicode(bytes) : utf8;
}

// The separator of the header: the first line with more than separators and blanks in it.
QChar separator_of(const QString& text) {
    // Counts reset at each line end until a line with a name has been seen. Example
    // "\n;;\naddress;port,imei\n": the first two lines hold no name and are reset, the third has
    // one ";" and one ",", so the tie gives ",". Separators inside quotes are not counted, and any
    // TAB wins over both.
    int tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false, named = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // A quote, or anything between quotes, makes the line a named one.
        if (quoted || c == QLatin1Char('"')) {
            named = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (named)
                break;
            tabs = semicolons = commas = 0;
        } else if (c == QLatin1Char('\t')) {
            ++tabs;
        } else if (c == QLatin1Char(';')) {
            ++semicolons;
        } else if (c == QLatin1Char(',')) {
            ++commas;
        } else if (!c.isSpace()) {
            named = true;
        }
    }
    if (tabs)
        return QLatin1Char('\t');
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

// One record; line is the 1-based line of the file where it starts, which may differ from where it
// ends when a quoted field holds line ends.
struct Record {
    int line = 0;
    QStringList fields;
    bool unterminated = false; // a quote still open at the end of the file

    // A record of only separators and blanks counts as blank.
    bool blank() const {
        return std::all_of(fields.begin(), fields.end(),
                           [](const QString& f) { return f.trimmed().isEmpty(); });
    }
};

// Records as spreadsheets write them: a field that begins with a quote runs to the
// closing one (two quotes inside stand for one, separators and line ends are its own).
class Record_reader {
public:
    Record_reader(const QString& text, QChar separator)
        : s(text)
        , sep(separator) {}

    bool next(Record& r) {
        if (i >= s.size())
            return false;
        r.line = line;
        r.fields.clear();
        r.unterminated = false;
        QString field;
        bool quoted = false, was_quoted = false;
        for (;;) {
            // End of text: the record closes here, and it is unterminated if a quote is still
            // open.
            if (i >= s.size()) {
                r.unterminated = quoted;
                r.fields << field;
                return true;
            }
            const QChar c = s[i];
            if (quoted) {
                ++i;
                // Inside quotes, two quotes stand for one and a single quote closes. Characters
                // after the closing quote join the field as plain text, so "ab"c reads as abc.
                if (c == QLatin1Char('"')) {
                    if (i < s.size() && s[i] == QLatin1Char('"')) {
                        field += c;
                        ++i;
                    } else {
                        quoted = false;
                    }
                    continue;
                }
                // Line ends inside a quoted field stay in the field but still advance the line
                // count. CR LF counts once at its LF, and a lone CR counts too.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && !(i < s.size() && s[i] == QLatin1Char('\n'))))
                    ++line;
                field += c;
                continue;
            }
            ++i;
            // A quote opens quoting only as the first character of a field and only once per
            // field. Elsewhere, even after leading blanks, it is an ordinary character.
            if (c == QLatin1Char('"') && field.isEmpty() && !was_quoted) {
                quoted = was_quoted = true;
            } else if (c == sep) {
                r.fields << field;
                field.clear();
                was_quoted = false;
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                // CR LF is one line end.
                if (c == QLatin1Char('\r') && i < s.size() && s[i] == QLatin1Char('\n'))
                    ++i;
                ++line;
                r.fields << field;
                return true;
            } else {
                field += c;
            }
        }
    }

private:
    // A reference: the text must outlive the reader, as both locals of read_device_csv do.
    const QString& s;
    const QChar sep;
    int i = 0;
    // Line of the next record's start, 1-based.
    int line = 1;
};

// The program's own CSV puts "'" before a cell a spreadsheet would run as a formula.
QString without_formula_guard(const QString& cell) {
    // Only a quote before one of the listed characters is removed: "'=1" becomes "=1", while
    // "'abc" and a lone "'" stay as they are.
    if (cell.size() >= 2 && cell[0] == QLatin1Char('\'') && QStringLiteral("=+-@\t\r").contains(cell[1]))
        return cell.mid(1);
    return cell;
}

// Gives the code of the first control character in hex, at least two digits ("0a" for a line feed,
// "2028"), or empty when there is none. It tests the same set that Dst_printable_utf16 refuses.
QString control_character_in(const QString& text) {
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0'));
    }
    return {};
}

// What read_unsigned would refuse in the text, without throwing: 0 (none, the value set),
// 1 nothing given, 2 not a decimal number of 64 bits, 3 above max.
int unsigned_fault(const QString& text, uint64_t max, uint64_t& value) {
    // Outer blanks are ignored; signs and inner blanks give 2. The overflow test runs before
    // multiplying. With v = 1844674407370955161 and d = 6, (UINT64_MAX - 6) / 10 is
    // 1844674407370955160, so the next value would pass 2^64 and 2 is returned. value is written
    // only on success.
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 1;
    uint64_t v = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 2;
        const unsigned d = unsigned(c.unicode() - '0');
        if (v > (UINT64_MAX - d) / 10)
            return 2;
        v = v * 10 + d;
    }
    if (v > max)
        return 3;
    value = v;
    return 0;
}

// What read_printable_ascii would refuse: 0 none, 1 too long, 2 a character beyond printable ASCII.
int ascii_fault(const QString& text, int max_chars) {
    // Length counts UTF-16 cells and is checked first, so a text that is too long reports 1 even
    // when it also has a bad character. Blanks (code 32) are allowed.
    if (text.size() > max_chars)
        return 1;
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return 2;
    return 0;
}

// The validators' messages, made once per column and kind of fault. A validator says what
// is wrong by throwing Err, which writes the log: a file of a million faulty lines must not
// write a million log lines (the log's rotation would throw its history away).
class Refusals {
public:
    // Keyed by column * 4 + fault, so fault must stay below 4. The validator runs only on the
    // first record with that key, and its message is reused for every later one. A validator that
    // does not throw leaves the message empty and ends in Debug.
    template <typename Validate>
    QString message(int column, int fault, Validate&& validate) {
        QString& m = cache[column * 4 + fault];
        if (m.isEmpty()) {
            try {
                validate();
            } catch (const Err& e) {
                m = e.message();
            }
            if (m.isEmpty())
                throw Debug(0x10C2);
        }
        return m;
    }

private:
    QHash<int, QString> cache;
};

// The address hash sits above the 16 port bits. Equal servers always get equal keys, but different
// servers may share one, which is why find_server compares the address itself.
uint64_t server_key(const QString& address, uint16_t port) {
    return (uint64_t(qHash(address)) << 16) | port;
}

} // namespace

Device_import read_device_csv(const QByteArray& bytes, const Config& target, const QString& file_name) {
    const QString text = decoded(bytes);
    Record_reader reader(text, separator_of(text));
    Record header;
    bool have_header = false;
    // The first non-blank record is the header; blank lines before it are skipped.
    while (reader.next(header))
        if (!header.blank()) {
            have_header = true;
            break;
        }
    if (!have_header)
        throw Err(tr_text(QT_TRANSLATE_NOOP(
                              "device_import",
                              "В файле «%1» нет ни одной строки: первая строка должна называть столбцы."))
                      .arg(file_name));

    // For each column, the index of its field in a record, or -1 when the header does not name it.
    int column[column_count];
    std::fill(column, column + column_count, -1);
    for (int f = 0; f < header.fields.size(); ++f) {
        const int c = column_of(header.fields[f]);
        if (c < 0)
            continue;
        // A column named twice is an error that gives both 1-based field positions:
        // "address;port;Адрес" reports columns 1 and 3.
        if (column[c] >= 0)
            throw Err(
                tr_text(QT_TRANSLATE_NOOP(
                            "device_import",
                            "В первой строке файла «%1» столбец «%2» назван дважды: столбцы %3 и %4."))
                    .arg(file_name, column_title(c), QString::number(column[c] + 1), QString::number(f + 1)));
        column[c] = f;
    }
    // PIN and notes are optional; field() gives an empty text for them.
    for (const int c : {c_address, c_port, c_imei})
        if (column[c] < 0)
            throw Err(
                tr_text(
                    QT_TRANSLATE_NOOP(
                        "device_import",
                        "В первой строке файла «%1» нет столбца «%2». Первая строка должна называть столбцы "
                        "«Адрес», «Порт» и «IMEI» (по желанию также «PIN» и «Комментарий»), или по-английски "
                        "address, port, imei, pin и notes."))
                    .arg(file_name, column_title(c)));

    Device_import out;
    // Kept so that add_imported can refuse a configuration whose servers changed since the indices
    // were made.
    out.target_servers = int(target.servers().size());

    // Servers by address and port: the target's first of each, then the new ones. The
    // hash of the address narrows the search; the address itself decides.
    std::unordered_multimap<uint64_t, int> servers;
    // With 3 target servers, index 4 is new_servers[1].
    auto server_at = [&](int index) -> const Server& {
        return index < out.target_servers ? target.servers()[size_t(index)]
                                          : out.new_servers[size_t(index - out.target_servers)];
    };
    // Returns the index registered first for that address and port, or -1.
    auto find_server = [&](const QString& address, uint16_t port) {
        const auto range = servers.equal_range(server_key(address, port));
        for (auto it = range.first; it != range.second; ++it) {
            const Server& s = server_at(it->second);
            if (s.address == address && s.port == port)
                return it->second;
        }
        return -1;
    };
    // A target server that repeats an earlier address and port maps to the earlier one; only the
    // first is registered. With servers 0 and 2 both at the same address and port, canonical[2] is
    // 0, so devices of server 2 are found under index 0.
    std::vector<int> canonical(target.servers().size());
    for (int i = 0; i < out.target_servers; ++i) {
        const Server& s = target.servers()[size_t(i)];
        const int found = find_server(s.address, s.port);
        canonical[size_t(i)] = found >= 0 ? found : i;
        if (found < 0)
            servers.emplace(server_key(s.address, s.port), i);
    }
    // A device by its server (the first of its address and port) in the top bits and its
    // IMEI (below 2^50) in the rest.
    std::unordered_set<uint64_t> present;
    present.reserve(target.devices().size());
    // Devices whose server index is out of range take no part in the check.
    for (const Device& d : target.devices())
        if (d.server < canonical.size())
            present.insert((uint64_t(canonical[d.server]) << 50) | d.imei);
    std::unordered_map<uint64_t, int> seen_at; // the same for the file's devices, with their line

    const QString address_name = column_title(c_address);
    const QString port_name = column_title(c_port);
    const QString imei_name = column_title(c_imei);
    const QString pin_name = column_title(c_pin);
    // Built once, outside the loop.
    const QString too_many_servers =
        QCoreApplication::translate("server",
                                    "Слишком много серверов в конфигурации. Должно быть не более %1.")
            .arg(max_servers);
    const QString too_many_devices =
        QCoreApplication::translate("device",
                                    "Невозможно добавить устройство: в текущей конфигурации уже есть "
                                    "%1 устройств, и это является предельным количеством устройств в "
                                    "конфигурации.")
            .arg(max_devices);

    Refusals refusals;
    Record r;
    while (reader.next(r)) {
        // Blank records are skipped and not counted, unless a quote opened in them runs to the end
        // of the file.
        if (r.blank() && !r.unterminated)
            continue;
        // Each counted record ends as exactly one problem or one device, so skipped() equals the
        // number of problems.
        ++out.records;
        auto problem = [&](const QString& reason) { out.problems.push_back({r.line, reason}); };
        if (r.unterminated) {
            problem(tr_text(
                QT_TRANSLATE_NOOP("device_import", "Кавычка, открывающая поле, не закрыта до конца файла.")));
            continue;
        }
        // An absent column or a short record gives an empty text. The formula guard is removed;
        // only the address is trimmed here, and port and IMEI are trimmed inside unsigned_fault.
        auto field = [&](int c) {
            return column[c] >= 0 && column[c] < r.fields.size() ? without_formula_guard(r.fields[column[c]])
                                                                 : QString();
        };
        Server server;
        Device device;
        server.address = field(c_address).trimmed();
        if (server.address.isEmpty()) {
            // The message is obtained by running require_text on the empty address.
            problem(refusals.message(c_address, 1, [&] { require_text(server.address, address_name); }));
            continue;
        }
        const QString control = control_character_in(server.address);
        if (!control.isEmpty()) {
            problem(tr_text(QT_TRANSLATE_NOOP("device_import",
                                              "Адрес сервера содержит управляющий символ с кодом 0x%1."))
                        .arg(control));
            continue;
        }
        const QString port_text = field(c_port);
        uint64_t port = 0;
        // unsigned_fault chooses the fault; read_port is called only to get that fault's message.
        if (const int fault = unsigned_fault(port_text, 0xFFFF, port)) {
            problem(refusals.message(c_port, fault, [&] { read_port(port_text, port_name); }));
            continue;
        }
        server.port = uint16_t(port);
        const QString imei = field(c_imei);
        if (const int fault = unsigned_fault(imei, max_imei, device.imei)) {
            problem(refusals.message(c_imei, fault, [&] { read_unsigned(imei, max_imei, imei_name); }));
            continue;
        }
        const QString pin = field(c_pin);
        // An empty PIN passes.
        if (const int fault = ascii_fault(pin, pin_size)) {
            problem(refusals.message(c_pin, fault, [&] { read_printable_ascii(pin, pin_size, pin_name); }));
            continue;
        }
        // Every character is printable ASCII here, so toLatin1 keeps each one as a single byte.
        device.set_pin(pin.toLatin1());
        device.notes = field(c_notes);

        // Only a known server, whether the target's or one added by an earlier line, can already
        // have this device; a server new on this line has none yet.
        int index = find_server(server.address, server.port);
        if (index >= 0) {
            // Example: server index 2 and IMEI 5 give (2 << 50) | 5.
            const uint64_t key = (uint64_t(index) << 50) | device.imei;
            if (present.count(key)) {
                problem(QCoreApplication::translate(
                            "device", "Устройство с IMEI=%1, подключенное через сервер с адресом «%2» и "
                                      "номером порта %3, уже есть в текущей конфигурации.")
                            .arg(imei_text(device.imei), server.address, QString::number(server.port)));
                continue;
            }
            const auto earlier = seen_at.find(key);
            if (earlier != seen_at.end()) {
                problem(
                    tr_text(QT_TRANSLATE_NOOP("device_import", "Устройство с IMEI=%1, подключенное через "
                                                               "сервер с адресом «%2» и номером порта %3, "
                                                               "уже есть в строке %4."))
                        .arg(imei_text(device.imei), server.address, QString::number(server.port),
                             QString::number(earlier->second)));
                continue;
            }
        }
        // The device limit is tested before the server limit, so a refused line never adds a
        // server. It counts the target's devices plus those accepted so far.
        if (target.devices().size() + out.devices.size() >= size_t(max_devices)) {
            problem(too_many_devices);
            continue;
        }
        if (index < 0) {
            // The server limit matters only when the line needs a new server.
            if (out.target_servers + int(out.new_servers.size()) >= max_servers) {
                problem(too_many_servers);
                continue;
            }
            // New indices continue after the target's servers and the earlier new ones;
            // registering the server lets later lines reuse it.
            index = out.target_servers + int(out.new_servers.size());
            servers.emplace(server_key(server.address, server.port), index);
            out.new_servers.push_back(std::move(server));
        }
        // The line of the device's first appearance, quoted by the duplicate message.
        seen_at.emplace((uint64_t(index) << 50) | device.imei, r.line);
        device.server = uint16_t(index);
        out.devices.push_back(std::move(device));
    }
    return out;
}

Device_import read_device_csv_file(const QString& file_name, const Config& target) {
    QByteArray bytes;
    // Reads the whole file into bytes; file_name is passed on for the messages.
    read_required_file(file_name, bytes);
    return read_device_csv(bytes, target, file_name);
}

void add_imported(Config& config, const Device_import& import) {
    // The devices' server indices were made against target_servers, so a different server count is
    // refused.
    if (int(config.servers().size()) != import.target_servers)
        throw Debug(0x10C1);
    std::vector<Server> servers = config.servers();
    servers.insert(servers.end(), import.new_servers.begin(), import.new_servers.end());
    std::vector<Device> devices = config.devices();
    devices.insert(devices.end(), import.devices.begin(), import.devices.end());
    // Imported devices fall in among the existing ones by server and IMEI. The sort is stable, so
    // on equal keys the existing devices stay ahead of the imported ones, which were appended
    // after them.
    std::stable_sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        return a.server != b.server ? a.server < b.server : a.imei < b.imei;
    });
    // Servers and devices are installed together, so the devices' indices never refer to a missing
    // server.
    config.install(std::move(servers), std::move(devices));
}

QString import_problem_text(const Import_problem& problem) {
    // Line first, then the reason, e.g. "строка 7: …".
    return tr_text(QT_TRANSLATE_NOOP("device_import", "строка %1: %2"))
        .arg(QString::number(problem.line), problem.reason);
}

QString import_summary_text(const Device_import& import) {
    // The skipped count is the number of counted records that did not become a device.
    return tr_text(
               QT_TRANSLATE_NOOP("device_import",
                                 "Импортировано устройств: %1 (новых серверов: %2), пропущено строк: %3."))
        .arg(QString::number(import.devices.size()), QString::number(import.new_servers.size()),
             QString::number(import.skipped()));
}
