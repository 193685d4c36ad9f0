/*
 * Table-driven tests for the field validators. Each row carries a Reader lambda that wraps
 * read_printable_ascii, read_unsigned or read_hex64 with a limit and a parameter name and turns
 * the result into text. fields() runs the lambda, catches Err, and compares either the value or
 * the message. A separate slot checks require_text and check_minimum, and the Temp_cwd member
 * lasts as long as the test object.
 */
#include "app/err.h"
#include "app/validators.h"
#include "tests/support/test_util.h"

#include <QtTest>

#include <functional>

namespace {
// The value read, as text, or the message of the Err thrown.
using Reader = std::function<QString(const QString&)>;

// n is the maximum length. The result is converted back with fromLatin1 to be compared as text.
Reader printable(int n, const char* name) {
    return [n, name](const QString& t) {
        return QString::fromLatin1(read_printable_ascii(t, n, QString::fromUtf8(name)));
    };
}
// max is inclusive: the "largest IMEI" row accepts exactly 999999999999999.
Reader decimal(uint64_t max, const char* name) {
    return [max, name](const QString& t) {
        return QString::number(read_unsigned(t, max, QString::fromUtf8(name)));
    };
}
Reader hex(uint64_t max) {
    // The value is printed in lowercase hex with no leading zeros, so "00000000abcdEF01" comes
    // back as "abcdef01".
    return
        [max](const QString& t) { return QString::number(read_hex64(t, max, QStringLiteral("Ключ")), 16); };
}
} // namespace

// Lets Reader serve as a QTest data column type.
Q_DECLARE_METATYPE(Reader)

class Tst_validators : public QObject {
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void text_present_and_minimum();

private:
    Temp_cwd cwd;
};

