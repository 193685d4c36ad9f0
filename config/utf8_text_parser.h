#pragma once

#include "config/parser.h"

#include <QString>

#include <cstdint>

// The scanner of the configuration language: a cursor over zero-terminated UTF-8
// text. It skips whitespace and comments ("#" or "//" to the end of the line) and
// reads double-quoted string literals with escapes. Every malformed byte sequence
// and escape is an error naming its line and column. Texts: context "parser".
//
// Columns count bytes, except that a multi-byte character inside a string literal
// counts as one column.
class Utf8_text_parser : public Text_parser<char> {
public:
    // Where a string literal goes. The literal is read twice: count() sees every
    // character and may reject it (the cursor then stands at the character or its
    // escape), reserve() is called once with everything counted, and store() sees
    // the same characters again.
    class Dst {
    public:
        virtual ~Dst();
        virtual void count(uint32_t code_point) = 0;
        virtual void reserve() = 0;
        virtual void store(uint32_t code_point) = 0;
    };

    // The text must stay alive and unchanged while the parser is used.
    explicit Utf8_text_parser(const char* text);
    explicit Utf8_text_parser(Source_str_zero_terminated<char> text);
    ~Utf8_text_parser() override;

    void skip_whitespace() override;
    // "Ошибка в %1-м символе %2-й строки: %3" at the cursor.
    Parse_error error(const QString& message) override;
    // The same at a place remembered earlier (column as error() would have shown it).
    virtual Parse_error error_at_position(uint32_t line, uint32_t column, const QString& message);

    // Past the next line terminator (counting it), or to the end of the text.
    void skip_to_end_of_line();

    // A string literal: false, without moving, when the next byte is not a double
    // quote. Adjacent literals separated by whitespace or comments are one literal.
    // The cursor ends at the first token after the literal.
    bool read_string(Dst& dst);
    bool read_string(QString& out);
    // As read_string, and control characters are rejected.
    bool read_printable_string(QString& out);
    // A literal of at most capacity printable ASCII characters, with only the escapes
    // \" \' \? \\ \/; the rest of the buffer (capacity bytes) is filled with zeros.
    bool read_ascii_string(char* buffer, int capacity);

protected:
    // Sets the cursor to the start of the text, skipping a byte order mark, and
    // rejects a text that starts as UTF-16 would.
    void start(const char* text);

private:
    template <bool storing>
    void scan_literal(Dst& dst);
    // The escape whose backslash p points at (utf8_text_parser_escape.cpp): its code
    // point, with p moved past it.
    uint32_t decode_escape(const unsigned char*& p);
    // \u and \U: exactly `digits` hexadecimal digits at p. \x: as many as follow, in 32 bits.
    // ch is the backslash, where a fault stands.
    uint32_t escape_fixed_hex(const unsigned char*& p, const unsigned char* ch, const char* form, int digits);
    uint32_t escape_any_hex(const unsigned char*& p, const unsigned char* ch);
    // The multi-byte character at p, decoded strictly (no overlong form, no line terminator),
    // with p moved past it.
    uint32_t literal_multibyte(const unsigned char*& p);
    // A literal cut by the end of the text or a line break at p.
    [[noreturn]] void unterminated_literal(const unsigned char* p);
    [[noreturn]] void unexpected_byte(const unsigned char* p);
    // The Unicode space or line terminator at p (its first byte is not ASCII): where it ends.
    const unsigned char* skip_unicode_space(const unsigned char* p);
    [[noreturn]] void literal_utf8_error(const unsigned char* start, int good, const unsigned char* bad);
    void line_break(const char* after);
};
