/*
 * Turns a JSON scenario into Scenario, Server_scenario and Behaviour values, and answers per-IMEI
 * lookups on the parsed result. parse_scenario walks the document through Reader, which carries a
 * dotted path so a Parse_error thrown deep in the descent names the offending key; the single
 * catch in parse_scenario turns it into an error string. Each server's behaviours vector starts
 * with the unknown-device behaviour at index 0, and device entries append further behaviours
 * registered as single IMEIs, plain ranges or ranges backed by a weighted Mix. At run time
 * behaviour_of, Mix::pick and install_fate derive per-device choices from hashes of the IMEI and a
 * seed, so answers repeat without per-device storage, and Enumeration yields device-list records
 * from an explicit list or from generated IMEIs.
 */
#include "sim/scenario.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

const char* stage_name(Stage stage) {
    // Indexed by the enum's numeric value, so the order must match Stage; read_stage and the
    // per-stage delay_ms keys both rely on these exact spellings.
    static const char* const names[stage_count] = {"link", "pin", "command", "read", "file"};
    return names[static_cast<int>(stage)];
}

const char* fault_kind_name(Fault_kind kind) {
    // Indexed by Fault_kind's numeric value; read_fault matches the JSON "kind" string against
    // these names, so the order must follow the enum.
    static const char* const names[fault_kind_count] = {"drop",   "silent", "bad_crc",
                                                        "notify", "code",   "payload"};
    return names[static_cast<int>(kind)];
}

QByteArray imei_text(uint64_t imei) {
    // The modulo keeps the number within max_imei, and the result is left-padded with zeros to 15
    // characters, e.g. 42 becomes "000000000000042".
    QByteArray t = QByteArray::number(static_cast<qulonglong>(imei % (max_imei + 1)));
    return QByteArray(15 - t.size(), '0') + t;
}

namespace {

// SplitMix64: a small, well-mixed hash, so a mix needs no per-device storage.
uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace

// Hashes the seed together with the hashed IMEI into r in [0, total), so one IMEI always gets the
// same choice for a given seed. It then returns the first index whose running total exceeds r.
// With weights 1 and 3, cumulative is {1, 4} and total is 4: r = 0 picks choice 0, and r = 1, 2 or
// 3 picks choice 1. A zero-weight choice repeats the previous total and so is never the first
// match. total must be non-zero; read_device_entry rejects a zero sum.
int Mix::pick(uint64_t imei) const {
    const uint64_t r = mix64(seed * 0x100000001B3ULL ^ mix64(imei)) % total;
    for (size_t i = 0; i < cumulative.size(); ++i)
        if (r < cumulative[i])
            return static_cast<int>(i);
    // When cumulative ends at total, as read_device_entry builds it, the loop always returns
    // first; this line only covers other data.
    return static_cast<int>(cumulative.size()) - 1;
}

// An explicit list is indexed directly. Otherwise the device is generated from first + index,
// wrapped to stay within max_imei.
Enum_device Enumeration::at(uint64_t index) const {
    if (!devices.empty())
        return devices[index];
    Enum_device d;
    d.imei = (first + index) % (max_imei + 1);
    // %1 becomes the 1-based position and %2 the 15-digit IMEI. For first = 100 and index 4, the
    // IMEI is 104, %1 is "5" and %2 is "000000000000104".
    QByteArray name = QString(name_pattern)
                          .replace(QLatin1String("%1"), QString::number(index + 1))
                          .replace(QLatin1String("%2"), QString::fromLatin1(imei_text(d.imei)))
                          .toUtf8();
    // The name field of a list record holds 40 bytes, so longer expanded names are cut to 40.
    d.name = name.left(40);
    return d;
}

QByteArray Enumeration::list_payload(uint64_t from, int count) const {
    // Layout: a 2-byte little-endian count, then count records of 57 bytes each. Every byte starts
    // at zero, so unwritten gaps and padding stay zero. For count = 3 the payload is 2 + 171 = 173
    // bytes.
    QByteArray payload(2 + 57 * count, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(count), payload.data());
    for (int i = 0; i < count; ++i) {
        const Enum_device dev = at(from + static_cast<uint64_t>(i));
        // Inside a record, bytes 0..14 hold the IMEI digits, byte 15 stays zero, bytes 16..55 hold
        // the name zero-padded, and byte 56 stays zero.
        char* record = payload.data() + 2 + 57 * i;
        std::memcpy(record, imei_text(dev.imei).constData(), 15);
        std::memcpy(record + 16, dev.name.constData(),
                    static_cast<size_t>(std::min<qsizetype>(40, dev.name.size())));
    }
    return payload;
}

// Returns an index into behaviours. An exact single-IMEI entry wins over any range. Ranges are
// scanned from the last one added, so a later device entry overrides an earlier overlapping one. A
// range either names a behaviour directly (mix < 0) or delegates to its Mix. IMEIs matched by
// nothing get unknown_behaviour, which read_server sets to 0.
int Server_scenario::behaviour_of(uint64_t imei) const {
    auto it = singles.constFind(imei);
    if (it != singles.constEnd())
        return it.value();
    for (auto r = ranges.crbegin(); r != ranges.crend(); ++r) {
        if (imei < r->first || imei > r->last)
            continue;
        if (r->mix < 0)
            return r->behaviour;
        const Mix& m = mixes[r->mix];
        return m.behaviours[m.pick(imei)];
    }
    return unknown_behaviour;
}

Install_fate Server_scenario::install_fate(uint64_t imei, const Behaviour& b) const {
    if (b.install != Install_fate::by_share)
        return b.install;
    const double draw =
        double(mix64(installation.seed * 0x100000001B3ULL ^ mix64(imei ^ 0x5A5A5A5AULL)) >> 11) /
        double(1ULL << 53);
    if (draw < installation.never_return)
        return Install_fate::never_return;
    if (draw < installation.never_return + installation.revert)
        return Install_fate::revert;
    return Install_fate::normal;
}

namespace {

// Thrown by every validation failure in this parser and caught only in parse_scenario(const
// QJsonObject&). text already holds the full "path: message".
struct Parse_error {
    QString text;
};

// Walks the JSON with a path for error messages ("servers[1].devices[0].pin").
class Reader {
public:
    // where is the dotted path of obj inside the whole document, empty at the root.
    Reader(const QJsonObject& o, QString path)
        : obj(o)
        , where(std::move(path)) {}

