/*
 * Implements the run subcommand, which applies one operation to every device of a configuration as
 * a campaign. Run_job works in a fixed order. parse() reads the positional arguments, an optional
 * plan file and every option into a Campaign, and save_plan() may end the run there. prepare()
 * checks paths, loads the configuration, cuts the shard and builds the Action and the
 * Campaign_run. run() spins a Qt event loop that draws live progress until the campaign finishes,
 * and report() prints the summary and writes the results, failed and succeeded outputs. A signal
 * pipe turns Ctrl+C into a cancel inside that loop.
 */
#include "cli/command_run.h"
#include "cli/fleet_session.h"

#include "app/clock_text.h"
#include "app/csv.h"
#include "app/duration.h"
#include "app/err.h"
#include "app/plural.h"
#include "app/prompts.h"
#include "app/time_text.h"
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
#include "operations/run_pace.h"
#include "operations/run_plan.h"
#include "operations/waves.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Ctrl+C (or SIGTERM, or SIGHUP from a closed terminal): the first cancels the run as
// the window's abort button does, the second ends the program at once.
int signal_pipe[2] = {-1, -1};
// Only on_signal touches this counter, and it is never reset. The second signal the process
// receives therefore ends it, however far apart the two signals arrive.
volatile sig_atomic_t signal_count = 0;

// Does only async-signal-safe work: an increment, _exit, and a one-byte write. The byte wakes the
// QSocketNotifier on signal_pipe[0] in Run_job::run(), which cancels the run from inside the event
// loop. The result of the write is not used.
void on_signal(int) {
    if (++signal_count >= 2)
        _exit(130);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &byte, 1);
}

// Scopes the handlers to one run. The constructor creates the pipe and installs on_signal for
// SIGINT, SIGTERM and SIGHUP, saving each previous action. The destructor puts those actions back
// and closes both ends of the pipe.
struct Signal_guard {
    struct sigaction old_int {};
    struct sigaction old_term {};
    struct sigaction old_hup {};
    Signal_guard() {
        // The pipe is made before any handler is installed, so a throw here leaves every signal
        // disposition as it was.
        if (pipe(signal_pipe) != 0)
            throw Err(QStringLiteral("pipe() failed"));
        // The value-initialised sigaction leaves sa_flags at zero, and the empty mask blocks no
        // extra signals while on_signal runs.
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int);
        sigaction(SIGTERM, &sa, &old_term);
        sigaction(SIGHUP, &sa, &old_hup);
    }
    // The old handlers are restored before the pipe is closed. Otherwise a late signal could reach
    // on_signal and write to a descriptor that has already been closed.
    ~Signal_guard() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        sigaction(SIGHUP, &old_hup, nullptr);
        close(signal_pipe[0]);
        close(signal_pipe[1]);
    }
};

// Shadows ::clock_text inside this file and fixes its hour mode to when_needed, so short times are
// shown without an hours field.
QString clock_text(qint64 seconds) {
    return ::clock_text(seconds, Clock_hours::when_needed);
}

// Live figures on standard error: one updating line on a terminal, otherwise a
// line every few seconds.
class Progress_printer {
public:
    // The clock starts at construction, so the elapsed time and the estimate of remaining time
    // both count from the printer's creation. run() makes a new printer for each engine run, which
    // restarts them.
    Progress_printer(const Engine& engine, int total)
        : e(engine)
        , total_devices(total)
        , tty(isatty(STDERR_FILENO) != 0) {
        clock.start();
    }
    // On a terminal the single line is redrawn four times a second. In a log or pipe, a new line
    // appears every five seconds.
    int interval_ms() const { return tty ? 250 : 5000; }

    // last = true ends the redrawn terminal line with a newline, so that the next message starts
    // on a fresh line instead of overwriting it.
    void print(bool last = false) {
        // Final outcomes only: a device waiting for another attempt is not done yet.
        const int done = e.succeeded() + e.failed() + e.skipped();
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
        if (e.skipped() > 0)
            line += QCoreApplication::translate("cli", ", пропущено %1").arg(e.skipped());
        // Whole seconds, truncated. The estimate below uses the exact milliseconds instead.
        const qint64 elapsed_s = clock.elapsed() / 1000;
        QString tail;
        // The tail is chosen in priority order: a hold until a start time, else the countdown to
        // the next retry, else a linear estimate. For the estimate, 100 devices done in 50000 ms
        // out of 1000 gives 50000 / 100 * 900 / 1000 = 450 s left. The estimate is skipped when
        // nothing is done, which avoids a division by zero, and when everything is done.
        if (const QDateTime held = e.held_until(); held.isValid())
            tail = QCoreApplication::translate("cli", "запуск устройств в %1, через %2")
                       .arg(local_date_time_text(held),
                            clock_text(std::max<qint64>(0, QDateTime::currentDateTime().secsTo(held))));
        else if (const auto next = e.next_try())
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
            // The bar fills in proportion to finished devices: 250 of 1000 gives 20 * 250 / 1000 =
            // 5 '#' marks. The product is computed in qint64 so that width * done cannot overflow,
            // and a total of 0 shows a full bar.
            const int filled = total_devices ? int(qint64(width) * done / total_devices) : width;
            const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
            // The leading \r returns the cursor to column 0, so each redraw overwrites the
            // previous line rather than scrolling.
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
            // Off a terminal each call prints one complete line, with elapsed time and done/total
            // first, so the lines read as a log.
            std::fprintf(stderr, "%s %d/%d: %s%s\n", clock_text(elapsed_s).toUtf8().constData(), done,
                         total_devices, line.toUtf8().constData(), tail.toUtf8().constData());
        }
        // Flushed at once so that the line appears even when stderr is buffered, which matters
        // because nothing else follows it until the next tick.
        std::fflush(stderr);
    }

private:
    const Engine& e;
    int total_devices;
    bool tty;
    QElapsedTimer clock;
};

// The figures of a verified upload while its trackers come back: one line each time.
void print_verification(const Verification& v) {
    print_err(QCoreApplication::translate("cli", "проверка версии: загружено %1, подтверждено %2, ожидают "
                                                 "подтверждения %3")
                  .arg(v.uploaded())
                  .arg(v.confirmed())
                  .arg(v.awaiting()));
}

// The command-line tool's way of showing an action's results: the summary the
// window would head its dialog with.
class Cli_presenter : public Result_presenter {
public:
    // A summary that is empty marks an upload, and plural_text picks one of three Russian plural
    // forms by succeeded. Whichever text results may still hold %1, which is then filled with
    // succeeded. For example, a summary "... %1 ..." with 42 successes prints "... 42 ...". The
    // failure warning follows.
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
    // Only the heading and the failure warning go to stderr. The collected values reach the user
    // through --results, whose rows carry one cell per sensor.
    void show_collected(const Param_list&, Config* failed) override {
        print_err(QCoreApplication::translate("CollectedInfoDialog", "Информация об устройствах"));
        report_failed(failed);
    }

private:
    // report() passes null when every device succeeded or was skipped, so the warning appears only
    // when there is a failure. Its count is the number of devices in the failed configuration.
    static void report_failed(Config* failed) {
        if (failed)
            print_err(
                QCoreApplication::translate("ActionCompleteDialog",
                                            "Внимание! Не все устройства были обработаны успешно, ошибок: %1")
                    .arg(failed->devices().size()));
    }
};

// The results' header: address, port, IMEI, ok or failed, the failure text, the class of the
// outcome (outcome_key), and for a collection one column per requested sensor.
QStringList results_header(const Param_list* params) {
    // These six fixed columns come first and the sensors follow. results_row and
    // append_results_line must emit their cells in exactly this order, or the CSV and the table
    // would shift under their headings.
    QStringList header{QStringLiteral("address"), QStringLiteral("port"),  QStringLiteral("imei"),
                       QStringLiteral("result"),  QStringLiteral("error"), QStringLiteral("class")};
    if (params)
        for (const auto& p : *params)
            header << p->name;
    return header;
}

