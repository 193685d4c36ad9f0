#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class Temp_cwd;

// What a program run by a test gave: its exit code (-1 when it did not start or was
// killed at the timeout, -2 when it crashed) and its two output streams.
struct Program_result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The environment a program run by a test gets: this one's, with the settings folder and
// the state folder (where the command-line tool keeps its log) in the test's folder.
QProcessEnvironment program_environment(const Temp_cwd& cwd);

// Runs a program in the test's folder with a settings folder of its own there, keeping
// this thread's event loop turning (an in-process simulator may serve it); `during` is
// called once the program has started.
Program_result run_program(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                           int timeout_ms = 60000, const std::function<void(QProcess&)>& during = {});
// The same in a given environment.
Program_result run_program(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                           const QProcessEnvironment& env, int timeout_ms = 60000);
