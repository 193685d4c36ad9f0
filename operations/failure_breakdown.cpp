/*
 * Groups the devices that did not succeed by the pair of outcome class and error text, counting
 * each pair over all devices and per server, and remembering the first device index of each pair.
 * The constructor fills ordered maps of tallies. collect turns each map into a Group with sorted
 * reasons and a failed total. most_frequent re-sorts the overall reasons by count alone, and lines
 * prints the overall group and, with several servers, each server's group. matches tests one
 * device against a reason by the same rules the constructor counts with.
 */
#include "operations/failure_breakdown.h"

#include "config/config.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Sort rank of a class: refused 0, unverified 1, not reached 2, cancelled 3, awaiting 4. None,
// succeeded and skipped fall to 5, so in a breakdown of skipped trackers every reason has the same
// rank and sorts by count, then text.
int class_rank(Outcome what) {
    switch (what) {
    case Outcome::refused:
        return 0;
    case Outcome::unverified:
        return 1;
    case Outcome::not_reached:
        return 2;
    case Outcome::cancelled:
        return 3;
    case Outcome::awaiting:
        return 4;
    case Outcome::none:
    case Outcome::succeeded:
    case Outcome::skipped:
        break;
    }
    return 5;
}

// A device without the success flag; a device the run never settled counts as not reached.
Outcome failure_class(const Device& d) {
    // Used by both the tally and matches, so a device falls under the same reason in both.
    return d.outcome == Outcome::none || d.outcome == Outcome::succeeded ? Outcome::not_reached : d.outcome;
}

struct Tally {
    int count = 0;
    uint32_t first = 0;
};
using Tallies = std::map<std::pair<Outcome, QString>, Tally>;

// t.count++ == 0 holds only for the first device added under a key, so first keeps that device's
// index.
void add(Tallies& tallies, const std::pair<Outcome, QString>& key, uint32_t device) {
    Tally& t = tallies[key];
    if (t.count++ == 0)
        t.first = device;
}

// One reason per map entry, with failed as the sum of their counts. Sorted by class rank, then
// count descending, then text: refused "x" 2, refused "y" 5 and not reached "z" 9 come out as y,
// x, z.
void collect(Failure_breakdown::Group& group, const Tallies& tallies) {
    for (const auto& [key, tally] : tallies) {
        group.reasons.push_back({key.first, key.second, tally.count, tally.first});
        group.failed += tally.count;
    }
    std::sort(group.reasons.begin(), group.reasons.end(), [](const auto& a, const auto& b) {
        if (class_rank(a.what) != class_rank(b.what))
            return class_rank(a.what) < class_rank(b.what);
        if (a.count != b.count)
            return a.count > b.count;
        return a.text < b.text;
    });
}

} // namespace

// Outcome::none has no name and gives an empty string.
QString outcome_name(Outcome what) {
    switch (what) {
    case Outcome::succeeded:
        return QCoreApplication::translate("outcome", "успешно");
    case Outcome::refused:
        return QCoreApplication::translate("outcome", "отказ устройства");
    case Outcome::not_reached:
        return QCoreApplication::translate("outcome", "нет связи");
    case Outcome::cancelled:
        return QCoreApplication::translate("outcome", "отменено");
    case Outcome::skipped:
        return QCoreApplication::translate("outcome", "пропущено");
    case Outcome::unverified:
        return QCoreApplication::translate("outcome", "не подтверждено");
    case Outcome::awaiting:
        return QCoreApplication::translate("outcome", "ожидает подтверждения");
    case Outcome::none:
        break;
    }
    return {};
}

// per_server has one map per configuration server; a device whose server index is beyond them is
// counted only overall.
Failure_breakdown::Failure_breakdown(const Config& config, const std::vector<uint32_t>* devices, Of of) {
    Tallies all;
    std::vector<Tallies> per_server(config.servers().size());
    // A succeeded device is never counted. Otherwise Of::failures counts only devices that are not
    // skipped, and Of::skipped counts only skipped ones.
    const auto count = [&](uint32_t i) {
        const Device& d = config.devices()[i];
        // A skipped device is done, not failed.
        if ((d.flags & Device::succeeded) || (d.outcome == Outcome::skipped) != (of == Of::skipped))
            return;
        const auto key = std::make_pair(failure_class(d), d.error);
        add(all, key, i);
        if (d.server < per_server.size())
            add(per_server[d.server], key, i);
    };
    if (devices)
        for (uint32_t i : *devices)
            count(i);
    else
        for (uint32_t i = 0; i < uint32_t(config.devices().size()); ++i)
            count(i);
    collect(overall_, all);
    // Only servers with at least one tally get a group, in index order, each keeping its index in
    // g.server.
    for (size_t s = 0; s < per_server.size(); ++s) {
        if (per_server[s].empty())
            continue;
        Group g;
        g.server = int(s);
        collect(g, per_server[s]);
        servers_.push_back(std::move(g));
    }
}

QVector<Failure_group> Failure_breakdown::most_frequent() const {
    std::vector<Reason> reasons = overall_.reasons;
    // Classes are ignored here. Each device adds to one key only, so no two reasons share a first
    // index and the order is total: equal counts go by their first device.
    std::sort(reasons.begin(), reasons.end(), [](const Reason& a, const Reason& b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    QVector<Failure_group> out;
    for (const Reason& r : reasons)
        out.push_back({r.what, r.text, r.count});
    return out;
}

// The same filter as the constructor's count lambda; a negative server matches devices of any
// server.
bool Failure_breakdown::matches(const Device& device, int server, const Reason& reason) {
    return !(device.flags & Device::succeeded) &&
           (device.outcome == Outcome::skipped) == (reason.what == Outcome::skipped) &&
           (server < 0 || device.server == server) && failure_class(device) == reason.what &&
           device.error == reason.text;
}

QStringList Failure_breakdown::lines(const Config& config) const {
    QStringList out;
    if (overall_.failed == 0)
        return out;
    // Counts right-aligned to the widest, so that the reasons start in one column.
    const int width = int(QString::number(overall_.failed).size());
    // The reasons are sorted by class rank, so each class is one run. Its heading is printed once
    // when the class changes, with the sum of that class's counts. Example width: 1234 failures
    // give 4, and no count exceeds the total.
    auto add_group = [&out, width](const Group& g, const QString& heading) {
        out << heading;
        Outcome current = Outcome::none;
        for (const Reason& r : g.reasons) {
            if (r.what != current) {
                current = r.what;
                int in_class = 0;
                for (const Reason& other : g.reasons)
                    if (other.what == current)
                        in_class += other.count;
                out << QStringLiteral("  %1: %2").arg(outcome_name(current)).arg(in_class);
            }
            // simplified folds line breaks and runs of spaces in the error text, so each reason
            // stays on one line.
            out << QStringLiteral("    %1  %2").arg(r.count, width).arg(r.text.simplified());
        }
    };
    add_group(
        overall_,
        QCoreApplication::translate("outcome", "Неудачи по классам и причинам: %1").arg(overall_.failed));
    // g.server is an index into the configuration's servers, set by the constructor.
    if (config.servers().size() > 1)
        for (const Group& g : servers_) {
            const Server& s = config.servers()[size_t(g.server)];
            add_group(g, QCoreApplication::translate("outcome", "Сервер %1:%2: %3")
                             .arg(s.address)
                             .arg(s.port)
                             .arg(g.failed));
        }
    return out;
}
