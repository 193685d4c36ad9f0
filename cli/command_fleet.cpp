/*
 * The fleet command and its five subcommands work over the fleet database. import adds runs from
 * journal files; devices, history and runs print query rows; select writes a configuration cut
 * down to the devices that match a filter. Command_fleet::execute picks a subcommand by the first
 * argument and passes the rest to that subcommand's Command::execute. The three query commands
 * share Fleet_query_command::print. It checks --format, opens the database and passes each row to
 * a Row_printer, which streams CSV or collects an aligned table.
 */
#include "cli/command_fleet.h"

#include "app/csv.h"
#include "app/err.h"
#include "cli/config_io.h"
#include "cli/fleet_session.h"
#include "cli/output_files.h"
#include "config/config.h"
#include "operations/fleet_query.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// QT_TRANSLATE_NOOP only marks the literals for extraction; the translation happens here at run
// time in the "cli" context. The language must therefore be in force before any of these texts are
// built.
QString tr_cli(const char* text) {
    return QCoreApplication::translate("cli", text);
}

void add_fleet_file_option(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("fleet"),
         tr_cli(QT_TRANSLATE_NOOP("cli", "База парка устройств (по умолчанию - fleet.sqlite в папке "
                                         "данных пользователя, рядом с journals/).")),
         QStringLiteral("FILE")});
}

void add_format_option(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("format"),
                      tr_cli(QT_TRANSLATE_NOOP("cli", "Вид вывода: csv (по умолчанию) или table (столбцы, "
                                                      "выровненные пробелами).")),
                      QStringLiteral("csv|table")});
}

// The examples follow two newlines and a translated heading, and lines is expected to begin each
// example with its own newline.
QString examples(const QString& lines) {
    return QStringLiteral("\n\n") +
           tr_cli(QT_TRANSLATE_NOOP("cli", "Примеры (демонстрационный симулятор запущен, см. README):")) +
           lines;
}

// Rows printed as CSV as they come, or gathered and printed as a table at the end.
class Row_printer {
public:
    // No header: the query writes its output itself.
    Row_printer(const QStringList& header, bool table)
        : table_(table) {
        // A non-empty header becomes the first row in either mode: a CSV line, or a table row that
        // also widens the columns.
        if (!header.isEmpty())
            add(header);
    }
    void add(const QStringList& fields) {
        // CSV lines collect in out_ and are written once it passes 1 MiB (1 << 20 bytes), so
        // memory stays bounded however many rows come. Table mode keeps every row, because a
        // column's width is known only after the last row.
        if (!table_) {
            out_ += csv_line(fields);
            if (out_.size() > (1 << 20))
                flush();
            return;
        }
        // An empty cell shows as "-", as in the results of a run.
        QStringList row;
        // Empty cells show as "-" and control characters are escaped, so every cell is visible and
        // stays on one line.
        for (const QString& f : fields)
            row << (f.isEmpty() ? QStringLiteral("-") : control_escaped(f));
        // Rows may differ in length; widths_ grows to the longest row seen so far, and shorter
        // rows leave the extra columns alone.
        if (widths_.size() < row.size())
            widths_.resize(row.size());
        for (int i = 0; i < row.size(); ++i)
            widths_[i] = std::max(widths_[i], int(row[i].size()));
        rows_.push_back(row);
    }
    // Every cell but the last is padded to its column width plus two spaces, so lines have no
    // trailing blanks. With widths 3 and 5, the row "ab", "c" becomes "ab   c". The final flush
    // also writes whatever CSV text is left.
    void finish() {
        for (const QStringList& row : rows_) {
            QString line;
            for (int i = 0; i < row.size(); ++i)
                line += i + 1 < row.size() ? row[i].leftJustified(widths_[i] + 2) : row[i];
            out_ += line.toUtf8() + '\n';
            if (out_.size() > (1 << 20))
                flush();
        }
        flush();
    }

private:
    // An Err from write_standard_output skips the clear and reaches the catch in print, which ends
    // with exit 1.
    void flush() {
        write_standard_output(out_);
        out_.clear();
    }
    bool table_;
    QByteArray out_;
    std::vector<QStringList> rows_;
    QVector<int> widths_;
};

