/*
 * Data-driven QtTest cases for Utf8_text_parser. The scan helper drives one parser over a byte
 * string: it skips whitespace and reads literals of a single Mode until the end of the text. Each
 * test row then compares either the joined literals or the thrown Parse_error's detail, line,
 * column and composed message. The rows cover encoding checks between tokens, escapes, UTF-8
 * validity inside literals, printable and restricted-ASCII literals, and how lines and columns are
 * counted. Further tests drive the count/reserve/store Dst protocol directly, check Dst_utf16's
 * internal-error messages, check that an error reaches the log of a Temp_cwd exactly once, and
 * check that Utf8_file_parser puts the file name into its messages.
 */
#include "config/dst_utf16.h"
#include "config/utf8_file_parser.h"
#include "config/utf8_text_parser.h"
#include "tests/support/test_util.h"

#include <QtTest>

#include <vector>

namespace {

// m_ws only skips whitespace, so its rows can fail only between tokens. m_str uses read_string,
// m_printable uses read_printable_string, and m_ascii uses read_ascii_string with a 10-byte
// buffer.
enum Mode { m_ws, m_str, m_printable, m_ascii };

// Skips whitespace and reads literals of one kind until the end of the text; returns them joined by "|".
QString scan(Utf8_text_parser& p, Mode mode) {
    QStringList out;
    for (;;) {
        // Comments and line breaks are consumed here too, so the at_end test below sees only real
        // tokens.
        p.skip_whitespace();
        // For m_ws the loop stops after the first skip, so a text such as "  \x01" fails inside
        // skip_whitespace or ends with an empty result.
        if (p.at_end() || mode == m_ws)
            break;
        QString s;
        bool present;
        if (mode == m_ascii) {
            char buf[10];
            // The capacity of 10 is the limit that the "ascii too long" rows expect in their
            // message.
            present = p.read_ascii_string(buf, 10);
            // qstrnlen caps the length at 10. A literal that fills all ten bytes, such as
            // FIRMWARE01 in the "ascii joined full" row, is read without looking past buf.
            s = QString::fromLatin1(buf, int(qstrnlen(buf, 10)));
        } else {
            present = mode == m_str ? p.read_string(s) : p.read_printable_string(s);
        }
        if (!present)
            return QStringLiteral("<token at %1:%2>").arg(p.line).arg(p.column());
        out << s;
    }
    // One read takes in every adjacent literal separated only by whitespace or comments. So "ab"
    // "cd" comes back as "abcd" and not "ab|cd"; a "|" appears only between separate reads.
    return out.join(QLatin1Char('|'));
}

// QByteArray keeps its data zero-terminated, so constData can be handed to the parser as a C
// string.
QString scan_text(const QByteArray& text, Mode mode) {
    Utf8_text_parser p(text.constData());
    return scan(p, mode);
}

// Common suffix that k appends to the "unexpected byte/character" details raised between tokens.
const char* const kw = "(ожидаются пробельные символы или первый символ лексемы).";
// Prefix expected before every error about malformed UTF-8 bytes inside a literal.
const char* const not_utf8 = "разбираемый текст не является текстом в кодировке UTF-8. ";

// A Dst that records what it is given.
struct Recording_dst : Utf8_text_parser::Dst {
    // counted collects what count receives and stored collects what store receives. reserves
    // counts reserve calls; two_passes expects exactly one.
    std::vector<uint32_t> counted, stored;
    int reserves = 0;
    void count(uint32_t cp) override { counted.push_back(cp); }
    void reserve() override { ++reserves; }
    void store(uint32_t cp) override { stored.push_back(cp); }
};

} // namespace

// Each *_data slot fills the table for the slot of the same name without the suffix.
class Tst_utf8_text_parser : public QObject {
    Q_OBJECT
private slots:
    void errors_data();
    void errors();
    void literals_data();
    void literals();
    void line_counting_data();
    void line_counting();
    void cursor_after_literal();
    void two_passes();
    void dst_internal_errors();
    void error_is_logged_once_with_position();
    void file_parser_names_file();
};

