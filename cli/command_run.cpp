#include "cli/command_run.h"

#include "app/clock_text.h"
#include "app/csv.h"
#include "app/err.h"
#include "app/plural.h"
#include "app/prompts.h"
#include "cli/config_io.h"
#include "cli/output_files.h"
#include "cli/run_journal.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "operations/action.h"
#include "operations/campaign.h"
#include "operations/campaign_safety.h"
#include "operations/engine.h"
#include "operations/failure_breakdown.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Ctrl+C (or SIGTERM, or SIGHUP from a closed terminal): the first cancels the run as
// the window's abort button does, the second ends the program at once.
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t signal_count = 0;

void on_signal(int) {
    if (++signal_count >= 2)
        _exit(130);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &byte, 1);
}

struct Signal_guard {
    struct sigaction old_int {};
    struct sigaction old_term {};
    struct sigaction old_hup {};
    Signal_guard() {
        if (pipe(signal_pipe) != 0)
            throw Err(QStringLiteral("pipe() failed"));
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int);
        sigaction(SIGTERM, &sa, &old_term);
        sigaction(SIGHUP, &sa, &old_hup);
    }
    ~Signal_guard() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        sigaction(SIGHUP, &old_hup, nullptr);
        close(signal_pipe[0]);
        close(signal_pipe[1]);
    }
};

QString clock_text(qint64 seconds) {
    return ::clock_text(seconds, Clock_hours::when_needed);
}

// Live figures on standard error: one updating line on a terminal, otherwise a
// line every few seconds.
class Progress_printer {
public:
    Progress_printer(const Engine& engine, int total)
        : e(engine)
        , total_devices(total)
        , tty(isatty(STDERR_FILENO) != 0) {
        clock.start();
    }
    int interval_ms() const { return tty ? 250 : 5000; }

    void print(bool last = false) {
        // Final outcomes only: a device waiting for another attempt is not done yet.
        const int done = e.succeeded() + e.failed();
        QString line =
            QCoreApplication::translate(
                "cli", "соединяются %1, соединений %2, подключено %3, авторизовано %4, успешно %5, "
                       "неудачно %6, повторов %7, ожидают %8")
                .arg(e.connecting())
                .arg(e.connected())
                .arg(e.linked())
                .arg(e.authorised())
                .arg(e.succeeded())
                .arg(e.failed())
                .arg(e.retries())
                .arg(e.waiting());
        const qint64 elapsed_s = clock.elapsed() / 1000;
        QString tail;
        if (const auto next = e.next_try())
            tail = QCoreApplication::translate("cli", "следующая попытка через %1")
                       .arg(clock_text(next->remainingTime() / 1000));
        else if (done > 0 && done < total_devices)
            tail =
                QCoreApplication::translate("cli", "осталось около %1")
                    .arg(clock_text(qint64(double(clock.elapsed()) / done * (total_devices - done) / 1000)));
        if (!tail.isEmpty())
            tail.prepend(QStringLiteral(" | "));
        if (tty) {
            const int width = 20;
            const int filled = total_devices ? int(qint64(width) * done / total_devices) : width;
            const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
            const QString text = QStringLiteral("\r[%1] %2/%3 %4 | %5%6")
                                     .arg(bar)
                                     .arg(done)
                                     .arg(total_devices)
                                     .arg(clock_text(elapsed_s), line, tail);
            std::fputs(text.toUtf8().constData(), stderr);
            std::fputs("\x1b[K", stderr); // clear what a longer line left behind
            if (last)
                std::fputc('\n', stderr);
        } else {
            std::fprintf(stderr, "%s %d/%d: %s%s\n", clock_text(elapsed_s).toUtf8().constData(), done,
                         total_devices, line.toUtf8().constData(), tail.toUtf8().constData());
        }
        std::fflush(stderr);
    }

private:
    const Engine& e;
    int total_devices;
    bool tty;
    QElapsedTimer clock;
};