    // With an empty key the message is reported against the object itself, e.g. "servers[0]: ...".
    // Otherwise it is reported against "path.key". The function never returns, which lets callers
    // use it as the last statement of a value-returning function.
    [[noreturn]] void fail(const QString& key, const QString& what) const {
        throw Parse_error{(key.isEmpty() ? where : sub(key)) % QLatin1String(": ") % what};
    }
    // At the root there is no prefix, so "servers" stays "servers" rather than ".servers".
    QString sub(const QString& key) const { return where.isEmpty() ? key : where % QLatin1Char('.') % key; }
    bool has(const QString& key) const { return obj.contains(key); }
    QJsonValue value(const QString& key) const { return obj.value(key); }

    // Rejects any key not listed, so a misspelt key fails loudly instead of being silently
    // ignored. The error names the first unknown key in the object's iteration order.
    void only(std::initializer_list<const char*> keys) const {
        for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
            const QString key = it.key();
            if (std::none_of(keys.begin(), keys.end(),
                             [&key](const char* k) { return key == QLatin1String(k); }))
                fail(key, QStringLiteral("unknown key"));
        }
    }

    // An absent key yields def without range checking, so def may lie outside [min, max];
    // read_fault uses this for attempts, where the default 0 is below the minimum of 1.
    uint64_t uint(const QString& key, uint64_t min, uint64_t max, uint64_t def) const {
        if (!has(key))
            return def;
        return uint_value(key, value(key), min, max);
    }
    // JSON numbers arrive as doubles. The value must be integral and inside [min, max], so 3.5, -1
    // and a string "7" all fail.
    uint64_t uint_value(const QString& key, const QJsonValue& v, uint64_t min, uint64_t max) const {
        if (!v.isDouble())
            fail(key, QStringLiteral("a number is expected"));
        const double d = v.toDouble();
        if (d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
            fail(key, QStringLiteral("an integer in %1...%2 is expected").arg(min).arg(max));
        return static_cast<uint64_t>(d);
    }
    bool boolean(const QString& key, bool def) const {
        if (!has(key))
            return def;
        if (!value(key).isBool())
            fail(key, QStringLiteral("true or false is expected"));
        return value(key).toBool();
    }
    QString string(const QString& key, const QString& def = QString()) const {
        if (!has(key))
            return def;
        if (!value(key).isString())
            fail(key, QStringLiteral("a string is expected"));
        return value(key).toString();
    }
    // Spaces and colons are skipped, so "0a 1b:2c" yields the three bytes 0x0a, 0x1b, 0x2c. Any
    // other non-hex or non-ASCII character fails, as does an odd digit count.
    QByteArray hex(const QString& key, const QJsonValue& v) const {
        if (!v.isString())
            fail(key, QStringLiteral("a string of hexadecimal digits is expected"));
        QByteArray digits;
        for (QChar c : v.toString()) {
            if (c == QLatin1Char(' ') || c == QLatin1Char(':'))
                continue;
            if (!isxdigit(c.unicode()) || c.unicode() > 127)
                fail(key, QStringLiteral("a string of hexadecimal digits is expected"));
            digits += static_cast<char>(c.unicode());
        }
        if (digits.size() % 2)
            fail(key, QStringLiteral("an even number of hexadecimal digits is expected"));
        return QByteArray::fromHex(digits);
    }
    // Accepts either a string of 1 to 15 decimal digits, where leading zeros are allowed, so
    // "000123" is 123, or a JSON integer in 0..max_imei.
    uint64_t imei(const QString& key) const {
        const QJsonValue v = value(key);
        if (v.isString()) {
            const QString s = v.toString();
            bool digits = !s.isEmpty() && s.size() <= 15;
            for (QChar c : s)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digits)
                fail(key, QStringLiteral("an IMEI of 1 to 15 decimal digits is expected"));
            return s.toULongLong();
        }
        return uint_value(key, v, 0, max_imei);
    }
    // A missing key yields an undefined value, so absence is reported as "an object is expected"
    // as well.
    QJsonObject object(const QString& key) const {
        if (!value(key).isObject())
            fail(key, QStringLiteral("an object is expected"));
        return value(key).toObject();
    }
    QJsonArray array(const QString& key) const {
        if (!value(key).isArray())
            fail(key, QStringLiteral("an array is expected"));
        return value(key).toArray();
    }

