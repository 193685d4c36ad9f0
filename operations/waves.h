#pragma once

#include "app/err.h"
#include "operations/campaign_safety.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class Config;

// A rollout in waves: each wave takes the devices up to its cumulative size ("1%,10%,50%,100%"
// or "10,100,1000"), and a gate after each judges it before the next starts. A wave's members
// are spread over the servers in proportion and picked by a seeded hash of each device's server
// and IMEI, so every shard of the fleet and every resume of the run picks the same ones.
struct Wave_plan {
    QVector<Campaign_safety::Amount> sizes; // cumulative, ascending; empty: no waves
    uint32_t seed = 0;
    bool seed_set = false; // --seed given (otherwise one is drawn when the run starts)
    int max_refused = 0;   // percent of a wave's reached devices that may refuse
    bool max_refused_set = false;
    qint64 pause_s = 0; // the wait between two waves
    bool pause_set = false;

    static constexpr int max_waves = 20;

    bool is_set() const { return !sizes.isEmpty(); }
    // The waves of a fleet of `total` devices: the sizes given, and one more for the devices
    // beyond the last when it does not take them all. The last wave has no gate after it.
    int count(int64_t total) const;
    // "1%,10%,50%,100%"
    QString sizes_text() const;
    // "1%,10%,50%,100%" or "10,100,1000": ascending, of one kind, at most max_waves.
    static Err_or<QVector<Campaign_safety::Amount>> parse_sizes(const QString& text);
    // Whether the settings hold together, or why not.
    Err_or<void> validate() const;

    static QString sizes_name();
    static QString max_refused_name();
    static QString pause_name();
    static QString seed_name();
    static QString sizes_problem();
};

// A device's place in the seeded order of its server.
uint64_t wave_hash(uint32_t seed, const QString& address, uint16_t port, uint64_t imei);

// The number of devices of each wave of `fleet` (count() entries), as assign_waves() deals
// them out; the seed does not change them.
std::vector<int64_t> wave_sizes(const Config& fleet, const Wave_plan& plan);

// The wave (0-based) of each device of `fleet`, in its table order; a device past the last size
// given has sizes.size(), the wave of the rest. Server by server, the devices of a server in
// their seeded order fill each wave's share of that server (rounded up, so every server with
// devices is in the first wave).
std::vector<uint16_t> assign_waves(const Config& fleet, const Wave_plan& plan);

// The waves of `run`, whose devices are (some of) those of `fleet`, found by their server's
// address and port and their IMEI: for each gated wave, its devices as indices into run's
// table, ascending (count() - 1 lists: the last wave is every device in none of them).
std::vector<std::vector<uint32_t>> wave_members(const Config& fleet, const Config& run,
                                                const Wave_plan& plan);

// The text of the devices that a failed gate left without a run of their own.
QString wave_failed_text(int wave);
