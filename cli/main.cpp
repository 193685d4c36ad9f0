// zelvo_tq_cli: the headless face of the program. Every operation of the window,
// through the same core, for scripts and machines without a display.

#include "app/version.h"
#include "cli/command_check.h"
#include "cli/command_convert.h"
#include "cli/command_enumerate.h"
#include "cli/command_fleet.h"
#include "cli/command_import_devices.h"
#include "cli/command_preflight.h"
#include "cli/command_report.h"
#include "cli/command_run.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<Command>> all_commands() {
    std::vector<std::unique_ptr<Command>> c;
    c.push_back(std::make_unique<Command_check>());
    c.push_back(std::make_unique<Command_convert>());
    c.push_back(std::make_unique<Command_enumerate>());
    c.push_back(std::make_unique<Command_fleet>());
    c.push_back(std::make_unique<Command_import_devices>());
    c.push_back(std::make_unique<Command_preflight>());
    c.push_back(std::make_unique<Command_report>());
    c.push_back(std::make_unique<Command_run>());
    return c;
}

// "--lang ru|en" beside "--help" chooses the language of the overview too.
QString overview_language(const QStringList& args) {
    const int i = args.indexOf(QStringLiteral("--lang"));
    const QString lang = i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    return lang == QLatin1String("ru") || lang == QLatin1String("en") ? lang : QString();
}

void print_overview(const std::vector<std::unique_ptr<Command>>& commands, const QString& lang) {
    apply_cli_language(lang);
    QString text =
        QCoreApplication::translate("cli", "Использование: zelvo_tq_cli КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    for (const auto& c : commands)
        text += QStringLiteral("  %1  %2\n").arg(c->name(), -14).arg(c->description());
    text += QCoreApplication::translate("cli", "\nСправка по команде: zelvo_tq_cli КОМАНДА --help");
    print_out(text);
}

} // namespace

int main(int argc, char** argv) {
    // The core's debug lines would mix with the tool's output on a terminal: their
    // categories (the login's result line goes to the critical channel) are silenced
    // unless asked for; Qt's warnings still show.
    if (!qEnvironmentVariableIsSet("ZELVO_CLI_DEBUG"))
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.*.debug=false\nzelvo.*.critical=false"));
    // Past a file-size limit a write then fails with its reason, and the other
    // outputs are still written, instead of the signal ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (`| head`) makes a write fail with EPIPE, which the tool
    // reports and survives: the other outputs are still written.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication::setOrganizationName(QString::fromLatin1(zelvo::organisation_name));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(zelvo::organisation_domain));
    QCoreApplication::setApplicationName(QString::fromLatin1(zelvo::application_name));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zelvo::program_version));
    QCoreApplication app(argc, argv);

    const auto commands = all_commands();
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
        args.first() == QLatin1String("help")) {
        print_overview(commands, overview_language(args));
        return args.isEmpty() ? exit_usage : exit_ok;
    }
    if (args.first() == QLatin1String("--version")) {
        print_out(QStringLiteral("zelvo_tq_cli %1").arg(QLatin1String(zelvo::program_version)));
        return exit_ok;
    }
    const QString name = args.takeFirst();
    for (const auto& c : commands)
        if (c->name() == name)
            return c->execute(args);
    apply_cli_language(QString());
    print_err(QCoreApplication::translate("cli", "Неизвестная команда «%1».").arg(name));
    print_overview(commands, QString());
    return exit_usage;
}
