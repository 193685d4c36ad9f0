/*
 * Writes and reads run journals, files of one JSON record per line giving a run's start
 * (operation, file, configuration fingerprint, shard, safety, waves), each device's outcome, the
 * end of each wave, each resume and the run's end. Journal_writer takes an exclusive flock on the
 * file, writes the start or resume record durably before the run goes on, and then starts a thread
 * that formats the outcomes queued by outcome() and appends them at least every half second with
 * fdatasync; finish() stops that thread and appends the end record. read_journal feeds the lines
 * to Journal_scan, which builds Journal_contents and tolerates a torn last line.
 * remaining_devices, Journal_folder::interrupted and journal_mismatch use those contents to choose
 * which journal a run may resume and which devices it still has to do.
 */
#include "operations/journal.h"

#include "app/err.h"
#include "app/log.h"
#include "config/config.h"
#include "operations/action.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

QString tr_journal(const char* text) {
    return QCoreApplication::translate("journal", text);
}

// Qt::UTC makes the text end in "Z", with milliseconds: 0 gives "1970-01-01T00:00:00.000Z".
// Readers parse it back with Qt::ISODateWithMs.
QString time_text(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A JSON string, quoted; the text is UTF-8 already or made so here.
void put_string(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    while (p < end) {
        const char* plain = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        out.append(plain, int(p - plain));
        if (p == end)
            break;
        const auto u = static_cast<unsigned char>(*p++);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else {
            static const char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
            out.append(escaped, 6);
        }
    }
    out += '"';
}

// Eight lower-case hex digits, zero-padded: 0x1a2b gives "00001a2b". read_start_record reads it
// back with base 16.
QString crc_text(uint32_t crc) {
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

// Exactly 15 ASCII digits. This check is what lets read_device_record call toULongLong on the text
// without any other test.
bool is_imei_text(const QString& s) {
    if (s.size() != 15)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The inverse of outcome_key over the classes listed here. Any other text gives none, and
// read_device_record counts that record as damaged.
Outcome outcome_from_key(const QString& key) {
    for (Outcome o : {Outcome::succeeded, Outcome::refused, Outcome::not_reached, Outcome::cancelled,
                      Outcome::skipped, Outcome::unverified, Outcome::awaiting})
        if (key == outcome_key(o))
            return o;
    return Outcome::none;
}

// A device record's fields, checked; false when the record is damaged.
bool read_device_record(const QJsonObject& o, QString& key, Journal_outcome& out) {
    const QString server = o.value(QLatin1String("server")).toString();
    const QString imei = o.value(QLatin1String("imei")).toString();
    // The last colon splits "address:port", so the address itself may hold colons. colon > 0 also
    // demands a non-empty address.
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    bool port_ok = false;
    const uint port = colon > 0 ? server.mid(colon + 1).toUInt(&port_ok) : 0;
    // The port text must parse and fit 16 bits: "host:70000" is refused. The text field must be a
    // JSON string, although it may be empty.
    if (!port_ok || port > 65535 || !is_imei_text(imei) || !o.value(QLatin1String("text")).isString())
        return false;
    out.what = outcome_from_key(o.value(QLatin1String("class")).toString());
    if (out.what == Outcome::none)
        return false;
    out.text = o.value(QLatin1String("text")).toString();
    // Only an awaiting outcome keeps its time. An unreadable time falls back to now rather than
    // damaging the record.
    if (out.what == Outcome::awaiting) {
        const QDateTime t =
            QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        out.ms = t.isValid() ? t.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    }
    // values is optional. When it is present, every element must be a string; each one is decoded
    // from hex, which is how format() writes it.
    const QJsonValue values = o.value(QLatin1String("values"));
    if (!values.isUndefined()) {
        if (!values.isArray())
            return false;
        for (const QJsonValue v : values.toArray()) {
            if (!v.isString())
                return false;
            out.values << QByteArray::fromHex(v.toString().toLatin1());
        }
    }
    // The key is built by journal_device_key from the parsed parts, so it matches the lookup in
    // remaining_devices for the same server and IMEI.
    key = journal_device_key(server.left(colon), uint16_t(port), imei.toULongLong());
    return true;
}

// A whole number within [min, max]; anything else (a fraction, 1e300, a string) is not one.
bool json_integer(const QJsonValue& v, qint64 min, qint64 max, qint64& out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The negated range test also rejects NaN. It comes first, so the cast to qint64 below only
    // ever sees values in range. The second test rejects fractions: 2.5 casts to 2, and 2.0
    // differs from 2.5.
    if (!(d >= double(min) && d <= double(max)) || d != double(qint64(d)))
        return false;
    out = qint64(d);
    return true;
}

// The range check in json_integer keeps the value within int, so the narrowing below cannot
// overflow.
bool json_int(const QJsonValue& v, int min, int max, int& out) {
    qint64 n = 0;
    if (!json_integer(v, min, max, n))
        return false;
    out = int(n);
    return true;
}

// The largest size a double holds exactly: a file larger than any upload can be.
constexpr qint64 max_file_size = qint64(1) << 53;

// The waves of a start record; journals before waves have none.
bool read_waves(const QJsonObject& o, Journal_identity& id) {
    // Cleared first, so a start record without waves leaves the identity with no wave plan.
    id.waves = Wave_plan();
    const QJsonValue waves = o.value(QLatin1String("waves"));
    if (waves.isUndefined())
        return true;
    // toObject() of a value that is not an object gives an empty object. The isObject test in the
    // condition below then refuses that record.
    const QJsonObject w = waves.toObject();
    const Err_or<QVector<Campaign_safety::Amount>> sizes =
        Wave_plan::parse_sizes(w.value(QLatin1String("sizes")).toString());
    Wave_plan plan;
    qint64 seed = 0;
    // The seed must fit 32 bits unsigned and max_refused must lie in 0..100. All three fields are
    // required whenever "waves" is present.
    if (!waves.isObject() || !sizes || !json_integer(w.value(QLatin1String("seed")), 0, 0xffffffffLL, seed) ||
        !json_int(w.value(QLatin1String("max_refused")), 0, 100, plan.max_refused) ||
        !json_integer(w.value(QLatin1String("pause_s")), 0, std::numeric_limits<int>::max(), plan.pause_s))
        return false;
    plan.sizes = *sizes;
    plan.seed = uint32_t(seed);
    // start() always writes seed, max_refused and pause_s together, so a plan read back has all
    // three marked as set.
    plan.seed_set = plan.max_refused_set = plan.pause_set = true;
    id.waves = plan;
    return true;
}

bool read_start_record(const QJsonObject& o, Journal_identity& id) {
    const QJsonValue size = o.value(QLatin1String("size"));
    const QJsonValue version = o.value(QLatin1String("version"));
    int version_number = 0;
    // size is null for a run without a file, matching the nulls start() writes. version is
    // optional but must be a whole number of at least 1 when given.
    if (!o.value(QLatin1String("operation")).isString() || !o.value(QLatin1String("config")).isString() ||
        !(size.isNull() || size.isDouble()) ||
        !(version.isUndefined() || json_int(version, 1, std::numeric_limits<int>::max(), version_number)))
        return false;
    id.operation = o.value(QLatin1String("operation")).toString();
    id.file_name = o.value(QLatin1String("file")).toString();
    id.file_size = -1;
    // A file_size of -1 stands for "no file". Otherwise the size must be a whole number from 0 to
    // 2^53.
    if (!size.isNull() && !json_integer(size, 0, max_file_size, id.file_size))
        return false;
    bool ok = true;
    // When a size is present, a missing or non-hex crc32 leaves ok false, and the record counts as
    // damaged.
    id.file_crc = size.isNull() ? 0 : o.value(QLatin1String("crc32")).toString().toUInt(&ok, 16);
    if (!ok)
        return false;
    id.device_file = o.value(QLatin1String("device_file")).toString();
    id.sensors.clear();
    // Sensor names are kept in their order, because journal_mismatch compares the lists in order.
    // A missing array gives an empty list.
    for (const QJsonValue v : o.value(QLatin1String("sensors")).toArray())
        id.sensors << v.toString();
    id.fingerprint = o.value(QLatin1String("config")).toString();
    if (!json_int(o.value(QLatin1String("servers")), 0, max_devices, id.servers) ||
        !json_int(o.value(QLatin1String("devices")), 0, max_devices, id.devices))
        return false;
    // Journals written before shards were recorded have none.
    const QJsonValue shard = o.value(QLatin1String("shard"));
    if (!shard.isUndefined() && !shard.isString())
        return false;
    id.shard = shard.toString();
    if (!read_waves(o, id))
        return false;
    // safety is optional. Without it the identity carries none, and the record is still valid.
    id.safety.reset();
    const QJsonValue safety = o.value(QLatin1String("safety"));
    if (safety.isUndefined())
        return true;
    if (!safety.isObject())
        return false;
    const QJsonObject so = safety.toObject();
    Campaign_safety s;
    const QString pilot = so.value(QLatin1String("pilot")).toString();
    // An empty pilot text means an unset amount and is not parsed. Any other text must parse as an
    // amount.
    const Err_or<Campaign_safety::Amount> pilot_amount =
        pilot.isEmpty() ? Campaign_safety::Amount() : Campaign_safety::parse_amount(pilot);
    qint64 stop_after = 0;
    int rate = 0;
    // pilot must be a JSON string even when it is empty. Each number has its own bounds;
    // stop_when_refused alone admits -1.
    if (!so.value(QLatin1String("pilot")).isString() || !pilot_amount ||
        !json_int(so.value(QLatin1String("pilot_max_refused")), 0, 100, s.pilot_max_refused) ||
        !json_int(so.value(QLatin1String("stop_when_refused")), -1, 100, s.stop_when_refused) ||
        !json_integer(so.value(QLatin1String("stop_after")), 0, Campaign_safety::max_devices, stop_after) ||
        !json_int(so.value(QLatin1String("max_per_minute")), 0, Campaign_safety::max_rate, rate))
        return false;
    s.pilot = *pilot_amount;
    s.stop_after = stop_after;
    s.max_per_minute = rate;
    // pilot_max_refused counts as set only when a pilot is given. validate() then checks the
    // fields against each other.
    s.pilot_max_refused_set = s.pilot.is_set();
    if (!s.validate())
        return false;
    id.safety = s;
    return true;
}

// Who holds the flock of the open file fd, from /proc/locks; 0 when not known.
qint64 lock_holder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:131090 0 EOF"; a waiter's line has "->" after the number.
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(st.st_ino));
    for (;;) {
        const QByteArray line = locks.readLine();
        if (line.isEmpty())
            return 0;
        // simplified() collapses the runs of spaces, so fields split cleanly. A waiter's line has
        // "->" as its second field, so its f[1] is not FLOCK and the line is passed over.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "FLOCK" && f[5] == file) {
            bool ok = false;
            const qint64 pid = f[4].toLongLong(&ok);
            if (ok && pid > 0)
                return pid;
        }
    }
}

