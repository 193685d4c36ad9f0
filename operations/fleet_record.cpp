/*
 * Keeps the fleet record, an SQLite file of servers, devices, runs, outcomes and readings, and
 * fills it in two ways. A Fleet_record owns a writer thread that opens its own Fleet_db. Runs and
 * server listings push Items to that thread under a mutex, and it writes each second's worth in
 * one transaction through a Writer; a batch that fails is rolled back and its runs are marked
 * lost. fleet_import_journal replays a journal file through the same Writer in one transaction,
 * replacing what the record held of that run. Outcomes and readings are only appended, and
 * fleet_refresh folds those past the ids kept in the folded table into the devices' rows, so those
 * rows lag behind the appended facts until it runs.
 */
#include "operations/fleet_record.h"
#include "operations/fleet_query.h"

#include "app/err.h"
#include "app/log.h"
#include "config/config.h"
#include "config/param.h"
#include "operations/journal.h"
#include "protocol/enumerate.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <time.h>

namespace {

// Translates under the "fleet" context, the one every QT_TRANSLATE_NOOP of this file marks its
// text with, so the marked messages are found at run time.
QString tr_fleet(const char* text) {
    return QCoreApplication::translate("fleet", text);
}

// The schema of each version, applied in turn to a file of an older one.
const char* const migrations[] = {
    // 0 -> 1
    "CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL, port INTEGER NOT NULL,"
    " UNIQUE(address, port));"
    "CREATE TABLE devices(server_id INTEGER NOT NULL, imei INTEGER NOT NULL, name TEXT, last_seen INTEGER,"
    " model INTEGER, version TEXT, modem_version TEXT, gnss_version TEXT, versions_read INTEGER,"
    " last_run INTEGER, last_class TEXT, last_text TEXT, last_time INTEGER,"
    " PRIMARY KEY(server_id, imei)) WITHOUT ROWID;"
    "CREATE INDEX devices_imei ON devices(imei);"
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, journal_key TEXT NOT NULL UNIQUE, operation TEXT NOT NULL,"
    " file TEXT, size INTEGER, crc32 TEXT, device_file TEXT, fingerprint TEXT, shard TEXT, devices INTEGER,"
    " started INTEGER, ended INTEGER, state TEXT, succeeded INTEGER, refused INTEGER, not_reached INTEGER,"
    " not_started INTEGER, host TEXT, journal TEXT);"
    "CREATE TABLE outcomes(id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER NOT NULL, server_id INTEGER "
    "NOT NULL, imei INTEGER NOT NULL,"
    " class TEXT NOT NULL, text TEXT, time INTEGER NOT NULL);"
    "CREATE INDEX outcomes_run ON outcomes(run_id, server_id, imei);"
    "CREATE INDEX outcomes_imei ON outcomes(imei);"
    "CREATE TABLE readings(id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER NOT NULL, server_id INTEGER "
    "NOT NULL, imei INTEGER NOT NULL,"
    " time INTEGER NOT NULL, model INTEGER, version TEXT, modem_version TEXT, gnss_version TEXT);"
    "CREATE INDEX readings_run ON readings(run_id);"
    "CREATE INDEX readings_imei ON readings(imei);"
    // How far the devices' rows have taken in the outcomes and readings (their ids).
    "CREATE TABLE folded(name TEXT PRIMARY KEY, id INTEGER NOT NULL);"
    "INSERT INTO folded VALUES('outcomes', 0), ('readings', 0);",
};
// Index k of migrations takes a file from schema version k to k+1. The assertion ties the array to
// fleet_schema_version, so a new schema version without its migration fails to compile.
constexpr int migration_count = int(sizeof migrations / sizeof migrations[0]);
static_assert(migration_count == fleet_schema_version, "one migration per schema version");

// Gives each Fleet_db its own Qt connection name. QSqlDatabase::addDatabase with a name already in
// use replaces that connection, and the writer thread and a reader may each hold a Fleet_db at
// once; the counter is atomic because those are built on different threads.
QAtomicInteger<int> connection_number;

// SQLite's reason, or the driver's when SQLite gave none.
QString reason(const QSqlError& e) {
    // Prefers the database's text because it carries SQLite's own wording, which the callers
    // search for "locked" or "busy".
    const QString db = e.databaseText();
    return db.isEmpty() ? e.driverText() : db;
}

} // namespace

// The message for a file another process holds longer than the busy timeout; every path below that
// sees a locked or busy reason reports it with this text instead of calling the file damaged.
QString fleet_locked_text(const QString& path) {
    return tr_fleet(QT_TRANSLATE_NOOP("fleet",
                                      "База парка «%1» занята другим процессом дольше нескольких секунд."))
        .arg(path);
}

QString fleet_damaged_text(const QString& path, const QString& why) {
    return tr_fleet(QT_TRANSLATE_NOOP("fleet", "База парка «%1» повреждена или не является базой парка (%2): "
                                               "в неё ничего не записывается."))
        .arg(path, why);
}

QString fleet_newer_text(const QString& path, int version) {
    return tr_fleet(QT_TRANSLATE_NOOP("fleet",
                                      "База парка «%1» записана более новой версией программы (версия "
                                      "схемы %2, эта программа знает версии до %3): она не "
                                      "используется."))
        .arg(path)
        .arg(version)
        .arg(fleet_schema_version);
}

