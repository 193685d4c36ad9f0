/*
 * Classifies an output path by what it is on disk, then writes the output either through a
 * temporary file renamed into place or straight to a device or pipe. Output_file picks its device
 * type once, at construction, from output_kind, so the file's kind at that moment decides the
 * route. open must come before any write through device(), and commit either renames the temporary
 * file or closes the direct device. same_file compares inodes when both paths exist, and resolved
 * paths otherwise. write_output_file runs the whole open, write and commit sequence for a
 * non-secret output.
 */
#include "app/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool stat_of(const QString& path, struct stat& st) {
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// The path a file at `path` has or would have: links resolved, also a dangling one
// (QSaveFile writes through it to its target).
QString resolved_path(const QString& path) {
    QFileInfo info(path);
    // Follows a chain of dangling links to the path a write would create. The limit of 40 steps
    // stops a loop of links.
    for (int depth = 0; !info.exists() && info.isSymLink() && depth < 40; ++depth)
        info.setFile(info.symLinkTarget());
    if (info.exists())
        return info.canonicalFilePath();
    // When even the parent directory does not exist, canonicalPath is empty and the cleaned
    // absolute path is used instead, so the path can still be compared.
    const QDir dir = info.absoluteDir();
    const QString parent = dir.canonicalPath();
    return (parent.isEmpty() ? QDir::cleanPath(dir.absolutePath()) : parent) + QLatin1Char('/') +
           info.fileName();
}

} // namespace

Output_kind output_kind(const QString& path) {
    struct stat st {};
    if (!stat_of(path, st))
        return Output_kind::missing;
    if (S_ISREG(st.st_mode))
        return Output_kind::regular;
    if (S_ISCHR(st.st_mode))
        return Output_kind::device;
    if (S_ISFIFO(st.st_mode))
        return Output_kind::fifo;
    if (S_ISDIR(st.st_mode))
        return Output_kind::directory;
    return Output_kind::other;
}

bool same_file(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    if (stat_of(a, sa) && stat_of(b, sb))
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // With one or both paths missing there is no inode to compare, so the paths are compared as
    // strings after links are resolved.
    return resolved_path(a) == resolved_path(b);
}

Output_file::Output_file(const QString& name, bool secret)
    : name(name)
    , secret(secret) {
    const Output_kind kind = output_kind(name);
    // stat follows links, so a link to /dev/null is also written directly.
    direct = kind == Output_kind::device || kind == Output_kind::fifo;
    if (direct)
        file = std::make_unique<QFile>(name);
    else
        file = std::make_unique<QSaveFile>(name);
}

Output_file::~Output_file() = default;

bool Output_file::open(QIODevice::OpenMode extra) {
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered | extra))
        return false;
    if (secret && !direct) {
        // The temporary file gets the mode the file will have: owner only, or the
        // replaced file's own when that is stricter.
        struct stat st {};
        mode_t wanted = S_IRUSR | S_IWUSR;
        if (stat_of(name, st) && S_ISREG(st.st_mode))
            wanted &= st.st_mode;
        if (::fchmod(file->handle(), wanted) != 0) {
            // The temporary file goes with this object (QSaveFile is never closed by hand).
            static_cast<QSaveFile&>(*file).cancelWriting();
            return false;
        }
    }
    return true;
}

bool Output_file::commit() {
    if (direct) {
        // A direct device reports a failed write through error(), which is read before close so
        // the result reflects the writes themselves.
        const bool ok = file->error() == QFileDevice::NoError;
        file->close();
        return ok;
    }
    return static_cast<QSaveFile&>(*file).commit();
}

QString write_output_file(const QString& name, const QByteArray& bytes) {
    Output_file f(name, false);
    if (!f.open())
        return f.errorString();
    qint64 done = 0;
    // A partial write loops to send the rest. A zero or negative result stops the loop and leaves
    // done short of the size.
    for (qint64 n = 0; done < bytes.size(); done += n)
        if ((n = f.device().write(bytes.constData() + done, bytes.size() - done)) <= 0)
            break;
    // The message is read while f still exists; when f is destroyed, an uncommitted QSaveFile
    // drops its temporary file.
    if (done < bytes.size() || !f.commit())
        return f.errorString();
    return {};
}