    // Public so that read_installation can iterate the raw keys and read_device_entry can copy and
    // filter the object.
    QJsonObject obj;
    QString where;
};

// E.g. ("servers", 1) gives "servers[1]", used to locate array elements in error messages.
QString item_path(const QString& base, int i) {
    return base % QLatin1Char('[') % QString::number(i) % QLatin1Char(']');
}

// A missing key reads as an empty string, matches no stage and fails, so the stage is effectively
// required.
Stage read_stage(const Reader& r, const QString& key) {
    const QString s = r.string(key);
    for (int i = 0; i < stage_count; ++i)
        if (s == QLatin1String(stage_name(static_cast<Stage>(i))))
            return static_cast<Stage>(i);
    r.fail(key, QStringLiteral("one of link, pin, command, read, file is expected"));
}

// A value given by exactly one of the typed keys, encoded as the device sends it (little-endian).
bool read_value(const Reader& r, QByteArray& out) {
    // Every key is scanned rather than stopping at the first, so a second value key is reported
    // together with the one found before it.
    static const char* const keys[] = {"hex", "string", "u8",  "u16",   "u32",    "u64", "i8",
                                       "i16", "i32",    "i64", "float", "double", "bool"};
    QString found;
    for (const char* k : keys) {
        if (!r.has(QLatin1String(k)))
            continue;
        if (!found.isEmpty())
            r.fail(QLatin1String(k), QStringLiteral("only one value key is allowed (also %1)").arg(found));
        found = QLatin1String(k);
    }
    // No value key: out is left untouched and the caller decides whether that is allowed.
    if (found.isEmpty())
        return false;
    const QJsonValue v = r.value(found);
    // Sizes out to the exact width of the argument's type and writes it little-endian, e.g. a
    // uint16_t 0x1234 becomes the bytes 0x34, 0x12.
    auto put = [&out](auto x) {
        out.resize(sizeof x);
        qToLittleEndian(x, out.data());
    };
    // Same integral-and-range test as Reader::uint_value, but on signed bounds.
    auto signed_value = [&](int64_t min, int64_t max) -> int64_t {
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < double(min) ||
            v.toDouble() > double(max))
            r.fail(found, QStringLiteral("an integer in %1...%2 is expected").arg(min).arg(max));
        return static_cast<int64_t>(v.toDouble());
    };
    if (found == QLatin1String("hex")) {
        out = r.hex(found, v);
    } else if (found == QLatin1String("string")) {
        if (!v.isString())
            r.fail(found, QStringLiteral("a string is expected"));
        // Text is sent in Windows-1251 when that codec is available, and falls back to UTF-8
        // otherwise.
        QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
        out = codec ? codec->fromUnicode(v.toString()) : v.toString().toUtf8();
    } else if (found == QLatin1String("u8")) {
        put(static_cast<uint8_t>(r.uint_value(found, v, 0, 0xFF)));
    } else if (found == QLatin1String("u16")) {
        put(static_cast<uint16_t>(r.uint_value(found, v, 0, 0xFFFF)));
    } else if (found == QLatin1String("u32")) {
        put(static_cast<uint32_t>(r.uint_value(found, v, 0, 0xFFFFFFFFu)));
    } else if (found == QLatin1String("u64")) {
        // Beyond 2^53 a JSON number is not exact: give such values as a decimal string.
        uint64_t x = 0;
        if (v.isString()) {
            bool ok = false;
            // A decimal string covers the full 64-bit range that a JSON number cannot carry
            // exactly.
            x = v.toString().toULongLong(&ok);
            if (!ok)
                r.fail(found, QStringLiteral("an unsigned 64-bit number is expected"));
        } else {
            x = r.uint_value(found, v, 0, 1ULL << 53);
        }
        put(x);
    } else if (found == QLatin1String("i8")) {
        put(static_cast<int8_t>(signed_value(-128, 127)));
    } else if (found == QLatin1String("i16")) {
        put(static_cast<int16_t>(signed_value(-32768, 32767)));
    } else if (found == QLatin1String("i32")) {
        put(static_cast<int32_t>(signed_value(INT32_MIN, INT32_MAX)));
    } else if (found == QLatin1String("i64")) {
        // Limited to ±2^53, where doubles still hold every integer exactly.
        put(static_cast<int64_t>(signed_value(-(1LL << 53), 1LL << 53)));
    } else if (found == QLatin1String("float") || found == QLatin1String("double")) {
        if (!v.isDouble())
            r.fail(found, QStringLiteral("a number is expected"));
        if (found == QLatin1String("float")) {
            // The number is narrowed to single precision and its IEEE bit pattern is written
            // little-endian as 4 bytes.
            const float f = static_cast<float>(v.toDouble());
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put(bits);
        } else {
            const double d = v.toDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            put(bits);
        }
    } else { // bool
        if (!v.isBool())
            r.fail(found, QStringLiteral("true or false is expected"));
        put(static_cast<uint8_t>(v.toBool() ? 1 : 0));
    }
    // Only hex and string can reach this limit; every typed value is at most 8 bytes.
    if (out.size() > 255)
        r.fail(found, QStringLiteral("a value is at most 255 bytes long"));
    return true;
}

// Accepts a value, a result, or both. result defaults to 1, and a value is only allowed with
// result 1. So {"result": 3} gives an empty value with result 3, and {"u8": 5} gives one byte 0x05
// with result 1.
Param_answer read_param_answer(const Reader& r) {
    Param_answer a;
    const bool has_value = read_value(r, a.value);
    if (!has_value && !r.has(QStringLiteral("result")))
        r.fail(QString(), QStringLiteral("a value (hex, string, u8...) or a result is expected"));
    a.result = static_cast<uint8_t>(r.uint(QStringLiteral("result"), 0, 255, 1));
    if (has_value && a.result != 1)
        r.fail(QStringLiteral("result"), QStringLiteral("a value goes only with result 1"));
    return a;
}

