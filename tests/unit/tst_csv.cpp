// The one CSV writer: no cell reaches a spreadsheet as a formula; and the escaping of text
// for a terminal line.

#include "app/csv.h"

#include <QtTest>

class Tst_csv : public QObject {
    Q_OBJECT
private slots:
    void formula_cells_data();
    void formula_cells();
    void control_characters_data();
    void control_characters();
};

// Each row pairs a cell with its expected field. A cell starting with =, +, -, @, TAB or CR gets a
// leading apostrophe. A signed number such as "-12.5" or "+7" is left as it is. "-1.2.3" and "+7
// 912 000" are not numbers, so they are prefixed.
void Tst_csv::formula_cells_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("field");
    // Quoting is applied after the prefix. The field is wrapped in quotes and each inner quote
    // doubled, so the apostrophe ends up inside the quotes.
    QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x\";\"y\")")
                            << QByteArray("\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"");
    QTest::newRow("plus command") << QStringLiteral("+cmd|' /C calc'!A0")
                                  << QByteArray("'+cmd|' /C calc'!A0");
    QTest::newRow("minus formula") << QStringLiteral("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
    // A TAB triggers the formula guard but does not force quotes. A CR (next row) does force them,
    // as do a comma, a quote and a line feed.
    QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("'\t=1");
    QTest::newRow("cr") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("comma after") << QStringLiteral("=1,2") << QByteArray("\"'=1,2\"");
    QTest::newRow("dash alone") << QStringLiteral("-") << QByteArray("'-");
    QTest::newRow("plus alone") << QStringLiteral("+") << QByteArray("'+");
    QTest::newRow("two points") << QStringLiteral("-1.2.3") << QByteArray("'-1.2.3");
    QTest::newRow("phone") << QStringLiteral("+7 912 000") << QByteArray("'+7 912 000");
    QTest::newRow("negative") << QStringLiteral("-12.5") << QByteArray("-12.5");
    QTest::newRow("positive") << QStringLiteral("+7") << QByteArray("+7");
    // "-0,5" is taken as a number with a decimal comma. It is quoted for its comma but not
    // prefixed.
    QTest::newRow("decimal comma") << QStringLiteral("-0,5") << QByteArray("\"-0,5\"");
    QTest::newRow("plain") << QStringLiteral("Truck 1") << QByteArray("Truck 1");
    QTest::newRow("equals inside") << QStringLiteral("a=b") << QByteArray("a=b");
    // A null cell gives an empty field.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("quote") << QStringLiteral("a\"b") << QByteArray("\"a\"\"b\"");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("cyrillic") << QStringLiteral("Урал, 7") << QStringLiteral("\"Урал, 7\"").toUtf8();
}

void Tst_csv::formula_cells() {
    QFETCH(QString, cell);
    QFETCH(QByteArray, field);
    QCOMPARE(csv_field(cell), field);
    // csv_line escapes every cell alike, joins them with commas and ends with CR LF. The doubled
    // cell checks that a quoted field does not disturb its neighbour.
    QCOMPARE(csv_line({cell, cell}), field + ',' + field + "\r\n");
    // Appended after a line's first cells, as the results are written.
    QByteArray line("x,");
    // csv_append_field adds only the escaped field, with no separator, since the comma is already
    // in the line.
    csv_append_field(line, cell);
    QCOMPARE(line, QByteArray("x,") + field);
}

void Tst_csv::control_characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Truck 1 «Урал»") << QStringLiteral("Truck 1 «Урал»");
    QTest::newRow("fake line") << QStringLiteral("a\n350000000000009\tfake\r")
                               << QStringLiteral("a\\n350000000000009\\tfake\\r");
    QTest::newRow("escape sequence") << QStringLiteral("\x1b[2Jred\x07")
                                     << QStringLiteral("\\x1b[2Jred\\x07");
    // The backslash is doubled so that an escaped line feed and a literal backslash followed by n
    // in the text stay distinct.
    QTest::newRow("backslash") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
    QTest::newRow("nul and del") << QString::fromUtf8("a\0b\x7f", 4) << QStringLiteral("a\\x00b\\x7f");
    QTest::newRow("c1 csi") << QString(QChar(0x9B)) + QStringLiteral("31m") << QStringLiteral("\\u009b31m");
}

void Tst_csv::control_characters() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(control_escaped(text), shown);
}

QTEST_GUILESS_MAIN(Tst_csv)
#include "tst_csv.moc"
