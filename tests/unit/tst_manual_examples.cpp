// The configuration examples of docs/MANUAL.md, read by the program's own reader.
// A block marked "zelvo" is a configuration that must read. A block marked
// "zelvo-faulty" must fail, and the next block, marked "zelvo-message", holds what
// the text view then shows: the Russian message on its first line, the English one
// on its second.
#include "app/err.h"
#include "app/tr_text.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "tests/support/err_message.h"
#include "tests/support/manual_text.h"
#include "tests/support/test_util.h"

#include <QTranslator>
#include <QtTest>

namespace {

// The message of reading the text into a fresh configuration, or "" when it reads.
QString read_error(const QByteArray& text) {
    return err_message([&] {
        Config config;
        read_config_text(text, config);
    });
}

QString where(const Fenced_block& b) {
    return QStringLiteral("docs/MANUAL.md, the block at line %1").arg(b.line);
}

} // namespace

class Tst_manual_examples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { cwd.reset(new Temp_cwd); }
    void cleanup() { cwd.reset(); }
    void the_manual_has_examples();
    void valid_examples_read_data();
    void valid_examples_read();
    void faulty_examples_give_their_message_data();
    void faulty_examples_give_their_message();

private:
    QVector<Fenced_block> blocks;
    std::unique_ptr<Temp_cwd> cwd;
};

void Tst_manual_examples::initTestCase() {
    blocks = fenced_blocks(read_manual());
}

// Blocks marked with a misspelt info string would be skipped without a word.
void Tst_manual_examples::the_manual_has_examples() {
    int valid = 0, faulty = 0;
    for (const Fenced_block& b : blocks) {
        if (b.info.startsWith(QLatin1String("zelvo")))
            QVERIFY2(b.info == QLatin1String("zelvo") || b.info == QLatin1String("zelvo-faulty") ||
                         b.info == QLatin1String("zelvo-message"),
                     qPrintable(where(b) + QStringLiteral(" is marked \"%1\"").arg(b.info)));
        valid += b.info == QLatin1String("zelvo");
        faulty += b.info == QLatin1String("zelvo-faulty");
    }
    QVERIFY2(valid > 0, "docs/MANUAL.md has no configuration example");
    QVERIFY2(faulty > 0, "docs/MANUAL.md has no faulty configuration example");
}

void Tst_manual_examples::valid_examples_read_data() {
    QTest::addColumn<QByteArray>("text");
    for (const Fenced_block& b : blocks) {
        if (b.info == QLatin1String("zelvo"))
            QTest::newRow(qPrintable(QStringLiteral("line %1").arg(b.line))) << b.content;
    }
}

void Tst_manual_examples::valid_examples_read() {
    QFETCH(QByteArray, text);
    const QString error = read_error(text);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void Tst_manual_examples::faulty_examples_give_their_message_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");
    for (int i = 0; i < blocks.size(); ++i) {
        const Fenced_block& b = blocks[i];
        if (b.info != QLatin1String("zelvo-faulty"))
            continue;
        QStringList message;
        if (i + 1 < blocks.size() && blocks[i + 1].info == QLatin1String("zelvo-message"))
            message = QString::fromUtf8(blocks[i + 1].content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QTest::newRow(qPrintable(QStringLiteral("line %1").arg(b.line)))
            << b.content << message.value(0) << message.value(1);
    }
}

void Tst_manual_examples::faulty_examples_give_their_message() {
    QFETCH(QByteArray, text);
    QFETCH(QString, russian);
    QFETCH(QString, english);
    QVERIFY2(
        !russian.isEmpty() && !english.isEmpty(),
        "a faulty example must be followed by a \"zelvo-message\" block with the Russian and the English "
        "message");
    QCOMPARE(read_error(text), russian);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/zelvo_tq_upload_v2_en_US.qm")));
    QCoreApplication::installTranslator(&translator);
    tr_language_changed();
    const QString in_english = read_error(text);
    QCoreApplication::removeTranslator(&translator);
    tr_language_changed();
    QCOMPARE(in_english, english);
}

QTEST_GUILESS_MAIN(Tst_manual_examples)
#include "tst_manual_examples.moc"