// The process is named only when lock_holder found a positive PID. Otherwise the message goes
// without it.
Err busy_error(const QString& path, qint64 holder) {
    if (holder > 0)
        return Err(
            tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» занят: по нему уже работает другой "
                                                    "процесс (PID %2). По одному журналу может работать "
                                                    "только один запуск."))
                .arg(path)
                .arg(holder));
    return Err(
        tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» занят: по нему уже работает другой процесс. "
                                                "По одному журналу может работать только один запуск."))
            .arg(path));
}

// Whether another process holds the journal at path now; holder: who, when known.
bool held_elsewhere(const QString& path, qint64* holder = nullptr) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and read-only access is enough for flock.
    // A path that cannot be opened counts as not held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK counts as held; other flock errors count as free. flock locks belong to
    // each open file description, so a journal this same process has locked through another
    // descriptor also reads as held. When the probe gets the lock, close() releases it again.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held && holder)
        *holder = lock_holder(fd);
    ::close(fd);
    return held;
}

// A collection's device records carry the values read.
bool is_collection(const QString& operation) {
    // An operation key the table does not know is neither a collection nor an upload, so its
    // records carry no values.
    const Operation* op = operation_by_journal_key(operation);
    return op && op->kind == Campaign_kind::collect;
}

bool is_upload(const QString& operation) {
    const Operation* op = operation_by_journal_key(operation);
    return op && is_upload_kind(op->kind);
}

