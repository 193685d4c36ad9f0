// The pre-flight check of 100 servers with 10 000 listed devices each, against the
// simulator program in a process of its own (build/sim/zelvo_tq_sim): the check of
// all of them at once against the slowest check of a single one of them.
//
//     bench_preflight [DELAY_MS]
//
// DELAY_MS (default 0) holds back each server's first list message, as a distant
// server's round trip would. The list timeout is a minute: one simulator process
// serves all hundred lists, and on a busy machine it falls behind the default.

#include "config/config.h"
#include "operations/preflight.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// CPU time of this process so far, in milliseconds.
long long cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

constexpr int server_count = 100;
constexpr int listed = 10000;

// Milliseconds of one check over `config`; false when a server did not answer.
bool time_check(const Config& config, qint64& ms) {
    Preflight check(config);
    QEventLoop loop;
    QObject::connect(&check, &Preflight::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    check.start();
    if (check.is_running())
        loop.exec();
    ms = t.elapsed();
    for (const Preflight_server& r : check.servers())
        if (!r.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
    return check.all_answered();
}

void add_server(std::vector<Server>& servers, std::vector<Device>& devices, quint16 port, uint64_t first) {
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = port;
    servers.push_back(s);
    Device d;
    d.imei = first;
    d.server = uint16_t(servers.size() - 1);
    d.set_pin("1");
    devices.push_back(d);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int delay = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    QByteArray scenario = R"({"servers":[)";
    for (int i = 0; i < server_count; ++i)
        scenario += QStringLiteral(R"(%1{"enumeration":{"count":%2,"first":%3,"delay_ms":%4}})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(listed)
                        .arg(350000000000000ull + uint64_t(i) * 100000)
                        .arg(delay)
                        .toUtf8();
    scenario += "]}";
    QTemporaryFile file;
    if (!file.open() || file.write(scenario) != scenario.size() || !file.flush())
        return 1;
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/zelvo_tq_sim"),
              {file.fileName(), QStringLiteral("--quiet"), QStringLiteral("--no-devices")});
    std::vector<quint16> ports;
    while (int(ports.size()) < server_count && sim.waitForReadyRead(10000))
        while (sim.canReadLine())
            ports.push_back(quint16(sim.readLine().trimmed().split(':').last().toUInt()));
    if (int(ports.size()) < server_count) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.terminate();
            p.waitForFinished();
        }
    } stop{sim};

    qint64 slowest = 0, ms = 0;
    for (int i = 0; i < server_count; ++i) {
        Config one;
        one.reset_to_defaults();
        std::vector<Server> s;
        std::vector<Device> d;
        add_server(s, d, ports[size_t(i)], 350000000000000ull + uint64_t(i) * 100000);
        one.install(std::move(s), std::move(d));
        one.params.set(p_enumerate_timeout, true, 60000);
        if (!time_check(one, ms)) {
            std::fprintf(stderr, "server %d did not answer\n", i);
            return 1;
        }
        slowest = std::max(slowest, ms);
    }

    Config all;
    all.reset_to_defaults();
    std::vector<Server> s;
    std::vector<Device> d;
    for (int i = 0; i < server_count; ++i)
        add_server(s, d, ports[size_t(i)], 350000000000000ull + uint64_t(i) * 100000);
    all.install(std::move(s), std::move(d));
    all.params.set(p_enumerate_timeout, true, 60000);
    const long long cpu_before = cpu_ms();
    if (!time_check(all, ms)) {
        std::fprintf(stderr, "a server did not answer\n");
        return 1;
    }
    std::printf("delay %d ms: slowest single server %lld ms, all %d servers at once %lld ms (%.2fx), "
                "checker's CPU time meanwhile %lld ms\n",
                delay, static_cast<long long>(slowest), server_count, static_cast<long long>(ms),
                slowest ? double(ms) / double(slowest) : 0.0, cpu_ms() - cpu_before);
    return 0;
}