Fault read_fault(const Reader& r) {
    // "stage" and "kind" are not checked for presence here; an absent one reads as an empty string
    // and fails its name match below.
    r.only({"stage", "kind", "value", "count", "mode", "at", "attempts", "hex", "type"});
    Fault f;
    f.stage = read_stage(r, QStringLiteral("stage"));
    const QString kind = r.string(QStringLiteral("kind"));
    bool known = false;
    // The loop runs to the end even after a match; names are distinct, so at most one index
    // matches.
    for (int i = 0; i < fault_kind_count; ++i) {
        if (kind == QLatin1String(fault_kind_name(static_cast<Fault_kind>(i)))) {
            f.kind = static_cast<Fault_kind>(i);
            known = true;
        }
    }
    if (!known)
        r.fail(QStringLiteral("kind"),
               QStringLiteral("one of drop, silent, bad_crc, notify, code, payload is expected"));
    // value (the code to answer with) is required for kind code and rejected for every other kind.
    if (f.kind == Fault_kind::code) {
        if (!r.has(QStringLiteral("value")))
            r.fail(QStringLiteral("value"), QStringLiteral("the code to answer with is required"));
        f.value = static_cast<uint8_t>(r.uint(QStringLiteral("value"), 0, 255, 0));
    } else if (r.has(QStringLiteral("value"))) {
        r.fail(QStringLiteral("value"), QStringLiteral("only a fault of kind code has a value"));
    }
    if (f.kind == Fault_kind::notify) {
        // count is limited to 1..10 and defaults to 1. mode chooses whether the notifications come
        // before the real answer or replace it.
        f.notify_count = static_cast<uint8_t>(r.uint(QStringLiteral("count"), 1, 10, 1));
        const QString mode = r.string(QStringLiteral("mode"), QStringLiteral("before"));
        if (mode != QLatin1String("before") && mode != QLatin1String("instead"))
            r.fail(QStringLiteral("mode"), QStringLiteral("before or instead is expected"));
        f.instead = mode == QLatin1String("instead");
    } else if (r.has(QStringLiteral("count")) || r.has(QStringLiteral("mode"))) {
        r.fail(r.has(QStringLiteral("count")) ? QStringLiteral("count") : QStringLiteral("mode"),
               QStringLiteral("only a fault of kind notify has a count and a mode"));
    }
    if (f.kind == Fault_kind::payload) {
        if (!r.has(QStringLiteral("hex")))
            r.fail(QStringLiteral("hex"), QStringLiteral("the answer's payload is required"));
        f.payload = r.hex(QStringLiteral("hex"), r.value(QStringLiteral("hex")));
        if (f.payload.size() > 65535)
            r.fail(QStringLiteral("hex"), QStringLiteral("at most 65535 bytes"));
        // Without "type", answer_type keeps the default that Fault gives it.
        if (r.has(QStringLiteral("type")))
            f.answer_type = static_cast<int>(r.uint(QStringLiteral("type"), 0, 255, 0));
    } else if (r.has(QStringLiteral("hex")) || r.has(QStringLiteral("type"))) {
        r.fail(r.has(QStringLiteral("hex")) ? QStringLiteral("hex") : QStringLiteral("type"),
               QStringLiteral("only a fault of kind payload has hex and type"));
    }
    const QString at = r.string(QStringLiteral("at"), QStringLiteral("answer"));
    if (at != QLatin1String("answer") && at != QLatin1String("header"))
        r.fail(QStringLiteral("at"), QStringLiteral("answer or header is expected"));
    f.at_header = at == QLatin1String("header");
    // Header placement is only accepted for drop and notify at the file stage; every other
    // combination is rejected.
    if (f.at_header &&
        (f.stage != Stage::file || (f.kind != Fault_kind::drop && f.kind != Fault_kind::notify)))
        r.fail(QStringLiteral("at"),
               QStringLiteral("\"header\" applies only to drop and notify at the file stage"));
    // An absent key leaves 0, while an explicit value must be at least 1.
    f.attempts = static_cast<uint32_t>(r.uint(QStringLiteral("attempts"), 1, 0xFFFFFFFFu, 0));
    return f;
}

// The keys a behaviour may carry, shared by a mix's base object and by unknown_devices. Device
// entries and mix choices spell out their own lists, which add range keys or "weight".
const std::initializer_list<const char*> behaviour_keys = {
    "label", "pin",      "link",   "pin_status", "command", "params", "unknown_param",
    "file",  "delay_ms", "faults", "model",      "version", "install"};

