/*
 * Reads the fleet database (servers, devices, runs, outcomes and readings) and hands its rows to
 * callbacks: as text cells, as typed device rows, as a CSV byte stream, as per-run failure counts,
 * and as selections over a configuration's devices. Most functions go through run_query, which
 * throws Err when a statement fails. fleet_devices_csv drives SQLite directly and writes the cells
 * itself, in the same form as fleet_time_text and csv_field. fleet_devices, fleet_devices_csv,
 * fleet_device_rows and fleet_select call fleet_refresh before reading. The selections match
 * configuration devices to database rows by a key built from a server number and an IMEI.
 */
#include "operations/fleet_query.h"

#include "app/csv.h"
#include "app/err.h"
#include "config/config.h"
#include "config/imei.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// Prepares the statement on the database's connection, binds the values to the ? placeholders in
// their order, and executes it. A failure at either step throws Err naming the database path and
// the driver's message. The query is forward-only, so the caller walks the rows once with next().
QSqlQuery run_query(Fleet_db& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw Err(QCoreApplication::translate("fleet", "Не удалось прочитать базу парка «%1»: %2.")
                      .arg(db.path(), q.lastError().text()));
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw Err(QCoreApplication::translate("fleet", "Не удалось прочитать базу парка «%1»: %2.")
                      .arg(db.path(), q.lastError().text()));
    return q;
}

// SQL NULL becomes an empty string, so an unset column prints as an empty cell.
QString text_of(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// The server's key and a device's, as the record names them.
quint64 device_key(qint64 server, quint64 imei) {
    // The server number sits above bit 50 and the IMEI below it. A 15-digit IMEI is under 10^15,
    // less than 2^50 (about 1.13·10^15), so for server numbers under 2^14 distinct pairs give
    // distinct keys.
    return (quint64(server) << 50) ^ imei;
}

// For example, "host" and port 5000 give "host:5000". Configuration servers and record servers are
// matched by this text.
QString server_key(const QString& address, uint16_t port) {
    return address + QLatin1Char(':') + QString::number(port);
}

// Each server of config by its key (the first of equal ones).
std::vector<qint64> config_server_ids(const Config& config, const QHash<QString, qint64>& ids) {
    // One entry per configuration server, in its order: the id for its address and port, or -1
    // when there is none. A -1 makes every device of that server unknown.
    std::vector<qint64> servers(config.servers().size(), -1);
    for (size_t i = 0; i < servers.size(); ++i) {
        const Server& s = config.servers()[i];
        servers[i] = ids.value(server_key(s.address, s.port), -1);
    }
    return servers;
}

} // namespace