// The cells of a collection's sensors for one device, as the window shows them.
QStringList sensor_cells(const Device& d, const Param_list& params) {
    // Yields exactly one cell per parameter. A device that did not succeed gets empty cells, as
    // does a successful one with fewer values than parameters, so every row is as wide as the
    // header. The sort key that format_value fills in is not used.
    QStringList cells;
    const bool ok = d.flags & Device::succeeded;
    const QVector<QByteArray> values = ok ? d.values.to_vector() : QVector<QByteArray>();
    for (size_t i = 0; i < params.size(); ++i) {
        QVariant sort;
        cells << (int(i) < values.size() ? params[i]->format_value(values[int(i)], sort) : QString());
    }
    return cells;
}

// One device's row under that header; a collection's values as the window shows them.
QStringList results_row(const Config& config, const Device& d, const Param_list* params) {
    // Precondition: d.server is an index into config.servers().
    const Server& s = config.servers()[d.server];
    const bool ok = d.flags & Device::succeeded;
    // Skipped applies only to a device that did not succeed. A device with the succeeded flag is
    // reported as ok whatever its outcome says.
    const bool skipped = !ok && d.outcome == Outcome::skipped;
    QStringList row{s.address,
                    QString::number(s.port),
                    imei_text(d.imei),
                    ok        ? QStringLiteral("ok")
                    : skipped ? QStringLiteral("skipped")
                              : QStringLiteral("failed"),
                    d.error, // a verified firmware's success says so ("version V confirmed")
                    outcome_key(d.outcome)};
    if (params)
        row << sensor_cells(d, *params);
    return row;
}

// Every row, the header first (the table's columns need them all before the first line).
QList<QStringList> results_rows(const Config& config, const Param_list* params) {
    // Holds every row in memory at once. Only --format table uses it, because results_table needs
    // every width before printing; the CSV path streams instead.
    QList<QStringList> rows{results_header(params)};
    for (const Device& d : config.devices())
        rows << results_row(config, d, params);
    return rows;
}

// results_row(config, d, params) as a CSV line, appended to `out`; `server_cells` are the
// device's server's address and port cells with their commas.
void append_results_line(QByteArray& out, const QByteArray& server_cells, const Device& d,
                         const Param_list* params) {
    // Must match results_row cell for cell. It appends bytes directly instead of building a
    // QStringList for each device. The IMEI digits and the outcome key are written unquoted, while
    // the error text and sensor cells pass through csv_append_field so that commas and quotes in
    // them are escaped.
    const bool ok = d.flags & Device::succeeded;
    const bool skipped = !ok && d.outcome == Outcome::skipped;
    out += server_cells;
    const Imei_digits imei(d.imei);
    out.append(imei.data(), imei.size());
    out += ok ? ",ok," : skipped ? ",skipped," : ",failed,";
    csv_append_field(out, d.error);
    out += ',';
    const QLatin1String key = outcome_key(d.outcome);
    out.append(key.data(), int(key.size()));
    if (params)
        for (const QString& cell : sensor_cells(d, *params)) {
            out += ',';
            csv_append_field(out, cell);
        }
    // Every record, including the last one, ends with CRLF.
    out += "\r\n";
}

// The results as CSV, handed to the sink a piece at a time: a million devices' rows are
// never in memory at once, and a row is written straight as bytes.
void results_csv(const Config& config, const Param_list* params, const Output_sink& sink) {
    // A piece is handed to the sink once it reaches 1 << 16 = 65536 bytes. The extra reserve
    // covers the row that crosses that mark: a piece at 65500 bytes plus a 100-byte row is flushed
    // at 65600 without growing the buffer.
    constexpr int piece_bytes = 1 << 16;
    QByteArray piece;
    piece.reserve(piece_bytes + 4096);
    piece += csv_line(results_header(params));
    // The quoted address, the port and both trailing commas are formatted once per server. Each of
    // that server's devices then reuses the same prefix through its d.server index.
    std::vector<QByteArray> server_cells;
    server_cells.reserve(config.servers().size());
    for (const Server& s : config.servers())
        server_cells.push_back(csv_field(s.address) + ',' + QByteArray::number(s.port) + ',');
    for (const Device& d : config.devices()) {
        append_results_line(piece, server_cells[d.server], d, params);
        if (piece.size() >= piece_bytes) {
            sink(piece);
            piece.resize(0);
        }
    }
    // Always called, even when the piece holds only the header or is empty after an exact flush. A
    // configuration with no devices therefore still gets its header line.
    sink(piece);
}

// The same rows for a person: columns padded to their widest cell, two blanks
// between them, an empty cell as "-" so that no column seems to shift; control characters
// escaped, so that a name or value from a device cannot break a line or reach the terminal.
QByteArray results_table(const QList<QStringList>& rows) {
    // First pass: each column becomes as wide as its widest escaped cell, and at least 1 wide for
    // the "-" placeholder. widths grows to the longest row, so rows of different lengths are all
    // covered.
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
            // Widths are measured and cells are printed from the same escaped text, so an escape
            // that lengthens a cell, such as a control character made visible, still lines up.
            const QString cell = control_escaped(row[c]);
            line += (cell.isEmpty() ? QStringLiteral("-") : cell).leftJustified(widths[c]);
            if (c + 1 < row.size())
                line += QStringLiteral("  ");
        }
        // The last column's padding is trimmed, so no printed line ends in blanks.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line.toUtf8() + '\n';
    }
    return out;
}

// The campaign's settings as this tool names them: by their options.
QString option_text(const QCommandLineOption& option) {
    // Uses the option's first name, for example --retry-minutes. given(), value() and save_plan()
    // match plan keys by the same first name, so renaming an option also changes its plan key.
    return QStringLiteral("--") + option.names().constFirst();
}

