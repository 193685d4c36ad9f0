/*
 * Plans a rollout in waves: it reads and checks the cumulative wave sizes, gives each device of a
 * fleet a wave, counts each wave's devices, and finds the waves of a run's devices. assign_waves()
 * sorts each server's devices by a seeded hash and fills each wave's share of that server in that
 * order. wave_sizes() repeats the same rounded-up quotas without the sort, so its counts match the
 * assignment. wave_members() assigns the whole fleet first and then looks each run device up by
 * server address, port and IMEI, so a run over part of the fleet still gets the fleet's waves.
 */
#include "operations/waves.h"

#include "config/config.h"
#include "operations/journal.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

QString tr_c(const char* text) {
    return QCoreApplication::translate("Campaign", text);
}

uint64_t mix(uint64_t x) {
    // splitmix64's finaliser: every input bit moves every output bit.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

} // namespace

// One extra wave holds the devices left over when the last size's of(total) falls short of total;
// when the last size covers the whole fleet, there are exactly sizes.size() waves.
int Wave_plan::count(int64_t total) const {
    if (sizes.isEmpty())
        return 0;
    return sizes.constLast().of(total) >= total ? int(sizes.size()) : int(sizes.size()) + 1;
}

QString Wave_plan::sizes_text() const {
    QStringList parts;
    for (const Campaign_safety::Amount& a : sizes)
        parts << a.text();
    return parts.join(QLatin1Char(','));
}

QString Wave_plan::sizes_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Размеры волн"));
}

QString Wave_plan::max_refused_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Допустимая доля отказов в волне"));
}

QString Wave_plan::pause_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Пауза между волнами"));
}

QString Wave_plan::seed_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Зерно выбора волн"));
}

QString Wave_plan::sizes_problem() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign",
                                  "Размеры волн: укажите через запятую по возрастанию до 20 нарастающих "
                                  "размеров, все в процентах от 1% до 100% или все числами устройств от 1 до "
                                  "999999 (например, 1%,10%,50%,100%)."));
}

// The part count is checked before any part is parsed. Each later part must be of the same kind
// (percent or count) as the one before it and strictly larger, so "10%,10%" and "10%,50" both
// fail. The range of each value is checked by validate().
Err_or<QVector<Campaign_safety::Amount>> Wave_plan::parse_sizes(const QString& text) {
    using Sizes = QVector<Campaign_safety::Amount>;
    const QStringList parts = text.split(QLatin1Char(','));
    Sizes out;
    if (parts.size() > max_waves)
        return Err_or<Sizes>::failure(sizes_problem());
    for (const QString& part : parts) {
        const Err_or<Campaign_safety::Amount> a = Campaign_safety::parse_amount(part);
        if (!a || (!out.isEmpty() &&
                   ((*a).percent != out.constLast().percent || (*a).value <= out.constLast().value)))
            return Err_or<Sizes>::failure(sizes_problem());
        out << *a;
    }
    return out;
}

// Without sizes, the refusal share, the pause and the seed must all be unset. With sizes, it
// repeats the order and kind checks of parse_sizes() and adds the ranges: 1 to 100 for percents, 1
// to max_devices for counts. It also requires a refusal share from 0 to 100.
Err_or<void> Wave_plan::validate() const {
    if (!is_set()) {
        if (max_refused_set || pause_set || seed_set)
            return Err_or<void>::failure(
                tr_c(QT_TRANSLATE_NOOP("Campaign", "Доля отказов в волне, пауза между волнами и зерно "
                                                   "задаются только вместе с размерами волн.")));
        return {};
    }
    if (sizes.size() > max_waves)
        return Err_or<void>::failure(sizes_problem());
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i].value < 1 || sizes[i].value > (sizes[i].percent ? 100 : Campaign_safety::max_devices) ||
            (i > 0 && (sizes[i].percent != sizes[i - 1].percent || sizes[i].value <= sizes[i - 1].value)))
            return Err_or<void>::failure(sizes_problem());
    if (max_refused < 0 || max_refused > 100)
        return Err_or<void>::failure(
            tr_c(QT_TRANSLATE_NOOP("Campaign", "%1: укажите долю в процентах от %2% до %3% (например, 10%)."))
                .arg(max_refused_name())
                .arg(0)
                .arg(100));
    return {};
}

uint64_t wave_hash(uint32_t seed, const QString& address, uint16_t port, uint64_t imei) {
    // FNV-1a over the server's name, then mixed with the seed and the IMEI: the same on every
    // machine, whatever the order of the configuration.
    uint64_t h = 0xcbf29ce484222325ULL;
    const QByteArray name = address.toUtf8() + ':' + QByteArray::number(port);
    for (const char c : name) {
        h ^= uint8_t(c);
        h *= 0x100000001b3ULL;
    }
    // The 32-bit seed fills both halves of the 64-bit word before the first mix. The IMEI goes in
    // after that mix, so the devices of one server differ only through it.
    return mix(mix(h ^ (uint64_t(seed) << 32 | seed)) ^ imei);
}

