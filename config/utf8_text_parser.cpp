#include "config/utf8_text_parser.h"

#include "app/utf8.h"
#include "config/dst_utf16.h"

#include <QCoreApplication>

#include <cstring>

namespace {

using uchar8 = unsigned char;

QString hex2(unsigned b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
}

inline const uchar8* u8(const char* p) {
    return reinterpret_cast<const uchar8*>(p);
}
inline const char* c8(const uchar8* p) {
    return reinterpret_cast<const char*>(p);
}

} // namespace

Utf8_text_parser::Dst::~Dst() = default;

Utf8_text_parser::Utf8_text_parser(const char* text) {
    start(text);
}

Utf8_text_parser::Utf8_text_parser(Source_str_zero_terminated<char> text) {
    start(text.text);
}

Utf8_text_parser::~Utf8_text_parser() = default;

void Utf8_text_parser::start(const char* text) {
    line = 1;
    pos = line_start = text;
    const uchar8* u = u8(text);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        // A byte order mark is not a column of the first line.
        pos += 3;
        line_start = pos;
    } else if (u[0] == 0xFE || u[0] == 0xFF) {
        throw error(QCoreApplication::translate(
            "parser", "неправильная кодировка. Текст должен быть в кодировке UTF-8 (или ASCII)."));
    }
}

Parse_error Utf8_text_parser::error(const QString& message) {
    return error_at_position(line, column(), message);
}

Parse_error Utf8_text_parser::error_at_position(uint32_t line_, uint32_t column_, const QString& message) {
    return Parse_error(QCoreApplication::translate("parser", "Ошибка в %1-м символе %2-й строки: %3")
                           .arg(QString::number(column_), QString::number(line_), message),
                       line_, column_, message);
}

void Utf8_text_parser::unexpected_byte(const uchar8* p) {
    pos = c8(p);
    throw error(
        QCoreApplication::translate(
            "parser", "неожиданный байт 0x%1 (ожидаются пробельные символы или первый символ лексемы).")
            .arg(hex2(*p)));
}

void Utf8_text_parser::skip_whitespace() {
    const uchar8* p = u8(pos);
    for (;;) {
        const uchar8 c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        if (c >= 0x0A && c <= 0x0D) {
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            ++line;
            line_start = c8(p);
            continue;
        }
        if (c == 0)
            break;
        if (c < 0x20)
            unexpected_byte(p);
        if (c == '#' || (c == '/' && p[1] == '/')) {
            pos = c8(p);
            skip_to_end_of_line();
            p = u8(pos);
            continue;
        }
        if (c < 0x7F)
            break; // the first byte of a token

        // Non-ASCII: only the Unicode spaces and line terminators may stand here.
        const uchar8 b1 = p[1];
        bool space = false, terminator = false;
        int length = 0;
        auto cut_after_one = [&] {
            pos = c8(p);
            throw error(
                QCoreApplication::translate(
                    "parser", "нарушение формата UTF-8: байт 0x%1, и за ним сразу конец разбираемого текста.")
                    .arg(hex2(c)));
        };
        auto unexpected_two = [&] {
            pos = c8(p);
            throw error(QCoreApplication::translate(
                            "parser",
                            "неожиданный символ UTF-8: 0x%1 0x%2 (ожидаются пробельные символы или первый "
                            "символ лексемы).")
                            .arg(hex2(c), hex2(b1)));
        };
        auto third = [&](uchar8 expected_b1) -> uchar8 {
            if (b1 == 0)
                cut_after_one();
            if (b1 != expected_b1)
                unexpected_two();
            const uchar8 b2 = p[2];
            if (b2 == 0) {
                pos = c8(p);
                throw error(QCoreApplication::translate(
                                "parser",
                                "нарушение формата UTF-8: последовательность байтов 0x%1 0x%2, и за ней "
                                "сразу конец разбираемого текста.")
                                .arg(hex2(c), hex2(b1)));
            }
            return b2;
        };
        auto unexpected_three = [&](uchar8 b2) {
            pos = c8(p);
            throw error(QCoreApplication::translate(
                            "parser",
                            "неожиданный символ UTF-8: 0x%1 0x%2 0x%3 (ожидаются пробельные символы или "
                            "первый символ лексемы).")
                            .arg(hex2(c), hex2(b1), hex2(b2)));
        };
        switch (c) {
        case 0xC2:
            if (b1 == 0)
                cut_after_one();
            if (b1 == 0xA0)
                space = true;
            else if (b1 == 0x85)
                terminator = true;
            else
                unexpected_two();
            length = 2;
            break;
        case 0xE2: {
            if (b1 == 0)
                cut_after_one();
            if (b1 != 0x80 && b1 != 0x81)
                unexpected_two();
            const uchar8 b2 = third(b1);
            if (b1 == 0x80) {
                if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)
                    space = true;
                else if (b2 == 0xA8 || b2 == 0xA9)
                    terminator = true;
            } else if (b2 == 0x9F || b2 == 0xA0) {
                space = true;
            }
            if (!space && !terminator)
                unexpected_three(b2);
            length = 3;
            break;
        }
        case 0xE3:
            if (third(0x80) != 0x80)
                unexpected_three(p[2]);
            space = true;
            length = 3;
            break;
        case 0xEF:
            if (third(0xBB) != 0xBF)
                unexpected_three(p[2]);
            space = true;
            length = 3;
            break;
        default:
            unexpected_byte(p);
        }
        p += length;
        if (terminator) {
            ++line;
            line_start = c8(p);
        }
    }
    pos = c8(p);
}