Fleet_db::Fleet_db(const QString& path, bool create, int busy_ms)
    : path_(path)
    , name_(QStringLiteral("zelvo_fleet_%1").arg(connection_number.fetchAndAddRelaxed(1))) {
    // SQLite makes the file but not its folders, so the directory is made first.
    if (create)
        QDir().mkpath(QFileInfo(path).absolutePath());
    // A reader must not create an empty record where none exists, so a missing file is an error
    // when create is false.
    if (!create && !QFileInfo::exists(path))
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Базы парка «%1» нет: в неё ещё ничего не записано."))
                      .arg(path));
    {
        // The connection is registered under name_; everything after this reaches it by that name
        // through db().
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_ms));
        if (!db.isValid())
            throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось открыть базу парка «%1»: нет драйвера "
                                                          "SQLite (QSQLITE)."))
                          .arg(path));
        if (!db.open())
            throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось открыть базу парка «%1»: %2."))
                          .arg(path, reason(db.lastError())));
    }
    QSqlQuery q(db());
    // A file that is not SQLite fails its first read: that is where damage shows.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        // A file that is only locked is reported as busy rather than damaged: the file is fine and
        // another process has held it past busy_ms.
        const QString why = reason(q.lastError());
        if (why.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
            why.contains(QLatin1String("busy"), Qt::CaseInsensitive))
            throw Err(fleet_locked_text(path));
        throw Err(fleet_damaged_text(path, why));
    }
    // A new, empty file reads 0 here, so it runs every migration from the first.
    const int version = q.value(0).toInt();
    // A newer schema may have tables this code does not know, so the file is left untouched.
    if (version > fleet_schema_version)
        throw Err(fleet_newer_text(path, version));
    // WAL mode is stored in the file itself and lets readers run while the writer holds its lock.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        fail();
    // WAL keeps the file consistent at every commit; a crash loses at most the last batch,
    // which the journal still holds.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // At the current version no write lock is taken, so opening a current file for reading never
    // waits for a writer.
    if (version == fleet_schema_version)
        return;
    // BEGIN IMMEDIATE takes the write lock before anything is read, so two processes that both
    // found an old version migrate one after the other, the second waiting up to the busy timeout.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        fail();
    // Another process may have migrated it while this one waited.
    q.exec(QStringLiteral("PRAGMA user_version"));
    // The version is read again under the lock; if that read fails, the earlier value stands.
    // Example: both processes read 0, the first migrates to 1 and commits, and the second then
    // reads 1 here and its loop runs no times.
    int now = q.next() ? q.value(0).toInt() : version;
    for (; now < fleet_schema_version; ++now) {
        // Statements are cut at each ';', which holds only while no migration puts a semicolon
        // inside a string literal.
        for (const QString& statement :
             QString::fromLatin1(migrations[now]).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!q.exec(statement)) {
                const QString why = reason(q.lastError());
                // The whole climb is one transaction, so on any failure the rollback leaves the
                // file at its old version with none of a partial migration.
                q.exec(QStringLiteral("ROLLBACK"));
                throw Err(fleet_damaged_text(path, why));
            }
        }
    }
    // The new version is written inside the same transaction as the tables, so the version and the
    // schema change together or not at all.
    if (!q.exec(QStringLiteral("PRAGMA user_version=%1").arg(fleet_schema_version)) ||
        !q.exec(QStringLiteral("COMMIT")))
        fail();
}

// The local QSqlDatabase is released in the inner scope before removeDatabase, since Qt warns that
// a connection still in use by a QSqlDatabase object is being removed.
Fleet_db::~Fleet_db() {
    {
        QSqlDatabase d = QSqlDatabase::database(name_, false);
        if (d.isOpen())
            d.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

// Passing false looks up the named connection without trying to open it.
QSqlDatabase Fleet_db::db() const {
    return QSqlDatabase::database(name_, false);
}

// Reports the connection's last error: a "locked" reason becomes the busy text, anything else the
// failure-to-write text; it always throws.
void Fleet_db::fail() const {
    const QSqlError e = db().lastError();
    const QString why = reason(e);
    if (why.contains(QLatin1String("locked"), Qt::CaseInsensitive))
        throw Err(fleet_locked_text(path_));
    throw Err(
        tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2.")).arg(path_, why));
}

// Returns the id of the server's row, making the row the first time the pair is seen; INSERT OR
// IGNORE against UNIQUE(address, port) means every later call finds the same row. The port is
// bound as int so a value above 32767 stays positive, e.g. 65535 is stored as 65535.
qint64 Fleet_db::server_id(const QString& address, uint16_t port) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO servers(address, port) VALUES(?, ?)"));
    q.addBindValue(address);
    q.addBindValue(int(port));
    if (!q.exec())
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
                      .arg(path_, reason(q.lastError())));
    q.prepare(QStringLiteral("SELECT id FROM servers WHERE address = ? AND port = ?"));
    q.addBindValue(address);
    q.addBindValue(int(port));
    if (!q.exec() || !q.next())
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
                      .arg(path_, reason(q.lastError())));
    return q.value(0).toLongLong();
}

// Reads only the journal's first line. It returns false when the file cannot be opened or that
// line is not a start record with a string operation and time. Missing config or shard fields
// become empty strings.
bool fleet_identity_of_journal(const QString& path, Fleet_run_identity& id) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
    if (o.value(QLatin1String("record")).toString() != QLatin1String("start") ||
        !o.value(QLatin1String("operation")).isString() || !o.value(QLatin1String("time")).isString())
        return false;
    id.operation = o.value(QLatin1String("operation")).toString();
    id.fingerprint = o.value(QLatin1String("config")).toString();
    id.shard = o.value(QLatin1String("shard")).toString();
    const QString time = o.value(QLatin1String("time")).toString();
    // The key joins time, operation, fingerprint and shard with spaces, so the same journal always
    // yields the same key, and run_row uses it as the runs table's UNIQUE journal_key.
    id.key = time + QLatin1Char(' ') + id.operation + QLatin1Char(' ') + id.fingerprint + QLatin1Char(' ') +
             id.shard;
    id.file_name = o.value(QLatin1String("file")).toString();
    // -1 marks a start record without a size; run_row then stores file, size and crc32 as NULL.
    id.file_size =
        o.value(QLatin1String("size")).isDouble() ? qint64(o.value(QLatin1String("size")).toDouble()) : -1;
    // The crc32 is kept as hex text in the journal; an absent or non-hex value gives 0.
    id.file_crc = o.value(QLatin1String("crc32")).toString().toUInt(nullptr, 16);
    id.device_file = o.value(QLatin1String("device_file")).toString();
    id.devices = o.value(QLatin1String("devices")).toInt();
    id.started_ms = QDateTime::fromString(time, Qt::ISODateWithMs).toMSecsSinceEpoch();
    id.journal = QFileInfo(path).absoluteFilePath();
    return true;
}

