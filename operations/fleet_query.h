#pragma once

#include "operations/fleet_record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Config;

// What the fleet record answers: journals brought into it, its devices, a tracker's
// history, its runs, and the devices of a configuration chosen by what it knows of them.

struct Fleet_import {
    bool known = false; // the run was in the record already: its outcomes were replaced
    int outcomes = 0;
    QString warning; // the journal's torn last line
};
// Brings a journal's run into the record in one transaction: a run already there (known by
// the journal's start record) has its outcomes replaced by the journal's, so that importing
// a journal twice, or the journal of a run recorded as it went, adds nothing. Throws Err: the
// journal cannot be read or is damaged, or the record cannot be written.
Fleet_import fleet_import_journal(Fleet_db& db, const QString& journal);

// Brings the devices' rows up to date with the outcomes and readings written since the last
// time (their latest outcome, when last seen online, what they told). The writer of a run
// leaves this to the readers, so that recording costs a run as little as it can; every query
// below that reads the devices' rows does it first. Throws Err.
void fleet_refresh(Fleet_db& db);

// A time of the record as the journal writes it ("2026-12-13T05:40:00.123Z"); empty for none.
QString fleet_time_text(const QVariant& ms);

// Column names and rows; each row is handed to `row` as it is read.
using Fleet_row = std::function<void(const QStringList& fields)>;
QStringList fleet_devices_header();
void fleet_devices(Fleet_db& db, const Fleet_row& row);
// The same as CSV (the header first, lines as csv_line writes them), handed out in pieces of
// about a megabyte: a million devices in well under the time of the rows above.
void fleet_devices_csv(Fleet_db& db, const std::function<void(const QByteArray&)>& out);
// One device's row with its values as stored (-1 / empty for none), for a view that shows a
// million of them without a text per cell.
struct Fleet_device_row {
    QString address;
    uint16_t port = 0;
    uint64_t imei = 0;
    int model = -1;
    QString version, modem_version, gnss_version;
    qint64 versions_read = -1, last_seen = -1;
    QString last_operation, last_class, last_text;
    qint64 last_time = -1;
};
// The rows of fleet_devices(), in its order.
void fleet_device_rows(Fleet_db& db, const std::function<void(const Fleet_device_row&)>& row);
QStringList fleet_history_header();
// Every outcome and reading of the tracker with this IMEI (on any server), oldest first.
void fleet_history(Fleet_db& db, uint64_t imei, const Fleet_row& row);
QStringList fleet_runs_header();
// ids: each row's run, for fleet_run_failures().
void fleet_runs(Fleet_db& db, const Fleet_row& row, std::vector<qint64>* ids = nullptr);
// A run's outcomes that did not succeed, by class and text with how many devices, the most
// frequent first (equal counts by class, then text).
void fleet_run_failures(Fleet_db& db, qint64 run,
                        const std::function<void(const QString& cls, const QString& text, int count)>& row);

// A device as the record knows it: its server and IMEI.
struct Fleet_device_ref {
    QString address;
    uint16_t port = 0;
    uint64_t imei = 0;
};
// The devices of config that are among `devices`, matched by server address, port and IMEI
// as fleet_select() matches them.
std::vector<bool> fleet_in_config(const Config& config, const std::vector<Fleet_device_ref>& devices);

// The filters of `fleet select`, all of which a device must pass.
struct Fleet_filter {
    QString version;     // the main firmware version is this
    QString version_not; // it is not this (a device whose version was never read passes)
    int model = -1;      // the model code read from sensor 1
    QString last_class;  // the class of its last outcome (of `operation` when given)
    QString operation;
    QString never_succeeded; // no outcome of this operation ever succeeded
    int not_seen_for = -1;   // days since it was last seen online (or never seen)
    int seen_within = -1;    // seen online within this many days
};
// The devices of config that pass, by their server and IMEI; now_ms: the clock's now.
std::vector<bool> fleet_select(Fleet_db& db, const Config& config, const Fleet_filter& filter, qint64 now_ms);