// The decimal digits of v at p; returns the end.
char* put_decimal(char* p, uint64_t v) {
    // Twenty digits hold the largest uint64, 18446744073709551615. The do-while writes "0" for
    // zero. Digits are gathered in reverse and then copied out in order.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

QString stop_text() {
    return tr_journal(QT_TRANSLATE_NOOP("journal", "Работа остановлена: продолжение по неполному журналу "
                                                   "повторило бы уже выполненное."));
}

} // namespace

QString operation_key(const Action& action) {
    if (const Operation* op = action.operation())
        return QLatin1String(op->journal_key);
    // An action that is not in the operation table is keyed by its command code: code 7 gives
    // "command-7".
    return QStringLiteral("command-%1").arg(action.as_command()->code); // one the table does not name
}

QString config_fingerprint(const Config& config) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Server& s : config.servers()) {
        // Each server hashes as its address, a zero byte, its decimal port and a newline: "a" on
        // port 12 hashes as "a\0" then "12\n". The separators keep one address/port split from
        // matching another.
        hash.addData(s.address.toUtf8());
        hash.addData(QByteArray(QByteArray(1, '\0') + QByteArray::number(s.port) + '\n'));
    }
    // "server imei\n" for every device, hashed a few kilobytes at a time: a million devices
    // are hashed without a string each.
    char buffer[8192];
    size_t used = 0;
    for (const Device& d : config.devices()) {
        // The buffer is flushed when fewer than 64 bytes remain. One line takes at most 20+1+20+1
        // = 42 bytes, so it always fits. The fingerprint depends on the order of servers and
        // devices as well as their values.
        if (used > sizeof buffer - 64) {
            hash.addData(QByteArray::fromRawData(buffer, int(used)));
            used = 0;
        }
        char* p = put_decimal(buffer + used, d.server);
        *p++ = ' ';
        p = put_decimal(p, d.imei);
        *p++ = '\n';
        used = size_t(p - buffer);
    }
    hash.addData(QByteArray::fromRawData(buffer, int(used)));
    // The result is 64 hex characters of SHA-256. journal_mismatch compares it as text.
    return QString::fromLatin1(hash.result().toHex());
}

Journal_identity journal_identity(const Action& action, const Config& config, const QString& upload_file) {
    Journal_identity id;
    id.operation = operation_key(action);
    // Only an upload fills in the file's name, size, CRC and on-device name.
    if (const auto* upload = action.as_upload()) {
        id.file_name = upload_file;
        id.file_size = upload->buffer.bytes.size();
        id.file_crc = upload->buffer.crc;
        id.device_file = QString::fromLatin1(config.devfname_text());
    }
    // A collection's identity lists its parameter names in order. journal_mismatch refuses a
    // journal whose list differs in content or order.
    if (const auto* gather = action.as_collection())
        for (const auto& p : gather->params)
            id.sensors << p->name;
    id.fingerprint = config_fingerprint(config);
    id.servers = int(config.servers().size());
    id.devices = int(config.devices().size());
    return id;
}

QString journal_device_key(const QString& address, uint16_t port, uint64_t imei) {
    return address + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + imei_text(imei);
}

std::unique_ptr<Config> remaining_devices(const Config& config, const Journal_contents& contents) {
    std::vector<bool> keep(config.devices().size());
    for (size_t i = 0; i < keep.size(); ++i) {
        const Device& d = config.devices()[i];
        const Server& s = config.servers()[d.server];
        const auto it = contents.outcomes.constFind(journal_device_key(s.address, s.port, d.imei));
        // A skipped device is done as a succeeded one is: a resume does not touch it again.
        keep[i] = it == contents.outcomes.constEnd() ||
                  (it->what != Outcome::succeeded && it->what != Outcome::skipped);
    }
    // The device's index is recovered by pointer arithmetic. This holds only as long as
    // reduced_copy hands the predicate references into config.devices() itself.
    const Device* first = config.devices().data();
    return config.reduced_copy([&](const Device& d) { return bool(keep[size_t(&d - first)]); });
}

Journal_folder::Journal_folder(const QString& dir)
    : dir_(dir) {}

