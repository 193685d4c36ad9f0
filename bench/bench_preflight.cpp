// The pre-flight check of 100 servers with 10 000 listed devices each, against the
// simulator program in processes of their own (build/sim/zelvo_tq_sim): the check of
// all of them at once against the slowest check of a single one of them.
//
//     bench_preflight [DELAY_MS [PROCESSES]]
//
// DELAY_MS (default 0) holds back each server's first list message, as a distant
// server's round trip would. PROCESSES (default 1) spreads the servers over that many
// simulator processes, so that the simulator is not one thread producing every list.
// Besides the slowest server checked alone it reports the slowest server within the
// check of all (the same server under the load of the others) and the CPU time of
// the checker and of the simulators during that check. The list timeout is a minute:
// on a busy machine the simulators fall behind the default.

#include "config/config.h"
#include "operations/preflight.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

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

// Milliseconds of one check over `config`, and the longest any one server took in
// it; false when a server did not answer.
bool time_check(const Config& config, qint64& ms, qint64* slowest_server) {
    Preflight check(config);
    QEventLoop loop;
    QObject::connect(&check, &Preflight::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    check.start();
    if (check.is_running())
        loop.exec();
    ms = t.elapsed();
    for (const Preflight_server& r : check.servers()) {
        if (!r.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
        if (slowest_server)
            *slowest_server = std::max<qint64>(*slowest_server, r.elapsed_ms);
    }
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

// CPU time of a running process so far, in milliseconds (from /proc).
long long process_cpu_ms(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses: utime and stime
    // are the 12th and 13th of them.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return (f[11].toLongLong() + f[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// One simulator process serving some of the servers.
struct Sim_process {
    QTemporaryFile scenario;
    QProcess process;
    std::vector<quint16> ports;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int delay = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    const int process_count = std::clamp(argc > 2 ? QByteArray(argv[2]).toInt() : 1, 1, server_count);

    // Server i goes to process i % process_count.
    std::vector<std::unique_ptr<Sim_process>> sims;
    for (int p = 0; p < process_count; ++p) {
        sims.push_back(std::make_unique<Sim_process>());
        QByteArray scenario = R"({"servers":[)";
        for (int i = p, n = 0; i < server_count; i += process_count, ++n)
            scenario += QStringLiteral(R"(%1{"enumeration":{"count":%2,"first":%3,"delay_ms":%4}})")
                            .arg(n ? QStringLiteral(",") : QString())
                            .arg(listed)
                            .arg(350000000000000ull + uint64_t(i) * 100000)
                            .arg(delay)
                            .toUtf8();
        scenario += "]}";
        Sim_process& sim = *sims.back();
        if (!sim.scenario.open() || sim.scenario.write(scenario) != scenario.size() || !sim.scenario.flush())
            return 1;
        sim.process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/zelvo_tq_sim"),
            {sim.scenario.fileName(), QStringLiteral("--quiet"), QStringLiteral("--no-devices")});
    }
    struct Stop {
        std::vector<std::unique_ptr<Sim_process>>& sims;
        ~Stop() {
            for (auto& s : sims)
                s->process.terminate();
            for (auto& s : sims)
                s->process.waitForFinished();
        }
    } stop{sims};
    std::vector<quint16> ports(server_count);
    for (int p = 0; p < process_count; ++p) {
        Sim_process& sim = *sims[size_t(p)];
        const int expected = (server_count - p + process_count - 1) / process_count;
        while (int(sim.ports.size()) < expected && sim.process.waitForReadyRead(10000))
            while (sim.process.canReadLine())
                sim.ports.push_back(quint16(sim.process.readLine().trimmed().split(':').last().toUInt()));
        if (int(sim.ports.size()) < expected) {
            std::fprintf(stderr, "the simulator did not start\n");
            return 1;
        }
        for (int n = 0; n < expected; ++n)
            ports[size_t(p + n * process_count)] = sim.ports[size_t(n)];
    }

    qint64 slowest = 0, ms = 0;
    for (int i = 0; i < server_count; ++i) {
        Config one;
        one.reset_to_defaults();
        std::vector<Server> s;
        std::vector<Device> d;
        add_server(s, d, ports[size_t(i)], 350000000000000ull + uint64_t(i) * 100000);
        one.install(std::move(s), std::move(d));
        one.params.set(p_enumerate_timeout, true, 60000);
        if (!time_check(one, ms, nullptr)) {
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
    long long sims_before = 0;
    for (auto& p : sims)
        sims_before += process_cpu_ms(p->process.processId());
    const long long cpu_before = cpu_ms();
    qint64 slowest_in_all = 0;
    if (!time_check(all, ms, &slowest_in_all)) {
        std::fprintf(stderr, "a server did not answer\n");
        return 1;
    }
    const long long checker_cpu = cpu_ms() - cpu_before;
    long long sims_cpu = -sims_before;
    for (auto& p : sims)
        sims_cpu += process_cpu_ms(p->process.processId());
    std::printf("delay %d ms, %d simulator process(es): slowest single server alone %lld ms, all %d servers "
                "at once %lld ms (%.2fx); slowest server within that check %lld ms (%.2fx); CPU during the "
                "check: checker %lld ms, simulators %lld ms\n",
                delay, process_count, static_cast<long long>(slowest), server_count,
                static_cast<long long>(ms), slowest ? double(ms) / double(slowest) : 0.0,
                static_cast<long long>(slowest_in_all),
                slowest_in_all ? double(ms) / double(slowest_in_all) : 0.0, checker_cpu, sims_cpu);
    return 0;
}
