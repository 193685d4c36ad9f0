/*
 * Builds an HTML report of a device campaign from one or more of its journals. The Campaign_report
 * constructor reads each journal through Data::read, which applies the same damage rules as
 * read_journal. Read tries the fixed-shape parser device_line on each line first and falls back to
 * QJsonDocument and device_object. Servers, reason texts and sensor values are interned into
 * shared tables, so records are small index tuples. html() reduces the records to one final
 * outcome per server and IMEI and tallies them per class and per server. It then writes the
 * heading, journal table, outcome bar, timeline, reason tables, server tables, value frequencies
 * and failed devices as one UTF-8 page, and write_campaign_report saves that page to a file.
 */
#include "operations/report.h"

#include "app/err.h"
#include "app/output_file.h"
#include "app/plural.h"
#include "app/version.h"
#include "config/config.h"
#include "config/outcome.h"
#include "config/param.h"
#include "operations/failure_breakdown.h"
#include "operations/journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

// Looks strings up in the "report" context, the same context the QT_TRANSLATE_NOOP marks below
// name, so marked strings and lookups meet.
QString tr_report(const char* text) {
    return QCoreApplication::translate("report", text);
}

// The forms text is translated whole, '|'-separated as in the calls below, and then passed to
// plural_text with n.
QString tr_plural(const char* forms, qint64 n) {
    return plural_text(QCoreApplication::translate("report", forms), n);
}

// The outcome classes a device record may name; a record whose class text matches none of their
// keys is rejected by both readers.
constexpr std::array<Outcome, 7> classes{Outcome::succeeded, Outcome::refused, Outcome::not_reached,
                                         Outcome::cancelled, Outcome::skipped, Outcome::unverified,
                                         Outcome::awaiting};
// The bar's colours, by class_index; the devices without an outcome in grey.
const char* const class_colour[] = {"#bbb",    "#2e8b57", "#d2691e", "#4682b4",
                                    "#8a8a8a", "#9370db", "#b22222", "#daa520"};
// Slot 0 is for configured devices with no outcome, plus one slot per class. Arrays of this size
// are indexed by class_index, so they rely on the enum values of these classes staying below 8.
constexpr int class_slots = 8;
// Skipped, unverified and awaiting only in a campaign that has them: other reports stay as
// they were.
constexpr int classes_shown[] = {1, 5, 2, 6, 3, 4, 7};

// The enum value itself, used directly as the index into counts, class_colour and per-bucket
// arrays.
int class_index(Outcome o) {
    return int(o);
}

// One device record of a journal, as little as the report needs.
struct Record {
    uint64_t key; // the server's number in the report << 50 | IMEI
    // Milliseconds since 1970 from the record's time, or -1 when parse_time could not read it.
    // Such a record loses to any timed record of another journal and stays out of first/last times
    // and the timeline.
    qint64 ms;
    int32_t text;   // in Data::texts
    int32_t values; // the first of its sensors' values in Data::value_ids, -1 without
    uint32_t seq;   // position in the reading, so that records keep the order they had
    // Index into Data::journals of the journal that held the record.
    uint16_t journal;
    // Never Outcome::none once stored: both readers reject a record whose class is unknown.
    Outcome what;
};

// A 15-digit IMEI is at most 999999999999999, below 2^50 (about 1.126·10^15). It therefore fits
// the low 50 bits and leaves 14 bits, 16384 numbers, for the server.
constexpr int imei_bits = 50;
// Selects the IMEI part of a key; key >> imei_bits gives the server number.
constexpr uint64_t imei_mask = (uint64_t(1) << imei_bits) - 1;

struct Journal_info {
    // As given on the command line; the constructor also compares it with later paths to skip a
    // file named twice.
    QString path;
    // Filled by read_journal_start from the start record; the constructor requires its campaign
    // fields to match across journals.
    Journal_identity id;
    // Time of the start record, -1 if it could not be parsed.
    qint64 start_ms = -1;
    qint64 last_ms = -1; // the last record's time
    // 1 for the start, plus one per resume record.
    int runs = 0;
    // Set by an end record and cleared by a later resume, so a run resumed after its end counts as
    // not ended until another end arrives.
    bool ended = false;
    // The end record's state text, turned into words by end_state_text.
    QString end_state;
    // 1-based number of an unterminated last line, 0 when the file ends with a newline.
    int torn_line = 0;
};

// "2026-12-13T05:40:00.123Z" as milliseconds since 1970, -1 when it is not one.
qint64 parse_time(const char* p, int n) {
    // The fast path takes only exactly 24 characters in this fixed UTC form with milliseconds.
    // Anything else, such as another offset or precision, goes to QDateTime below.
    if (n == 24 && p[4] == '-' && p[7] == '-' && p[10] == 'T' && p[13] == ':' && p[16] == ':' &&
        p[19] == '.' && p[23] == 'Z') {
        // Reads a fixed-width decimal field; any non-digit gives -1, which the range check below
        // rejects.
        auto num = [p](int at, int len) {
            int v = 0;
            for (int i = at; i < at + len; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return -1;
                v = v * 10 + (p[i] - '0');
            }
            return v;
        };
        const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
                  s = num(17, 2), ms = num(20, 3);
        // The ranges accepted are month 1–12, day 1–31 whatever the month, hour below 24, minute
        // below 60 and second up to 60.
        if (y >= 0 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0 && mi < 60 &&
            s >= 0 && s < 61 && ms >= 0) {
            // Days from the civil date (H. Hinnant's algorithm).
            const int yy = y - (mo <= 2);
            // era is the 400-year cycle of the March-based year yy, and yoe is the year within it.
            // With years starting in March, a leap day is the last day of its year.
            const int era = yy / 400;
            const int yoe = yy - era * 400;
            // Day of the shifted year counted from 1 March: for January, mo+9 = 10 gives
            // (153·10+2)/5 = 306.
            const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
            // Days within the 400-year cycle: 365 a year, plus one every 4 years, less one every
            // 100.
            const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
            // 719468 is the day count from 0000-03-01 to 1970-01-01. Worked: for 1970-01-01, era
            // 4, yoe 369 and doy 306 give doe 135080, and 4·146097 + 135080 − 719468 = 0.
            const qint64 days = qint64(era) * 146097 + doe - 719468;
            // Worked: 1970-01-02T00:00:01.500Z has days 1, so ((1·24+0)·60+0)·60000 + 1000 + 500 =
            // 86401500.
            return ((days * 24 + h) * 60 + mi) * 60000 + qint64(s) * 1000 + ms;
        }
    }
    // Other ISO 8601 forms, for example one with a local offset, are parsed here; -1 when Qt
    // cannot read the text, which callers treat as an unknown time.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(p, n), Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

// A missing or non-string time becomes empty bytes and so -1.
qint64 time_of(const QJsonObject& o) {
    const QByteArray t = o.value(QLatin1String("time")).toString().toLatin1();
    return parse_time(t.constData(), int(t.size()));
}

// The end of a JSON string that starts at p (after its opening quote): its closing quote,
// or nullptr. escaped tells whether it holds a backslash.
const char* string_end(const char* p, const char* end, bool& escaped) {
    // Reset on each call, so the flag describes only this string.
    escaped = false;
    while (p < end) {
        if (*p == '"')
            return p;
        // A backslash makes the next byte part of the string, so an escaped quote does not end it.
        // A backslash as the last byte leaves the string unterminated.
        if (*p == '\\') {
            escaped = true;
            if (++p == end)
                return nullptr;
        }
        ++p;
    }
    return nullptr;
}

// Matches a literal at p. On success p moves past it; on a mismatch p stays put, so a caller can
// try another literal from the same place.
bool expect(const char*& p, const char* end, const char* text, int n) {
    if (end - p < n || std::memcmp(p, text, size_t(n)) != 0)
        return false;
    p += n;
    return true;
}

// N counts the literal's terminating NUL, which is not compared.
template <int N>
bool expect(const char*& p, const char* end, const char (&text)[N]) {
    return expect(p, end, text, N - 1);
}

} // namespace

