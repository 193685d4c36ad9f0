#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// A campaign's report: one self-contained HTML file (inline CSS and SVG, no script, no
// link, nothing beside it) that opens in any browser, prints on A4 and can be mailed on.
// Made from one or more journals of one campaign (its shards, a run and its reruns); a
// device recorded in several journals counts once, with its latest outcome. The page is
// kept XML-well-formed, so that a script (and the tests) can read it with an XML parser.
struct Report_options {
    // The failed devices listed by name at most; the rest are counted.
    int failed_limit = 1000;
    // Who made the report, shown at its foot ("zelvo_tq_cli 2.0.2"); empty: the program's name.
    QString made_by;
};

class Campaign_report {
public:
    // Reads the journals. Throws Err: a journal cannot be read or is damaged (the journal's
    // own messages), or the journals are of different campaigns.
    explicit Campaign_report(const QStringList& journals);
    ~Campaign_report();
    Campaign_report(const Campaign_report&) = delete;
    Campaign_report& operator=(const Campaign_report&) = delete;

    // The page in the language in force now (UTF-8).
    QByteArray html(const Report_options& options = {}) const;

    struct Data;

private:
    std::unique_ptr<Data> data;
};

// Reads the journals and writes the report to out (a regular file through a temporary one
// renamed into place; a device or a FIFO directly). Throws Err.
void write_campaign_report(const QStringList& journals, const QString& out,
                           const Report_options& options = {});