// The command-line tool's way of showing an action's results: the summary the
// window would head its dialog with.
class Cli_presenter : public Result_presenter {
public:
    void show_complete(const QString& summary, int succeeded, Config* failed) override {
        // An upload has no summary of its own; its line says how many took the file, as a
        // command's says how many took the command.
        QString text =
            summary.isEmpty()
                ? plural_text(QCoreApplication::translate(
                                  "cli", "Рассылка на устройства завершена: файл успешно передан "
                                         "на %n устройство.|Рассылка на устройства завершена: файл "
                                         "успешно передан на %n устройства.|Рассылка на устройства "
                                         "завершена: файл успешно передан на %n устройств."),
                              succeeded)
                : summary;
        if (text.contains(QLatin1String("%1")))
            text = text.arg(succeeded);
        print_err(text);
        report_failed(failed);
    }
    void show_collected(const Param_list&, Config* failed) override {
        print_err(QCoreApplication::translate("CollectedInfoDialog", "Информация об устройствах"));
        report_failed(failed);
    }

private:
    static void report_failed(Config* failed) {
        if (failed)
            print_err(
                QCoreApplication::translate("ActionCompleteDialog",
                                            "Внимание! Не все устройства были обработаны успешно, ошибок: %1")
                    .arg(failed->devices().size()));
    }
};

// One row per device: address, port, IMEI, ok or failed, the failure text, the class of the
// outcome (outcome_key), and for a collection one column per requested sensor as the window
// shows it; the header first.
QList<QStringList> results_rows(const Config& config, const Param_list* params) {
    QStringList header{QStringLiteral("address"), QStringLiteral("port"),  QStringLiteral("imei"),
                       QStringLiteral("result"),  QStringLiteral("error"), QStringLiteral("class")};
    if (params)
        for (const auto& p : *params)
            header << p->name;
    QList<QStringList> rows{header};
    for (const Device& d : config.devices()) {
        const Server& s = config.servers()[d.server];
        const bool ok = d.flags & Device::succeeded;
        QStringList row{s.address,
                        QString::number(s.port),
                        imei_text(d.imei),
                        ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                        ok ? QString() : d.error,
                        outcome_key(d.outcome)};
        if (params) {
            const QVector<QByteArray> values = ok ? d.values.to_vector() : QVector<QByteArray>();
            for (size_t i = 0; i < params->size(); ++i) {
                QVariant sort;
                row << (int(i) < values.size() ? (*params)[i]->format_value(values[int(i)], sort)
                                               : QString());
            }
        }
        rows << row;
    }
    return rows;
}

QByteArray results_csv(const QList<QStringList>& rows) {
    QByteArray out;
    for (const QStringList& row : rows)
        out += csv_line(row);
    return out;
}

// The same rows for a person: columns padded to their widest cell, two blanks
// between them, an empty cell as "-" so that no column seems to shift; control characters
// escaped, so that a name or value from a device cannot break a line or reach the terminal.
QByteArray results_table(const QList<QStringList>& rows) {
    QVector<int> widths;
    for (const QStringList& row : rows) {
        widths.resize(std::max(int(widths.size()), int(row.size())));
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], std::max(1, int(control_escaped(row[c]).size())));
    }
    QByteArray out;
    for (const QStringList& row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            const QString cell = control_escaped(row[c]);
            line += (cell.isEmpty() ? QStringLiteral("-") : cell).leftJustified(widths[c]);
            if (c + 1 < row.size())
                line += QStringLiteral("  ");
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line.toUtf8() + '\n';
    }
    return out;
}

struct Operation {
    const char* name;
    Campaign_kind kind;
    uint8_t code;
};

const Operation operations[] = {
    {"restart", Campaign_kind::command, cmd_restart},
    {"gnss-cold-start", Campaign_kind::command, cmd_gnss_cold_start},
    {"clear-black-box", Campaign_kind::command, cmd_clear_black_box},
    {"factory-reset", Campaign_kind::command, cmd_factory_reset},
    {"collect", Campaign_kind::collect, 0},
    {"upload-firmware", Campaign_kind::upload_firmware, 0},
    {"upload-settings", Campaign_kind::upload_settings, 0},
    {"upload", Campaign_kind::upload_other, 0},
};

