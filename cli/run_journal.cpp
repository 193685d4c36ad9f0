#include "cli/run_journal.h"

#include "app/err.h"
#include "cli/cli_context.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void Run_journal::describe(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("journal"),
                      QCoreApplication::translate(
                          "cli", "Вести журнал выполнения (новый файл) для продолжения после сбоя."),
                      QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("resume"),
         QCoreApplication::translate("cli", "Продолжить прерванную работу по журналу: выполнить только "
                                            "устройства без успеха в нём, дописывая в тот же журнал."),
         QStringLiteral("JOURNAL")});
}

Run_journal::Run_journal(const QCommandLineParser& parser)
    : new_path(parser.value(QStringLiteral("journal")))
    , resume_path(parser.value(QStringLiteral("resume"))) {}

Run_journal::~Run_journal() = default;

void Run_journal::check() const {
    if (!new_path.isEmpty() && !resume_path.isEmpty())
        throw Err(QCoreApplication::translate(
            "cli", "Укажите либо --journal, либо --resume: продолжение дописывает в свой журнал."));
    for (const QString& path : {new_path, resume_path}) {
        const QString problem = path.isEmpty() ? QString() : journal_file_problem(path);
        if (!problem.isEmpty())
            throw Err(problem);
    }
    if (!resume_path.isEmpty())
        refuse_journal_in_use(resume_path);
    if (new_path.isEmpty())
        return;
    refuse_journal_in_use(new_path);
    QFile existing(new_path);
    if (existing.size() > 0 && (!existing.open(QIODevice::ReadOnly) || existing.size() > 64 * 1024 ||
                                !journal_bytes_empty(existing.readAll())))
        throw Err(journal_exists_text(new_path));
    // As the journal is written later: appended to, created when missing.
    const int fd = ::open(QFile::encodeName(new_path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Err(
            QCoreApplication::translate(
                "cli", "Не получится записать файл «%1» (параметр --%2): %3. Операция не начата.")
                .arg(new_path, QStringLiteral("journal"), QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
}

Config& Run_journal::prepare(Config& config, const Action& action, const QString& upload_file,
                             const QString& shard) {
    Journal_identity identity = journal_identity(action, config, upload_file);
    identity.shard = shard;
    if (!new_path.isEmpty()) {
        writer = std::make_unique<Journal_writer>(config);
        writer->start(new_path, identity);
        return config;
    }
    if (resume_path.isEmpty())
        return config;
    // Locked before it is read: a run still writing it is refused, not read halfway.
    auto locked = std::make_unique<Journal_writer>(config);
    if (QFileInfo::exists(resume_path)) // a missing one is told by the reading below
        locked->lock(resume_path, false);
    contents = read_journal(resume_path);
    if (!contents.warning.isEmpty())
        print_err(contents.warning);
    const QString differs = journal_mismatch(resume_path, contents.identity, identity);
    if (!differs.isEmpty())
        throw Err(differs);
    if (!contents.identity.shard.isEmpty())
        print_err(QCoreApplication::translate("cli", "Журнал «%1» записан для части %2 конфигурации.")
                      .arg(resume_path, contents.identity.shard));
    if (contents.ended)
        print_err(QCoreApplication::translate("cli", "Работа по журналу «%1» уже была завершена (%2); "
                                                     "выполняются только устройства без успеха в нём.")
                      .arg(resume_path, contents.end_state));
    remaining = remaining_devices(config, contents);
    const size_t done = config.devices().size() - remaining->devices().size();
    print_err(QCoreApplication::translate("cli", "По журналу уже выполнено устройств: %1 из %2; осталось %3.")
                  .arg(done)
                  .arg(config.devices().size())
                  .arg(remaining->devices().size()));
    writer = std::move(locked);
    writer->set_config(*remaining);
    writer->resume(resume_path, contents, int(remaining->devices().size()));
    return *remaining;
}

void Run_journal::cancel_on_failure(Engine& engine) {
    if (writer)
        writer->set_failure_handler([&engine] { engine.user_cancel(); });
}

bool Run_journal::finish(Journal_writer::End how) {
    if (!writer)
        return true;
    writer->finish(how);
    if (writer->error().isEmpty())
        return true;
    print_err(writer->error());
    return false;
}

void Run_journal::merge(Config& config) const {
    if (!remaining)
        return;
    auto& devices = config.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = devices[i];
        const Server& s = config.servers()[d.server];
        const auto it = contents.outcomes.constFind(journal_device_key(s.address, s.port, d.imei));
        if (it == contents.outcomes.constEnd() || it->what != Outcome::succeeded)
            continue;
        d.flags |= Device::succeeded;
        d.outcome = it->what;
        d.error = it->text;
        d.values = it->values;
    }
    // The devices run now, found by their server and IMEI.
    QHash<QString, size_t> position;
    for (size_t i = 0; i < devices.size(); ++i) {
        const Server& s = config.servers()[devices[i].server];
        position.insert(journal_device_key(s.address, s.port, devices[i].imei), i);
    }
    for (const Device& from : remaining->devices()) {
        const Server& s = remaining->servers()[from.server];
        const auto it = position.constFind(journal_device_key(s.address, s.port, from.imei));
        if (it == position.constEnd())
            continue;
        Device& d = devices[*it];
        d.flags = uint8_t((d.flags & ~Device::succeeded) | (from.flags & Device::succeeded));
        d.outcome = from.outcome;
        d.error = from.error;
        d.values = from.values;
    }
}
