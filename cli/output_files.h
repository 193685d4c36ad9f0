#pragma once

#include "app/err.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

// The files a command writes once its work is done (a run's results and device
// lists). Each one is proven writable before the work starts, so that a mistyped
// path costs no device a visit; at the end each one is written on its own, so
// that one that fails (a full disk) does not take the others with it.
class Output_files {
public:
    // The outputs named by these options, those of them that were given.
    Output_files(const QCommandLineParser& parser, std::initializer_list<const char*> options);

    // Throws Err naming the first output that cannot be written, and why.
    void check() const;

    // Writes the output of one option when it was given: writer(path) throws Err on
    // failure, which is printed and remembered.
    template <typename Writer>
    void write(const char* option, Writer&& writer);
    // Whether every output written so far succeeded.
    bool all_written() const { return failures == 0; }

private:
    const QString* path_of(const char* option) const;
    void failed(const QString& message);

    std::vector<std::pair<QString, QString>> outputs; // option, path
    int failures = 0;
};

// Writes bytes to a file through a temporary file renamed into place, or to
// standard output for "-". Throws Err with the reason the system gave.
void write_output(const QString& file_name, const QByteArray& bytes);

template <typename Writer>
void Output_files::write(const char* option, Writer&& writer) {
    const QString* path = path_of(option);
    if (!path)
        return;
    try {
        writer(*path);
    } catch (const Err& e) {
        failed(e.message());
    }
}