// mode is stored as int and cast back with Mode(mode) in errors(). column and line are the 1-based
// position the error must report.
void Tst_utf8_text_parser::errors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("detail");

    const QString u8 = QString::fromUtf8(not_utf8);
    // Builds a between-token detail: the given text, a space, then kw.
    auto k = [](const char* s) -> QString {
        return QString::fromUtf8(s) + QLatin1Char(' ') + QString::fromUtf8(kw);
    };

    // Between tokens
    QTest::newRow("utf-16 FE") << QByteArray("\xFE\xFFx") << int(m_ws) << 1 << 1
                               << "неправильная кодировка. Текст должен быть в кодировке UTF-8 (или ASCII).";
    // Both byte orders are refused at 1:1 with the encoding message, before any byte is looked at
    // as whitespace.
    QTest::newRow("utf-16 FF") << QByteArray("\xFF\xFE") << int(m_ws) << 1 << 1
                               << "неправильная кодировка. Текст должен быть в кодировке UTF-8 (или ASCII).";
    // The two spaces are skipped, so the column points at the control byte itself: 3.
    QTest::newRow("control byte") << QByteArray("  \x01") << int(m_ws) << 3 << 1
                                  << k("неожиданный байт 0x01");
    QTest::newRow("DEL") << QByteArray("\x7f") << int(m_ws) << 1 << 1 << k("неожиданный байт 0x7f");
    // Outside a literal only the lead byte is named, as an unexpected byte, not as a UTF-8
    // character.
    QTest::newRow("Cyrillic outside literal")
        << QByteArray("\xd0\x96") << int(m_ws) << 1 << 1 << k("неожиданный байт 0xd0");
    // A sequence that starts like a multi-byte space but isn't one is named with the bytes read so
    // far, here two.
    QTest::newRow("C2 not space") << QByteArray(" \xc2\xa1") << int(m_ws) << 2 << 1
                                  << k("неожиданный символ UTF-8: 0xc2 0xa1");
    QTest::newRow("C2 cut")
        << QByteArray("\xc2") << int(m_ws) << 1 << 1
        << "нарушение формата UTF-8: байт 0xc2, и за ним сразу конец разбираемого текста.";
    // The second byte already rules out every accepted space, so only two bytes are cited and the
    // third is never read.
    QTest::newRow("E2 wrong second") << QByteArray("\xe2\x82\xac") << int(m_ws) << 1 << 1
                                     << k("неожиданный символ UTF-8: 0xe2 0x82");
    QTest::newRow("E2 cut after two")
        << QByteArray("\xe2\x80") << int(m_ws) << 1 << 1
        << "нарушение формата UTF-8: последовательность байтов 0xe2 0x80, и за ней "
           "сразу конец разбираемого текста.";
    // The other E2 80 spaces in the "Unicode spaces" row of literals_data are accepted; this one
    // is refused and all three bytes are cited.
    QTest::newRow("zero width space")
        << QByteArray("\xe2\x80\x8b") << int(m_ws) << 1 << 1 << k("неожиданный символ UTF-8: 0xe2 0x80 0x8b");
    QTest::newRow("E2 81 wrong third")
        << QByteArray("\xe2\x81\xa1") << int(m_ws) << 1 << 1 << k("неожиданный символ UTF-8: 0xe2 0x81 0xa1");
    QTest::newRow("E3 wrong third") << QByteArray("\xe3\x80\x81") << int(m_ws) << 1 << 1
                                    << k("неожиданный символ UTF-8: 0xe3 0x80 0x81");
    QTest::newRow("EF wrong second") << QByteArray("\xef\xbc\x81") << int(m_ws) << 1 << 1
                                     << k("неожиданный символ UTF-8: 0xef 0xbc");
    // Between tokens the column advances per byte: a two-byte and a three-byte space put the
    // control byte at column 6, not 3.
    QTest::newRow("multi-byte spaces count bytes")
        << QByteArray("\xc2\xa0\xe3\x80\x80\x01") << int(m_ws) << 6 << 1 << k("неожиданный байт 0x01");
    // A leading BOM takes no column, so the byte after it is still at column 1.
    QTest::newRow("after BOM") << QByteArray("\xef\xbb\xbf\x01") << int(m_ws) << 1 << 1
                               << k("неожиданный байт 0x01");

    // Literals
    QTest::newRow("unterminated")
        << QByteArray("\"abc") << int(m_str) << 5 << 1
        << "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен конец "
           "разбираемого текста.";
    // The error points at the line break itself: the quote is column 1, a and b are 2 and 3, and
    // the LF is column 4.
    QTest::newRow("LF inside")
        << QByteArray("\"ab\ncd\"") << int(m_str) << 4 << 1
        << "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен перевод "
           "строки (0x0a).";
    // VT counts as a line break inside a literal as well.
    QTest::newRow("VT inside")
        << QByteArray("\"\v\"") << int(m_str) << 2 << 1
        << "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен перевод "
           "строки (0x0b).";
    QTest::newRow("U+0085 inside") << QByteArray("\"\xc2\x85\"") << int(m_str) << 2 << 1
                                   << "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
                                      "перевод строки (U+85).";
    QTest::newRow("U+2029 inside")
        << QByteArray("\"Ж\xe2\x80\xa9\"") << int(m_str) << 3 << 1
        << "ожидается двойная кавычка, закрывающая строку, обнаружен перевод строки "
           "(U+2029).";
    // Escape errors point at the backslash, not at what follows it; here the backslash is column
    // 2.
    QTest::newRow("backslash at end")
        << QByteArray("\"\\") << int(m_str) << 2 << 1
        << "в строке обнаружена неправильная escape-последовательность: сразу после "
           "escape-символа «\\» обнаружен конец разбираемого текста.";
    // 113 is the decimal code of 'q'; the backslash of "ab\q" is at column 4.
    QTest::newRow("unknown escape") << QByteArray("\"ab\\q\"") << int(m_str) << 4 << 1
                                    << "в строке обнаружена неправильная escape-последовательность: после "
                                       "escape-символа «\\» идёт байт с кодом 113.";
    // Octal escapes accept only the digits 0 to 7, so \8 is an unknown escape (56 is '8').
    QTest::newRow("\\8 is not octal") << QByteArray("\"\\8\"") << int(m_str) << 2 << 1
                                      << "в строке обнаружена неправильная escape-последовательность: после "
                                         "escape-символа «\\» идёт байт с кодом 56.";
    QTest::newRow("\\u bad third digit")
        << QByteArray("\"\\u12G4\"") << int(m_str) << 2 << 1
        << "в строке обнаружена неправильная escape-последовательность \\uHHHH: "
           "вместо 3-й шестнадцатиричной цифры кода символа обнаружен байт 0x47.";
    QTest::newRow("\\u cut")
        << QByteArray("\"\\u12") << int(m_str) << 2 << 1
        << "в строке обнаружена неправильная escape-последовательность \\uHHHH: вместо 3-й "
           "шестнадцатиричной цифры кода символа обнаружен конец разбираемого текста.";
    // With only seven digits, the closing quote (0x22) is read in the place of the eighth.
    QTest::newRow("\\U seven digits") << QByteArray("\"\\U0001F60\"") << int(m_str) << 2 << 1
                                      << "в строке обнаружена неправильная escape-последовательность "
                                         "\\UHHHHHHHH: вместо 8-й шестнадцатиричной цифры кода символа "
                                         "обнаружен байт 0x22.";
    QTest::newRow("\\x no digit")
        << QByteArray("\"\\xg\"") << int(m_str) << 2 << 1
        << "в строке обнаружена неправильная escape-последовательность \\xHH...H: вместо "
           "первой шестнадцатиричной цифры кода символа обнаружен байт 0x67.";
    QTest::newRow("\\x at end")
        << QByteArray("\"\\x") << int(m_str) << 2 << 1
        << "в строке обнаружена неправильная escape-последовательность \\xHH...H: вместо "
           "первой шестнадцатиричной цифры кода символа обнаружен конец разбираемого "
           "текста.";
    // The escape itself fails once the value needs more than 32 bits; 0x100000000 needs 33. The
    // column is 3 because 'a' comes before the backslash.
    QTest::newRow("\\x 33 bits")
        << QByteArray("\"a\\x100000000\"") << int(m_str) << 3 << 1
        << "в строке обнаружена неправильная escape-последовательность \\xHH...H: код "
           "символа слишком большой (не влезает в 32 бита).";
    // The digits parse, but the resulting code point is rejected as a surrogate, again at the
    // backslash.
    QTest::newRow("\\uDC00")
        << QByteArray("\"\\uDC00\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+dc00 (этот символ "
           "невозможно перевести в кодировку UTF-16 - в ней он используется для кодирования "
           "суррогатных пар).";
    QTest::newRow("surrogate pair as two \\u")
        << QByteArray("\"\\uD83D\\uDE00\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+d83d "
           "(этот символ невозможно перевести в кодировку UTF-16 - в ней он "
           "используется для кодирования суррогатных пар).";
    // The same surrogate check applies to a code point that arrives as raw UTF-8 bytes.
    QTest::newRow("surrogate in UTF-8")
        << QByteArray("\"\xed\xa0\x80\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+d800 (этот "
           "символ невозможно перевести в кодировку UTF-16 - в ней он "
           "используется для кодирования суррогатных пар).";
    QTest::newRow("\\U above U+10FFFF")
        << QByteArray("\"\\U00110000\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+110000 "
           "(этот символ невозможно перевести в кодировку UTF-16 - его код "
           "слишком большой).";
    // Unlike the 33-bit row, FFFFFFFF fits in 32 bits, so the escape parses and the failure comes
    // later, from the code point range check.
    QTest::newRow("\\x 32 bits")
        << QByteArray("\"\\xFFFFFFFF\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+ffffffff (этот "
           "символ невозможно перевести в кодировку UTF-16 - его код слишком большой).";
    QTest::newRow("4-byte above U+10FFFF")
        << QByteArray("\"\xf4\x90\x80\x80\"") << int(m_str) << 2 << 1
        << "внутри строкового литерала обнаружен недопустимый символ: U+110000 "
           "(этот символ невозможно перевести в кодировку UTF-16 - его код "
           "слишком большой).";
    // A continuation byte with no lead byte is reported at its own column, 3.
    QTest::newRow("lone continuation")
        << QByteArray("\"a\x80\"") << int(m_str) << 3 << 1
        << u8 + "Внутри строкового литерала обнаружен байт 0x80 (который, согласно "
                "UTF-8, должен быть последующим байтом многобайтного символа), хотя "
                "перед ним не было первого байта многобайтного символа.";
    QTest::newRow("F8 lead")
        << QByteArray("\"\xf8\x88\x80\x80\x80\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала обнаружен байт 0xf8 (запрещённый текущей версией "
                "формата UTF-8).";
    // Errors in multi-byte sequences point at the lead byte (column 2), whichever byte is wrong.
    QTest::newRow("bad second")
        << QByteArray("\"\xd0\x41\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байта 0xd0 (первый байт многобайтного "
                "символа, согласно UTF-8) обнаружен байт 0x41 (не являющийся вторым байтом "
                "многобайтного символа).";
    QTest::newRow("cut second")
        << QByteArray("\"\xd0") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байта 0xd0 (первый байт многобайтного "
                "символа, согласно UTF-8) обнаружен конец разбираемого текста (вместо "
                "второго байта многобайтного символа).";
    QTest::newRow("bad third")
        << QByteArray("\"\xe0\xa0\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байтов 0xe0 и 0xa0 (первый и второй "
                "байты не менее чем трёхбайтного символа, согласно UTF-8) обнаружен байт "
                "0x22 (не являющийся третьим байтом символа).";
    QTest::newRow("cut third")
        << QByteArray("\"\xe0\xa0") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байтов 0xe0 и 0xa0 (первый и второй "
                "байты не менее чем трёхбайтного символа, согласно UTF-8) обнаружен конец "
                "разбираемого текста (вместо третьего байта символа).";
    QTest::newRow("bad fourth")
        << QByteArray("\"\xf0\x9f\x98\xc0\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байтов 0xf0, 0x9f и 0x98 (первый, второй "
                "и третий байты четырёхбайтного символа, согласно UTF-8) обнаружен байт "
                "0xc0 (не являющийся четвёртым байтом символа).";
    QTest::newRow("cut fourth")
        << QByteArray("\"\xf0\x9f\x98") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала, после байтов 0xf0, 0x9f и 0x98 (первый, второй "
                "и третий байты четырёхбайтного символа, согласно UTF-8) обнаружен конец "
                "разбираемого текста (вместо четвёртого байта символа).";
    // Overlong forms are rejected separately from bad continuation bytes and cite the whole
    // sequence.
    QTest::newRow("overlong 2")
        << QByteArray("\"\xc0\xaf\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала обнаружена недопустимая последовательность "
                "байтов: 0xc0 0xaf (стандарт UTF-8 не допускает кодирование символа "
                "избыточным количеством байтов).";
    QTest::newRow("overlong 3")
        << QByteArray("\"\xe0\x9f\xbf\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала обнаружена недопустимая последовательность "
                "байтов: 0xe0 0x9f 0xbf (стандарт UTF-8 не допускает кодирование символа "
                "избыточным количеством байтов).";
    QTest::newRow("overlong 4")
        << QByteArray("\"\xf0\x8f\xbf\xbf\"") << int(m_str) << 2 << 1
        << u8 + "Внутри строкового литерала обнаружена недопустимая последовательность "
                "байтов: 0xf0 0x8f 0xbf 0xbf (стандарт UTF-8 не допускает кодирование "
                "символа избыточным количеством байтов).";
    // Inside literals columns count characters: the quote and six Cyrillic letters take columns 1
    // to 7, so the backslash is at 8.
    QTest::newRow("column counts Cyrillic once")
        << QByteArray("\"Привет\\q\"") << int(m_str) << 8 << 1
        << "в строке обнаружена неправильная escape-последовательность: "
           "после escape-символа «\\» идёт байт с кодом 113.";
    // A four-byte emoji also takes one column: the quote and two emoji take columns 1 to 3, so the
    // backslash is at 4.
    QTest::newRow("column counts emoji once")
        << QByteArray("\"😀😀\\q\"") << int(m_str) << 4 << 1
        << "в строке обнаружена неправильная escape-последовательность: "
           "после escape-символа «\\» идёт байт с кодом 113.";
    // Columns keep counting characters after the literal: quote 1, Ж 2, Ж 3, quote 4, space 5, the
    // control byte 6.
    QTest::newRow("column after literal with Cyrillic")
        << QByteArray("\"ЖЖ\" \x01") << int(m_str) << 6 << 1 << k("неожиданный байт 0x01");
    QTest::newRow("joined over lines") << QByteArray("\"a\"\r\n  # x\n \"b\\q\"") << int(m_str) << 4 << 3
                                       << "в строке обнаружена неправильная escape-последовательность: после "
                                          "escape-символа «\\» идёт байт с кодом 113.";

    // Printable literals
    const QString control = QStringLiteral("в строке обнаружен недопустимый символ с кодом 0x%1 (эта строка "
                                           "не должна содержать управляющие символы).");
    QTest::newRow("tab in printable")
        << QByteArray("\"a\tb\"") << int(m_printable) << 3 << 1 << control.arg("09");
    // The printable check applies to the decoded character, so an escaped \n is rejected at its
    // backslash.
    QTest::newRow("\\n in printable")
        << QByteArray("\"ab\\n\"") << int(m_printable) << 4 << 1 << control.arg("0a");
    QTest::newRow("DEL in printable")
        << QByteArray("\"\x7f\"") << int(m_printable) << 2 << 1 << control.arg("7f");
    QTest::newRow("C1 in printable") << QByteArray("\"Ж\xc2\x9f\"") << int(m_printable) << 3 << 1
                                     << control.arg("9f");
    QTest::newRow("\\u2028 in printable")
        << QByteArray("\"\\u2028\"") << int(m_printable) << 2 << 1 << control.arg("2028");
    // \0 decodes to a control character and is rejected like the others.
    QTest::newRow("\\0 in printable")
        << QByteArray("\"\\0\"") << int(m_printable) << 2 << 1 << control.arg("00");

    // Restricted ASCII literals (capacity 10)
    const QString forbidden = QStringLiteral("в строке обнаружен недопустимый символ с кодом %1. Эта строка "
                                             "может содержать только символы printable "
                                             "ASCII (латинские буквы, цифры, пробелы, а также следующие "
                                             "символы: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~).");
    // The eleventh character overflows the capacity of 10; counting the opening quote as column 1,
    // K sits at column 12.
    QTest::newRow("ascii too long") << QByteArray("\"ABCDEFGHIJK\"") << int(m_ascii) << 12 << 1
                                    << "слишком длинная строка - должна быть не длиннее 10 символов.";
    // Joined literals share the limit: ABCDEF plus GHIJ is 10, and the 11th character comes from
    // the escape whose backslash is at column 15.
    QTest::newRow("ascii too long joined") << QByteArray("\"ABCDEF\" \"GHIJ\\\"\"") << int(m_ascii) << 15 << 1
                                           << "слишком длинная строка - должна быть не длиннее 10 символов.";
    // This mode accepts only a few escapes (see "ascii escapes" in literals_data); \n is refused
    // as unknown, with 110 being 'n'.
    QTest::newRow("ascii \\n") << QByteArray("\"AB\\n\"") << int(m_ascii) << 4 << 1
                               << "в строке обнаружена неправильная escape-последовательность: после "
                                  "escape-символа «\\» идёт байт с кодом 110.";
    // A control character is shown by its code, never printed as it is.
    QTest::newRow("ascii \\ BEL") << QByteArray("\"AB\\\x07\"") << int(m_ascii) << 4 << 1
                                  << "в строке обнаружена неправильная escape-последовательность: после "
                                     "escape-символа «\\» идёт байт с кодом 7.";
    QTest::newRow("ascii tab") << QByteArray("\"A\tB\"") << int(m_ascii) << 3 << 1 << forbidden.arg(9);
    QTest::newRow("ascii DEL") << QByteArray("\"\x7f\"") << int(m_ascii) << 2 << 1 << forbidden.arg(127);
    // Non-ASCII input is reported by its lead byte alone, 208 in decimal.
    QTest::newRow("ascii Cyrillic") << QByteArray("\"\xd0\x96\"") << int(m_ascii) << 2 << 1
                                    << forbidden.arg(208);
    QTest::newRow("ascii unterminated")
        << QByteArray("\"AB") << int(m_ascii) << 4 << 1
        << "ожидается двойная кавычка, закрывающая строку, вместо неё обнаружен "
           "конец разбираемого текста.";
    QTest::newRow("ascii backslash at end")
        << QByteArray("\"AB\\") << int(m_ascii) << 4 << 1
        << "в строке обнаружена неправильная escape-последовательность: сразу "
           "после escape-символа «\\» обнаружен конец разбираемого текста.";
}

// A row passes only if a Parse_error is thrown. When nothing is thrown, the failure shows what was
// read.
void Tst_utf8_text_parser::errors() {
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(QString, detail);
    // Gives the test a temporary working directory while the parser runs.
    Temp_cwd cwd;
    try {
        const QString got = scan_text(text, Mode(mode));
        QFAIL(qPrintable(QStringLiteral("no error; read: ") + got));
    } catch (const Parse_error& e) {
        QCOMPARE(e.detail(), detail);
        QCOMPARE(int(e.column()), column);
        QCOMPARE(int(e.line()), line);
        // The full message puts the column first and the line second, then the detail.
        QCOMPARE(e.message(),
                 QStringLiteral("Ошибка в %1-м символе %2-й строки: %3").arg(column).arg(line).arg(detail));
    }
}

// result is the scan output: literals joined by "|", or the "<token at line:column>" marker where
// a non-literal stopped the scan.
void Tst_utf8_text_parser::literals_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");

    QTest::newRow("empty text") << QByteArray("") << int(m_str) << "";
    QTest::newRow("only BOM") << QByteArray("\xef\xbb\xbf") << int(m_str) << "";
    // Both '#' and '//' comments run to the end of the line or, as here, of the text.
    QTest::newRow("comments to end of text") << QByteArray("# a\n// b") << int(m_str) << "";
    QTest::newRow("lone slash is a token") << QByteArray(" /x") << int(m_str) << "<token at 1:2>";
    // Every listed Unicode space, including a BOM that is not at the start of the text, is skipped
    // as whitespace before the literal.
    QTest::newRow("Unicode spaces") << QByteArray("\xc2\xa0\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f"
                                                  "\xe2\x81\xa0\xe3\x80\x80\xef\xbb\xbf\"x\"")
                                    << int(m_str) << "x";
    QTest::newRow("empty literal") << QByteArray("\"\"") << int(m_str) << "";
    QTest::newRow("joined by blank") << QByteArray("\"ab\" \"cd\"") << int(m_str) << "abcd";
    QTest::newRow("joined by comment line") << QByteArray("\"ab\"\n# x\n\"cd\"") << int(m_str) << "abcd";
    QTest::newRow("joined by // comment") << QByteArray("\"ab\"// x\r\n\"cd\"") << int(m_str) << "abcd";
    // \e gives 0x1b; the other escapes map to their usual C values.
    QTest::newRow("simple escapes") << QByteArray("\"\\a\\b\\e\\f\\n\\r\\t\\v\\\"\\'\\/\\?\\\\\"")
                                    << int(m_str) << QStringLiteral("\a\b\x1b\f\n\r\t\v\"'/?\\");
    QTest::newRow("\\x41") << QByteArray("\"\\x41\"") << int(m_str) << "A";
    // \x takes any number of digits; leading zeros do not count toward the 32-bit limit.
    QTest::newRow("\\x leading zeros") << QByteArray("\"\\x0000000041\"") << int(m_str) << "A";
    // \x stops at the first non-hex byte, so 'g' stays as text.
    QTest::newRow("\\x takes every digit") << QByteArray("\"\\x41g\"") << int(m_str) << "Ag";
    QTest::newRow("\\x 32 bits still readable")
        << QByteArray("\"\\x10FFFF\"") << int(m_str) << QString::fromUcs4(U"\U0010FFFF");
    QTest::newRow("\\101") << QByteArray("\"\\101\"") << int(m_str) << "A";
    // Octal takes at most three digits: \101 gives 'A' and the 2 stays as text.
    QTest::newRow("\\1012") << QByteArray("\"\\1012\"") << int(m_str) << "A2";
    // \0 followed by 'x' is not a hex escape. \777 is 7*64 + 7*8 + 7 = 511 = 0x1FF.
    QTest::newRow("\\0 and \\777") << QByteArray("\"\\0x\\777\"") << int(m_str)
                                   << QString(QChar(0)) + "x" + QChar(0x1FF);
    QTest::newRow("\\u") << QByteArray("\"\\u0416\\uFFFF\"") << int(m_str) << QStringLiteral("Ж\uFFFF");
    QTest::newRow("\\U emoji") << QByteArray("\"\\U0001F600\"") << int(m_str) << QStringLiteral("😀");
    QTest::newRow("UTF-8 of every length")
        << QByteArray("\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"") << int(m_str) << QStringLiteral("aé€😀");
    // read_string allows tab, C1 and DEL, which read_printable_string rejects.
    QTest::newRow("tab and C1 in notes")
        << QByteArray("\"a\tb\xc2\x9f\x7f\"") << int(m_str) << QStringLiteral("a\tb\u009f\u007f");
    // A BOM inside a literal is kept as U+FEFF, not skipped.
    QTest::newRow("BOM character inside")
        << QByteArray("\"\xef\xbb\xbf\"") << int(m_str) << QStringLiteral("\uFEFF");
    QTest::newRow("printable Cyrillic")
        << QByteArray("\"Сервер 1\"") << int(m_printable) << QStringLiteral("Сервер 1");
    // After "a" the next token x is at column 5: quote 1, a 2, quote 3, space 4.
    QTest::newRow("two literals") << QByteArray("\"a\" x") << int(m_str) << "<token at 1:5>";
    QTest::newRow("ascii escapes") << QByteArray("\"F\\\"\\'\\?\\\\\\/\"") << int(m_ascii) << "F\"'?\\/";
    // The comment between the literals doesn't break the join, and ten characters still fit the
    // capacity of 10.
    QTest::newRow("ascii joined full")
        << QByteArray("\"FIRM\" # c\n \"WARE01\"") << int(m_ascii) << "FIRMWARE01";
    QTest::newRow("ascii empty") << QByteArray("\"\"") << int(m_ascii) << "";
}

void Tst_utf8_text_parser::literals() {
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(QString, result);
    Temp_cwd cwd;
    QCOMPARE(scan_text(text, Mode(mode)), result);
}

// Each row gives where 'x' must be after skip_whitespace: its line and column.
void Tst_utf8_text_parser::line_counting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("CR LF is one") << QByteArray("\r\n\r\n x") << 3 << 2;
    QTest::newRow("lone CR") << QByteArray("\r\rx") << 3 << 1;
    // LF followed by CR is two breaks, not one.
    QTest::newRow("LF CR is two") << QByteArray("\n\rx") << 3 << 1;
    QTest::newRow("VT and FF") << QByteArray("\v\fx") << 3 << 1;
    QTest::newRow("U+0085") << QByteArray("\xc2\x85x") << 2 << 1;
    QTest::newRow("U+2028 U+2029") << QByteArray("\xe2\x80\xa8\xe2\x80\xa9  x") << 3 << 3;
    // A '#' comment also ends at U+2028, which itself counts as the line break.
    QTest::newRow("comment ends at U+2028") << QByteArray("# a\xe2\x80\xa8x") << 2 << 1;
    QTest::newRow("comment ends at CR LF") << QByteArray("// a\r\n\tx") << 2 << 2;
    // Comment bytes are not checked, so bytes that fail between tokens pass here.
    QTest::newRow("comment holds any bytes") << QByteArray("# \xff\xfe\x01\nx") << 2 << 1;
    QTest::newRow("tab is one column") << QByteArray("\t\tx") << 1 << 3;
    // The BOM takes no column; only the space does, so x is at column 2.
    QTest::newRow("BOM is no column") << QByteArray("\xef\xbb\xbf x") << 1 << 2;
}

void Tst_utf8_text_parser::line_counting() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    Utf8_text_parser p(text.constData());
    p.skip_whitespace();
    // pos is the raw cursor into the text, left on the first byte that is not whitespace.
    QCOMPARE(*p.pos, 'x');
    QCOMPARE(int(p.line), line);
    QCOMPARE(int(p.column()), column);
}

void Tst_utf8_text_parser::cursor_after_literal() {
    // A literal that does not start where the cursor is moves nothing.
    const QByteArray text("x \"ab\" \n \"Жc\", y");
    Utf8_text_parser p(text.constData());
    QString s;
    // A text that starts with 'x' has no literal at the cursor: read_string returns false and
    // leaves pos where it was.
    QVERIFY(!p.read_string(s));
    QCOMPARE(p.pos, text.constData());
    // Moves the cursor past "x " onto the opening quote by hand.
    p.pos += 2;
    // The read joins "ab" with "Жc" across the newline and the space, then stops before the comma.
    QVERIFY(p.read_string(s));
    QCOMPARE(s, QStringLiteral("abЖc"));
    QCOMPARE(*p.pos, ',');
    QCOMPARE(int(p.line), 2);
    QCOMPARE(int(p.column()), 6); // the Cyrillic letter is one column
}

// Through a custom Dst, read_string hands every decoded code point to count, calls reserve once,
// then hands the same sequence to store. Escapes are already decoded by then, so \x41 arrives as
// 'A'.
void Tst_utf8_text_parser::two_passes() {
    const QByteArray text("\"a\\x41Ж\" \"😀\\n\"");
    Utf8_text_parser p(text.constData());
    Recording_dst dst;
    QVERIFY(p.read_string(dst));
    const std::vector<uint32_t> expected = {'a', 'A', 0x416, 0x1F600, '\n'};
    QCOMPARE(dst.counted, expected);
    QCOMPARE(dst.reserves, 1);
    QCOMPARE(dst.stored, expected);
    // The second joined literal has also been consumed, so nothing is left.
    QVERIFY(p.at_end());

    QString out;
    Utf8_text_parser q(text.constData());
    QVERIFY(q.read_string(out));
    // a, A and Ж take one cell each, the emoji takes two and \n one: 6 cells.
    QCOMPARE(out.size(), 6); // the emoji is two cells
    // A capacity equal to the size shows that the QString path reserves exactly the counted cells.
    QCOMPARE(out.capacity(), 6);
}

// Dst_utf16 keeps its own count. Storing more cells than were counted throws a plain Err, not a
// Parse_error, so the message carries no position.
void Tst_utf8_text_parser::dst_internal_errors() {
    Temp_cwd cwd;
    Utf8_text_parser p("");
    QString s;
    {
        // One 'a' is counted, so reserve sets aside one cell, and the second store has no room.
        Dst_utf16 d(p, s);
        d.count('a');
        d.reserve();
        d.store('a');
        try {
            d.store('b');
            QFAIL("no overflow");
        } catch (const Err& e) {
            QVERIFY(!dynamic_cast<const Parse_error*>(&e));
            QCOMPARE(e.message(),
                     QStringLiteral("переполнение строки-результата при добавлении символа U+0062. Под "
                                    "строку было зарезервировано 1 16-битных ячеек."));
        }
    }
    {
        // Here two cells are counted (a and b) but only 'a' is stored. The emoji then needs two
        // cells while one remains, so the store throws.
        Dst_utf16 d(p, s);
        d.count('a');
        d.count('b');
        d.reserve();
        d.store('a');
        QVERIFY_EXCEPTION_THROWN(d.store(0x1F600), Err);
        try {
            // finish reports the cells left unfilled: 2 reserved, 1 unused.
            d.finish();
            QFAIL("no error");
        } catch (const Err& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Ошибка в программе: неправильно выделено место под строку-результат. "
                                    "Выделили 2 16-битных ячеек, осталось 1 лишних ячеек."));
        }
        try {
            d.store(0x1F600);
        } catch (const Err& e) {
            // The surrogate-pair overflow names both the reserved total and the shortfall.
            QCOMPARE(e.message(),
                     QStringLiteral("переполнение строки-результата при добавлении символа U+1f600 (в "
                                    "виде суррогатной пары). Под строку было зарезервировано 2 16-битных "
                                    "ячеек. Не хватает 1 ячеек."));
        }
    }
}

void Tst_utf8_text_parser::error_is_logged_once_with_position() {
    Temp_cwd cwd;
    const QByteArray text("\n  \"ab\\z\"");
    try {
        scan_text(text, m_str);
        QFAIL("no error");
    } catch (const Err& e) {
        const QString expected =
            QStringLiteral("Ошибка в 6-м символе 2-й строки: в строке обнаружена неправильная "
                           "escape-последовательность: после escape-символа «\\» идёт байт с "
                           "кодом 122.");
        QCOMPARE(e.message(), expected);
        // The composed message must appear in the log exactly once.
        QCOMPARE(QString::fromUtf8(cwd.read_log()).count(expected), 1);
    }
}

void Tst_utf8_text_parser::file_parser_names_file() {
    Temp_cwd cwd;
    // The file is created inside the temporary directory.
    const QString name = cwd.file(QStringLiteral("bad.zelvo_tq_upload"));
    write_bytes(name, QByteArray("\xff\xfe"));
    try {
        // The constructor already checks the encoding, so a bad start throws before any read, with
        // the file name in the message.
        Utf8_file_parser p(name);
        QFAIL("no error");
    } catch (const Parse_error& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Ошибка в 1-м символе 1-й строки файла «%1»: неправильная кодировка. "
                                "Текст должен быть в кодировке UTF-8 (или ASCII).")
                     .arg(name));
    }

    write_bytes(name, QByteArray("\"ok\"\n\"\\q\""));
    Utf8_file_parser p(name);
    QString s;
    try {
        p.read_string(s);
        QFAIL("no error");
    } catch (const Parse_error& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Ошибка в 2-м символе 2-й строки файла «%1»: в строке обнаружена "
                                "неправильная escape-последовательность: после escape-символа «\\» "
                                "идёт байт с кодом 113.")
                     .arg(name));
        QCOMPARE(int(e.line()), 2);
    }

    // Bytes already in memory end at their first zero byte.
    Utf8_file_parser m(QStringLiteral("mem"), QByteArray("\"a\"\0\x01", 5));
    QVERIFY(m.read_string(s));
    QCOMPARE(s, QStringLiteral("a"));
    QVERIFY(m.at_end());

    const QString missing = cwd.file(QStringLiteral("missing"));
    try {
        Utf8_file_parser p2(missing);
        QFAIL("no error");
    } catch (const Err& e) {
        QCOMPARE(e.message(), QStringLiteral("Не найден файл «%1».").arg(missing));
    }
    // A file that contains a zero byte is rejected when it is opened.
    write_bytes(name, QByteArray("a\0b", 3));
    QVERIFY_EXCEPTION_THROWN(Utf8_file_parser p3(name), Err);
}

QTEST_GUILESS_MAIN(Tst_utf8_text_parser)
#include "tst_utf8_text_parser.moc"