QString Journal_folder::default_dir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/journals");
}

// Only regular *.jsonl files are listed, newest modification time first.
QStringList Journal_folder::newest_first() const {
    QStringList out;
    const QFileInfoList files =
        QDir(dir_).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Time);
    for (const QFileInfo& f : files)
        out << f.absoluteFilePath();
    return out;
}

QString Journal_folder::new_journal() const {
    if (!QDir().mkpath(dir_))
        throw Err(
            tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось создать папку журналов «%1».")).arg(dir_));
    const QStringList old = newest_first();
    // Keeps the kept-1 newest journals and removes the older ones, which leaves kept with the new
    // one. For example, with kept = 10 and 12 old journals, i runs from 9 to 11 and removes three.
    // A journal still held by another process is never removed.
    for (int i = kept - 1; i < old.size(); ++i)
        if (!held_elsewhere(old[i])) // another window's run still writes it
            QFile::remove(old[i]);
    // The UTC stamp reaches milliseconds. If two journals are created in the same millisecond, the
    // suffixes -2, -3 and so on keep their names apart.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = dir_ + QStringLiteral("/run-") + stamp + QStringLiteral(".jsonl");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir_ + QStringLiteral("/run-") + stamp + QStringLiteral("-%1.jsonl").arg(n);
    return path;
}

std::optional<Journal_folder::Found> Journal_folder::interrupted(const Journal_identity& id) const {
    for (const QString& path : newest_first()) {
        if (held_elsewhere(path))
            continue; // its run goes on in another window
        // The first record tells whose journal it is; only that one is read in full.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Only the first line is parsed at this point. The journal is read in full only if its
        // start record matches the run.
        const QJsonObject first = QJsonDocument::fromJson(f.readLine()).object();
        Journal_identity its;
        if (first.value(QLatin1String("record")).toString() != QLatin1String("start") ||
            !read_start_record(first, its) || !journal_mismatch(path, its, id))
            continue;
        Journal_contents c = read_journal(path);
        if (!c.warning.isEmpty())
            log_msg(c.warning);
        // The newest matching journal decides. If it has ended, nothing is resumed, even when an
        // older one was interrupted.
        if (c.ended)
            return std::nullopt;
        return Found{path, std::move(c)};
    }
    return std::nullopt;
}

// Bytes with no newline that are a start record cut short before its newline count as empty, as
// does an empty file. "{\"rec" and "{\"record\":\"start\",\"version\":1" are both empty; a torn
// line of any other kind is not.
bool journal_bytes_empty(const QByteArray& bytes) {
    static const QByteArray start_opening = "{\"record\":\"start\"";
    return bytes.isEmpty() ||
           (!bytes.contains('\n') && (bytes.startsWith(start_opening) || start_opening.startsWith(bytes)));
}

void refuse_journal_in_use(const QString& path) {
    qint64 holder = 0;
    if (held_elsewhere(path, &holder))
        throw busy_error(path, holder);
}

QString journal_exists_text(const QString& path) {
    return tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» уже существует. Продолжите по нему "
                                                   "(--resume) или укажите другой файл."))
        .arg(path);
}

void check_journal_file(const QString& path) {
    struct stat st {};
    // A path that does not exist passes, and so does a regular file. Only an existing directory,
    // FIFO or device throws.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw Err(tr_journal(QT_TRANSLATE_NOOP("journal", "«%1» не обычный файл (папка, канал или устройство) и "
                                                      "не может быть журналом."))
                  .arg(path));
}