// Maps sensor ids 1 to 4 (with subid 0) to their index in params. A slot is filled only while
// still negative, so only the first param of each id counts: ids [2, 1, 2] give version 0 and
// model 1.
Fleet_sensors fleet_sensors(const std::vector<std::unique_ptr<Param>>& params) {
    Fleet_sensors s;
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = *params[i];
        if (p.subid != 0)
            continue;
        int* slot = p.id == 1   ? &s.model
                    : p.id == 2 ? &s.version
                    : p.id == 3 ? &s.modem_version
                    : p.id == 4 ? &s.gnss_version
                                : nullptr;
        if (slot && *slot < 0)
            *slot = int(i);
    }
    return s;
}

// Matches each name against the known text in either language or its current translation; as in
// the other overload the first matching name wins. Example: names {"Device type", "x"} set model
// to 0 and leave the other slots as they start.
Fleet_sensors fleet_sensors(const QStringList& names) {
    // A journal names its sensors as the list showed them: the default four in the
    // language of the program that wrote it.
    static const char* const known[4][2] = {
        {"Тип устройства", "Device type"},
        {"Версия основной прошивки", "Main firmware version"},
        {"Версия прошивки модема", "Modem firmware version"},
        {"Версия прошивки навигационного приёмника", "GNSS receiver firmware version"},
    };
    Fleet_sensors s;
    int* slot_of[4] = {&s.model, &s.version, &s.modem_version, &s.gnss_version};
    for (int i = 0; i < names.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (*slot_of[k] < 0 &&
                (names[i] == QString::fromUtf8(known[k][0]) || names[i] == QLatin1String(known[k][1]) ||
                 names[i] == QCoreApplication::translate("proto", known[k][0])))
                *slot_of[k] = i;
    return s;
}

// ---- the writer ----

struct Fleet_record::Run::State {
    // Not owned; set_config replaces it, and the writer reads the device and server of each
    // outcome through it.
    const Config* config = nullptr;
    Fleet_run_identity id;
    Fleet_sensors sensors;
    // The writer thread's own.
    qint64 run_id = 0;
    // Indexed by the configuration's server index; 0 until server_of has looked that server up.
    std::vector<qint64> server_ids;
    // Each device's outcome in this run (a success stands), when the run is new to the record:
    // its counts then need no pass over its outcomes. Empty: they are counted from the record.
    std::vector<Outcome> final;
    // Set by the writer thread and read by complete() on others, hence atomic.
    std::atomic<bool> lost{false}; // a batch of it could not be written
};

// One fact handed to the writer thread. kind chooses the fields that matter: run_begin uses run;
// outcome uses run, device, what, text, values and ms; run_end uses run, text as the end state and
// ms; listed uses address, port, imei, text as the name and ms.
struct Fleet_record::Item {
    enum Kind : uint8_t { run_begin, outcome, run_end, listed } kind = outcome;
    Outcome what = Outcome::none;
    uint16_t port = 0;
    uint32_t device = 0;
    uint64_t imei = 0;
    qint64 ms = 0;
    std::shared_ptr<Run::State> run;
    QString text; // the outcome's text, the listed name, the end state
    QString address;
    Collected_values values;
};

namespace {

// An index of -1 or past the end gives no bytes, so a sensor the run did not map reads as none.
QByteArray sensor_bytes(const Collected_values& values, int i) {
    return i >= 0 && i < values.size() ? values.value(i) : QByteArray();
}

// A version as the table of collected information shows it; none for a parameter the device
// did not know (an empty value).
QVariant version_value(const Collected_values& values, int i) {
    // An empty value means the device did not know the parameter, and it is stored as NULL.
    const QByteArray raw = sensor_bytes(values, i);
    if (raw.isEmpty())
        return QVariant();
    // Formats the bytes as a string parameter would show them; built once, and the sort value it
    // also fills is not used.
    static const Param as_string(QString(), 2, 0, type_string);
    QVariant sort;
    return as_string.format_value(raw, sort);
}

// The model is the first byte read as unsigned, 0 to 255.
QVariant model_value(const Collected_values& values, int i) {
    const QByteArray b = sensor_bytes(values, i);
    return b.isEmpty() ? QVariant() : QVariant(int(uint8_t(b[0])));
}

} // namespace

// Runs the statements of one batch on the writer's connection.
struct Fleet_record::Writer {
    Fleet_db& db;
    QSqlQuery insert_reading;
    // The listed devices' upsert, prepared on SQLite's own handle in the constructor.
    sqlite3_stmt* upsert_listed_ = nullptr;

    explicit Writer(Fleet_db& to)
        : db(to)
        , insert_reading(db.db()) {
        // Must come first: it sets handle_, which the upsert prepared below needs.
        prepare_outcome_insert();
        insert_reading.prepare(QStringLiteral(
            "INSERT INTO readings(run_id, server_id, imei, time, model, version, modem_version, "
            "gnss_version) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
        // A listing replaces the device's name but only moves last_seen forward: with 500 stored,
        // a listing at 400 keeps 500; a NULL stored value counts as 0.
        const char* const upsert = "INSERT INTO devices(server_id, imei, name, last_seen) VALUES(?, ?, ?, ?) "
                                   "ON CONFLICT(server_id, imei) DO UPDATE SET name = excluded.name, "
                                   "last_seen = max(coalesce(devices.last_seen, 0), excluded.last_seen)";
        if (sqlite3_prepare_v2(handle_, upsert, -1, &upsert_listed_, nullptr) != SQLITE_OK)
            step_failed(SQLITE_ERROR);
    }

    // Writer is reset before its Fleet_db in loop(), so these statements end before the connection
    // closes.
    ~Writer() {
        // Before the connection closes: SQLite keeps a connection with a statement open.
        sqlite3_finalize(upsert_listed_);
        sqlite3_finalize(insert_many_);
        sqlite3_finalize(insert_one_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Turns a failed Qt query into Err with the locked or write-failure text.
    void check(QSqlQuery& q, bool ok) {
        if (!ok)
            throw Err(error_text(q.lastError()));
    }
    QString error_text(const QSqlError& e) const {
        const QString why = reason(e);
        if (why.contains(QLatin1String("locked"), Qt::CaseInsensitive))
            return fleet_locked_text(db.path());
        return tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
            .arg(db.path(), why);
    }
    void exec(const QString& sql) {
        QSqlQuery q(db.db());
        check(q, q.exec(sql));
    }
    // Returns the first column of the first row, or 0 when there is none.
    qint64 scalar(QSqlQuery& q) {
        check(q, q.exec());
        const qint64 value = q.next() ? q.value(0).toLongLong() : 0;
        // A statement left active would hold its read snapshot past the commit, and the next
        // batch could not take the write lock after another process's write.
        q.finish();
        return value;
    }

    // Finds or makes the run's row and chooses how its counts will be made. If the record already
    // holds outcomes of this run (a resumed run), final is emptied so end() counts them from the
    // table; otherwise final gets one slot per device of the configuration, all none.
    void begin(Run::State& run) {
        run.run_id = run_row(run.id);
        run.server_ids.clear();
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("SELECT EXISTS(SELECT 1 FROM outcomes WHERE run_id = ?)"));
        q.addBindValue(run.run_id);
        check(q, q.exec() && q.next());
        if (q.value(0).toBool())
            run.final.clear(); // a resumed run: earlier outcomes count too
        else
            run.final.assign(run.config->devices().size(), Outcome::none);
    }

    // The run's row, made when it is not known yet (by its journal's start record).
    qint64 run_row(const Fleet_run_identity& id) {
        // On a conflict the existing row keeps its id and its first values; only ended and state
        // are cleared, so a resumed run reads as running again. Returns 0 if the row cannot be
        // found afterwards.
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral(
            "INSERT INTO runs(journal_key, operation, file, size, crc32, device_file, fingerprint, shard, "
            "devices, started, host, journal) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(journal_key) DO UPDATE SET ended = NULL, state = NULL"));
        q.addBindValue(id.key);
        q.addBindValue(id.operation);
        q.addBindValue(id.file_size < 0 ? QVariant() : QVariant(id.file_name));
        q.addBindValue(id.file_size < 0 ? QVariant() : QVariant(id.file_size));
        // The crc is written as eight zero-padded hex digits, e.g. 0x1a2b becomes "00001a2b".
        q.addBindValue(id.file_size < 0
                           ? QVariant()
                           : QVariant(QStringLiteral("%1").arg(id.file_crc, 8, 16, QLatin1Char('0'))));
        q.addBindValue(id.device_file);
        q.addBindValue(id.fingerprint);
        q.addBindValue(id.shard);
        q.addBindValue(id.devices);
        q.addBindValue(id.started_ms);
        q.addBindValue(id.host);
        q.addBindValue(id.journal);
        check(q, q.exec());
        q.prepare(QStringLiteral("SELECT id FROM runs WHERE journal_key = ?"));
        q.addBindValue(id.key);
        check(q, q.exec());
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    // Server rows are looked up once per server per run and cached by the configuration's index.
    // The cache is resized when its size differs from the server count, as after set_config
    // cleared it.
    qint64 server_of(Run::State& run, uint16_t server) {
        if (run.server_ids.size() != run.config->servers().size())
            run.server_ids.assign(run.config->servers().size(), 0);
        qint64& id = run.server_ids[server];
        if (!id) {
            const Server& s = run.config->servers()[server];
            id = db.server_id(s.address, s.port);
        }
        return id;
    }

    // Buffers the outcome and, when wanted, its reading. final keeps a success against later
    // outcomes: refused, then succeeded, then not_reached leaves succeeded. The size test skips
    // final when it is empty, as in a resumed run.
    void outcome(Run::State& run, const Item& item) {
        const Device& d = run.config->devices()[item.device];
        const qint64 server = server_of(run, d.server);
        if (item.device < run.final.size() && run.final[item.device] != Outcome::succeeded)
            run.final[item.device] = item.what;
        const QLatin1String key = outcome_key(item.what);
        insert(run.run_id, server, d.imei, QByteArray::fromRawData(key.data(), int(key.size())), item.text,
               item.ms);
        // A reading is written for a success, or for any outcome when every_outcome is set, and
        // only if some sensor is mapped and values came with it.
        if ((item.what != Outcome::succeeded && !run.sensors.every_outcome) || !run.sensors.any() ||
            item.values.isEmpty())
            return;
        reading(run.run_id, server, d.imei, item.ms, run.sensors, item.values);
    }

    // Outcomes are the one statement run per device of a large run: it goes to SQLite through
    // the connection's own handle, since Qt's binding of each value cost twice SQLite's work
    // (the driver is the system's SQLite, as this library is).
    // Many rows per statement: a statement costs SQLite more than the row it adds (its cursors
    // on the table and both indexes opened and closed).
    static constexpr int rows_per_insert = 64;
    // One buffered outcome. An empty text is stored as NULL (see insert), so an empty text and
    // none read the same.
    struct Row {
        qint64 run;
        qint64 server;
        qint64 imei;
        QByteArray what;
        QByteArray text; // UTF-8; null for none
        qint64 ms;
    };
    // Null when the driver's handle is not an sqlite3*; prepare_insert then throws, so the Writer
    // cannot be built.
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* insert_many_ = nullptr;
    sqlite3_stmt* insert_one_ = nullptr;
    std::vector<Row> rows_;

    // Builds one INSERT with `rows` groups of six placeholders; row k binds parameters 6k+1 to
    // 6k+6.
    sqlite3_stmt* prepare_insert(int rows) {
        QByteArray sql = "INSERT INTO outcomes(run_id, server_id, imei, class, text, time) VALUES";
        for (int i = 0; i < rows; ++i)
            sql += i ? ",(?,?,?,?,?,?)" : "(?,?,?,?,?,?)";
        sqlite3_stmt* st = nullptr;
        if (!handle_ ||
            sqlite3_prepare_v2(handle_, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
                          .arg(db.path(), handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_))
                                                  : QStringLiteral("no SQLite handle")));
        return st;
    }

    // The QSQLITE driver hands out its sqlite3* in a QVariant; the type name is checked before it
    // is read.
    void prepare_outcome_insert() {
        const QVariant h = db.db().driver()->handle();
        if (qstrcmp(h.typeName(), "sqlite3*") == 0)
            handle_ = *static_cast<sqlite3* const*>(h.data());
        insert_many_ = prepare_insert(rows_per_insert);
        insert_one_ = prepare_insert(1);
        rows_.reserve(rows_per_insert);
    }

    // Rows collect until 64 are held, which go out as one statement; the rest wait for
    // flush_outcomes.
    void insert(qint64 run, qint64 server, uint64_t imei, const QByteArray& what, const QString& text,
                qint64 ms) {
        rows_.push_back({run, server, qint64(imei), what, text.isEmpty() ? QByteArray() : text.toUtf8(), ms});
        if (int(rows_.size()) == rows_per_insert)
            flush_outcomes();
    }

    // Before any statement that reads the outcomes, and at the end of every batch.
    void flush_outcomes() {
        if (rows_.empty())
            return;
        const bool many = int(rows_.size()) == rows_per_insert;
        const size_t count = many ? rows_.size() : 1;
        for (size_t first = 0; first < rows_.size(); first += count) {
            sqlite3_stmt* st = many ? insert_many_ : insert_one_;
            for (size_t k = 0; k < count; ++k) {
                const Row& r = rows_[first + k];
                const int at = int(k) * 6;
                sqlite3_bind_int64(st, at + 1, r.run);
                sqlite3_bind_int64(st, at + 2, r.server);
                sqlite3_bind_int64(st, at + 3, r.imei);
                // SQLITE_STATIC is valid because rows_ keeps the bytes alive until the step and
                // reset below are done.
                sqlite3_bind_text(st, at + 4, r.what.data(), int(r.what.size()), SQLITE_STATIC);
                if (r.text.isNull())
                    sqlite3_bind_null(st, at + 5);
                else
                    sqlite3_bind_text(st, at + 5, r.text.constData(), int(r.text.size()), SQLITE_STATIC);
                sqlite3_bind_int64(st, at + 6, r.ms);
            }
            const int rc = sqlite3_step(st);
            // Reset before the result is checked, so the statement is ready for the next batch
            // even after a failure.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) {
                // The rows are dropped on failure so a later flush does not try them again; the
                // batch's rollback removes what went before.
                rows_.clear();
                const QString why = QString::fromUtf8(sqlite3_errmsg(handle_));
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    throw Err(fleet_locked_text(db.path()));
                throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
                              .arg(db.path(), why));
            }
        }
        rows_.clear();
    }

    // Goes through Qt's prepared query; a model or version the sensors do not give is bound as
    // NULL.
    void reading(qint64 run, qint64 server, uint64_t imei, qint64 ms, const Fleet_sensors& s,
                 const Collected_values& values) {
        insert_reading.addBindValue(run);
        insert_reading.addBindValue(server);
        insert_reading.addBindValue(qint64(imei));
        insert_reading.addBindValue(ms);
        insert_reading.addBindValue(model_value(values, s.model));
        insert_reading.addBindValue(version_value(values, s.version));
        insert_reading.addBindValue(version_value(values, s.modem_version));
        insert_reading.addBindValue(version_value(values, s.gnss_version));
        check(insert_reading, insert_reading.exec());
    }

    // A server lists up to millions of devices: each is one statement of SQLite's own, and the
    // server's row is looked up once.
    QHash<QString, qint64> listed_servers_;
    QString last_server_key_;
    qint64 last_server_ = 0;

    // Upserts one listed device; the UTF-8 name lives in `name` until the step is done, which
    // SQLITE_STATIC needs.
    void listed(const Item& item) {
        const QString key = item.address + QLatin1Char(':') + QString::number(item.port);
        if (key != last_server_key_) {
            auto it = listed_servers_.find(key);
            if (it == listed_servers_.end())
                it = listed_servers_.insert(key, db.server_id(item.address, item.port));
            last_server_key_ = key;
            last_server_ = *it;
        }
        sqlite3_stmt* st = upsert_listed_;
        const QByteArray name = item.text.toUtf8();
        sqlite3_bind_int64(st, 1, last_server_);
        sqlite3_bind_int64(st, 2, sqlite3_int64(item.imei));
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 4, item.ms);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            step_failed(rc);
    }

    // Busy or locked becomes the busy text; anything else carries SQLite's message from handle_.
    [[noreturn]] void step_failed(int rc) const {
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw Err(fleet_locked_text(db.path()));
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось записать в базу парка «%1»: %2."))
                      .arg(db.path(), QString::fromUtf8(sqlite3_errmsg(handle_))));
    }

    // The run's end and its counts: a device's success stands against any later failure;
    // a device with no outcome recorded was not started.
    void end(qint64 run_id, const QString& state, qint64 ms, const std::vector<Outcome>* final = nullptr) {
        QSqlQuery q(db.db());
        if (final && !final->empty()) {
            int n[256] = {}; // by the class's number, whatever classes come
            for (const Outcome o : *final)
                ++n[int(o)];
            q.prepare(
                QStringLiteral("UPDATE runs SET ended = ?, state = ?, succeeded = ?, refused = ?, "
                               "not_reached = ?, not_started = max(devices - ? - ? - ?, 0) WHERE id = ?"));
            q.addBindValue(ms);
            q.addBindValue(state);
            for (int repeat = 0; repeat < 2; ++repeat) {
                q.addBindValue(n[int(Outcome::succeeded)]);
                q.addBindValue(n[int(Outcome::refused)]);
                q.addBindValue(n[int(Outcome::not_reached)]);
            }
            q.addBindValue(run_id);
            check(q, q.exec());
            return;
        }
        // Without final, the outcomes are grouped by device: a device with any success is counted
        // as succeeded; otherwise the class of its latest outcome (highest id) decides. Example:
        // refused (id 5) then not-reached (id 9) counts as not_reached. Any other class falls in
        // none of the three.
        q.prepare(QStringLiteral(
            "UPDATE runs SET ended = ?, state = ?, succeeded = c.s, refused = c.r, not_reached = c.n FROM ("
            "SELECT count(*) FILTER (WHERE ok) AS s, count(*) FILTER (WHERE NOT ok AND last = 'refused') AS "
            "r, "
            "count(*) FILTER (WHERE NOT ok AND last = 'not-reached') AS n FROM ("
            "SELECT ok, (SELECT class FROM outcomes WHERE id = last_row) AS last FROM ("
            "SELECT max(class = 'succeeded') AS ok, max(id) AS last_row FROM outcomes WHERE run_id = ? "
            "GROUP BY server_id, imei))) AS c WHERE runs.id = ?"));
        q.addBindValue(ms);
        q.addBindValue(state);
        q.addBindValue(run_id);
        q.addBindValue(run_id);
        check(q, q.exec());
        // A second statement, since not_started must read the counts the first one just wrote.
        q.prepare(
            QStringLiteral("UPDATE runs SET not_started = max(devices - succeeded - refused - not_reached, "
                           "0) WHERE id = ?"));
        q.addBindValue(run_id);
        check(q, q.exec());
    }
};

