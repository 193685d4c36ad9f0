#pragma once

// What the benchmarks share: the largest configuration and the process's memory figures.

#include "config/config.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

// 999 999 devices under 999 servers, every device and server with notes, every third
// server with a login.
inline void generate_largest_config(Config& config) {
    constexpr int servers = max_servers;
    constexpr int devices = max_devices;
    std::vector<Server> s(servers);
    for (int i = 0; i < servers; ++i) {
        s[size_t(i)].address = QStringLiteral("relay-%1.example.net").arg(i, 3, 10, QLatin1Char('0'));
        s[size_t(i)].port = uint16_t(20000 + i % 7);
        s[size_t(i)].notes = QStringLiteral("Узел связи №%1").arg(i);
        if (i % 3 == 0) {
            s[size_t(i)].username = QStringLiteral("operator");
            s[size_t(i)].password = QStringLiteral("secret-%1").arg(i);
        }
    }
    std::vector<Device> d(devices);
    const uint64_t imei = 352000000000000ull;
    for (int i = 0; i < devices; ++i) {
        Device& x = d[size_t(i)];
        x.server = uint16_t(i / (devices / servers + 1));
        x.imei = imei + uint64_t(i) * 7;
        x.set_pin(QByteArray::number(1000 + i % 9000));
        x.notes = QStringLiteral("Автомобиль %1, гараж %2").arg(i).arg(i % 40);
    }
    config.install(std::move(s), std::move(d));
}

// A field of /proc/self/status in KiB ("VmHWM:"), -1 when it cannot be read.
inline long status_kib(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}
