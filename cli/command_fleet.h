/*
 * Declares the fleet command, which owns a list of subcommands in commands_ and overrides execute
 * itself, so the inherited parser hooks are only stubs.
 */
#pragma once

#include "cli/command.h"

#include <memory>
#include <vector>

// zelvo_tq_cli fleet import|devices|history|runs|select: the fleet record's commands.
class Command_fleet : public Command {
public:
    Command_fleet();
    ~Command_fleet() override;
    QString name() const override;
    QString description() const override;
    int execute(const QStringList& arguments) override;

protected:
    void describe(QCommandLineParser&) override {}
    std::pair<int, int> positional_count() const override { return {0, 0}; }
    // The stubbed hooks accept no positional arguments, and run only returns exit_usage.
    int run(const QCommandLineParser&, const Common_options&) override { return exit_usage; }

private:
    void print_overview() const;
    std::vector<std::unique_ptr<Command>> commands_;
};