namespace {

// The bytes of a journal that has records.
QByteArray journal_bytes(const QString& path) {
    // The whole file is read at once. An unreadable file and one without a complete first record
    // both throw, each with its own message.
    check_journal_file(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось прочитать журнал «%1»: %2."))
                      .arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (journal_bytes_empty(bytes))
        throw Err(tr_journal(QT_TRANSLATE_NOOP("journal",
                                               "Журнал «%1» пуст: работа была прервана до того, как в него "
                                               "записалось её начало. Продолжать по нему нечего: начните "
                                               "работу заново с новым журналом (--journal)."))
                      .arg(path));
    return bytes;
}

// The records of a journal in their order, into its contents. A damaged line is a fault unless
// the record after it is a resume that names it as the torn last line of an earlier run.
class Journal_scan {
public:
    Journal_scan(const QString& path, Journal_contents& c)
        : path_(path)
        , c_(c) {}

    void line(const QByteArray& bytes, int number) {
        ++c_.lines;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        const QJsonObject o = doc.object();
        const QString record = o.value(QLatin1String("record")).toString();
        const bool parsed = error.error == QJsonParseError::NoError && doc.isObject();
        bool ok = false;
        if (parsed && record == QLatin1String("resume"))
            ok = resume(o, number);
        else if (pending_damage_)
            throw damaged(pending_damage_);
        else if (parsed && record == QLatin1String("start"))
            ok = start(o, number);
        else if (parsed && record == QLatin1String("device"))
            ok = device(o);
        else if (parsed && record == QLatin1String("end"))
            ok = end(o);
        else if (parsed && record == QLatin1String("wave"))
            ok = wave(o);
        if (!ok) {
            if (number == 1 || !started_)
                throw not_a_journal();
            pending_damage_ = number;
        }
    }

    // An unterminated last line may have been cut off mid-write, so it is skipped with a warning
    // instead of being parsed. Earlier damage that no resume has excused still throws.
    void torn_last_line(int number) {
        if (pending_damage_)
            throw damaged(pending_damage_);
        c_.torn_line = number;
        c_.warning =
            tr_journal(QT_TRANSLATE_NOOP("journal", "Последняя строка журнала «%1» (строка %2) оборвана при "
                                                    "записи и пропущена."))
                .arg(path_)
                .arg(number);
    }

    // Damage with no resume after it throws, and so does a file that never had a start record.
    void finish() {
        if (pending_damage_)
            throw damaged(pending_damage_);
        if (!started_)
            throw not_a_journal();
    }

private:
    // A resume that ended a torn line names it.
    bool resume(const QJsonObject& o, int number) {
        const QJsonValue torn_value = o.value(QLatin1String("torn_line"));
        const QJsonValue remaining = o.value(QLatin1String("remaining"));
        int torn = 0;
        int count = 0;
        const bool numbers_ok = (torn_value.isUndefined() || json_int(torn_value, 1, number - 1, torn)) &&
                                (remaining.isUndefined() || json_int(remaining, 0, max_devices, count));
        // Pending damage is excused only when the resume names that exact line. A resume without
        // torn_line has torn = 0 and excuses nothing.
        if (pending_damage_ && torn != pending_damage_)
            throw damaged(pending_damage_);
        if (!numbers_ok)
            throw damaged(number);
        // The resume reopens the run: a later end record closes it again. A resume before any
        // start returns false, and so counts as damaged.
        pending_damage_ = 0;
        c_.ended = false;
        c_.end_state.clear();
        return started_;
    }

    bool start(const QJsonObject& o, int number) {
        // Only the first start record is parsed, and a first start with bad fields throws at once
        // instead of waiting. A second start returns false, so it counts as damaged.
        if (!started_ && !read_start_record(o, c_.identity))
            throw damaged(number); // a start record with a field out of its range
        const bool first = !started_;
        started_ = true;
        c_.ended = false;
        return first;
    }

    // A later record of a device stands, unless the earlier one was a success.
    bool device(const QJsonObject& o) {
        QString key;
        Journal_outcome out;
        if (!started_ || !read_device_record(o, key, out))
            return false;
        auto it = c_.outcomes.find(key);
        // The first record of a device stands as it is. A later record replaces it only when the
        // earlier one was neither a success nor a skip. For example, refused, then succeeded, then
        // refused leaves the device succeeded and adds 1 to succeeded.
        if (it == c_.outcomes.end()) {
            c_.outcomes.insert(key, out);
            c_.succeeded += out.what == Outcome::succeeded;
        } else if (it->what != Outcome::succeeded && it->what != Outcome::skipped) {
            c_.succeeded += out.what == Outcome::succeeded;
            *it = out;
        }
        return true;
    }

    bool wave(const QJsonObject& o) {
        int number = 0;
        int of = 0;
        const QJsonValue passed = o.value(QLatin1String("passed"));
        const QDateTime time =
            QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        // of lies in 1..max_waves+1 and wave in 1..of. passed must be a JSON boolean and time a
        // valid ISO time, or the record is damaged.
        if (!started_ || !json_int(o.value(QLatin1String("of")), 1, Wave_plan::max_waves + 1, of) ||
            !json_int(o.value(QLatin1String("wave")), 1, of, number) || !passed.isBool() || !time.isValid())
            return false;
        // Only passed waves count, and the highest number wins. The >= lets a repeated record of
        // the same wave move wave_end_ms to its later time.
        if (passed.toBool() && number >= c_.waves_passed) {
            c_.waves_passed = number;
            c_.wave_end_ms = time.toMSecsSinceEpoch();
        }
        return true;
    }

    bool end(const QJsonObject& o) {
        // ended stays true only if no resume or start follows. Either of those clears it again.
        c_.ended = true;
        c_.end_state = o.value(QLatin1String("state")).toString();
        return started_;
    }

    Err damaged(int line) const {
        return Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» повреждён: строка %2 не читается. "
                                                           "Продолжение по нему невозможно."))
                       .arg(path_)
                       .arg(line));
    }

    Err not_a_journal() const {
        return Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Файл «%1» не является журналом: его "
                                                           "первая строка не запись о начале работы."))
                       .arg(path_));
    }

    const QString& path_;
    Journal_contents& c_;
    int pending_damage_ = 0; // a damaged line that a resume record may still name as torn
    bool started_ = false;
};

} // namespace

Journal_contents read_journal(const QString& path) {
    const QByteArray bytes = journal_bytes(path);
    Journal_contents c;
    // journal_bytes has already refused empty files, so bytes is not empty here.
    c.ends_in_newline = bytes.isEmpty() || bytes.endsWith('\n');
    QList<QByteArray> lines = bytes.split('\n');
    // split turns "A\nB\n" into A, B and an empty element, and the empty one is dropped.
    if (c.ends_in_newline)
        lines.removeLast(); // what follows the last "\n" is empty
    Journal_scan scan(path, c);
    for (int i = 0; i < lines.size(); ++i) {
        if (!c.ends_in_newline && i + 1 == lines.size()) {
            scan.torn_last_line(i + 1);
            break;
        }
        scan.line(lines[i], i + 1);
    }
    scan.finish();
    return c;
}

bool read_journal_start(const QByteArray& line, Journal_identity& id) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // A single line is a start record only if it parses as a JSON object whose record is "start"
    // and whose fields pass read_start_record.
    return error.error == QJsonParseError::NoError && doc.isObject() &&
           doc.object().value(QLatin1String("record")).toString() == QLatin1String("start") &&
           read_start_record(doc.object(), id);
}

