#pragma once

#include "config/outcome.h"
#include "operations/engine.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Config;
class Param;
struct Listed_device;
class QSqlDatabase;

// The fleet record: one SQLite file (Qt SQL's QSQLITE driver, WAL) shared by the window and
// the command line, with every run, each device's outcome in it, what the devices told (model
// and versions from sensors 1-4) and when a server last listed them. Tables:
//
//   servers(id, address, port)
//   devices(server_id, imei, name, last_seen, model, version, modem_version, gnss_version,
//           versions_read, last_run, last_class, last_text, last_time)
//   runs(id, journal_key, operation, file, size, crc32, device_file, fingerprint, shard,
//        devices, started, ended, state, succeeded, refused, not_reached, not_started, host,
//        journal)
//   outcomes(run_id, server_id, imei, class, text, time)
//   readings(run_id, server_id, imei, time, model, version, modem_version, gnss_version)
//
// Times are milliseconds since 1970 (UTC). A run is known by its journal's start record
// (its time, operation, configuration and shard), so that a run recorded as it went and its
// journal imported later are one run. The schema's version is SQLite's user_version.

// The schema version this program writes; a newer file is refused.
inline constexpr int fleet_schema_version = 1;

// A connection to a fleet file on the calling thread, removed when destroyed.
class Fleet_db {
public:
    // create: a missing file is made (the runs), otherwise it is a fault (the queries).
    // Throws Err: the file cannot be opened, is not a database (damaged), or its schema is newer
    // than this program's; an older one is migrated.
    Fleet_db(const QString& path, bool create, int busy_ms = 5000);
    ~Fleet_db();
    Fleet_db(const Fleet_db&) = delete;
    Fleet_db& operator=(const Fleet_db&) = delete;

    QSqlDatabase db() const;
    const QString& path() const { return path_; }
    // The server's row, made when missing.
    qint64 server_id(const QString& address, uint16_t port);
    // Throws Err naming the file and SQLite's reason.
    [[noreturn]] void fail() const;

private:
    QString path_;
    QString name_;
};

// The texts of the faults, for the faces and the tests.
QString fleet_locked_text(const QString& path);
QString fleet_damaged_text(const QString& path, const QString& reason);
QString fleet_newer_text(const QString& path, int version);

// What a run record holds from its start.
struct Fleet_run_identity {
    QString key; // journal_key: the journal's start record, or a key of its own without a journal
    QString operation;
    QString file_name;
    qint64 file_size = -1;
    uint32_t file_crc = 0;
    QString device_file;
    QString fingerprint;
    QString shard;
    int devices = 0;
    qint64 started_ms = 0;
    QString host;
    QString journal;
};

// The identity of the run whose journal is at path, from its start record (the journal's
// time, operation, configuration fingerprint and shard make its key). False when the first
// line is not a start record.
bool fleet_identity_of_journal(const QString& path, Fleet_run_identity& id);

// Which of a collection's values are the model (sensor 1) and the three versions (2, 3, 4);
// -1 for one not read.
struct Fleet_sensors {
    int model = -1;
    int version = -1;
    int modem_version = -1;
    int gnss_version = -1;
    // An upload reads the tracker before it sends the file: its outcomes of every class carry
    // what it read (a collection's successes only carry values).
    bool every_outcome = false;
    bool any() const { return model >= 0 || version >= 0 || modem_version >= 0 || gnss_version >= 0; }
};
Fleet_sensors fleet_sensors(const std::vector<std::unique_ptr<Param>>& params);
// From a journal's sensor names (the default sensors' names in either language).
Fleet_sensors fleet_sensors(const QStringList& names);

// Writes the record as the programs go: the engine, the pre-flight check and the enumeration
// hand their facts over under a short lock, and one writer thread of its own writes them in
// batched transactions at least twice a second. A fault never stops a campaign: it is told
// through take_messages() and the facts concerned are dropped (the journal keeps the outcomes).
class Fleet_record {
public:
    // fleet.sqlite in the user's data folder, beside journals/.
    static QString default_path();
    // The record every run, check and enumeration of this process feeds; null: none.
    static Fleet_record* current();
    // Opens the process's record on the file at path (empty: none), closing the one before.
    static void set_current(const QString& path, int busy_ms = 5000);

    explicit Fleet_record(const QString& path, int busy_ms = 5000);
    ~Fleet_record();
    Fleet_record(const Fleet_record&) = delete;
    Fleet_record& operator=(const Fleet_record&) = delete;

    const QString& path() const { return path_; }
    // Why nothing is recorded at all (the file cannot be opened, is damaged or newer); empty
    // when the record is written.
    QString fault() const;
    // The faults told since the last call, each once.
    QStringList take_messages();

    // One run's outcomes, an outcome sink for the engine.
    class Run : public Outcome_sink {
    public:
        ~Run() override;
        void outcome(uint32_t device, Outcome what, const QString& text,
                     const Collected_values& values) override;
        // The run's end ("finished", "cancelled", "stopped"); its counts are those of the record.
        void finish(const QString& state);
        // The configuration whose device numbers the outcomes give from now on.
        void set_config(const Config& config);
        // After finish() and a flush(): every outcome reached the file.
        bool complete() const;

    private:
        friend class Fleet_record;
        struct State;
        Run(Fleet_record& owner, std::shared_ptr<State> state);
        Fleet_record& owner_;
        std::shared_ptr<State> state_;
    };
    // The configuration must stay unchanged while the run goes on.
    std::unique_ptr<Run> begin_run(const Config& config, const Fleet_run_identity& id,
                                   const Fleet_sensors& sensors);
    // Devices a server listed (their names), seen online now.
    void listed(const QString& address, uint16_t port, const Listed_device* devices, int count);
    // Returns once everything handed over before has been written or given up.
    void flush();
    // The CPU time the writer thread took, after the record is closed (for the benchmark).
    double writer_cpu_seconds() const { return writer_cpu_; }
    // Writes what is left and stops the writer thread (the destructor does it too).
    void close();

    // The statements that write a batch (the writer thread's, and a journal's import).
    struct Writer;

private:
    struct Item;
    void push(Item&& item);
    void loop();
    void tell(const QString& text);

    QString path_;
    int busy_ms_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Item> pending_;
    uint64_t pushed_ = 0;
    uint64_t written_ = 0;
    bool stop_ = false;
    bool flush_wanted_ = false;
    bool opened_ = false;
    QString fault_;
    QStringList messages_;
    std::thread thread_;
    double writer_cpu_ = 0;
};
