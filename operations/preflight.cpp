#include "operations/preflight.h"

#include "app/tr_text.h"
#include "protocol/enumerate.h"
#include "protocol/enumerated.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The enumeration reports a refused login with this text and no other way; the
// check tells a refused login from a broken connection by it.
const Tr_text text_login_refused{
    "proto", QT_TRANSLATE_NOOP("proto", "Ошибка при авторизации на сервере. Неправильный логин или пароль.")};
const Tr_text text_unreachable{"preflight",
                               QT_TRANSLATE_NOOP("preflight", "Не удалось установить TCP-соединение с "
                                                              "сервером: %1")};
const Tr_text text_connect_timeout{
    "preflight", QT_TRANSLATE_NOOP("preflight", "Сервер не принял TCP-соединение за %1 мс.")};

} // namespace

struct Preflight::Slot {
    enum State : uint8_t { idle, probing, probe_ok, probe_failed, enumerating };
    State state = idle;
    size_t server = 0;
    QTcpSocket probe;
    QElapsedTimer clock;
    QString probe_error;
    Enumerated model;
    Enumerate enumerate{model};
    bool failed = false;
    QString failure;
};

Preflight::Preflight(const Config& c, QObject* parent)
    : QObject(parent)
    , config(c) {
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &Preflight::tick);
}

Preflight::~Preflight() {
    cancel();
}

void Preflight::start() {
    cancel();
    const auto& servers = config.servers();
    results.assign(servers.size(), Preflight_server{});
    online.assign(config.devices().size(), 0);
    names.assign(config.devices().size(), QString());
    extra.clear();
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto range = config.device_range(int(i));
        results[i].configured = uint32_t(range.second - range.first);
        results[i].login =
            servers[i].username.isEmpty() ? Preflight_server::login_none : Preflight_server::login_unknown;
    }
    next_server = 0;
    done_count = 0;
    const size_t width =
        std::min<size_t>(std::max<uint32_t>(config.params[p_simultaneously], 1), servers.size());
    workers.clear();
    for (size_t i = 0; i < width; ++i) {
        workers.push_back(std::make_unique<Slot>());
        Slot& slot = *workers.back();
        connect(&slot.probe, &QTcpSocket::connected, this, [&slot] {
            if (slot.state == Slot::probing)
                slot.state = Slot::probe_ok;
        });
        connect(&slot.probe, &QAbstractSocket::errorOccurred, this, [&slot](QAbstractSocket::SocketError) {
            if (slot.state == Slot::probing) {
                slot.probe_error = text_unreachable.text().arg(slot.probe.errorString());
                slot.state = Slot::probe_failed;
            }
        });
        connect(&slot.enumerate, &Enumerate::failure, this, [&slot](const QString& message) {
            slot.failed = true;
            slot.failure = message;
        });
    }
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
    if (next_server >= results.size())
        return;
    slot.server = next_server++;
    const Server& s = config.servers()[slot.server];
    slot.failed = false;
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
        case Slot::probe_ok:
            r.reachable = true;
            r.connect_ms = slot.clock.elapsed();
            slot.probe.abort();
            slot.state = Slot::enumerating;
            slot.enumerate.start(config.servers()[slot.server], config.params);
            break;
        case Slot::enumerating:
            if (slot.failed) {
                slot.enumerate.cancel();
                r.error = slot.failure;
                if (r.login != Preflight_server::login_none && slot.failure == text_login_refused.text())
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

void Preflight::take_list(Slot& slot) {
    Preflight_server& r = results[slot.server];
    r.listed = true;
    if (r.login != Preflight_server::login_none)
        r.login = Preflight_server::login_accepted;
    const auto range = config.device_range(int(slot.server));
    const auto& devices = config.devices();
    const auto first = devices.begin() + range.first;
    const auto last = devices.begin() + range.second;
    slot.model.set_all_selected(true);
    for (const Enumerated_entry* e : slot.model.selected_entries()) {
        const auto at = std::lower_bound(first, last, e->imei,
                                         [](const Device& d, uint64_t imei) { return d.imei < imei; });
        if (at != last && at->imei == e->imei) {
            const size_t i = size_t(at - devices.begin());
            if (!online[i]) {
                online[i] = 1;
                names[i] = e->name;
                ++r.online;
            }
        } else {
            ++r.not_configured;
            if (keep_unconfigured)
                extra.push_back({uint16_t(slot.server), e->imei, e->name});
        }
    }
}

void Preflight::finish_slot(Slot& slot) {
    results[slot.server].done = true;
    slot.model.clear();
    ++done_count;
    emit progress(done_count, int(results.size()));
    start_next(slot);
    if (done_count == int(results.size())) {
        poll.stop();
        running = false;
        emit finished();
    }
}
