/*
 * Builds a UTF-16 string from the code points a Utf8_text_parser supplies, in two passes. count
 * checks each code point and adds the cells it needs, reserve allocates exactly that many, store
 * fills them, and finish checks that the passes agreed. Faults of the literal are raised through
 * parser.error, while a mismatch between passes throws a plain Err. Dst_printable_utf16 adds the
 * control character check to the counting pass, so a bad literal is refused before any allocation.
 */
#include "config/dst_utf16.h"

#include "app/err.h"

#include <QCoreApplication>

namespace {
// The largest int, because reserve hands the count to QString as an int.
constexpr uint32_t max_cells = 2147483647u;

// At least four hex digits: 0xE9 gives "00e9".
QString hex4(uint32_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}
} // namespace

Dst_utf16::Dst_utf16(Utf8_text_parser& parser_, QString& result_)
    : parser(parser_)
    , result(result_) {}

Dst_utf16::~Dst_utf16() = default;

// One cell for a non-surrogate BMP code point, two for U+10000..U+10FFFF (U+1F600 takes a
// surrogate pair). Surrogate code points and values above U+10FFFF are errors.
void Dst_utf16::count(uint32_t cp) {
    uint32_t n;
    if (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFF))
        n = 1;
    else if (cp >= 0x10000 && cp <= 0x10FFFF)
        n = 2;
    else if (cp <= 0xDFFF)
        throw parser.error(QCoreApplication::translate(
                               "parser",
                               "внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ "
                               "невозможно перевести в кодировку UTF-16 - в ней он используется для "
                               "кодирования суррогатных пар).")
                               .arg(hex4(cp)));
    else
        throw parser.error(QCoreApplication::translate(
                               "parser",
                               "внутри строкового литерала обнаружен недопустимый символ: U+%1 (этот символ "
                               "невозможно перевести в кодировку UTF-16 - его код слишком большой).")
                               .arg(QString::number(cp, 16)));
    // Tested before adding, so cells never wraps around and never passes max_cells.
    if (cells > max_cells - n)
        throw parser.error(QCoreApplication::translate("parser", "Слишком длинный строковый литерал."));
    cells += n;
}

// For an empty literal write equals end, so finish succeeds with no store.
void Dst_utf16::reserve() {
    // An empty literal allocates nothing.
    if (cells == 0)
        result = QString();
    else
        result = QString(int(cells), Qt::Uninitialized);
    write = result.data();
    end = write + cells;
}

// Needs the pointers set by reserve; a second pass that stores more than the first pass counted
// stops here with an Err.
void Dst_utf16::store(uint32_t cp) {
    if (cp < 0x10000) {
        if (write == end)
            throw Err(QCoreApplication::translate(
                          "parser", "переполнение строки-результата при добавлении символа U+%1. Под "
                                    "строку было зарезервировано %2 16-битных ячеек.")
                          .arg(hex4(cp))
                          .arg(cells));
        *write++ = QChar(ushort(cp));
        return;
    }
    // A supplementary code point needs two free cells for its surrogate pair.
    if (end - write < 2)
        throw Err(QCoreApplication::translate(
                      "parser", "переполнение строки-результата при добавлении символа U+%1 (в виде "
                                "суррогатной пары). Под строку было зарезервировано %2 16-битных "
                                "ячеек. Не хватает %3 ячеек.")
                      .arg(hex4(cp))
                      .arg(cells)
                      .arg(2 - (end - write)));
    *write++ = QChar(QChar::highSurrogate(cp));
    *write++ = QChar(QChar::lowSurrogate(cp));
}

// Fewer stores than counted cells would leave uninitialized cells in result.
void Dst_utf16::finish() {
    if (write != end)
        throw Err(QCoreApplication::translate(
                      "parser", "Ошибка в программе: неправильно выделено место под строку-результат. "
                                "Выделили %1 16-битных ячеек, осталось %2 лишних ячеек.")
                      .arg(cells)
                      .arg(end - write));
}

// Refused during counting, before any cell is allocated; the code is shown with at least two hex
// digits.
void Dst_printable_utf16::count(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
        throw parser.error(
            QCoreApplication::translate("parser", "в строке обнаружен недопустимый символ с кодом 0x%1 (эта "
                                                  "строка не должна содержать управляющие символы).")
                .arg(cp, 2, 16, QLatin1Char('0')));
    Dst_utf16::count(cp);
}