// The part of every query command: the file, the format, the rows.
class Fleet_query_command : public Command {
protected:
    // --format is checked before the database is opened, and an absent format means csv. The query
    // calls the row callback once per row, and each call goes to Row_printer::add.
    int print(const QCommandLineParser& parser, const QStringList& header,
              const std::function<void(Fleet_db&, const Fleet_row&)>& query) {
        const QString format = parser.value(QStringLiteral("format"));
        if (!format.isEmpty() && format != QLatin1String("csv") && format != QLatin1String("table")) {
            print_err(
                tr_cli(QT_TRANSLATE_NOOP("cli", "Параметр --format принимает значения csv или table.")));
            print_err(usage_line(parser));
            return exit_usage;
        }
        try {
            Fleet_db db(fleet_file(parser), false);
            Row_printer out(header, format == QLatin1String("table"));
            query(db, [&](const QStringList& f) { out.add(f); });
            out.finish();
        } catch (const Err& e) {
            print_err(e.message());
            return exit_failed;
        }
        return exit_ok;
    }
};

class Fleet_import_command : public Command {
public:
    QString name() const override { return QStringLiteral("fleet import"); }
    QString description() const override {
        return tr_cli(QT_TRANSLATE_NOOP("cli", "Внести в базу парка работы из их журналов."));
    }

protected:
    void describe(QCommandLineParser& parser) override {
        parser.addPositionalArgument(QStringLiteral("JOURNAL"),
                                     tr_cli(QT_TRANSLATE_NOOP("cli", "Журналы работ.")),
                                     QStringLiteral("JOURNAL..."));
        add_fleet_file_option(parser);
        parser.setApplicationDescription(
            description() + QStringLiteral("\n\n") +
            tr_cli(QT_TRANSLATE_NOOP(
                "cli", "Работа узнаётся по первой записи своего журнала: повторный импорт того же "
                       "журнала (или журнала работы, уже записанной в базу по ходу) ничего не "
                       "добавляет, а дополняет её записи до журнала.")) +
            examples(QStringLiteral("\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --shard 1/2 "
                                    "--journal part1.jsonl --no-fleet"
                                    "\n  zelvo_tq_cli fleet import part1.jsonl part2.jsonl")));
    }
    // The command needs at least one journal; the upper bound only has to be large.
    std::pair<int, int> positional_count() const override { return {1, 1000000}; }
    // Each journal is imported on its own. A failing one is reported and counted while the rest
    // still go in, and any failure makes the exit code 1. If the database cannot be opened,
    // nothing is imported.
    int run(const QCommandLineParser& parser, const Common_options&) override {
        int failed = 0;
        std::unique_ptr<Fleet_db> db;
        try {
            db = std::make_unique<Fleet_db>(fleet_file(parser), true);
        } catch (const Err& e) {
            print_err(e.message());
            return exit_failed;
        }
        for (const QString& journal : parser.positionalArguments()) {
            try {
                // known means the run was already in the database. outcomes is the count printed
                // in either message.
                const Fleet_import r = fleet_import_journal(*db, journal);
                if (!r.warning.isEmpty())
                    print_err(r.warning);
                print_out((r.known
                               ? tr_cli(QT_TRANSLATE_NOOP("cli", "«%1»: работа уже была в базе, её исходов "
                                                                 "по журналу: %2."))
                               : tr_cli(QT_TRANSLATE_NOOP("cli", "«%1»: работа внесена, исходов: %2.")))
                              .arg(journal)
                              .arg(r.outcomes));
            } catch (const Err& e) {
                print_err(e.message());
                ++failed;
            }
        }
        return failed ? exit_failed : exit_ok;
    }
};

class Fleet_devices_command : public Fleet_query_command {
public:
    QString name() const override { return QStringLiteral("fleet devices"); }
    QString description() const override {
        return tr_cli(QT_TRANSLATE_NOOP("cli", "Все устройства базы парка: по строке на устройство."));
    }

protected:
    void describe(QCommandLineParser& parser) override {
        add_fleet_file_option(parser);
        add_format_option(parser);
        parser.setApplicationDescription(
            description() + QStringLiteral("\n\n") +
            tr_cli(QT_TRANSLATE_NOOP("cli",
                                     "Столбцы: address, port, imei, model (код модели, датчик 1), version, "
                                     "modem_version, gnss_version (датчики 2-4), versions_read (когда "
                                     "прочитаны), last_seen (когда устройство последний раз было на "
                                     "связи), last_operation, last_class, last_text, last_time "
                                     "(последний исход). Время - UTC.")) +
            examples(QStringLiteral("\n  zelvo_tq_cli run collect sim/demo/demo.zelvo_tq_upload"
                                    "\n  zelvo_tq_cli fleet devices --format table")));
    }
    std::pair<int, int> positional_count() const override { return {0, 0}; }
    // The table goes through fleet_devices, so the column widths can be computed. For CSV, print
    // gets an empty header and fleet_devices_csv writes bytes straight to standard output; the
    // Row_printer then only flushes an empty buffer.
    int run(const QCommandLineParser& parser, const Common_options&) override {
        if (parser.value(QStringLiteral("format")) == QLatin1String("table"))
            return print(parser, fleet_devices_header(),
                         [](Fleet_db& db, const Fleet_row& row) { fleet_devices(db, row); });
        return print(parser, {}, [](Fleet_db& db, const Fleet_row&) {
            fleet_devices_csv(db, [](const QByteArray& bytes) { write_standard_output(bytes); });
        });
    }
};

