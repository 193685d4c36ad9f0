/*
 * Proves, before a command's work starts, that every file it will write can be written and that no
 * two named paths are one file. Afterwards it writes each output on its own. Output_files gathers
 * entries from options and labels; check() probes each entry that write() will write, by its kind,
 * then compares every pair. write() looks a path up by option and turns an Err into a printed
 * message and a failure count, or into closed_stdout when standard output's reader has gone. The
 * free functions write whole or piecewise to a file or standard output and share the stdout_gone
 * flag.
 */
#include "cli/output_files.h"

#include "app/err.h"
#include "app/output_file.h"
#include "cli/cli_context.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace {

// Set when standard output is found closed by its reader, by a failed write or by poll. Nothing
// resets it, so later calls answer without polling.
bool stdout_gone = false;

} // namespace

Output_files::Output_files(const QCommandLineParser& parser, std::initializer_list<const char*> options) {
    for (const char* option : options) {
        const QString name = QLatin1String(option);
        // Only given options become entries. Each is labelled with a leading "--", so error texts
        // name the option as typed; path_of accepts the label with or without it.
        if (parser.isSet(name))
            entries.push_back({QStringLiteral("--") + name, parser.value(name), true, true});
    }
}

void Output_files::add_output(const QString& label, const QString& path) {
    entries.push_back({label, path, true, true});
}

void Output_files::add_input(const QString& label, const QString& path) {
    // An empty path adds no entry, so an absent input takes no part in the pair comparison.
    if (!path.isEmpty())
        entries.push_back({label, path, false, false});
}

void Output_files::add_other_output(const QString& label, const QString& path) {
    if (!path.isEmpty())
        entries.push_back({label, path, true, false});
}

void Output_files::add_password_files(const Common_options& options) {
    add_input(QStringLiteral("--password-file"), options.password_file);
    add_input(QStringLiteral("--new-password-file"), options.new_password_file);
}

void Output_files::check() const {
    for (const Entry& e : entries) {
        // Only entries written by write() are probed. Inputs and outputs written by another part
        // are only compared in pairs, and standard output is never a file to probe.
        if (!e.here || e.path == QLatin1String("-"))
            continue;
        auto refuse = [&](const QString& reason) {
            throw Err(QCoreApplication::translate(
                          "cli", "Не получится записать файл «%1» (параметр %2): %3. Операция не начата.")
                          .arg(e.path, e.label, reason));
        };
        // The kind is learned before anything is opened, so that each kind gets a probe that
        // neither blocks nor changes the file.
        switch (output_kind(e.path)) {
        case Output_kind::directory:
            refuse(QCoreApplication::translate("cli", "это папка"));
            break;
        case Output_kind::other:
            refuse(QCoreApplication::translate("cli", "это не обычный файл, не символьное устройство и не "
                                                      "именованный канал"));
            break;
        // access() tests the write permission without opening. A FIFO without a reader would block
        // open(), and a device would be opened for nothing.
        case Output_kind::device:
        case Output_kind::fifo:
            // Written to directly at the end; opening a FIFO now would wait for its reader.
            if (::access(QFile::encodeName(e.path).constData(), W_OK) != 0)
                refuse(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        case Output_kind::missing:
        case Output_kind::regular: {
            // The same way the file is written at the end: a temporary file beside it,
            // discarded here without touching the file itself.
            QSaveFile probe(e.path);
            // QSaveFile opens a temporary file in the target's folder. A missing folder or a
            // read-only folder fails here, with the reason in errorString().
            if (!probe.open(QIODevice::WriteOnly))
                refuse(probe.errorString());
            // The temporary file is dropped, so a missing target stays missing and an existing one
            // keeps its bytes.
            probe.cancelWriting();
            break;
        }
        }
    }
    // One file named twice, where one of the two is written, would lose what the other
    // holds. A character device (two outputs to /dev/null) is never lost.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j) {
            // Each unordered pair is looked at once (i < j). A pair with no output, such as two
            // inputs, may share a file.
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            if ((!a.output && !b.output) || a.path == QLatin1String("-") || b.path == QLatin1String("-"))
                continue;
            // Only a's kind is tested. same_file decides whether two different spellings, such as
            // a relative and an absolute path, name one file.
            if (output_kind(a.path) == Output_kind::device || !same_file(a.path, b.path))
                continue;
            throw Err(QCoreApplication::translate("cli",
                                                  "«%1» (%2) и «%3» (%4) - один и тот же файл: записав "
                                                  "одно, программа потеряла бы другое. Операция не "
                                                  "начата.")
                          .arg(a.path, a.label, b.path, b.label));
        }
}

