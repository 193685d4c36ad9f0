#pragma once

#include <QByteArray>
#include <QProcess>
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

// Runs a program in the test's folder with a settings folder of its own there, keeping
// this thread's event loop turning (an in-process simulator may serve it); `during` is
// called once the program has started.
Program_result run_program(const QString& program, const QStringList& args, const Temp_cwd& cwd,
                           int timeout_ms = 60000, const std::function<void(QProcess&)>& during = {});
