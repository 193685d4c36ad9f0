/*
 * Implements the report subcommand, which turns one or more campaign journals into a single HTML
 * page. run() checks the options before any file is opened: --out is required, and --failed-limit
 * must lie in 0..1000000. Output_files then checks every journal path together with the output,
 * Campaign_report builds the page, and the page is written only after it is complete. A failure in
 * checking or building returns before any write is attempted.
 */
#include "cli/command_report.h"

#include "app/err.h"
#include "app/version.h"
#include "cli/output_files.h"
#include "operations/report.h"

#include <QCoreApplication>

#include <limits>

QString Command_report::name() const {
    return QStringLiteral("report");
}

QString Command_report::description() const {
    return QCoreApplication::translate("cli", "Отчёт о кампании по её журналам: один файл HTML.");
}

void Command_report::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(
        QStringLiteral("JOURNAL"),
        QCoreApplication::translate("cli", "Журнал кампании (run --journal); несколько журналов (части "
                                           "--shard, повторные запуски) дают один отчёт."),
        QStringLiteral("JOURNAL..."));
    parser.addOption({QStringLiteral("out"),
                      QCoreApplication::translate("cli", "Файл отчёта (HTML; - для стандартного вывода). "
                                                         "Обязателен."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("failed-limit"),
                      QCoreApplication::translate("cli", "Сколько устройств с неудачей перечислить поимённо "
                                                         "(по умолчанию 1000); остальные считаются."),
                      QStringLiteral("N")});
}

// Accepts one journal up to the int limit, so several journals, such as the parts of a --shard
// run, can be passed in a single call.
std::pair<int, int> Command_report::positional_count() const {
    return {1, std::numeric_limits<int>::max()};
}

int Command_report::run(const QCommandLineParser& parser, const Common_options&) {
    // --out has no default. Without it the command prints the usage line and stops with the usage
    // code before it reads any journal.
    if (!parser.isSet(QStringLiteral("out"))) {
        print_err(QCoreApplication::translate("cli", "Не задан файл отчёта (--out FILE)."));
        print_err(usage_line(parser));
        return exit_usage;
    }
    Report_options options;
    // made_by is the tool's name followed by program_version.
    options.made_by = QStringLiteral("zelvo_tq_cli %1").arg(QLatin1String(zelvo::program_version));
    if (parser.isSet(QStringLiteral("failed-limit"))) {
        bool ok = false;
        options.failed_limit = parser.value(QStringLiteral("failed-limit")).toInt(&ok);
        // toInt reports a non-number through ok, and the bounds catch the rest. For example, "-5",
        // "2000000" and "abc" all end here with exit_usage. When the option is not given,
        // failed_limit keeps the default from Report_options.
        if (!ok || options.failed_limit < 0 || options.failed_limit > 1000000) {
            print_err(QCoreApplication::translate("cli", "Параметр --failed-limit принимает число от 0 до "
                                                         "1000000."));
            print_err(usage_line(parser));
            return exit_usage;
        }
    }
    // "out" is named as the output option and each journal is registered as an input, so that
    // check() sees every path before anything is built.
    Output_files outputs(parser, {"out"});
    for (const QString& journal : parser.positionalArguments())
        outputs.add_input(QStringLiteral("JOURNAL"), journal);
    QByteArray page;
    try {
        outputs.check();
        // Campaign_report reads the same positional list that was registered above. An Err from it
        // or from check() is printed and treated as a usage error.
        page = Campaign_report(parser.positionalArguments()).html(options);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    outputs.write("out", [&](const QString& file) { write_output(file, page); });
    // If standard output closed while the page was being written to "-", the run counts as failed
    // rather than as a usage error. Any other output that could not be written gives exit_usage.
    if (outputs.stdout_closed())
        return exit_failed;
    return outputs.all_written() ? exit_ok : exit_usage;
}
