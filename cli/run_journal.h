#pragma once

#include "operations/journal.h"

#include <QCommandLineParser>
#include <QString>

#include <memory>
#include <vector>

class Action;
class Config;
class Engine;

// The journal of `run`: --journal FILE writes a new one; --resume JOURNAL goes on with an
// interrupted run: only the devices without a success in it are run, and the run is
// appended to it.
class Run_journal {
public:
    static void describe(QCommandLineParser& parser);
    explicit Run_journal(const QCommandLineParser& parser);
    ~Run_journal();

    // Before the configuration is read: the options fit together and a new journal can be
    // written. Throws Err.
    void check() const;
    // Once the configuration and the action are ready: opens and locks the journal (a resumed
    // one is read and checked against the run first) and writes its first record. shard: "K/N"
    // for one shard's run, or empty. Returns the configuration to run: config itself, or a
    // copy with the devices that have no success yet. Throws Err.
    Config& prepare(Config& config, const Action& action, const QString& upload_file, const QString& shard);
    // A journal that cannot be written during the run cancels it as Ctrl+C does.
    void cancel_on_failure(Engine& engine);
    // Null without a journal.
    Outcome_sink* sink() const { return writer.get(); }
    // The run has ended: the last record. False (with the message printed) when the journal
    // could not be written in full.
    bool finish(Journal_writer::End how);
    // Puts the outcomes of the devices run into config, and those the journal had already.
    void merge(Config& config) const;

private:
    QString new_path;
    QString resume_path;
    std::unique_ptr<Journal_writer> writer;
    std::unique_ptr<Config> remaining;
    Journal_contents contents;
};
