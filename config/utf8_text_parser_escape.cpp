#include "config/utf8_text_parser.h"

#include <QCoreApplication>

// The escapes of a string literal: \" \' \/ \? \\, the letters of C (and \e),
// \uHHHH, \UHHHHHHHH, \x with any number of hexadecimal digits, and up to three
// octal digits. Each error stands at the backslash.

namespace {

using uchar8 = unsigned char;

QString hex2(unsigned b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
}

// Gives -1 for every non-hex byte, the zero terminator included, so digit loops stop at the end of
// the text.
int hex_value(uchar8 c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline const char* c8(const uchar8* p) {
    return reinterpret_cast<const char*>(p);
}

} // namespace

namespace {

// The code point of a one-letter escape (\n, \", ...), or -1 for any other letter.
int simple_escape(uchar8 e) {
    switch (e) {
    case '"':
    case '\'':
    case '/':
    case '?':
    case '\\':
        return e;
    case 'a':
        return 0x07;
    case 'b':
        return 0x08;
    case 'e':
        return 0x1B;
    case 'f':
        return 0x0C;
    case 'n':
        return 0x0A;
    case 'r':
        return 0x0D;
    case 't':
        return 0x09;
    case 'v':
        return 0x0B;
    default:
        return -1;
    }
}

} // namespace

// p points at the backslash; it is moved past the backslash and its letter before any further
// digits are read.
uint32_t Utf8_text_parser::decode_escape(const unsigned char*& p) {
    const uchar8* const ch = p;
    const uchar8 e = p[1];
    p += 2;
    const int simple = simple_escape(e);
    if (simple >= 0)
        return uint32_t(simple);
    if (e == 'u' || e == 'U')
        return escape_fixed_hex(p, ch, e == 'u' ? "\\uHHHH" : "\\UHHHHHHHH", e == 'u' ? 4 : 8);
    if (e == 'x')
        return escape_any_hex(p, ch);
    // Up to three octal digits in all, e plus at most two more. Example: \101 gives (1*8+0)*8+1 =
    // 65; \8 is not octal and reaches the error below as code 56.
    if (e >= '0' && e <= '7') {
        uint32_t cp = uint32_t(e - '0');
        for (int i = 0; i < 2 && *p >= '0' && *p <= '7'; ++i, ++p)
            cp = cp * 8 + uint32_t(*p - '0');
        return cp;
    }
    pos = c8(ch);
    if (e == 0)
        throw error(QCoreApplication::translate(
            "parser", "в строке обнаружена неправильная escape-последовательность: сразу "
                      "после escape-символа «\\» обнаружен конец разбираемого текста."));
    throw error(QCoreApplication::translate(
                    "parser", "в строке обнаружена неправильная escape-последовательность: после "
                              "escape-символа «\\» идёт байт с кодом %1.")
                    .arg(unsigned(e)));
}

uint32_t Utf8_text_parser::escape_fixed_hex(const unsigned char*& p, const unsigned char* ch,
                                            const char* form, int digits) {
    uint32_t cp = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hex_value(p[i]);
        if (v < 0) {
            pos = c8(ch);
            const QString seq = QLatin1String(form);
            if (p[i] == 0)
                throw error(QCoreApplication::translate(
                                "parser",
                                "в строке обнаружена неправильная escape-последовательность %1: вместо "
                                "%2-й шестнадцатиричной цифры кода символа обнаружен конец "
                                "разбираемого текста.")
                                .arg(seq, QString::number(i + 1)));
            throw error(QCoreApplication::translate(
                            "parser", "в строке обнаружена неправильная escape-последовательность %1: "
                                      "вместо %2-й шестнадцатиричной цифры кода символа обнаружен байт "
                                      "0x%3.")
                            .arg(seq, QString::number(i + 1), hex2(p[i])));
        }
        cp = (cp << 4) | uint32_t(v);
    }
    p += digits;
    return cp;
}

// At least one digit is required; after it, digits are taken for as long as they continue.
uint32_t Utf8_text_parser::escape_any_hex(const unsigned char*& p, const unsigned char* ch) {
    if (hex_value(*p) < 0) {
        pos = c8(ch);
        if (*p == 0)
            throw error(QCoreApplication::translate(
                "parser", "в строке обнаружена неправильная escape-последовательность "
                          "\\xHH...H: вместо первой шестнадцатиричной цифры кода "
                          "символа обнаружен конец разбираемого текста."));
        throw error(QCoreApplication::translate(
                        "parser", "в строке обнаружена неправильная escape-последовательность "
                                  "\\xHH...H: вместо первой шестнадцатиричной цифры кода символа "
                                  "обнаружен байт 0x%1.")
                        .arg(hex2(*p)));
    }
    uint32_t cp = 0;
    for (int v; (v = hex_value(*p)) >= 0; ++p) {
        // cp above 0x0FFFFFFF would lose its top bits when shifted. Example: \x123456789 reaches
        // 0x12345678 after eight digits and throws at the ninth, while leading zeros are accepted,
        // as in \x000000041, which gives 0x41.
        if (cp > 0x0FFFFFFFu) {
            pos = c8(ch);
            throw error(QCoreApplication::translate(
                "parser", "в строке обнаружена неправильная escape-последовательность "
                          "\\xHH...H: код символа слишком большой (не влезает в 32 "
                          "бита)."));
        }
        cp = (cp << 4) | uint32_t(v);
    }
    return cp;
}
