/*
 * Runs one subcommand of the command-line tool. execute sets the log file and the language from a
 * raw scan of the arguments, then builds a parser from the common options plus the subcommand's
 * describe. It checks --help, the positional count, repeated options and --lang, in that order,
 * before handing over to run. help_text and usage_line rewrite the parser's help so that it names
 * the tool and the subcommand rather than the executable's path.
 */
#include "cli/command.h"

#include "app/err.h"
#include "app/install_paths.h"
#include "app/log.h"
#include "config/param.h"

#include <QCoreApplication>

// These are the six options every subcommand accepts. read_common_options reads back four of them;
// --log is taken by prescan and --help by execute.
void add_common_options(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("password-file"),
         QCoreApplication::translate(
             "cli", "Пароль зашифрованного файла конфигурации или входа на сервер: первая строка файла."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("new-password-file"),
         QCoreApplication::translate(
             "cli", "Записывать файлы конфигурации зашифрованными паролем из первой строки файла."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("lang"),
                      QCoreApplication::translate(
                          "cli", "Язык сообщений: ru или en (по умолчанию - язык, выбранный последним в окне "
                                 "программы)."),
                      QStringLiteral("ru|en")});
    parser.addOption(
        {QStringLiteral("log"),
         QCoreApplication::translate("cli", "Файл журнала (по умолчанию - "
                                            "$XDG_STATE_HOME/zelvo_tq_upload/zelvo_tq_upload.log, "
                                            "иначе ~/.local/state/zelvo_tq_upload/"
                                            "zelvo_tq_upload.log)."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("trace"),
                      QCoreApplication::translate("cli", "Трассировать обмен с серверами в файл журнала.")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QCoreApplication::translate("cli", "Показать эту справку.")});
}

// Absent options give empty strings and trace false. lang is not checked here; execute refuses
// values other than ru and en after parsing.
Common_options read_common_options(const QCommandLineParser& parser) {
    Common_options c;
    c.password_file = parser.value(QStringLiteral("password-file"));
    c.new_password_file = parser.value(QStringLiteral("new-password-file"));
    c.lang = parser.value(QStringLiteral("lang"));
    c.trace = parser.isSet(QStringLiteral("trace"));
    return c;
}

// Only the first occurrence of the path is replaced, and only when it lies before the first
// newline, that is, on the usage line. A path quoted later in an option's description stays as it
// is.
QString Command::help_text(const QCommandLineParser& parser) const {
    // The parser names the program by its path; scripts call it by name.
    QString help = parser.helpText();
    const QString path = QCoreApplication::arguments().value(0);
    const int at = help.indexOf(path);
    if (at >= 0 && at < help.indexOf(QLatin1Char('\n')))
        help.replace(at, path.size(), QStringLiteral("zelvo_tq_cli ") + name());
    return help;
}

// The usage line is the first line of the rewritten help, or the whole help when it has no
// newline.
QString Command::usage_line(const QCommandLineParser& parser) const {
    const QString help = help_text(parser);
    const int end = help.indexOf(QLatin1Char('\n'));
    return end < 0 ? help : help.left(end);
}

namespace {
// The value of an option before the parser has run: the language must be in force before
// the help texts are built, and the log file before anything is logged.
QString prescan(const QStringList& arguments, const QString& name) {
    // The search ignores "--" and takes the first match. An option name given as the last
    // argument, with nothing after it, is skipped and the search goes on. For example, ["a.cfg",
    // "--lang", "en"] gives "en"; an absent option gives an empty string.
    const QString long_name = QStringLiteral("--") + name;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // long_name.mid(1) drops one dash, so "-lang en" matches as well as "--lang en". This is
        // the same single-dash form the parser accepts through ParseAsLongOptions.
        if ((a == long_name || a == long_name.mid(1)) && i + 1 < arguments.size())
            return arguments[i + 1];
        if (a.startsWith(long_name + QLatin1Char('=')))
            return a.mid(long_name.size() + 1);
    }
    return {};
}

// An option that takes one value, given twice: which of the two was meant is a guess.
QString repeated_option(const QCommandLineParser& parser) {
    // This returns the first name, in the order optionNames lists them, whose value list has more
    // than one entry. It returns an empty string when there is none.
    for (const QString& name : parser.optionNames())
        if (parser.values(name).size() > 1)
            return name;
    return {};
}
} // namespace

int Command::execute(const QStringList& arguments) {
    // An empty or absent --log selects the log in the user's state folder.
    const QString log = prescan(arguments, QStringLiteral("log"));
    if (log.isEmpty())
        set_log_file(state_log_file(), true);
    else
        set_log_file(log);
    const QString lang = prescan(arguments, QStringLiteral("lang"));
    // An unknown --lang value is not applied here. The checks after parsing refuse it with the
    // usage exit code.
    if (lang == QLatin1String("ru") || lang == QLatin1String("en") || lang.isEmpty())
        apply_cli_language(lang);
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    // With this mode, "-lang en" is read as "--lang en" and not as the short flags l, a, n and g.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    add_common_options(parser);
    describe(parser);
    QStringList args = arguments;
    // The parser takes its first argument as the program name, so the subcommand's own arguments
    // must come after the prepended "zelvo_tq_cli NAME".
    args.prepend(QStringLiteral("zelvo_tq_cli ") + name());
    const bool parsed = parser.parse(args);
    // Help is printed only when the whole line parsed. With a parse error, the error text and the
    // usage line are printed instead, even if --help was given.
    if (parsed && parser.isSet(QStringLiteral("help"))) {
        print_out(help_text(parser));
        return exit_ok;
    }
    // Read once the language is in force: faults of the file are logged in it.
    load_device_model_table_at_startup(installed_data_dir());
    const auto count = positional_count();
    const int given = parser.positionalArguments().size();
    // For example, check takes {1, 1}, so "check a b" gives given 2 > 1. That prints the
    // wrong-count message and exits 2. A parse error prints the parser's own error text instead.
    if (!parsed || given < count.first || given > count.second) {
        print_err(parsed ? QCoreApplication::translate("cli", "Неправильное количество аргументов.")
                         : parser.errorText());
        print_err(usage_line(parser));
        return exit_usage;
    }
    const QString repeated = repeated_option(parser);
    if (!repeated.isEmpty()) {
        print_err(
            QCoreApplication::translate("cli", "Параметр --%1 задан больше одного раза.").arg(repeated));
        print_err(usage_line(parser));
        return exit_usage;
    }
    const Common_options common = read_common_options(parser);
    // By this point a repeated --lang has already been refused, so this checks the single value
    // the parser kept.
    if (!common.lang.isEmpty() && common.lang != QLatin1String("ru") && common.lang != QLatin1String("en")) {
        print_err(QCoreApplication::translate("cli", "Параметр --lang принимает значения ru или en."));
        print_err(usage_line(parser));
        return exit_usage;
    }
    set_trace_enabled(common.trace);
    try {
        // A new password that cannot be used is refused before anything is read or run.
        if (!common.new_password_file.isEmpty())
            read_new_password(common.new_password_file);
        return run(parser, common);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    } catch (const std::exception& e) {
        log_exception(e, "zelvo_tq_cli");
        print_err(QString::fromUtf8(e.what()));
        return exit_usage;
    }
}