// Reads only the keys it knows and does no unknown-key check; every caller runs Reader::only
// before calling it. Keys that are absent keep Behaviour's defaults.
Behaviour read_behaviour(const Reader& r) {
    Behaviour b;
    b.label = r.string(QStringLiteral("label"));
    if (r.has(QStringLiteral("pin"))) {
        const QString pin = r.string(QStringLiteral("pin"));
        if (pin.size() > 16)
            r.fail(QStringLiteral("pin"), QStringLiteral("a PIN has at most 16 characters"));
        for (QChar c : pin)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                r.fail(QStringLiteral("pin"), QStringLiteral("a PIN is printable ASCII"));
        // Giving a PIN, even an empty one, switches off acceptance of any PIN.
        b.any_pin = false;
        b.pin = pin.toLatin1();
    }
    b.link_code = static_cast<uint8_t>(r.uint(QStringLiteral("link"), 0, 255, 0));
    if (r.has(QStringLiteral("pin_status")))
        b.pin_status = static_cast<int16_t>(r.uint(QStringLiteral("pin_status"), 0, 255, 0));
    if (r.has(QStringLiteral("command"))) {
        Reader c(r.object(QStringLiteral("command")), r.sub(QStringLiteral("command")));
        c.only({"result", "args"});
        b.command_result = static_cast<uint8_t>(c.uint(QStringLiteral("result"), 0, 255, 1));
        if (c.has(QStringLiteral("args")))
            b.command_args = c.hex(QStringLiteral("args"), c.value(QStringLiteral("args")));
        // Checked even when "args" is absent; the empty default passes.
        if (b.command_args.size() > 255)
            c.fail(QStringLiteral("args"), QStringLiteral("at most 255 bytes"));
    }
    if (r.has(QStringLiteral("params"))) {
        const QJsonArray list = r.array(QStringLiteral("params"));
        for (int i = 0; i < list.size(); ++i) {
            const QString path = item_path(r.sub(QStringLiteral("params")), i);
            if (!list[i].isObject())
                throw Parse_error{path % QLatin1String(": an object is expected")};
            Reader p(list[i].toObject(), path);
            p.only({"id", "subid", "result", "hex", "string", "u8", "u16", "u32", "u64", "i8", "i16", "i32",
                    "i64", "float", "double", "bool"});
            if (!p.has(QStringLiteral("id")))
                p.fail(QStringLiteral("id"), QStringLiteral("required"));
            const uint32_t id = static_cast<uint32_t>(p.uint(QStringLiteral("id"), 0, 0xFFFF, 0));
            const uint32_t subid = static_cast<uint32_t>(p.uint(QStringLiteral("subid"), 0, 0xFFFF, 0));
            // Key is id in the high 16 bits and subid in the low 16: id 3 with subid 2 gives
            // 0x00030002. A repeated id/subid pair replaces the earlier answer.
            b.params.insert(id << 16 | subid, read_param_answer(p));
        }
    }
    if (r.has(QStringLiteral("unknown_param"))) {
        Reader u(r.object(QStringLiteral("unknown_param")), r.sub(QStringLiteral("unknown_param")));
        u.only({"result", "hex", "string", "u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64", "float",
                "double", "bool"});
        b.unknown_param = read_param_answer(u);
    }
    if (r.has(QStringLiteral("file"))) {
        Reader f(r.object(QStringLiteral("file")), r.sub(QStringLiteral("file")));
        f.only({"result", "name"});
        b.file_result = static_cast<uint8_t>(f.uint(QStringLiteral("result"), 0, 255, 0));
        if (f.has(QStringLiteral("name"))) {
            const QByteArray name = f.string(QStringLiteral("name")).toUtf8();
            if (name.size() > 10)
                f.fail(QStringLiteral("name"), QStringLiteral("a device file name has at most 10 bytes"));
            b.echo_name = false;
            // The name is padded with zero bytes to exactly 10, so "LOG" is sent as the 3 bytes
            // followed by 7 zeros.
            b.file_name = name + QByteArray(10 - name.size(), '\0');
        }
    }
    if (r.has(QStringLiteral("delay_ms"))) {
        const QJsonValue v = r.value(QStringLiteral("delay_ms"));
        // An object sets each stage on its own, and missing stages stay 0. A plain number sets
        // every stage to that value. The limit is one day in milliseconds.
        if (v.isObject()) {
            Reader d(v.toObject(), r.sub(QStringLiteral("delay_ms")));
            d.only({"link", "pin", "command", "read", "file"});
            for (int i = 0; i < stage_count; ++i)
                b.delay_ms[i] = static_cast<uint32_t>(
                    d.uint(QLatin1String(stage_name(static_cast<Stage>(i))), 0, 86400000, 0));
        } else {
            b.delay_ms.fill(static_cast<uint32_t>(r.uint(QStringLiteral("delay_ms"), 0, 86400000, 0)));
        }
    }
    if (r.has(QStringLiteral("faults"))) {
        const QJsonArray list = r.array(QStringLiteral("faults"));
        for (int i = 0; i < list.size(); ++i) {
            const QString path = item_path(r.sub(QStringLiteral("faults")), i);
            if (!list[i].isObject())
                throw Parse_error{path % QLatin1String(": an object is expected")};
            // Faults are kept in the order written.
            b.faults.push_back(read_fault(Reader(list[i].toObject(), path)));
        }
    }
    // The tracker's model and main firmware version answer sensors 1 and 2 (over "params").
    if (r.has(QStringLiteral("model")))
        b.params.insert(
            1u << 16,
            Param_answer{1, QByteArray(1, static_cast<char>(r.uint(QStringLiteral("model"), 0, 255, 0)))});
    if (r.has(QStringLiteral("version"))) {
        const QByteArray version = r.string(QStringLiteral("version")).toUtf8();
        // Stored as the answer for id 2, subid 0, likewise overriding "params".
        if (version.isEmpty() || version.size() > 200)
            r.fail(QStringLiteral("version"), QStringLiteral("a version of 1 to 200 bytes is expected"));
        b.params.insert(2u << 16, Param_answer{1, version});
    }
    if (r.has(QStringLiteral("install"))) {
        const QString fate = r.string(QStringLiteral("install"));
        if (fate == QLatin1String("normal"))
            b.install = Install_fate::normal;
        else if (fate == QLatin1String("never_return"))
            b.install = Install_fate::never_return;
        else if (fate == QLatin1String("revert"))
            b.install = Install_fate::revert;
        else
            r.fail(QStringLiteral("install"),
                   QStringLiteral("one of normal, never_return, revert is expected"));
    }
    return b;
}

// An absent key counts as share 0; a present one must be a number in 0..1.
double share(const Reader& r, const QString& key) {
    if (!r.has(key))
        return 0;
    const QJsonValue v = r.value(key);
    if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 1)
        r.fail(key, QStringLiteral("a share in 0...1 is expected"));
    return v.toDouble();
}

// Each key of "firmwares" is a CRC-32 written in hex, and its value is the version string reported
// for that firmware.
void read_installation(const Reader& r, Installation& in) {
    r.only({"firmwares", "install_seconds", "never_return", "revert", "seed"});
    if (r.has(QStringLiteral("firmwares"))) {
        const Reader f(r.object(QStringLiteral("firmwares")), r.sub(QStringLiteral("firmwares")));
        for (auto it = f.obj.constBegin(); it != f.obj.constEnd(); ++it) {
            // The key text itself is parsed as hex, so separators are allowed in it as well.
            const QByteArray crc = f.hex(it.key(), QJsonValue(it.key()));
            if (crc.size() != 4)
                f.fail(it.key(), QStringLiteral("a CRC-32 of 8 hexadecimal digits is expected"));
            const QByteArray version = f.string(it.key()).toUtf8();
            if (version.isEmpty() || version.size() > 200)
                f.fail(it.key(), QStringLiteral("a version of 1 to 200 bytes is expected"));
            // The digits are read big-endian, so the key "0011AABB" is stored as 0x0011AABB.
            in.firmwares.insert(qFromBigEndian<quint32>(crc.constData()), version);
        }
    }
    if (r.has(QStringLiteral("install_seconds"))) {
        const QJsonValue v = r.value(QStringLiteral("install_seconds"));
        if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 86400)
            r.fail(QStringLiteral("install_seconds"),
                   QStringLiteral("a number of seconds in 0...86400 is expected"));
        // Fractional seconds are allowed.
        in.install_seconds = v.toDouble();
    }
    in.never_return = share(r, QStringLiteral("never_return"));
    in.revert = share(r, QStringLiteral("revert"));
    // Both shares are cut from one [0, 1) draw in install_fate, so together they must fit in 1.
    // The error is reported against "revert".
    if (in.never_return + in.revert > 1)
        r.fail(QStringLiteral("revert"), QStringLiteral("never_return and revert add up to more than 1"));
    in.seed = r.uint(QStringLiteral("seed"), 0, 1ULL << 53, 1);
}

