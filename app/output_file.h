#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>

// Where an output goes, seen before it is written.
enum class Output_kind {
    missing, // nothing there yet: a new file
    regular, // a file, replaced through a temporary file renamed into place
    device,  // a character device (/dev/null, a terminal): written to directly
    fifo,    // a pipe to another program: written to directly
    directory,
    other // a block device, a socket: never written
};
// Follows symbolic links.
Output_kind output_kind(const QString& path);

// Whether two paths name the same file: the same device and inode when both exist,
// otherwise the same path once links and "." / ".." are resolved.
bool same_file(const QString& a, const QString& b);

// A file an output is written to: a regular (or new) file through QSaveFile, so that a
// failed write leaves the previous file whole; a character device or a FIFO directly,
// so that /dev/null stays /dev/null and a pipe's reader gets the bytes.
class Output_file {
public:
    // secret: the file holds PINs or passwords and is created readable by its owner
    // only; a file being replaced keeps its own mode when that is stricter.
    Output_file(const QString& name, bool secret);
    ~Output_file();

    // WriteOnly | Unbuffered | extra. False with errorString() on failure.
    bool open(QIODevice::OpenMode extra = {});
    QFileDevice& device() { return *file; }
    // Puts the file in place (or closes the device); false on failure.
    bool commit();
    QString errorString() const { return file->errorString(); }

private:
    QString name;
    bool secret;
    bool direct = false;
    std::unique_ptr<QFileDevice> file;
};

// Writes the whole of bytes to the file as Output_file does (not secret): a null QString,
// or why it failed. A write cut short says nothing of why; the next one fails with the
// reason (a full disk, a file-size limit), taken before the file is abandoned.
QString write_output_file(const QString& name, const QByteArray& bytes);
