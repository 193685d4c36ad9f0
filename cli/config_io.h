#pragma once

#include "cli/cli_context.h"

class Config;

// Reads a configuration file (plain or protected) into config, as the window's
// load does: defaults first (the default sensor list included), then the text.
// Throws Err (a positioned one for a reading error, naming the file as given).
void load_configuration(const QString& file_name, const Common_options& options, Config& config,
                        QByteArray* text = nullptr);

// Writes text to a file (protected when --new-password-file is given), or to
// standard output without a byte order mark when file_name is "-".
void save_text(const QString& file_name, const QByteArray& text, const Common_options& options);

// Writes a configuration (the devices of a run's or a check's outcome) as the result
// dialogs save it: through the writer in save mode, then save_text.
void save_devices(const QString& file_name, Config& copy, const Common_options& options);

// The configuration as text, as the window's text view shows it (every server).
QByteArray configuration_text(Config& config);
