/*
 * Reads a configuration file, decrypting it if needed with passwords from the command-line
 * options, into a Config, and turns a Config back into text for display or for saving. Both text
 * builders call write_config with Cli_questions and differ only in Write_mode.
 */
#include "cli/config_io.h"

#include "cli/output_files.h"

#include "app/err.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/utf8_file_parser.h"

#include <QCoreApplication>

void load_configuration(const QString& file_name, const Common_options& options, Config& config,
                        QByteArray* text) {
    // Reset first so settings missing from the file get defaults, not earlier values.
    config.reset_to_defaults();
    Cli_password_source passwords(options);
    QByteArray bytes;
    // A false return is reported as a wrong password for an encrypted file.
    if (!load_config_file(file_name, passwords, bytes))
        throw Err(
            QCoreApplication::translate("cli", "Файл «%1» зашифрован, а пароль не подошёл.").arg(file_name));
    Utf8_file_parser parser(file_name, bytes);
    try {
        read_config(parser, config);
    } catch (...) {
        config.reset_to_defaults();
        throw;
    }
    // The raw file bytes are copied out only when the caller asks for them.
    if (text)
        *text = bytes;
}

void save_text(const QString& file_name, const QByteArray& text, const Common_options& options) {
    // "-" writes to standard output and skips password handling.
    if (file_name == QLatin1String("-")) {
        write_standard_output(text);
        return;
    }
    Cli_password_source passwords(options);
    save_config_file(file_name, text, passwords);
}

QByteArray configuration_text(Config& config) {
    Cli_questions questions;
    auto text = write_config(config, Write_mode::view, nullptr, questions);
    if (!text)
        throw Err(QCoreApplication::translate("cli", "Не удалось сформировать текст конфигурации."));
    return *text;
}

void save_devices(const QString& file_name, Config& copy, const Common_options& options) {
    Cli_questions questions;
    auto text = write_config(copy, Write_mode::save, nullptr, questions);
    if (!text)
        throw Err(QCoreApplication::translate("cli", "Не удалось сформировать текст конфигурации."));
    save_text(file_name, *text, options);
}
