// bench_engine: one engine run over N devices of one relay server on loopback, measured from
// inside the engine's process: devices per second, CPU seconds (getrusage) per 1000 devices and
// peak memory. The relay runs as a separate process (zelvo_tq_sim or any other server of the
// protocol); see bench/README.md for the commands.

#include "app/err.h"
#include "config/config.h"
#include "operations/action.h"
#include "operations/engine.h"
#include "operations/fleet_record.h"
#include "operations/journal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long rss_kib() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void raise_fd_limit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both the engine's debug category and the default one are silenced, so debug output adds
    // nothing to the times and CPU measured below.
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
    // Lifts the soft limit on open descriptors up to the hard limit. When getrlimit fails, or the
    // soft limit already equals the hard one, nothing changes, and a failing setrlimit is ignored,
    // so the run goes on under the old limit.
    raise_fd_limit();

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Runs the engine over N devices of one relay server."));
    p.addHelpOption();
    const QCommandLineOption port_o(QStringLiteral("port"), QStringLiteral("Relay port."),
                                    QStringLiteral("P"));
    const QCommandLineOption host_o(QStringLiteral("host"), QStringLiteral("Relay address."),
                                    QStringLiteral("H"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption devices_o(QStringLiteral("devices"), QStringLiteral("Number of devices."),
                                       QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption first_o(QStringLiteral("first"), QStringLiteral("First IMEI."),
                                     QStringLiteral("I"), QStringLiteral("1"));
    const QCommandLineOption sim_o(QStringLiteral("simultaneously"), QStringLiteral("Blocks at once."),
                                   QStringLiteral("S"), QStringLiteral("100"));
    const QCommandLineOption action_o(QStringLiteral("action"), QStringLiteral("restart, collect or upload."),
                                      QStringLiteral("A"), QStringLiteral("restart"));
    const QCommandLineOption size_o(QStringLiteral("file-bytes"),
                                    QStringLiteral("Size of the uploaded file."), QStringLiteral("B"),
                                    QStringLiteral("65536"));
    const QCommandLineOption timeout_o(QStringLiteral("timeout-ms"),
                                       QStringLiteral("Every answer timeout (default: the program's)."),
                                       QStringLiteral("T"));
    const QCommandLineOption quiet_o(
        QStringLiteral("no-progress"),
        QStringLiteral("Take no progress signal (as if the dialog never refreshed)."));
    const QCommandLineOption journal_o(QStringLiteral("journal"),
                                       QStringLiteral("Keep a journal of the run in FILE (a new file)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption fleet_o(QStringLiteral("fleet"),
                                     QStringLiteral("Record the run in the fleet record FILE."),
                                     QStringLiteral("FILE"));
    for (const auto& o : {port_o, host_o, devices_o, first_o, sim_o, action_o, size_o, timeout_o, quiet_o,
                          journal_o, fleet_o})
        p.addOption(o);
    p.process(app);
    // There is no default port. Exit status 2 means the run could not begin. Status 1 means some
    // device failed, and 0 means every device succeeded.
    if (!p.isSet(port_o)) {
        std::fprintf(stderr, "bench_engine: --port is required\n");
        return 2;
    }
    const int n = p.value(devices_o).toInt();
    const QString kind = p.value(action_o);

    Config config;
    Server server;
    server.address = p.value(host_o);
    server.port = uint16_t(p.value(port_o).toUInt());
    std::vector<Device> devices(static_cast<size_t>(n));
    const uint64_t first = p.value(first_o).toULongLong();
    // IMEIs run consecutively from --first, all with the same PIN. For example, first 1 and 3
    // devices give IMEIs 1, 2 and 3.
    for (int i = 0; i < n; ++i) {
        devices[size_t(i)].imei = first + uint64_t(i);
        devices[size_t(i)].set_pin("1234");
    }
    config.install({server}, std::move(devices));
    reset_to_default(config.request_info);
    // A single --timeout-ms value is applied to all five answer timeouts. Without the option, each
    // keeps its value from the config.
    if (p.isSet(timeout_o))
        for (Op_param t :
             {p_link_timeout, p_auth_timeout, p_cmd_timeout, p_getparam_timeout, p_upfile_timeout})
            config.params.set(t, true, p.value(timeout_o).toUInt());

    Upload_buffer buffer;
    QByteArray bytes(p.value(size_o).toInt(), '\0');
    // Each byte is the top eight bits of the 32-bit unsigned product of its index and a fixed
    // multiplier. This keeps the uploaded payload from being one repeated value.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 24);
    buffer.set(bytes);
    Action_cmd restart(cmd_restart, QStringLiteral("restart"));
    Action_gather collect(config.request_info);
    Action_upload_other upload(buffer);
    // Only the exact, case-sensitive words "collect" and "upload" pick those actions. Anything
    // else, including "Upload" or a misspelling, runs restart.
    const Action& action = kind == QLatin1String("collect")  ? static_cast<const Action&>(collect)
                           : kind == QLatin1String("upload") ? static_cast<const Action&>(upload)
                                                             : static_cast<const Action&>(restart);

    Engine engine(config, action);
    engine.set_simultaneously(uint16_t(p.value(sim_o).toUInt()));
    // The progress dialog clears the flag and reads the counters on every signal.
    if (!p.isSet(quiet_o))
        QObject::connect(&engine, &Engine::progress, &app, [&engine] {
            engine.progress_seen();
            // The volatile sum keeps the compiler from dropping the counter reads, so their cost
            // is measured as the dialog would pay it.
            volatile int32_t sum = 0;
            for (int c = 0; c < Engine::counter_count; ++c)
                sum = sum + engine.counter(Engine::Counter(c));
        });
    // Ends app.exec() below once the engine's thread has finished, which hands control back to
    // main for the totals.
    QObject::connect(&engine, &QThread::finished, &app, &QCoreApplication::quit);
    // Its writer thread's CPU counts with the rest of the process.
    Journal_writer journal(config);
    if (p.isSet(journal_o)) {
        try {
            // The identity names a file "bench.bin". If start throws an Err, the program ends with
            // status 2 before the engine runs.
            journal.start(p.value(journal_o), journal_identity(action, config, QStringLiteral("bench.bin")));
        } catch (const Err& e) {
            std::fprintf(stderr, "bench_engine: %s\n", qPrintable(e.message()));
            return 2;
        }
        engine.set_outcome_sink(&journal);
    }
    std::unique_ptr<Fleet_record> fleet;
    std::unique_ptr<Fleet_record::Run> fleet_run;
    if (p.isSet(fleet_o)) {
        fleet = std::make_unique<Fleet_record>(p.value(fleet_o));
        Fleet_run_identity id;
        // The current time in milliseconds keeps each bench run's key distinct in a shared record.
        id.key = QStringLiteral("bench %1").arg(QDateTime::currentMSecsSinceEpoch());
        id.operation = kind;
        id.devices = n;
        // Sensors are listed only for a collect run; restart and upload runs record none.
        fleet_run = fleet->begin_run(config, id,
                                     kind == QLatin1String("collect") ? fleet_sensors(config.request_info)
                                                                      : Fleet_sensors{});
        engine.set_outcome_sink(fleet_run.get());
    }

    // Measuring starts only here, so building the config, the payload and opening the journal or
    // record are left out of the figures.
    const long rss_before = rss_kib();
    const double cpu_before = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    engine.start();
    app.exec();
    // Finishing the journal and the fleet record comes before the clock is read, so their final
    // writes count in seconds and CPU.
    journal.finish(Journal_writer::End::finished);
    if (fleet) {
        fleet_run->finish(QStringLiteral("finished"));
        fleet->close();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpu_seconds() - cpu_before;
    const long peak = peak_rss_kib();
    // The finished signal reaches the main thread through its event loop, so the thread is waited
    // for before its outcomes are applied to the devices. The count below reads each device's
    // flags and error after that.
    engine.wait();
    engine.apply_outcomes();

    int ok = 0;
    QString sample;
    // Failures are only counted, except that the error of the first failed device, in config
    // order, is kept as a sample.
    for (const Device& d : config.devices()) {
        if (d.flags & Device::succeeded)
            ++ok;
        else if (sample.isEmpty())
            sample = d.error;
    }
    // Derived figures, for example 100 000 devices with 12 s of CPU: cpu_s_per_1000 = 12 × 1000 /
    // 100 000 = 0.12, and cpu_us_per_device = 120. Growth per block divides the rise from
    // rss_before to the peak by the blocks at once, with std::max keeping the divisor at least 1.
    // So 50 000 KiB before, 90 000 KiB peak and 100 at once give 400 KiB.
    std::printf("action=%s devices=%d simultaneously=%u succeeded=%d seconds=%.3f devices_per_s=%.0f "
                "cpu_s=%.3f cpu_s_per_1000=%.4f cpu_us_per_device=%.1f rss_before_mib=%.1f peak_rss_mib=%.1f "
                "growth_kib_per_block=%.1f\n",
                qPrintable(kind), n, unsigned(engine.simultaneously()), ok, seconds, n / seconds, cpu,
                cpu * 1000.0 / n, cpu * 1e6 / n, rss_before / 1024.0, peak / 1024.0,
                double(peak - rss_before) / std::max(1u, unsigned(engine.simultaneously())));
    if (p.isSet(journal_o)) {
        // The journal's share: its writer thread, and the sink call on the engine thread
        // (timed here alone, as often as there were devices).
        Journal_writer probe(config);
        // The probe path is removed first, so start always gets a file that does not yet exist.
        const QString probe_path = p.value(journal_o) + QStringLiteral(".probe");
        QFile::remove(probe_path);
        probe.start(probe_path, journal_identity(action, config, QStringLiteral("bench.bin")));
        // Thread CPU time counts only the main thread's sink calls, not the probe's writer thread.
        // The loop makes one succeeded call per device, with the device index as the first
        // argument.
        const double call_before = thread_cpu_seconds();
        for (int i = 0; i < n; ++i)
            probe.outcome(uint32_t(i), Outcome::succeeded, QString(), {});
        const double call = thread_cpu_seconds() - call_before;
        probe.finish(Journal_writer::End::finished);
        QFile::remove(probe_path);
        // The share adds the run journal's writer CPU to the probe's call time and divides by the
        // whole run's CPU. For example, 0.5 s and 0.1 s against 12 s gives 5.0 %.
        std::printf(
            "journal: writer_cpu_us_per_device=%.2f sink_call_us_per_device=%.3f share_of_cpu=%.1f%%\n",
            journal.writer_cpu_seconds() * 1e6 / n, call * 1e6 / n,
            100.0 * (journal.writer_cpu_seconds() + call) / cpu);
    }
    if (fleet) {
        // The record's share: its writer thread, and the sink call on the engine thread.
        Fleet_record probe(p.value(fleet_o) + QStringLiteral(".probe"));
        Fleet_run_identity probe_id;
        probe_id.key = QStringLiteral("probe");
        probe_id.operation = kind;
        // The probe run takes no sensors and only a key and operation as identity. Its outcomes
        // stand in for the sink calls the engine made during the run.
        auto probe_run = probe.begin_run(config, probe_id, Fleet_sensors{});
        const double call_before = thread_cpu_seconds();
        for (int i = 0; i < n; ++i)
            probe_run->outcome(uint32_t(i), Outcome::succeeded, QString(), {});
        const double call = thread_cpu_seconds() - call_before;
        // The probe record is closed before its writer CPU is read below and before its file is
        // removed.
        probe.close();
        QFile::remove(p.value(fleet_o) + QStringLiteral(".probe"));
        // The probe's writer met the outcomes all at once: its CPU is the writing alone, without
        // the waits between batches of a run.
        std::printf("fleet: writer_cpu_us_per_device=%.2f sink_call_us_per_device=%.3f share_of_cpu=%.1f%% "
                    "writer_cpu_us_per_device_at_once=%.2f\n",
                    fleet->writer_cpu_seconds() * 1e6 / n, call * 1e6 / n,
                    100.0 * (fleet->writer_cpu_seconds() + call) / cpu, probe.writer_cpu_seconds() * 1e6 / n);
    }
    // This reports the engine's own error, apart from the per-device failures counted above.
    if (!engine.result())
        std::printf("engine error: %s\n", qPrintable(engine.result().error()));
    if (!sample.isEmpty())
        std::printf("first failure: %s\n", qPrintable(sample));
    // Status 0 only when every device succeeded; otherwise 1, even when the engine itself reported
    // no error.
    return ok == n ? 0 : 1;
}