std::vector<int64_t> wave_sizes(const Config& fleet, const Wave_plan& plan) {
    const int64_t total = int64_t(fleet.devices().size());
    // count() can be zero for a plan without sizes, and the vector is then empty.
    std::vector<int64_t> sizes(size_t(std::max(plan.count(total), 0)), 0);
    if (sizes.empty() || total == 0)
        return sizes;
    // A device whose server index is outside the server table is counted in no wave.
    std::vector<int64_t> per_server(fleet.servers().size(), 0);
    for (const Device& d : fleet.devices())
        if (d.server < per_server.size())
            ++per_server[d.server];
    for (const int64_t n : per_server) {
        int64_t taken = 0;
        for (int w = 0; w < plan.sizes.size() && taken < n; ++w) {
            // Each quota is n times of(total) divided by total, rounded up and capped at n. For
            // example, a wave worth 10 of 1000 devices gives a server with 30 devices
            // ceil(300/1000) = 1, so every server with devices has at least one device in the
            // first wave.
            const int64_t quota = std::min(n, (n * plan.sizes[w].of(total) + total - 1) / total);
            sizes[size_t(w)] += quota - taken;
            taken = quota;
        }
        // What the sizes leave of this server goes to the last wave; when the last size covers the
        // fleet, taken already equals n and this adds 0.
        sizes.back() += n - taken;
    }
    return sizes;
}

std::vector<uint16_t> assign_waves(const Config& fleet, const Wave_plan& plan) {
    const auto& devices = fleet.devices();
    const int64_t total = int64_t(devices.size());
    const uint16_t rest = uint16_t(plan.sizes.size());
    // Every device starts in the wave of the rest. Devices of an unknown server keep it, and so
    // does the whole fleet when no plan is set.
    std::vector<uint16_t> wave(devices.size(), rest);
    if (!plan.is_set() || total == 0)
        return wave;
    std::vector<std::vector<uint32_t>> by_server(fleet.servers().size());
    for (uint32_t i = 0; i < uint32_t(devices.size()); ++i)
        if (devices[i].server < by_server.size())
            by_server[devices[i].server].push_back(i);
    std::vector<uint64_t> hash(devices.size());
    for (size_t s = 0; s < by_server.size(); ++s) {
        std::vector<uint32_t>& members = by_server[s];
        const Server& server = fleet.servers()[s];
        for (uint32_t i : members)
            hash[i] = wave_hash(plan.seed, server.address, server.port, devices[i].imei);
        // Equal hashes are ordered by IMEI, so the order depends only on the seed and the devices,
        // not on their order in the table.
        std::sort(members.begin(), members.end(), [&](uint32_t a, uint32_t b) {
            return hash[a] != hash[b] ? hash[a] < hash[b] : devices[a].imei < devices[b].imei;
        });
        const int64_t n = int64_t(members.size());
        int64_t taken = 0;
        for (int w = 0; w < plan.sizes.size() && taken < n; ++w) {
            const int64_t size = plan.sizes[w].of(total);
            // This must stay the same quota as in wave_sizes(), or the counts shown would differ
            // from the waves dealt.
            const int64_t quota = std::min(n, (n * size + total - 1) / total);
            for (; taken < quota; ++taken)
                wave[members[size_t(taken)]] = uint16_t(w);
        }
    }
    return wave;
}

std::vector<std::vector<uint32_t>> wave_members(const Config& fleet, const Config& run,
                                                const Wave_plan& plan) {
    // With one wave or none there is no gate, so there are no lists.
    const int gated = plan.count(int64_t(fleet.devices().size())) - 1;
    std::vector<std::vector<uint32_t>> members(size_t(std::max(gated, 0)));
    if (gated <= 0)
        return members;
    const std::vector<uint16_t> wave = assign_waves(fleet, plan);
    QHash<QString, uint16_t> by_key;
    by_key.reserve(int(fleet.devices().size()));
    for (size_t i = 0; i < fleet.devices().size(); ++i) {
        const Device& d = fleet.devices()[i];
        const Server& s = fleet.servers()[d.server];
        by_key.insert(journal_device_key(s.address, s.port, d.imei), wave[i]);
    }
    for (uint32_t i = 0; i < uint32_t(run.devices().size()); ++i) {
        const Device& d = run.devices()[i];
        const Server& s = run.servers()[d.server];
        // A run device that is missing from the fleet gets the value gated and is left out of the
        // lists. So is any device in the wave of the rest, whose index is gated or sizes.size(),
        // so it falls into the last wave.
        const uint16_t w = by_key.value(journal_device_key(s.address, s.port, d.imei), uint16_t(gated));
        if (w < gated)
            members[w].push_back(i);
    }
    return members;
}

QString wave_failed_text(int wave) {
    return QCoreApplication::translate("proto", "не начато: волна %1 не прошла").arg(wave);
}