Err_or<void> journal_mismatch(const QString& path, const Journal_identity& j, const Journal_identity& run) {
    // The checks go operation, file, on-device file name, sensors, shard, configuration, and the
    // first difference found is the one reported.
    if (j.operation != run.operation)
        return Err_or<void>::failure(
            tr_journal(QT_TRANSLATE_NOOP("journal",
                                         "Журнал «%1» записан для другой операции: %2, а запускается %3."))
                .arg(path, j.operation, run.operation));
    auto file_text = [](const Journal_identity& id) {
        return tr_journal(QT_TRANSLATE_NOOP("journal", "«%1» (%2 байт, CRC-32 %3)"))
            .arg(id.file_name)
            .arg(id.file_size)
            .arg(crc_text(id.file_crc));
    };
    // The file is compared by size and CRC only, so the same file under another name still
    // matches.
    if (j.file_size != run.file_size || j.file_crc != run.file_crc)
        return Err_or<void>::failure(
            tr_journal(
                QT_TRANSLATE_NOOP("journal", "Журнал «%1» записан для другого файла: %2, а закачивается %3."))
                .arg(path, file_text(j), file_text(run)));
    if (j.device_file != run.device_file)
        return Err_or<void>::failure(
            tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» записан для другого имени файла на "
                                                    "устройстве: %2, а сейчас %3."))
                .arg(path, j.device_file, run.device_file));
    if (j.sensors != run.sensors)
        return Err_or<void>::failure(
            tr_journal(
                QT_TRANSLATE_NOOP("journal", "Журнал «%1» записан для других датчиков: %2, а сейчас %3."))
                .arg(path, j.sensors.join(QStringLiteral(", ")), run.sensors.join(QStringLiteral(", "))));
    // Journals written before shards were recorded name none: their configuration decides.
    if (!j.shard.isEmpty() && j.shard != run.shard) {
        if (run.shard.isEmpty())
            return Err_or<void>::failure(
                tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» записан для части %2 конфигурации, а "
                                                        "запускается вся конфигурация. Продолжите с "
                                                        "--shard %2."))
                    .arg(path, j.shard));
        return Err_or<void>::failure(
            tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» записан для части %2 конфигурации, а "
                                                    "запускается часть %3."))
                .arg(path, j.shard, run.shard));
    }
    if (j.fingerprint != run.fingerprint)
        return Err_or<void>::failure(
            tr_journal(QT_TRANSLATE_NOOP("journal",
                                         "Журнал «%1» записан для другой конфигурации: в ней другие серверы "
                                         "или устройства (в журнале серверов %2, устройств %3; сейчас %4 и "
                                         "%5)."))
                .arg(path)
                .arg(j.servers)
                .arg(j.devices)
                .arg(run.servers)
                .arg(run.devices));
    return {};
}

Journal_writer::End journal_end(bool cancelled, bool stopped) {
    // stopped takes precedence over cancelled when both are set.
    if (stopped)
        return Journal_writer::End::stopped;
    return cancelled ? Journal_writer::End::cancelled : Journal_writer::End::finished;
}

Journal_writer::Journal_writer(const Config& config)
    : config_(&config) {}

Journal_writer::~Journal_writer() {
    // The thread's last pass writes what is still queued, but no end record is written here. A
    // journal whose writer is only destroyed therefore stays open for a resume.
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void Journal_writer::lock(const QString& path, bool create) {
    // A writer that already holds a file ignores further calls.
    if (fd_ >= 0)
        return;
    path_ = path;
    check_journal_file(path);
    // Appending only, with write(2) and fdatasync(2): a journal is never rewritten, so the
    // temporary-file-and-rename of every other file the program writes does not fit here.
    // O_NONBLOCK: a pipe put in its place since the check is not waited on.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(),
                          O_WRONLY | O_APPEND | (create ? O_CREAT : 0) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось открыть журнал «%1»: %2."))
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // fstat checks the object that was actually opened. When it is not a regular file,
    // check_journal_file is run again so that its clearer message is thrown if it applies;
    // otherwise the EINVAL text is used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        check_journal_file(path);
        throw Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось открыть журнал «%1»: %2."))
                      .arg(path, QString::fromLocal8Bit(std::strerror(EINVAL))));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Two runs on one journal would both do the whole fleet and mix their records.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        const qint64 holder = err == EWOULDBLOCK ? lock_holder(fd) : 0;
        ::close(fd);
        if (err != EWOULDBLOCK)
            throw Err(tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось открыть журнал «%1»: %2."))
                          .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        throw busy_error(path, holder);
    }
    fd_ = fd;
}

void Journal_writer::first_record(const QByteArray& line) {
    struct stat before {};
    // The size before the write is kept, so a failed write can be cut back to it.
    const bool sized = ::fstat(fd_, &before) == 0;
    const int err = write_durably(line);
    if (err == 0)
        return;
    // Nothing of this run reached a device: what it wrote of its record is taken back, so that
    // the journal is as it was (a new one empty). Not in a file that left the journal's name.
    if (err > 0 && sized && ::ftruncate(fd_, before.st_size) == 0)
        ::fdatasync(fd_);
    ::close(fd_);
    // With fd_ at -1, append() and finish() write nothing further for this run.
    fd_ = -1;
    const QString why = err < 0 ? tr_journal(QT_TRANSLATE_NOOP("journal", "файл удалён или заменён"))
                                : QString::fromLocal8Bit(std::strerror(err));
    throw Err(
        tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось записать журнал «%1»: %2. Операция не начата."))
            .arg(path_, why));
}

