// Counted texts agree with their number: the Russian three forms, the English two.

#include "app/plural.h"

#include <QtTest>

// Data-driven QtTest for plural_text, which takes a list of forms separated by "|" and a count,
// and returns the matching form with %n replaced by the number. forms_data builds one named row
// per case, and forms runs once for each row, fetching the columns by name. The Russian rows probe
// the last digit and the 11–14 range. The English rows test 1 against every other count. The last
// row is a list with no separator at all.
class Tst_plural : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
};

void Tst_plural::forms_data() {
    QTest::addColumn<QString>("forms");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");
    // The Russian list is in the order one, few, many; the English list has only singular and
    // plural.
    const QString ru = QStringLiteral("на %n устройство|на %n устройства|на %n устройств");
    const QString en = QStringLiteral("to %n device|to %n devices");
    // Zero takes the third form, as 5 does.
    QTest::newRow("ru 0") << ru << qint64(0) << QStringLiteral("на 0 устройств");
    QTest::newRow("ru 1") << ru << qint64(1) << QStringLiteral("на 1 устройство");
    QTest::newRow("ru 2") << ru << qint64(2) << QStringLiteral("на 2 устройства");
    QTest::newRow("ru 4") << ru << qint64(4) << QStringLiteral("на 4 устройства");
    QTest::newRow("ru 5") << ru << qint64(5) << QStringLiteral("на 5 устройств");
    // 11 to 14 take the third form even though they end in 1, 2 or 4, so the rule has to look at
    // the last two digits.
    QTest::newRow("ru 11") << ru << qint64(11) << QStringLiteral("на 11 устройств");
    QTest::newRow("ru 12") << ru << qint64(12) << QStringLiteral("на 12 устройств");
    QTest::newRow("ru 14") << ru << qint64(14) << QStringLiteral("на 14 устройств");
    QTest::newRow("ru 21") << ru << qint64(21) << QStringLiteral("на 21 устройство");
    QTest::newRow("ru 22") << ru << qint64(22) << QStringLiteral("на 22 устройства");
    // 111 ends in 11, so the teen rule wins over its last digit 1; 2621 ends in 21 and takes the
    // first form.
    QTest::newRow("ru 111") << ru << qint64(111) << QStringLiteral("на 111 устройств");
    QTest::newRow("ru 2621") << ru << qint64(2621) << QStringLiteral("на 2621 устройство");
    QTest::newRow("ru 999999") << ru << qint64(999999) << QStringLiteral("на 999999 устройств");
    // In English only 1 is singular; 21 and 0 both take the plural, unlike Russian 21.
    QTest::newRow("en 1") << en << qint64(1) << QStringLiteral("to 1 device");
    QTest::newRow("en 21") << en << qint64(21) << QStringLiteral("to 21 devices");
    QTest::newRow("en 0") << en << qint64(0) << QStringLiteral("to 0 devices");
    QTest::newRow("one form") << QStringLiteral("ошибок: %n") << qint64(3) << QStringLiteral("ошибок: 3");
}

void Tst_plural::forms() {
    QFETCH(QString, forms);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    // The whole string is compared, so the words around %n and the digits of the number must come
    // out unchanged.
    QCOMPARE(plural_text(forms, n), expected);
}

QTEST_GUILESS_MAIN(Tst_plural)
#include "tst_plural.moc"