// NULL gives an empty string. Otherwise the milliseconds since the epoch are shown in UTC with
// milliseconds, so 0 gives "1970-01-01T00:00:00.000Z".
QString fleet_time_text(const QVariant& ms) {
    if (ms.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// The order of the cells fleet_devices and fleet_devices_csv write; the header and both writers
// must change together.
QStringList fleet_devices_header() {
    return {
        QStringLiteral("address"),        QStringLiteral("port"),          QStringLiteral("imei"),
        QStringLiteral("model"),          QStringLiteral("version"),       QStringLiteral("modem_version"),
        QStringLiteral("gnss_version"),   QStringLiteral("versions_read"), QStringLiteral("last_seen"),
        QStringLiteral("last_operation"), QStringLiteral("last_class"),    QStringLiteral("last_text"),
        QStringLiteral("last_time")};
}

void fleet_devices(Fleet_db& db, const Fleet_row& row) {
    // Lists every device with its server's address and port, sorted by address, port and IMEI. The
    // LEFT JOIN keeps a device whose last_run matches no run, with an empty last_operation.
    fleet_refresh(db);
    QSqlQuery q = run_query(
        db, QStringLiteral(
                "SELECT s.address, s.port, d.imei, d.model, d.version, d.modem_version, d.gnss_version, "
                "d.versions_read, d.last_seen, r.operation, d.last_class, d.last_text, d.last_time "
                "FROM devices d JOIN servers s ON s.id = d.server_id "
                "LEFT JOIN runs r ON r.id = d.last_run ORDER BY s.address, s.port, d.imei"));
    QStringList f;
    // One list is reused for every row. The IMEI goes through imei_text and the three times
    // through fleet_time_text; other NULLs become empty cells.
    while (q.next()) {
        f.clear();
        f << q.value(0).toString() << q.value(1).toString() << imei_text(q.value(2).toULongLong())
          << text_of(q.value(3)) << text_of(q.value(4)) << text_of(q.value(5)) << text_of(q.value(6))
          << fleet_time_text(q.value(7)) << fleet_time_text(q.value(8)) << text_of(q.value(9))
          << text_of(q.value(10)) << text_of(q.value(11)) << fleet_time_text(q.value(12));
        row(f);
    }
}

namespace {

// A UTF-8 cell as csv_field writes it.
void put_csv(QByteArray& line, const unsigned char* text, int n) {
    // Null or empty text writes nothing, leaving an empty cell between the commas.
    if (!text || n == 0)
        return;
    const char first = char(text[0]);
    // A cell starting with one of these characters goes through csv_field on the decoded text, so
    // it comes out exactly as csv_field makes it. Every other cell is written here from the raw
    // bytes, with no QString.
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') {
        line += csv_field(QString::fromUtf8(reinterpret_cast<const char*>(text), n));
        return;
    }
    const char* p = reinterpret_cast<const char*>(text);
    // Quotes are needed only for a comma, quote, CR or LF. The cell is then wrapped in quotes with
    // each quote doubled: a"b becomes "a""b".
    bool quote = false;
    for (int i = 0; i < n && !quote; ++i)
        quote = p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
    if (!quote) {
        line.append(p, n);
        return;
    }
    line += '"';
    for (int i = 0; i < n; ++i) {
        if (p[i] == '"')
            line += '"';
        line += p[i];
    }
    line += '"';
}

void put_digits(QByteArray& out, int64_t v, int width) {
    // Writes exactly width digits, zero-padded on the left and dropping any higher digits: 7 at
    // width 3 gives 007, and 12345 at width 4 gives 2345.
    char buf[24];
    for (int i = width - 1; i >= 0; --i, v /= 10)
        buf[i] = char('0' + v % 10);
    out.append(buf, width);
}

void put_imei(QByteArray& out, int64_t imei) {
    // Fifteen digits with leading zeros, so an IMEI stored as a number keeps its zeros.
    put_digits(out, imei, 15);
}

// "2026-12-13T05:40:00.123Z", as fleet_time_text makes it, without a date object per cell.
void put_time(QByteArray& out, int64_t ms) {
    // Floor division, so a time before the epoch lands on the previous day with a non-negative
    // remainder: ms = -1 gives days = -1 and in_day = 86399999, which prints as 23:59:59.999.
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    int64_t in_day = ms - days * 86400000;
    // The civil date of a day count (H. Hinnant's days_from_civil, inverted).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);
    put_digits(out, year, 4);
    out += '-';
    put_digits(out, month, 2);
    out += '-';
    put_digits(out, day, 2);
    out += 'T';
    // in_day splits into hours, minutes, seconds and milliseconds: 3723004 gives 01:02:03.004.
    put_digits(out, in_day / 3600000, 2);
    out += ':';
    put_digits(out, in_day / 60000 % 60, 2);
    out += ':';
    put_digits(out, in_day / 1000 % 60, 2);
    out += '.';
    put_digits(out, in_day % 1000, 3);
    out += 'Z';
}

} // namespace

void fleet_devices_csv(Fleet_db& db, const std::function<void(const QByteArray&)>& out) {
    fleet_refresh(db);
    // The header goes in first, so the output holds it even when there are no devices.
    QByteArray chunk = csv_line(fleet_devices_header());
    // The raw SQLite handle is taken from the Qt driver only when its type name is sqlite3*. With
    // any other driver it stays null, and the function throws with an empty message.
    const QVariant h = db.db().driver()->handle();
    sqlite3* handle =
        qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.data()) : nullptr;
    // The same query and column order as fleet_devices, so both exports list the same rows.
    const QByteArray query =
        "SELECT s.address, s.port, d.imei, d.model, d.version, d.modem_version, "
        "d.gnss_version, d.versions_read, d.last_seen, r.operation, d.last_class, d.last_text, "
        "d.last_time FROM devices d JOIN servers s ON s.id = d.server_id "
        "LEFT JOIN runs r ON r.id = d.last_run ORDER BY s.address, s.port, d.imei";
    sqlite3_stmt* st = nullptr;
    if (!handle ||
        sqlite3_prepare_v2(handle, query.constData(), int(query.size()), &st, nullptr) != SQLITE_OK)
        throw Err(QCoreApplication::translate("fleet", "Не удалось прочитать базу парка «%1»: %2.")
                      .arg(db.path(), handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString()));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Thirteen cells per row, separated by commas. Column 2 (the IMEI) is written as fifteen
        // digits, and columns 7, 8 and 12 (times) as ISO text unless NULL. Every other column, and
        // a NULL time, goes through put_csv, where NULL gives an empty cell.
        for (int i = 0; i < 13; ++i) {
            if (i)
                chunk += ',';
            if (i == 2)
                put_imei(chunk, sqlite3_column_int64(st, i));
            else if ((i == 7 || i == 8 || i == 12) && sqlite3_column_type(st, i) != SQLITE_NULL)
                put_time(chunk, sqlite3_column_int64(st, i));
            else
                put_csv(chunk, sqlite3_column_text(st, i), sqlite3_column_bytes(st, i));
        }
        // Rows end in CRLF. Once the buffer passes 1 MiB it goes to out and starts over, so memory
        // stays near one chunk however many devices there are.
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            out(chunk);
            chunk.clear();
        }
    }
    // The message is read before the statement is finalized, so it describes the step that ended
    // the loop. Any result but SQLITE_DONE there is an error.
    const QString why = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw Err(QCoreApplication::translate("fleet", "Не удалось прочитать базу парка «%1»: %2.")
                      .arg(db.path(), why));
    // The rest of the buffer always goes out; it may be empty when the last row triggered a flush.
    out(chunk);
}