class Fleet_history_command : public Fleet_query_command {
public:
    QString name() const override { return QStringLiteral("fleet history"); }
    QString description() const override {
        return tr_cli(QT_TRANSLATE_NOOP("cli", "Все исходы и показания одного трекера, от старых к новым."));
    }

protected:
    void describe(QCommandLineParser& parser) override {
        parser.addPositionalArgument(QStringLiteral("IMEI"),
                                     tr_cli(QT_TRANSLATE_NOOP("cli", "IMEI трекера.")));
        add_fleet_file_option(parser);
        add_format_option(parser);
        parser.setApplicationDescription(
            description() + QStringLiteral("\n\n") +
            tr_cli(QT_TRANSLATE_NOOP("cli",
                                     "Столбец event: outcome (исход работы: operation, class, text) или "
                                     "reading (прочитанные модель и версии).")) +
            examples(QStringLiteral("\n  zelvo_tq_cli fleet history 000000000000001")));
    }
    std::pair<int, int> positional_count() const override { return {1, 1}; }
    // Only 1 to 15 ASCII digits are accepted, and leading zeros are allowed, so "000000000000001"
    // is IMEI 1. Fifteen digits are at most 999999999999999, so toULongLong cannot overflow.
    int run(const QCommandLineParser& parser, const Common_options&) override {
        const QString text = parser.positionalArguments().at(0);
        bool ok = text.size() <= 15 && !text.isEmpty();
        for (const QChar c : text)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok) {
            print_err(tr_cli(QT_TRANSLATE_NOOP("cli", "IMEI - это до 15 цифр, а не «%1».")).arg(text));
            print_err(usage_line(parser));
            return exit_usage;
        }
        const uint64_t imei = text.toULongLong();
        return print(parser, fleet_history_header(),
                     [imei](Fleet_db& db, const Fleet_row& row) { fleet_history(db, imei, row); });
    }
};

class Fleet_runs_command : public Fleet_query_command {
public:
    QString name() const override { return QStringLiteral("fleet runs"); }
    QString description() const override {
        return tr_cli(QT_TRANSLATE_NOOP("cli", "Все работы базы парка с числом устройств по исходам."));
    }

protected:
    void describe(QCommandLineParser& parser) override {
        add_fleet_file_option(parser);
        add_format_option(parser);
        parser.setApplicationDescription(
            description() + QStringLiteral("\n\n") +
            tr_cli(QT_TRANSLATE_NOOP("cli",
                                     "Столбец state: finished, cancelled, stopped или пусто (работа не "
                                     "закончена или идёт).")) +
            examples(QStringLiteral("\n  zelvo_tq_cli fleet runs --format table")));
    }
    std::pair<int, int> positional_count() const override { return {0, 0}; }
    int run(const QCommandLineParser& parser, const Common_options&) override {
        return print(parser, fleet_runs_header(),
                     [](Fleet_db& db, const Fleet_row& row) { fleet_runs(db, row); });
    }
};

