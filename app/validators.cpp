/*
 * Turns the text of input fields into checked values, or throws Err with a translated message
 * naming the parameter. not_given and too_big build the shared messages. parse_decimal and
 * parse_hex convert digit by digit with overflow checks, and the public readers then check the
 * result against each caller's maximum.
 */
#include "app/validators.h"

#include "app/err.h"

#include <QCoreApplication>

namespace {
QString msg(const char* text) {
    // Texts are marked with QT_TRANSLATE_NOOP at each call and translated here in the same
    // "msgbox" context, so the context names must match.
    return QCoreApplication::translate("msgbox", text);
}

[[noreturn]] void not_given(const QString& name) {
    throw Err(msg(QT_TRANSLATE_NOOP("msgbox", "Не указано значение параметра «%1».")).arg(name));
}

[[noreturn]] void too_big(const QString& name, uint64_t max) {
    throw Err(msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» не должно превышать %2."))
                  .arg(name, QString::number(qulonglong(max))));
}

// Decimal digits only; false on any other character or on overflow of 64 bits.
bool parse_decimal(const QString& digits, uint64_t& out) {
    uint64_t v = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        const unsigned d = unsigned(c.unicode() - '0');
        // Checked before multiplying: v*10+d fits only while v is at most (UINT64_MAX-d)/10.
        // Example: with v = 1844674407370955161 the digit 5 fits, giving UINT64_MAX, but 6 does
        // not.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    // For empty input out is set to 0, but the false result marks it unusable.
    return !digits.isEmpty();
}

bool parse_hex(const QString& digits, uint64_t& out) {
    uint64_t v = 0;
    for (QChar c : digits) {
        const ushort u = c.unicode();
        unsigned d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else
            return false;
        // If any of the top four bits is set, shifting in another digit would drop it, so the
        // input is refused.
        if (v >> 60)
            return false;
        v = (v << 4) | d;
    }
    out = v;
    return !digits.isEmpty();
}
} // namespace

void require_text(const QString& text, const QString& name) {
    if (text.isEmpty())
        not_given(name);
}

QByteArray read_printable_ascii(const QString& text, int max_chars, const QString& name) {
    // The length is counted in UTF-16 code units, before the characters are checked.
    if (text.size() > max_chars)
        throw Err(msg(QT_TRANSLATE_NOOP("msgbox", "значение параметра «%1» слишком длинное - должно быть не "
                                                  "длиннее %2 символов."))
                      .arg(name, QString::number(max_chars)));
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Any character outside 32..126 throws, including tab and any non-ASCII letter, so each
        // output byte equals its character's code.
        if (c.unicode() < 32 || c.unicode() > 126)
            throw Err(
                msg(QT_TRANSLATE_NOOP("msgbox",
                                      "неправильное значение параметра «%1». Этот параметр должен состоять "
                                      "только из символов printable ASCII (латинские буквы, цифры, пробелы, "
                                      "а также следующие символы: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~)."))
                    .arg(name));
        out.append(char(c.unicode()));
    }
    return out;
}

uint64_t read_unsigned(const QString& text, uint64_t max, const QString& name) {
    // Only this reader trims blanks; read_hex64 does not, so a padded hex value fails its length
    // test.
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        not_given(name);
    uint64_t v = 0;
    if (!parse_decimal(digits, v))
        throw Err(
            msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» должно быть целым десятичным числом, "
                                            "не превышающим %2."))
                .arg(name, QString::number(qulonglong(max))));
    // Example: read_uint8 given "300" parses 300, which is above 0xFF, and throws. The header's
    // narrowing casts lose nothing only because of this check.
    if (v > max)
        too_big(name, max);
    return v;
}

void check_minimum(uint64_t value, uint64_t min, const QString& name) {
    if (value < min)
        throw Err(msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» не должно быть меньше %2."))
                      .arg(name, QString::number(qulonglong(min))));
}

uint64_t read_hex64(const QString& text, uint64_t max, const QString& name) {
    // The length is checked first so the message can report how many characters were typed.
    // Leading zeros count, so "00000000000000FF" passes.
    if (text.size() != 16)
        throw Err(
            msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» должно быть шестнадцатизначным целым "
                                            "шестнадцатиричным числом без знака (а вы ввели %2 символов)."))
                .arg(name, QString::number(text.size())));
    uint64_t v = 0;
    if (!parse_hex(text, v))
        throw Err(
            msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» должно быть целым шестнадцатиричным "
                                            "числом без знака, не превышающим %2."))
                .arg(name, QString::number(qulonglong(max))));
    if (v > max)
        throw Err(
            msg(QT_TRANSLATE_NOOP("msgbox", "Значение параметра «%1» не должно превышать 0x%2."))
                .arg(name, QStringLiteral("%1").arg(qulonglong(max), 16, 16, QLatin1Char('0')).toUpper()));
    return v;
}
