/*
 * Starts programs under test as child processes whose config, state and data folders point into
 * the test's temporary folder, and collects their exit code and both outputs. Both run_program
 * overloads go through run_in, which polls the child while letting this thread's event loop run,
 * so an in-process server can answer it, and kills the child once the timeout passes.
 */
#include "tests/support/program_run.h"

#include "tests/support/test_util.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTest>

QProcessEnvironment program_environment(const Temp_cwd& cwd) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each run sees only folders under the test's own folder, so runs don't share settings or
    // logs.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), cwd.file(QStringLiteral("config-home")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), cwd.file(QStringLiteral("state-home")));
    // The fleet record of each test's runs stays in its own folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), cwd.file(QStringLiteral("data-home")));
    return env;
}

namespace {
Program_result run_in(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                      const QProcessEnvironment& env, int timeout_ms,
                      const std::function<void(QProcess&)>& during) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd.path());
    p.start(program, args);
    // A program that cannot start yields the default result: code -1 and empty output.
    if (!p.waitForStarted())
        return {};
    if (during)
        during(p);
    QElapsedTimer t;
    t.start();
    // Polling with qWait instead of waitForFinished keeps this thread's events processed, 5 ms at
    // a time.
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeout_ms)
        QTest::qWait(5);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        // A run killed at the timeout also reports -1, with its output dropped.
        return {};
    }
    // A crash reports -2 so it cannot be mistaken for a normal exit code; the output is read from
    // what QProcess buffered.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardOutput(),
            p.readAllStandardError()};
}
} // namespace

Program_result run_program(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                           int timeout_ms, const std::function<void(QProcess&)>& during) {
    return run_in(program, args, cwd, program_environment(cwd), timeout_ms, during);
}

Program_result run_program(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                           const QProcessEnvironment& env, int timeout_ms) {
    return run_in(program, args, cwd, env, timeout_ms, {});
}