// The IMEI range of a device entry: "imei", or "first" with "last" or "count".
void read_range(const Reader& r, uint64_t& first, uint64_t& last) {
    if (r.has(QStringLiteral("imei"))) {
        if (r.has(QStringLiteral("first")) || r.has(QStringLiteral("last")) || r.has(QStringLiteral("count")))
            r.fail(QStringLiteral("imei"), QStringLiteral("give either imei or first with last or count"));
        // A single IMEI gives a one-element range with first == last.
        first = last = r.imei(QStringLiteral("imei"));
        return;
    }
    if (!r.has(QStringLiteral("first")))
        r.fail(QString(), QStringLiteral("imei, or first with last or count, is required"));
    first = r.imei(QStringLiteral("first"));
    if (r.has(QStringLiteral("last")) == r.has(QStringLiteral("count")))
        r.fail(QStringLiteral("first"), QStringLiteral("give exactly one of last and count"));
    if (r.has(QStringLiteral("last"))) {
        last = r.imei(QStringLiteral("last"));
        if (last < first)
            r.fail(QStringLiteral("last"), QStringLiteral("the last IMEI is below the first"));
    } else {
        // The maximum keeps last within max_imei. first = 10 with count = 5 gives last = 14.
        const uint64_t count = r.uint(QStringLiteral("count"), 1, max_imei + 1 - first, 1);
        last = first + count - 1;
    }
}

// Entries without "mix" add one behaviour: a lone "imei" registers it in singles, where a repeated
// IMEI replaces the earlier entry, and first/last/count append a Population, which behaviour_of
// lets override earlier ranges. Entries with "mix" add one behaviour per choice plus a Mix, and a
// Population that points to the mix.
void read_device_entry(const Reader& r, Server_scenario& s) {
    uint64_t first = 0, last = 0;
    if (!r.has(QStringLiteral("mix"))) {
        std::initializer_list<const char*> keys = {
            "imei",     "first",      "last",    "count",   "label",         "pin",
            "link",     "pin_status", "command", "params",  "unknown_param", "file",
            "delay_ms", "faults",     "model",   "version", "install"};
        r.only(keys);
        read_range(r, first, last);
        s.behaviours.push_back(read_behaviour(r));
        const int index = static_cast<int>(s.behaviours.size()) - 1;
        if (r.has(QStringLiteral("imei")))
            s.singles.insert(first, index);
        else
            s.ranges.push_back(Population{first, last, index, -1});
        return;
    }
    read_range(r, first, last);
    // read_range has already accepted a lone "imei", so a mix given one IMEI is rejected here.
    if (r.has(QStringLiteral("imei")))
        r.fail(QStringLiteral("imei"), QStringLiteral("a mix covers a range: give first with last or count"));
    // Keys beside the range and the mix are the base every choice starts from.
    QJsonObject base = r.obj;
    for (const char* k : {"first", "last", "count", "mix"})
        base.remove(QLatin1String(k));
    // Rejects keys that are neither range, mix nor behaviour keys before any choice is read.
    Reader(base, r.where).only(behaviour_keys);

    Reader m(r.object(QStringLiteral("mix")), r.sub(QStringLiteral("mix")));
    m.only({"seed", "choices"});
    Mix mix;
    mix.first = first;
    mix.last = last;
    mix.seed = m.uint(QStringLiteral("seed"), 0, 1ULL << 53, 1);
    const QJsonArray choices = m.array(QStringLiteral("choices"));
    if (choices.isEmpty())
        m.fail(QStringLiteral("choices"), QStringLiteral("at least one choice is required"));
    for (int i = 0; i < choices.size(); ++i) {
        const QString path = item_path(m.sub(QStringLiteral("choices")), i);
        if (!choices[i].isObject())
            throw Parse_error{path % QLatin1String(": an object is expected")};
        const QJsonObject choice = choices[i].toObject();
        Reader c(choice, path);
        QJsonObject merged = base;
        // A choice key replaces the base key whole: a choice's "params" array replaces the base's
        // array rather than adding to it.
        for (auto it = choice.constBegin(); it != choice.constEnd(); ++it)
            if (it.key() != QLatin1String("weight"))
                merged.insert(it.key(), it.value());
        Reader(choice, path)
            .only({"weight", "label", "pin", "link", "pin_status", "command", "params", "unknown_param",
                   "file", "delay_ms", "faults", "model", "version", "install"});
        if (!c.has(QStringLiteral("weight")))
            c.fail(QStringLiteral("weight"), QStringLiteral("required"));
        // A weight of 0 is allowed; Mix::pick never selects such a choice.
        const uint32_t weight = static_cast<uint32_t>(c.uint(QStringLiteral("weight"), 0, 1000000000, 0));
        Behaviour b = read_behaviour(Reader(merged, path));
        // Applies even when the base has a label, so an unlabeled choice at index 2 is always
        // named "choice2".
        if (!choice.contains(QStringLiteral("label")))
            b.label = QStringLiteral("choice%1").arg(i);
        s.behaviours.push_back(b);
        mix.behaviours.push_back(static_cast<int>(s.behaviours.size()) - 1);
        mix.weights.push_back(weight);
        mix.total += weight;
        // cumulative holds the running totals, e.g. weights 1, 0, 3 give {1, 1, 4}, which
        // Mix::pick searches.
        mix.cumulative.push_back(mix.total);
    }
    if (mix.total == 0)
        m.fail(QStringLiteral("choices"), QStringLiteral("the weights add up to 0"));
    s.mixes.push_back(mix);
    s.ranges.push_back(Population{first, last, -1, static_cast<int>(s.mixes.size()) - 1});
}

// The filtered list is made once, when the server is set up.
constexpr uint64_t max_kept_online_only = 100000;

