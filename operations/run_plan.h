#pragma once

#include "app/err.h"

#include <QString>
#include <QVector>

#include <utility>

// A campaign's plan as a file: every setting of a run (operation, file, waves, gates, pauses,
// rate, retries, schedule, connections) as one small JSON object, so that a rollout planned
// once is run the same way on every machine and every day. The values are the texts of the
// command-line options (a count as a JSON number), so a plan and a command line mean the same.
//
//   {"version":1,"operation":"upload-firmware","file":"/srv/fw/2.4.bin","waves":"1%,10%,50%,100%",
//    "wave_max_refused":"2%","wave_pause":"15m","seed":4711,"max_per_minute":600}
class Run_plan {
public:
    // One key of the file: its JSON type, its check, and the command-line option it stands for
    // (empty for the operation and its file, which the command line takes as arguments).
    struct Key {
        const char* key;
        bool number; // a JSON whole number; otherwise a string
        const char* option;
        // Whether the value (as the option's text) is good, or why not.
        Err_or<void> (*check)(const QString& value);
    };
    // Every key a plan may have, in the order a plan is written.
    static const QVector<Key>& keys();
    static const Key* key_of_option(const QString& option);

    // The settings as (key, value) in the order of keys().
    const QVector<std::pair<QString, QString>>& values() const { return values_; }
    QString value(const QString& key) const;
    bool has(const QString& key) const;
    // Sets a key of keys() (an empty value removes it).
    void set(const QString& key, const QString& value);

    // Reads a plan. Throws Err: the file cannot be read or is not a JSON object, a key is not
    // one of keys(), or its value is of the wrong type or fails its check (the key named).
    // A relative "file" is taken from the plan's folder.
    static Run_plan read(const QString& path);
    QByteArray to_json() const;
    // Writes the plan (QSaveFile). Throws Err.
    void write(const QString& path) const;

private:
    QVector<std::pair<QString, QString>> values_;
};
