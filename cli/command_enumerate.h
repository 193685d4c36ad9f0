#pragma once

#include "cli/command.h"

// zelvo_tq_cli enumerate HOST:PORT [--username NAME]
class Command_enumerate : public Command {
public:
    QString name() const override;
    QString description() const override;

protected:
    void describe(QCommandLineParser& parser) override;
    std::pair<int, int> positional_count() const override;
    int run(const QCommandLineParser& parser, const Common_options& common) override;
};

// Splits "host:port" at the last colon; false when the port is not a number up to 65535.
bool split_host_port(const QString& text, QString& host, uint16_t& port);
