#pragma once

#include "config/config.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A spreadsheet of devices (CSV) read into servers and devices for a configuration.
//
// The first line names the columns: address, port, IMEI, and optionally PIN and
// notes, by the headers the program itself writes ("Адрес", "Порт", "IMEI",
// "Комментарий"; "address", "port", "imei" of the results) or their plain English and
// Russian names, in any case and order; other columns are ignored. The separator is
// the header line's: a TAB (the device table's copy), else ";" when it has more of
// them than commas (spreadsheets in Russian locales), else ",". Fields may be quoted
// with doubled quotes inside. The text is UTF-8 (with or without a byte order mark)
// when it is valid UTF-8, otherwise Windows-1251; UTF-16 with its byte order mark is
// read too.

struct Import_problem {
    int line;       // 1-based line of the file where the record starts
    QString reason; // translated
};

struct Device_import {
    // Servers to add after the target's own, in order of first appearance, without a login.
    std::vector<Server> new_servers;
    // The devices to add, in the order of the file; `server` indexes the target's servers
    // followed by new_servers.
    std::vector<Device> devices;
    std::vector<Import_problem> problems;
    int records = 0;        // data lines (blank ones not counted)
    int target_servers = 0; // the target's server count the indices were made against

    int skipped() const { return records - int(devices.size()); }
};

// Reads the CSV against the configuration it is for: its servers (by address and port)
// are reused, its devices are duplicates. Faulty lines, duplicates and lines beyond the
// limits of a configuration go to `problems` and are skipped. Throws Err, naming
// file_name, when the file as a whole cannot be used (no header naming address, port
// and IMEI).
Device_import read_device_csv(const QByteArray& bytes, const Config& target, const QString& file_name);

// Reads the file (at most the size of any file the program reads) and then as above.
Device_import read_device_csv_file(const QString& file_name, const Config& target);

// Adds the new servers and the devices to the configuration they were read against,
// in one model reset each.
void add_imported(Config& config, const Device_import& import);

// "строка N: reason", as both faces show a problem.
QString import_problem_text(const Import_problem& problem);

// "Импортировано устройств: N (новых серверов: M), пропущено строк: K."
QString import_summary_text(const Device_import& import);
