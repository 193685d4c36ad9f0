#include "cli/cli_context.h"

#include "app/err.h"
#include "app/languages.h"
#include "app/tr_text.h"
#include "app/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTranslator>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

void print_err(const QString& text) {
    std::fputs(text.toUtf8().append('\n').constData(), stderr);
    std::fflush(stderr);
}

void print_out(const QString& text) {
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
}

QString read_first_line(const QString& file_name) {
    // Bounded: a device such as /dev/zero has no line end and never ends.
    constexpr qint64 limit = max_password_line;
    QFile f(file_name);
    if (!f.open(QIODevice::ReadOnly))
        throw Err(QCoreApplication::translate("cli", "Не удалось прочитать файл пароля «%1»: %2.")
                      .arg(file_name, f.errorString()));
    // A line of more than limit bytes comes back longer than limit even without its end.
    QByteArray line = f.readLine(limit + 2);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() > limit)
        throw Err(QCoreApplication::translate(
                      "cli",
                      "Первая строка файла пароля «%1» слишком длинная: пароль должен быть не длиннее %2 "
                      "байтов.")
                      .arg(file_name)
                      .arg(limit));
    return QString::fromUtf8(line);
}

QString read_new_password(const QString& file_name) {
    const QString password = read_first_line(file_name);
    // An empty password would silently write the file plain, server passwords and all.
    if (password.isEmpty())
        throw Err(QCoreApplication::translate(
                      "cli", "Первая строка файла нового пароля «%1» пуста. Чтобы записать файл без пароля, "
                             "не указывайте параметр --new-password-file.")
                      .arg(file_name));
    return password;
}

bool read_password_from_terminal(const QString& prompt, QString& out) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return false;
    const int fd = fileno(tty);
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        std::fclose(tty);
        return false;
    }
    termios quiet = saved;
    quiet.c_lflag &= tcflag_t(~ECHO);
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt.toUtf8().append(": ").constData(), tty);
    std::fflush(tty);
    tcsetattr(fd, TCSAFLUSH, &quiet);
    char buffer[1024];
    const bool got = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    tcsetattr(fd, TCSAFLUSH, &saved);
    std::fclose(tty);
    if (!got)
        return false;
    QByteArray line(buffer);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    out = QString::fromUtf8(line);
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return true;
}

Cli_password_source::Cli_password_source(const Common_options& options)
    : opts(options) {}

bool Cli_password_source::password(Mode mode, const QString& title, QString& out) {
    if (mode == Mode::new_password) {
        // Without --new-password-file the file is written plain.
        out = opts.new_password_file.isEmpty() ? QString() : read_new_password(opts.new_password_file);
        return true;
    }
    if (!opts.password_file.isEmpty()) {
        if (mode == Mode::retry) {
            gave_up = true; // the same file would give the same password again
            return false;
        }
        out = read_first_line(opts.password_file);
        return true;
    }
    if (mode == Mode::retry && ++tries >= 3) {
        gave_up = true;
        return false;
    }
    if (!isatty(STDIN_FILENO)) {
        // Without a terminal there is nobody to ask, and a script must not hang.
        throw Err(QCoreApplication::translate(
            "cli", "Файл зашифрован, а спросить пароль негде (нет терминала). Укажите файл с паролем "
                   "в параметре --password-file."));
    }
    if (!read_password_from_terminal(title, out))
        throw Err(QCoreApplication::translate(
            "cli", "Файл зашифрован, а спросить пароль негде (нет терминала). Укажите файл с паролем "
                   "в параметре --password-file."));
    return true;
}

bool Cli_questions::ask(const QString& text, const QString&, const QString&) {
    print_err(text);
    return false;
}

void Cli_questions::error(const QString& text) {
    print_err(text);
}

QString state_log_file() {
    // A relative XDG_STATE_HOME is to be ignored, as the other XDG folders' are.
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    return folder + QStringLiteral("/zelvo_tq_upload/zelvo_tq_upload.log");
}

void apply_cli_language(const QString& lang) {
    static Translators* translators = nullptr;
    if (!translators)
        translators = new Translators; // lives for the whole run, like the window's
    int index = 0;
    if (lang == QLatin1String("en"))
        index = 1;
    else if (lang.isEmpty())
        index = read_language_setting(); // the language the window last used
    translators->apply(index);
}