void Journal_writer::start(const QString& path, const Journal_identity& id) {
    lock(path);
    struct stat st {};
    QFile held(path);
    // A journal with only a part of its start record is empty: this run starts it again.
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
        (st.st_size > 64 * 1024 || !held.open(QIODevice::ReadOnly) || !journal_bytes_empty(held.readAll()) ||
         ::ftruncate(fd_, 0) != 0)) {
        ::close(fd_);
        fd_ = -1;
        throw Err(journal_exists_text(path));
    }
    {
        // The new file's name must survive a crash too.
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    collection_ = is_collection(id.operation);
    upload_ = is_upload(id.operation);
    // Field for field, this is the layout read_start_record expects.
    QByteArray line = "{\"record\":\"start\",\"version\":1,\"operation\":";
    put_string(line, id.operation);
    line += ",\"file\":";
    if (id.file_size < 0) {
        // A run without a file writes nulls, which read_start_record reads as a size of -1 and a
        // CRC of 0.
        line += "null,\"size\":null,\"crc32\":null";
    } else {
        put_string(line, id.file_name);
        line += ",\"size\":" + QByteArray::number(id.file_size) + ",\"crc32\":";
        put_string(line, crc_text(id.file_crc));
    }
    line += ",\"device_file\":";
    put_string(line, id.device_file);
    line += ",\"sensors\":[";
    for (int i = 0; i < id.sensors.size(); ++i) {
        if (i)
            line += ',';
        put_string(line, id.sensors[i]);
    }
    line += "],\"config\":";
    put_string(line, id.fingerprint);
    line += ",\"servers\":" + QByteArray::number(id.servers) +
            ",\"devices\":" + QByteArray::number(id.devices) + ",\"time\":";
    put_string(line, time_text(QDateTime::currentMSecsSinceEpoch()));
    // The shard and safety fields are written only when set. Readers treat a missing field as
    // none.
    if (!id.shard.isEmpty()) {
        line += ",\"shard\":";
        put_string(line, id.shard);
    }
    if (id.safety) {
        const Campaign_safety& s = *id.safety;
        line += ",\"safety\":{\"pilot\":";
        put_string(line, s.pilot.text());
        line += ",\"pilot_max_refused\":" + QByteArray::number(s.pilot_max_refused) +
                ",\"stop_when_refused\":" + QByteArray::number(s.stop_when_refused) +
                ",\"stop_after\":" + QByteArray::number(qlonglong(s.stop_after)) +
                ",\"max_per_minute\":" + QByteArray::number(s.max_per_minute) + '}';
    }
    if (id.waves.is_set()) {
        line += ",\"waves\":{\"sizes\":";
        put_string(line, id.waves.sizes_text());
        line += ",\"seed\":" + QByteArray::number(id.waves.seed) +
                ",\"max_refused\":" + QByteArray::number(id.waves.max_refused) +
                ",\"pause_s\":" + QByteArray::number(id.waves.pause_s) + '}';
    }
    line += "}\n";
    // The writer thread starts only after the start record is on disk, so no outcome can precede
    // it in the file.
    first_record(line);
    launch();
}

void Journal_writer::resume(const QString& path, const Journal_contents& contents, int remaining) {
    // No create here: if the journal has gone since it was read, the open fails instead of making
    // a new file.
    lock(path, false);
    collection_ = is_collection(contents.identity.operation);
    upload_ = is_upload(contents.identity.operation);
    QByteArray line;
    if (!contents.ends_in_newline)
        line += '\n'; // ends the torn line; the record below names it
    line += "{\"record\":\"resume\",\"time\":";
    put_string(line, time_text(QDateTime::currentMSecsSinceEpoch()));
    line += ",\"remaining\":" + QByteArray::number(remaining);
    if (contents.torn_line)
        line += ",\"torn_line\":" + QByteArray::number(contents.torn_line);
    line += "}\n";
    first_record(line);
    launch();
}

void Journal_writer::set_failure_handler(std::function<void()> handler) {
    // If a write failed before any handler was set, the new handler is called now, once, outside
    // the lock.
    bool failed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        on_failure_ = std::move(handler);
        failed = !error_.isEmpty() && !failure_told_;
        failure_told_ = failure_told_ || failed;
    }
    if (failed && on_failure_)
        on_failure_();
}

void Journal_writer::launch() {
    thread_ = std::thread([this] { loop(); });
}

void Journal_writer::outcome(uint32_t device, Outcome what, const QString& text,
                             const Collected_values& values) {
    // This may be called from the engine's threads. It only queues under the lock and does not
    // wake the writer, which picks the outcome up within half a second.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // An upload records what it read of the tracker (its model, its version) with any outcome.
    const bool with_values = collection_ ? what == Outcome::succeeded : upload_ && !values.isEmpty();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({device, what, text, with_values ? values : Collected_values(), ms, QByteArray()});
}

void Journal_writer::wave_end(int wave, int of, bool passed, qint64 ms) {
    QByteArray line = "{\"record\":\"wave\",\"wave\":" + QByteArray::number(wave) +
                      ",\"of\":" + QByteArray::number(of) + ",\"passed\":" + (passed ? "true" : "false") +
                      ",\"time\":";
    put_string(line, time_text(ms));
    line += "}\n";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A preformatted line goes into the queue. flush_ and the notify wake the writer at once,
        // so the wave's end reaches the disk promptly.
        Pending p{};
        p.line = line;
        pending_.push_back(std::move(p));
        flush_ = true;
    }
    wake_.notify_all();
}

