/*
 * The check subcommand loads one configuration file through load_configuration with the common
 * password options. It then prints one line with its counts of servers, devices and sensors.
 */
#include "cli/command_check.h"

#include "app/err.h"
#include "app/plural.h"
#include "cli/config_io.h"
#include "config/config.h"

#include <QCoreApplication>

QString Command_check::name() const {
    return QStringLiteral("check");
}

QString Command_check::description() const {
    return QCoreApplication::translate("cli", "Проверить файл конфигурации и показать, что в нём.");
}

void Command_check::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("CONFIG"),
                                 QCoreApplication::translate("cli", "Файл конфигурации."));
}

std::pair<int, int> Command_check::positional_count() const {
    return {1, 1};
}

// A file that cannot be loaded is a failed run (exit 1), not a usage error. Only the counts line
// goes to standard output, and sensors are counted as the entries of request_info.
int Command_check::run(const QCommandLineParser& parser, const Common_options& common) {
    Config config;
    try {
        load_configuration(parser.positionalArguments().at(0), common, config);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_failed;
    }
    // A fixed English line: scripts read it.
    print_out(plural_text(QStringLiteral("%n server|%n servers"), qint64(config.servers().size())) +
              QStringLiteral(", ") +
              plural_text(QStringLiteral("%n device|%n devices"), qint64(config.devices().size())) +
              QStringLiteral(", ") +
              plural_text(QStringLiteral("%n sensor|%n sensors"), qint64(config.request_info.size())));
    return exit_ok;
}
