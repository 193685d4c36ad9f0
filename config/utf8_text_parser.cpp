/*
 * Scans zero-terminated UTF-8 configuration text with a cursor (pos), a line counter and the start
 * of the current line (line_start), from which error messages take their column. start places the
 * cursor and rejects input that looks like UTF-16. skip_whitespace walks over spaces, line
 * terminators, Unicode spaces and comments, moving line and line_start at each terminator.
 * scan_literal reads string literals and hands each decoded code point to a Dst; literal_multibyte
 * checks multi-byte characters, and decode_escape, in the companion file, handles escapes. Every
 * failure first sets pos to the offending place and then throws the Parse_error from error(), so
 * the reported line and column point at it.
 */
#include "config/utf8_text_parser.h"

#include "app/utf8.h"
#include "config/dst_utf16.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

using uchar8 = unsigned char;

// Two lowercase hex digits with a leading zero, e.g. 10 gives "0a"; every byte quoted in a message
// goes through it.
QString hex2(unsigned b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
}

// Byte comparisons use unsigned char so that bytes above 0x7F compare as 0x80..0xFF rather than as
// negative values; u8 and c8 convert between that view and the char pointers kept in pos and
// line_start.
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

// Called from both constructors, and again by subclasses that own their bytes; it resets line to
// 1, so a call restarts scanning from the beginning.
void Utf8_text_parser::start(const char* text) {
    line = 1;
    pos = line_start = text;
    const uchar8* u = u8(text);
    // The later bytes are read only while the earlier ones matched nonzero values, so a short text
    // such as an empty one stops at its terminator and is never read past.
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        // A byte order mark is not a column of the first line.
        pos += 3;
        line_start = pos;
    } else if (u[0] == 0xFE || u[0] == 0xFF) {
        throw error(QCoreApplication::translate(
            "parser", "неправильная кодировка. Текст должен быть в кодировке UTF-8 (или ASCII)."));
    }
}

// Uses the current line and column(), so callers move pos onto the faulty byte first; subclasses
// change only error_at_position.
Parse_error Utf8_text_parser::error(const QString& message) {
    return error_at_position(line, column(), message);
}

// Virtual so that a subclass can add context, such as a file name, while line, column and the bare
// message still go into the Parse_error; %1 is the column and %2 the line.
Parse_error Utf8_text_parser::error_at_position(uint32_t line_, uint32_t column_, const QString& message) {
    return Parse_error(QCoreApplication::translate("parser", "Ошибка в %1-м символе %2-й строки: %3")
                           .arg(QString::number(column_), QString::number(line_), message),
                       line_, column_, message);
}

// Moves the cursor onto the byte before throwing, so the reported column is that byte's own.
void Utf8_text_parser::unexpected_byte(const uchar8* p) {
    pos = c8(p);
    throw error(
        QCoreApplication::translate(
            "parser", "неожиданный байт 0x%1 (ожидаются пробельные символы или первый символ лексемы).")
            .arg(hex2(*p)));
}

// Stops at the zero terminator or at the first byte from 0x21 to 0x7E that does not start a
// comment. A byte of 0x7F or above must begin one of the Unicode spaces, otherwise an error is
// thrown.
void Utf8_text_parser::skip_whitespace() {
    const uchar8* p = u8(pos);
    for (;;) {
        const uchar8 c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        // Bytes 0x0A to 0x0D each end a line; a CR directly followed by LF is taken as one
        // terminator, so a CR LF pair adds one to line, not two.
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
        // Any other control byte, e.g. 0x01 or 0x1B, may not stand between tokens; unexpected_byte
        // never returns.
        if (c < 0x20)
            unexpected_byte(p);
        // A lone '/' is not a comment and falls through as the start of a token.
        // skip_to_end_of_line works on pos, hence the copy out to pos and back into p.
        if (c == '#' || (c == '/' && p[1] == '/')) {
            pos = c8(p);
            skip_to_end_of_line();
            p = u8(pos);
            continue;
        }
        if (c < 0x7F)
            break; // the first byte of a token
        // Byte 0x7F and above: skip_unicode_space either consumes a whole space character,
        // counting a line for the terminators, or throws.
        p = skip_unicode_space(p);
    }
    pos = c8(p);
}

