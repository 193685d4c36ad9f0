// zelvo_tq_cli: the headless face of the program. Every operation of the window,
// through the same core, for scripts and machines without a display.

#include "app/version.h"
#include "cli/command_check.h"
#include "cli/command_convert.h"
#include "cli/command_enumerate.h"
#include "cli/command_preflight.h"
#include "cli/command_run.h"

#include <QCoreApplication>

#include <cstdio>

#include <cstdio>

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<Command>> all_commands() {
    std::vector<std::unique_ptr<Command>> c;
    c.push_back(std::make_unique<Command_check>());
    c.push_back(std::make_unique<Command_convert>());
    c.push_back(std::make_unique<Command_enumerate>());
    c.push_back(std::make_unique<Command_preflight>());
    c.push_back(std::make_unique<Command_run>());
    return c;
}

void print_overview(const std::vector<std::unique_ptr<Command>>& commands) {
    apply_cli_language(QString());
    QString text =
        QCoreApplication::translate("cli", "Использование: zelvo_tq_cli КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    for (const auto& c : commands)
        text += QStringLiteral("  %1  %2\n").arg(c->name(), -10).arg(c->description());
    text += QCoreApplication::translate("cli", "\nСправка по команде: zelvo_tq_cli КОМАНДА --help");
    print_out(text);
}

} // namespace

// The core writes its debug lines to Qt's debug channel; on a terminal they would
// mix with the tool's output, so they are shown only when asked for.
void quiet_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static const bool verbose = qEnvironmentVariableIsSet("ZELVO_CLI_DEBUG");
    if (verbose || type == QtFatalMsg)
        std::fputs(qFormatLogMessage(type, context, message).toUtf8().append('\n').constData(), stderr);
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quiet_messages);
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
        print_overview(commands);
        return args.isEmpty() ? exit_usage : exit_ok;
    }
    if (args.first() == QLatin1String("--version")) {
        print_out(QStringLiteral("%1 %2").arg(QLatin1String(zelvo::program_name),
                                              QLatin1String(zelvo::program_version)));
        return exit_ok;
    }
    const QString name = args.takeFirst();
    for (const auto& c : commands)
        if (c->name() == name)
            return c->execute(args);
    apply_cli_language(QString());
    print_err(QCoreApplication::translate("cli", "Неизвестная команда «%1».").arg(name));
    print_overview(commands);
    return exit_usage;
}
