/*
 * Writes a configuration back as text in the format that read_config parses, either for the text
 * view or for saving to a file. write_config first builds each server's device lines, from all
 * devices or from given table rows, and asks the user through Question_interface whether to go on
 * when rows led nowhere or a filter hid devices. The text view refuses both cases outright. It
 * then joins a head (a program comment, the given parameters, devfname and the sensor list) with
 * one block per server. append_escaped writes every string value as a quoted UTF-8 literal,
 * escaping quotes, backslashes, control characters and line terminators.
 */
#include "config/config_writer.h"

#include "app/log.h"
#include "app/plural.h"
#include "app/prompts.h"
#include "app/tr_text.h"
#include "app/version.h"
#include "config/config.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Tooltip for the button that abandons writing.
const Tr_text no_tooltip{
    "write", QT_TRANSLATE_NOOP("write", "Если вы нажмёте эту кнопку, программа не будет формировать "
                                        "новую\nконфигурацию и вернётся к предыдущему окну.")};
const Tr_text skipped_yes_tooltip{
    "write", QT_TRANSLATE_NOOP("write", "Если вы нажмёте эту кнопку, программа "
                                        "проигнорирует ошибки.\nСформированная конфигурация "
                                        "будет пригодна для работы, но в ней\nбудет "
                                        "отсутствовать несколько устройств.")};
const Tr_text filter_yes_tooltip{
    "write", QT_TRANSLATE_NOOP("write", "Если вы нажмёте эту кнопку, в формируемую "
                                        "конфигурацию будут\nвключены только те устройства, "
                                        "которые прошли через введённый вами\nфильтр, и только "
                                        "те сервера, через которые подключено хотя-бы "
                                        "одно\nпрошедшее через фильтр устройство.")};

// Unexpected rows of the device table.
constexpr uint16_t code_bad_row = 0x1011;
// Codes logged through log_unexpected when a row is skipped.
constexpr uint16_t code_row_twice = 0x1012;
constexpr uint16_t code_bad_server = 0x1013;

const char upper_hex[] = "0123456789ABCDEF";

// Room for n code units at the end of out; returns where to write.
char* grow(QByteArray& out, int n) {
    // Grows out by n bytes without writing them; the caller must trim with finish to the end it
    // actually wrote.
    const int old = out.size();
    out.resize(old + n);
    return out.data() + old;
}

void finish(QByteArray& out, const char* end) {
    // Trims out to end the text at end, dropping unused reserved bytes.
    out.resize(int(end - out.constData()));
}

void append_literal(QByteArray& out, const char* piece) {
    out.append(piece, int(std::strlen(piece)));
}

// Writes digits from the right; 24 bytes cover the 20 digits of the largest uint64_t. The do-while
// writes "0" for zero.
void append_decimal(QByteArray& out, uint64_t v) {
    char buf[24];
    char* e = buf + sizeof buf;
    char* b = e;
    do {
        *--b = char('0' + v % 10);
        v /= 10;
    } while (v);
    out.append(b, int(e - b));
}

void append_device(QByteArray& out, const Device& d) {
    // The leading space indents device lines within their server's braces.
    append_literal(out, " device(imei ");
    const Imei_digits imei(d.imei);
    out.append(imei.data(), imei.size());
    append_literal(out, ", pin \"");
    // The PIN ends at its first zero byte, or fills the whole array if it has none.
    append_escaped(out, QString::fromLatin1(d.pin.data(), int(strnlen(d.pin.data(), d.pin.size()))));
    // notes is left out when empty; the closing quote of the last string comes from the final
    // append.
    if (!d.notes.isEmpty()) {
        append_literal(out, "\", notes \"");
        append_escaped(out, d.notes);
    }
    append_literal(out, "\")\n");
}

void append_server(QByteArray& out, const Server& s) {
    append_literal(out, "server(address \"");
    append_escaped(out, s.address);
    append_literal(out, "\", port ");
    append_decimal(out, s.port);
    // Optional fields are written only when non-empty, each closing its own quote.
    const std::pair<const char*, const QString*> optional[3] = {
        {", notes \"", &s.notes}, {", username \"", &s.username}, {", password \"", &s.password}};
    for (const auto& f : optional) {
        if (f.second->isEmpty())
            continue;
        append_literal(out, f.first);
        append_escaped(out, *f.second);
        out.append('"');
    }
    append_literal(out, ")\n");
}

