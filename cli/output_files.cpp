#include "cli/output_files.h"

#include "app/err.h"
#include "cli/cli_context.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

Output_files::Output_files(const QCommandLineParser& parser, std::initializer_list<const char*> options) {
    for (const char* option : options) {
        const QString name = QLatin1String(option);
        if (parser.isSet(name))
            outputs.emplace_back(name, parser.value(name));
    }
}

void Output_files::check() const {
    for (const auto& [option, path] : outputs) {
        if (path == QLatin1String("-"))
            continue;
        // The same way the file is written at the end: a temporary file beside it,
        // discarded here without touching the file itself.
        QSaveFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw Err(QCoreApplication::translate(
                          "cli", "Не получится записать файл «%1» (параметр --%2): %3. Операция не начата.")
                          .arg(path, option, probe.errorString()));
        probe.cancelWriting();
    }
}

const QString* Output_files::path_of(const char* option) const {
    for (const auto& output : outputs)
        if (output.first == QLatin1String(option))
            return &output.second;
    return nullptr;
}

void Output_files::failed(const QString& message) {
    print_err(message);
    ++failures;
}

void write_output(const QString& file_name, const QByteArray& bytes) {
    if (file_name == QLatin1String("-")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return;
    }
    // A write cut short says nothing of why; the next one fails with the reason
    // (a full disk, a file-size limit), taken before the file is abandoned.
    QSaveFile f(file_name);
    QString reason;
    if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qint64 done = 0;
        for (qint64 n = 0; done < bytes.size(); done += n)
            if ((n = f.write(bytes.constData() + done, bytes.size() - done)) <= 0)
                break;
        if (done < bytes.size() || !f.commit())
            reason = f.errorString();
    } else {
        reason = f.errorString();
    }
    if (!reason.isNull())
        throw Err(
            QCoreApplication::translate("cli", "Не удалось записать файл «%1»: %2.").arg(file_name, reason));
}