// The cells in the order fleet_history writes them.
QStringList fleet_history_header() {
    return {QStringLiteral("time"),          QStringLiteral("event"),       QStringLiteral("address"),
            QStringLiteral("port"),          QStringLiteral("operation"),   QStringLiteral("class"),
            QStringLiteral("text"),          QStringLiteral("model"),       QStringLiteral("version"),
            QStringLiteral("modem_version"), QStringLiteral("gnss_version")};
}

void fleet_history(Fleet_db& db, uint64_t imei, const Fleet_row& row) {
    // Merges the outcomes and readings of one IMEI, over every server, into one timeline. Outcome
    // rows leave the four version columns NULL, and reading rows leave class and text NULL.
    // Ordering by t, then k, puts an outcome before a reading at the same millisecond, and n (the
    // rowid) keeps each table's order of insertion. Neither n nor k is written, and the IMEI is
    // bound once for each half of the union.
    QSqlQuery q = run_query(
        db,
        QStringLiteral(
            "SELECT * FROM ("
            "SELECT o.time AS t, 'outcome' AS event, s.address, s.port, r.operation, o.class, o.text, "
            "NULL, NULL, NULL, NULL, o.rowid AS n, 0 AS k FROM outcomes o JOIN servers s ON s.id = "
            "o.server_id JOIN runs r ON r.id = o.run_id WHERE o.imei = ? "
            "UNION ALL "
            "SELECT g.time, 'reading', s.address, s.port, r.operation, NULL, NULL, g.model, g.version, "
            "g.modem_version, g.gnss_version, g.rowid, 1 FROM readings g JOIN servers s ON s.id = "
            "g.server_id JOIN runs r ON r.id = g.run_id WHERE g.imei = ?) ORDER BY t, k, n"),
        {qint64(imei), qint64(imei)});
    QStringList f;
    while (q.next()) {
        f.clear();
        // Column 0 is the time; columns 1 to 10 follow fleet_history_header, with NULLs as empty
        // cells.
        f << fleet_time_text(q.value(0));
        for (int i = 1; i < 11; ++i)
            f << text_of(q.value(i));
        row(f);
    }
}

QStringList fleet_runs_header() {
    return {QStringLiteral("started"),     QStringLiteral("ended"),   QStringLiteral("operation"),
            QStringLiteral("file"),        QStringLiteral("size"),    QStringLiteral("crc32"),
            QStringLiteral("shard"),       QStringLiteral("state"),   QStringLiteral("devices"),
            QStringLiteral("succeeded"),   QStringLiteral("refused"), QStringLiteral("not_reached"),
            QStringLiteral("not_started"), QStringLiteral("host"),    QStringLiteral("journal")};
}

// Runs in order of start time, with the id breaking ties. The id (column 15) is not a cell. When
// ids is given, each id is appended in the order of the rows, so the entries added line up with
// the rows passed to row.
void fleet_runs(Fleet_db& db, const Fleet_row& row, std::vector<qint64>* ids) {
    QSqlQuery q =
        run_query(db, QStringLiteral("SELECT started, ended, operation, file, size, crc32, shard, state, "
                                     "devices, succeeded, refused, not_reached, not_started, host, "
                                     "journal, id FROM runs ORDER BY started, id"));
    QStringList f;
    while (q.next()) {
        f.clear();
        f << fleet_time_text(q.value(0)) << fleet_time_text(q.value(1));
        for (int i = 2; i < 15; ++i)
            f << text_of(q.value(i));
        if (ids)
            ids->push_back(q.value(15).toLongLong());
        row(f);
    }
}

