#pragma once

// A configuration of servers and devices pointed at the in-process simulator (or at
// scripted test servers), and an engine run over it that the test thread waits for while
// its event loop serves the simulator.

#include "config/config.h"
#include "operations/action.h"
#include "operations/connection_block.h"
#include "operations/engine.h"
#include "operations/scheduler.h"
#include "sim/sim.h"
#include "tests/support/sim_start.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

struct Dev_entry {
    int server; // index in the order the servers were given
    uint64_t imei;
    QByteArray pin;
};

class Engine_harness {
public:
    Sim sim;
    Config config;
    std::vector<int> config_index; // given server index -> position in the configuration
    int progress_signals = 0;

    Engine_harness() {
        // Short timeouts: a silent device costs a fraction of a second.
        config.params.set(p_connect_timeout, true, 2000);
        config.params.set(p_link_timeout, true, 2000);
        config.params.set(p_auth_timeout, true, 2000);
        config.params.set(p_cmd_timeout, true, 2000);
        config.params.set(p_getparam_timeout, true, 2000);
        config.params.set(p_upfile_timeout, true, 5000);
        config.params.set(p_disconnect_timeout, true, 2000);
        config.params.set(p_reconnect_delay, true, 10);
    }

    // Loads and starts the simulator; the ports of its servers, empty once the test failed.
    QVector<quint16> start_sim(const QByteArray& json) {
        return ::start_sim(sim, json) ? sim.ports() : QVector<quint16>();
    }

    // Servers (127.0.0.1 with the given ports, optional login) and devices, installed in the
    // order the configuration keeps: servers by port, devices by server and IMEI.
    void set_config(const QVector<quint16>& ports, const std::vector<Dev_entry>& devices,
                    const QStringList& usernames = {}, const QStringList& passwords = {}) {
        std::vector<int> order(size_t(ports.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return ports[a] < ports[b]; });
        config_index.assign(order.size(), 0);
        std::vector<Server> servers;
        for (size_t k = 0; k < order.size(); ++k) {
            const int i = order[k];
            config_index[size_t(i)] = int(k);
            Server s;
            s.address = QStringLiteral("127.0.0.1");
            s.port = ports[i];
            s.username = usernames.value(i);
            s.password = passwords.value(i);
            servers.push_back(s);
        }
        std::vector<Device> list;
        list.reserve(devices.size());
        for (const Dev_entry& entry : devices) {
            Device d;
            d.imei = entry.imei;
            d.set_pin(entry.pin);
            d.server = uint16_t(config_index[size_t(entry.server)]);
            list.push_back(d);
        }
        std::stable_sort(list.begin(), list.end(), [](const Device& a, const Device& b) {
            return a.server != b.server ? a.server < b.server : a.imei < b.imei;
        });
        config.install(std::move(servers), std::move(list));
    }

    // One server, devices with consecutive IMEIs from `first`.
    static std::vector<Dev_entry> devices(int server, uint64_t first, int count,
                                          const QByteArray& pin = "1234") {
        std::vector<Dev_entry> v;
        for (int i = 0; i < count; ++i)
            v.push_back({server, first + uint64_t(i), pin});
        return v;
    }

    const Device& device(int server, uint64_t imei) const {
        const int s = config_index.at(size_t(server));
        for (const Device& d : config.devices())
            if (d.server == s && d.imei == imei)
                return d;
        qFatal("no device %llu on server %d", qulonglong(imei), server);
    }
    const Server& server(int given) const {
        return config.servers().at(size_t(config_index.at(size_t(given))));
    }

    // Starts the engine and waits (serving the simulator) until its thread has finished.
    // The progress signals are taken the way the progress dialog takes them.
    bool run(Engine& engine, int timeout_ms = 30000) {
        QObject::connect(&engine, &Engine::progress, &engine, [this, &engine] {
            ++progress_signals;
            engine.progress_seen();
        });
        engine.start();
        QDeadlineTimer deadline(timeout_ms);
        while (!engine.isFinished() && !deadline.hasExpired())
            QTest::qWait(5);
        if (!engine.isFinished()) {
            engine.user_cancel();
            if (!engine.wait(10000))
                qFatal("the engine thread does not end after a cancel");
            return false;
        }
        QCoreApplication::processEvents();
        engine.apply_outcomes();
        return true;
    }

    // Waits, serving the simulator, until `condition` holds.
    static bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000) {
        QDeadlineTimer deadline(timeout_ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(2);
        }
        return true;
    }

    QJsonObject sim_device(int server, uint64_t imei) const {
        const QJsonArray list = sim.summary()
                                    .value(QStringLiteral("servers"))
                                    .toArray()
                                    .at(server)
                                    .toObject()
                                    .value(QStringLiteral("devices"))
                                    .toArray();
        const QString text = QString::fromLatin1(sim::imei_text(imei));
        for (const QJsonValue& v : list)
            if (v.toObject().value(QStringLiteral("imei")).toString() == text)
                return v.toObject();
        return {};
    }
};

// The sum of the figures that every finished run without a cancel must satisfy: each device
// is counted exactly once as succeeded, failed (server given up) or waiting.
inline bool counts_add_up(const Engine& e, const Config& c) {
    int32_t ok = 0, waiting = 0;
    for (size_t i = 0; i < c.devices().size(); ++i) {
        ok += (c.devices()[i].flags & Device::succeeded) ? 1 : 0;
        waiting += (e.device_state(uint32_t(i)).flags & Device_run::waiting) ? 1 : 0;
    }
    return e.succeeded() == ok && e.waiting() == waiting &&
           e.succeeded() + e.failed() + e.waiting() == int32_t(c.devices().size()) && e.connecting() == 0 &&
           e.connected() == 0;
}
