/*
 * Writes timestamped entries to a log file, opening, appending and closing it for each entry under
 * one mutex, and rotates the file when an entry would take it past the set size. The path, the
 * folder flag and the rotation size are shared state, changed only under that same mutex, while
 * the trace switch is a separate atomic. The dump functions render data in hex, or as text between
 * guillemets when it is printable UTF-8 and short enough. The exception helpers skip an Err, since
 * it logged itself when it was made.
 */
#include "app/log.h"

#include "app/err.h"
#include "app/utf8.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <new>

namespace {

// A function-local static, so the mutex exists before the first entry, even one written during
// static initialisation.
QMutex& log_mutex() {
    static QMutex m;
    return m;
}

std::atomic<bool> g_trace{false};
// Said once: a log that cannot be written fails the same way for every entry.
std::atomic<bool> g_failure_reported{false};

constexpr int64_t dump_whole_limit = 100000;
constexpr int64_t text_dump_limit = 300000;

// Where the log goes and when it is rotated; changed under the log mutex.
QString g_log_file = QStringLiteral("zelvo_tq_upload.log");
bool g_create_folder = false;
qint64 g_rotate_size = default_log_rotate_size;

// The log would grow forever under a scheduler: past the size, the file becomes "….log.1"
// (replacing the one before) and a new file starts.
void rotate_if_full(QFile& f, qint64 adding, QIODevice::OpenMode mode) {
    const qint64 size = f.size();
    // An empty file is never rotated, so a single entry larger than the limit is still written
    // rather than rotated away. With 10 MiB as the limit, a 9.9 MiB file and a 200 KB entry
    // trigger rotation.
    if (size == 0 || size + adding <= g_rotate_size)
        return;
    f.close();
    const QString previous = g_log_file + QStringLiteral(".1");
    QFile::remove(previous);
    // The older ".1" file is removed first so that the rename has no file in its way.
    if (!QFile::rename(g_log_file, previous))
        QFile::remove(g_log_file); // rather a lost log than an endless one
    // If the reopen fails, write_entry finds the file closed and reports the failure.
    f.open(mode);
}

bool write_entry(const QByteArray& message_utf8) {
    QByteArray entry =
        QDateTime::currentDateTime().toString(QStringLiteral("[d.M.yyyy h:mm:ss.zzz] ")).toUtf8();
    entry += message_utf8;
    // A blank line separates consecutive entries.
    entry += "\n\n";

    QMutexLocker lock(&log_mutex());
    // The folder is made once, not looked up again for every entry.
    if (g_create_folder && QDir().mkpath(QFileInfo(g_log_file).absolutePath()))
        g_create_folder = false;
    QFile f(g_log_file);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered;
    // The Text flag makes Qt write line ends in the platform's form.
    if (f.open(mode))
        rotate_if_full(f, entry.size(), mode);
    if (!f.isOpen()) {
        // Standard error: standard output may be the command-line tool's data.
        if (!g_failure_reported.exchange(true)) {
            std::fputs("Error in logging.\n", stderr);
            std::fflush(stderr);
        }
        return false;
    }
    f.write(entry);
    f.close();
    return true;
}

const char hex_digits[] = "0123456789ABCDEF";

} // namespace

void set_log_file(const QString& path, bool create_folder) {
    QMutexLocker lock(&log_mutex());
    g_log_file = path;
    g_create_folder = create_folder;
}

QString log_file() {
    QMutexLocker lock(&log_mutex());
    return g_log_file;
}

void set_log_rotate_size(qint64 bytes) {
    QMutexLocker lock(&log_mutex());
    g_rotate_size = bytes > 0 ? bytes : default_log_rotate_size;
}

bool trace_enabled() {
    // Relaxed order is enough because the flag guards no other data.
    return g_trace.load(std::memory_order_relaxed);
}

void set_trace_enabled(bool on) {
    g_trace.store(on, std::memory_order_relaxed);
}

bool log_msg(const QString& message) {
    return write_entry(message.toUtf8());
}

bool log_msg(const char* utf8_message) {
    return write_entry(QByteArray(utf8_message ? utf8_message : ""));
}