// The options of `run`, each declared once: the parser, the help and the checks use these.
struct Run_options {
    QCommandLineOption device_name{
        QStringLiteral("device-name"),
        QCoreApplication::translate("cli", "Имя файла на устройстве (для upload)."), QStringLiteral("NAME")};
    // A flag with no value. parse() hands it to campaign.confirm through Yes_option, and without
    // it the destructive operations are refused.
    QCommandLineOption yes{
        QStringLiteral("yes"),
        QCoreApplication::translate("cli", "Подтвердить clear-black-box или factory-reset.")};
    // --retry-minutes, --retry-hours and --attempts are stored by parse() without a range check,
    // with -1 for a non-number. Campaign::check then receives their names through names().
    QCommandLineOption retry_minutes{
        QStringLiteral("retry-minutes"),
        QCoreApplication::translate(
            "cli", "Повторять неудачные устройства с периодом N минут (1..60), по одной попытке."),
        QStringLiteral("N")};
    QCommandLineOption retry_hours{
        QStringLiteral("retry-hours"),
        QCoreApplication::translate("cli", "Повторять неудачные устройства с периодом N часов (1..60)."),
        QStringLiteral("N")};
    QCommandLineOption attempts{
        QStringLiteral("attempts"),
        QCoreApplication::translate("cli",
                                    "Попыток за период при --retry-hours (1..10, с интервалом 1 минута)."),
        QStringLiteral("K")};
    QCommandLineOption simultaneously{
        QStringLiteral("simultaneously"),
        QCoreApplication::translate(
            "cli", "Сколько устройств обслуживать одновременно (вместо значения из конфигурации)."),
        QStringLiteral("N")};
    // Several of --results, --failed-config and --succeeded-config may be "-". Any of them makes
    // to_stdout true, which starts the closed-output watch in run().
    QCommandLineOption results{
        QStringLiteral("results"),
        QCoreApplication::translate(
            "cli", "Записать результаты по устройствам в CSV-файл (\"-\" - на стандартный вывод)."),
        QStringLiteral("FILE")};
    // Only csv and table are accepted, and parse() checks this. An unset option reads as empty and
    // gives CSV.
    QCommandLineOption format{QStringLiteral("format"),
                              QCoreApplication::translate("cli",
                                                          "Вид результатов: csv (по умолчанию) или table "
                                                          "(выровненная таблица для чтения)."),
                              QStringLiteral("FORMAT")};
    // parse_amount reads the count or percentage. prepare() then rejects a pilot that would take
    // the whole run.
    QCommandLineOption pilot{
        QStringLiteral("pilot"),
        QCoreApplication::translate("cli", "Сначала пилотная волна из N устройств или P% устройств (поровну "
                                           "с каждого сервера, одна попытка); кампания продолжается, только "
                                           "если доля отказов в ней не выше --pilot-max-refused."),
        QStringLiteral("N|P%")};
    QCommandLineOption pilot_max_refused{
        QStringLiteral("pilot-max-refused"),
        QCoreApplication::translate(
            "cli", "Допустимая доля отказов среди достигнутых устройств пилотной волны (0% по умолчанию)."),
        QStringLiteral("P%")};
    // The share is read with a 0..99 range, unlike the pilot's 0..100. --after decides how many
    // finished devices must exist before the share is looked at.
    QCommandLineOption stop_when_refused{
        QStringLiteral("stop-when-refused"),
        QCoreApplication::translate("cli", "Аварийная остановка: когда доля отказов выше P% (считая от "
                                           "--after N устройств с отказом или успехом)."),
        QStringLiteral("P%")};
    QCommandLineOption after{
        QStringLiteral("after"),
        QCoreApplication::translate("cli",
                                    "Аварийная остановка действует после N устройств с отказом или успехом."),
        QStringLiteral("N")};
    QCommandLineOption max_per_minute{
        QStringLiteral("max-per-minute"),
        QCoreApplication::translate("cli", "Начинать не более N устройств в минуту, равномерно (1..60000)."),
        QStringLiteral("N")};
    QCommandLineOption ramp{QStringLiteral("ramp"),
                            QCoreApplication::translate(
                                "cli", "Нарастающая скорость: сначала START устройств в минуту, после каждых "
                                       "EVERY успешных скорость умножается на FACTOR (не выше "
                                       "--max-per-minute)."),
                            QStringLiteral("START,FACTOR,EVERY")};
    QCommandLineOption start_at{
        QStringLiteral("start-at"),
        QCoreApplication::translate("cli", "Начать не раньше этого местного времени (до него идёт отсчёт)."),
        QStringLiteral("\"YYYY-MM-DD HH:MM\"")};
    QCommandLineOption window{
        QStringLiteral("window"),
        QCoreApplication::translate("cli", "Ежедневное окно (местное время, может переходить через полночь): "
                                           "вне его устройства не начинаются, начатые завершаются."),
        QStringLiteral("HH:MM-HH:MM")};
    QCommandLineOption end_at{
        QStringLiteral("end-at"),
        QCoreApplication::translate("cli", "В это местное время кампания останавливается, как при отмене "
                                           "(код возврата 3)."),
        QStringLiteral("\"YYYY-MM-DD HH:MM\"")};
    QCommandLineOption retry_refused{
        QStringLiteral("retry-refused"),
        QCoreApplication::translate("cli", "Повторять ли устройства, ответившие отказом (yes по умолчанию); "
                                           "no: повторяются только недоступные."),
        QStringLiteral("yes|no")};
    QCommandLineOption max_attempts{
        QStringLiteral("max-attempts"),
        QCoreApplication::translate("cli", "Не больше N попыток на устройство за всю кампанию (1..1000)."),
        QStringLiteral("N")};
    QCommandLineOption waves{
        QStringLiteral("waves"),
        QCoreApplication::translate(
            "cli", "Волны: нарастающие доли или числа устройств через запятую (например, 1%,10%,50%,100%). "
                   "Устройства волны берутся с каждого сервера пропорционально, по хешу сервера и IMEI с "
                   "зерном --seed; после каждой волны, кроме последней, - проверка --wave-max-refused."),
        QStringLiteral("LIST")};
    QCommandLineOption wave_max_refused{
        QStringLiteral("wave-max-refused"),
        QCoreApplication::translate(
            "cli", "Допустимая доля отказов среди достигнутых устройств волны (0% по умолчанию); иначе "
                   "кампания останавливается после волны (код 3)."),
        QStringLiteral("P%")};
    QCommandLineOption wave_pause{
        QStringLiteral("wave-pause"),
        QCoreApplication::translate("cli",
                                    "Пауза между волнами: число с единицей s, m или h (например, 15m)."),
        QStringLiteral("DURATION")};
    // parse_waves reads this as an unsigned 64-bit value and then bounds it to 32 bits. Without
    // it, save_plan() draws a seed and the wave summary in prepare() prints the one in use.
    QCommandLineOption seed{
        QStringLiteral("seed"),
        QCoreApplication::translate("cli",
                                    "Зерно выбора устройств волн (0..4294967295): то же зерно - те же волны. "
                                    "Без него зерно выбирается случайно и выводится."),
        QStringLiteral("N")};
    // --plan and --save-plan are always read straight from the parser and have no plan key, so a
    // plan can neither point to another plan nor ask to save one.
    QCommandLineOption plan{
        QStringLiteral("plan"),
        QCoreApplication::translate("cli", "Взять настройки кампании из файла плана (параметры в командной "
                                           "строке имеют приоритет); OPERATION и FILE тогда можно не "
                                           "указывать."),
        QStringLiteral("FILE")};
    QCommandLineOption save_plan{
        QStringLiteral("save-plan"),
        QCoreApplication::translate("cli", "Записать настройки кампании в файл плана (JSON) и завершить "
                                           "работу, не обращаясь к устройствам."),
        QStringLiteral("FILE")};
    QCommandLineOption failed_config{
        QStringLiteral("failed-config"),
        QCoreApplication::translate("cli", "Сохранить неудачные устройства как конфигурацию."),
        QStringLiteral("FILE")};
    QCommandLineOption succeeded_config{
        QStringLiteral("succeeded-config"),
        QCoreApplication::translate("cli", "Сохранить успешные устройства как конфигурацию."),
        QStringLiteral("FILE")};
    QCommandLineOption target_version{
        QStringLiteral("target-version"),
        QCoreApplication::translate("cli", "Закачка: сначала прочитать версию основной прошивки (датчик 2); "
                                           "устройству, на котором уже эта версия, файл не посылать."),
        QStringLiteral("V")};
    QCommandLineOption models{
        QStringLiteral("models"),
        QCoreApplication::translate("cli", "Закачка: сначала прочитать модель (датчик 1); устройству другой "
                                           "модели файл не посылать."),
        QStringLiteral("CODE[,CODE...]")};
    QCommandLineOption verify{
        QStringLiteral("verify"),
        QCoreApplication::translate("cli",
                                    "Закачка с --target-version: проверить каждое устройство, принявшее "
                                    "файл, пока оно не вернётся с этой версией (иначе класс unverified).")};
    QCommandLineOption verify_after{
        QStringLiteral("verify-after"),
        QCoreApplication::translate("cli", "Первая проверка через этот срок после закачки и далее с тем же "
                                           "интервалом (по умолчанию 2m)."),
        QStringLiteral("DURATION")};
    QCommandLineOption verify_within{
        QStringLiteral("verify-within"),
        QCoreApplication::translate("cli", "Сколько ждать возвращения устройства после закачки (по умолчанию "
                                           "30m); DURATION - число с s, m или h."),
        QStringLiteral("DURATION")};
    QCommandLineOption shard{QStringLiteral("shard"),
                             QCoreApplication::translate(
                                 "cli", "Выполнить только K-ю из N частей устройств конфигурации. Устройство "
                                        "всегда попадает в одну и ту же часть (по IMEI и адресу сервера), "
                                        "так что N частей вместе дают каждое устройство ровно один раз."),
                             QStringLiteral("K/N")};