void append_sensor(QByteArray& out, const Param& p) {
    append_literal(out, " sensor(name \"");
    append_escaped(out, p.name);
    append_literal(out, "\", id ");
    append_decimal(out, p.id);
    // subid is left out when 0, the value the reader uses when it is absent.
    if (p.subid != 0) {
        append_literal(out, ", subid ");
        append_decimal(out, p.subid);
    }
    append_literal(out, ", type \"");
    append_escaped(out, type_name(p.type));
    append_literal(out, "\")\n");
}

} // namespace

// Appends text in UTF-8 with the escapes a quoted literal needs; an empty string adds nothing.
void append_escaped(QByteArray& out, const QString& text) {
    const int n = text.size();
    if (n == 0)
        return;
    const ushort* u = text.utf16();
    // At most six bytes per code unit ("\u0001"; "\000"; a 3-byte character).
    char* w = grow(out, 6 * n);
    for (int i = 0; i < n; ++i) {
        const ushort c = u[i];
        if (c < 0x80) {
            // Printable ASCII is copied as is, with a backslash before a quote or a backslash.
            if (c >= 0x20) {
                if (c == '"' || c == '\\')
                    *w++ = '\\';
                *w++ = char(c);
                continue;
            }
            *w++ = '\\';
            switch (c) {
            case 0x00:
                // "\0" followed by an octal digit would read as one longer octal escape.
                if (i + 1 < n && u[i + 1] >= '0' && u[i + 1] <= '7') {
                    *w++ = '0';
                    *w++ = '0';
                }
                *w++ = '0';
                break;
            case 0x07:
                *w++ = 'a';
                break;
            case 0x08:
                *w++ = 'b';
                break;
            case 0x09:
                *w++ = 't';
                break;
            case 0x0A:
                *w++ = 'n';
                break;
            case 0x0B:
                *w++ = 'v';
                break;
            case 0x0C:
                *w++ = 'f';
                break;
            case 0x0D:
                *w++ = 'r';
                break;
            case 0x1B:
                *w++ = 'e';
                break;
            default:
                *w++ = 'u';
                *w++ = '0';
                *w++ = '0';
                *w++ = upper_hex[c >> 4];
                *w++ = upper_hex[c & 0xF];
            }
        } else if (c == 0x85 || c == 0x2028 || c == 0x2029) {
            // Line terminators: a literal may not hold them as they are.
            *w++ = '\\';
            *w++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *w++ = upper_hex[(c >> shift) & 0xF];
        } else if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. An unpaired surrogate becomes
            // U+FFFD.
            if (c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
                // Consumes the low surrogate as well.
                ++i;
                *w++ = char(0xF0 | (cp >> 18));
                *w++ = char(0x80 | ((cp >> 12) & 0x3F));
                *w++ = char(0x80 | ((cp >> 6) & 0x3F));
                *w++ = char(0x80 | (cp & 0x3F));
            } else {
                *w++ = char(0xEF); // U+FFFD
                *w++ = char(0xBF);
                *w++ = char(0xBD);
            }
        } else {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        }
    }
    // Trims the reserved space down to what was actually written.
    finish(out, w);
}