// Leaves out of the list the devices whose behaviour answers the link with "offline".
void keep_online_only(Server_scenario& s) {
    Enumeration& e = s.enumeration;
    std::vector<Enum_device> kept;
    for (uint64_t i = 0; i < e.size(); ++i) {
        Enum_device d = e.at(i);
        // Link code 2 is the value read_server gives unknown devices by default; devices answering
        // it are dropped.
        if (s.behaviours[static_cast<size_t>(s.behaviour_of(d.imei))].link_code != 2)
            kept.push_back(std::move(d));
    }
    // The list becomes explicit. Setting generated to 0 makes at() use the kept devices from now
    // on.
    e.devices = std::move(kept);
    e.generated = 0;
}

// A list is either given as "devices" or generated from count/endless, first and the name pattern.
// Mixing the two forms, or count with endless, fails.
void read_enumeration(const Reader& r, Enumeration& e) {
    r.only({"devices", "count", "endless", "first", "name", "delay_ms", "fault", "online_only"});
    if (r.has(QStringLiteral("endless")) && r.has(QStringLiteral("count")))
        r.fail(QStringLiteral("count"), QStringLiteral("give either count or endless"));
    if (r.has(QStringLiteral("devices"))) {
        if (r.has(QStringLiteral("count")))
            r.fail(QStringLiteral("count"), QStringLiteral("give either devices or count"));
        if (r.has(QStringLiteral("endless")))
            r.fail(QStringLiteral("endless"), QStringLiteral("give either devices or endless"));
        const QJsonArray list = r.array(QStringLiteral("devices"));
        for (int i = 0; i < list.size(); ++i) {
            const QString path = item_path(r.sub(QStringLiteral("devices")), i);
            if (!list[i].isObject())
                throw Parse_error{path % QLatin1String(": an object is expected")};
            Reader d(list[i].toObject(), path);
            d.only({"imei", "name"});
            if (!d.has(QStringLiteral("imei")))
                d.fail(QStringLiteral("imei"), QStringLiteral("required"));
            Enum_device dev;
            dev.imei = d.imei(QStringLiteral("imei"));
            dev.name = d.string(QStringLiteral("name")).toUtf8();
            if (dev.name.size() > 40)
                d.fail(QStringLiteral("name"), QStringLiteral("a device name has at most 40 UTF-8 bytes"));
            e.devices.push_back(dev);
        }
    } else {
        // count 0 with endless false leaves an empty generated list.
        e.generated = r.uint(QStringLiteral("count"), 0, max_imei + 1, 0);
        e.endless = r.boolean(QStringLiteral("endless"), false);
        if (r.has(QStringLiteral("first")))
            e.first = r.imei(QStringLiteral("first"));
        e.name_pattern = r.string(QStringLiteral("name"), e.name_pattern);
    }
    e.delay_ms = static_cast<uint32_t>(r.uint(QStringLiteral("delay_ms"), 0, 86400000, 0));
    e.online_only = r.boolean(QStringLiteral("online_only"), false);
    // online_only expands every device during setup, so it needs a finite list of at most
    // max_kept_online_only entries.
    if (e.online_only && (e.endless || e.generated > max_kept_online_only))
        r.fail(QStringLiteral("online_only"), QStringLiteral("a list of at most 100000 devices is expected"));
    if (r.has(QStringLiteral("fault"))) {
        Reader f(r.object(QStringLiteral("fault")), r.sub(QStringLiteral("fault")));
        f.only({"message", "kind"});
        e.fault_message = static_cast<uint32_t>(f.uint(QStringLiteral("message"), 1, 10000, 1));
        static const char* const kinds[] = {"bad_crc", "drop", "wrong_type", "bad_count", "bad_length"};
        const QString kind = f.string(QStringLiteral("kind"));
        for (int i = 0; i < 5; ++i)
            if (kind == QLatin1String(kinds[i]))
                e.fault = static_cast<Enum_fault_kind>(i + 1);
        if (e.fault == Enum_fault_kind::none)
            f.fail(QStringLiteral("kind"),
                   QStringLiteral("one of bad_crc, drop, wrong_type, bad_count, bad_length is expected"));
    }
}

void read_login(const Reader& r, Login& l) {
    r.only({"username", "password", "salt", "result", "form", "close_on_refusal"});
    // Login is switched on as soon as a "login" object is present.
    l.enabled = true;
    l.username = r.string(QStringLiteral("username"));
    if (l.username.isEmpty())
        r.fail(QStringLiteral("username"), QStringLiteral("a non-empty login name is required"));
    // The password may be empty or absent.
    l.password = r.string(QStringLiteral("password"));
    if (r.has(QStringLiteral("salt"))) {
        l.salt = r.hex(QStringLiteral("salt"), r.value(QStringLiteral("salt")));
        if (l.salt.size() != 8)
            r.fail(QStringLiteral("salt"), QStringLiteral("8 bytes (16 hexadecimal digits) are expected"));
    }
    if (r.has(QStringLiteral("result")))
        l.result = static_cast<int>(r.uint(QStringLiteral("result"), 0, 255, 0));
    static const char* const forms[] = {"normal",          "direct_result", "long_salt",
                                        "salt_extra_byte", "wrong_step",    "silent"};
    const QString form = r.string(QStringLiteral("form"), QStringLiteral("normal"));
    bool known = false;
    // Form names map to Login_form by position in forms, so both orders must stay aligned.
    for (int i = 0; i < 6; ++i) {
        if (form == QLatin1String(forms[i])) {
            l.form = static_cast<Login_form>(i);
            known = true;
        }
    }
    if (!known)
        r.fail(QStringLiteral("form"),
               QStringLiteral("one of normal, direct_result, long_salt, salt_extra_byte, "
                              "wrong_step, silent is expected"));
    // Defaults to true when absent.
    l.close_on_refusal = r.boolean(QStringLiteral("close_on_refusal"), true);
}