    // In the order of the help.
    std::vector<const QCommandLineOption*> all() const {
        // Command_run::describe adds exactly these options to the parser, and save_plan() writes
        // only options found here. An option left out of this list is therefore unknown on the
        // command line and never saved.
        return {&device_name,
                &yes,
                &retry_minutes,
                &retry_hours,
                &attempts,
                &simultaneously,
                &results,
                &format,
                &pilot,
                &pilot_max_refused,
                &stop_when_refused,
                &after,
                &max_per_minute,
                &ramp,
                &start_at,
                &window,
                &end_at,
                &retry_refused,
                &max_attempts,
                &waves,
                &wave_max_refused,
                &wave_pause,
                &seed,
                &plan,
                &save_plan,
                &failed_config,
                &succeeded_config,
                &shard,
                &target_version,
                &models,
                &verify,
                &verify_after,
                &verify_within};
    }
    // The campaign's settings as this tool names them: by their options.
    Campaign_names names() const {
        // Each field is the --name of an option, for Campaign::check to use. upload_other is the
        // plain word upload rather than an option.
        Campaign_names n;
        n.retry_minutes = option_text(retry_minutes);
        n.retry_hours = option_text(retry_hours);
        n.attempts = option_text(attempts);
        n.simultaneously = option_text(simultaneously);
        n.shard = option_text(shard);
        n.device_name = option_text(device_name);
        n.upload_other = QStringLiteral("upload");
        n.target_version = option_text(target_version);
        n.models = option_text(models);
        n.verify = option_text(verify);
        n.verify_after = option_text(verify_after);
        n.verify_within = option_text(verify_within);
        return n;
    }
};

// A function-local static is built on its first call rather than at program start. The translate
// calls in its initialisers therefore run only when an option is first needed, and every caller
// shares the one instance.
const Run_options& run_options() {
    static const Run_options options;
    return options;
}

// Answers each confirmation with the --yes flag. Without --yes it prints the question and answers
// no, and parse() then reports that --yes is required. The button texts are not used.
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

// What a campaign asks the command line: the pilot's verdict decides by itself, a resumed
// journal is told of on standard error.
class Cli_questions : public Campaign_questions {
public:
    // The verdict decides alone, with no prompt. The figures, the breakdown when there are
    // failures, and the verdict text are printed, and passed is returned. The second argument is
    // not used.
    bool continue_after_pilot(const Pilot_verdict& verdict, bool) override {
        print_err(verdict.figures_text());
        if (!verdict.failures.isEmpty())
            print_err(verdict.breakdown_text().chopped(1)); // without its last line break
        print_err(verdict.verdict_text());
        return verdict.passed;
    }
    void resuming(const QString& path, const Journal_contents& contents, int done, int total) override {
        Run_journal::print_resuming(path, contents, done, total);
    }
    void error(const QString& text) override { print_err(text); }
};

// One `run`: parse → prepare → run → report. parse() and prepare() give the exit code when
// the run ends before it starts.
class Run_job {
public:
    // o refers to the shared Run_options, and journal reads its own options from the same parser.
    // The remaining state is filled in by parse() and prepare().
    Run_job(const QCommandLineParser& parser, const Common_options& common, const QString& usage)
        : parser(parser)
        , common(common)
        , usage(usage)
        , o(run_options())
        , journal(parser) {}

    std::optional<int> parse();
    std::optional<int> prepare();
    void run();
    int report();

private:
    // Prints the message and the usage line and returns exit_usage, so a check can end with a
    // single return usage_error(...).
    int usage_error(const QString& text) const {
        print_err(text);
        print_err(usage);
        return exit_usage;
    }
    // A campaign setting: the command line's, or the plan file's when the line has none.
    bool given(const QCommandLineOption& option) const {
        // A plan value is consulted only when the command line lacks the option. An option without
        // a plan key (key_of_option returns null) can come only from the command line.
        if (parser.isSet(option))
            return true;
        const Run_plan::Key* key = Run_plan::key_of_option(option.names().constFirst());
        return key && plan.has(QLatin1String(key->key));
    }
    // Same precedence as given(). An option that is unset and has no plan key gives an empty
    // string.
    QString value(const QCommandLineOption& option) const {
        if (parser.isSet(option))
            return parser.value(option);
        const Run_plan::Key* key = Run_plan::key_of_option(option.names().constFirst());
        return key ? plan.value(QLatin1String(key->key)) : QString();
    }
    // The option as given; a value that is not a number is out of every range.
    std::optional<int> number(const QCommandLineOption& option) const {
        // Examples: --after x gives -1, which the 1..N check in parse_safety rejects. An option
        // that is never given gives nullopt, which leaves its default in place. An explicit 0
        // stays 0.
        if (!given(option))
            return std::nullopt;
        bool ok = false;
        const int n = value(option).toInt(&ok);
        return ok ? n : -1;
    }
    // Returns the wave sizes, gate, pause and seed, or the first wrong one's message.
    Err_or<Wave_plan> parse_waves() const;
    // The safety settings of the options, or the message of the first one out of its range.
    Err_or<Campaign_safety> parse_safety() const;
    // The rate ramp, the time plan and the retries by failure, or the first wrong one's message.
    Err_or<Run_pace> parse_pace() const;
    // Writes the outputs asked for; false when one could not be written.
    // succeeded null: the run's succeeded devices, copied only when their file is asked for.
    bool write_outputs(Config& failed, Config* succeeded);

    const QCommandLineParser& parser;
    const Common_options& common;
    QString usage;
    const Run_options& o;
    Run_journal journal;
    // The positional arguments as given. pos.last() is always the configuration file, whether one,
    // two or three arguments were passed.
    QStringList pos;
    Campaign campaign;
    bool table_format = false;
    std::unique_ptr<Output_files> outputs;
    // True when any output is "-". It starts the timer in run() that cancels the campaign once
    // standard output is closed.
    bool to_stdout = false;
    // whole is the full configuration and shard_config its slice under --shard. config points into
    // one of them, so both must live as long as config is used.
    Config whole;
    std::unique_ptr<Config> shard_config;
    Config* config = nullptr; // the run's devices: the shard's, or all
    std::unique_ptr<Action> action;
    Cli_questions questions;
    std::unique_ptr<Campaign_run> campaign_run;
    // The number of devices in the run's own configuration after Campaign_run::prepare(). Progress
    // lines and the cancelled heading use it.
    int total = 0;
    // Empty unless --plan was given. given() and value() fall back to it for every option that has
    // a plan key.
    Run_plan plan;

public:
    // Read from the parser only. parse() waives the shard seed rule while saving, because
    // save_plan() draws a seed when none is given.
    bool saving_plan() const { return parser.isSet(o.save_plan); }
    // --save-plan: the settings in force into the plan file.
    int save_plan();
};

// Each option is checked in turn and the first out-of-range one returns its message. Options that
// are not given leave the Campaign_safety defaults, with 0 for stop_after and max_per_minute.
Err_or<Campaign_safety> Run_job::parse_safety() const {
    Campaign_safety safety;
    if (given(o.pilot)) {
        const Err_or<Campaign_safety::Amount> pilot = Campaign_safety::parse_amount(value(o.pilot));
        if (!pilot)
            return Err_or<Campaign_safety>::failure(pilot.error());
        safety.pilot = *pilot;
    }
    if (given(o.pilot_max_refused)) {
        // The flag is recorded before the value is parsed, so a given 0% can be told apart from
        // the default. A parse failure discards the whole struct anyway.
        safety.pilot_max_refused_set = true;
        const Err_or<int> share = Campaign_safety::parse_percent(
            value(o.pilot_max_refused), Campaign_safety::pilot_max_refused_name(), 0, 100);
        if (!share)
            return Err_or<Campaign_safety>::failure(share.error());
        safety.pilot_max_refused = *share;
    }
    if (given(o.stop_when_refused)) {
        const Err_or<int> share = Campaign_safety::parse_percent(value(o.stop_when_refused),
                                                                 Campaign_safety::stop_share_name(), 0, 99);
        if (!share)
            return Err_or<Campaign_safety>::failure(share.error());
        safety.stop_when_refused = *share;
    }
    // --after 0 and non-numbers (-1) are rejected. An absent option gives stop_after 0.
    const std::optional<int> after = number(o.after);
    if (after && (*after < 1 || *after > int(Campaign_safety::max_devices)))
        return Err_or<Campaign_safety>::failure(Campaign_safety::stop_after_text());
    safety.stop_after = after.value_or(0);
    // The rate must be in 1..Campaign_safety::max_rate. An absent option gives 0.
    const std::optional<int> rate = number(o.max_per_minute);
    if (rate && (*rate < 1 || *rate > Campaign_safety::max_rate))
        return Err_or<Campaign_safety>::failure(Campaign_safety::rate_text());
    safety.max_per_minute = rate.value_or(0);
    return safety;
}

