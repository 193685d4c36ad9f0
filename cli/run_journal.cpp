/*
 * Reads the --journal and --resume options of run. Before the configuration is read, it checks
 * that the two fit together and that a new journal can be opened for appending. It then turns them
 * into the Campaign_journal plan the campaign run uses, and prints what a resumed journal already
 * holds. The options are function-local statics, so describe() and the constructor's
 * parser.value() use the same objects.
 */
#include "cli/run_journal.h"

#include "app/err.h"
#include "cli/cli_context.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const QCommandLineOption& Run_journal::journal_option() {
    // The option, its translated help text included, is built once, at the first call, and reused
    // after that.
    static const QCommandLineOption option(
        QStringLiteral("journal"),
        QCoreApplication::translate("cli",
                                    "Вести журнал выполнения (новый файл) для продолжения после сбоя."),
        QStringLiteral("FILE"));
    return option;
}

const QCommandLineOption& Run_journal::resume_option() {
    static const QCommandLineOption option(
        QStringLiteral("resume"),
        QCoreApplication::translate("cli", "Продолжить прерванную работу по журналу: выполнить только "
                                           "устройства без успеха в нём, дописывая в тот же журнал."),
        QStringLiteral("JOURNAL"));
    return option;
}

void Run_journal::describe(QCommandLineParser& parser) {
    parser.addOption(journal_option());
    parser.addOption(resume_option());
}

Run_journal::Run_journal(const QCommandLineParser& parser)
    : new_path_(parser.value(journal_option()))
    , resume_path_(parser.value(resume_option())) {}

void Run_journal::check() const {
    // Both options together are refused, because a resumed run appends to its own journal.
    if (!new_path_.isEmpty() && !resume_path_.isEmpty())
        throw Err(QCoreApplication::translate(
            "cli", "Укажите либо --journal, либо --resume: продолжение дописывает в свой журнал."));
    // Both paths pass the same file check before either one is tested for being in use.
    for (const QString& path : {new_path_, resume_path_})
        if (!path.isEmpty())
            check_journal_file(path);
    if (!resume_path_.isEmpty())
        refuse_journal_in_use(resume_path_);
    if (new_path_.isEmpty())
        return;
    // The resumed journal was tested above, so a run that is resuming returns before this point.
    refuse_journal_in_use(new_path_);
    // A missing file has size 0 and skips the test. Example: a file of 100 KiB is refused without
    // being read; a small one is refused unless journal_bytes_empty accepts its bytes.
    QFile existing(new_path_);
    if (existing.size() > 0 && (!existing.open(QIODevice::ReadOnly) || existing.size() > 64 * 1024 ||
                                !journal_bytes_empty(existing.readAll())))
        throw Err(journal_exists_text(new_path_));
    // As the journal is written later: appended to, created when missing.
    const int fd = ::open(QFile::encodeName(new_path_).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // In the open above, O_NONBLOCK makes a FIFO with no reader fail at once instead of waiting.
    // O_CREAT leaves an empty file behind, which the size test accepts on a later try. The
    // descriptor is closed at once, since only the open's result matters.
    if (fd < 0)
        throw Err(QCoreApplication::translate(
                      "cli", "Не получится записать файл «%1» (параметр --%2): %3. Операция не начата.")
                      .arg(new_path_, journal_option().names().constFirst(),
                           QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
}

Campaign_journal Run_journal::plan(const QString& shard) const {
    // With neither option given, the plan stays default-constructed. check() refuses both at once,
    // so the order of the tests below does not pick between them.
    Campaign_journal plan;
    if (!new_path_.isEmpty())
        plan = {Campaign_journal::Mode::new_file, new_path_, shard};
    else if (!resume_path_.isEmpty())
        plan = {Campaign_journal::Mode::resume_file, resume_path_, shard};
    return plan;
}

void Run_journal::print_resuming(const QString& path, const Journal_contents& contents, int done, int total) {
    // A non-empty shard names the part, in the "K/N" form that plan() receives.
    if (!contents.identity.shard.isEmpty())
        print_err(QCoreApplication::translate("cli", "Журнал «%1» записан для части %2 конфигурации.")
                      .arg(path, contents.identity.shard));
    if (contents.ended)
        print_err(QCoreApplication::translate("cli", "Работа по журналу «%1» уже была завершена (%2); "
                                                     "выполняются только устройства без успеха в нём.")
                      .arg(path, contents.end_state));
    // The count left is total minus done. Example: done 40, total 100 prints 40, 100 and 60.
    print_err(QCoreApplication::translate("cli", "По журналу уже выполнено устройств: %1 из %2; осталось %3.")
                  .arg(done)
                  .arg(total)
                  .arg(total - done));
}
