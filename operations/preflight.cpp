/*
 * Checks a configuration's servers before a run. It keeps a pool of Slot workers, each checking
 * one server at a time: first a bare TCP connect, then an Enumerate login that streams the
 * server's device list back through take(). Each part of the list is matched against the
 * configured devices as it arrives. Socket and Enumerate signals only set a slot's state or flags,
 * and a 5 ms timer drives tick(), which acts on them and hands a freed slot the next server.
 * Results are kept per server and per configured device. The preflight_report functions read them
 * to build the table rows, the totals, the error lines and the CSV.
 */
#include "operations/preflight.h"

#include "app/csv.h"
#include "app/tr_text.h"
#include "protocol/enumerate.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <algorithm>

namespace {

const Tr_text text_unreachable{"preflight",
                               QT_TRANSLATE_NOOP("preflight", "Не удалось установить TCP-соединение с "
                                                              "сервером: %1")};
const Tr_text text_connect_timeout{
    "preflight", QT_TRANSLATE_NOOP("preflight", "Сервер не принял TCP-соединение за %1 мс.")};

} // namespace

// One server being checked. Its list goes to the check as it arrives, message by
// message: nothing of it is kept here.
struct Preflight::Slot : Device_list_sink {
    explicit Slot(Preflight& check)
        : owner(check) {}
    // Each part of the list is matched at once into the owner's counters. Every part returns true.
    bool take(const Listed_device* devices, int count) override {
        owner.match(server, devices, count);
        return true;
    }

    Preflight& owner;
    // A slot goes idle → probing → probe_ok or probe_failed, then enumerating, and back to idle in
    // start_next(). The signal handlers change the state only while it is probing, so a late
    // connect or error after a timeout has no effect.
    enum State : uint8_t { idle, probing, probe_ok, probe_failed, enumerating };
    State state = idle;
    size_t server = 0;
    QTcpSocket probe;
    QElapsedTimer clock;
    QString probe_error;
    Enumerate enumerate{*this};
    bool failed = false;
    // Read only together with failed: a failure of a refused login marks the server's login as
    // refused.
    bool refused = false; // the server refused the login
    QString failure;
};

Preflight::Preflight(const Config& c, QObject* parent)
    : QObject(parent)
    , config(c) {
    // tick() is the only place where timeouts are noticed and states advance, so a connect timeout
    // fires at most about 5 ms late.
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &Preflight::tick);
}

Preflight::~Preflight() {
    cancel();
}

void Preflight::start() {
    // A restart first cancels any check still running, which drops the partial lists of the
    // servers being enumerated.
    cancel();
    const auto& servers = config.servers();
    results.assign(servers.size(), Preflight_server{});
    // These three are indexed by the device's position in config.devices(): online is a 0/1 flag,
    // and name_at/name_size locate the name the server reported in name_text.
    online.assign(config.devices().size(), 0);
    name_at.assign(config.devices().size(), 0);
    name_size.assign(config.devices().size(), 0);
    name_text.clear();
    extra.clear();
    extra.resize(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto range = config.device_range(int(i));
        // device_range is half-open, so second minus first is the number of devices configured on
        // the server.
        results[i].configured = uint32_t(range.second - range.first);
        // Without a username the server needs no login. With one, the outcome stays unknown until
        // the list arrives or the login is refused.
        results[i].login =
            servers[i].username.isEmpty() ? Preflight_server::login_none : Preflight_server::login_unknown;
    }
    next_server = 0;
    done_count = 0;
    // Never fewer than one worker, and never more than there are servers. For example,
    // p_simultaneously 0 gives 1, and 8 with 3 servers gives 3.
    const size_t width =
        std::min<size_t>(std::max<uint32_t>(config.params[p_simultaneously], 1), servers.size());
    workers.clear();
    for (size_t i = 0; i < width; ++i) {
        workers.push_back(std::make_unique<Slot>(*this));
        Slot& slot = *workers.back();
        // The lambdas hold the slot by reference. That is sound because each Slot lives in its own
        // unique_ptr, so its address does not move as workers grows.
        connect(&slot.probe, &QTcpSocket::connected, this, [&slot] {
            if (slot.state == Slot::probing)
                slot.state = Slot::probe_ok;
        });
        // Only an error during the probe is recorded. An error that follows the slot's own abort()
        // lands in another state and is ignored.
        connect(&slot.probe, &QAbstractSocket::errorOccurred, this, [&slot](QAbstractSocket::SocketError) {
            if (slot.state == Slot::probing) {
                slot.probe_error = text_unreachable.text().arg(slot.probe.errorString());
                slot.state = Slot::probe_failed;
            }
        });
        connect(&slot.enumerate, &Enumerate::login_refused, this, [&slot] { slot.refused = true; });
        connect(&slot.enumerate, &Enumerate::failure, this, [&slot](const QString& message) {
            slot.failed = true;
            slot.failure = message;
        });
    }
    // With no servers, finished is emitted at once and the timer never starts.
    running = !servers.empty();
    if (!running) {
        emit finished();
        return;
    }
    for (auto& slot : workers)
        start_next(*slot);
    poll.start();
}