Err_or<Run_pace> Run_job::parse_pace() const {
    Run_pace pace;
    // Builds "Option %1 takes %2", so each check below only supplies the accepted form.
    auto wrong = [](const QCommandLineOption& option, const QString& form) {
        return Err_or<Run_pace>::failure(
            QCoreApplication::translate("cli", "Параметр %1 принимает %2.").arg(option_text(option), form));
    };
    if (given(o.ramp)) {
        const std::optional<Rate_ramp> ramp = Rate_ramp::parse(value(o.ramp));
        if (!ramp)
            return wrong(o.ramp,
                         QCoreApplication::translate(
                             "cli", "START,FACTOR,EVERY: START от 1 до 60000 устройств в минуту, "
                                    "FACTOR от 1 до 100 (например, 2 или 1.5), EVERY от 1 до 999999"));
        pace.ramp = *ramp;
    }
    const QString date_time_form = QCoreApplication::translate(
        "cli", "местные дату и время \"YYYY-MM-DD HH:MM\", существующие в этот день");
    // start_at and end_at share one loop, and each writes through a pointer into pace.times. A
    // text that names no existing local time that day fails parse_local_date_time and is rejected.
    for (const auto& [option, field] :
         {std::pair{&o.start_at, &pace.times.start_at}, {&o.end_at, &pace.times.end_at}}) {
        if (!given(*option))
            continue;
        const std::optional<QDateTime> when = parse_local_date_time(value(*option));
        if (!when)
            return wrong(*option, date_time_form);
        *field = *when;
    }
    if (given(o.window)) {
        // Daily_window::parse returns an empty optional on bad input, and that empty value doubles
        // as the error check.
        pace.times.window = Daily_window::parse(value(o.window));
        if (!pace.times.window)
            return wrong(o.window,
                         QCoreApplication::translate(
                             "cli", "HH:MM-HH:MM (начало и конец окна различны, например 22:00-06:00)"));
    }
    if (given(o.retry_refused)) {
        const QString answer = value(o.retry_refused);
        // Only the exact words yes and no are accepted, so "Yes" or "1" is rejected.
        if (answer != QLatin1String("yes") && answer != QLatin1String("no"))
            return wrong(o.retry_refused, QStringLiteral("yes | no"));
        pace.retry_refused = answer == QLatin1String("yes");
    }
    // The same pattern as --after: -1 for a non-number fails the 1..max_attempts_limit check, and
    // absence gives 0.
    const std::optional<int> attempts = number(o.max_attempts);
    if (attempts && (*attempts < 1 || *attempts > Run_pace::max_attempts_limit))
        return wrong(o.max_attempts, QStringLiteral("1..%1").arg(Run_pace::max_attempts_limit));
    pace.max_attempts = attempts.value_or(0);
    return pace;
}

std::optional<int> Run_job::parse() {
    pos = parser.positionalArguments();
    // The plan is read first because given() and value() consult it for every option parsed below.
    // An unreadable plan stops with exit_usage.
    if (parser.isSet(o.plan)) {
        try {
            plan = Run_plan::read(parser.value(o.plan));
        } catch (const Err& e) {
            print_err(e.message());
            return exit_usage;
        }
    }
    // With a plan, OPERATION [FILE] may come from it: then CONFIG is the only argument.
    const QString op_key = pos.size() >= 2 ? pos[0] : plan.value(QStringLiteral("operation"));
    if (op_key.isEmpty())
        return usage_error(QCoreApplication::translate("cli", "Неправильное количество аргументов."));
    const Operation* op = operation_by_cli_key(op_key);
    if (!op)
        return usage_error(QCoreApplication::translate("cli", "Неизвестная операция «%1».").arg(op_key));
    campaign.kind = op->kind;
    campaign.command = op->code;
    const bool takes_file = campaign.is_upload();
    // An upload takes its file from the plan only when the command line gives at most OPERATION
    // and CONFIG. A third argument always wins over the plan.
    const bool file_from_plan = takes_file && pos.size() <= 2 && plan.has(QStringLiteral("file"));
    // Expected count: 3 for an upload whose file is not in the plan; otherwise 1 when only CONFIG
    // was given, else 2. For example, "run restart cfg" passes with 2 == 2, while "run
    // upload-firmware cfg" without a plan file fails with 2 != 3.
    if (pos.size() != (takes_file && !file_from_plan ? 3 : pos.size() == 1 ? 1 : 2))
        return usage_error(
            takes_file ? QCoreApplication::translate(
                             "cli", "Операции «%1» нужны файл для закачки и файл конфигурации.")
                             .arg(op_key)
                       : QCoreApplication::translate("cli", "Операции «%1» нужен только файл конфигурации.")
                             .arg(op_key));
    if (takes_file)
        campaign.file = file_from_plan ? plan.value(QStringLiteral("file")) : pos[1];
    Yes_option yes(parser.isSet(o.yes));
    // Runs before the other options are parsed, so a destructive operation without --yes is
    // reported before any other error.
    if (!campaign.confirm(yes))
        return usage_error(
            QCoreApplication::translate("cli", "Эта команда выполняется только с параметром --yes."));
    // Stored without range checks, with -1 for non-numbers. campaign.check below judges the
    // ranges.
    campaign.schedule.minutes = number(o.retry_minutes);
    campaign.schedule.hours = number(o.retry_hours);
    campaign.schedule.attempts = number(o.attempts);
    campaign.simultaneously = number(o.simultaneously);
    if (given(o.device_name))
        campaign.device_name = value(o.device_name);
    if (given(o.shard)) {
        Campaign_shard shard;
        // A shard text that does not parse becomes {0, 0} but is still set, so the check below
        // knows a shard was asked for.
        if (!Campaign_shard::parse(value(o.shard), shard))
            shard = {0, 0};
        campaign.shard = shard;
    }
    if (given(o.target_version)) {
        campaign.upload_check.target_version = value(o.target_version);
        // "--target-version" with an empty value, from the line or the plan, is refused here
        // rather than meaning "no target".
        if (campaign.upload_check.target_version.isEmpty())
            return usage_error(QCoreApplication::translate("cli", "Параметру %1 нужна версия.")
                                   .arg(option_text(o.target_version)));
    }
    if (given(o.models) && !Upload_check::parse_models(value(o.models), campaign.upload_check.models))
        return usage_error(QCoreApplication::translate("cli",
                                                       "Параметр %1 принимает коды моделей от 0 до 255 "
                                                       "через запятую.")
                               .arg(option_text(o.models)));
    // A plan holds the flag as "verify": "yes".
    campaign.verify.enabled = parser.isSet(o.verify) || value(o.verify) == QLatin1String("yes");
    // --verify-after and --verify-within each need --verify and a duration. For example,
    // "--verify-within 30m" without --verify is a usage error, and so is "--verify-after 2x".
    for (const auto& [option, ms] :
         {std::pair<const QCommandLineOption*, int64_t*>{&o.verify_after, &campaign.verify.after_ms},
          {&o.verify_within, &campaign.verify.within_ms}}) {
        if (!given(*option))
            continue;
        if (!campaign.verify.enabled)
            return usage_error(QCoreApplication::translate("cli", "Параметр %1 используется только с %2.")
                                   .arg(option_text(*option), option_text(o.verify)));
        if (!Verify_settings::parse_duration(value(*option), *ms))
            return usage_error(QCoreApplication::translate(
                                   "cli",
                                   "Параметр %1 принимает срок: целое число и s, m или h (например, 90s, "
                                   "2m, 1h).")
                                   .arg(option_text(*option)));
    }
    // Safety, pace and waves are parsed in that order, and the first failure's message ends the
    // run.
    const Err_or<Campaign_safety> safety = parse_safety();
    if (!safety)
        return usage_error(safety.error());
    campaign.safety = *safety;
    const Err_or<Run_pace> pace = parse_pace();
    if (!pace)
        return usage_error(pace.error());
    campaign.pace = *pace;
    const Err_or<Wave_plan> parsed_waves = parse_waves();
    if (!parsed_waves)
        return usage_error(parsed_waves.error());
    const Wave_plan* waves = &*parsed_waves;
    // A resumed run in waves keeps its journal's members; a gate or a pause given goes over
    // the recorded one, with or without --waves.
    const bool resume_gate = parser.isSet(Run_journal::resume_option()) && !waves->is_set();
    // With --resume and no --waves, the campaign is checked with no waves at all.
    campaign.waves = resume_gate ? Wave_plan() : *waves;
    const Err_or<void> valid = campaign.check(o.names());
    if (!valid)
        return usage_error(valid.error());
    // Copied after check(), so only the gate share, the pause and their _set flags from the
    // command line or plan are laid over the waves that the journal keeps.
    if (resume_gate) {
        campaign.waves.max_refused = waves->max_refused;
        campaign.waves.max_refused_set = waves->max_refused_set;
        campaign.waves.pause_s = waves->pause_s;
        campaign.waves.pause_set = waves->pause_set;
    }
    // Each machine would draw a seed of its own and pick other waves than the rest.
    if (campaign.shard && campaign.waves.is_set() && !campaign.waves.seed_set && !saving_plan())
        return usage_error(QCoreApplication::translate(
            "cli", "Волны частей (--shard) совпадают только при одном зерне: задайте --seed (или план с "
                   "ним) одинаково на всех машинах."));
    // The format is always read from the parser and never from a plan. An unset option is empty,
    // which means CSV.
    const QString format = parser.value(o.format);
    if (parser.isSet(o.format) && format != QLatin1String("csv") && format != QLatin1String("table"))
        return usage_error(QCoreApplication::translate("cli", "Параметр --format принимает csv или table."));
    table_format = format == QLatin1String("table");
    return std::nullopt;
}

