#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Runs a test inside a fresh temporary working directory, so that the log file
// and any written files land there and not in the build tree.
class Temp_cwd {
public:
    Temp_cwd();
    ~Temp_cwd();
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QByteArray read_log() const;
    void clear_log() const;

private:
    QTemporaryDir dir;
    QString old;
};

void write_bytes(const QString& path, const QByteArray& bytes);
QByteArray read_bytes(const QString& path);