// The record's file under the application's writable data folder.
QString Fleet_record::default_path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/fleet.sqlite");
}

namespace {
// The process's one record; observe_listing forwards each server listing to it while it exists.
std::unique_ptr<Fleet_record> current_record;

void observe_listing(const QString& address, uint16_t port, const Listed_device* devices, int count) {
    if (current_record)
        current_record->listed(address, port, devices, count);
}
} // namespace

Fleet_record* Fleet_record::current() {
    return current_record.get();
}

// The observer is removed before the old record is destroyed, so no listing reaches a record being
// torn down; destroying it joins its thread after pending items are handled. An empty path leaves
// no record, and the observer comes back only once the new one is built.
void Fleet_record::set_current(const QString& path, int busy_ms) {
    set_listing_observer(nullptr);
    current_record.reset();
    if (path.isEmpty())
        return;
    current_record = std::make_unique<Fleet_record>(path, busy_ms);
    set_listing_observer(&observe_listing);
}

// Waits until the writer thread has opened the file or failed to, so fault() already tells of a
// failed open when the constructor returns; the constructor itself does not throw for it.
Fleet_record::Fleet_record(const QString& path, int busy_ms)
    : path_(path)
    , busy_ms_(busy_ms) {
    thread_ = std::thread([this] { loop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return opened_; });
}