void Preflight::cancel() {
    poll.stop();
    for (auto& slot : workers) {
        slot->probe.abort();
        slot->enumerate.cancel();
        // The list of an interrupted enumeration is incomplete, so its counts and flags are
        // cleared rather than left half-filled.
        if (slot->state == Slot::enumerating)
            forget_list(slot->server);
        slot->state = Slot::idle;
    }
    running = false;
}

bool Preflight::all_answered() const {
    return std::all_of(results.begin(), results.end(),
                       [](const Preflight_server& s) { return s.done && s.answered(); });
}

void Preflight::start_next(Slot& slot) {
    slot.state = Slot::idle;
    // When the servers run out the slot stays idle, and tick() skips it.
    if (next_server >= results.size())
        return;
    slot.server = next_server++;
    const Server& s = config.servers()[slot.server];
    slot.failed = false;
    slot.refused = false;
    slot.failure.clear();
    slot.probe_error.clear();
    slot.state = Slot::probing;
    slot.clock.start();
    slot.probe.connectToHost(s.address, s.port);
}

void Preflight::tick() {
    const uint32_t connect_limit = config.params[p_connect_timeout];
    for (auto& p : workers) {
        Slot& slot = *p;
        Preflight_server& r = results[slot.server];
        switch (slot.state) {
        case Slot::idle:
            break;
        case Slot::probing:
            // For example, with a 3000 ms limit the probe is aborted on the first tick after 3000
            // ms, and the error names 3000.
            if (slot.clock.elapsed() > connect_limit) {
                slot.probe.abort();
                r.error = text_connect_timeout.text().arg(connect_limit);
                finish_slot(slot);
            }
            break;
        case Slot::probe_failed:
            slot.probe.abort();
            r.error = slot.probe_error;
            finish_slot(slot);
            break;
        // The probe only proves that the server is reachable. Its socket is closed, and Enumerate
        // connects on its own. connect_ms is read on this tick, so it can be up to one poll
        // interval late.
        case Slot::probe_ok:
            r.reachable = true;
            r.connect_ms = slot.clock.elapsed();
            slot.probe.abort();
            slot.state = Slot::enumerating;
            slot.enumerate.start(config.servers()[slot.server], config.params);
            break;
        case Slot::enumerating:
            // A failure wins over a finished enumeration. Whatever of the list had arrived is
            // discarded, so the server counts as not listed.
            if (slot.failed) {
                slot.enumerate.cancel();
                forget_list(slot.server);
                r.error = slot.failure;
                if (slot.refused)
                    r.login = Preflight_server::login_refused;
                finish_slot(slot);
            } else if (!slot.enumerate.is_active()) {
                take_list(slot);
                finish_slot(slot);
            }
            break;
        }
    }
}

// Appends the name's bytes to a shared buffer and returns their offset. Each name is then kept as
// an offset and a size instead of its own QString.
uint32_t Preflight::keep_text(std::vector<char>& text, const Listed_device& d) {
    const uint32_t at = uint32_t(text.size());
    text.insert(text.end(), d.name, d.name + d.name_size);
    return at;
}

void Preflight::match(size_t server, const Listed_device* listed, int count) {
    Preflight_server& r = results[server];
    const auto range = config.device_range(int(server));
    const auto& devices = config.devices();
    const auto first = devices.begin() + range.first;
    const auto last = devices.begin() + range.second;
    Unconfigured_list& kept = extra[server];
    for (int k = 0; k < count; ++k) {
        const Listed_device& d = listed[k];
        // lower_bound needs the server's devices ordered by IMEI within their range.
        const auto at = std::lower_bound(first, last, d.imei,
                                         [](const Device& c, uint64_t imei) { return c.imei < imei; });
        if (at != last && at->imei == d.imei) {
            const size_t i = size_t(at - devices.begin());
            // A device the server lists twice is counted online once, and the name it keeps is the
            // first one listed.
            if (!online[i]) {
                online[i] = 1;
                name_at[i] = keep_text(name_text, d);
                name_size[i] = d.name_size;
                ++r.online;
            }
        } else {
            // Unlike online devices, each listing of an unconfigured IMEI is counted. Only the
            // first max_unconfigured_kept of them are kept, and only when keep_unconfigured is
            // set.
            ++r.not_configured;
            if (keep_unconfigured && kept.devices.size() < max_unconfigured_kept)
                kept.devices.push_back({d.imei, keep_text(kept.text, d), d.name_size});
        }
    }
}