Err_or<Wave_plan> Run_job::parse_waves() const {
    Wave_plan w;
    if (given(o.waves)) {
        // An unparsable list returns the parser's own message.
        const auto sizes = Wave_plan::parse_sizes(value(o.waves));
        if (!sizes)
            return Err_or<Wave_plan>::failure(sizes.error());
        w.sizes = *sizes;
    }
    if (given(o.wave_max_refused)) {
        w.max_refused_set = true;
        // max_refused_set distinguishes a given 0% from the default 0%, so a resumed run can
        // override the recorded gate.
        const Err_or<int> share =
            Campaign_safety::parse_percent(value(o.wave_max_refused), Wave_plan::max_refused_name(), 0, 100);
        if (!share)
            return Err_or<Wave_plan>::failure(share.error());
        w.max_refused = *share;
    }
    if (given(o.wave_pause)) {
        w.pause_set = true;
        const std::optional<qint64> pause = parse_duration(value(o.wave_pause));
        if (!pause)
            return Err_or<Wave_plan>::failure(
                QCoreApplication::translate("cli", "Параметр %1 принимает число с единицей s, m или h "
                                                   "(например, 90s, 15m, 2h).")
                    .arg(option_text(o.wave_pause)));
        w.pause_s = *pause;
    }
    if (given(o.seed)) {
        w.seed_set = true;
        bool ok = false;
        const qulonglong seed = value(o.seed).toULongLong(&ok);
        // toULongLong catches non-numbers and negatives, and the cap keeps 32 bits: "4294967295"
        // fits uint32_t, while "4294967296" is refused.
        if (!ok || seed > 0xffffffffULL)
            return Err_or<Wave_plan>::failure(
                QCoreApplication::translate("cli", "Параметр %1 принимает целое число от 0 до 4294967295.")
                    .arg(option_text(o.seed)));
        w.seed = uint32_t(seed);
    }
    return w;
}