class Fleet_select_command : public Command {
public:
    QString name() const override { return QStringLiteral("fleet select"); }
    QString description() const override {
        return tr_cli(QT_TRANSLATE_NOOP("cli", "Записать конфигурацию только из тех устройств конфигурации, "
                                               "которые подходят под условия по базе парка."));
    }

protected:
    void describe(QCommandLineParser& parser) override {
        parser.addPositionalArgument(QStringLiteral("CONFIG"),
                                     tr_cli(QT_TRANSLATE_NOOP("cli", "Файл конфигурации.")));
        parser.addPositionalArgument(
            QStringLiteral("OUT"),
            tr_cli(QT_TRANSLATE_NOOP(
                "cli", "Новый файл конфигурации; \"-\" - вывести текст на стандартный вывод.")));
        add_fleet_file_option(parser);
        // Each entry holds the option name, its help marked for extraction, and its value name.
        // The help is translated through tr_cli when the option is added.
        const struct {
            const char* name;
            const char* help;
            const char* value;
        } options[] = {
            {"version", QT_TRANSLATE_NOOP("cli", "Версия основной прошивки равна V."), "V"},
            {"version-not",
             QT_TRANSLATE_NOOP("cli", "Версия основной прошивки не V (и устройства, версия которых не "
                                      "прочитана)."),
             "V"},
            {"model", QT_TRANSLATE_NOOP("cli", "Код модели (датчик 1) равен CODE."), "CODE"},
            {"last-class",
             QT_TRANSLATE_NOOP("cli", "Класс последнего исхода (с --operation - последнего исхода этой "
                                      "операции): succeeded, refused, not-reached, cancelled..."),
             "CLASS"},
            {"operation",
             QT_TRANSLATE_NOOP("cli", "Операция для --last-class (restart, collect, upload-firmware...)."),
             "OP"},
            {"never-succeeded", QT_TRANSLATE_NOOP("cli", "Операция OP ни разу не удалась на устройстве."),
             "OP"},
            {"not-seen-for", QT_TRANSLATE_NOOP("cli", "Устройство не было на связи DAYS дней (или ни разу)."),
             "DAYS"},
            {"seen-within", QT_TRANSLATE_NOOP("cli", "Устройство было на связи за последние DAYS дней."),
             "DAYS"},
        };
        for (const auto& o : options)
            parser.addOption({QLatin1String(o.name), tr_cli(o.help), QLatin1String(o.value)});
        parser.setApplicationDescription(
            description() + QStringLiteral("\n\n") +
            tr_cli(QT_TRANSLATE_NOOP("cli", "Условия складываются по И. Серверы, PIN и настройки устройств, "
                                            "оставшихся в конфигурации, сохраняются. Печатается число "
                                            "оставленных устройств.")) +
            examples(QStringLiteral(
                "\n  zelvo_tq_cli fleet select sim/demo/demo.zelvo_tq_upload old.zelvo_tq_upload "
                "--version-not 2.1.0"
                "\n  zelvo_tq_cli fleet select sim/demo/demo.zelvo_tq_upload retry.zelvo_tq_upload "
                "--last-class not-reached --operation restart")));
    }
    std::pair<int, int> positional_count() const override { return {2, 2}; }

    // The text conditions are copied as given, and an absent option leaves its field as an empty
    // string.
    int run(const QCommandLineParser& parser, const Common_options& common) override {
        Fleet_filter filter;
        filter.version = parser.value(QStringLiteral("version"));
        filter.version_not = parser.value(QStringLiteral("version-not"));
        filter.last_class = parser.value(QStringLiteral("last-class"));
        filter.operation = parser.value(QStringLiteral("operation"));
        filter.never_succeeded = parser.value(QStringLiteral("never-succeeded"));
        // An absent option returns true and leaves the field at its Fleet_filter default. A given
        // option must parse as an int from 0 to max. For example, --model 300 prints the 0-to-255
        // message and the usage line, then returns false.
        auto number = [&](const char* option, int max, int& out) {
            const QString name = QLatin1String(option);
            if (!parser.isSet(name))
                return true;
            bool ok = false;
            out = parser.value(name).toInt(&ok);
            if (ok && out >= 0 && out <= max)
                return true;
            print_err(tr_cli(QT_TRANSLATE_NOOP("cli", "Параметр --%1 принимает целое число от 0 до %2."))
                          .arg(name)
                          .arg(max));
            print_err(usage_line(parser));
            return false;
        };
        // The checks short-circuit, so only the first bad number is reported.
        if (!number("model", 255, filter.model) || !number("not-seen-for", 100000, filter.not_seen_for) ||
            !number("seen-within", 100000, filter.seen_within))
            return exit_usage;
        // --operation only narrows --last-class, so on its own it is refused. --last-class without
        // --operation is accepted.
        if (!filter.operation.isEmpty() && filter.last_class.isEmpty()) {
            print_err(tr_cli(QT_TRANSLATE_NOOP("cli", "Параметр --operation задают вместе с --last-class.")));
            print_err(usage_line(parser));
            return exit_usage;
        }
        const QString config_file = parser.positionalArguments().at(0);
        const QString out = parser.positionalArguments().at(1);
        Output_files outputs(parser, {});
        outputs.add_input(QStringLiteral("CONFIG"), config_file);
        outputs.add_output(QStringLiteral("OUT"), out);
        outputs.add_password_files(common);
        try {
            outputs.check();
        } catch (const Err& e) {
            print_err(e.message());
            return exit_usage;
        }
        try {
            Config config;
            load_configuration(config_file, common, config);
            // The database is opened after the configuration loads, so a bad configuration fails
            // before the database is touched.
            Fleet_db db(fleet_file(parser), false);
            // keep holds one flag per device in configuration order. The current time is passed
            // for the day-count conditions.
            const std::vector<bool> keep =
                fleet_select(db, config, filter, QDateTime::currentMSecsSinceEpoch());
            // The predicate finds a device's index by its distance from the first element.
            // reduced_copy must therefore pass references into config.devices() itself, and keep
            // must have one entry per device.
            const Device* first = config.devices().data();
            auto copy = config.reduced_copy([&](const Device& d) { return bool(keep[size_t(&d - first)]); });
            const int kept = int(copy->devices().size());
            save_devices(out, *copy, common);
            // The count goes to standard error, so an OUT of "-" leaves standard output holding
            // only the configuration text.
            print_err(tr_cli(QT_TRANSLATE_NOOP("cli", "Оставлено устройств: %1 из %2."))
                          .arg(kept)
                          .arg(config.devices().size()));
        } catch (const Err& e) {
            print_err(e.message());
            return exit_failed;
        }
        return exit_ok;
    }
};

} // namespace

