/*
 * Runs the simulator facade: it loads a scenario, builds one Sim_server per scenario server,
 * answers queries about ports, counters and devices, and renders everything as a JSON summary.
 * load parses the scenario and seeds the random generator, and start needs a loaded simulator that
 * is not running. start deletes any earlier servers, creates new ones in scenario order and
 * deletes all of them again if one fails to open. stop closes connections but keeps the server
 * objects, so counters and device records stay readable until the next start. Violations are
 * counted in full but listed only up to max_violations_listed, and each one is emitted as text
 * straight away.
 */
#include "sim/sim.h"

#include "sim/sim_connection.h"
#include "sim/sim_server.h"

#include <QJsonArray>

#include <sys/resource.h>

#include <algorithm>

// Nothing recorded gives an empty string. Otherwise stage is cast back to sim::Stage and value is
// read by kind: stage 2 with answer value 1 gives "command:1", and a fault reads value as a
// Fault_kind. Every other state, which here means cancelled, falls to the default branch.
QString Sim_device::outcome() const {
    if (last == none)
        return QString();
    const QLatin1String stage_text(sim::stage_name(static_cast<sim::Stage>(stage)));
    switch (last) {
    case answer:
        return stage_text % QLatin1Char(':') % QString::number(value);
    case fault:
        return stage_text % QLatin1Char(':') %
               QLatin1String(sim::fault_kind_name(static_cast<sim::Fault_kind>(value)));
    default:
        return stage_text % QLatin1String(":cancelled");
    }
}

Sim::Sim(QObject* parent)
    : QObject(parent) {
    // The one shared read buffer holds a full read chunk plus the largest client frame.
    scratch_buffer.resize(Sim_connection::read_chunk + Sim_connection::max_client_frame);
    // now_ms, and with it first_link_ms, counts from construction rather than from start().
    clock.start();
}

Sim::~Sim() = default; // the servers are children

// This overload parses straight into the member scenario rather than into a temporary, and loaded
// is only set on success.
bool Sim::load(const QJsonObject& json, QString* error) {
    QString why;
    if (started) {
        why = QStringLiteral("the simulator is running");
    } else if (sim::parse_scenario(json, scenario, why)) {
        // Folds the 64-bit seed into 32 bits by XOR of its halves: seed 1 gives 1, while
        // 0x100000001 gives 0x100000000, which the cast turns into 0.
        random.seed(static_cast<quint32>(scenario.seed ^ (scenario.seed >> 32)));
        loaded = true;
        return true;
    }
    if (error)
        *error = why;
    return false;
}

// Parses into a temporary and moves it in only on success, so a bad scenario leaves the loaded one
// intact. While running, the parse is skipped by short-circuit and the reason is set below.
bool Sim::load(const QByteArray& json, QString* error) {
    QString why;
    sim::Scenario s;
    if (!started && sim::parse_scenario(json, s, why)) {
        scenario = std::move(s);
        random.seed(static_cast<quint32>(scenario.seed ^ (scenario.seed >> 32)));
        loaded = true;
        return true;
    }
    if (started)
        why = QStringLiteral("the simulator is running");
    if (error)
        *error = why;
    return false;
}

QString Sim::host() const {
    return host_override.isEmpty() ? scenario.host : host_override;
}

QVector<quint16> Sim::start(QString* error) {
    QString why;
    if (!loaded)
        why = QStringLiteral("no scenario is loaded");
    else if (started)
        why = QStringLiteral("the simulator is already running");
    // Servers left by an earlier run (stop keeps them) are deleted and the violation records reset
    // here; connection_ids is not reset, so connection numbers keep rising across runs.
    if (why.isEmpty()) {
        for (Sim_server* s : servers)
            delete s;
        servers.clear();
        violation_list.clear();
        violation_total = 0;
        for (size_t i = 0; i < scenario.servers.size(); ++i) {
            servers.push_back(new Sim_server(*this, static_cast<int>(i), scenario.servers[i]));
            // Stops at the first server that fails to open; the block below then deletes every
            // server made so far, the failed one included, and reports only that reason.
            if (!servers.back()->open(host(), why))
                break;
        }
    }
    if (!why.isEmpty()) {
        for (Sim_server* s : servers)
            delete s;
        servers.clear();
        if (error)
            *error = why;
        return {};
    }
    started = true;
    return ports();
}

// Only connections and listeners are closed; the Sim_server objects stay, so port(), counters()
// and device() still work after stopping.
void Sim::stop() {
    for (Sim_server* s : servers)
        s->close_all();
    started = false;
}

int Sim::server_count() const {
    return static_cast<int>(servers.size());
}

