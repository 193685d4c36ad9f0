#pragma once

#include "app/prompts.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// What every subcommand shares: the options common to all of them, the texts it
// prints, and the ways the core reaches the person at the terminal.

enum Exit_code { exit_ok = 0, exit_failed = 1, exit_usage = 2, exit_stopped = 3 };

struct Common_options {
    QString password_file;
    QString new_password_file;
    QString lang; // "", "ru" or "en"
    bool trace = false;
};

// Prints a text on standard error / standard output, UTF-8, with a newline.
void print_err(const QString& text);
void print_out(const QString& text);

// Reads the first line of a file (without its line end), at most max_password_line
// bytes; throws Err when it cannot.
inline constexpr int max_password_line = 4096;
QString read_first_line(const QString& file_name);
// The same for --new-password-file, where an empty line is refused.
QString read_new_password(const QString& file_name);

// Passwords from --password-file / --new-password-file, or asked on the terminal
// without echo. A wrong password read from a file is not asked again.
class Cli_password_source : public Password_source {
public:
    explicit Cli_password_source(const Common_options& options);
    bool password(Mode mode, const QString& title, QString& out) override;
    // Set when a password was refused and could not be asked again.
    bool refused() const { return gave_up; }

private:
    const Common_options& opts;
    int tries = 0;
    bool gave_up = false;
};

// The writer's questions: the command-line tool answers no to anything that
// would leave devices out, and prints the text.
class Cli_questions : public Question_interface {
public:
    bool ask(const QString& text, const QString& yes_tooltip, const QString& no_tooltip) override;
    void error(const QString& text) override;
};

// Reads a password from the terminal without echo; false when there is no terminal.
bool read_password_from_terminal(const QString& prompt, QString& out);

// The tool's log unless --log names another: zelvo_tq_upload/zelvo_tq_upload.log in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state). A tool run daily from a
// scheduler would otherwise leave a log in every folder it was started from.
QString state_log_file();

// Installs the translator for --lang, or the language the window last used.
void apply_cli_language(const QString& lang);
