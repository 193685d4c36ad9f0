#pragma once

#include "config/utf8_text_parser.h"

#include <QByteArray>
#include <QString>

// The scanner over the bytes of a file: it keeps the bytes and the file's name,
// and its errors name the file.
class Utf8_file_parser : public Utf8_text_parser {
public:
    // Reads the file; a missing file or one holding a zero byte is an Err.
    explicit Utf8_file_parser(const QString& file_name);
    // Bytes already read (and perhaps decrypted); the text ends at the first zero byte.
    Utf8_file_parser(const QString& file_name, const QByteArray& bytes);
    ~Utf8_file_parser() override;

    // "Ошибка в %1-м символе %2-й строки файла «%3»: %4".
    Parse_error error_at_position(uint32_t line, uint32_t column, const QString& message) override;

    const QString& file_name() const { return name; }
    const QByteArray& bytes() const { return data; }

private:
    QByteArray data;
    QString name;
};
