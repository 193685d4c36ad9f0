#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reading for configuration and upload files (at most 64 MiB).
// The plain forms return false, throwing nothing, only when the file does not
// exist; every other failure throws Err with its message.
inline constexpr qint64 max_file_size = 67108864;

bool read_file(const QString& name, QByteArray& out);
void read_required_file(const QString& name, QByteArray& out);
// As read_file, and rejects content that holds a zero byte.
bool read_text_file(const QString& name, QByteArray& out);
void read_required_text_file(const QString& name, QByteArray& out);