Fleet_record::~Fleet_record() {
    close();
}

// Sets stop_ under the mutex and wakes the thread; join waits while it writes what is still
// pending. A second call returns at once.
void Fleet_record::close() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

QString Fleet_record::fault() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}

// Returns the messages gathered so far and leaves the list empty.
QStringList Fleet_record::take_messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList out;
    out.swap(messages_);
    return out;
}

// Logs the text and keeps it for take_messages.
void Fleet_record::tell(const QString& text) {
    log_msg(text);
    std::lock_guard<std::mutex> lock(mutex_);
    messages_ << text;
}

// After a fault nothing more is queued; pushed_ counts queued items for flush() to wait on.
void Fleet_record::push(Item&& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fault_.isEmpty())
        return;
    pending_.push_back(std::move(item));
    ++pushed_;
}

// Waits until the writer has taken every item pushed before this call. written_ also counts items
// of failed batches, so the wait ends after a failure too.
void Fleet_record::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t target = pushed_;
    flush_wanted_ = true;
    wake_.notify_all();
    done_.wait(lock, [&] { return written_ >= target || !thread_.joinable(); });
}

// The run's state is shared by the Run and each of its Items, so it stays alive until the writer
// has handled the last of them. An empty host becomes this machine's name.
std::unique_ptr<Fleet_record::Run> Fleet_record::begin_run(const Config& config, const Fleet_run_identity& id,
                                                           const Fleet_sensors& sensors) {
    auto state = std::make_shared<Run::State>();
    state->config = &config;
    state->id = id;
    if (state->id.host.isEmpty())
        state->id.host = QHostInfo::localHostName();
    state->sensors = sensors;
    Item item;
    item.kind = Item::run_begin;
    item.run = state;
    push(std::move(item));
    return std::unique_ptr<Run>(new Run(*this, std::move(state)));
}