void read_server(const Reader& r, Server_scenario& s, int index) {
    r.only({"name", "port", "unreachable", "close_first", "login", "ping", "enumeration", "max_file_size",
            "devices", "unknown_devices", "installation"});
    // The default is "server" followed by the array index, so servers[1] without a name becomes
    // "server1".
    s.name = r.string(QStringLiteral("name"), QStringLiteral("server%1").arg(index));
    s.port = static_cast<uint16_t>(r.uint(QStringLiteral("port"), 0, 65535, 0));
    s.unreachable = r.boolean(QStringLiteral("unreachable"), false);
    s.close_first = static_cast<uint32_t>(r.uint(QStringLiteral("close_first"), 0, 0xFFFFFFFFu, 0));
    if (r.has(QStringLiteral("login")))
        read_login(Reader(r.object(QStringLiteral("login")), r.sub(QStringLiteral("login"))), s.login);
    if (r.has(QStringLiteral("ping"))) {
        Reader p(r.object(QStringLiteral("ping")), r.sub(QStringLiteral("ping")));
        p.only({"interval_ms", "timeout_ms", "payload"});
        if (!p.has(QStringLiteral("interval_ms")))
            p.fail(QStringLiteral("interval_ms"), QStringLiteral("required"));
        // interval_ms is required and timeout_ms defaults to 10000; both lie between 1 ms and one
        // day.
        s.ping_interval_ms = static_cast<uint32_t>(p.uint(QStringLiteral("interval_ms"), 1, 86400000, 0));
        s.ping_timeout_ms = static_cast<uint32_t>(p.uint(QStringLiteral("timeout_ms"), 1, 86400000, 10000));
        if (p.has(QStringLiteral("payload")))
            s.ping_payload = p.hex(QStringLiteral("payload"), p.value(QStringLiteral("payload")));
        if (s.ping_payload.size() > 65535)
            p.fail(QStringLiteral("payload"), QStringLiteral("at most 65535 bytes"));
    }
    if (r.has(QStringLiteral("enumeration")))
        read_enumeration(
            Reader(r.object(QStringLiteral("enumeration")), r.sub(QStringLiteral("enumeration"))),
            s.enumeration);
    s.max_file_size =
        static_cast<uint32_t>(r.uint(QStringLiteral("max_file_size"), 0, 0xFFFFFFFFu, s.max_file_size));
    if (r.has(QStringLiteral("installation")))
        read_installation(
            Reader(r.object(QStringLiteral("installation")), r.sub(QStringLiteral("installation"))),
            s.installation);

    // The unknown-device behaviour answers the link with code 2 unless unknown_devices gives
    // "link" itself.
    Behaviour unknown;
    unknown.link_code = 2;
    if (r.has(QStringLiteral("unknown_devices"))) {
        Reader u(r.object(QStringLiteral("unknown_devices")), r.sub(QStringLiteral("unknown_devices")));
        u.only(behaviour_keys);
        unknown = read_behaviour(u);
        // read_behaviour sets link_code to 0 when "link" is absent, so code 2 is restored here.
        if (!u.has(QStringLiteral("link")))
            unknown.link_code = 2;
    }
    if (unknown.label.isEmpty())
        unknown.label = QStringLiteral("unknown");
    // Pushed before any device entry so it sits at index 0, which is what unknown_behaviour points
    // to.
    s.behaviours.push_back(unknown);
    s.unknown_behaviour = 0;

    if (r.has(QStringLiteral("devices"))) {
        const QJsonArray list = r.array(QStringLiteral("devices"));
        for (int i = 0; i < list.size(); ++i) {
            const QString path = item_path(r.sub(QStringLiteral("devices")), i);
            if (!list[i].isObject())
                throw Parse_error{path % QLatin1String(": an object is expected")};
            read_device_entry(Reader(list[i].toObject(), path), s);
        }
    }
    // Runs last, after all device entries exist, so the filter sees each device's final behaviour.
    if (s.enumeration.online_only)
        keep_online_only(s);
}

} // namespace

// Builds into a local Scenario and moves it into out only on success, so out is untouched when an
// error is returned. The first failure stops the parse, and its path-qualified message goes to
// error.
bool parse_scenario(const QJsonObject& json, Scenario& out, QString& error) {
    try {
        Reader r(json, QString());
        r.only({"host", "seed", "max_violations_listed", "servers"});
        Scenario s;
        s.host = r.string(QStringLiteral("host"), s.host);
        s.seed = r.uint(QStringLiteral("seed"), 0, 1ULL << 53, 1);
        s.max_violations_listed =
            static_cast<uint32_t>(r.uint(QStringLiteral("max_violations_listed"), 0, 10000000, 1000));
        if (!r.has(QStringLiteral("servers")))
            r.fail(QStringLiteral("servers"), QStringLiteral("required"));
        const QJsonArray servers = r.array(QStringLiteral("servers"));
        if (servers.isEmpty())
            r.fail(QStringLiteral("servers"), QStringLiteral("at least one server is required"));
        QSet<QString> names;
        for (int i = 0; i < servers.size(); ++i) {
            const QString path = item_path(QStringLiteral("servers"), i);
            if (!servers[i].isObject())
                throw Parse_error{path % QLatin1String(": an object is expected")};
            s.servers.emplace_back();
            read_server(Reader(servers[i].toObject(), path), s.servers.back(), i);
            // Checked after read_server, so default names clash too: an explicit "server1" at
            // index 0 collides with an unnamed servers[1].
            if (names.contains(s.servers.back().name))
                throw Parse_error{path % QLatin1String(".name: the name is already used")};
            names.insert(s.servers.back().name);
        }
        out = std::move(s);
        return true;
    } catch (const Parse_error& e) {
        error = e.text;
        return false;
    }
}

bool parse_scenario(const QByteArray& json, Scenario& out, QString& error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // JSON syntax errors are reported with the byte offset given by the Qt parser.
    if (pe.error != QJsonParseError::NoError) {
        error = QStringLiteral("JSON error at offset %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    // Valid JSON whose root is an array or scalar is rejected before any field is read.
    if (!doc.isObject()) {
        error = QStringLiteral("the scenario must be a JSON object");
        return false;
    }
    return parse_scenario(doc.object(), out, error);
}

} // namespace sim
