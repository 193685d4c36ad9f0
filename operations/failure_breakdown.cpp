#include "operations/failure_breakdown.h"

#include "config/config.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>

namespace {

int class_rank(Outcome what) {
    switch (what) {
    case Outcome::refused:
        return 0;
    case Outcome::not_reached:
        return 1;
    case Outcome::cancelled:
        return 2;
    case Outcome::none:
    case Outcome::succeeded:
        break;
    }
    return 3;
}

// A device without the success flag; a device the run never settled counts as not reached.
Outcome failure_class(const Device& d) {
    return d.outcome == Outcome::none || d.outcome == Outcome::succeeded ? Outcome::not_reached : d.outcome;
}

void collect(Failure_breakdown::Group& group, const std::map<std::pair<Outcome, QString>, int>& counts) {
    for (const auto& [key, count] : counts) {
        group.reasons.push_back({key.first, key.second, count});
        group.failed += count;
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
    case Outcome::none:
        break;
    }
    return {};
}

Failure_breakdown::Failure_breakdown(const Config& config) {
    std::map<std::pair<Outcome, QString>, int> all;
    std::vector<std::map<std::pair<Outcome, QString>, int>> per_server(config.servers().size());
    for (const Device& d : config.devices()) {
        if (d.flags & Device::succeeded)
            continue;
        const auto key = std::make_pair(failure_class(d), d.error);
        ++all[key];
        if (d.server < per_server.size())
            ++per_server[d.server][key];
    }
    collect(overall_, all);
    for (size_t s = 0; s < per_server.size(); ++s) {
        if (per_server[s].empty())
            continue;
        Group g;
        g.server = int(s);
        collect(g, per_server[s]);
        servers_.push_back(std::move(g));
    }
}

bool Failure_breakdown::matches(const Device& device, int server, const Reason& reason) {
    return !(device.flags & Device::succeeded) && (server < 0 || device.server == server) &&
           failure_class(device) == reason.what && device.error == reason.text;
}

QStringList Failure_breakdown::lines(const Config& config) const {
    QStringList out;
    if (overall_.failed == 0)
        return out;
    // Counts right-aligned to the widest, so that the reasons start in one column.
    const int width = int(QString::number(overall_.failed).size());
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
            out << QStringLiteral("    %1  %2").arg(r.count, width).arg(r.text.simplified());
        }
    };
    add_group(
        overall_,
        QCoreApplication::translate("outcome", "Неудачи по классам и причинам: %1").arg(overall_.failed));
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