void Utf8_text_parser::skip_to_end_of_line() {
    const uchar8* p = u8(pos);
    for (;;) {
        const uchar8 c = *p;
        if (c == 0)
            break;
        int length = 0;
        if (c >= 0x0A && c <= 0x0D)
            length = (c == '\r' && p[1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && p[1] == 0x85)
            length = 2;
        else if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
            length = 3;
        if (length) {
            p += length;
            ++line;
            line_start = c8(p);
            break;
        }
        ++p;
    }
    pos = c8(p);
}

void Utf8_text_parser::literal_utf8_error(const uchar8* start, int good, const uchar8* bad) {
    // good: how many bytes of the character were right; bad: the first wrong one.
    pos = c8(start);
    const QString prefix =
        QCoreApplication::translate("parser", "разбираемый текст не является текстом в кодировке UTF-8. ");
    const bool at_end = *bad == 0;
    QString m;
    switch (good) {
    case 1:
        m = at_end ? QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байта 0x%2 (первый байт многобайтного символа, "
                         "согласно UTF-8) обнаружен конец разбираемого текста (вместо второго байта "
                         "многобайтного символа).")
                         .arg(prefix, hex2(start[0]))
                   : QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байта 0x%2 (первый байт многобайтного символа, "
                         "согласно UTF-8) обнаружен байт 0x%3 (не являющийся вторым байтом многобайтного "
                         "символа).")
                         .arg(prefix, hex2(start[0]), hex2(*bad));
        break;
    case 2:
        m = at_end ? QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байтов 0x%2 и 0x%3 (первый и второй байты не "
                         "менее чем трёхбайтного символа, согласно UTF-8) обнаружен конец разбираемого "
                         "текста (вместо третьего байта символа).")
                         .arg(prefix, hex2(start[0]), hex2(start[1]))
                   : QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байтов 0x%2 и 0x%3 (первый и второй байты не "
                         "менее чем трёхбайтного символа, согласно UTF-8) обнаружен байт 0x%4 (не "
                         "являющийся третьим байтом символа).")
                         .arg(prefix, hex2(start[0]), hex2(start[1]), hex2(*bad));
        break;
    default:
        m = at_end ? QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байтов 0x%2, 0x%3 и 0x%4 (первый, второй и "
                         "третий байты четырёхбайтного символа, согласно UTF-8) обнаружен конец "
                         "разбираемого текста (вместо четвёртого байта символа).")
                         .arg(prefix, hex2(start[0]), hex2(start[1]), hex2(start[2]))
                   : QCoreApplication::translate(
                         "parser",
                         "%1Внутри строкового литерала, после байтов 0x%2, 0x%3 и 0x%4 (первый, второй и "
                         "третий байты четырёхбайтного символа, согласно UTF-8) обнаружен байт 0x%5 (не "
                         "являющийся четвёртым байтом символа).")
                         .arg(prefix, hex2(start[0]), hex2(start[1]), hex2(start[2]), hex2(*bad));
        break;
    }
    throw error(m);
}

template <bool storing>
void Utf8_text_parser::scan_literal(Dst& dst) {
    // The cursor stands at the opening quote of the first segment.
    for (;;) {
        const uchar8* p = u8(pos) + 1;
        for (;;) {
            const uchar8* ch = p;
            const uchar8 c = *p;
            uint32_t cp;
            int extra = 0;
            if (c < 0x80) {
                if (c == '"') {
                    ++p;
                    break;
                }
                if (c == '\\') {
                    cp = decode_escape(p);
                } else if (c == 0) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                        "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                                  "конец разбираемого текста."));
                } else if (c >= 0x0A && c <= 0x0D) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                                    "перевод строки (0x%1).")
                                    .arg(hex2(c)));
                } else {
                    cp = c;
                    ++p;
                }
            } else {
                // A multi-byte character, decoded strictly.
                auto prefix = [] {
                    return QCoreApplication::translate(
                        "parser", "разбираемый текст не является текстом в кодировке UTF-8. ");
                };
                // The text ends at its zero byte, which no sequence can take for a
                // continuation byte, so the length of the text does not matter here.
                const Utf8_sequence seq = read_utf8(p, INT64_MAX);
                if (seq.status == Utf8_sequence::stray_continuation) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "%1Внутри строкового литерала обнаружен байт 0x%2 (который, согласно "
                                    "UTF-8, должен быть последующим байтом многобайтного символа), хотя "
                                    "перед ним не было первого байта многобайтного символа.")
                                    .arg(prefix(), hex2(c)));
                }
                if (seq.status == Utf8_sequence::bad_lead) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "%1Внутри строкового литерала обнаружен байт 0x%2 (запрещённый текущей "
                                    "версией формата UTF-8).")
                                    .arg(prefix(), hex2(c)));
                }
                if (seq.status != Utf8_sequence::complete)
                    literal_utf8_error(p, seq.good, p + seq.good);
                const int length = seq.length;
                cp = seq.code_point;
                static const uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
                if (cp < shortest[length]) {
                    pos = c8(ch);
                    if (length == 2)
                        throw error(QCoreApplication::translate(
                                        "parser",
                                        "%1Внутри строкового литерала обнаружена недопустимая "
                                        "последовательность байтов: 0x%2 0x%3 (стандарт UTF-8 не допускает "
                                        "кодирование символа избыточным количеством байтов).")
                                        .arg(prefix(), hex2(p[0]), hex2(p[1])));
                    if (length == 3)
                        throw error(QCoreApplication::translate(
                                        "parser",
                                        "%1Внутри строкового литерала обнаружена недопустимая "
                                        "последовательность байтов: 0x%2 0x%3 0x%4 (стандарт UTF-8 не "
                                        "допускает кодирование символа избыточным количеством байтов).")
                                        .arg(prefix(), hex2(p[0]), hex2(p[1]), hex2(p[2])));
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "%1Внутри строкового литерала обнаружена недопустимая "
                                    "последовательность байтов: 0x%2 0x%3 0x%4 0x%5 (стандарт UTF-8 не "
                                    "допускает кодирование символа избыточным количеством байтов).")
                                    .arg(prefix(), hex2(p[0]), hex2(p[1]), hex2(p[2]), hex2(p[3])));
                }
                if (cp == 0x85) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                        "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                                  "перевод строки (U+85)."));
                }
                if (cp == 0x2028 || cp == 0x2029) {
                    pos = c8(ch);
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "ожидается двойная кавычка, закрывающая строку, обнаружен перевод "
                                    "строки (U+%1).")
                                    .arg(cp, 0, 16));
                }
                p += length;
                extra = length - 1;
            }
            if (storing) {
                dst.store(cp);
            } else {
                pos = c8(ch);
                dst.count(cp);
            }
            // A multi-byte character is one column.
            line_start += extra;
        }
        pos = c8(p);
        skip_whitespace();
        if (*pos != '"')
            break;
    }
}

