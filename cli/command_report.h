/*
 * Declares the report subcommand, a Command that builds one HTML report from campaign journals;
 * command_report.cpp defines its hooks.
 */
#pragma once

#include "cli/command.h"

// zelvo_tq_cli report JOURNAL... --out FILE
class Command_report : public Command {
public:
    QString name() const override;
    QString description() const override;

protected:
    void describe(QCommandLineParser& parser) override;
    std::pair<int, int> positional_count() const override;
    int run(const QCommandLineParser& parser, const Common_options& common) override;
};
