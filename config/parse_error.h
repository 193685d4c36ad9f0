#pragma once

#include "app/err.h"

#include <cstdint>

// An error found while reading a text, with the place where it was found.
// message() is the full positioned text shown to the user; detail() is the bare
// message without the position, so that a window can put the cursor on the place.
class Parse_error : public Err {
public:
    Parse_error(const QString& full_message, uint32_t line, uint32_t column, const QString& detail);
    ~Parse_error() override;

    uint32_t line() const { return line_; }
    uint32_t column() const { return column_; }
    const QString& detail() const { return detail_; }

private:
    uint32_t line_;
    uint32_t column_;
    QString detail_;
};