void Journal_writer::format(const Pending& p, QByteArray& line) {
    if (!p.line.isEmpty()) {
        line += p.line;
        return;
    }
    // Thousands of records a second at the largest runs: the server's text, the date and
    // time up to the second are made once and reused.
    const Device& d = config_->devices()[p.device];
    // The cache of server texts is indexed by server number and resized whenever the server count
    // changes.
    if (server_texts_.size() != config_->servers().size())
        server_texts_.resize(config_->servers().size());
    QByteArray& server = server_texts_[d.server];
    if (server.isEmpty()) {
        const Server& s = config_->servers()[d.server];
        put_string(server, s.address + QLatin1Char(':') + QString::number(s.port));
    }
    // The date and time text is rebuilt only when the second changes. For example, 1234567 ms
    // gives second 1234, and the millis array becomes "567Z\"".
    const qint64 second = p.ms / 1000;
    if (second != cached_second_ || cached_time_.isEmpty()) {
        cached_second_ = second;
        cached_time_ = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss."))
                           .toLatin1();
    }
    const Imei_digits imei(d.imei);
    const int ms = int(p.ms % 1000);
    const char millis[] = {char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10), 'Z', '"'};

    line += "{\"record\":\"device\",\"server\":";
    line += server;
    line += ",\"imei\":\"";
    line.append(imei.data(), imei.size());
    line += "\",\"class\":\"";
    line += outcome_key(p.what).data();
    line += "\",\"text\":";
    put_string(line, p.text);
    // This is the same rule for values as in outcome(). Each value is written as hex, which
    // read_device_record decodes.
    if (collection_ ? p.what == Outcome::succeeded : upload_ && !p.values.isEmpty()) {
        line += ",\"values\":[";
        bool first = true;
        p.values.for_each([&](const char* data, int n) {
            if (!first)
                line += ',';
            first = false;
            line += '"';
            line += QByteArray::fromRawData(data, n).toHex();
            line += '"';
        });
        line += ']';
    }
    line += ",\"time\":\"";
    line += cached_time_;
    line.append(millis, 5);
    line += "}\n";
}

void Journal_writer::loop() {
    std::vector<Pending> batch;
    QByteArray bytes;
    for (;;) {
        bool stopping;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Half a second between writes: an outcome waits at most that long plus one write.
            wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || flush_; });
            flush_ = false;
            // swap takes the whole queue while holding the lock only briefly. outcome() goes on
            // filling the now-empty vector.
            batch.swap(pending_);
            stopping = stop_;
        }
        if (!batch.empty()) {
            bytes.clear();
            for (const Pending& p : batch)
                format(p, bytes);
            batch.clear();
            append(bytes);
        }
        // The final batch has already been written before the thread returns. The thread's own CPU
        // time is stored for writer_cpu_.
        if (stopping) {
            timespec t{};
            if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
                writer_cpu_ = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
            return;
        }
    }
}

// Returns 0 on success, errno on a failed write or fdatasync, ENOSPC when write makes no progress,
// and -1 when the path no longer names the open file.
int Journal_writer::write_durably(const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        p += n;
        left -= size_t(n);
    }
    if (::fdatasync(fd_) != 0)
        return errno;
    // Records written to a file deleted or put aside would be lost to any resume.
    struct stat open_file {};
    struct stat named {};
    // The open file is compared with the file at the path by device and inode.
    if (::fstat(fd_, &open_file) != 0 || ::stat(QFile::encodeName(path_).constData(), &named) != 0 ||
        open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino)
        return -1;
    return 0;
}

void Journal_writer::append(const QByteArray& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_.isEmpty() || fd_ < 0)
            return; // after a failed write a further record would follow a torn one
    }
    // The write happens outside the lock, so outcome() can keep queueing during a slow fdatasync.
    const int err = write_durably(bytes);
    if (!err)
        return;
    const QString message =
        (err < 0 ? tr_journal(QT_TRANSLATE_NOOP("journal", "Журнал «%1» удалён или заменён другим файлом во "
                                                           "время работы."))
                       .arg(path_)
                 : tr_journal(QT_TRANSLATE_NOOP("journal", "Не удалось записать журнал «%1»: %2."))
                       .arg(path_, QString::fromLocal8Bit(std::strerror(err)))) +
        QLatin1Char(' ') + stop_text();
    log_msg(message);
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once error_ is set, every later append is skipped. The handler is called once, outside
        // the lock.
        error_ = message;
        if (on_failure_ && !failure_told_) {
            failure_told_ = true;
            tell = on_failure_;
        }
    }
    if (tell)
        tell();
}

void Journal_writer::finish(End how) {
    // finish_mutex_ makes concurrent calls run one after the other. A second call finds fd_ at -1
    // and returns.
    std::lock_guard<std::mutex> once(finish_mutex_);
    {
        // The run is over: a failure from here on has nothing left to stop.
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting failure_told_ keeps a failed end record from calling the handler.
        failure_told_ = true;
    }
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (fd_ < 0)
        return;
    // The array is indexed by End's value, so its order has to follow End's.
    static const char* const states[] = {"finished", "cancelled", "stopped"};
    QByteArray line = QByteArray("{\"record\":\"end\",\"state\":\"") + states[int(how)] + "\",\"time\":";
    put_string(line, time_text(QDateTime::currentMSecsSinceEpoch()));
    line += "}\n";
    // After an earlier write failure, append skips the end record, and the journal stays open for
    // a resume. close() releases the flock.
    append(line);
    ::close(fd_);
    fd_ = -1;
}

QString Journal_writer::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}