void Preflight::forget_list(size_t server) {
    Preflight_server& r = results[server];
    const auto range = config.device_range(int(server));
    // The bytes in name_text stay, but with online at 0 reported_name() no longer reaches them.
    std::fill(online.begin() + range.first, online.begin() + range.second, uint8_t(0));
    r.online = 0;
    r.not_configured = 0;
    extra[server] = Unconfigured_list();
}

void Preflight::take_list(Slot& slot) {
    Preflight_server& r = results[slot.server];
    r.listed = true;
    // A list received after a login proves that the login was accepted. A server without a
    // username keeps login_none.
    if (r.login != Preflight_server::login_none)
        r.login = Preflight_server::login_accepted;
}

QString Preflight::reported_name(size_t device) const {
    // Empty for a device that no server listed.
    if (!online[device])
        return QString();
    return QString::fromUtf8(name_text.data() + name_at[device], name_size[device]);
}

size_t Preflight::unconfigured_kept(size_t server) const {
    return extra[server].devices.size();
}

Preflight_unconfigured Preflight::unconfigured(size_t server, size_t index) const {
    const Unconfigured_list& list = extra[server];
    const Kept_device& d = list.devices[index];
    return {uint16_t(server), d.imei, QString::fromUtf8(list.text.data() + d.name_at, d.name_size)};
}

bool Preflight::unconfigured_cut(size_t server) const {
    const Preflight_server& r = results[server];
    // True when the server named more unconfigured devices than were kept, so the per-device list
    // is incomplete.
    return keep_unconfigured && r.listed && r.not_configured > extra[server].devices.size();
}

// The server is marked done before its slot takes the next server. finished is emitted once, when
// done_count reaches the number of servers.
void Preflight::finish_slot(Slot& slot) {
    results[slot.server].done = true;
    results[slot.server].elapsed_ms = slot.clock.elapsed();
    ++done_count;
    emit progress(done_count, int(results.size()));
    start_next(slot);
    if (done_count == int(results.size())) {
        poll.stop();
        running = false;
        emit finished();
    }
}

namespace preflight_report {
namespace {

QString tr_report(const char* text) {
    return QCoreApplication::translate("preflight", text);
}

QString login_text(const Preflight_server& s) {
    switch (s.login) {
    case Preflight_server::login_none:
        return tr_report(QT_TRANSLATE_NOOP("preflight", "нет"));
    case Preflight_server::login_accepted:
        return tr_report(QT_TRANSLATE_NOOP("preflight", "принят"));
    case Preflight_server::login_refused:
        return tr_report(QT_TRANSLATE_NOOP("preflight", "отклонён"));
    // An unknown login shows as "?".
    case Preflight_server::login_unknown:
        break;
    }
    return QStringLiteral("?");
}

} // namespace

QStringList headers() {
    return {tr_report(QT_TRANSLATE_NOOP("preflight", "Адрес")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Порт")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Доступен")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Соединение, мс")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Логин")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "В конфигурации")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "На связи")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Не на связи")),
            tr_report(QT_TRANSLATE_NOOP("preflight", "Не в конфигурации"))};
}

bool numeric_column(int column) {
    // Port (1), connection time (3) and the four device counts (5 to 8), by the column order of
    // headers().
    return column == 1 || column == 3 || column >= 5;
}

QStringList row(const Config& config, const Preflight& check, size_t server) {
    const QString yes = tr_report(QT_TRANSLATE_NOOP("preflight", "да"));
    const QString no = tr_report(QT_TRANSLATE_NOOP("preflight", "нет"));
    const QString dash = QStringLiteral("-");
    const Preflight_server& r = check.servers()[server];
    const Server& s = config.servers()[server];
    // An unreachable server shows dashes for its connection time and login. Its device counts also
    // show dashes until a list has been received.
    return {s.address,
            QString::number(s.port),
            r.reachable ? yes : no,
            r.reachable ? QString::number(r.connect_ms) : dash,
            r.reachable ? login_text(r) : dash,
            QString::number(r.configured),
            r.listed ? QString::number(r.online) : dash,
            r.listed ? QString::number(r.offline()) : dash,
            r.listed ? QString::number(r.not_configured) : dash};
}