bool Utf8_text_parser::read_string(Dst& dst) {
    if (*pos != '"')
        return false;
    const Cursor first = cursor();
    scan_literal<false>(dst);
    const Cursor after = cursor();
    dst.reserve();
    set_cursor(first);
    scan_literal<true>(dst);
    set_cursor(after);
    return true;
}

bool Utf8_text_parser::read_string(QString& out) {
    Dst_utf16 dst(*this, out);
    if (!read_string(dst))
        return false;
    dst.finish();
    return true;
}

bool Utf8_text_parser::read_printable_string(QString& out) {
    Dst_printable_utf16 dst(*this, out);
    if (!read_string(dst))
        return false;
    dst.finish();
    return true;
}

bool Utf8_text_parser::read_ascii_string(char* buffer, int capacity) {
    if (*pos != '"')
        return false;
    int n = 0;
    for (;;) {
        const uchar8* p = u8(pos) + 1;
        for (;;) {
            const uchar8 c = *p;
            if (c == '"') {
                ++p;
                break;
            }
            pos = c8(p);
            char out;
            if (c == 0) {
                throw error(QCoreApplication::translate(
                    "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен конец "
                              "разбираемого текста."));
            } else if (c == '\\') {
                const uchar8 e = p[1];
                if (e == 0)
                    throw error(QCoreApplication::translate(
                        "parser", "в строке обнаружена неправильная escape-последовательность: сразу после "
                                  "escape-символа «\\» обнаружен конец разбираемого текста."));
                if (e != '\'' && e != '"' && e != '?' && e != '\\' && e != '/')
                    throw error(QCoreApplication::translate(
                                    "parser",
                                    "в строке обнаружена неправильная escape-последовательность: после "
                                    "escape-символа «\\» идёт байт с кодом %1.")
                                    .arg(unsigned(e)));
                out = char(e);
                p += 2;
            } else if (c < 0x20 || c >= 0x7F) {
                throw error(QCoreApplication::translate(
                                "parser",
                                "в строке обнаружен недопустимый символ с кодом %1. Эта строка может "
                                "содержать только символы printable ASCII (латинские буквы, цифры, пробелы, "
                                "а также следующие символы: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~).")
                                .arg(unsigned(c)));
            } else {
                out = char(c);
                ++p;
            }
            if (n >= capacity)
                throw error(QCoreApplication::translate(
                                "parser", "слишком длинная строка - должна быть не длиннее %1 символов.")
                                .arg(capacity));
            buffer[n++] = out;
        }
        pos = c8(p);
        skip_whitespace();
        if (*pos != '"')
            break;
    }
    std::memset(buffer + n, 0, size_t(capacity - n));
    return true;
}