// One time for the whole listing, and one lock around it, so its items lie together in pending_.
void Fleet_record::listed(const QString& address, uint16_t port, const Listed_device* devices, int count) {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fault_.isEmpty())
        return;
    for (int i = 0; i < count; ++i) {
        Item item;
        item.kind = Item::listed;
        item.address = address;
        item.port = port;
        item.imei = devices[i].imei;
        item.text = QString::fromUtf8(devices[i].name, devices[i].name_size);
        item.ms = ms;
        pending_.push_back(std::move(item));
        ++pushed_;
    }
}

Fleet_record::Run::Run(Fleet_record& owner, std::shared_ptr<State> state)
    : owner_(owner)
    , state_(std::move(state)) {}

Fleet_record::Run::~Run() = default;

// Values are copied only when Writer::outcome will write them, by the same test.
void Fleet_record::Run::outcome(uint32_t device, Outcome what, const QString& text,
                                const Collected_values& values) {
    Item item;
    item.kind = Item::outcome;
    item.run = state_;
    item.device = device;
    item.what = what;
    item.text = text;
    if ((what == Outcome::succeeded || state_->sensors.every_outcome) && state_->sensors.any())
        item.values = values;
    item.ms = QDateTime::currentMSecsSinceEpoch();
    owner_.push(std::move(item));
}

void Fleet_record::Run::set_config(const Config& config) {
    // The writer reads the configuration of each outcome as it comes; outcomes handed over
    // before are written first.
    owner_.flush();
    // Server indices and device slots refer to the old configuration, so both caches are cleared;
    // with final empty the counts at the end come from the record's outcomes.
    state_->config = &config;
    state_->server_ids.clear();
    state_->final.clear();
}