// What all the journals yield together. Servers, texts and sensor values are interned, so each
// distinct one is stored once and records refer to it by index.
struct Campaign_report::Data {
    std::vector<Journal_info> journals;
    std::vector<Record> records;
    std::vector<QString> servers; // "address:port"
    // Maps an "address:port" text to its index in servers.
    QHash<QString, int> server_index;
    // Distinct reason texts, decoded; Record::text indexes here.
    std::vector<QString> texts;
    QHash<QByteArray, int> text_index; // by the text's bytes as the journal has them
    // Collections: per sensor the distinct values, and each record's values by number.
    std::vector<std::vector<QByteArray>> values;
    // Per sensor, maps the hex text as written in the journal to its index in values.
    std::vector<QHash<QByteArray, int>> value_index;
    // One entry per sensor for each record that carries values, in sensor order, each an index
    // into that sensor's values. Record::values names the first entry.
    std::vector<int32_t> value_ids;

    // Interns a server text and returns its number, which ends up in the key's top 14 bits.
    int server_of(const QString& name) {
        auto it = server_index.constFind(name);
        if (it != server_index.constEnd())
            return *it;
        // New servers get the next number, so numbers follow first appearance while reading.
        const int n = int(servers.size());
        // A device's key holds its server's number above the IMEI's 50 bits.
        if (n >= 1 << (64 - imei_bits))
            throw Err(tr_report(QT_TRANSLATE_NOOP("report", "В журналах больше %1 серверов: отчёт по ним не "
                                                            "составить."))
                          .arg(1 << (64 - imei_bits)));
        servers.push_back(name);
        server_index.insert(name, n);
        return n;
    }
    // Keyed by the raw bytes as they appear, escaped or not; only a text not seen before is
    // decoded.
    int text_of(const QByteArray& raw, bool escaped) {
        auto it = text_index.constFind(raw);
        if (it != text_index.constEnd())
            return *it;
        // An escaped text is decoded by wrapping it as the one string of a JSON array and letting
        // QJsonDocument undo the escapes. An unescaped one is taken as UTF-8.
        QString text;
        if (escaped)
            text = QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString();
        else
            text = QString::fromUtf8(raw);
        const int n = int(texts.size());
        texts.push_back(text);
        text_index.insert(raw, n);
        return n;
    }
    // Sensors are numbered by position in a record's values array. The per-sensor tables grow the
    // first time a new position appears; the key is the hex text, the stored value its decoded
    // bytes.
    int value_of(int sensor, const QByteArray& hex) {
        if (size_t(sensor) >= values.size()) {
            values.resize(size_t(sensor) + 1);
            value_index.resize(size_t(sensor) + 1);
        }
        auto it = value_index[size_t(sensor)].constFind(hex);
        if (it != value_index[size_t(sensor)].constEnd())
            return *it;
        const int n = int(values[size_t(sensor)].size());
        // QByteArray::fromHex skips characters that are not hex digits, so any text yields some
        // bytes.
        values[size_t(sensor)].push_back(QByteArray::fromHex(hex));
        value_index[size_t(sensor)].insert(hex, n);
        return n;
    }

    // Appends one journal to journals and its device records to records, or throws through
    // journal_unreadable.
    void read(const QString& path);
    // Parses only the writer's exact line shape; false sends the line to the JSON path.
    bool device_line(const char* p, const char* end, Record& r);
    // Checks a device record already parsed as a JSON object and fills r.
    bool device_object(const QJsonObject& o, Record& r);
};

namespace {

// The report cannot read what read_journal reads: that one tells why in the journal's own
// words. Were it to read it after all, the report's reader is at fault.
[[noreturn]] void journal_unreadable(const QString& path) {
    // When read_journal throws, its error leaves from here in the journal's own words. Otherwise
    // the Err below is thrown, so the caller never continues past this call.
    read_journal(path);
    throw Err(
        tr_report(QT_TRANSLATE_NOOP("report", "Журнал «%1» не удалось прочитать для отчёта.")).arg(path));
}

} // namespace

// A device line as the journal's writer makes it, read without a JSON parser (a million of
// them take a second this way, ten through QJsonDocument); false for any other shape.
bool Campaign_report::Data::device_line(const char* p, const char* end, Record& r) {
    // Shared by every string_end call below; each call resets it.
    bool escaped = false;
    // Keys must come in the writer's order with no spaces; the first mismatch returns false.
    if (!expect(p, end, "{\"record\":\"device\",\"server\":\""))
        return false;
    // A server text holding an escape is left to the JSON path.
    const char* server_end = string_end(p, end, escaped);
    if (!server_end || escaped)
        return false;
    const QString server = QString::fromUtf8(p, int(server_end - p));
    // The port is the text after the last colon. A colon at position 0, a non-numeric port or one
    // above 65535 returns false.
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    bool port_ok = false;
    if (colon <= 0 || server.mid(colon + 1).toUInt(&port_ok) > 65535 || !port_ok)
        return false;
    p = server_end + 1;
    // The IMEI must be exactly 15 characters followed by its closing quote, checked at p[15]
    // before the digits.
    if (!expect(p, end, ",\"imei\":\"") || end - p < 16 || p[15] != '"')
        return false;
    uint64_t imei = 0;
    for (int i = 0; i < 15; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        // 15 digits stay below 10^15, inside the key's 50 IMEI bits.
        imei = imei * 10 + uint64_t(p[i] - '0');
    }
    p += 16;
    if (!expect(p, end, ",\"class\":\""))
        return false;
    const char* class_end = string_end(p, end, escaped);
    if (!class_end)
        return false;
    // The class text is compared raw, without unescaping; no match returns false and the JSON path
    // reads the line.
    r.what = Outcome::none;
    for (Outcome o : classes)
        if (outcome_key(o) == QLatin1String(p, int(class_end - p)))
            r.what = o;
    if (r.what == Outcome::none)
        return false;
    p = class_end + 1;
    if (!expect(p, end, ",\"text\":\""))
        return false;
    const char* text_end = string_end(p, end, escaped);
    if (!text_end)
        return false;
    // A view without copying: raw points into the file buffer.
    const QByteArray raw = QByteArray::fromRawData(p, int(text_end - p));
    // escaped is overwritten by the value parsing below, so the text's flag is saved here.
    const bool text_escaped = escaped;
    p = text_end + 1;
    // The values array is optional; without it the record has none.
    r.values = -1;
    // expect leaves p unchanged on a mismatch, so without values p still sits before the time key.
    if (expect(p, end, ",\"values\":[")) {
        // The record's values start at the current end of value_ids and take one slot per sensor.
        r.values = int32_t(value_ids.size());
        for (int sensor = 0; p < end && *p != ']'; ++sensor) {
            // Elements after the first need a comma, and each must be a quoted hex text without
            // escapes.
            if (sensor > 0 && !expect(p, end, ","))
                return false;
            if (!expect(p, end, "\""))
                return false;
            const char* hex_end = string_end(p, end, escaped);
            if (!hex_end || escaped)
                return false;
            // The sensor number is the element's position in the array.
            value_ids.push_back(value_of(sensor, QByteArray(p, int(hex_end - p))));
            p = hex_end + 1;
        }
        if (!expect(p, end, "]"))
            return false;
    }
    if (!expect(p, end, ",\"time\":\""))
        return false;
    const char* time_end = string_end(p, end, escaped);
    // The time must be the last field: its closing quote, then '}', then the line's end. A
    // trailing '\r' or anything else after it sends the line to the JSON path.
    if (!time_end || end - time_end != 2 || time_end[1] != '}')
        return false;
    // An unreadable time does not reject the line; ms becomes -1.
    r.ms = parse_time(p, int(time_end - p));
    // Copied out of the raw view, so the hash key owns its bytes after the file buffer is gone.
    r.text = text_of(QByteArray(raw.constData(), raw.size()), text_escaped);
    // Server number in the high bits, IMEI in the low 50.
    r.key = uint64_t(server_of(server)) << imei_bits | imei;
    return true;
}

