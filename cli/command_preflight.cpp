/*
 * Implements the preflight command, which checks a configuration before an operation is run
 * against it. run validates the option pairings and the input and output paths, then loads the
 * configuration. With --upload it also prints the upload file's size, its CRC-32 and the device
 * file name it would get. It then runs a Preflight to completion in a local event loop and prints
 * a table with one row per server, followed by totals, errors and cut lists. Last come the
 * optional outputs: a per-device CSV and two configurations split by whether each device was
 * online.
 */
#include "cli/command_preflight.h"
#include "cli/fleet_session.h"

#include "app/crc32.h"
#include "app/err.h"
#include "app/file_read.h"
#include "app/validators.h"
#include "cli/config_io.h"
#include "cli/output_files.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "operations/campaign.h"
#include "operations/preflight.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <optional>

namespace {

// Columns padded to their widest cell; numbers to the right.
QString table_text(const std::vector<QStringList>& rows, const std::vector<bool>& right) {
    // Rows must be non-empty, no row may have more cells than the first, and right needs one flag
    // per column, since widths are sized from rows.front().
    std::vector<int> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], int(row[c].size()));
    QString out;
    for (const auto& row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            // Numeric columns pad on the left so digits line up (for example, "7" at width 3
            // becomes "  7"), while other columns pad on the right.
            line += right[size_t(c)] ? row[c].rightJustified(width[size_t(c)])
                                     : row[c].leftJustified(width[size_t(c)]);
        }
        // Trailing spaces left by a left-justified last column are trimmed so that no line ends in
        // padding.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

// Builds the header plus one row per server from preflight_report and flags numeric columns for
// right alignment. It then appends the totals and, each after a blank line, the error lines and
// cut lists, but only when there are any.
QString report_text(const Config& config, const Preflight& check) {
    std::vector<QStringList> rows{preflight_report::headers()};
    for (size_t i = 0; i < check.servers().size(); ++i)
        rows.push_back(preflight_report::row(config, check, i));
    std::vector<bool> right;
    for (int c = 0; c < rows.front().size(); ++c)
        right.push_back(preflight_report::numeric_column(c));
    // The table already ends with a newline, so the totals start on their own line and the added
    // newline closes them.
    QString out = table_text(rows, right) + preflight_report::totals(check) + QLatin1Char('\n');
    const QStringList errors = preflight_report::errors(config, check);
    if (!errors.isEmpty())
        out += QLatin1Char('\n') + errors.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QStringList cut = preflight_report::cut_lists(config, check);
    if (!cut.isEmpty())
        out += QLatin1Char('\n') + cut.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return out;
}

} // namespace

QString Command_preflight::name() const {
    return QStringLiteral("preflight");
}

QString Command_preflight::description() const {
    return QCoreApplication::translate("cli",
                                       "Проверить перед операцией: отвечают ли серверы, принимают ли логин и "
                                       "какие устройства на связи.");
}

