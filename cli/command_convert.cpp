/*
 * The convert subcommand reads a configuration with load_configuration and writes its full text
 * again with save_text, both under the common password options. Output_files examines the input,
 * the output and the password files together before anything is read.
 */
#include "cli/command_convert.h"

#include "app/err.h"
#include "cli/config_io.h"
#include "cli/output_files.h"
#include "config/config.h"

#include <QCoreApplication>

QString Command_convert::name() const {
    return QStringLiteral("convert");
}

QString Command_convert::description() const {
    return QCoreApplication::translate("cli",
                                       "Прочитать файл конфигурации (обычный или зашифрованный) и записать "
                                       "его заново: обычным текстом или зашифрованным.");
}

void Command_convert::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("IN"), QCoreApplication::translate("cli", "Исходный файл."));
    parser.addPositionalArgument(
        QStringLiteral("OUT"),
        QCoreApplication::translate("cli",
                                    "Новый файл; \"-\" - вывести текст (без BOM) на стандартный вывод."));
}

std::pair<int, int> Command_convert::positional_count() const {
    return {2, 2};
}

int Command_convert::run(const QCommandLineParser& parser, const Common_options& common) {
    Output_files outputs(parser, {});
    outputs.add_input(QStringLiteral("IN"), parser.positionalArguments().at(0));
    outputs.add_output(QStringLiteral("OUT"), parser.positionalArguments().at(1));
    outputs.add_password_files(common);
    // An Err from check is a usage error (exit 2), and the input has not been opened at that
    // point. Load or save failures further down give exit 1 instead.
    try {
        outputs.check();
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    Config config;
    try {
        load_configuration(parser.positionalArguments().at(0), common, config);
        // configuration_text builds the whole text in memory first. Per OUT's help, "-" sends it
        // to standard output without a BOM.
        save_text(parser.positionalArguments().at(1), configuration_text(config), common);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_failed;
    }
    return exit_ok;
}