int Run_job::save_plan() {
    Run_plan out;
    out.set(QStringLiteral("version"), QStringLiteral("1"));
    // campaign.kind and command came from a found operation in parse(), so this lookup is expected
    // to succeed.
    out.set(QStringLiteral("operation"),
            QLatin1String(find_operation(campaign.kind, campaign.command)->cli_key));
    if (campaign.is_upload())
        out.set(QStringLiteral("file"), QFileInfo(campaign.file).absoluteFilePath());
    // For each plan key tied to an option, that option is written when it is given, whether from
    // the line or an earlier plan. A --verify flag set on the line is saved as "yes", the form
    // parse() reads back. Keys with an empty option name are skipped.
    for (const Run_plan::Key& key : Run_plan::keys())
        for (const QCommandLineOption* option : o.all())
            if (*key.option && option->names().constFirst() == QLatin1String(key.option) && given(*option))
                out.set(QLatin1String(key.key), option == &o.verify && parser.isSet(o.verify)
                                                    ? QStringLiteral("yes")
                                                    : value(*option));
    // A plan repeats its waves: the seed is drawn now when none was given.
    if (campaign.waves.is_set() && !campaign.waves.seed_set)
        out.set(QStringLiteral("seed"), QString::number(QRandomGenerator::global()->generate()));
    try {
        out.write(parser.value(o.save_plan));
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    print_err(
        QCoreApplication::translate("cli", "План кампании записан в «%1».").arg(parser.value(o.save_plan)));
    return exit_ok;
}

std::optional<int> Run_job::prepare() {
    const bool takes_file = campaign.is_upload();
    // No option names are fixed here. Each output is registered below with its display name.
    outputs = std::make_unique<Output_files>(parser, std::initializer_list<const char*>{});
    for (const QCommandLineOption* output : {&o.results, &o.failed_config, &o.succeeded_config})
        if (parser.isSet(*output)) {
            outputs->add_output(option_text(*output), parser.value(*output));
            to_stdout = to_stdout || parser.value(*output) == QLatin1String("-");
        }
    // Inputs, outputs, journal paths and password files are all registered before check(), so that
    // check() can judge them together before any file is touched.
    outputs->add_input(QStringLiteral("CONFIG"), pos.last());
    if (takes_file)
        outputs->add_input(QStringLiteral("FILE"), campaign.file);
    outputs->add_input(option_text(Run_journal::resume_option()), journal.resume_path());
    outputs->add_other_output(option_text(Run_journal::journal_option()), journal.new_path());
    outputs->add_password_files(common);
    // Order: path checks, journal, configuration load, device check, device file name, upload
    // file, shard. Any Err stops with exit_usage before the campaign is built.
    try {
        outputs->check();
        journal.check();
        load_configuration(pos.last(), common, whole);
        const Err_or<void> any = Campaign::check_devices(whole);
        if (!any)
            throw Err(any.error());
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
    config = shard_config ? shard_config.get() : &whole;
    const Campaign_safety& safety = campaign.safety;
    // A pilot that would cover the whole run is refused. For example, --pilot 100% of 10 devices
    // picks 10, and 10 >= 10 stops here. The pilot is computed on the shard's devices, the same
    // set the run uses.
    if (safety.pilot.is_set() && !config->devices().empty()) {
        // A pilot that takes every device leaves nothing for its verdict to protect.
        const int64_t fleet = int64_t(config->devices().size());
        const int64_t wave = int64_t(choose_pilot(*config, safety.pilot.of(fleet)).size());
        if (wave >= fleet)
            return usage_error(QCoreApplication::translate(
                                   "cli",
                                   "Пилотная волна (устройств: %1) не меньше всей кампании (устройств: "
                                   "%2): после неё не останется устройств, которые она защищает. "
                                   "Задайте --pilot меньше.")
                                   .arg(wave)
                                   .arg(fleet));
    }
    // The sensors are copied from the run's configuration before make_action(), so the action and
    // write_outputs use the same list.
    campaign.sensors = clone_list(config->request_info);
    action = campaign.make_action();
    if (campaign.shard)
        print_err(QCoreApplication::translate("cli", "Часть %1/%2: устройств %3 из %4.")
                      .arg(campaign.shard->index)
                      .arg(campaign.shard->count)
                      .arg(config->devices().size())
                      .arg(whole.devices().size()));
    // An empty shard writes its outputs, all empty apart from the header, and succeeds. config is
    // passed as both failed and succeeded because it holds no devices.
    if (config->devices().empty()) {
        // An empty slice of a small configuration: nothing to do, and the outputs hold no device.
        return write_outputs(*config, config) ? exit_ok : exit_usage;
    }

    // With --resume, only the devices that the journal has no success for.
    campaign_run = std::make_unique<Campaign_run>(*config, *action, campaign, questions);
    if (campaign.shard)
        campaign_run->set_wave_fleet(whole);
    // The journal is tagged "K/N" for a shard and left untagged otherwise.
    campaign_run->set_journal(journal.plan(
        campaign.shard ? QStringLiteral("%1/%2").arg(campaign.shard->index).arg(campaign.shard->count)
                       : QString()));
    try {
        campaign_run->prepare();
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    // The run configuration can be smaller than config, because with --resume it leaves out
    // devices the journal records as succeeded.
    total = int(campaign_run->run_config().devices().size());
    if (campaign_run->wave_count() > 0) {
        // The waves of this run, and the seed that picks the same ones again.
        QStringList sizes;
        int gated = 0;
        for (const std::vector<uint32_t>& w : campaign_run->waves()) {
            sizes << QString::number(w.size());
            gated += int(w.size());
        }
        // The last entry is whatever the gated waves leave. For example, 1000 devices with waves
        // of 10, 100 and 400 prints "10, 100, 400, 490".
        sizes << QString::number(total - gated);
        const Wave_plan& plan = campaign_run->wave_plan();
        print_err(QCoreApplication::translate("cli",
                                              "Волны %1: устройств в них %2; зерно %3 (--seed %3 выберет "
                                              "те же устройства).")
                      .arg(plan.sizes_text(), sizes.join(QStringLiteral(", ")))
                      .arg(plan.seed));
    }
    if (safety.pilot.is_set()) {
        const int64_t asked = safety.pilot.of(total);
        const size_t chosen = campaign_run->pilot().size();
        // The pilot can exceed the request because each server with devices adds at least one. For
        // example, 2 asked across 5 servers gives 5, which is reported.
        if (int64_t(chosen) > asked)
            print_err(QCoreApplication::translate("cli",
                                                  "Пилотная волна больше заданной: устройств %1 вместо "
                                                  "%2, потому что каждый сервер с устройствами даёт в "
                                                  "неё хотя бы одно устройство.")
                          .arg(chosen)
                          .arg(asked));
    }
    return std::nullopt;
}

void Run_job::run() {
    // Handlers are installed only for the event loop and restored when run() returns, before
    // report() prints.
    Signal_guard interrupt_guard;
    Campaign_run& run = *campaign_run;
    const Engine& engine = run.engine();
    bool cancelled = false;
    QEventLoop loop;
    QSocketNotifier interrupt(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, &loop, [&] {
        char byte;
        // Reads the single byte each signal wrote, so the notifier does not fire again for a
        // signal already handled.
        [[maybe_unused]] const ssize_t got = read(signal_pipe[0], &byte, 1);
        // Only the first signal or closed output prints and cancels. A second signal ends the
        // process inside on_signal.
        if (!cancelled) {
            cancelled = true;
            print_err(QCoreApplication::translate(
                "cli", "\nПрерываем... (повторное нажатие Ctrl+C завершит программу сразу)"));
            run.cancel();
        }
    });
    // Results for standard output whose reader has gone (`| head` ended early) would be
    // lost: the run ends as Ctrl+C ends it, and the other outputs are written.
    QTimer stdout_watch;
    if (to_stdout) {
        QObject::connect(&stdout_watch, &QTimer::timeout, &loop, [&] {
            // Polled every 200 ms. Cancelling on a closed reader keeps the campaign from
            // contacting devices whose results could no longer be printed, while the other outputs
            // are still written.
            if (!cancelled && standard_output_closed()) {
                cancelled = true;
                print_err(QCoreApplication::translate(
                    "cli", "\nСтандартный вывод закрыт: прерываем, остальные результаты будут записаны."));
                run.cancel();
            }
        });
        stdout_watch.start(200);
    }
    // The live figures of each run of the engine: the pilot wave and the rest are two.
    auto progress = std::make_unique<Progress_printer>(engine, total);
    QTimer tick;
    // The interval is fixed from the first printer, 250 ms on a terminal and 5000 ms otherwise.
    // Later printers use the same stderr, so it does not change.
    tick.setInterval(progress->interval_ms());
    const bool tty = isatty(STDERR_FILENO) != 0;
    bool counting_down = false;
    // The countdown of a pause between waves: on a terminal one updating line, otherwise a
    // line at each tick.
    const auto countdown = [&] {
        const QString text = QCoreApplication::translate("cli", "Пауза перед волной %1 из %2: осталось %3")
                                 .arg(run.current_wave() + 1)
                                 .arg(run.wave_count())
                                 .arg(clock_text((run.pause_left_ms() + 999) / 1000));
        if (tty)
            std::fprintf(stderr, "\r%s\x1b[K", text.toUtf8().constData());
        else
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    };
    // One timer serves both displays: the countdown during a pause, and the live figures
    // otherwise. Nothing is printed while verifying, when the Verification's own progress signal
    // prints instead.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (run.is_pausing())
            countdown();
        else if (!run.in_verification())
            progress->print();
    });
    // While the trackers come back: a line after a pass, at most as often as the live figures.
    QElapsedTimer verification_printed;
    if (const Verification* verification = run.verification())
        QObject::connect(verification, &Verification::progress, &loop, [&] {
            if (!run.in_verification() ||
                (verification_printed.isValid() && verification_printed.elapsed() < progress->interval_ms()))
                return;
            verification_printed.start();
            print_verification(*run.verification());
        });
    // At the end of a wave the ticking stops and the final figures are printed. Once an upload is
    // verified, the verification counts are printed instead.
    QObject::connect(&run, &Campaign_run::wave_finished, &loop, [&] {
        tick.stop();
        if (run.verification() && run.verification()->uploaded() > 0)
            print_verification(*run.verification());
        else
            progress->print(true);
    });
    // The engine's last line ends the progress display before the verification counts start, so
    // the two do not share a terminal line.
    QObject::connect(&run, &Campaign_run::verification_started, &loop, [&] {
        tick.stop();
        progress->print(true);
        print_verification(*run.verification());
    });
    QObject::connect(&run, &Campaign_run::pause_started, &loop, [&] {
        counting_down = true;
        countdown();
        tick.start();
    });
    // A countdown line on a terminal is finished with a newline so that it stays visible. The new
    // printer restarts the elapsed clock and the estimate for the next engine run.
    const auto next_wave = [&] {
        if (counting_down && tty)
            std::fputc('\n', stderr);
        counting_down = false;
        progress = std::make_unique<Progress_printer>(engine, total);
        tick.start();
    };
    QObject::connect(&run, &Campaign_run::rest_started, &loop, next_wave);
    QObject::connect(&run, &Campaign_run::next_wave_started, &loop, next_wave);
    // Campaign_run::finished is the only way out of the loop. Cancelling through a signal or a
    // closed output leads here only once the run itself finishes.
    QObject::connect(&run, &Campaign_run::finished, &loop, &QEventLoop::quit);
    // Every connection is made before start(), so no signal of the run is missed.
    run.start();
    tick.start();
    loop.exec();
}

bool Run_job::write_outputs(Config& failed, Config* succeeded) {
    outputs->write(o.results, [&](const QString& file) {
        // Sensor columns are added only for a collection. Other operations get the six fixed
        // columns.
        const Param_list* params = campaign.kind == Campaign_kind::collect ? &campaign.sensors : nullptr;
        if (table_format)
            write_output(file, results_table(results_rows(*config, params)));
        else
            write_output_pieces(file, [&](const Output_sink& sink) { results_csv(*config, params, sink); });
    });
    outputs->write(o.failed_config, [&](const QString& file) { save_devices(file, failed, common); });
    outputs->write(o.succeeded_config, [&](const QString& file) {
        // The empty-shard path in prepare() passes config itself. report() passes null, so the
        // succeeded copy is built only inside this writer.
        if (succeeded)
            return save_devices(file, *succeeded, common);
        save_devices(
            file, *config->reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) != 0; }),
            common);
    });
    return outputs->all_written();
}