const QString* Output_files::path_of(const char* option) const {
    // An entry matches by its label as given or with "--" added, so option entries and add_output
    // labels are both found.
    const QString name = QLatin1String(option);
    for (const Entry& e : entries)
        if (e.here && (e.label == name || e.label == QStringLiteral("--") + name))
            return &e.path;
    return nullptr;
}

void Output_files::failed(const QString& path, const QString& message) {
    print_err(message);
    // A failed write to "-" whose reader has gone is remembered apart and not counted.
    // all_written() stays true; the caller learns it from stdout_closed().
    if (path == QLatin1String("-") && standard_output_closed())
        closed_stdout = true;
    else
        ++failures;
}

void write_standard_output(const QByteArray& bytes) {
    // Whatever the program printed before goes first.
    errno = 0;
    // Flushing first keeps earlier prints through stdout ahead of these bytes. errno was cleared
    // just before, so the reason read after a failure comes from these calls.
    bool ok = std::fflush(stdout) == 0;
    if (ok && !bytes.isEmpty())
        ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    if (ok)
        ok = std::fflush(stdout) == 0;
    if (ok)
        return;
    // errno is saved before clearerr and translate can change it.
    const int error = errno;
    // Clears stdout's sticky error flag, so a later write is tried afresh instead of failing at
    // once.
    std::clearerr(stdout);
    // With SIGPIPE ignored, a reader that has gone shows up here as EPIPE rather than ending the
    // program.
    if (error == EPIPE) {
        stdout_gone = true;
        throw Err(QCoreApplication::translate(
            "cli", "Стандартный вывод закрыт: программа, которая его читала, завершилась."));
    }
    throw Err(QCoreApplication::translate("cli", "Не удалось записать на стандартный вывод: %1.")
                  .arg(QString::fromLocal8Bit(std::strerror(error))));
}

bool standard_output_closed() {
    if (!stdout_gone) {
        // A pipe whose reader has gone reports an error to poll() before any write.
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        // A zero timeout makes poll return at once. POLLERR on the write end of a pipe means no
        // reader is left.
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR))
            stdout_gone = true;
    }
    return stdout_gone;
}

void write_output_pieces(const QString& file_name, const std::function<void(const Output_sink&)>& produce) {
    if (file_name == QLatin1String("-")) {
        produce([](const QByteArray& piece) { write_standard_output(piece); });
        return;
    }
    Output_file f(file_name, false);
    const auto fail = [&] {
        // Thrown out of a piece too: the temporary file goes with f, the old file stays.
        throw Err(QCoreApplication::translate("cli", "Не удалось записать файл «%1»: %2.")
                      .arg(file_name, f.errorString()));
    };
    // Opening makes the temporary file. Failing here throws before produce runs, so no piece is
    // made.
    if (!f.open())
        fail();
    produce([&](const QByteArray& piece) {
        qint64 done = 0;
        // A write cut short says nothing of why; the next one fails with the reason.
        for (qint64 n = 0; done < piece.size(); done += n)
            if ((n = f.device().write(piece.constData() + done, piece.size() - done)) <= 0)
                break;
        if (done < piece.size())
            fail();
    });
    // Only commit replaces the target. A throw from produce or from a piece leaves the loop before
    // it, so the old file stays whole.
    if (!f.commit())
        fail();
}

void write_output(const QString& file_name, const QByteArray& bytes) {
    if (file_name == QLatin1String("-")) {
        write_standard_output(bytes);
        return;
    }
    // A null reason means success. Any other string, even an empty one, is taken as a failure.
    const QString reason = write_output_file(file_name, bytes);
    if (!reason.isNull())
        throw Err(
            QCoreApplication::translate("cli", "Не удалось записать файл «%1»: %2.").arg(file_name, reason));
}
