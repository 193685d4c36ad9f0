// Facts every face shows the same way: an IMEI as text, a time as a clock.

#include "app/clock_text.h"
#include "config/imei.h"

#include <QtTest>

class Tst_small_texts : public QObject {
    Q_OBJECT

private slots:
    void imei_data();
    void imei();
    void clock_data();
    void clock();
};

// An IMEI is written zero-padded to 15 digits. Larger values keep all their digits, up to the full
// 20 of a 64-bit value.
void Tst_small_texts::imei_data() {
    QTest::addColumn<quint64>("imei");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << quint64(0) << QStringLiteral("000000000000000");
    QTest::newRow("short") << quint64(35) << QStringLiteral("000000000000035");
    QTest::newRow("15 digits") << quint64(356938035643809) << QStringLiteral("356938035643809");
    QTest::newRow("the largest") << quint64(max_imei) << QStringLiteral("999999999999999");
    // Never cut to the last 15 digits: that would name another device.
    QTest::newRow("past the largest") << quint64(max_imei + 1) << QStringLiteral("1000000000000000");
    QTest::newRow("64 bits") << quint64(18446744073709551615ull) << QStringLiteral("18446744073709551615");
}

// All three forms must give the same digits: the QString, the Latin-1 bytes and the Imei_digits
// buffer, which is read through data() and size().
void Tst_small_texts::imei() {
    QFETCH(quint64, imei);
    QFETCH(QString, expected);
    QCOMPARE(imei_text(imei), expected);
    QCOMPARE(imei_latin1(imei), expected.toLatin1());
    const Imei_digits digits(imei);
    QCOMPARE(QByteArray(digits.data(), digits.size()), expected.toLatin1());
}

// With none, the text is minutes:seconds and the minutes are unbounded. With padded, hours have at
// least two digits and grow past 99. With when_needed, hours appear only from 3600 seconds on,
// without padding. Negative seconds show as zero in every mode.
void Tst_small_texts::clock_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("expected");
    // The mode is carried as int because the data column is int, and it is cast back to
    // Clock_hours when the test runs.
    const int none = int(Clock_hours::none), padded = int(Clock_hours::padded),
              needed = int(Clock_hours::when_needed);
    QTest::newRow("none: 0") << qint64(0) << none << QStringLiteral("0:00");
    QTest::newRow("none: 65 s") << qint64(65) << none << QStringLiteral("1:05");
    QTest::newRow("none: 75 min") << qint64(75 * 60) << none << QStringLiteral("75:00");
    QTest::newRow("none: negative") << qint64(-5) << none << QStringLiteral("0:00");
    QTest::newRow("padded: 0") << qint64(0) << padded << QStringLiteral("00:00:00");
    QTest::newRow("padded: 3 h 61 s") << qint64(3 * 3600 + 61) << padded << QStringLiteral("03:01:01");
    QTest::newRow("padded: 60 h") << qint64(60 * 3600) << padded << QStringLiteral("60:00:00");
    QTest::newRow("padded: 100 h") << qint64(100 * 3600) << padded << QStringLiteral("100:00:00");
    QTest::newRow("padded: negative") << qint64(-1) << padded << QStringLiteral("00:00:00");
    QTest::newRow("when needed: 7 s") << qint64(7) << needed << QStringLiteral("0:07");
    QTest::newRow("when needed: under an hour") << qint64(3599) << needed << QStringLiteral("59:59");
    QTest::newRow("when needed: an hour") << qint64(3600) << needed << QStringLiteral("1:00:00");
    QTest::newRow("when needed: 36 h")
        << qint64(36 * 3600 + 59 * 60 + 1) << needed << QStringLiteral("36:59:01");
    QTest::newRow("when needed: negative") << qint64(-90) << needed << QStringLiteral("0:00");
}

void Tst_small_texts::clock() {
    QFETCH(qint64, seconds);
    QFETCH(int, hours);
    QFETCH(QString, expected);
    QCOMPARE(clock_text(seconds, Clock_hours(hours)), expected);
}

QTEST_GUILESS_MAIN(Tst_small_texts)
#include "tst_small_texts.moc"