// Queues the run's end; state becomes the run's end state.
void Fleet_record::Run::finish(const QString& state) {
    Item item;
    item.kind = Item::run_end;
    item.run = state_;
    item.text = state;
    item.ms = QDateTime::currentMSecsSinceEpoch();
    owner_.push(std::move(item));
}

// False once any batch of the run was lost or the record has a fault.
bool Fleet_record::Run::complete() const {
    return !state_->lost && owner_.fault().isEmpty();
}

// Runs the writer thread. If the file cannot be opened, fault_ is set and writer stays null: push
// then refuses items, and any already queued are taken but not written.
void Fleet_record::loop() {
    std::unique_ptr<Fleet_db> db;
    std::unique_ptr<Writer> writer;
    try {
        db = std::make_unique<Fleet_db>(path_, true, busy_ms_);
        writer = std::make_unique<Writer>(*db);
    } catch (const Err& e) {
        log_msg(e.message());
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = e.message();
        messages_ << e.message();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = true;
    }
    done_.notify_all();
    std::vector<Item> batch;
    for (;;) {
        bool stopping;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A second's outcomes make one transaction: a transaction costs more than many
            // rows, and the journal, not the record, is what a crash must not lose.
            wake_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return stop_ || flush_wanted_; });
            flush_wanted_ = false;
            // Takes everything pending at once, leaving the queue empty for pushers.
            batch.swap(pending_);
            stopping = stop_;
        }
        if (!batch.empty() && writer) {
            try {
                writer->exec(QStringLiteral("BEGIN IMMEDIATE"));
                // Ends wait until all outcomes of the batch are in the table, so an end that
                // arrives with its run's last outcomes counts them.
                std::vector<std::pair<qint64, const Item*>> ends;
                for (const Item& item : batch) {
                    // A run that lost a batch writes nothing more, so the record never holds part
                    // of what came after the gap.
                    if (item.run && item.run->lost)
                        continue;
                    switch (item.kind) {
                    case Item::run_begin:
                        writer->begin(*item.run);
                        break;
                    case Item::outcome:
                        writer->outcome(*item.run, item);
                        break;
                    case Item::listed:
                        writer->listed(item);
                        break;
                    case Item::run_end:
                        ends.push_back({item.run->run_id, &item});
                        break;
                    }
                }
                // Before the ends, since their counts may read the outcomes table.
                writer->flush_outcomes();
                for (const auto& e : ends)
                    writer->end(e.first, e.second->text, e.second->ms, &e.second->run->final);
                writer->exec(QStringLiteral("COMMIT"));
            } catch (const Err& e) {
                QSqlQuery(writer->db.db()).exec(QStringLiteral("ROLLBACK"));
                // What the batch held is lost to the record: its runs are marked so (their
                // journals complete it) and no later fact of them is written in pieces.
                for (const Item& item : batch)
                    if (item.run)
                        item.run->lost = true;
                tell(e.message());
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted whether written, skipped or lost, so flush() never waits for items that will
            // not be written.
            written_ += batch.size();
        }
        batch.clear();
        done_.notify_all();
        // Stops only when nothing more was queued; otherwise one more pass writes the rest.
        if (stopping) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty())
                break;
            stop_ = true;
        }
    }
    // The writer's statements end before the connection closes.
    writer.reset();
    db.reset();
    // Keeps the CPU time this thread used, in seconds.
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        writer_cpu_ = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ---- a journal brought into the record ----

Fleet_import fleet_import_journal(Fleet_db& db, const QString& journal) {
    // The journal's own reader checks it whole first: a damaged line is refused by its number.
    const Journal_contents contents = read_journal(journal);
    // The run's key and file data come from the first line, as they do when the run is recorded
    // live, so both ways find the same row.
    Fleet_run_identity id;
    if (!fleet_identity_of_journal(journal, id))
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Файл «%1» не является журналом: его первая строка не "
                                                      "запись о начале работы."))
                      .arg(journal));
    // Sensors are matched by the names the journal gives them.
    const Fleet_sensors sensors = fleet_sensors(contents.identity.sensors);
    // Opened again for this pass line by line; the check above read it already.
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        throw Err(tr_fleet(QT_TRANSLATE_NOOP("fleet", "Не удалось прочитать журнал «%1»: %2."))
                      .arg(journal, f.errorString()));
    Fleet_import result;
    result.warning = contents.warning;
    // A Writer on the caller's connection, so the import binds and flushes outcomes the way the
    // writer thread does.
    Fleet_record::Writer w(db);
    w.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("SELECT id FROM runs WHERE journal_key = ?"));
        q.addBindValue(id.key);
        w.check(q, q.exec());
        // Whether the key was in the record before run_row makes or reopens its row.
        result.known = q.next();
        const qint64 run = w.run_row(id);
        // The run's earlier outcomes and readings are removed, so the journal's replace them
        // rather than add to them.
        for (const char* table : {"outcomes", "readings"}) {
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE run_id = ?").arg(QLatin1String(table)));
            q.addBindValue(run);
            w.check(q, q.exec());
        }
        QHash<QString, qint64> servers;
        QString end_state;
        qint64 end_ms = 0;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            // A line without its newline is the torn one; nothing after it is read.
            if (!line.endsWith('\n'))
                break; // the torn last line the reader told of
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QString record = o.value(QLatin1String("record")).toString();
            const qint64 ms =
                QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs)
                    .toMSecsSinceEpoch();
            // The latest end record gives the state and time of the run's end.
            if (record == QLatin1String("end")) {
                end_state = o.value(QLatin1String("state")).toString();
                end_ms = ms;
                continue;
            }
            // A resume after an end clears it, so a journal that ends in a resume reads as
            // interrupted.
            if (record == QLatin1String("resume")) {
                end_state.clear();
                continue;
            }
            if (record != QLatin1String("device"))
                continue;
            const QString server = o.value(QLatin1String("server")).toString();
            auto it = servers.find(server);
            if (it == servers.end()) {
                const int colon = server.lastIndexOf(QLatin1Char(':'));
                it = servers.insert(
                    server, db.server_id(server.left(colon), uint16_t(server.mid(colon + 1).toUInt())));
            }
            // The IMEI is text in the journal; text that is not a number gives 0.
            const uint64_t imei = o.value(QLatin1String("imei")).toString().toULongLong();
            const QString what = o.value(QLatin1String("class")).toString();
            w.insert(run, *it, imei, what.toUtf8(), o.value(QLatin1String("text")).toString(), ms);
            ++result.outcomes;
            const QJsonArray values = o.value(QLatin1String("values")).toArray();
            // Readings are taken from successes only, their values written as hex.
            if (what == QLatin1String("succeeded") && sensors.any() && !values.isEmpty()) {
                Collected_values v;
                for (const QJsonValue x : values)
                    v << QByteArray::fromHex(x.toString().toLatin1());
                w.reading(run, *it, imei, ms, sensors, v);
            }
        }
        w.flush_outcomes();
        // With no final, counts come from the outcomes just inserted.
        w.end(run, end_state, end_ms);
        // end() also sets ended and state, from an empty state and time 0; without an end record
        // both are cleared again.
        if (end_state.isEmpty()) {
            // An interrupted run has no end yet.
            q.prepare(QStringLiteral("UPDATE runs SET ended = NULL, state = NULL WHERE id = ?"));
            q.addBindValue(run);
            w.check(q, q.exec());
        }
        w.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Every statement since BEGIN is undone, so a failed import leaves the run as the record
        // held it.
        QSqlQuery(db.db()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return result;
}