// This order is the order of the overview listing, and it is also the order execute tries the
// names in.
Command_fleet::Command_fleet() {
    commands_.push_back(std::make_unique<Fleet_import_command>());
    commands_.push_back(std::make_unique<Fleet_devices_command>());
    commands_.push_back(std::make_unique<Fleet_history_command>());
    commands_.push_back(std::make_unique<Fleet_runs_command>());
    commands_.push_back(std::make_unique<Fleet_select_command>());
}

Command_fleet::~Command_fleet() = default;

QString Command_fleet::name() const {
    return QStringLiteral("fleet");
}

QString Command_fleet::description() const {
    return tr_cli(
        QT_TRANSLATE_NOOP("cli", "База парка: импорт журналов, устройства, история, работы, выборка."));
}

// mid(6) strips "fleet " from each name, and a width of -8 left-justifies it. For example,
// "history" becomes "history " followed by two spaces and the description.
void Command_fleet::print_overview() const {
    QString text = tr_cli(
        QT_TRANSLATE_NOOP("cli", "Использование: zelvo_tq_cli fleet КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n"));
    for (const auto& c : commands_)
        text += QStringLiteral("  %1  %2\n").arg(c->name().mid(6), -8).arg(c->description());
    text += tr_cli(QT_TRANSLATE_NOOP("cli", "\nСправка по команде: zelvo_tq_cli fleet КОМАНДА --help"));
    print_out(text);
}

// The fleet word itself takes no options. --lang is found only as a separate "--lang VALUE" pair,
// not "--lang=en" or "-lang", and it is used only for the overview or the unknown-command message.
// A matched subcommand gets the arguments after its name and sets the language itself in
// Command::execute.
int Command_fleet::execute(const QStringList& arguments) {
    const QString lang = arguments.contains(QStringLiteral("--lang"))
                             ? arguments.value(arguments.indexOf(QStringLiteral("--lang")) + 1)
                             : QString();
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") ||
        arguments.first() == QLatin1String("-h")) {
        apply_cli_language(lang == QLatin1String("en") || lang == QLatin1String("ru") ? lang : QString());
        print_overview();
        // With no arguments, the exit is 2 because a subcommand is required; an explicit --help
        // exits 0.
        return arguments.isEmpty() ? exit_usage : exit_ok;
    }
    // The first argument is compared with each name minus "fleet ". For example, "history 1
    // --format table" runs Fleet_history_command with ["1", "--format", "table"].
    for (const auto& c : commands_)
        if (c->name().mid(6) == arguments.first())
            return c->execute(arguments.mid(1));
    apply_cli_language(lang == QLatin1String("en") || lang == QLatin1String("ru") ? lang : QString());
    print_err(tr_cli(QT_TRANSLATE_NOOP("cli", "Неизвестная команда «fleet %1».")).arg(arguments.first()));
    print_overview();
    return exit_usage;
}
