#pragma once

#include "config/outcome.h"
#include "operations/campaign_safety.h"
#include "operations/engine.h"
#include "operations/waves.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Action;
class Config;

// A run's journal: one JSON object per line (UTF-8, "\n" after every record), so that a
// person can read it and a script can parse it line by line. Records:
//
//   {"record":"start","version":1,"operation":"upload-firmware","file":"fw.vbf","size":1024,
//    "crc32":"1a2b3c4d","device_file":"FIRMWARE","sensors":["..."],"config":"<sha-256>",
//    "servers":3,"devices":3000,"time":"2026-12-13T05:40:00.123Z"}   (+ "shard":"2/5")
//      (+ "safety":{"pilot":"5%","pilot_max_refused":10,"stop_when_refused":-1,"stop_after":0,
//         "max_per_minute":0}; "pilot" is "" without a pilot wave, -1 is no emergency stop)
//      (+ "waves":{"sizes":"1%,10%,100%","seed":4711,"max_refused":5,"pause_s":900} for a run
//         in waves: a resume picks the same members and waits what is left of a pause)
//   {"record":"device","server":"127.0.0.1:47101","imei":"000000000000001","class":"succeeded",
//    "text":"","time":"..."}                     (+ "values":["<hex>",...] for a collection, and
//                                                   for an upload the model and version read)
//      (class "awaiting": a verified upload's tracker took the file; a later record of it
//       gives the verified outcome, "succeeded" or "unverified", with the version read)
//   {"record":"wave","wave":1,"of":3,"passed":true,"time":"..."}   (a wave's gate, when judged)
//   {"record":"resume","time":"...","remaining":120}         (+ "torn_line":N, see below)
//   {"record":"end","state":"finished"|"cancelled"|"stopped","time":"..."}
//
// "file", "size" and "crc32" are null without an upload file. "config" is the SHA-256 of the
// servers' addresses and ports and of each device's server and IMEI, in table order (PINs
// and passwords stay out of it). A device is named by its server and IMEI: its position in
// the configuration is not kept.
//
// The journal only grows: a resumed run appends to it and nothing in it is ever rewritten.
// A last line without its "\n" is torn (the power went mid-write); a resume ends it with a
// "\n" and names it in its record ("torn_line"), so that the line is known as torn later too.
//
// One process at a time: a writer holds an exclusive flock(2) on the file from before its
// first record to its close, and a second writer is refused.

struct Journal_identity {
    QString operation; // "restart", "gnss-cold-start", ..., "collect", "upload-firmware", ...
    QString file_name; // the upload file as given; empty without one
    qint64 file_size = -1;
    uint32_t file_crc = 0;
    QString device_file; // the name of the file on the devices (uploads only)
    QStringList sensors; // the sensors read (collections only)
    QString fingerprint;
    int servers = 0;
    int devices = 0;
    QString shard; // "K/N" for a run of one shard of the configuration; empty otherwise
    // The run's safety settings, so that a continued run keeps them; journals written before
    // they were recorded (and the command line's) have none. Not part of what must match.
    std::optional<Campaign_safety> safety;
    // The waves of the run, when it has them (none: no sizes; journals before waves have none).
    Wave_plan waves;
};

// The operation's key as the command line names it.
QString operation_key(const Action& action);
QString config_fingerprint(const Config& config);
// upload_file: the name of the upload file (for an upload action).
Journal_identity journal_identity(const Action& action, const Config& config, const QString& upload_file);
// "127.0.0.1:47101/000000000000001": how a journal names a device.
QString journal_device_key(const QString& address, uint16_t port, uint64_t imei);

struct Journal_outcome {
    Outcome what = Outcome::none;
    QString text;
    Collected_values values; // a collection's raw values of a device that succeeded
    qint64 ms = -1;          // when it was recorded (only of an awaiting tracker: its upload)
};

// What a journal says: the identity of its first record and the final outcome of each
// device (a success stands against any later failure).
struct Journal_contents {
    Journal_identity identity;
    QHash<QString, Journal_outcome> outcomes; // by journal_device_key
    bool ended = false;                       // the last run recorded in it came to an end
    QString end_state;                        // its end record's state, when ended
    int succeeded = 0;
    int lines = 0;     // complete lines
    int torn_line = 0; // the line number of a torn last line, 0 when none
    bool ends_in_newline = true;
    QString warning;        // the torn last line, in words
    int waves_passed = 0;   // the last wave whose gate passed (1-based; 0: none)
    qint64 wave_end_ms = 0; // when that gate was judged (ms since the epoch)
};

// A copy of the configuration with the devices that have no success in the journal.
std::unique_ptr<Config> remaining_devices(const Config& config, const Journal_contents& contents);