// The campaign's settings as this tool names them: by their options.
Campaign_names option_names() {
    Campaign_names n;
    n.retry_minutes = QStringLiteral("--retry-minutes");
    n.retry_hours = QStringLiteral("--retry-hours");
    n.attempts = QStringLiteral("--attempts");
    n.simultaneously = QStringLiteral("--simultaneously");
    n.shard = QStringLiteral("--shard");
    n.device_name = QStringLiteral("--device-name");
    n.upload_other = QStringLiteral("upload");
    return n;
}

// A command that cannot be undone runs only with --yes; without it the warning is printed.
class Yes_option : public Question_interface {
public:
    explicit Yes_option(bool yes)
        : yes(yes) {}
    bool ask(const QString& text, const QString&, const QString&) override {
        if (!yes)
            print_err(text);
        return yes;
    }
    void error(const QString& text) override { print_err(text); }

private:
    bool yes;
};

} // namespace

QString Command_run::name() const {
    return QStringLiteral("run");
}

QString Command_run::description() const {
    return QCoreApplication::translate("cli", "Выполнить операцию над всеми устройствами конфигурации.");
}

void Command_run::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(
        QStringLiteral("OPERATION"),
        QCoreApplication::translate("cli",
                                    "restart | gnss-cold-start | clear-black-box | factory-reset | collect | "
                                    "upload-firmware FILE | upload-settings FILE | upload FILE "
                                    "--device-name NAME"),
        QStringLiteral("OPERATION [FILE]"));
    parser.addPositionalArgument(QStringLiteral("CONFIG"),
                                 QCoreApplication::translate("cli", "Файл конфигурации."));
    parser.addOption({QStringLiteral("device-name"),
                      QCoreApplication::translate("cli", "Имя файла на устройстве (для upload)."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("yes"),
                      QCoreApplication::translate("cli", "Подтвердить clear-black-box или factory-reset.")});
    parser.addOption(
        {QStringLiteral("retry-minutes"),
         QCoreApplication::translate(
             "cli", "Повторять неудачные устройства с периодом N минут (1..60), по одной попытке."),
         QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("retry-hours"),
         QCoreApplication::translate("cli", "Повторять неудачные устройства с периодом N часов (1..60)."),
         QStringLiteral("N")});
    parser.addOption({QStringLiteral("attempts"),
                      QCoreApplication::translate(
                          "cli", "Попыток за период при --retry-hours (1..10, с интервалом 1 минута)."),
                      QStringLiteral("K")});
    parser.addOption(
        {QStringLiteral("simultaneously"),
         QCoreApplication::translate(
             "cli", "Сколько устройств обслуживать одновременно (вместо значения из конфигурации)."),
         QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("results"),
         QCoreApplication::translate(
             "cli", "Записать результаты по устройствам в CSV-файл (\"-\" - на стандартный вывод)."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("format"),
         QCoreApplication::translate("cli", "Вид результатов: csv (по умолчанию) или table (выровненная "
                                            "таблица для чтения)."),
         QStringLiteral("FORMAT")});
    parser.addOption(
        {QStringLiteral("pilot"),
         QCoreApplication::translate("cli", "Сначала пилотная волна из N устройств или P% устройств (поровну "
                                            "с каждого сервера, одна попытка); кампания продолжается, только "
                                            "если доля отказов в ней не выше --pilot-max-refused."),
         QStringLiteral("N|P%")});
    parser.addOption({QStringLiteral("pilot-max-refused"),
                      QCoreApplication::translate(
                          "cli", "Допустимая доля отказов среди достигнутых устройств пилотной волны (0% по "
                                 "умолчанию)."),
                      QStringLiteral("P%")});
    parser.addOption(
        {QStringLiteral("stop-when-refused"),
         QCoreApplication::translate("cli", "Аварийная остановка: когда доля отказов выше P% (считая от "
                                            "--after N устройств с отказом или успехом)."),
         QStringLiteral("P%")});
    parser.addOption({QStringLiteral("after"),
                      QCoreApplication::translate(
                          "cli", "Аварийная остановка действует после N устройств с отказом или успехом."),
                      QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("max-per-minute"),
         QCoreApplication::translate("cli", "Начинать не более N устройств в минуту, равномерно (1..60000)."),
         QStringLiteral("N")});
    parser.addOption({QStringLiteral("failed-config"),
                      QCoreApplication::translate("cli", "Сохранить неудачные устройства как конфигурацию."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("succeeded-config"),
                      QCoreApplication::translate("cli", "Сохранить успешные устройства как конфигурацию."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("shard"),
                      QCoreApplication::translate(
                          "cli", "Выполнить только K-ю из N частей устройств конфигурации. Устройство "
                                 "всегда попадает в одну и ту же часть (по IMEI и адресу сервера), "
                                 "так что N частей вместе дают каждое устройство ровно один раз."),
                      QStringLiteral("K/N")});
    Run_journal::describe(parser);
    parser.setApplicationDescription(
        description() + QStringLiteral("\n\n") +
        QCoreApplication::translate("cli", "Примеры (демонстрационный симулятор запущен, см. README):") +
        QStringLiteral(
            "\n  head -c 4096 /dev/urandom > demo.vsf"
            "\n  zelvo_tq_cli run upload-settings demo.vsf sim/demo/demo.zelvo_tq_upload --results "
            "upload.csv"
            "\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --shard 2/3 --results "
            "part2.csv\n\n") +
        QCoreApplication::translate(
            "cli", "Безопасная кампания, примеры (демонстрационный симулятор запущен, см. README):") +
        QStringLiteral("\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --pilot 5% "
                       "--pilot-max-refused 5% --results pilot.csv"
                       "\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --stop-when-refused 2% "
                       "--after 100 --results stop.csv"
                       "\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --max-per-minute 6000 "
                       "--results paced.csv\n\n") +
        QCoreApplication::translate(
            "cli", "В конце на стандартный поток ошибок выводятся неудачи по классам (отказ устройства, нет "
                   "связи, отменено) и причинам с числом устройств: всего и по каждому серверу. В CSV "
                   "результатов столбец class: succeeded, refused, not-reached или cancelled.") +
        QStringLiteral("\n\n") +
        QCoreApplication::translate("cli", "Код возврата 3: пилотная волна не прошла или сработала аварийная "
                                           "остановка (результаты записаны)."));
}

std::pair<int, int> Command_run::positional_count() const {
    return {2, 3};
}

int Command_run::run(const QCommandLineParser& parser, const Common_options& common) {
    const QStringList pos = parser.positionalArguments();
    const Operation* op = nullptr;
    for (const Operation& o : operations)
        if (pos[0] == QLatin1String(o.name))
            op = &o;
    auto usage_error = [&](const QString& text) {
        print_err(text);
        print_err(usage_line(parser));
        return int(exit_usage);
    };
    if (!op)
        return usage_error(QCoreApplication::translate("cli", "Неизвестная операция «%1».").arg(pos[0]));
    Campaign campaign;
    campaign.kind = op->kind;
    campaign.command = op->code;
    const bool takes_file = campaign.is_upload();
    if (pos.size() != (takes_file ? 3 : 2))
        return usage_error(
            takes_file ? QCoreApplication::translate(
                             "cli", "Операции «%1» нужны файл для закачки и файл конфигурации.")
                             .arg(pos[0])
                       : QCoreApplication::translate("cli", "Операции «%1» нужен только файл конфигурации.")
                             .arg(pos[0]));
    Yes_option yes(parser.isSet(QStringLiteral("yes")));
    if (!campaign.confirm(yes))
        return usage_error(
            QCoreApplication::translate("cli", "Эта команда выполняется только с параметром --yes."));

    // The options as given; a value that is not a number is out of every range.
    auto number = [&](const char* option) -> std::optional<int> {
        if (!parser.isSet(QLatin1String(option)))
            return std::nullopt;
        bool ok = false;
        const int n = parser.value(QLatin1String(option)).toInt(&ok);
        return ok ? n : -1;
    };
    campaign.schedule.minutes = number("retry-minutes");
    campaign.schedule.hours = number("retry-hours");
    campaign.schedule.attempts = number("attempts");
    campaign.simultaneously = number("simultaneously");
    if (parser.isSet(QStringLiteral("device-name")))
        campaign.device_name = parser.value(QStringLiteral("device-name"));
    if (parser.isSet(QStringLiteral("shard"))) {
        Campaign_shard shard;
        if (!Campaign_shard::parse(parser.value(QStringLiteral("shard")), shard))
            shard = {0, 0};
        campaign.shard = shard;
    }
    // The campaign's safety settings.
    Campaign_safety& safety = campaign.safety;
    {
        QString error;
        if (parser.isSet(QStringLiteral("pilot")) &&
            !Campaign_safety::parse_amount(parser.value(QStringLiteral("pilot")), safety.pilot, &error))
            return usage_error(error);
        if (parser.isSet(QStringLiteral("pilot-max-refused"))) {
            safety.pilot_max_refused_set = true;
            if (!Campaign_safety::parse_percent(parser.value(QStringLiteral("pilot-max-refused")),
                                                Campaign_safety::pilot_max_refused_name(), 0, 100,
                                                safety.pilot_max_refused, &error))
                return usage_error(error);
        }
        if (parser.isSet(QStringLiteral("stop-when-refused")) &&
            !Campaign_safety::parse_percent(parser.value(QStringLiteral("stop-when-refused")),
                                            Campaign_safety::stop_share_name(), 0, 99,
                                            safety.stop_when_refused, &error))
            return usage_error(error);
        const std::optional<int> after = number("after");
        if (after && (*after < 1 || *after > int(Campaign_safety::max_devices)))
            return usage_error(Campaign_safety::stop_after_text());
        safety.stop_after = after.value_or(0);
        const std::optional<int> rate = number("max-per-minute");
        if (rate && (*rate < 1 || *rate > Campaign_safety::max_rate))
            return usage_error(Campaign_safety::rate_text());
        safety.max_per_minute = rate.value_or(0);
    }
    if (takes_file)
        campaign.file = pos[1];
    const QString problem = campaign.check(option_names());
    if (!problem.isEmpty())
        return usage_error(problem);
    const QString format = parser.value(QStringLiteral("format"));
    if (parser.isSet(QStringLiteral("format")) && format != QLatin1String("csv") &&
        format != QLatin1String("table"))
        return usage_error(QCoreApplication::translate("cli", "Параметр --format принимает csv или table."));
    const bool table_format = format == QLatin1String("table");

    Output_files outputs(parser, {"results", "failed-config", "succeeded-config"});
    outputs.add_input(QStringLiteral("CONFIG"), pos.last());
    if (takes_file)
        outputs.add_input(QStringLiteral("FILE"), pos[1]);
    outputs.add_input(QStringLiteral("--resume"), parser.value(QStringLiteral("resume")));
    outputs.add_other_output(QStringLiteral("--journal"), parser.value(QStringLiteral("journal")));
    outputs.add_password_files(common);
    const bool to_stdout = parser.value(QStringLiteral("results")) == QLatin1String("-") ||
                           parser.value(QStringLiteral("failed-config")) == QLatin1String("-") ||
                           parser.value(QStringLiteral("succeeded-config")) == QLatin1String("-");
    Run_journal journal(parser);
    Config whole;
    std::unique_ptr<Config> shard_config;
    try {
        outputs.check();
        journal.check();
        load_configuration(pos.last(), common, whole);
        const QString no_devices = Campaign::check_devices(whole);
        if (!no_devices.isEmpty())
            throw Err(no_devices);
        campaign.apply_device_file_name(whole);
        if (takes_file)
            campaign.read_file();
        if (campaign.shard)
            shard_config = campaign.shard_of(whole);
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    // The run works on the shard's devices only; its outputs hold just those.
    Config& config = shard_config ? *shard_config : whole;
    if (safety.pilot.is_set() && !config.devices().empty()) {
        // A pilot that takes every device leaves nothing for its verdict to protect.
        const int64_t fleet = int64_t(config.devices().size());
        const int64_t wave = int64_t(choose_pilot(config, safety.pilot.of(fleet)).size());
        if (wave >= fleet)
            return usage_error(QCoreApplication::translate(
                                   "cli",
                                   "Пилотная волна (устройств: %1) не меньше всей кампании (устройств: "
                                   "%2): после неё не останется устройств, которые она защищает. "
                                   "Задайте --pilot меньше.")
                                   .arg(wave)
                                   .arg(fleet));
    }
    campaign.sensors = clone_list(config.request_info);
    const std::unique_ptr<Action> action = campaign.make_action();
    if (campaign.shard)
        print_err(QCoreApplication::translate("cli", "Часть %1/%2: устройств %3 из %4.")
                      .arg(campaign.shard->index)
                      .arg(campaign.shard->count)
                      .arg(config.devices().size())
                      .arg(whole.devices().size()));
    if (config.devices().empty()) {
        // An empty slice of a small configuration: nothing to do, and the outputs hold no device.
        outputs.write("results", [&](const QString& file) {
            const QList<QStringList> rows =
                results_rows(config, campaign.kind == Campaign_kind::collect ? &campaign.sensors : nullptr);
            write_output(file, table_format ? results_table(rows) : results_csv(rows));
        });
        outputs.write("failed-config", [&](const QString& file) { save_devices(file, config, common); });
        outputs.write("succeeded-config", [&](const QString& file) { save_devices(file, config, common); });
        return outputs.all_written() ? exit_ok : exit_usage;
    }

    // With --resume, only the devices that the journal has no success for.
    Config* run_config = &config;
    try {
        run_config = &journal.prepare(
            config, *action, takes_file ? pos[1] : QString(),
            campaign.shard ? QStringLiteral("%1/%2").arg(campaign.shard->index).arg(campaign.shard->count)
                           : QString());
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }

    Config& rc = *run_config;
    Engine engine(rc, *action);
    campaign.configure(engine);
    const int64_t retry_period_ms = engine.retry_period_ms();
    // The emergency stop and the journal hear of every outcome.
    Outcome_fanout sinks;
    std::unique_ptr<Stop_rule> stop_rule;
    if (safety.stop_enabled()) {
        stop_rule = std::make_unique<Stop_rule>(safety.stop_when_refused, safety.stop_after);
        stop_rule->set_engine(&engine);
        sinks.add(stop_rule.get());
    }
    sinks.add(journal.sink());
    journal.cancel_on_failure(engine);
    engine.set_outcome_sink(sinks.empty() ? nullptr : &sinks);
    const int total = int(rc.devices().size());
    std::vector<uint32_t> pilot;
    if (safety.pilot.is_set()) {
        const int64_t asked = safety.pilot.of(total);
        pilot = choose_pilot(rc, asked);
        if (int64_t(pilot.size()) > asked)
            print_err(QCoreApplication::translate("cli",
                                                  "Пилотная волна больше заданной: устройств %1 вместо "
                                                  "%2, потому что каждый сервер с устройствами даёт в "
                                                  "неё хотя бы одно устройство.")
                          .arg(pilot.size())
                          .arg(asked));
    }

    Signal_guard interrupt_guard;
    bool cancelled = false;
    // One run of the engine with the live figures; the pilot wave and the rest are two.
    auto run_engine = [&] {
        QEventLoop loop;
        QSocketNotifier interrupt(signal_pipe[0], QSocketNotifier::Read);
        QObject::connect(&interrupt, &QSocketNotifier::activated, &loop, [&] {
            char byte;
            [[maybe_unused]] const ssize_t got = read(signal_pipe[0], &byte, 1);
            if (!cancelled) {
                cancelled = true;
                print_err(QCoreApplication::translate(
                    "cli", "\nПрерываем... (повторное нажатие Ctrl+C завершит программу сразу)"));
                engine.user_cancel();
            }
        });
        // Results for standard output whose reader has gone (`| head` ended early) would be
        // lost: the run ends as Ctrl+C ends it, and the other outputs are written.
        QTimer stdout_watch;
        if (to_stdout) {
            QObject::connect(&stdout_watch, &QTimer::timeout, &loop, [&] {
                if (!cancelled && standard_output_closed()) {
                    cancelled = true;
                    print_err(QCoreApplication::translate(
                        "cli",
                        "\nСтандартный вывод закрыт: прерываем, остальные результаты будут записаны."));
                    engine.user_cancel();
                }
            });
            stdout_watch.start(200);
        }
        Progress_printer progress(engine, total);
        QTimer tick;
        tick.setInterval(progress.interval_ms());
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] { progress.print(); });
        QObject::connect(&engine, &QThread::finished, &loop, &QEventLoop::quit);
        engine.start();
        tick.start();
        loop.exec();
        engine.wait();
        engine.apply_outcomes();
        tick.stop();
        progress.print(true);
    };

    bool gate_failed = false; // the rest of the campaign does not run: the pilot's refusals were too many
    if (!pilot.empty()) {
        // The pilot: its devices only, one pass.
        engine.set_retry_period_ms(0);
        engine.set_selection(&pilot);
        run_engine();
        if (engine.error().isEmpty()) {
            const Pilot_verdict verdict = judge_pilot(rc, pilot, safety.pilot_max_refused);
            print_err(verdict.figures_text());
            if (!verdict.failures.isEmpty())
                print_err(verdict.breakdown_text().chopped(1)); // without its last line break
            print_err(verdict.verdict_text());
            gate_failed = !verdict.passed && !engine.is_cancelled();
            const bool go_on = verdict.passed && !engine.is_cancelled();
            const Pilot_followup next =
                after_pilot(rc, pilot, go_on, not_started_after_pilot(engine, verdict.passed));
            if (!next.rest.empty()) {
                engine.set_retry_period_ms(retry_period_ms);
                engine.set_selection(&next.rest);
                engine.prepare_rerun(next.rejoining);
                run_engine();
            }
        }
    } else if (!rc.devices().empty()) {
        run_engine();
    }
    if (engine.is_cancelled() && engine.error().isEmpty())
        // Done means done: a device cancelled or waiting for another pass is not among them.
        print_err(cancelled_heading(*action, engine.succeeded(), total));
    if (!engine.stop_reason().isEmpty())
        print_err(QCoreApplication::translate("cli", "Аварийная остановка кампании (%1).")
                      .arg(engine.stop_reason()));
    const bool journal_ok = journal.finish(journal_end(engine.is_cancelled() || !engine.error().isEmpty(),
                                                       gate_failed || !engine.stop_reason().isEmpty()));
    journal.merge(config);

    if (!engine.error().isEmpty()) {
        print_err(engine.error());
        return exit_usage;
    }
    const auto failed =
        config.reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) == 0; });
    const bool all_ok = failed->devices().empty();
    Cli_presenter presenter;
    action->show_results(presenter, int(config.devices().size() - failed->devices().size()),
                         all_ok ? nullptr : failed.get());
    for (const QString& line : Failure_breakdown(config).lines(config))
        print_err(line);
    outputs.write("results", [&](const QString& file) {
        const QList<QStringList> rows =
            results_rows(config, campaign.kind == Campaign_kind::collect ? &campaign.sensors : nullptr);
        write_output(file, table_format ? results_table(rows) : results_csv(rows));
    });
    outputs.write("failed-config", [&](const QString& file) { save_devices(file, *failed, common); });
    outputs.write("succeeded-config", [&](const QString& file) {
        save_devices(file,
                     *config.reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) != 0; }),
                     common);
    });
    if (!outputs.all_written() || !journal_ok)
        return exit_usage;
    if (gate_failed || !engine.stop_reason().isEmpty())
        return exit_stopped;
    // Standard output closed by its reader ends the run as Ctrl+C does, also when it is
    // found only once the results are written.
    return all_ok && !engine.is_cancelled() && !outputs.stdout_closed() ? exit_ok : exit_failed;
}
