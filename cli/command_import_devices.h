/*
 * Declares the import-devices command, overriding Command's name, description, argument
 * description, positional count and run, while execute stays inherited.
 */
#pragma once

#include "cli/command.h"

// zelvo_tq_cli import-devices CSV OUT
class Command_import_devices : public Command {
public:
    QString name() const override;
    QString description() const override;

protected:
    void describe(QCommandLineParser& parser) override;
    std::pair<int, int> positional_count() const override;
    int run(const QCommandLineParser& parser, const Common_options& common) override;
};