// The identity of a start record (one line without its "\n"), checked as read_journal checks
// it; false when the line is not a whole start record.
bool read_journal_start(const QByteArray& line, Journal_identity& id);
// Reads a journal. Throws Err: the file cannot be read, it is empty or not a journal, or a
// line other than a torn last one is damaged (named by its number).
Journal_contents read_journal(const QString& path);
// A journal with no record: no bytes, or only a part of its start record (the run was cut
// off before the first record was whole on the disk). A new run may start in it.
bool journal_bytes_empty(const QByteArray& bytes);
// Why a new run does not start in a journal that has records: the command line checks before
// it reads the configuration, the writer when it starts.
QString journal_exists_text(const QString& path);
// Throws Err when another process holds the journal (a run writes it), naming that process
// when known.
void refuse_journal_in_use(const QString& path);
// Throws Err when the path cannot be a journal: it names a folder, a pipe, a device...
// (opening a pipe would wait for a writer without end). A missing file may be one.
void check_journal_file(const QString& path);
// Whether the journal was written for this run's operation, file and configuration; otherwise
// the message saying which of them differs.
Err_or<void> journal_mismatch(const QString& path, const Journal_identity& journal,
                              const Journal_identity& run);

// Writes a run's journal as the run goes: the engine hands each final outcome over (a
// short lock, nothing else), and a writer thread appends what has come at least twice a
// second and makes it durable (write + fdatasync), so that a crash loses at most about
// one second of outcomes. The configuration must not change while it runs.
class Journal_writer : public Outcome_sink {
public:
    enum class End { finished, cancelled, stopped };

    explicit Journal_writer(const Config& config);
    ~Journal_writer() override;
    // The configuration whose device numbers the outcomes give; before start() or resume().
    void set_config(const Config& config) { config_ = &config; }

    // Opens the journal (created when missing, if create) and takes its lock. Throws Err: it is not a
    // regular file, cannot be opened, or another process holds it (named when known).
    // start() and resume() call it when it was not called before.
    void lock(const QString& path, bool create = true);
    // A new journal: the file must not exist or be empty. Its first record is on the disk on
    // return. Throws Err.
    void start(const QString& path, const Journal_identity& identity);
    // Appends a resumed run to a journal read before (under the lock); remaining: the devices
    // run now. Its record is on the disk on return. Throws Err.
    void resume(const QString& path, const Journal_contents& contents, int remaining);
    // Called once, on the writer thread, when a record cannot be made durable or the file was
    // deleted or replaced during the run (error() says which): the run must stop, since a
    // resume by this journal would repeat what it lacks. Not called for the end record.
    void set_failure_handler(std::function<void()> handler);
    void outcome(uint32_t device, Outcome what, const QString& text, const Collected_values& values) override;
    // A wave's gate was judged at `ms` (after the wave's outcomes were handed over): its record
    // follows them and is on the disk within a moment, so that a resume knows the wave is over.
    void wave_end(int wave, int of, bool passed, qint64 ms);
    // Writes what is left and the last record, and closes the file.
    void finish(End how);

    bool is_open() const { return fd_ >= 0; }
    // The journal's file (empty before start() or resume()).
    const QString& path() const { return path_; }
    // Empty, or why a record did not reach the file (the first failure).
    QString error() const;
    // The CPU time the writer thread took, after finish() (for the benchmark).
    double writer_cpu_seconds() const { return writer_cpu_; }

private:
    struct Pending {
        uint32_t device;
        Outcome what;
        QString text;
        Collected_values values;
        qint64 ms;
        QByteArray line; // a record made whole already (not a device's)
    };

    void launch();
    void loop();
    // write + fdatasync, and the path still names the file written: 0, an errno value, or
    // -1 for a file deleted or replaced.
    int write_durably(const QByteArray& bytes);
    void append(const QByteArray& bytes); // writer or calling thread; a failure is kept in error_
    void first_record(const QByteArray& line);
    void format(const Pending& p, QByteArray& line); // writer thread

    const Config* config_;
    QString path_;
    int fd_ = -1;
    bool collection_ = false;
    bool upload_ = false; // records what it read of the trackers (model, version)

    std::mutex finish_mutex_; // the end may be written from the engine thread or the caller's
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> pending_;
    bool stop_ = false;
    bool flush_ = false; // a record that must not wait for the next half second
    QString error_;
    std::function<void()> on_failure_;
    bool failure_told_ = false;
    std::thread thread_;
    // The writer thread's own.
    std::vector<QByteArray> server_texts_;
    qint64 cached_second_ = -1;
    QByteArray cached_time_;
    double writer_cpu_ = 0;
};

// The window's journals: one per run in a folder of the user's data (AppDataLocation), the
// newest 50 kept.
class Journal_folder {
public:
    static constexpr int kept = 50;
    explicit Journal_folder(const QString& dir = default_dir());
    static QString default_dir();
    const QString& dir() const { return dir_; }
    // The name for a new run's journal; older journals are removed so that the last 50
    // runs remain with it. Throws Err when the folder cannot be made.
    QString new_journal() const;
    // The newest journal of this operation, file and configuration, when its run did not
    // end and no process holds it now. Throws Err with the damaged line's number when that journal cannot be
    // read.
    struct Found {
        QString path;
        Journal_contents contents;
    };
    std::optional<Found> interrupted(const Journal_identity& id) const;

private:
    QStringList newest_first() const;
    QString dir_;
};

// The end state of a run as a journal records it.
Journal_writer::End journal_end(bool cancelled, bool stopped = false);