void fleet_run_failures(Fleet_db& db, qint64 run,
                        const std::function<void(const QString& cls, const QString& text, int count)>& row) {
    // Failures of one run, by class and text. Succeeded, skipped and awaiting outcomes are left
    // out, and a NULL text counts together with an empty one. The most frequent come first, then
    // by class, then by text (the 2 names the second column).
    QSqlQuery q = run_query(
        db,
        QStringLiteral(
            "SELECT class, coalesce(text, ''), count(*) AS n FROM outcomes "
            "WHERE run_id = ? AND class NOT IN ('succeeded', 'skipped', 'awaiting') GROUP BY class, "
            "coalesce(text, '') ORDER BY n DESC, class, 2"),
        {run});
    while (q.next())
        row(q.value(0).toString(), q.value(1).toString(), q.value(2).toInt());
}

// The same rows and order as fleet_devices, typed: a NULL model and NULL times become -1, NULL
// texts become empty. r is reused, and every field is set again on each row.
void fleet_device_rows(Fleet_db& db, const std::function<void(const Fleet_device_row&)>& row) {
    fleet_refresh(db);
    QSqlQuery q = run_query(
        db, QStringLiteral(
                "SELECT s.address, s.port, d.imei, d.model, d.version, d.modem_version, d.gnss_version, "
                "d.versions_read, d.last_seen, r.operation, d.last_class, d.last_text, d.last_time "
                "FROM devices d JOIN servers s ON s.id = d.server_id "
                "LEFT JOIN runs r ON r.id = d.last_run ORDER BY s.address, s.port, d.imei"));
    auto time = [&](int i) { return q.value(i).isNull() ? qint64(-1) : q.value(i).toLongLong(); };
    Fleet_device_row r;
    while (q.next()) {
        r.address = q.value(0).toString();
        r.port = uint16_t(q.value(1).toUInt());
        r.imei = q.value(2).toULongLong();
        r.model = q.value(3).isNull() ? -1 : q.value(3).toInt();
        r.version = text_of(q.value(4));
        r.modem_version = text_of(q.value(5));
        r.gnss_version = text_of(q.value(6));
        r.versions_read = time(7);
        r.last_seen = time(8);
        r.last_operation = text_of(q.value(9));
        r.last_class = text_of(q.value(10));
        r.last_text = text_of(q.value(11));
        r.last_time = time(12);
        row(r);
    }
}

std::vector<bool> fleet_in_config(const Config& config, const std::vector<Fleet_device_ref>& devices) {
    // The record's servers numbered as they come, the devices by that number.
    QHash<QString, qint64> server_ids;
    QSet<quint64> wanted;
    wanted.reserve(int(devices.size()));
    // Servers are numbered 0, 1, 2 in order of first appearance: refs on h:1, g:2, h:1 give h:1 →
    // 0 and g:2 → 1. These numbers, not database ids, go into the keys, and config_server_ids maps
    // the configuration's servers through the same table.
    for (const Fleet_device_ref& d : devices) {
        const QString key = server_key(d.address, d.port);
        auto it = server_ids.find(key);
        if (it == server_ids.end())
            it = server_ids.insert(key, server_ids.size());
        wanted.insert(device_key(*it, d.imei));
    }
    const std::vector<qint64> servers = config_server_ids(config, server_ids);
    std::vector<bool> keep(config.devices().size());
    // A device is kept only if its server is among the refs' servers and its pair of server and
    // IMEI was listed. A server index beyond the configuration's servers counts as absent.
    for (size_t i = 0; i < keep.size(); ++i) {
        const Device& d = config.devices()[i];
        const qint64 server = d.server < servers.size() ? servers[d.server] : -1;
        keep[i] = server >= 0 && wanted.contains(device_key(server, d.imei));
    }
    return keep;
}

