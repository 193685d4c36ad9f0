#pragma once

#include <QCommandLineParser>

// The fleet record of a command that feeds it (run, preflight, enumerate): the default file
// in the user's data folder, --fleet FILE, or none with --no-fleet. Open for the command's
// life; what it could not record is told on standard error.
class Fleet_session {
public:
    static void describe(QCommandLineParser& parser);
    explicit Fleet_session(const QCommandLineParser& parser);
    ~Fleet_session();
    Fleet_session(const Fleet_session&) = delete;
    Fleet_session& operator=(const Fleet_session&) = delete;

    // Writes what is pending and prints the record's faults not told yet.
    void flush_and_tell();
};

// The file named by --fleet, else the default.
QString fleet_file(const QCommandLineParser& parser);