// Any other device record: what read_journal accepts.
bool Campaign_report::Data::device_object(const QJsonObject& o, Record& r) {
    // A missing field reads as an empty string and fails the checks below.
    const QString server = o.value(QLatin1String("server")).toString();
    const QString imei = o.value(QLatin1String("imei")).toString();
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    bool port_ok = false;
    // Without a colon after the first character, port stays 0 and port_ok false, which rejects the
    // record.
    const uint port = colon > 0 ? server.mid(colon + 1).toUInt(&port_ok) : 0;
    // Exactly 15 characters, all ASCII digits, as the fast path requires.
    bool imei_ok = imei.size() == 15;
    for (const QChar c : imei)
        imei_ok = imei_ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // The text must be a JSON string; an empty one is accepted.
    if (!port_ok || port > 65535 || !imei_ok || !o.value(QLatin1String("text")).isString())
        return false;
    r.what = Outcome::none;
    for (Outcome c : classes)
        if (o.value(QLatin1String("class")).toString() == outcome_key(c))
            r.what = c;
    if (r.what == Outcome::none)
        return false;
    r.values = -1;
    const QJsonValue values = o.value(QLatin1String("values"));
    // values is optional, but when present it must be an array of strings.
    if (!values.isUndefined()) {
        if (!values.isArray())
            return false;
        r.values = int32_t(value_ids.size());
        int sensor = 0;
        // Sensor numbers follow array positions, as in device_line.
        for (const QJsonValue v : values.toArray()) {
            if (!v.isString())
                return false;
            // toLatin1 gives the same byte key the fast path takes from the line.
            value_ids.push_back(value_of(sensor++, v.toString().toLatin1()));
        }
    }
    // Passed as not escaped: QJsonDocument has already decoded it, so the key here is the decoded
    // UTF-8.
    r.text = text_of(o.value(QLatin1String("text")).toString().toUtf8(), false);
    // The key's server text is then rebuilt from the address and the port's number, so a port
    // written as "0080" joins the server spelled with ":80".
    r.ms = time_of(o);
    // The server's number for address and port as the writer spells them.
    r.key = uint64_t(server_of(server.left(colon) + QLatin1Char(':') + QString::number(port))) << imei_bits |
            imei.toULongLong();
    return true;
}