int Sim::server_index(const QString& name) const {
    for (size_t i = 0; i < scenario.servers.size(); ++i)
        if (scenario.servers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// at() throws std::out_of_range for a bad index. The name comes from the scenario and works before
// start; port() below reads the servers, which exist only after start.
QString Sim::server_name(int server) const {
    return scenario.servers.at(static_cast<size_t>(server)).name;
}

quint16 Sim::port(int server) const {
    return servers.at(static_cast<size_t>(server))->port;
}

bool Sim::is_unreachable(int server) const {
    return scenario.servers.at(static_cast<size_t>(server)).unreachable;
}

QVector<quint16> Sim::ports() const {
    QVector<quint16> p;
    for (const Sim_server* s : servers)
        p.append(s->port);
    return p;
}

const Sim_counters& Sim::counters(int server) const {
    return servers.at(static_cast<size_t>(server))->counters;
}

// A device no client asked about yields a default Sim_device: zero attempts and outcome "".
Sim_device Sim::device(int server, quint64 imei) const {
    return servers.at(static_cast<size_t>(server))->devices.value(imei);
}

QString Sim::label_of(int server, quint64 imei) const {
    const sim::Server_scenario& s = scenario.servers.at(static_cast<size_t>(server));
    return s.behaviours[static_cast<size_t>(s.behaviour_of(imei))].label;
}

// An installed device answers with the version mapped to its installed CRC. Otherwise the
// behaviour's parameter key 2 << 16 (id 2, subid 0) is used, and a missing entry gives an empty
// value.
QByteArray Sim::version_of(int server, quint64 imei) const {
    const Sim_server& srv = *servers.at(static_cast<size_t>(server));
    const auto it = srv.devices.constFind(imei);
    if (it != srv.devices.constEnd() && it->installed)
        return srv.scenario.installation.firmwares.value(it->installed_crc);
    const sim::Behaviour& b = srv.scenario.behaviours[static_cast<size_t>(srv.scenario.behaviour_of(imei))];
    return b.params.value(2u << 16).value;
}

quint64 Sim::devices_touched(int server) const {
    return static_cast<quint64>(servers.at(static_cast<size_t>(server))->devices.size());
}

// The total always grows but the list stops at the cap: with a cap of 1000 and 1500 violations,
// the total is 1500 and the list holds the first 1000. The signal fires for every one.
void Sim::add_violation(int server, quint32 connection, qint64 imei, const QString& text) {
    Sim_violation v{server, connection, imei, text};
    ++violation_total;
    if (static_cast<quint64>(violation_list.size()) < scenario.max_violations_listed)
        violation_list.append(v);
    emit violation_found(describe(*this, v));
}

QString describe(const Sim& sim, const Sim_violation& v) {
    QString where =
        QStringLiteral("server %1, connection %2").arg(sim.server_name(v.server)).arg(v.connection);
    // The device part appears only when a device was linked on the connection (imei >= 0).
    if (v.imei >= 0)
        where +=
            QLatin1String(", device ") % QString::fromLatin1(sim::imei_text(static_cast<quint64>(v.imei)));
    return where % QLatin1String(": ") % v.text;
}

void Sim::raise_fd_limit() {
    rlimit limit{};
    // Acts only when the soft limit is below the hard one; a failing setrlimit is ignored.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

namespace {

// JSON numbers are doubles, so counts above 2^53 lose precision.
QJsonValue number(quint64 n) {
    return QJsonValue(static_cast<double>(n));
}

QJsonObject server_summary(const Sim_server& s, bool per_device) {
    const Sim_counters& c = s.counters;
    const sim::Server_scenario& sc = s.scenario;
    QJsonObject o;
    o[QStringLiteral("name")] = sc.name;
    o[QStringLiteral("port")] = s.port;
    o[QStringLiteral("unreachable")] = sc.unreachable;
    o[QStringLiteral("connections")] = QJsonObject{
        {QStringLiteral("accepted"), number(c.accepted)},
        {QStringLiteral("open"), number(c.open)},
        {QStringLiteral("max_open"), number(c.max_open)},
        {QStringLiteral("closed_at_accept"), number(c.closed_at_accept)},
        {QStringLiteral("closed_by_client"), number(c.closed_by_client)},
        {QStringLiteral("lost_by_client"), number(c.lost_by_client)},
        {QStringLiteral("dropped_by_server"), number(c.dropped_by_server)},
        {QStringLiteral("closed_on_violation"), number(c.closed_on_violation)},
        {QStringLiteral("closed_after_refusal"), number(c.closed_after_refusal)},
        {QStringLiteral("closed_on_stop"), number(c.closed_on_stop)},
    };
    o[QStringLiteral("logins")] = QJsonObject{{QStringLiteral("accepted"), number(c.logins_accepted)},
                                              {QStringLiteral("refused"), number(c.logins_refused)}};
    o[QStringLiteral("pings")] = QJsonObject{{QStringLiteral("sent"), number(c.pings_sent)},
                                             {QStringLiteral("answered"), number(c.pings_answered)}};
    o[QStringLiteral("enumerations")] = number(c.enumerations);
    QJsonObject stages;
    // Only nonzero entries are written: answers are keyed by the answer value as text, and faults
    // by the fault kind's name.
    for (int st = 0; st < sim::stage_count; ++st) {
        QJsonObject answers, faults;
        for (int v = 0; v < 256; ++v)
            if (c.answers[st][v])
                answers[QString::number(v)] = number(c.answers[st][v]);
        for (int k = 0; k < sim::fault_kind_count; ++k)
            if (c.faults[st][k])
                faults[QLatin1String(sim::fault_kind_name(static_cast<sim::Fault_kind>(k)))] =
                    number(c.faults[st][k]);
        stages[QLatin1String(sim::stage_name(static_cast<sim::Stage>(st)))] =
            QJsonObject{{QStringLiteral("requests"), number(c.requests[st])},
                        {QStringLiteral("answers"), answers},
                        {QStringLiteral("faults"), faults}};
    }
    o[QStringLiteral("stages")] = stages;
    o[QStringLiteral("executed")] = number(c.executed);
    if (!s.scenario.installation.firmwares.isEmpty())
        o[QStringLiteral("installs")] =
            QJsonObject{{QStringLiteral("installed"), number(c.installed)},
                        {QStringLiteral("never_returned"), number(c.never_returned)},
                        {QStringLiteral("reverted"), number(c.reverted)}};

    // Counts devices with more than one command or file execution.
    quint64 twice = 0;
    for (auto it = s.devices.constBegin(); it != s.devices.constEnd(); ++it)
        twice += it.value().executed > 1;
    o[QStringLiteral("devices_touched")] = number(static_cast<quint64>(s.devices.size()));
    o[QStringLiteral("devices_executed_more_than_once")] = number(twice);

    if (!sc.mixes.empty()) {
        QJsonArray mixes;
        for (const sim::Mix& m : sc.mixes) {
            QJsonArray choices;
            std::vector<quint64> counts(m.weights.size());
            // Per-choice device counts need one pick() per IMEI in the mix's range, so they are
            // computed, and the "devices" key added, only when the range spans fewer than 10
            // million IMEIs.
            const bool countable = m.last - m.first < 10000000;
            if (countable)
                for (quint64 imei = m.first; imei <= m.last; ++imei)
                    ++counts[static_cast<size_t>(m.pick(imei))];
            for (size_t i = 0; i < m.weights.size(); ++i) {
                QJsonObject ch{
                    {QStringLiteral("label"), sc.behaviours[static_cast<size_t>(m.behaviours[i])].label},
                    {QStringLiteral("weight"), number(m.weights[i])}};
                if (countable)
                    ch[QStringLiteral("devices")] = number(counts[i]);
                choices.append(ch);
            }
            mixes.append(QJsonObject{{QStringLiteral("first"), QString::fromLatin1(sim::imei_text(m.first))},
                                     {QStringLiteral("last"), QString::fromLatin1(sim::imei_text(m.last))},
                                     {QStringLiteral("seed"), number(m.seed)},
                                     {QStringLiteral("choices"), choices}});
        }
        o[QStringLiteral("mixes")] = mixes;
    }

    if (per_device) {
        // QHash iteration order is arbitrary; sorting the keys lists devices by ascending IMEI.
        std::vector<quint64> imeis;
        imeis.reserve(static_cast<size_t>(s.devices.size()));
        for (auto it = s.devices.constBegin(); it != s.devices.constEnd(); ++it)
            imeis.push_back(it.key());
        std::sort(imeis.begin(), imeis.end());
        QJsonArray devices;
        for (quint64 imei : imeis) {
            const Sim_device& d = s.devices[imei];
            QJsonObject device{
                {QStringLiteral("imei"), QString::fromLatin1(sim::imei_text(imei))},
                {QStringLiteral("label"), sc.behaviours[static_cast<size_t>(sc.behaviour_of(imei))].label},
                {QStringLiteral("attempts"), number(d.attempts)},
                {QStringLiteral("executed"), number(d.executed)},
                {QStringLiteral("first_link_ms"), double(d.first_link_ms)},
                {QStringLiteral("outcome"), d.outcome()},
            };
            // The version is written only for devices that installed a known firmware.
            if (d.installed)
                device[QStringLiteral("version")] =
                    QString::fromUtf8(sc.installation.firmwares.value(d.installed_crc));
            devices.append(device);
        }
        o[QStringLiteral("devices")] = devices;
    }
    return o;
}

} // namespace

// "violation_count" is the full total, while "violations" holds only the listed ones, capped by
// max_violations_listed.
QJsonObject Sim::summary(bool per_device) const {
    QJsonObject o;
    o[QStringLiteral("host")] = host();
    QJsonArray list;
    for (const Sim_server* s : servers)
        list.append(server_summary(*s, per_device));
    o[QStringLiteral("servers")] = list;
    o[QStringLiteral("violation_count")] = number(violation_total);
    QJsonArray vs;
    for (const Sim_violation& v : violation_list) {
        QJsonObject e{{QStringLiteral("server"), server_name(v.server)},
                      {QStringLiteral("connection"), number(v.connection)},
                      {QStringLiteral("text"), v.text}};
        if (v.imei >= 0)
            e[QStringLiteral("device")] = QString::fromLatin1(sim::imei_text(static_cast<quint64>(v.imei)));
        vs.append(e);
    }
    o[QStringLiteral("violations")] = vs;
    return o;
}