QString totals(const Preflight& check) {
    uint64_t configured = 0, online = 0, offline = 0, unknown = 0, unconfigured = 0;
    int answered = 0;
    for (const Preflight_server& r : check.servers()) {
        configured += r.configured;
        online += r.online;
        offline += r.offline();
        unknown += r.unknown();
        unconfigured += r.not_configured;
        if (r.done && r.answered())
            ++answered;
    }
    // The second wording adds the count of devices whose server gave no list. It is used only when
    // that count is not zero.
    if (unknown == 0)
        return tr_report(QT_TRANSLATE_NOOP("preflight",
                                           "Серверов: %1, ответили: %2. Устройств в конфигурации: %3, на "
                                           "связи: %4, не на связи: %5. На связи, но не в конфигурации: %6."))
            .arg(check.servers().size())
            .arg(answered)
            .arg(configured)
            .arg(online)
            .arg(offline)
            .arg(unconfigured);
    return tr_report(QT_TRANSLATE_NOOP("preflight",
                                       "Серверов: %1, ответили: %2. Устройств в конфигурации: %3, на связи: "
                                       "%4, не на связи: %5, неизвестно (сервер не дал список): %6. На "
                                       "связи, но не в конфигурации: %7."))
        .arg(check.servers().size())
        .arg(answered)
        .arg(configured)
        .arg(online)
        .arg(offline)
        .arg(unknown)
        .arg(unconfigured);
}

QStringList errors(const Config& config, const Preflight& check) {
    QStringList out;
    for (size_t i = 0; i < check.servers().size(); ++i) {
        const Preflight_server& r = check.servers()[i];
        const Server& s = config.servers()[i];
        // Each server with an error gives one line, "address:port: error".
        if (!r.error.isEmpty())
            out << QStringLiteral("%1:%2: %3").arg(s.address).arg(s.port).arg(r.error);
    }
    return out;
}

QStringList cut_lists(const Config& config, const Preflight& check) {
    QStringList out;
    for (size_t i = 0; i < check.servers().size(); ++i) {
        // Only servers whose list of unconfigured devices was cut off get a line.
        if (!check.unconfigured_cut(i))
            continue;
        const Server& s = config.servers()[i];
        out << QStringLiteral("%1:%2: %3")
                   .arg(s.address)
                   .arg(s.port)
                   .arg(tr_report(QT_TRANSLATE_NOOP("preflight",
                                                    "сервер назвал %1 устройств, которых нет в конфигурации; "
                                                    "в список по устройствам вошли только первые %2 из них."))
                            .arg(check.servers()[i].not_configured)
                            .arg(check.unconfigured_kept(i)));
    }
    return out;
}

QByteArray csv(const Config& config, const Preflight& check) {
    QByteArray out =
        csv_line({QStringLiteral("address"), QStringLiteral("port"), QStringLiteral("imei"),
                  QStringLiteral("online"), QStringLiteral("name"), QStringLiteral("configured")});
    const QString yes = QStringLiteral("yes");
    const QString no = QStringLiteral("no");
    const QString unknown = QStringLiteral("unknown");
    const auto& devices = config.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        const Server& s = config.servers()[devices[i].server];
        // "no" only when the device's server was listed and did not name it. When that server gave
        // no list at all, the status is "unknown".
        const QString& on = check.is_online(i)                          ? yes
                            : check.servers()[devices[i].server].listed ? no
                                                                        : unknown;
        out += csv_line({s.address, QString::number(s.port), imei_text(devices[i].imei), on,
                         check.reported_name(i), yes});
    }
    // The configured devices come first, in table order. Then come the kept unconfigured devices
    // of each server: listed online, but not configured.
    for (size_t server = 0; server < check.servers().size(); ++server) {
        const Server& s = config.servers()[server];
        for (size_t k = 0; k < check.unconfigured_kept(server); ++k) {
            const Preflight_unconfigured e = check.unconfigured(server, k);
            out += csv_line({s.address, QString::number(s.port), imei_text(e.imei), yes, e.name, no});
        }
    }
    return out;
}

} // namespace preflight_report