namespace {

// Each device line under its server; a device is written once.
struct Device_lines {
    // Indexed like config.servers(); each entry holds that server's device lines.
    std::vector<QByteArray> of_server;
    size_t written = 0;
    size_t skipped = 0; // rows that led nowhere (logged)
};

// rows lists device indices in the order to write; null means every device in table order.
Device_lines device_lines(const Config& config, const std::vector<int>* rows) {
    const std::vector<Server>& servers = config.servers();
    const std::vector<Device>& devices = config.devices();
    Device_lines out;
    out.of_server.resize(servers.size());
    std::vector<bool> done(devices.size(), false);
    auto take = [&](long long row) {
        // A row outside the device table is logged and counted as skipped.
        if (row < 0 || size_t(row) >= devices.size()) {
            log_unexpected(code_bad_row);
            ++out.skipped;
            return;
        }
        const Device& d = devices[size_t(row)];
        // A row seen a second time is skipped, so each device is written at most once.
        if (done[size_t(row)]) {
            log_unexpected(code_row_twice);
            ++out.skipped;
            return;
        }
        // A device whose server index is outside the server table is skipped as well.
        if (d.server >= servers.size()) {
            log_unexpected(code_bad_server);
            ++out.skipped;
            return;
        }
        // Appends to its server's buffer, so device lines follow row order within each server.
        append_device(out.of_server[d.server], d);
        done[size_t(row)] = true;
        ++out.written;
    };
    if (rows) {
        for (const int row : *rows)
            take(row);
    } else {
        for (size_t i = 0; i < devices.size(); ++i)
            take(static_cast<long long>(i));
    }
    return out;
}

// Whether to go on with rows that led nowhere: never for the text view, the user's choice for a file.
bool accept_skipped(size_t skipped, Write_mode mode, Question_interface& ui) {
    // The text view cannot drop devices, so it reports an error and stops.
    if (mode == Write_mode::view) {
        ui.error(QCoreApplication::translate(
            "write", "Не удалось сформировать текстовое представление конфигурации (подробность в файле "
                     "журнала). Попробуйте сохранить конфигурацию в файл."));
        return false;
    }
    // %n picks the plural form for the count of skipped devices.
    return ui.ask(
        plural_text(QCoreApplication::translate(
                        "write", "Текст конфигурации сформирован, однако, из-за неожиданных ошибок (см. "
                                 "файл журнала) в нём пропущена информация по %n устройству. "
                                 "Продолжить?|Текст конфигурации сформирован, однако, из-за "
                                 "неожиданных ошибок (см. файл журнала) в нём пропущена информация по "
                                 "%n устройствам. Продолжить?|Текст конфигурации сформирован, однако, "
                                 "из-за неожиданных ошибок (см. файл журнала) в нём пропущена "
                                 "информация по %n устройствам. Продолжить?"),
                    qint64(skipped)),
        skipped_yes_tooltip, no_tooltip);
}

// Whether to go on when a filter hides devices: the text view shows the whole configuration
// only, a file may take the filtered one.
bool accept_filtered(size_t written, size_t total, Write_mode mode, Question_interface& ui) {
    // The text view must show the full configuration, so a filtered one is refused.
    if (mode == Write_mode::view) {
        ui.error(plural_text(
                     QCoreApplication::translate(
                         "write",
                         "Через заданный вами фильтр проходят только %1 из %n устройства. Переключить на "
                         "текстовое представление можно полную конфигурацию, но не отфильтрованную. Либо "
                         "уберите "
                         "фильтр, либо создайте новую конфигурацию (например, записав отфильтрованную "
                         "конфигурацию в файл).|Через заданный вами фильтр проходят только %1 из %n "
                         "устройств. "
                         "Переключить на текстовое представление можно полную конфигурацию, но не "
                         "отфильтрованную. Либо уберите фильтр, либо создайте новую конфигурацию (например, "
                         "записав отфильтрованную конфигурацию в файл).|Через заданный вами фильтр проходят "
                         "только %1 из %n устройств. Переключить на текстовое представление можно полную "
                         "конфигурацию, но не отфильтрованную. Либо уберите фильтр, либо создайте новую "
                         "конфигурацию (например, записав отфильтрованную конфигурацию в файл)."),
                     qint64(total))
                     .arg(qulonglong(written)));
        return false;
    }
    return ui.ask(plural_text(QCoreApplication::translate(
                                  "write", "Через заданный вами фильтр проходят только %1 из %n устройства. "
                                           "В записываемую конфигурацию будут включены только устройства, "
                                           "прошедшие через фильтр. Продолжить?|Через заданный вами фильтр "
                                           "проходят только %1 из %n устройств. В записываемую конфигурацию "
                                           "будут включены только устройства, прошедшие через фильтр. "
                                           "Продолжить?|Через заданный вами фильтр проходят только %1 из %n "
                                           "устройств. В записываемую конфигурацию будут включены только "
                                           "устройства, прошедшие через фильтр. Продолжить?"),
                              qint64(total))
                      .arg(qulonglong(written)),
                  filter_yes_tooltip, no_tooltip);
}

// The comment, the parameters given, the device file name when not the default, and the
// sensor list.
QByteArray head_text(const Config& config) {
    // The comment line names the program and its version, followed by a blank line.
    QByteArray head =
        QCoreApplication::translate("write", "# Содержимое этого файла сформировано программой %1 %2.\n\n")
            .arg(QLatin1String(zelvo::program_name), QLatin1String(zelvo::program_version))
            .toUtf8();
    bool any = false;
    for (int i = 0; i < op_param_count; ++i) {
        // Only parameters marked as given are written, with their stored values.
        if (!config.params.given[size_t(i)])
            continue;
        append_literal(head, op_param_table[size_t(i)].key);
        append_literal(head, " = ");
        append_decimal(head, config.params.value[size_t(i)]);
        head.append('\n');
        any = true;
    }
    // devfname is written only when it differs from the default.
    if (!config.devfname_is_default()) {
        append_literal(head, "devfname = \"");
        append_escaped(head, QString::fromLatin1(config.devfname_text()));
        append_literal(head, "\"\n");
        any = true;
    }
    // Always written, an empty list too: a text without the list reads as the default sensors.
    if (any)
        head.append('\n');
    // The sensor list is always written, even when it is empty.
    append_literal(head, "request_info()\n{\n");
    for (const auto& p : config.request_info)
        append_sensor(head, *p);
    append_literal(head, "}\n");
    return head;
}

// The head, then each server with its device lines (a file leaves out a server without any),
// in one allocation; the device lines are freed as they are copied.
QByteArray joined_text(const QByteArray& head, const std::vector<Server>& servers,
                       std::vector<QByteArray>& lines, Write_mode mode) {
    // A first pass builds each server's header and sums every piece, so the text is allocated
    // once.
    std::vector<QByteArray> server_lines(servers.size());
    qsizetype total = head.size();
    for (size_t i = 0; i < servers.size(); ++i) {
        // When saving, a server without device lines is left out; the text view keeps every
        // server.
        if (mode == Write_mode::save && lines[i].isEmpty())
            continue;
        QByteArray& s = server_lines[i];
        s.append('\n'); // the sensor list is always above
        append_server(s, servers[i]);
        append_literal(s, "{\n");
        // The extra 2 is the closing "}\n" of the server block.
        total += s.size() + lines[i].size() + 2;
    }

    QByteArray text;
    text.reserve(int(total));
    text.append(head);
    for (size_t i = 0; i < servers.size(); ++i) {
        // An empty header marks a server left out in the first pass.
        if (server_lines[i].isEmpty())
            continue;
        text.append(server_lines[i]);
        text.append(lines[i]);
        // Frees each server's device lines as soon as they are copied, keeping peak memory lower.
        QByteArray().swap(lines[i]);
        append_literal(text, "}\n");
    }
    return text;
}

} // namespace

// Returns nullopt when the user, or the text view's rule, declines to go on.
std::optional<QByteArray> write_config(const Config& config, Write_mode mode, const std::vector<int>* rows,
                                       Question_interface& ui) {
    Device_lines lines = device_lines(config, rows);
    // Skipped rows are asked about first; a refusal stops before anything is joined.
    if (lines.skipped && !accept_skipped(lines.skipped, mode, ui))
        return std::nullopt;
    const size_t total = config.devices().size();
    // When written plus skipped is less than the device count, the rows did not reach every
    // device, so a filter is in effect.
    if (lines.written + lines.skipped < total && !accept_filtered(lines.written, total, mode, ui))
        return std::nullopt;
    // The head comes first, then the server blocks in config.servers() order.
    return joined_text(head_text(config), config.servers(), lines.of_server, mode);
}
