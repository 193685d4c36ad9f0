#pragma once

#include "cli/command.h"

// zelvo_tq_cli preflight CONFIG [--upload FILE [--operation OPERATION] [--device-name NAME]]
//                               [--results CSV]
//                               [--online-config FILE] [--offline-config FILE]
class Command_preflight : public Command {
public:
    QString name() const override;
    QString description() const override;

protected:
    void describe(QCommandLineParser& parser) override;
    std::pair<int, int> positional_count() const override;
    int run(const QCommandLineParser& parser, const Common_options& common) override;
};