void Tst_validators::fields_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("value");   // expected when accepted
    QTest::addColumn<QString>("message"); // expected when refused

    const QString printable_msg = QString::fromUtf8(
        "неправильное значение параметра «PIN». Этот параметр должен состоять только из символов printable "
        "ASCII "
        "(латинские буквы, цифры, пробелы, а также следующие символы: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~).");
    // 17 characters exceed the limit of 16, and the message names that limit.
    QTest::newRow("PIN of 17 characters")
        << printable(16, "PIN") << "12345678901234567"
        << ""
        << "значение параметра «PIN» слишком длинное - должно быть не длиннее 16 символов.";
    // A non-ASCII letter and a tab get the same printable-ASCII message.
    QTest::newRow("PIN with a Cyrillic letter") << printable(16, "PIN") << "12д4"
                                                << "" << printable_msg;
    QTest::newRow("PIN with a tab") << printable(16, "PIN") << "12\t4"
                                    << "" << printable_msg;
    // Exactly 16 characters, quotes, backslash and percent signs included, pass unchanged.
    QTest::newRow("PIN of 16 printable characters") << printable(16, "PIN") << " ~!Az09{}[]\"'\\%%"
                                                    << " ~!Az09{}[]\"'\\%%"
                                                    << "";
    // An empty PIN is accepted; unlike read_unsigned, this reader does not require a value.
    QTest::newRow("empty PIN") << printable(16, "PIN") << ""
                               << ""
                               << "";
    QTest::newRow("device file name of 11 characters")
        << printable(10, "Имя файла") << "FIRMWARE123"
        << ""
        << "значение параметра «Имя файла» слишком длинное - должно быть не длиннее 10 символов.";

    const Reader imei = decimal(999999999999999ull, "IMEI");
    // A non-digit gets the general message, which includes the maximum.
    QTest::newRow("IMEI 12a")
        << imei << "12a"
        << ""
        << "Значение параметра «IMEI» должно быть целым десятичным числом, не превышающим "
           "999999999999999.";
    // A well-formed number above the maximum gets the shorter "must not exceed" message.
    QTest::newRow("IMEI of 16 digits") << imei << "1000000000000000"
                                       << ""
                                       << "Значение параметра «IMEI» не должно превышать 999999999999999.";
    // 2^64 does not fit in 64 bits, so it gets the "not a number" message, not the "exceeds" one.
    QTest::newRow("IMEI beyond 64 bits")
        << imei << "18446744073709551616"
        << ""
        << "Значение параметра «IMEI» должно быть целым десятичным числом, не превышающим 999999999999999.";
    QTest::newRow("largest IMEI") << imei << "999999999999999"
                                  << "999999999999999"
                                  << "";
    QTest::newRow("IMEI 0 with leading zeros") << imei << "000000000000000"
                                               << "0"
                                               << "";
    QTest::newRow("empty IMEI") << imei << ""
                                << ""
                                << "Не указано значение параметра «IMEI».";
    // Blanks are trimmed before parsing, so all-blank input counts as missing, the same as empty
    // input.
    QTest::newRow("blank IMEI") << imei << "   "
                                << ""
                                << "Не указано значение параметра «IMEI».";

    const Reader port = decimal(65535, "Порт");
    QTest::newRow("port 65536") << port << "65536"
                                << ""
                                << "Значение параметра «Порт» не должно превышать 65535.";
    QTest::newRow("port 65535 with blanks") << port << " 65535 "
                                            << "65535"
                                            << "";
    // Signs are not accepted, not even '+'.
    QTest::newRow("negative port")
        << port << "-1"
        << ""
        << "Значение параметра «Порт» должно быть целым десятичным числом, не превышающим 65535.";
    QTest::newRow("port with a plus sign")
        << port << "+80"
        << ""
        << "Значение параметра «Порт» должно быть целым десятичным числом, не превышающим 65535.";
    QTest::newRow("port with blank inside")
        << port << "80 80"
        << ""
        << "Значение параметра «Порт» должно быть целым десятичным числом, не превышающим 65535.";

    // The maximum is 2^63 - 1.
    const Reader key = hex(0x7FFFFFFFFFFFFFFFull);
    // Exactly sixteen digits are required, and the message reports how many were given.
    QTest::newRow("hex of 2 digits") << key << "FF"
                                     << ""
                                     << "Значение параметра «Ключ» должно быть шестнадцатизначным целым "
                                        "шестнадцатиричным числом без знака (а вы ввели 2 символов).";
    // A bad digit gets a message with the maximum in decimal, 9223372036854775807, while the
    // over-maximum message uses hex.
    QTest::newRow("hex with a G")
        << key << "000000000000000G"
        << ""
        << "Значение параметра «Ключ» должно быть целым шестнадцатиричным числом без знака, "
           "не превышающим 9223372036854775807.";
    QTest::newRow("hex above the maximum")
        << key << "8000000000000000"
        << ""
        << "Значение параметра «Ключ» не должно превышать 0x7FFFFFFFFFFFFFFF.";
    QTest::newRow("hex, both cases") << key << "00000000abcdEF01"
                                     << "abcdef01"
                                     << "";
}

// error stays empty when the reader succeeds, and the value is compared only for rows that expect
// no message.
void Tst_validators::fields() {
    QFETCH(Reader, reader);
    QFETCH(QString, input);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QString got;
    QString error;
    try {
        got = reader(input);
    } catch (const Err& e) {
        error = e.message();
    }
    QCOMPARE(error, message);
    if (message.isEmpty())
        QCOMPARE(got, value);
}

void Tst_validators::text_present_and_minimum() {
    try {
        require_text(QString(), QStringLiteral("Адрес"));
        QFAIL("an empty text was accepted");
    } catch (const Err& e) {
        QCOMPARE(e.message(), QStringLiteral("Не указано значение параметра «Адрес»."));
    }
    // A single space passes require_text, unlike the numeric readers, which trim blanks and then
    // treat the value as missing.
    require_text(QStringLiteral(" "), QStringLiteral("Адрес"));
    // check_minimum takes the value, then the minimum: 1 is accepted against a minimum of 1.
    check_minimum(1, 1, QStringLiteral("Количество"));
    try {
        check_minimum(0, 1, QStringLiteral("Количество"));
        QFAIL("0 below the minimum 1 was accepted");
    } catch (const Err& e) {
        QCOMPARE(e.message(), QStringLiteral("Значение параметра «Количество» не должно быть меньше 1."));
    }
}

QTEST_GUILESS_MAIN(Tst_validators)
#include "tst_validators.moc"
