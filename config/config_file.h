#pragma once

#include <QByteArray>
#include <QString>

class Password_source;
class Question_interface;

// Loading and saving configuration files, without any window: the caller chooses
// the file name and parses or produces the text; passwords are asked through
// Password_source. A configuration file is either a plain UTF-8 text (with or
// without a byte order mark) or a protected file (see protected_file.h).

// Reads the file and returns its configuration text: a plain file's bytes
// unchanged, or a protected file decrypted and decompressed after asking for the
// password (again, with the retry title, for as long as it does not fit). An empty
// file is an empty text. Returns false when the user cancels the password;
// throws Err on every failure.
bool load_config_file(const QString& file_name, Password_source& passwords, QByteArray& text_out);

// Asks for a new password and writes the text: without a password as a plain
// file, otherwise protected. Returns false when the user cancels; throws Err on
// failure. A failed save leaves any previous file untouched.
bool save_config_file(const QString& file_name, const QByteArray& text_utf8, Password_source& passwords);

// save_config_file for a user's command: every failure is shown through
// `questions` (an unknown exception as unexpected error 0x1A05) and gives false.
bool save_config_file_or_report(const QString& file_name, const QByteArray& text_utf8,
                                Password_source& passwords, Question_interface& questions);

// The two forms on their own (for the command-line tool and the benchmarks).
// Both write to a temporary file and rename it into place; both throw Err.
// Plain: EF BB BF, then the text.
void write_plain_config_file(const QString& file_name, const QByteArray& text_utf8);
// Protected under a non-empty password, with a fresh nonce.
void write_protected_config_file(const QString& file_name, const QByteArray& text_utf8,
                                 const QString& password);
