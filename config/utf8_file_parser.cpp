/*
 * Wraps the text scanner around a file's bytes: the bytes are held in data so the cursor stays
 * valid, and error_at_position puts the file name into every message.
 */
#include "config/utf8_file_parser.h"

#include "app/file_read.h"

#include <QCoreApplication>

Utf8_file_parser::Utf8_file_parser(const QString& file_name)
    : Utf8_text_parser("")
    , name(file_name) {
    read_required_text_file(file_name, data);
    // The base constructor scanned an empty string. During base construction a virtual call
    // reaches only the base error_at_position, so start is run again here to make a byte-order or
    // UTF-16 error name the file.
    start(data.constData()); // here errors already name the file
}

Utf8_file_parser::Utf8_file_parser(const QString& file_name, const QByteArray& bytes)
    : Utf8_text_parser("")
    , data(bytes)
    , name(file_name) {
    start(data.constData());
}

Utf8_file_parser::~Utf8_file_parser() = default;

Parse_error Utf8_file_parser::error_at_position(uint32_t line_, uint32_t column_, const QString& message) {
    return Parse_error(
        QCoreApplication::translate("parser", "Ошибка в %1-м символе %2-й строки файла «%3»: %4")
            .arg(QString::number(column_), QString::number(line_), name, message),
        line_, column_, message);
}