// Each filter that is set (non-empty text, non-negative number) must hold; a filter that is not
// set passes every device. The result has one flag per configuration device.
std::vector<bool> fleet_select(Fleet_db& db, const Config& config, const Fleet_filter& filter,
                               qint64 now_ms) {
    // What the record knows of each device, by its server's row and IMEI.
    struct Known {
        QString version;
        int model = -1;
        qint64 last_seen = -1;
        QString last_class;
        bool succeeded = false; // of never_succeeded's operation
    };
    fleet_refresh(db);
    QHash<quint64, Known> known;
    known.reserve(int(config.devices().size()));
    QHash<QString, qint64> server_ids;
    {
        // Database ids of the servers by address:port, for config_server_ids.
        QSqlQuery q = run_query(db, QStringLiteral("SELECT id, address, port FROM servers"));
        while (q.next())
            server_ids.insert(server_key(q.value(1).toString(), uint16_t(q.value(2).toUInt())),
                              q.value(0).toLongLong());
    }
    {
        QSqlQuery q =
            run_query(db, QStringLiteral("SELECT server_id, imei, version, model, last_seen, last_class "
                                         "FROM devices"));
        while (q.next()) {
            // Keyed by the database server id and the IMEI, the same key the device loop below
            // builds.
            Known& k = known[device_key(q.value(0).toLongLong(), q.value(1).toULongLong())];
            k.version = text_of(q.value(2));
            k.model = q.value(3).isNull() ? -1 : q.value(3).toInt();
            k.last_seen = q.value(4).isNull() ? -1 : q.value(4).toLongLong();
            k.last_class = text_of(q.value(5));
        }
    }
    // With both last_class and operation set, the class compared is that of the device's latest
    // outcome of that operation. Clearing every class first leaves an empty class on devices
    // without such an outcome, so they fail the filter. SQLite takes the bare o.class from the row
    // where max(o.time) is found.
    if (!filter.last_class.isEmpty() && !filter.operation.isEmpty()) {
        for (auto& k : known)
            k.last_class.clear();
        QSqlQuery q =
            run_query(db,
                      QStringLiteral("SELECT o.server_id, o.imei, o.class, max(o.time) FROM outcomes o "
                                     "JOIN runs r ON r.id = o.run_id WHERE r.operation = ? "
                                     "GROUP BY o.server_id, o.imei"),
                      {filter.operation});
        while (q.next())
            known[device_key(q.value(0).toLongLong(), q.value(1).toULongLong())].last_class =
                q.value(2).toString();
    }
    if (!filter.never_succeeded.isEmpty()) {
        // Marks each device with at least one succeeded outcome of that operation; only devices
        // never marked pass the filter.
        QSqlQuery q =
            run_query(db,
                      QStringLiteral("SELECT DISTINCT o.server_id, o.imei FROM outcomes o JOIN runs r ON "
                                     "r.id = o.run_id WHERE r.operation = ? AND o.class = 'succeeded'"),
                      {filter.never_succeeded});
        while (q.next())
            known[device_key(q.value(0).toLongLong(), q.value(1).toULongLong())].succeeded = true;
    }
    const qint64 day_ms = 24 * 3600 * 1000;
    const std::vector<qint64> servers = config_server_ids(config, server_ids);
    const Known none;
    std::vector<bool> keep(config.devices().size());
    for (size_t i = 0; i < keep.size(); ++i) {
        const Device& d = config.devices()[i];
        const qint64 server = servers[d.server];
        const auto it = server < 0 ? known.constEnd() : known.constFind(device_key(server, d.imei));
        // A device missing from the database, or whose server is unknown there, gets the defaults
        // of none: empty version and class, model and last_seen -1, and not succeeded.
        const Known& k = it == known.constEnd() ? none : *it;
        bool pass = true;
        if (!filter.version.isEmpty())
            pass = pass && k.version == filter.version;
        if (!filter.version_not.isEmpty())
            pass = pass && k.version != filter.version_not;
        if (filter.model >= 0)
            pass = pass && k.model == filter.model;
        if (!filter.last_class.isEmpty())
            pass = pass && k.last_class == filter.last_class;
        if (!filter.never_succeeded.isEmpty())
            pass = pass && !k.succeeded;
        // With now at day 10 and not_seen_for 3, the threshold is day 7. A device last seen at day
        // 8 fails, and one seen at day 6 or never seen passes. seen_within 3 passes the day-8
        // device and fails the never-seen one.
        if (filter.not_seen_for >= 0)
            pass = pass && (k.last_seen < 0 || k.last_seen < now_ms - filter.not_seen_for * day_ms);
        if (filter.seen_within >= 0)
            pass = pass && k.last_seen >= 0 && k.last_seen >= now_ms - filter.seen_within * day_ms;
        keep[i] = pass;
    }
    return keep;
}
