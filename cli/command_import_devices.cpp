/*
 * Implements import-devices, which turns a device table into a new configuration file. run
 * registers the CSV input, the OUT target and the password files and checks them. It then reads
 * the table into a configuration reset to defaults and reports each import problem and a summary
 * on stderr. Finally it adds the imported devices and saves the configuration text to OUT.
 */
#include "cli/command_import_devices.h"

#include "app/err.h"
#include "cli/config_io.h"
#include "cli/output_files.h"
#include "config/config.h"
#include "config/device_import.h"

#include <QCoreApplication>

QString Command_import_devices::name() const {
    return QStringLiteral("import-devices");
}

QString Command_import_devices::description() const {
    return QCoreApplication::translate("cli", "Сделать файл конфигурации из таблицы устройств (CSV).");
}

void Command_import_devices::describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(
        QStringLiteral("CSV"),
        QCoreApplication::translate(
            "cli",
            "Таблица устройств: первая строка называет столбцы «Адрес», «Порт», «IMEI» и по желанию "
            "«PIN» и «Комментарий» (или address, port, imei, pin, notes); разделитель - запятая, точка "
            "с запятой или табуляция; UTF-8 или Windows-1251."));
    parser.addPositionalArgument(
        QStringLiteral("OUT"),
        QCoreApplication::translate("cli",
                                    "Новый файл конфигурации; \"-\" - вывести текст (без BOM) на стандартный "
                                    "вывод."));
}

std::pair<int, int> Command_import_devices::positional_count() const {
    return {2, 2};
}

int Command_import_devices::run(const QCommandLineParser& parser, const Common_options& common) {
    const QString csv = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);
    Output_files outputs(parser, {});
    outputs.add_input(QStringLiteral("CSV"), csv);
    outputs.add_output(QStringLiteral("OUT"), out);
    outputs.add_password_files(common);
    try {
        // A failure in these path checks is a usage error, while any Err thrown later while
        // reading or saving gives exit_failed.
        outputs.check();
    } catch (const Err& e) {
        print_err(e.message());
        return exit_usage;
    }
    Config config;
    // The table is read against this defaulted configuration and the devices are added to it, so
    // every other setting written to OUT is a default.
    config.reset_to_defaults();
    try {
        const Device_import import = read_device_csv_file(csv, config);
        for (const Import_problem& p : import.problems)
            print_err(import_problem_text(p));
        print_err(import_summary_text(import));
        // With no importable device, OUT is not written and the run fails, even if no problem was
        // reported.
        if (import.devices.empty()) {
            print_err(QCoreApplication::translate("cli", "Нет ни одного устройства для импорта: файл «%1» не "
                                                         "записан.")
                          .arg(out));
            return exit_failed;
        }
        add_imported(config, import);
        save_text(out, configuration_text(config), common);
        // OUT is still written when problems were reported, but the exit code is then exit_failed;
        // for example, 9 devices imported with 1 problem gives a saved file and exit_failed.
        return import.problems.empty() ? exit_ok : exit_failed;
    } catch (const Err& e) {
        print_err(e.message());
        return exit_failed;
    }
}
