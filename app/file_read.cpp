/*
 * Reads a whole file into a byte array, treating a missing file as a false result and every other
 * failure as an Err. read_file makes all the checks. The required forms turn a false result into a
 * missing-file error, and the text forms also reject zero bytes. Each path that throws after
 * reading leaves out empty.
 */
#include "app/file_read.h"

#include "app/err.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

[[noreturn]] void throw_missing(const QString& name) {
    throw Err(QCoreApplication::translate("file", "Не найден файл «%1».").arg(name));
}

[[noreturn]] void throw_not_regular(const QString& name) {
    throw Err(QCoreApplication::translate(
                  "file", "Файл «%1» не является обычным (random-access) файлом - не умею работать с "
                          "такими файлами.")
                  .arg(name));
}

} // namespace

bool read_file(const QString& name, QByteArray& out) {
    out.clear();
    // A FIFO would block in open() until someone writes to it, and a device may never
    // end: only a regular file (or a folder, which fails to open below) goes on.
    const QFileInfo info(name);
    // This check applies only when the path exists; a missing path is left for open() to report.
    if (info.exists() && !info.isFile() && !info.isDir())
        throw_not_regular(name);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // An open error on a path that does not exist is reported as absent rather than thrown.
        // This also covers a file removed between the check above and open().
        if (f.error() == QFileDevice::OpenError && !QFile::exists(name))
            return false;
        throw Err(QCoreApplication::translate(
                      "file", "Ошибка при попытке открыть файл «%1»: error=%2, errorString=«%3».")
                      .arg(name, QString::number(int(f.error())), f.errorString()));
    }
    // A sequential device has no reliable size, so the read below could not be checked against
    // one.
    if (f.isSequential())
        throw_not_regular(name);
    const qint64 size = f.size();
    if (size < 0)
        throw Err(QCoreApplication::translate(
                      "file", "Ошибка при попытке определить размер файла «%1»: error=%2, errorString=«%3».")
                      .arg(name, QString::number(int(f.error())), f.errorString()));
    // An empty file succeeds with out left empty, and no read is made.
    if (size == 0)
        return true;
    if (size > max_file_size)
        throw Err(QCoreApplication::translate("file",
                                              "Файл «%1» слишком большой (должен быть не длиннее %2 байтов).")
                      .arg(name)
                      .arg(max_file_size));
    // The cast to int is bounded by max_file_size, which is far below the int range.
    out.resize(int(size));
    const qint64 got = f.read(out.data(), size);
    if (got != size) {
        out.clear();
        throw Err(QCoreApplication::translate(
                      "file", "Ошибка при чтении содержимого файла «%1»: файл имеет размер %2 байтов, но "
                              "прочиталось %3 байтов, error=%4, errorString=«%5».")
                      .arg(name, QString::number(size), QString::number(got), QString::number(int(f.error())),
                           f.errorString()));
    }
    // A further byte means the file grew after its size was taken. The content read would be cut
    // short, so it is rejected.
    char extra;
    if (f.read(&extra, 1) > 0) {
        out.clear();
        throw Err(QCoreApplication::translate("file", "Не удалось прочитать до конца содержимое файла «%1».")
                      .arg(name));
    }
    return true;
}

void read_required_file(const QString& name, QByteArray& out) {
    if (!read_file(name, out))
        throw_missing(name);
}

bool read_text_file(const QString& name, QByteArray& out) {
    if (!read_file(name, out))
        return false;
    // A single zero byte anywhere rejects the whole file.
    if (out.indexOf('\0') >= 0) {
        out.clear();
        throw Err(QCoreApplication::translate("file",
                                              "Файл «%1» не может быть текстовым: он содержит нулевые байты.")
                      .arg(name));
    }
    return true;
}

void read_required_text_file(const QString& name, QByteArray& out) {
    if (!read_text_file(name, out))
        throw_missing(name);
}