namespace {

// The Unicode spaces and line terminators that may stand between tokens, as UTF-8.
struct Unicode_space {
    // The UTF-8 encoding, padded with zero when length is 2.
    uchar8 bytes[3];
    // How many entries of bytes are used, 2 or 3.
    int length;
    // True for the line terminators, which advance line and line_start just as a LF does.
    bool terminator;
};

// No entry is a prefix of another, so at most one entry can match in full and the order of entries
// does not change the result.
const Unicode_space unicode_spaces[] = {
    {{0xC2, 0xA0}, 2, false},       {{0xC2, 0x85}, 2, true},        {{0xE2, 0x80, 0x80}, 3, false},
    {{0xE2, 0x80, 0x81}, 3, false}, {{0xE2, 0x80, 0x82}, 3, false}, {{0xE2, 0x80, 0x83}, 3, false},
    {{0xE2, 0x80, 0x84}, 3, false}, {{0xE2, 0x80, 0x85}, 3, false}, {{0xE2, 0x80, 0x86}, 3, false},
    {{0xE2, 0x80, 0x87}, 3, false}, {{0xE2, 0x80, 0x88}, 3, false}, {{0xE2, 0x80, 0x89}, 3, false},
    {{0xE2, 0x80, 0x8A}, 3, false}, {{0xE2, 0x80, 0xAF}, 3, false}, {{0xE2, 0x80, 0xA8}, 3, true},
    {{0xE2, 0x80, 0xA9}, 3, true},  {{0xE2, 0x81, 0x9F}, 3, false}, {{0xE2, 0x81, 0xA0}, 3, false},
    {{0xE3, 0x80, 0x80}, 3, false}, {{0xEF, 0xBB, 0xBF}, 3, false},
};

} // namespace

// Tries every entry and returns at the first full match. Otherwise matched keeps the longest
// partial match and picks the message: 0 means the byte starts no space at all, 1 or 2 that the
// sequence went wrong after that many bytes.
const unsigned char* Utf8_text_parser::skip_unicode_space(const unsigned char* p) {
    // The bytes at p that begin some space character: a fault names them and the byte after.
    int matched = 0;
    for (const Unicode_space& s : unicode_spaces) {
        int n = 0;
        // A table byte within length is never zero, so this loop stops at the zero terminator and
        // never reads past the text.
        while (n < s.length && p[n] == s.bytes[n])
            ++n;
        if (n == s.length) {
            p += n;
            if (s.terminator) {
                ++line;
                line_start = c8(p);
            }
            return p;
        }
        matched = std::max(matched, n);
    }
    if (matched == 0)
        unexpected_byte(p);
    pos = c8(p);
    // next is the byte where matching failed, and a zero there means the text ended inside what
    // looked like a space. Example: a text ending in 0xE2 0x80 gives matched 2 and next 0, so the
    // second end-of-text message is thrown.
    const uchar8 next = p[matched];
    if (next == 0 && matched == 1)
        throw error(
            QCoreApplication::translate(
                "parser", "нарушение формата UTF-8: байт 0x%1, и за ним сразу конец разбираемого текста.")
                .arg(hex2(p[0])));
    if (next == 0)
        throw error(QCoreApplication::translate(
                        "parser", "нарушение формата UTF-8: последовательность байтов 0x%1 0x%2, и за ней "
                                  "сразу конец разбираемого текста.")
                        .arg(hex2(p[0]), hex2(p[1])));
    // With matched 1 the message shows the lead byte and the mismatching one; with matched 2 (the
    // last throw) it shows three bytes, e.g. 0xE2 0x80 0x90 matches no entry past two bytes and
    // names all three.
    if (matched == 1)
        throw error(QCoreApplication::translate(
                        "parser",
                        "неожиданный символ UTF-8: 0x%1 0x%2 (ожидаются пробельные символы или первый "
                        "символ лексемы).")
                        .arg(hex2(p[0]), hex2(next)));
    throw error(QCoreApplication::translate(
                    "parser", "неожиданный символ UTF-8: 0x%1 0x%2 0x%3 (ожидаются пробельные символы или "
                              "первый символ лексемы).")
                    .arg(hex2(p[0]), hex2(p[1]), hex2(next)));
}

