#pragma once

#include "config/utf8_text_parser.h"

#include <QString>

#include <cstdint>

// A string literal as a UTF-16 string, made with one allocation: the first pass
// counts the 16-bit cells, reserve() allocates exactly that many, the second
// pass fills them in place.
class Dst_utf16 : public Utf8_text_parser::Dst {
public:
    Dst_utf16(Utf8_text_parser& parser, QString& result);
    ~Dst_utf16() override;

    void count(uint32_t code_point) override;
    void reserve() override;
    void store(uint32_t code_point) override;
    // After the second pass: every reserved cell must have been filled.
    void finish();

protected:
    Utf8_text_parser& parser;
    QString& result;
    uint32_t cells = 0;
    QChar* write = nullptr;
    QChar* end = nullptr;
};

// As Dst_utf16, and control characters (C0, DEL, C1, U+2028, U+2029) are rejected.
class Dst_printable_utf16 : public Dst_utf16 {
public:
    using Dst_utf16::Dst_utf16;
    void count(uint32_t code_point) override;
};
