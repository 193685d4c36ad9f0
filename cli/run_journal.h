#pragma once

#include "operations/campaign_run.h"
#include "operations/journal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

// The journal of `run`: --journal FILE writes a new one; --resume JOURNAL goes on with an
// interrupted run: only the devices without a success in it are run, and the run is
// appended to it. The campaign run writes it.
class Run_journal {
public:
    static const QCommandLineOption& journal_option();
    static const QCommandLineOption& resume_option();
    static void describe(QCommandLineParser& parser);
    explicit Run_journal(const QCommandLineParser& parser);

    const QString& new_path() const { return new_path_; }
    const QString& resume_path() const { return resume_path_; }
    // Before the configuration is read: the options fit together and a new journal can be
    // written. Throws Err.
    void check() const;
    // Where the campaign keeps its journal; shard: "K/N" for one shard's run, or empty.
    Campaign_journal plan(const QString& shard) const;
    // What a resumed journal says before its run goes on: the part of the configuration it was
    // written for, an earlier end, the devices done and left.
    static void print_resuming(const QString& path, const Journal_contents& contents, int done, int total);

private:
    QString new_path_;
    QString resume_path_;
};
