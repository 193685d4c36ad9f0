#pragma once

#include "cli/cli_context.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// One subcommand of the command-line tool.
class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    // One line for the list of commands.
    virtual QString description() const = 0;
    // Runs with the arguments after the command's name; returns the exit code.
    virtual int execute(const QStringList& arguments);

protected:
    // Adds the command's own options and positional arguments.
    virtual void describe(QCommandLineParser& parser) = 0;
    // How many positional arguments the command takes (minimum, maximum).
    virtual std::pair<int, int> positional_count() const = 0;
    virtual int run(const QCommandLineParser& parser, const Common_options& common) = 0;

    // The short usage line printed with a usage error.
    QString usage_line(const QCommandLineParser& parser) const;
    QString help_text(const QCommandLineParser& parser) const;
};

// Options every command accepts.
void add_common_options(QCommandLineParser& parser);
Common_options read_common_options(const QCommandLineParser& parser);