QByteArray format_data_dump(const void* data, int64_t length) {
    if (length <= 0)
        return QByteArrayLiteral("{}");
    if (!data)
        return QByteArrayLiteral("NULL");
    // Data longer than 100000 bytes shows only its first 99999 bytes and ends in "...}".
    const bool cut = length > dump_whole_limit;
    const int64_t shown = cut ? dump_whole_limit - 1 : length;
    QByteArray out;
    // Each byte takes two hex digits and a space, less one space overall, plus "0x{" and "...}":
    // at most shown*3+6 characters.
    out.reserve(int(shown * 3 + 6));
    out += "0x{";
    auto p = static_cast<const unsigned char*>(data);
    for (int64_t i = 0; i < shown; ++i) {
        if (i)
            out += ' ';
        // The high nibble comes first, so byte 0xAB gives "AB".
        out += hex_digits[p[i] >> 4];
        out += hex_digits[p[i] & 0x0F];
    }
    out += cut ? "...}" : "}";
    return out;
}

bool is_printable_utf8(const char* data, int64_t length) {
    auto p = reinterpret_cast<const unsigned char*>(data);
    // Walks one sequence at a time; any status other than ascii or complete makes the text
    // unprintable.
    for (int64_t i = 0; i < length;) {
        const Utf8_sequence seq = read_utf8(p + i, length - i);
        const unsigned char c = p[i];
        switch (seq.status) {
        case Utf8_sequence::ascii:
            if (c < 0x20 || c == 0x7F)
                return false;
            break;
        case Utf8_sequence::complete: {
            if (c < 0xC2)
                return false; // the overlong leads C0 and C1
            const unsigned char d = p[i + 1];
            // C1 controls and the guillemets that delimit the dump; line and paragraph
            // separators; the byte order mark.
            if (c == 0xC2 && (d < 0xA0 || d == 0xAB || d == 0xBB))
                return false;
            if (seq.length == 3 && ((c == 0xE2 && d == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) ||
                                    (c == 0xEF && d == 0xBB && p[i + 2] == 0xBF)))
                return false;
            break;
        }
        default:
            return false;
        }
        i += seq.length;
    }
    return true;
}

QByteArray format_utf8_dump(const void* data, int64_t length) {
    // Empty data gives «» with nothing between the guillemets.
    if (length <= 0)
        return QByteArray("\xC2\xAB\xC2\xBB");
    if (!data)
        return QByteArrayLiteral("NULL");
    // Text over 300000 bytes, or text holding any unprintable character, falls back to the hex
    // dump, which is itself cut at 100000 bytes.
    if (length <= text_dump_limit && is_printable_utf8(static_cast<const char*>(data), length)) {
        QByteArray out;
        out.reserve(int(length + 4));
        out += "\xC2\xAB";
        out.append(static_cast<const char*>(data), int(length));
        out += "\xC2\xBB";
        return out;
    }
    return format_data_dump(data, length);
}

bool log_data(const char* prefix, const void* data, int64_t length) {
    // A null prefix is logged as unexpected error "0.1" instead of being read.
    if (!prefix)
        return log_unexpected(0x0001);
    QByteArray entry;
    try {
        entry = QByteArray(prefix) + format_data_dump(data, length);
    } catch (const std::bad_alloc&) {
        return log_msg("log_data: insufficient memory.");
    }
    return write_entry(entry);
}

bool log_utf8(const char* prefix, const void* data, int64_t length) {
    // A null prefix is logged as unexpected error "0.3".
    if (!prefix)
        return log_unexpected(0x0003);
    QByteArray entry;
    try {
        entry = QByteArray(prefix) + format_utf8_dump(data, length);
    } catch (const std::bad_alloc&) {
        // The message names the form the dump would have taken: "log_utf8" for the text form,
        // "log_data" for the hex fallback.
        return log_msg(data && length > 0 && length <= text_dump_limit &&
                               is_printable_utf8(static_cast<const char*>(data), length)
                           ? "log_utf8: insufficient memory."
                           : "log_data: insufficient memory.");
    }
    return write_entry(entry);
}

bool log_unexpected(uint16_t code) {
    return log_msg(unexpected_error_text(code));
}

bool log_exception(const std::exception& e) {
    // An Err already wrote its message when it was made, so nothing is logged again and the result
    // is true.
    if (is_err(e))
        return true;
    return log_msg(QCoreApplication::translate("log", "Ошибка (std::exception): «%1».")
                       .arg(QString::fromUtf8(e.what())));
}

bool log_exception(const std::exception& e, const char* handler_name) {
    const QString handler =
        handler_name ? QString::fromUtf8(handler_name) : QStringLiteral("Exception handler (NULL).");
    // For an Err only the handler's name is logged, since its message is already in the log.
    if (is_err(e))
        return log_msg(handler);
    return log_msg(QCoreApplication::translate("log", "%1 Ошибка (std::exception): «%2».")
                       .arg(handler, QString::fromUtf8(e.what())));
}
