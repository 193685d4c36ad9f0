#pragma once

#include "app/err.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

struct Common_options;

// The files a command writes once its work is done (a run's results and device
// lists). Each one is proven writable before the work starts, so that a mistyped
// path costs no device a visit; at the end each one is written on its own, so
// that one that fails (a full disk) does not take the others with it.
class Output_files {
public:
    // The outputs named by these options, those of them that were given.
    Output_files(const QCommandLineParser& parser, std::initializer_list<const char*> options);

    // An output that no option names (convert's OUT), labelled as the usage line names it.
    void add_output(const QString& label, const QString& path);
    // A file the command reads: no output may be it.
    void add_input(const QString& label, const QString& path);
    // An output that another part checks and writes (a new journal): no other output may be it.
    void add_other_output(const QString& label, const QString& path);
    // The password files of the common options.
    void add_password_files(const Common_options& options);

    // Throws Err naming the first output that cannot be written, and why, or two paths
    // that are one file where one of them is an output.
    void check() const;

    // Writes the output of one option (or label) when it was given: writer(path) throws
    // Err on failure, which is printed and remembered.
    template <typename Writer>
    void write(const char* option, Writer&& writer);
    template <typename Writer>
    void write(const QCommandLineOption& option, Writer&& writer) {
        write(option.names().constFirst().toLatin1().constData(), std::forward<Writer>(writer));
    }
    // Whether every output written so far succeeded. Standard output closed by its
    // reader is not a failure of the output: see stdout_closed().
    bool all_written() const { return failures == 0; }
    // Whether an output to standard output found it closed (the reader went away).
    bool stdout_closed() const { return closed_stdout; }

private:
    struct Entry {
        QString label; // "--results", "CONFIG"
        QString path;
        bool output; // written, here or by another part (a journal)
        bool here;   // written by write(): proven writable by check()
    };
    const QString* path_of(const char* option) const;
    void failed(const QString& path, const QString& message);

    std::vector<Entry> entries;
    int failures = 0;
    bool closed_stdout = false;
};

// Writes bytes to a file through a temporary file renamed into place (a character
// device or a FIFO directly), or to standard output for "-". Throws Err with the
// reason the system gave.
void write_output(const QString& file_name, const QByteArray& bytes);
// The same for an output made piece by piece: produce(sink) hands each piece to the sink in
// order, so that a long output (the results of a million devices) is never whole in memory.
// Nothing replaces the file unless every piece was written.
using Output_sink = std::function<void(const QByteArray&)>;
void write_output_pieces(const QString& file_name, const std::function<void(const Output_sink&)>& produce);

// Writes bytes to standard output; throws Err when it cannot, with
// standard_output_closed() set when its reader has gone.
void write_standard_output(const QByteArray& bytes);
// Whether standard output was found closed by its reader: by a write, or now (a pipe
// whose reader has gone).
bool standard_output_closed();

template <typename Writer>
void Output_files::write(const char* option, Writer&& writer) {
    const QString* path = path_of(option);
    if (!path)
        return;
    try {
        writer(*path);
    } catch (const Err& e) {
        failed(*path, e.message());
    }
}
