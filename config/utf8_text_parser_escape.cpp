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

uint32_t Utf8_text_parser::decode_escape(const unsigned char*& p) {
    const uchar8* const ch = p;
    uint32_t cp = 0;
    const uchar8 e = p[1];
    auto bad_digit = [&](const char* form, int digit_number, const uchar8* at) {
        pos = c8(ch);
        const QString seq = QLatin1String(form);
        if (*at == 0)
            throw error(QCoreApplication::translate(
                            "parser", "в строке обнаружена неправильная escape-последовательность %1: вместо "
                                      "%2-й шестнадцатиричной цифры кода символа обнаружен конец "
                                      "разбираемого текста.")
                            .arg(seq, QString::number(digit_number)));
        throw error(QCoreApplication::translate(
                        "parser", "в строке обнаружена неправильная escape-последовательность %1: "
                                  "вместо %2-й шестнадцатиричной цифры кода символа обнаружен байт "
                                  "0x%3.")
                        .arg(seq, QString::number(digit_number), hex2(*at)));
    };
    p += 2;
    switch (e) {
    case 0:
        pos = c8(ch);
        throw error(QCoreApplication::translate(
            "parser", "в строке обнаружена неправильная escape-последовательность: сразу "
                      "после escape-символа «\\» обнаружен конец разбираемого текста."));
    case '"':
    case '\'':
    case '/':
    case '?':
    case '\\':
        cp = e;
        break;
    case 'a':
        cp = 0x07;
        break;
    case 'b':
        cp = 0x08;
        break;
    case 'e':
        cp = 0x1B;
        break;
    case 'f':
        cp = 0x0C;
        break;
    case 'n':
        cp = 0x0A;
        break;
    case 'r':
        cp = 0x0D;
        break;
    case 't':
        cp = 0x09;
        break;
    case 'v':
        cp = 0x0B;
        break;
    case 'u':
    case 'U': {
        const int digits = e == 'u' ? 4 : 8;
        cp = 0;
        for (int i = 0; i < digits; ++i) {
            const int v = hex_value(p[i]);
            if (v < 0)
                bad_digit(e == 'u' ? "\\uHHHH" : "\\UHHHHHHHH", i + 1, p + i);
            cp = (cp << 4) | uint32_t(v);
        }
        p += digits;
        break;
    }
    case 'x': {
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
        cp = 0;
        for (int v; (v = hex_value(*p)) >= 0; ++p) {
            if (cp > 0x0FFFFFFFu) {
                pos = c8(ch);
                throw error(QCoreApplication::translate(
                    "parser", "в строке обнаружена неправильная escape-последовательность "
                              "\\xHH...H: код символа слишком большой (не влезает в 32 "
                              "бита)."));
            }
            cp = (cp << 4) | uint32_t(v);
        }
        break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
        cp = uint32_t(e - '0');
        for (int i = 0; i < 2 && *p >= '0' && *p <= '7'; ++i, ++p)
            cp = cp * 8 + uint32_t(*p - '0');
        break;
    default:
        pos = c8(ch);
        throw error(QCoreApplication::translate(
                        "parser", "в строке обнаружена неправильная escape-последовательность: после "
                                  "escape-символа «\\» идёт байт с кодом %1.")
                        .arg(unsigned(e)));
    }
    return cp;
}
