#pragma once

#include "config/outcome.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <vector>

class Config;
struct Device;

// The name of an outcome's class for people ("отказ устройства", "нет связи", ...), translated.
QString outcome_name(Outcome what);

// One line of a failure breakdown: the class of the outcome, the reason, how many devices.
struct Failure_group {
    Outcome what = Outcome::none;
    QString reason;
    int count = 0;
};

// The failures of a run grouped by class and reason (the failure text), with counts: over
// every device and per server. Classes come in the order refused, unverified, not reached,
// cancelled (a skipped device is not a failure);
// within a class the most frequent reason first (equal counts by the text).
class Failure_breakdown {
public:
    struct Reason {
        Outcome what = Outcome::none;
        QString text;
        int count = 0;
        uint32_t first = 0; // the first device with it, in table order
    };
    struct Group {
        int server = -1; // index in the configuration's servers; -1 for every server
        int failed = 0;
        std::vector<Reason> reasons;
    };

    // What is broken down: the failures, or the trackers an upload skipped (done without the
    // file) by their reasons.
    enum class Of { failures, skipped };

    // Every device of the configuration that did not succeed; of `devices` only (indices into
    // the configuration's devices, ascending) when given.
    explicit Failure_breakdown(const Config& config, const std::vector<uint32_t>* devices = nullptr,
                               Of of = Of::failures);

    const Group& overall() const { return overall_; }
    // Only the servers with failures, in table order.
    const std::vector<Group>& servers() const { return servers_; }
    // Does the device belong to the reason (of the server, when the group has one)? A skipped
    // device belongs to a skipped reason only.
    static bool matches(const Device& device, int server, const Reason& reason);

    // Every reason of every class in one list, the most frequent first (equal counts in the
    // order the devices come), as the pilot wave's verdict shows them.
    QVector<Failure_group> most_frequent() const;

    // The report the command-line tool prints at the end; no line when nothing failed. The
    // per-server part only when the configuration has more than one server.
    QStringList lines(const Config& config) const;

private:
    Group overall_;
    std::vector<Group> servers_;
};