// Consumes bytes up to and including the first line terminator, or stops at the zero terminator.
// Terminators are 0x0A to 0x0D (CR LF as one) and the same two- and three-byte sequences marked as
// terminators in unicode_spaces. Comment text itself is not checked for valid UTF-8.
void Utf8_text_parser::skip_to_end_of_line() {
    const uchar8* p = u8(pos);
    for (;;) {
        const uchar8 c = *p;
        if (c == 0)
            break;
        int length = 0;
        // p[1] and p[2] are read only after the earlier bytes matched nonzero values, so these
        // checks never go past the terminator.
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

// Called from literal_multibyte for a truncated sequence; the cursor stands at the lead byte. Any
// good of 3 or more takes the default branch, the four-byte message, which prints three good
// bytes.
void Utf8_text_parser::literal_utf8_error(const uchar8* start, int good, const uchar8* bad) {
    // good: how many bytes of the character were right; bad: the first wrong one.
    pos = c8(start);
    const QString prefix =
        QCoreApplication::translate("parser", "разбираемый текст не является текстом в кодировке UTF-8. ");
    // bad is start + good, so a zero there means the text ended in the middle of the character.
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

// Reached for a zero byte or for an ASCII byte 0x0A to 0x0D inside a literal; literal_multibyte
// reports the multi-byte terminators itself.
void Utf8_text_parser::unterminated_literal(const unsigned char* p) {
    pos = c8(p);
    if (*p == 0)
        throw error(QCoreApplication::translate(
            "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                      "конец разбираемого текста."));
    throw error(QCoreApplication::translate(
                    "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                              "перевод строки (0x%1).")
                    .arg(hex2(*p)));
}

// Decodes with read_utf8, then applies the stricter rules itself. Stray continuation bytes,
// forbidden lead bytes, truncated sequences, overlong forms and the code points 0x85, 0x2028 and
// 0x2029 are errors, each with the cursor at the lead byte.
uint32_t Utf8_text_parser::literal_multibyte(const unsigned char*& p) {
    const uchar8 c = *p;
    auto prefix = [] {
        return QCoreApplication::translate("parser",
                                           "разбираемый текст не является текстом в кодировке UTF-8. ");
    };
    // The text ends at its zero byte, which no sequence can take for a
    // continuation byte, so the length of the text does not matter here.
    const Utf8_sequence seq = read_utf8(p, INT64_MAX);
    if (seq.status == Utf8_sequence::stray_continuation) {
        pos = c8(p);
        throw error(QCoreApplication::translate(
                        "parser", "%1Внутри строкового литерала обнаружен байт 0x%2 (который, согласно "
                                  "UTF-8, должен быть последующим байтом многобайтного символа), хотя "
                                  "перед ним не было первого байта многобайтного символа.")
                        .arg(prefix(), hex2(c)));
    }
    if (seq.status == Utf8_sequence::bad_lead) {
        pos = c8(p);
        throw error(QCoreApplication::translate(
                        "parser", "%1Внутри строкового литерала обнаружен байт 0x%2 (запрещённый текущей "
                                  "версией формата UTF-8).")
                        .arg(prefix(), hex2(c)));
    }
    // Any status other than complete that reaches here: seq.good bytes were right, and the byte
    // after them is passed as bad.
    if (seq.status != Utf8_sequence::complete)
        literal_utf8_error(p, seq.good, p + seq.good);
    const int length = seq.length;
    const uint32_t cp = seq.code_point;
    // Indexed by length, 2 to 4: the smallest code point that needs that many bytes, so anything
    // below it is an overlong form. Example: a three-byte sequence decoding to 0x7FF is below
    // shortest[3] = 0x800 and is rejected.
    static const uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < shortest[length]) {
        pos = c8(p);
        if (length == 2)
            throw error(QCoreApplication::translate(
                            "parser", "%1Внутри строкового литерала обнаружена недопустимая "
                                      "последовательность байтов: 0x%2 0x%3 (стандарт UTF-8 не допускает "
                                      "кодирование символа избыточным количеством байтов).")
                            .arg(prefix(), hex2(p[0]), hex2(p[1])));
        if (length == 3)
            throw error(QCoreApplication::translate(
                            "parser", "%1Внутри строкового литерала обнаружена недопустимая "
                                      "последовательность байтов: 0x%2 0x%3 0x%4 (стандарт UTF-8 не "
                                      "допускает кодирование символа избыточным количеством байтов).")
                            .arg(prefix(), hex2(p[0]), hex2(p[1]), hex2(p[2])));
        throw error(QCoreApplication::translate(
                        "parser", "%1Внутри строкового литерала обнаружена недопустимая "
                                  "последовательность байтов: 0x%2 0x%3 0x%4 0x%5 (стандарт UTF-8 не "
                                  "допускает кодирование символа избыточным количеством байтов).")
                        .arg(prefix(), hex2(p[0]), hex2(p[1]), hex2(p[2]), hex2(p[3])));
    }
    if (cp == 0x85) {
        pos = c8(p);
        throw error(QCoreApplication::translate(
            "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                      "перевод строки (U+85)."));
    }
    if (cp == 0x2028 || cp == 0x2029) {
        pos = c8(p);
        throw error(QCoreApplication::translate(
                        "parser", "ожидается двойная кавычка, закрывающая строку, обнаружен перевод "
                                  "строки (U+%1).")
                        .arg(cp, 0, 16));
    }
    // p moves past all length bytes only on success; scan_literal uses p - ch to correct the
    // column.
    p += length;
    return cp;
}

// Reads one literal from its opening quote, including segments joined across whitespace and
// comments. The counting pass (storing false) puts pos at each character before count(), so a
// rejection points at it; the storing pass only calls store().
template <bool storing>
void Utf8_text_parser::scan_literal(Dst& dst) {
    // The cursor stands at the opening quote of the first segment.
    for (;;) {
        // Skips the opening quote of this segment; in later rounds pos is the quote found after
        // the whitespace.
        const uchar8* p = u8(pos) + 1;
        for (;;) {
            const uchar8* ch = p;
            const uchar8 c = *p;
            uint32_t cp;
            if (c == '"') {
                ++p;
                break;
            }
            // Any byte from 0x80 up starts a multi-byte character, which literal_multibyte decodes
            // and steps over.
            if (c >= 0x80) {
                cp = literal_multibyte(p);
            } else if (c == '\\') {
                cp = decode_escape(p);
            } else if (c == 0 || (c >= 0x0A && c <= 0x0D)) {
                unterminated_literal(p);
            } else {
                cp = c;
                ++p;
            }
            if (storing) {
                dst.store(cp);
            } else {
                // ch is where the character, or its backslash, began, so a Dst that throws from
                // count reports that column.
                pos = c8(ch);
                dst.count(cp);
            }
            // A multi-byte character is one column.
            if (c >= 0x80)
                line_start += p - ch - 1;
        }
        // After the closing quote, skip_whitespace may cross comments and line breaks; another
        // quote continues the same literal, so two segments "ab" and "cd" on separate lines give
        // abcd.
        pos = c8(p);
        skip_whitespace();
        if (*pos != '"')
            break;
    }
}

// Two passes over the same bytes: scan_literal<false> checks and counts, reserve then sizes the
// destination once, and scan_literal<true> stores.
bool Utf8_text_parser::read_string(Dst& dst) {
    if (*pos != '"')
        return false;
    const Cursor first = cursor();
    scan_literal<false>(dst);
    const Cursor after = cursor();
    dst.reserve();
    // Back to the opening quote for the storing pass, which walks the same bytes again.
    set_cursor(first);
    scan_literal<true>(dst);
    // Leaves the cursor where the counting pass ended, at the first token after the literal.
    set_cursor(after);
    return true;
}

// finish is called only when a literal was actually read.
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

// A single pass with no Dst: each byte is checked and copied directly, and joined segments share
// one count n against capacity. Example: with capacity 4, "ab" "cd" fills a, b, c, d, and any
// further character throws the too-long error.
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
            // Set before each character, so every error here, the length error included, stands at
            // the byte that caused it.
            pos = c8(p);
            char out;
            if (c == 0) {
                throw error(QCoreApplication::translate(
                    "parser", "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен конец "
                              "разбираемого текста."));
            } else if (c == '\\') {
                // A zero after the backslash gets its own end-of-text message; any byte outside
                // the five allowed escapes is named by its decimal code.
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
            // Checked after decoding, so an escape such as \" counts as one character of capacity.
            if (n >= capacity)
                throw error(QCoreApplication::translate(
                                "parser", "слишком длинная строка - должна быть не длиннее %1 символов.")
                                .arg(capacity));
            buffer[n++] = out;
        }
        // As in scan_literal, whitespace and comments between adjacent segments are skipped, and
        // another quote continues the same string.
        pos = c8(p);
        skip_whitespace();
        if (*pos != '"')
            break;
    }
    // Zero-fills the unused tail; when n equals capacity nothing is written and the buffer holds
    // no zero byte.
    std::memset(buffer + n, 0, size_t(capacity - n));
    return true;
}