// Only registers options: the rules tying --operation and --device-name to --upload are enforced
// in run, and Fleet_session adds its own options to the same parser.
void Command_preflight::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("CONFIG"),
                                 QCoreApplication::translate("cli", "Файл конфигурации."));
    parser.addOption({QStringLiteral("upload"),
                      QCoreApplication::translate("cli", "Проверить и файл для загрузки: размер и CRC-32."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("operation"),
                      QCoreApplication::translate(
                          "cli", "Операция, для которой файл (с --upload): upload-firmware, "
                                 "upload-settings или upload; имя на устройстве - то, которое даст "
                                 "ей run."),
                      QStringLiteral("OPERATION")});
    parser.addOption(
        {QStringLiteral("device-name"),
         QCoreApplication::translate("cli", "Имя файла на устройстве (с --upload; по умолчанию - из "
                                            "конфигурации)."),
         QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("results"),
         QCoreApplication::translate("cli", "Записать по строке на устройство в CSV: адрес, порт, "
                                            "IMEI, на связи yes/no/unknown, имя от сервера, в конфигурации "
                                            "yes/no (- для стандартного вывода)."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("online-config"),
         QCoreApplication::translate("cli", "Записать конфигурацию только из устройств, которые на связи."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("offline-config"),
         QCoreApplication::translate("cli", "Записать конфигурацию только из устройств, которые не на "
                                            "связи (и устройств серверов, которые не ответили)."),
         QStringLiteral("FILE")});
    Fleet_session::describe(parser);
    parser.setApplicationDescription(
        description() + QStringLiteral("\n\n") +
        QCoreApplication::translate("cli", "Пример (демонстрационный симулятор запущен, см. README):") +
        QStringLiteral("\n  zelvo_tq_cli preflight sim/demo/demo.zelvo_tq_upload --results preflight.csv "
                       "--offline-config offline.zelvo_tq_upload\n\n") +
        QCoreApplication::translate("cli",
                                    "Код возврата: 0 - все серверы ответили и приняли логин, 1 - нет, 2 - "
                                    "ошибка в параметрах, файле конфигурации или файле для загрузки."));
}

std::pair<int, int> Command_preflight::positional_count() const {
    return {1, 1};
}

int Command_preflight::run(const QCommandLineParser& parser, const Common_options& common) {
    const bool upload = parser.isSet(QStringLiteral("upload"));
    // Pairing errors are usage errors, reported before any file is opened or any server contacted.
    if (parser.isSet(QStringLiteral("device-name")) && !upload) {
        print_err(QCoreApplication::translate("cli", "Параметр --device-name задают вместе с --upload."));
        print_err(usage_line(parser));
        return exit_usage;
    }
    // Told the operation, the file gets the device file name that run would give it.
    std::optional<Campaign> operation;
    if (parser.isSet(QStringLiteral("operation"))) {
        const QString name = parser.value(QStringLiteral("operation"));
        // An unrecognised name leaves c.kind as Campaign default-constructs it; the option is
        // accepted only when --upload is set and the resulting kind is an upload.
        Campaign c;
        if (const Operation* op = operation_by_cli_key(name))
            c.kind = op->kind;
        if (!upload || !c.is_upload()) {
            print_err(QCoreApplication::translate("cli", "Параметр --operation задают вместе с --upload: "
                                                         "upload-firmware, upload-settings или upload."));
            print_err(usage_line(parser));
            return exit_usage;
        }
        if (parser.isSet(QStringLiteral("device-name")))
            c.device_name = parser.value(QStringLiteral("device-name"));
        operation = std::move(c);
    }
    // Proven writable, and none of them an input, before any server is asked.
    Output_files outputs(parser, {"results", "online-config", "offline-config"});
    outputs.add_input(QStringLiteral("CONFIG"), parser.positionalArguments().at(0));
    if (upload)
        outputs.add_input(QStringLiteral("--upload"), parser.value(QStringLiteral("upload")));
    outputs.add_password_files(common);
    Config config;
    try {
        // The path checks run first inside this try, so a bad path, a bad configuration or an
        // unreadable upload file all end in exit_usage, the code the help text gives as 2.
        outputs.check();
        load_configuration(parser.positionalArguments().at(0), common, config);
        if (upload) {
            // The device name is chosen in this order: the name the given operation would give the
            // file, otherwise a typed --device-name, otherwise the configuration's own name.
            QByteArray device_name = config.devfname_text();
            if (operation) {
                // upload_other has no file name of its own, so without --device-name it is
                // rejected.
                if (operation->kind == Campaign_kind::upload_other && !operation->device_name)
                    throw Err(QCoreApplication::translate("campaign", "Для операции %1 нужен параметр %2.")
                                  .arg(QStringLiteral("upload"), QStringLiteral("--device-name")));
                device_name = operation->device_file_name();
            } else if (parser.isSet(QStringLiteral("device-name"))) {
                const QString label = QCoreApplication::translate("ActionsForm", "Имя файла на устройстве");
                const QString typed = parser.value(QStringLiteral("device-name"));
                require_text(typed, label);
                // A typed name goes through require_text and is limited to printable ASCII of at
                // most devfname_size - 1 characters.
                device_name = read_printable_ascii(typed, devfname_size - 1, label);
            }
            QByteArray bytes;
            const QString file = parser.value(QStringLiteral("upload"));
            read_required_file(file, bytes);
            print_out(
                QCoreApplication::translate("cli", "Файл «%1»: %2 байт, CRC-32 %3, имя на устройстве «%4».")
                    .arg(file)
                    .arg(bytes.size())
                    .arg(QStringLiteral("%1").arg(crc32(bytes.constData(), size_t(bytes.size())), 8, 16,
                                                  QLatin1Char('0')))
                    .arg(QString::fromLatin1(device_name)));
        }
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }

    Fleet_session fleet(parser);
    Preflight check(config);
    // keep_unconfigured is enabled only with --results, the one output whose columns include
    // whether a device is in the configuration.
    check.set_keep_unconfigured(parser.isSet(QStringLiteral("results")));
    QEventLoop loop;
    // The queued quit is delivered only by the running loop. If start() has already finished,
    // is_running() is false and exec() is skipped, so the wait cannot hang on a signal that came
    // before it.
    QObject::connect(&check, &Preflight::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    check.start();
    if (check.is_running())
        loop.exec();

    print_out(report_text(config, check).chopped(1));
    outputs.write("results",
                  [&](const QString& file) { write_output(file, preflight_report::csv(config, check)); });
    const auto& devices = config.devices();
    // A device's index is its offset in config.devices() (the third element gives index 2), so d
    // must be an element of that vector.
    auto online = [&](const Device& d) { return check.is_online(size_t(&d - devices.data())); };
    outputs.write("online-config",
                  [&](const QString& file) { save_devices(file, *config.reduced_copy(online), common); });
    outputs.write("offline-config", [&](const QString& file) {
        // The offline predicate is the negation of online, so no device selected for one file is
        // also selected for the other.
        save_devices(file, *config.reduced_copy([&](const Device& d) { return !online(d); }), common);
    });
    // A failed output write outranks the check's result and gives exit_usage.
    if (!outputs.all_written())
        return exit_usage;
    // Otherwise the result depends only on all_answered(): every server answering gives exit_ok,
    // and anything less gives exit_failed.
    return check.all_answered() ? exit_ok : exit_failed;
}
