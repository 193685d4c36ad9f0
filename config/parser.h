#pragma once

#include "config/parse_error.h"

#include <cstdint>
#include <cstring>

// A text that ends at its first zero character.
template <typename C>
struct Source_str_zero_terminated {
    const C* text;
};

// A cursor over a zero-terminated text that knows its line. The column of the
// cursor is (pos - line_start) + 1; scanners that count a multi-byte character as
// one column move line_start forward by the character's extra units.
template <typename C>
class Parser {
public:
    struct Cursor {
        const C* pos;
        const C* line_start;
        uint32_t line;
    };

    virtual ~Parser() = default;

    // Advances over whitespace, line terminators and comments.
    virtual void skip_whitespace() = 0;
    // The error to throw at the cursor, its text prefixed with the position.
    virtual Parse_error error(const QString& message) = 0;

    Cursor cursor() const { return {pos, line_start, line}; }
    void set_cursor(const Cursor& c) {
        pos = c.pos;
        line_start = c.line_start;
        line = c.line;
    }
    uint32_t column() const { return uint32_t(pos - line_start) + 1; }

    const C* pos = nullptr;        // the next character
    const C* line_start = nullptr; // where the current line starts (see above)
    uint32_t line = 1;

protected:
    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

// A parser with the token-level helpers that do not depend on the encoding.
template <typename C>
class Text_parser : public Parser<C> {
public:
    bool at(C c) const { return *this->pos == c; }
    bool at_end() const { return *this->pos == C(0); }
    static bool is_digit(C c) { return c >= C('0') && c <= C('9'); }

    // Whether the remaining text starts with the keyword; the cursor does not move.
    bool looking_at(const char* keyword, size_t length) const {
        const C* p = this->pos;
        for (size_t i = 0; i < length; ++i)
            if (p[i] != C(keyword[i]))
                return false;
        return true;
    }
    template <size_t N>
    bool looking_at(const char (&keyword)[N]) const {
        return looking_at(keyword, N - 1);
    }
    // Moves past the character c when it is the next one.
    bool skip_char(C c) {
        if (*this->pos != c)
            return false;
        ++this->pos;
        return true;
    }

    // The error at another place of the text; the cursor stays where it is.
    Parse_error error_at(const typename Parser<C>::Cursor& place, const QString& message) {
        const auto here = this->cursor();
        this->set_cursor(place);
        Parse_error e = this->error(message);
        this->set_cursor(here);
        return e;
    }
};
