/*
 * Passes the full message to Err and keeps the line, column and bare detail.
 */
#include "config/parse_error.h"

Parse_error::Parse_error(const QString& full_message, uint32_t line, uint32_t column, const QString& detail)
    : Err(full_message)
    , line_(line)
    , column_(column)
    , detail_(detail) {}

Parse_error::~Parse_error() = default;