int Run_job::report() {
    const Campaign_outcome& outcome = campaign_run->outcome();
    // Printed only for a cancel without an error. A campaign error is reported on its own below.
    if (outcome.cancelled && outcome.error.isEmpty())
        // Done means done: a device cancelled or waiting for another pass is not among them.
        print_err(cancelled_heading(*action, outcome.counts.succeeded, total));
    // An end-time stop is recognised by comparing the stop reason with end_time_text(), and gets
    // its own message with the configured end time. Any other reason is an emergency stop.
    if (outcome.stop_reason == end_time_text())
        print_err(QCoreApplication::translate("cli", "Кампания остановлена: наступило время окончания %1.")
                      .arg(local_date_time_text(campaign.pace.times.end_at)));
    else if (!outcome.stop_reason.isEmpty())
        print_err(QCoreApplication::translate("cli", "Аварийная остановка кампании (%1).")
                      .arg(outcome.stop_reason));
    const bool journal_ok = outcome.journal_error.isEmpty();
    if (!journal_ok)
        print_err(outcome.journal_error);
    // Done before any counting or writing, so the counts, breakdown and outputs below read config
    // with the journal's records merged in.
    campaign_run->merge_journal(*config);

    // A campaign error returns exit_usage before any output is written.
    if (!outcome.error.isEmpty()) {
        print_err(outcome.error);
        return exit_usage;
    }
    // A skipped device is done without the file: neither among the failed nor the succeeded.
    const auto failed = config->reduced_copy(
        [](const Device& d) { return (d.flags & Device::succeeded) == 0 && d.outcome != Outcome::skipped; });
    // Skipped devices are excluded from failed, so a run in which everything was either skipped or
    // succeeded counts as all_ok.
    const bool all_ok = failed->devices().empty();
    Cli_presenter presenter;
    const int succeeded =
        int(std::count_if(config->devices().begin(), config->devices().end(),
                          [](const Device& d) { return (d.flags & Device::succeeded) != 0; }));
    // null tells the presenter there were no failures, so no warning is printed.
    action->show_results(presenter, succeeded, all_ok ? nullptr : failed.get());
    if (outcome.counts.unverified > 0)
        print_err(QCoreApplication::translate("cli", "Не подтверждено: %1").arg(outcome.counts.unverified));
    const int skipped = int(std::count_if(config->devices().begin(), config->devices().end(),
                                          [](const Device& d) { return d.outcome == Outcome::skipped; }));
    if (skipped > 0)
        print_err(QCoreApplication::translate("cli", "Пропущено (файл не посылался): %1").arg(skipped));
    for (const QString& line : Failure_breakdown(*config).lines(*config))
        print_err(line);
    // failed is saved as is. Passing null makes write_outputs build the succeeded configuration
    // itself.
    const bool written = write_outputs(*failed, nullptr);
    // The exit code is chosen in order: a write or journal failure gives exit_usage; a stop
    // (pilot, wave gate, emergency, end time) gives exit_stopped; any failure, cancel or closed
    // output gives exit_failed; otherwise exit_ok.
    if (!written || !journal_ok)
        return exit_usage;
    if (outcome.stopped())
        return exit_stopped;
    // Standard output closed by its reader ends the run as Ctrl+C does, also when it is
    // found only once the results are written.
    return all_ok && !outcome.cancelled && !outputs->stdout_closed() ? exit_ok : exit_failed;
}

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
    // Each option of Run_options is added in help order. The journal and fleet session options
    // follow and come from their own classes.
    for (const QCommandLineOption* option : run_options().all())
        parser.addOption(*option);
    Run_journal::describe(parser);
    Fleet_session::describe(parser);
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
                       "--results paced.csv"
                       "\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --ramp 600,2,200 "
                       "--max-per-minute 12000 --window 22:00-06:00 --results night.csv"
                       "\n  zelvo_tq_cli run restart sim/demo/demo.zelvo_tq_upload --retry-minutes 1 "
                       "--retry-refused no --max-attempts 3 --results retried.csv"
                       "\n  zelvo_tq_cli run upload-firmware fw.bin sim/demo/demo.zelvo_tq_upload --waves "
                       "1%,10%,50%,100% --wave-max-refused 20% --wave-pause 15m --save-plan rollout.json"
                       "\n  zelvo_tq_cli run --plan rollout.json sim/demo/demo.zelvo_tq_upload --journal "
                       "rollout.jsonl\n\n") +
        QCoreApplication::translate("cli", "Проверенная закачка прошивки (демонстрационный симулятор "
                                           "запущен, см. README):") +
        QStringLiteral(
            "\n  zelvo_tq_cli run upload-firmware sim/demo/firmware-2.6.0.vbf sim/demo/demo.zelvo_tq_upload "
            "--target-version 2.6.0 --models 3,5,7 --verify --verify-after 30s --verify-within 2m "
            "--journal fw.jsonl --results fw.csv\n\n") +
        QCoreApplication::translate(
            "cli", "В конце на стандартный поток ошибок выводятся неудачи по классам (отказ устройства, нет "
                   "связи, отменено, не подтверждено) и причинам с числом устройств: всего и по каждому "
                   "серверу. В CSV результатов столбец class: succeeded, refused, not-reached, cancelled, "
                   "skipped (файл не посылался), unverified (прошивка не подтверждена) или awaiting.") +
        QStringLiteral("\n\n") +
        QCoreApplication::translate("cli",
                                    "Код возврата 3: пилотная волна не прошла, волна не прошла проверку "
                                    "--wave-max-refused, сработала аварийная остановка или наступило "
                                    "время окончания --end-at (результаты записаны)."));
}

std::pair<int, int> Command_run::positional_count() const {
    return {1, 3}; // CONFIG alone with --plan
}

// Order matters here. parse() may end early, and --save-plan stops before the fleet session is
// opened. The fleet session opens before prepare(), and run() and report() follow.
int Command_run::run(const QCommandLineParser& parser, const Common_options& common) {
    std::optional<Fleet_session> fleet; // outlives the job, opened once its options are good
    Run_job job(parser, common, usage_line(parser));
    if (const std::optional<int> code = job.parse())
        return *code;
    if (job.saving_plan())
        return job.save_plan();
    // Opened only after parse() succeeded and when no plan is being saved, so those two paths
    // never open a session.
    fleet.emplace(parser);
    if (const std::optional<int> code = job.prepare())
        return *code;
    job.run();
    return job.report();
}
