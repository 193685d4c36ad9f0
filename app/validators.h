#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Reading the values typed into input fields. Each function takes the field's
// text and the parameter's display name, and returns the value or throws Err
// with the user's message (translation context "msgbox"). The caller shows the
// message and abandons the command that needed the value.

// The text must not be empty.
void require_text(const QString& text, const QString& name);

// At most max_chars characters, each printable ASCII (32..126); an empty text is
// accepted. Returns the characters as ASCII bytes; the caller stores them into
// its fixed field and zero-fills the rest (Device::set_pin, Config::set_devfname).
QByteArray read_printable_ascii(const QString& text, int max_chars, const QString& name);

// An unsigned decimal number not above max. Blanks around the digits are ignored;
// anything else than digits (a sign, a letter, a number beyond 64 bits) is refused.
uint64_t read_unsigned(const QString& text, uint64_t max, const QString& name);
inline uint8_t read_uint8(const QString& text, const QString& name) {
    return uint8_t(read_unsigned(text, 0xFF, name));
}
inline uint16_t read_uint16(const QString& text, const QString& name) {
    return uint16_t(read_unsigned(text, 0xFFFF, name));
}
inline uint32_t read_uint32(const QString& text, const QString& name) {
    return uint32_t(read_unsigned(text, 0xFFFFFFFFu, name));
}
inline uint16_t read_port(const QString& text, const QString& name) {
    return read_uint16(text, name);
}

// The value must not be below min.
void check_minimum(uint64_t value, uint64_t min, const QString& name);

// Exactly 16 hexadecimal digits (either case), not above max.
uint64_t read_hex64(const QString& text, uint64_t max, const QString& name);