// For each table, folds the rows with ids after the one stored in folded, up to the current
// highest, into the devices' rows, then stores that highest id. Example: folded 100 and max id 250
// fold rows 101 to 250. It all runs in one transaction, so a failure leaves both the rows and the
// mark unchanged.
void fleet_refresh(Fleet_db& db) {
    Fleet_record::Writer w(db);
    w.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const char* table : {"outcomes", "readings"}) {
            const QString name = QLatin1String(table);
            QSqlQuery q(db.db());
            q.prepare(
                QStringLiteral("SELECT (SELECT id FROM folded WHERE name = ?), (SELECT coalesce(max(id), 0) "
                               "FROM %1)")
                    .arg(name));
            q.addBindValue(name);
            w.check(q, q.exec() && q.next());
            const qint64 from = q.value(0).toLongLong();
            const qint64 to = q.value(1).toLongLong();
            // Ends the read before the write that follows on the same connection.
            q.finish();
            if (to <= from)
                continue;
            // Per device in the range: its latest outcome by id, and as last_seen the latest time
            // it succeeded or refused, since either means it answered. The last_* values are
            // replaced only by an outcome no older than the stored one, so an older journal
            // imported later cannot hide a newer outcome; last_seen keeps the larger of both,
            // ignoring NULL. SQLite needs the "WHERE true" before ON CONFLICT when an upsert's
            // SELECT has a join.
            if (name == QLatin1String("outcomes"))
                q.prepare(QStringLiteral(
                    "INSERT INTO devices(server_id, imei, last_run, last_class, last_text, last_time, "
                    "last_seen) "
                    "SELECT g.server_id, g.imei, o.run_id, o.class, o.text, o.time, g.seen FROM ("
                    "SELECT server_id, imei, max(id) AS last_id, "
                    "max(CASE WHEN class IN ('succeeded', 'refused') THEN time END) AS seen "
                    "FROM outcomes WHERE id > ? AND id <= ? GROUP BY server_id, imei) AS g "
                    "JOIN outcomes AS o ON o.id = g.last_id WHERE true "
                    "ON CONFLICT(server_id, imei) DO UPDATE SET "
                    "last_run = CASE WHEN devices.last_time IS NULL OR excluded.last_time >= "
                    "devices.last_time "
                    "THEN excluded.last_run ELSE devices.last_run END, "
                    "last_class = CASE WHEN devices.last_time IS NULL OR excluded.last_time >= "
                    "devices.last_time "
                    "THEN excluded.last_class ELSE devices.last_class END, "
                    "last_text = CASE WHEN devices.last_time IS NULL OR excluded.last_time >= "
                    "devices.last_time "
                    "THEN excluded.last_text ELSE devices.last_text END, "
                    "last_time = CASE WHEN devices.last_time IS NULL OR excluded.last_time >= "
                    "devices.last_time "
                    "THEN excluded.last_time ELSE devices.last_time END, "
                    "last_seen = CASE WHEN excluded.last_seen IS NULL THEN devices.last_seen "
                    "WHEN devices.last_seen IS NULL THEN excluded.last_seen "
                    "ELSE max(devices.last_seen, excluded.last_seen) END"));
            else
                q.prepare(QStringLiteral(
                    "INSERT INTO devices(server_id, imei, model, version, modem_version, gnss_version, "
                    "versions_read) "
                    "SELECT r.server_id, r.imei, r.model, r.version, r.modem_version, r.gnss_version, r.time "
                    "FROM ("
                    "SELECT max(id) AS last_id FROM readings WHERE id > ? AND id <= ? GROUP BY server_id, "
                    "imei) "
                    "AS g JOIN readings AS r ON r.id = g.last_id WHERE true "
                    "ON CONFLICT(server_id, imei) DO UPDATE SET model = coalesce(excluded.model, "
                    "devices.model), "
                    "version = coalesce(excluded.version, devices.version), "
                    "modem_version = coalesce(excluded.modem_version, devices.modem_version), "
                    "gnss_version = coalesce(excluded.gnss_version, devices.gnss_version), "
                    "versions_read = excluded.versions_read "
                    "WHERE devices.versions_read IS NULL OR excluded.versions_read >= "
                    "devices.versions_read"));
            q.addBindValue(from);
            q.addBindValue(to);
            w.check(q, q.exec());
            // The mark moves only after the fold above succeeded, in the same transaction.
            q.prepare(QStringLiteral("UPDATE folded SET id = ? WHERE name = ?"));
            q.addBindValue(to);
            q.addBindValue(name);
            w.check(q, q.exec());
        }
        w.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db.db()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}