// Reads one journal as read_journal does (the same records accepted, the same damage
// refused), keeping what read_journal leaves out: every record's time.
void Campaign_report::Data::read(const QString& path) {
    check_journal_file(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        journal_unreadable(path);
    // The whole journal is read into memory; lines are handled as pointer ranges into these bytes.
    const QByteArray bytes = f.readAll();
    // A journal with no content is refused like any unreadable one.
    if (journal_bytes_empty(bytes))
        journal_unreadable(path);
    Journal_info info;
    info.path = path;
    // The index this journal takes once pushed at the end; its records carry it meanwhile.
    const uint16_t journal = uint16_t(journals.size());
    const char* const all = bytes.constData();
    const char* const all_end = all + bytes.size();
    // Number of a damaged line not yet answered by a resume; 0 when none is pending.
    int pending_damage = 0;
    // Set by the start record; device, end and resume records before it count as damage.
    bool started = false;
    // 1-based line number, the same numbering as the torn_line that resume records name.
    int number = 0;
    for (const char* line = all; line < all_end;) {
        ++number;
        // Lines are split at '\n' only; the fast parser gets the line without it.
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', size_t(all_end - line)));
        if (!eol) {
            // A torn last line: skipped, as a resume skips it.
            if (pending_damage)
                journal_unreadable(path);
            // Shown later in the journal table.
            info.torn_line = number;
            break;
        }
        const char* next = eol + 1;
        Record r{};
        // The fast path runs only after the start and with no damage pending, because those cases
        // depend on the record kind, which only the JSON path below reads.
        if (started && !pending_damage && device_line(line, eol, r)) {
            r.journal = journal;
            // The count of records read so far, across all journals, so a later journal's records
            // sort after an earlier one's.
            r.seq = uint32_t(records.size());
            records.push_back(r);
            info.last_ms = std::max(info.last_ms, r.ms);
            line = next;
            continue;
        }
        QJsonParseError error{};
        const QByteArray text = QByteArray::fromRawData(line, int(eol - line));
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        const QJsonObject o = doc.object();
        const QString record = o.value(QLatin1String("record")).toString();
        // Invalid JSON or a non-object leaves ok false and falls to the last branch as damage.
        bool ok = error.error == QJsonParseError::NoError && doc.isObject();
        if (ok && record == QLatin1String("resume")) {
            const int torn = o.value(QLatin1String("torn_line")).toInt();
            if (pending_damage && torn != pending_damage)
                journal_unreadable(path);
            pending_damage = 0;
            // A resume before the start counts as damage.
            ok = started;
            ++info.runs;
            // A resumed run counts as not ended until a later end record.
            info.ended = false;
            info.end_state.clear();
            info.last_ms = std::max(info.last_ms, time_of(o));
        } else if (pending_damage) {
            journal_unreadable(path);
        } else if (ok && record == QLatin1String("start")) {
            // A second start record is damage; the identity comes from read_journal_start on a
            // copy of the line.
            ok = !started && read_journal_start(QByteArray(text.constData(), text.size()), info.id);
            // Set even when the start is bad; a bad first line is refused below in any case.
            started = true;
            info.runs = 1;
            info.start_ms = time_of(o);
            info.last_ms = std::max(info.last_ms, info.start_ms);
        } else if (ok && record == QLatin1String("device")) {
            // Reached when the fast parser did not take the line; device records before the start
            // are damage.
            ok = started && device_object(o, r);
            if (ok) {
                r.journal = journal;
                r.seq = uint32_t(records.size());
                records.push_back(r);
                info.last_ms = std::max(info.last_ms, r.ms);
            }
        } else if (ok && record == QLatin1String("end")) {
            // An end record before the start is damage; otherwise it marks the journal ended with
            // its state.
            ok = started;
            info.ended = true;
            info.end_state = o.value(QLatin1String("state")).toString();
            info.last_ms = std::max(info.last_ms, time_of(o));
        } else {
            ok = false;
        }
        // A bad first line, or any bad line before the start, is fatal at once; a later one waits
        // for a resume that names it.
        if (!ok) {
            if (number == 1 || !started)
                journal_unreadable(path);
            pending_damage = number;
        }
        line = next;
    }
    // Damage never answered by a resume, or a journal without a start, is refused after the loop.
    if (pending_damage || !started)
        journal_unreadable(path);
    journals.push_back(std::move(info));
}

namespace {

// Escapes text for HTML element content and for attribute values in either quote style.
QString esc(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            // Control characters are not allowed in XML; a journal is outside input.
            if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

// Uses the local zone's offset at that moment, so daylight saving is taken into account. Worked:
// 10800 s is 180 min and shows "UTC+03:00"; −16200 s shows "UTC-04:30".
QString zone_text(qint64 ms) {
    const int offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    const int a = std::abs(offset) / 60;
    return QStringLiteral("UTC") + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

// Local time; the heading names its offset from UTC once.
QString local_time(qint64 ms, bool with_zone = false) {
    // Negative times, the readers' mark for an unknown time, show as "-".
    if (ms < 0)
        return QStringLiteral("-");
    const QString t = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return with_zone ? t + QLatin1Char(' ') + zone_text(ms) : t;
}

// A chart interval: "10 с", "5 мин", "2 ч".
QString interval_text(int seconds) {
    // Whole units only, which every chart step divides evenly: 900 s gives 15 minutes and 7200 s 2
    // hours; a week shows as 168 hours.
    if (seconds < 60)
        return tr_report(QT_TRANSLATE_NOOP("report", "%1 с")).arg(seconds);
    if (seconds < 3600)
        return tr_report(QT_TRANSLATE_NOOP("report", "%1 мин")).arg(seconds / 60);
    return tr_report(QT_TRANSLATE_NOOP("report", "%1 ч")).arg(seconds / 3600);
}

QString duration_text(qint64 ms) {
    if (ms < 0)
        return QStringLiteral("-");
    // Hours wrap at 24 and whole days go in front. Worked: 90061000 ms is 90061 s, shown as one
    // day and "1:01:01"; hours are not zero-padded.
    const qint64 s = ms / 1000;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(s / 3600 % 24)
                            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 86400)
        return hms;
    return tr_plural(QT_TRANSLATE_NOOP("report", "%n сутки|%n суток|%n суток"), s / 86400) +
           QLatin1Char(' ') + hms;
}

// A journal without an end record counts as interrupted; states not listed here are shown as the
// journal wrote them.
QString end_state_text(const Journal_info& j) {
    if (!j.ended)
        return tr_report(QT_TRANSLATE_NOOP("report", "не завершена (прервана)"));
    if (j.end_state == QLatin1String("finished"))
        return tr_report(QT_TRANSLATE_NOOP("report", "завершена"));
    if (j.end_state == QLatin1String("cancelled"))
        return tr_report(QT_TRANSLATE_NOOP("report", "отменена"));
    if (j.end_state == QLatin1String("stopped"))
        return tr_report(QT_TRANSLATE_NOOP("report", "остановлена аварийным порогом"));
    return j.end_state;
}

// Slot 0 holds configured devices no journal recorded; other slots are Outcome values.
QString class_name(int c) {
    if (c == 0)
        return tr_report(QT_TRANSLATE_NOOP("report", "без итога"));
    return outcome_name(Outcome(c));
}

// Used in element ids and data-class attributes, for example "count-unrecorded".
QString class_id(int c) {
    return c == 0 ? QStringLiteral("unrecorded") : QString(outcome_key(Outcome(c)));
}

// One decimal: 1 of 3 gives "33.3 %"; a zero or negative whole gives "0 %" instead of dividing.
QString percent(qint64 part, qint64 whole) {
    if (whole <= 0)
        return QStringLiteral("0 %");
    return QString::number(100.0 * double(part) / double(whole), 'f', 1) + QStringLiteral(" %");
}

// Every SVG coordinate and width goes through this, with one decimal.
QString num(double v) {
    return QString::number(v, 'f', 1);
}

// A horizontal bar of one count against the largest.
QString bar_cell(qint64 count, qint64 max, int c) {
    // Width is a percent of the largest count. Any non-zero count gets at least 0.5 %, so 1
    // against 1000 (0.1 %) still shows a sliver.
    const double w = max > 0 ? 100.0 * double(count) / double(max) : 0;
    return QStringLiteral("<td class=\"bar\"><div style=\"width:%1%;background:%2\"></div></td>")
        .arg(num(std::max(w, count > 0 ? 0.5 : 0.0)), QLatin1String(class_colour[c]));
}

// A collected value for people: text when it is text, the device type with its model's name,
// else hex.
QString value_text(const QByteArray& raw, bool device_type) {
    // Device-type formatting is left to DevTypeParam; the sort value it fills is not used.
    if (device_type) {
        QVariant sort;
        return DevTypeParam(QString()).format_value(raw, sort);
    }
    // Trailing zero bytes are dropped first, so "ABC" followed by two zero bytes shows as ABC.
    QByteArray t = raw;
    while (t.endsWith('\0'))
        t.chop(1);
    const QString s = QString::fromUtf8(t);
    // Invalid UTF-8 decodes to U+FFFD, so that character, or any non-printable one, makes the
    // value hex. For example, bytes 01 02 show as 0x0102.
    bool printable = !t.isEmpty() && !s.contains(QChar(0xFFFD));
    for (const QChar c : s)
        printable = printable && c.isPrint();
    if (printable)
        return s;
    // A value of only zero bytes strips to nothing and so shows in hex; only an empty value shows
    // "-".
    return raw.isEmpty() ? QStringLiteral("-") : QStringLiteral("0x") + QString::fromLatin1(raw.toHex());
}

// The one record chosen per device, without its reading order and journal.
struct Final {
    uint64_t key;
    qint64 ms;
    int32_t text;
    int32_t values;
    Outcome what;
};

// Tallies of one server's devices by final outcome.
struct Server_row {
    // Indexed by class_index, like the overall counts; slot 0 stays zero, since unrecorded devices
    // belong to no server.
    qint64 counts[class_slots] = {};
    // Devices with a final outcome on this server.
    qint64 devices = 0;
    // -1 until a timed outcome is seen; first and last are the earliest and latest such times.
    qint64 first = -1;
    qint64 last = -1;
    std::map<std::pair<int, int>, qint64> reasons; // (class, text) -> devices
};

using Reasons = std::map<std::pair<int, int>, qint64>;

// Order of failure classes in the reason tables and the device list: refused, unverified, not
// reached, then all others together.
int rank(int c) {
    return c == class_index(Outcome::refused)       ? 0
           : c == class_index(Outcome::unverified)  ? 1
           : c == class_index(Outcome::not_reached) ? 2
                                                    : 3;
}

} // namespace

Campaign_report::Campaign_report(const QStringList& journals)
    : data(std::make_unique<Data>()) {
    // At least one journal is required.
    if (journals.isEmpty())
        throw Err(tr_report(QT_TRANSLATE_NOOP("report", "Не указан ни один журнал для отчёта.")));
    for (const QString& path : journals) {
        // A file named twice, by any path same_file takes as the same file, is read once.
        bool again = false;
        for (const Journal_info& j : data->journals)
            again = again || same_file(j.path, path);
        if (again)
            continue;
        data->read(path);
        // Each journal is checked against the first one read. The fingerprint and shard may
        // differ, so journals of different parts of a configuration combine.
        const Journal_identity& a = data->journals.front().id;
        const Journal_identity& b = data->journals.back().id;
        if (a.operation != b.operation || a.file_size != b.file_size || a.file_crc != b.file_crc ||
            a.device_file != b.device_file || a.sensors != b.sensors)
            throw Err(
                tr_report(QT_TRANSLATE_NOOP("report", "Журналы «%1» и «%2» записаны для разных кампаний: "
                                                      "различаются операция, файл, имя файла на "
                                                      "устройстве или датчики. Отчёт делается по "
                                                      "журналам одной кампании."))
                    .arg(data->journals.front().path, path));
    }
}

// Defined here, where Data is complete, as std::unique_ptr needs for its destructor.
Campaign_report::~Campaign_report() = default;

QByteArray Campaign_report::html(const Report_options& options) const {
    const Data& d = *data;
    // Each device's outcome: within a journal a success stands (as a resume reads it),
    // across journals the latest outcome counts.
    std::vector<uint32_t> order(d.records.size());
    // Sorting indexes by key, then seq, groups each device's records in reading order: journal
    // after journal, file order within one.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const Record& a = d.records[x];
        const Record& b = d.records[y];
        return a.key != b.key ? a.key < b.key : a.seq < b.seq;
    });
    std::vector<Final> finals;
    finals.reserve(d.records.size());
    std::vector<qint64> recorded(d.journals.size());
    // Each outer pass takes one device; the inner loop takes one journal's run of its records at a
    // time.
    for (size_t i = 0; i < order.size();) {
        const uint64_t key = d.records[order[i]].key;
        const Record* best = nullptr;
        while (i < order.size() && d.records[order[i]].key == key) {
            const uint16_t j = d.records[order[i]].journal;
            const Record* in_journal = nullptr;
            for (; i < order.size() && d.records[order[i]].key == key && d.records[order[i]].journal == j;
                 ++i) {
                const Record& r = d.records[order[i]];
                // Within a journal the latest record is kept until a success is seen, and later
                // ones are then ignored. Worked: refused, succeeded, refused in one journal gives
                // succeeded.
                if (!in_journal || in_journal->what != Outcome::succeeded)
                    in_journal = &r;
            }
            // Counts each device once per journal that recorded it, however many records that
            // journal holds for it.
            ++recorded[j];
            // Across journals the latest time wins; on a tie the later journal wins, and time -1
            // loses to any timed record. Worked: journal A succeeded at 10:00 and journal B
            // refused at 11:00, so the device counts as refused.
            if (!best || in_journal->ms >= best->ms)
                best = in_journal;
        }
        finals.push_back({key, best->ms, best->text, best->values, best->what});
    }

    // Devices of a configuration that no journal of it recorded: by configuration and shard.
    qint64 unrecorded = 0;
    {
        // Journals of one fingerprint and shard form a group. The configured count is the largest
        // any of them states; the recorded count is their sum.
        QHash<QString, std::pair<qint64, qint64>> groups; // configured, recorded
        for (size_t j = 0; j < d.journals.size(); ++j) {
            auto& g = groups[d.journals[j].id.fingerprint + QLatin1Char('/') + d.journals[j].id.shard];
            g.first = std::max<qint64>(g.first, d.journals[j].id.devices);
            g.second += recorded[j];
        }
        // Worked: a shard of 1000 devices with journals recording 600 and 300 leaves 100
        // unrecorded. A sum above the configured count gives 0, not a negative number.
        for (const auto& g : groups)
            unrecorded += std::max<qint64>(0, g.first - g.second);
    }

    // Slot 0 starts with the unrecorded devices; the other slots are filled from the finals.
    qint64 counts[class_slots] = {unrecorded};
    std::vector<Server_row> servers(d.servers.size());
    Reasons overall;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = -1;
    for (const Final& f : finals) {
        const int c = class_index(f.what);
        ++counts[c];
        // The server number is the key's bits above the IMEI.
        Server_row& s = servers[size_t(f.key >> imei_bits)];
        ++s.counts[c];
        ++s.devices;
        // Times of -1 stay out of the first and last bounds and so out of the timeline.
        if (f.ms >= 0) {
            s.first = s.first < 0 ? f.ms : std::min(s.first, f.ms);
            s.last = std::max(s.last, f.ms);
            first = std::min(first, f.ms);
            last = std::max(last, f.ms);
        }
        // Successes and skips have no failure reason; every other class is tallied by (class,
        // text), overall and per server.
        if (f.what != Outcome::succeeded && f.what != Outcome::skipped) {
            ++overall[{c, f.text}];
            ++s.reasons[{c, f.text}];
        }
    }
    const qint64 total = qint64(finals.size()) + unrecorded;
    // Unrecorded devices are not counted as failures.
    const qint64 failed =
        total - counts[class_index(Outcome::succeeded)] - counts[class_index(Outcome::skipped)] - unrecorded;

    // The campaign fields the constructor made equal across journals are read from the first
    // journal.
    const Journal_identity& id = d.journals.front().id;
    qint64 start = -1;
    qint64 end = -1;
    bool all_ended = true;
    QStringList shards;
    QStringList fingerprints;
    // Start is the earliest parsed start and end the latest record time of any journal.
    for (const Journal_info& j : d.journals) {
        if (j.start_ms >= 0 && (start < 0 || j.start_ms < start))
            start = j.start_ms;
        end = std::max(end, j.last_ms);
        all_ended = all_ended && j.ended;
        if (!j.id.shard.isEmpty() && !shards.contains(j.id.shard))
            shards << j.id.shard;
        if (!fingerprints.contains(j.id.fingerprint))
            fingerprints << j.id.fingerprint;
    }

    QString h;
    // Reserved up front, as the page grows by many appends.
    h.reserve(256 * 1024);
    // The page language comes from the translation, so a translated report declares its own
    // language.
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + tr_report(QT_TRANSLATE_NOOP("report", "ru")) +
         QStringLiteral("\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>");
    const QString title = tr_report(QT_TRANSLATE_NOOP("report", "Отчёт о кампании: %1")).arg(id.operation);
    h += esc(title) + QStringLiteral("</title>\n<style>\n");
    h += QLatin1String(
        "@page { size: A4; margin: 14mm 12mm; }\n"
        "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 10pt; color: #222; margin: 1.5em "
        "auto; "
        "max-width: 60em; -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
        "h1 { font-size: 15pt; margin: 0 0 .4em; } h2 { font-size: 12pt; margin: 1.4em 0 .4em; "
        "border-bottom: 1px solid #ccc; } h3 { font-size: 10pt; margin: 1em 0 .3em; }\n"
        "table { border-collapse: collapse; } td, th { padding: 1px 4px; vertical-align: top; text-align: "
        "left; }\n"
        "table.grid td, table.grid th { border-bottom: 1px solid #e4e4e4; } th { font-weight: bold; }\n"
        "table.head th { font-weight: normal; color: #555; white-space: nowrap; }\n"
        "td.t { white-space: nowrap; }\n"
        "td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; } td.n { white-space: nowrap; "
        "}\n"
        "td.bar { width: 12em; } td.bar div { height: .8em; margin-top: .25em; }\n"
        "tr.class td { font-weight: bold; padding-top: .4em; }\n"
        ".sw { display: inline-block; width: .8em; height: .8em; margin-right: .3em; vertical-align: -1px; "
        "}\n"
        ".legend span.item { margin-right: 1.4em; white-space: nowrap; }\n"
        ".note { color: #555; } .mono { font-family: 'DejaVu Sans Mono', monospace; font-size: 9pt; }\n"
        "svg { display: block; }\n"
        "section, table.grid tr, svg { page-break-inside: avoid; break-inside: avoid; }\n"
        "h2, h3 { page-break-after: avoid; break-after: avoid; }\n"
        "@media print { body { margin: 0; max-width: none; } }\n");
    h += QStringLiteral("</style>\n</head>\n<body>\n<h1>") + esc(title) + QStringLiteral("</h1>\n");

    // The heading.
    auto row = [&h](const QString& name, const QString& value, const QString& cell_id = QString()) {
        // Only name is escaped here; value goes in as given, so callers pass escaped text or their
        // own markup.
        h += QStringLiteral("<tr><th>") + esc(name) + QStringLiteral("</th><td") +
             (cell_id.isEmpty() ? QString() : QStringLiteral(" id=\"") + cell_id + QLatin1Char('"')) +
             QLatin1Char('>') + value + QStringLiteral("</td></tr>\n");
    };
    h += QStringLiteral("<table class=\"head\">\n");
    row(tr_report(QT_TRANSLATE_NOOP("report", "Операция")), esc(id.operation), QStringLiteral("operation"));
    // The file row appears only when file_size is not negative; the CRC-32 prints as 8 zero-padded
    // hex digits.
    if (id.file_size >= 0)
        row(tr_report(QT_TRANSLATE_NOOP("report", "Файл")),
            tr_report(QT_TRANSLATE_NOOP("report", "«%1», %2, CRC-32 %3"))
                .arg(esc(id.file_name),
                     tr_plural(QT_TRANSLATE_NOOP("report", "%n байт|%n байта|%n байт"), id.file_size),
                     QStringLiteral("%1").arg(id.file_crc, 8, 16, QLatin1Char('0'))),
            QStringLiteral("file"));
    if (!id.device_file.isEmpty())
        row(tr_report(QT_TRANSLATE_NOOP("report", "Имя файла на устройствах")), esc(id.device_file));
    if (!id.sensors.isEmpty())
        row(tr_report(QT_TRANSLATE_NOOP("report", "Датчики")), esc(id.sensors.join(QStringLiteral(", "))));
    row(tr_report(QT_TRANSLATE_NOOP("report", "Отпечаток конфигурации")),
        QStringLiteral("<span class=\"mono\">") + esc(fingerprints.join(QStringLiteral(", "))) +
            QStringLiteral("</span>"));
    if (!shards.isEmpty()) {
        // Sorted by the number before the first '/', so a shard numbered 2 comes before one
        // numbered 10, the reverse of text order.
        std::sort(shards.begin(), shards.end(), [](const QString& a, const QString& b) {
            return a.section(QLatin1Char('/'), 0, 0).toInt() < b.section(QLatin1Char('/'), 0, 0).toInt();
        });
        row(tr_report(QT_TRANSLATE_NOOP("report", "Части конфигурации")),
            esc(shards.join(QStringLiteral(", "))), QStringLiteral("shards"));
    }
    row(tr_report(QT_TRANSLATE_NOOP("report", "Начало")), local_time(start, true));
    row(tr_report(QT_TRANSLATE_NOOP("report", "Конец")), local_time(end, true));
    // A duration only when both ends are known and in order; otherwise "-".
    row(tr_report(QT_TRANSLATE_NOOP("report", "Длительность")),
        duration_text(start >= 0 && end >= start ? end - start : -1));
    {
        QString state;
        // One journal shows its own end state; several show only whether all of them ended.
        if (d.journals.size() == 1)
            state = end_state_text(d.journals.front());
        else
            state = all_ended ? tr_report(QT_TRANSLATE_NOOP("report", "завершены все журналы"))
                              : tr_report(QT_TRANSLATE_NOOP("report", "не все журналы завершены"));
        row(tr_report(QT_TRANSLATE_NOOP("report", "Состояние")), esc(state), QStringLiteral("state"));
    }
    row(tr_report(QT_TRANSLATE_NOOP("report", "Устройств")),
        tr_plural(QT_TRANSLATE_NOOP("report", "%n устройство|%n устройства|%n устройств"), total),
        QStringLiteral("total"));
    h += QStringLiteral("</table>\n");

    // The journals behind it.
    h += QStringLiteral("<h2>") +
         esc(tr_plural(QT_TRANSLATE_NOOP("report", "Составлен по %n журналу|Составлен по %n журналам|"
                                                   "Составлен по %n журналам"),
                       qint64(d.journals.size()))) +
         QStringLiteral("</h2>\n<table class=\"grid\" id=\"journals\">\n<tr><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Журнал"))) + QStringLiteral("</th><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Часть"))) + QStringLiteral("</th><th class=\"n\">") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Запусков"))) + QStringLiteral("</th><th class=\"n\">") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "С итогом"))) + QStringLiteral("</th><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Начало"))) + QStringLiteral("</th><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Последняя запись"))) + QStringLiteral("</th><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Состояние"))) + QStringLiteral("</th></tr>\n");
    for (size_t j = 0; j < d.journals.size(); ++j) {
        const Journal_info& info = d.journals[j];
        QString state = esc(end_state_text(info));
        // The torn line's number is added under the state.
        if (info.torn_line)
            state += QStringLiteral("<br/>") +
                     esc(tr_report(QT_TRANSLATE_NOOP("report", "строка %1 оборвана при записи и пропущена"))
                             .arg(info.torn_line));
        // Shows only the file name; the count column is the per-journal device count found above.
        h += QStringLiteral("<tr><td>") + esc(QFileInfo(info.path).fileName()) + QStringLiteral("</td><td>") +
             esc(info.id.shard.isEmpty() ? QStringLiteral("-") : info.id.shard) +
             QStringLiteral("</td><td class=\"n\">") + QString::number(info.runs) +
             QStringLiteral("</td><td class=\"n\">") + QString::number(recorded[j]) +
             QStringLiteral("</td><td class=\"t\">") + local_time(info.start_ms) +
             QStringLiteral("</td><td class=\"t\">") + local_time(info.last_ms) +
             QStringLiteral("</td><td>") + state + QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</table>\n");

    // The outcome counts as one bar.
    h += QStringLiteral("<section>\n<h2>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Итоги"))) +
         QStringLiteral("</h2>\n<svg width=\"100%\" height=\"22\" viewBox=\"0 0 1000 22\" "
                        "preserveAspectRatio=\"none\" role=\"img\">\n");
    {
        // Segments lie end to end across a 1000-unit box stretched to the page width. Worked: 150
        // successes of 200 devices take width 750; devices without an outcome come last.
        double x = 0;
        for (int c : {1, 5, 2, 6, 3, 4, 7, 0}) {
            if (!counts[c] || total <= 0)
                continue;
            const double w = 1000.0 * double(counts[c]) / double(total);
            h += QStringLiteral(
                     "<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"22\" fill=\"%3\"><title>%4</title>"
                     "</rect>\n")
                     .arg(num(x), num(w), QLatin1String(class_colour[c]),
                          esc(class_name(c) + QStringLiteral(": ") + QString::number(counts[c])));
            x += w;
        }
    }
    h += QStringLiteral("</svg>\n<table class=\"grid\" id=\"counts\">\n");
    // Classes 1 to 4 always get a row, even at zero; slot 0 and classes 5 to 7 only when some
    // device has them.
    for (int c : {1, 5, 2, 6, 3, 4, 7, 0}) {
        if ((c == 0 || c >= 5) && !counts[c])
            continue;
        h += QStringLiteral("<tr><td><span class=\"sw\" style=\"background:%1\"></span>")
                 .arg(QLatin1String(class_colour[c])) +
             esc(class_name(c)) + QStringLiteral("</td><td class=\"n\" id=\"count-") + class_id(c) +
             QStringLiteral("\">") + QString::number(counts[c]) + QStringLiteral("</td><td class=\"n\">") +
             percent(counts[c], total) + QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</table>\n");
    if (counts[0])
        h += QStringLiteral("<p class=\"note\">") +
             esc(tr_report(QT_TRANSLATE_NOOP("report",
                                             "Без итога: устройства конфигурации, для которых журнал не "
                                             "записал исхода (работа прервана до них)."))) +
             QStringLiteral("</p>\n");
    h += QStringLiteral("</section>\n");

    // Outcomes over time: devices per interval by class, stacked, and the successes so far.
    if (last >= 0 && !finals.empty()) {
        // Candidate bucket widths in seconds.
        static const int steps[] = {1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
                                    900, 1800, 3600, 7200, 14400, 21600, 43200, 86400, 172800, 604800};
        const qint64 span_s = (last - first) / 1000 + 1;
        int step = steps[0];
        // The first step giving fewer than 90 buckets is taken, else the largest, a week. Worked:
        // a span of 3600 s needs 120 buckets at 30 s and 60 at 60 s, so the step is 60 s.
        for (int s : steps) {
            step = s;
            if (span_s / s < 90)
                break;
        }
        const qint64 step_ms = qint64(step) * 1000;
        const qint64 span_min = span_s / 60;
        // Aligned down to a multiple of the step since 1970 (UTC), so buckets start on round
        // times.
        const qint64 origin = first - first % step_ms;
        const int buckets = int((last - origin) / step_ms) + 1;
        std::vector<std::array<qint64, class_slots>> per(size_t(buckets), std::array<qint64, class_slots>{});
        // Untimed outcomes are left out; every timed one lies between origin and last, so its
        // bucket index is in range.
        for (const Final& f : finals)
            if (f.ms >= 0)
                ++per[size_t((f.ms - origin) / step_ms)][size_t(class_index(f.what))];
        // The left scale's top is the largest sum of slots 1 to 4 in any bucket, at least 1, so
        // the heights below never divide by zero.
        qint64 peak = 1;
        for (const auto& b : per)
            peak = std::max(peak, b[1] + b[2] + b[3] + b[4]);
        // Plot area in viewBox units: 56 on each side for the two scales' labels, 200 high
        // starting at y 10.
        const double left = 56, right = 56, top = 10, height = 200, width = 1000;
        const double plot_w = width - left - right;
        const double bw = plot_w / buckets;
        // The right scale's top: the final cumulative success count.
        const qint64 successes = counts[class_index(Outcome::succeeded)];
        h += QStringLiteral("<section>\n<h2>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Ход работы"))) +
             QStringLiteral("</h2>\n<p class=\"note\">") +
             esc(tr_report(QT_TRANSLATE_NOOP("report",
                                             "Столбцы: устройства с итогом за %1 по классам (левая шкала); "
                                             "линия: успешные с начала (правая шкала)."))
                     .arg(interval_text(step))) +
             QStringLiteral("</p>\n<svg width=\"100%\" viewBox=\"0 0 1000 240\" role=\"img\" id=\"timeline\" "
                            "font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\">\n");
        h += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#888\"/>\n")
                 .arg(num(left), num(top + height), num(width - right));
        // Five levels at quarters. The left labels count devices per bucket, the right ones
        // cumulative successes, in the success colour.
        for (int i = 0; i <= 4; ++i) {
            const double y = top + height - height * i / 4;
            if (i)
                h += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#eee\"/>\n")
                         .arg(num(left), num(y), num(width - right));
            h += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>\n")
                     .arg(num(left - 4), num(y + 4))
                     .arg(std::llround(double(peak) * i / 4));
            h += QStringLiteral("<text x=\"%1\" y=\"%2\" fill=\"%3\">%4</text>\n")
                     .arg(num(width - right + 4), num(y + 4), QLatin1String(class_colour[1]))
                     .arg(std::llround(double(successes) * i / 4));
        }
        QString line;
        qint64 cumulative = 0;
        // Each bucket's classes stack up from the axis in classes_shown order; a bar is 84 % of
        // the bucket width, with 8 % gaps.
        for (int b = 0; b < buckets; ++b) {
            double y = top + height;
            const double x = left + bw * b;
            for (int c : classes_shown) {
                const qint64 n = per[size_t(b)][size_t(c)];
                if (!n)
                    continue;
                const double bh = height * double(n) / double(peak);
                y -= bh;
                h += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                         .arg(num(x + bw * 0.08), num(y), num(bw * 0.84), num(bh),
                              QLatin1String(class_colour[c]));
            }
            // The line's point for a bucket sits at its right edge, at the share of all successes
            // reached by then; with no successes it stays on the axis.
            cumulative += per[size_t(b)][1];
            const double ly =
                top + height - (successes ? height * double(cumulative) / double(successes) : 0);
            line += (b ? QStringLiteral(" ") : QString()) + num(x + bw) + QLatin1Char(',') + num(ly);
        }
        // The polyline starts at the plot's bottom-left corner, then follows the bucket points.
        h += QStringLiteral(
                 "<polyline points=\"%1,%2 %3\" fill=\"none\" stroke=\"#1d5e3a\" stroke-width=\"2\"/>\n")
                 .arg(num(left), num(top + height), line);
        // Five time marks under the axis.
        for (int i = 0; i <= 4; ++i) {
            // Marks fall at quarters of the bucket span from origin; labels show the date past a
            // day of span and seconds under ten minutes.
            const qint64 t = origin + qint64(buckets) * step_ms * i / 4;
            const double x = left + plot_w * i / 4;
            const QDateTime dt = QDateTime::fromMSecsSinceEpoch(t);
            const QString label = dt.toString(span_min > 1440  ? QStringLiteral("dd.MM HH:mm")
                                              : span_min >= 10 ? QStringLiteral("HH:mm")
                                                               : QStringLiteral("HH:mm:ss"));
            h += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\">%4</text>\n")
                     .arg(num(x), num(top + height + 16),
                          i == 0   ? QStringLiteral("start")
                          : i == 4 ? QStringLiteral("end")
                                   : QStringLiteral("middle"),
                          label);
        }
        h += QStringLiteral("</svg>\n<p class=\"legend\">");
        // Classes 5 to 7 are named only when present, as in the counts table.
        for (int c : classes_shown) {
            if (c >= 5 && !counts[c])
                continue;
            h += QStringLiteral("<span class=\"item\"><span class=\"sw\" style=\"background:%1\"></span>")
                     .arg(QLatin1String(class_colour[c])) +
                 esc(class_name(c)) + QStringLiteral("</span>");
        }
        h += QStringLiteral("<span class=\"item\">") +
             esc(tr_report(QT_TRANSLATE_NOOP("report", "линия: успешно с начала"))) +
             QStringLiteral("</span></p>\n</section>\n");
    }

    // The failures by class and reason.
    auto reasons_table = [&](const Reasons& reasons, const QString& table_id) {
        // Writes one table from a (class, text) to device-count map; it is used for the overall
        // reasons and for each server's.
        std::vector<std::pair<std::pair<int, int>, qint64>> rows(reasons.begin(), reasons.end());
        // Order: by rank, then most devices first, then by text.
        std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            if (rank(a.first.first) != rank(b.first.first))
                return rank(a.first.first) < rank(b.first.first);
            if (a.second != b.second)
                return a.second > b.second;
            return d.texts[size_t(a.first.second)] < d.texts[size_t(b.first.second)];
        });
        // max scales every bar of the table; per_class gives the class header counts.
        qint64 max = 0;
        qint64 per_class[class_slots] = {};
        for (const auto& r : rows) {
            max = std::max(max, r.second);
            per_class[r.first.first] += r.second;
        }
        h += QStringLiteral("<table class=\"grid\" id=\"") + table_id + QStringLiteral("\">\n");
        constexpr int reasons_shown = 15;
        int shown = 0;
        qint64 rest = 0;
        int rest_reasons = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int c = rows[i].first.first;
            // A header row starts whenever the class differs from the previous row's, and the
            // count of shown reasons restarts with it.
            if (i == 0 || rows[i - 1].first.first != c) {
                shown = 0;
                h += QStringLiteral("<tr class=\"class\" data-class=\"") + class_id(c) +
                     QStringLiteral("\"><td>") + esc(class_name(c)) +
                     QStringLiteral("</td><td class=\"n\">") + QString::number(per_class[c]) +
                     QStringLiteral("</td><td></td></tr>\n");
            }
            // At most 15 reasons per class; the rest are summed into one row where the class's
            // rows end.
            if (shown++ < reasons_shown) {
                const QString& text = d.texts[size_t(rows[i].first.second)];
                h += QStringLiteral("<tr class=\"reason\" data-class=\"") + class_id(c) +
                     QStringLiteral("\"><td>") +
                     esc(text.isEmpty() ? tr_report(QT_TRANSLATE_NOOP("report", "(без текста)")) : text) +
                     QStringLiteral("</td><td class=\"n\">") + QString::number(rows[i].second) +
                     QStringLiteral("</td>") + bar_cell(rows[i].second, max, c) + QStringLiteral("</tr>\n");
            } else {
                rest += rows[i].second;
                ++rest_reasons;
            }
            if ((i + 1 == rows.size() || rows[i + 1].first.first != c) && rest_reasons) {
                h += QStringLiteral("<tr class=\"other\"><td class=\"note\">") +
                     esc(tr_plural(QT_TRANSLATE_NOOP("report", "ещё %n причина|ещё %n причины|ещё %n причин"),
                                   rest_reasons)) +
                     QStringLiteral("</td><td class=\"n\">") + QString::number(rest) +
                     QStringLiteral("</td><td></td></tr>\n");
                rest = 0;
                rest_reasons = 0;
            }
        }
        h += QStringLiteral("</table>\n");
    };
    h += QStringLiteral("<section>\n<h2>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Неудачи по классам и причинам"))) +
         QStringLiteral(": <span id=\"failed\">") + QString::number(failed) +
         QStringLiteral("</span></h2>\n");
    // With no failures the table is replaced by a plain sentence.
    if (failed == 0)
        h += QStringLiteral("<p>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Неудач нет."))) +
             QStringLiteral("</p>\n");
    else
        reasons_table(overall, QStringLiteral("reasons"));
    h += QStringLiteral("</section>\n");

    // Per server: the table, then the failures of each server that had any.
    std::vector<size_t> by_name(servers.size());
    for (size_t i = 0; i < by_name.size(); ++i)
        by_name[i] = i;
    // Servers sort by their "address:port" text, compared as text, not as numbers.
    std::sort(by_name.begin(), by_name.end(),
              [&](size_t a, size_t b) { return d.servers[a] < d.servers[b]; });
    // At most 1000 server rows; a note counts the rest.
    constexpr int servers_listed = 1000;
    h += QStringLiteral("<section>\n<h2>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Серверы"))) +
         QStringLiteral("</h2>\n<table class=\"grid\" id=\"servers\">\n<tr><th>") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Сервер"))) + QStringLiteral("</th><th class=\"n\">") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Устройств"))) + QStringLiteral("</th>");
    for (int c : {1, 2, 3, 4})
        h += QStringLiteral("<th class=\"n\">") + esc(class_name(c)) + QStringLiteral("</th>");
    h += QStringLiteral("<th>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Первый итог"))) +
         QStringLiteral("</th><th>") + esc(tr_report(QT_TRANSLATE_NOOP("report", "Последний итог"))) +
         QStringLiteral("</th></tr>\n");
    int listed = 0;
    for (size_t i : by_name) {
        // listed reaches 1000 after the last shown row, and the loop stops there.
        if (listed++ == servers_listed)
            break;
        const Server_row& s = servers[i];
        h += QStringLiteral("<tr class=\"server\"><td>") + esc(d.servers[i]) +
             QStringLiteral("</td><td class=\"n\">") + QString::number(s.devices) + QStringLiteral("</td>");
        for (int c : {1, 2, 3, 4})
            h += QStringLiteral("<td class=\"n\">") + QString::number(s.counts[c]) + QStringLiteral("</td>");
        h += QStringLiteral("<td class=\"t\">") + local_time(s.first) +
             QStringLiteral("</td><td class=\"t\">") + local_time(s.last) + QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</table>\n");
    if (int(by_name.size()) > servers_listed)
        h += QStringLiteral("<p class=\"note\">") +
             esc(tr_plural(
                 QT_TRANSLATE_NOOP("report", "И ещё %n сервер.|И ещё %n сервера.|И ещё %n серверов."),
                 qint64(by_name.size()) - servers_listed)) +
             QStringLiteral("</p>\n");
    h += QStringLiteral("</section>\n");
    // With a single server, its reasons equal the overall table, so this part needs failures and
    // more than one server.
    if (failed > 0 && servers.size() > 1) {
        // The servers with the most failures first.
        std::vector<size_t> worst;
        for (size_t i : by_name)
            if (!servers[i].reasons.empty())
                worst.push_back(i);
        // A server's failures are its devices minus slots 1 and 5; the stable sort keeps name
        // order among equal counts.
        std::stable_sort(worst.begin(), worst.end(), [&](size_t a, size_t b) {
            return servers[a].devices - servers[a].counts[1] - servers[a].counts[5] >
                   servers[b].devices - servers[b].counts[1] - servers[b].counts[5];
        });
        constexpr size_t servers_broken_down = 50;
        h += QStringLiteral("<section>\n<h2>") +
             esc(tr_report(QT_TRANSLATE_NOOP("report", "Неудачи по серверам"))) + QStringLiteral("</h2>\n");
        for (size_t k = 0; k < worst.size() && k < servers_broken_down; ++k) {
            const size_t i = worst[k];
            h += QStringLiteral("<h3>") +
                 esc(tr_report(QT_TRANSLATE_NOOP("report", "Сервер %1: %2")))
                     .arg(esc(d.servers[i]))
                     .arg(servers[i].devices - servers[i].counts[1] - servers[i].counts[5]) +
                 QStringLiteral("</h3>\n");
            // Table ids run reasons-1, reasons-2 and so on in failure order.
            reasons_table(servers[i].reasons, QStringLiteral("reasons-%1").arg(k + 1));
        }
        if (worst.size() > servers_broken_down)
            h += QStringLiteral("<p class=\"note\">") +
                 esc(tr_plural(QT_TRANSLATE_NOOP("report", "И ещё %n сервер с неудачами.|И ещё %n сервера с "
                                                           "неудачами.|И ещё %n серверов с неудачами."),
                               qint64(worst.size() - servers_broken_down))) +
                 QStringLiteral("</p>\n");
        h += QStringLiteral("</section>\n");
    }

    // A collection: how often each value was read, per sensor.
    if (!id.sensors.isEmpty() && !d.values.empty()) {
        h += QStringLiteral("<section>\n<h2>") +
             esc(tr_report(QT_TRANSLATE_NOOP("report", "Прочитанные значения"))) + QStringLiteral("</h2>\n");
        // The device type is shown with its model's name: the default list names it.
        Param_list default_sensors;
        // Filled with the default sensors; the first entry's name is compared with each sensor's
        // name below.
        reset_to_default(default_sensors);
        for (size_t sensor = 0; sensor < d.values.size(); ++sensor) {
            std::vector<qint64> count(d.values[sensor].size());
            qint64 read = 0;
            // Only successes that carried values count, so read is the share base for this sensor.
            for (const Final& f : finals)
                if (f.what == Outcome::succeeded && f.values >= 0 &&
                    size_t(f.values) + sensor < d.value_ids.size()) {
                    // A record with fewer values than sensors leaves the rest unread.
                    ++count[size_t(d.value_ids[size_t(f.values) + sensor])];
                    ++read;
                }
            std::vector<size_t> ids(count.size());
            for (size_t i = 0; i < ids.size(); ++i)
                ids[i] = i;
            // Most frequent first; ties keep the order in which values were first read.
            std::stable_sort(ids.begin(), ids.end(), [&](size_t a, size_t b) { return count[a] > count[b]; });
            // A sensor beyond the identity's list is named by its 1-based number.
            const QString name =
                sensor < size_t(id.sensors.size()) ? id.sensors[int(sensor)] : QString::number(sensor + 1);
            const bool device_type =
                name == default_sensors.front()->name || name == QLatin1String("Тип устройства");
            h +=
                QStringLiteral("<h3>") + esc(name) + QStringLiteral("</h3>\n<table class=\"grid values\">\n");
            constexpr size_t values_shown = 15;
            qint64 rest = 0;
            // At most 15 values shown, the rest summed; bars are relative to the most frequent
            // value.
            for (size_t k = 0; k < ids.size(); ++k) {
                if (k >= values_shown) {
                    rest += count[ids[k]];
                    continue;
                }
                h += QStringLiteral("<tr><td>") + esc(value_text(d.values[sensor][ids[k]], device_type)) +
                     QStringLiteral("</td><td class=\"n\">") + QString::number(count[ids[k]]) +
                     QStringLiteral("</td><td class=\"n\">") + percent(count[ids[k]], read) +
                     QStringLiteral("</td>") + bar_cell(count[ids[k]], count[ids[0]], 1) +
                     QStringLiteral("</tr>\n");
            }
            if (ids.size() > values_shown)
                h += QStringLiteral("<tr><td class=\"note\">") +
                     esc(tr_plural(
                         QT_TRANSLATE_NOOP("report", "ещё %n значение|ещё %n значения|ещё %n значений"),
                         qint64(ids.size() - values_shown))) +
                     QStringLiteral("</td><td class=\"n\">") + QString::number(rest) +
                     QStringLiteral("</td><td></td><td></td></tr>\n");
            h += QStringLiteral("</table>\n");
        }
        h += QStringLiteral("</section>\n");
    }

    // The failed devices, by class, server and IMEI, up to the limit.
    if (failed > 0) {
        // Every final other than a success goes into the list.
        std::vector<const Final*> list;
        list.reserve(size_t(failed));
        for (const Final& f : finals)
            if (f.what != Outcome::succeeded)
                list.push_back(&f);
        // A negative failed_limit shows no rows.
        const size_t limit = size_t(std::max(0, options.failed_limit));
        // Order: rank, then server text, then IMEI as a number.
        auto before = [&](const Final* a, const Final* b) {
            const int ra = rank(class_index(a->what));
            const int rb = rank(class_index(b->what));
            if (ra != rb)
                return ra < rb;
            const size_t sa = size_t(a->key >> imei_bits);
            const size_t sb = size_t(b->key >> imei_bits);
            if (sa != sb)
                return d.servers[sa] < d.servers[sb];
            return (a->key & imei_mask) < (b->key & imei_mask);
        };
        const size_t shown = std::min(limit, list.size());
        // Only the shown prefix needs to be in order; the rest is only counted.
        std::partial_sort(list.begin(), list.begin() + std::ptrdiff_t(shown), list.end(), before);
        h += QStringLiteral("<section>\n<h2>") +
             esc(tr_report(QT_TRANSLATE_NOOP("report", "Устройства с неудачей"))) + QStringLiteral("</h2>\n");
        if (shown) {
            h += QStringLiteral("<table class=\"grid\" id=\"failed-devices\">\n<tr><th>") +
                 esc(tr_report(QT_TRANSLATE_NOOP("report", "Сервер"))) +
                 QStringLiteral("</th><th>IMEI</th><th>") +
                 esc(tr_report(QT_TRANSLATE_NOOP("report", "Класс"))) + QStringLiteral("</th><th>") +
                 esc(tr_report(QT_TRANSLATE_NOOP("report", "Причина"))) + QStringLiteral("</th><th>") +
                 esc(tr_report(QT_TRANSLATE_NOOP("report", "Время"))) + QStringLiteral("</th></tr>\n");
            for (size_t k = 0; k < shown; ++k) {
                const Final& f = *list[k];
                h += QStringLiteral("<tr class=\"device\"><td>") +
                     esc(d.servers[size_t(f.key >> imei_bits)]) + QStringLiteral("</td><td class=\"mono\">") +
                     imei_text(f.key & imei_mask) + QStringLiteral("</td><td class=\"t\">") +
                     esc(class_name(class_index(f.what))) + QStringLiteral("</td><td>") +
                     esc(d.texts[size_t(f.text)]) + QStringLiteral("</td><td class=\"t\">") +
                     local_time(f.ms) + QStringLiteral("</td></tr>\n");
            }
            h += QStringLiteral("</table>\n");
        }
        if (list.size() > shown)
            h += QStringLiteral("<p class=\"note\" id=\"failed-rest\">") +
                 esc(tr_plural(QT_TRANSLATE_NOOP("report",
                                                 "И ещё %n устройство с неудачей не показано (все они — "
                                                 "в журнале и в --results).|И ещё %n устройства с "
                                                 "неудачей не показаны (все они — в журнале и в "
                                                 "--results).|И ещё %n устройств с неудачей не показаны "
                                                 "(все они — в журнале и в --results)."),
                               qint64(list.size() - shown))) +
                 QStringLiteral("</p>\n");
        h += QStringLiteral("</section>\n");
    }

    // Without options.made_by, the program's own name and version are used.
    const QString made_by =
        options.made_by.isEmpty()
            ? QStringLiteral("zelvo_tq_upload %1").arg(QLatin1String(zelvo::program_version))
            : options.made_by;
    // The footer names who made the report, the host name and the current local time with its
    // offset.
    h += QStringLiteral("<p class=\"note\">") +
         esc(tr_report(QT_TRANSLATE_NOOP("report", "Отчёт составлен: %1, компьютер %2, %3."))
                 .arg(made_by, QHostInfo::localHostName(),
                      local_time(QDateTime::currentMSecsSinceEpoch(), true))) +
         QStringLiteral("</p>\n</body>\n</html>\n");
    // Encoded as UTF-8, matching the page's meta charset.
    return h.toUtf8();
}

// Reading and rendering may throw Err; write_output_file returns a null string on success and the
// reason otherwise.
void write_campaign_report(const QStringList& journals, const QString& out, const Report_options& options) {
    const QByteArray bytes = Campaign_report(journals).html(options);
    const QString reason = write_output_file(out, bytes);
    if (!reason.isNull())
        throw Err(
            tr_report(QT_TRANSLATE_NOOP("report", "Не удалось записать отчёт «%1»: %2.")).arg(out, reason));
}
