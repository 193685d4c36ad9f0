// zelvo_tq_sim: simulated relay servers for tests, benchmarks and demos.

#include "app/version.h"
#include "sim/sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe. The signal handler writes a byte to end 1, and the event loop watches end 0. main
// creates it before the handlers are installed.
int signal_pipe[2] = {-1, -1};

// Only write is called here, which may be used inside a signal handler. The actual quit happens
// later in the event loop. The result is ignored: a full buffer already holds a pending wakeup.
void on_signal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &c, 1);
}

// Shown by --help as the program's description.
const char description[] = R"(Simulated relay servers speaking the server side of the tracker protocol.

Every server of SCENARIO.json listens on its own port (127.0.0.1 by default; port 0 picks a free
one). At start one line per server goes to standard output, in scenario order:
  listening on HOST:PORT      (or "unreachable on HOST:PORT" for an unreachable server)
The program runs until SIGINT or SIGTERM (or --duration), then writes a JSON summary of
connections, requests per stage, the outcome and execution count of every device asked for,
and every protocol violation of the clients. Violations are also written to standard error
as they happen (unless --quiet). A violation closes the connection at once.

Scenario keys (details and examples in sim/README.md):
  host, seed, max_violations_listed, servers[]
  server: name, port, unreachable, close_first, max_file_size,
          login {username, password, salt, result, form, close_on_refusal},
          ping {interval_ms, timeout_ms, payload},
          enumeration {devices[{imei, name}] | count | endless, first, name; delay_ms, fault {message, kind},
                       online_only},
          unknown_devices {behaviour}, devices[]
  device entry: imei | first + last | first + count, then behaviour keys,
          or a range with mix {seed, choices[{weight, behaviour keys}]}
  behaviour: label, pin, link, pin_status, command {result, args}, params[{id, subid,
          result | hex | string | u8..u64 | i8..i64 | float | double | bool}], unknown_param,
          file {result, name}, delay_ms (number or {link, pin, command, read, file}),
          faults[{stage, kind: drop|silent|bad_crc|notify|code, value, count, mode, at, attempts}])";

// An empty path means standard output. QSaveFile writes to a temporary file and replaces path only
// on commit, so a failed write leaves any earlier file untouched.
bool write_out(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    QSaveFile f(path);
    // A short write counts as a failure, just like a failed open or commit.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "zelvo_tq_sim: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(f.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvo_tq_sim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zelvo::program_version));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SCENARIO.json"), QStringLiteral("The scenario file."));
    const QCommandLineOption host_option(QStringLiteral("host"), QStringLiteral("Listen on this address."),
                                         QStringLiteral("H"));
    const QCommandLineOption duration_option(
        QStringLiteral("duration"), QStringLiteral("Stop after this many seconds."), QStringLiteral("S"));
    const QCommandLineOption summary_option(QStringLiteral("summary"),
                                            QStringLiteral("Write the summary to this file, not to stdout."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption quiet_option(
        QStringLiteral("quiet"), QStringLiteral("Do not report violations on stderr as they happen."));
    const QCommandLineOption no_devices_option(
        QStringLiteral("no-devices"), QStringLiteral("Leave the per-device lists out of the summary."));
    parser.addOptions({host_option, duration_option, summary_option, quiet_option, no_devices_option});
    // process exits on its own for --help, --version or an unknown option.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        std::fprintf(stderr, "zelvo_tq_sim: one scenario file is expected (see --help)\n");
        return 2;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo_tq_sim: %s: %s\n", qPrintable(args[0]), qPrintable(file.errorString()));
        return 2;
    }
    Sim sim;
    QString error;
    // Errors in the input or the arguments exit with 2. Failures after this point, such as
    // socketpair or start, exit with 1.
    if (!sim.load(file.readAll(), &error)) {
        std::fprintf(stderr, "zelvo_tq_sim: %s: %s\n", qPrintable(args[0]), qPrintable(error));
        return 2;
    }
    // Overrides the scenario's host; it has to be set before start.
    if (parser.isSet(host_option))
        sim.set_host(parser.value(host_option));
    double duration = 0;
    if (parser.isSet(duration_option)) {
        bool ok = false;
        duration = parser.value(duration_option).toDouble(&ok);
        if (!ok || duration <= 0 || duration > 30 * 86400) {
            std::fprintf(stderr, "zelvo_tq_sim: --duration: a positive number of seconds is expected\n");
            return 2;
        }
    }

    Sim::raise_fd_limit();
    // SOCK_CLOEXEC keeps both ends from being inherited by programs run from this process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) {
        std::perror("zelvo_tq_sim: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signal_pipe[0], QSocketNotifier::Read);
    // Reads the byte so the socket stops being readable, then ends app.exec, the same path the
    // --duration timer takes.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(signal_pipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls interrupted by the signal instead of failing them with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a peer that closed its socket returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Connected before start, so violations from the very first connections are reported too.
    if (!parser.isSet(quiet_option))
        QObject::connect(&sim, &Sim::violation_found, [](const QString& text) {
            std::fprintf(stderr, "violation: %s\n", qPrintable(text));
        });

    const QVector<quint16> ports = sim.start(&error);
    // An empty list is taken as failure, and the error filled by start is printed.
    if (ports.isEmpty()) {
        std::fprintf(stderr, "zelvo_tq_sim: %s\n", qPrintable(error));
        return 1;
    }
    // An IPv6 address contains ':', so it is bracketed to keep HOST:PORT readable, e.g.
    // [::1]:4000.
    const QString host =
        sim.host().contains(QLatin1Char(':')) ? QLatin1Char('[') % sim.host() % QLatin1Char(']') : sim.host();
    // One line per server, in the same order as ports. The flush makes them visible at once to a
    // reader on a pipe.
    for (int i = 0; i < ports.size(); ++i)
        std::printf("%s on %s:%u\n", sim.is_unreachable(i) ? "unreachable" : "listening", qPrintable(host),
                    unsigned(ports[i]));
    std::fflush(stdout);

    if (duration > 0)
        QTimer::singleShot(static_cast<int>(duration * 1000), &app, &QCoreApplication::quit);
    app.exec();

    // Servers are stopped after the event loop ends, whether by signal or timer, and only then is
    // the summary built.
    sim.stop();
    const QJsonDocument doc(sim.summary(!parser.isSet(no_devices_option)));
    // Exits with 0 only if the summary was written.
    return write_out(parser.value(summary_option), doc.toJson(QJsonDocument::Indented)) ? 0 : 1;
}
