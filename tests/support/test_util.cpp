/*
 * Temp_cwd moves the process's working directory into its own temporary directory for its lifetime
 * and restores the previous one when destroyed. The log helpers read and delete
 * zelvo_tq_upload.log there, and the byte helpers wrap QFile.
 */
#include "tests/support/test_util.h"

#include <QFile>

Temp_cwd::Temp_cwd()
    : old(QDir::currentPath()) {
    QDir::setCurrent(dir.path());
}

Temp_cwd::~Temp_cwd() {
    QDir::setCurrent(old);
}

QByteArray Temp_cwd::read_log() const {
    return read_bytes(file(QStringLiteral("zelvo_tq_upload.log")));
}

void Temp_cwd::clear_log() const {
    QFile::remove(file(QStringLiteral("zelvo_tq_upload.log")));
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A file that cannot be opened is simply not written.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray read_bytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
