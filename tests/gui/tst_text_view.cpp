#include "ui/codeeditor.h"
#include "ui/configtextform.h"
#include "ui/highlighter.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {
// The format the highlighter gave to one character of a line.
QTextCharFormat format_at(QTextDocument* doc, int line, int column) {
    const QTextBlock block = doc->findBlockByNumber(line);
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            found = r.format;
    return found;
}
QColor colour_at(QTextDocument* doc, int line, int column) {
    const QTextCharFormat f = format_at(doc, line, column);
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
}
QString lines(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("line %1").arg(i);
    return l.join(QLatin1Char('\n'));
}
} // namespace

class Tst_text_view : public QObject {
    Q_OBJECT
private slots:
    void gutter_width_follows_the_line_count();
    void block_comment_spans_lines();
    void hash_comment_overrides();
    void rules();
    void current_line();
    void huge_text_is_not_coloured();
    void revert_restores_the_last_text();
};

void Tst_text_view::gutter_width_follows_the_line_count() {
    CodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    const int nine = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    editor.setPlainText(lines(9));
    QCOMPARE(editor.lineNumberAreaWidth(), 4 + nine);
    QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 4 + nine);
    editor.appendPlainText(QStringLiteral("line 10"));
    QCOMPARE(editor.blockCount(), 10);
    QCOMPARE(editor.lineNumberAreaWidth(), 4 + 2 * nine);
    QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 4 + 2 * nine);
    editor.setPlainText(QString());
    QCOMPARE(editor.lineNumberAreaWidth(), 4 + nine);
}

void Tst_text_view::block_comment_spans_lines() {
    CodeEditor editor;
    QTextDocument* doc = editor.document();
    editor.setPlainText(
        QStringLiteral("simultaneously = 5 /* open\nserver(address \"x\", port 1)\nint still */ "
                       "connect_timeout = 7\nvoid"));
    const QColor gray(Qt::gray);
    QCOMPARE(colour_at(doc, 0, 0), QColor());               // before the comment: nothing
    QCOMPARE(colour_at(doc, 0, 17), QColor(Qt::darkGreen)); // " 5"
    QCOMPARE(colour_at(doc, 0, 20), gray);                  // "/*"
    for (int c = 0; c < 27; ++c)
        QCOMPARE(colour_at(doc, 1, c), gray);  // the whole next line, function name and string included
    QCOMPARE(colour_at(doc, 2, 0), gray);      // "int" inside the comment
    QCOMPARE(colour_at(doc, 2, 11), gray);     // the closing "*/"
    QCOMPARE(colour_at(doc, 2, 14), QColor()); // after it
    QCOMPARE(colour_at(doc, 3, 0), QColor(Qt::darkBlue)); // "void" on the next line
    QCOMPARE(doc->findBlockByNumber(0).userState(), 1);
    QCOMPARE(doc->findBlockByNumber(2).userState(), 0);

    // Closing the comment earlier recolours the lines below it.
    QTextCursor cursor(doc->findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" */"));
    QCOMPARE(colour_at(doc, 1, 0), QColor(Qt::blue)); // "server" is a function name again
}

void Tst_text_view::hash_comment_overrides() {
    CodeEditor editor;
    QTextDocument* doc = editor.document();
    editor.setPlainText(QStringLiteral("server(\"a\") # int QString f( \"q\" 12\nport"));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::blue));
    QCOMPARE(colour_at(doc, 0, 7), QColor(Qt::darkGreen));
    for (int c = 12; c < 35; ++c)
        QVERIFY2(colour_at(doc, 0, c) == QColor(Qt::gray), qPrintable(QString::number(c)));
    QVERIFY(!format_at(doc, 0, 14).font().bold()); // "int" lost its bold face too
    QCOMPARE(colour_at(doc, 1, 0), QColor());      // ends with the line
}

void Tst_text_view::rules() {
    CodeEditor editor;
    QTextDocument* doc = editor.document();
    editor.setPlainText(QStringLiteral("unsigned QString 42 \"s 1\""));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::darkBlue));
    QVERIFY(format_at(doc, 0, 0).font().bold());
    QCOMPARE(colour_at(doc, 0, 9), QColor(Qt::darkMagenta));
    QVERIFY(format_at(doc, 0, 9).font().bold());
    QCOMPARE(colour_at(doc, 0, 17), QColor(Qt::darkGreen));
    QCOMPARE(colour_at(doc, 0, 21), QColor(Qt::darkGreen));
    editor.setPlainText(QStringLiteral("request_info()"));
    QVERIFY(format_at(doc, 0, 0).font().italic());
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::blue));
}

void Tst_text_view::current_line() {
    CodeEditor editor;
    editor.setPlainText(lines(3));
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(editor.extraSelections().first().format.background().color(), QColor(Qt::blue).lighter(190));
    QVERIFY(editor.extraSelections().first().format.boolProperty(QTextFormat::FullWidthSelection));
    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::End);
    QVERIFY(editor.extraSelections().isEmpty());
}

void Tst_text_view::huge_text_is_not_coloured() {
    ConfigTextForm form;
    QTextDocument* doc = form.editor()->document();
    const QString line = QStringLiteral("void ") + QString(1019, QLatin1Char('x')) + QLatin1Char('\n');
    QString huge;
    while (huge.size() <= CodeEditor::max_highlighted_chars)
        huge += line;
    form.setText(huge);
    QCOMPARE(form.text(), huge);
    QCOMPARE(colour_at(doc, 0, 0), QColor());
    QCOMPARE(colour_at(doc, doc->blockCount() - 2, 0), QColor());
    // Edited, then put back: still the text, still without colours.
    form.editor()->moveCursor(QTextCursor::Start);
    form.editor()->insertPlainText(QStringLiteral("void "));
    QCOMPARE(colour_at(doc, 0, 0), QColor());
    form.revert();
    QCOMPARE(form.text(), huge);

    // A text of ordinary size is coloured again, and so are later edits.
    form.setText(QStringLiteral("void x"));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::darkBlue));
    form.editor()->moveCursor(QTextCursor::End);
    form.editor()->insertPlainText(QStringLiteral("\nunsigned"));
    QCOMPARE(colour_at(doc, 1, 0), QColor(Qt::darkBlue));
}

void Tst_text_view::revert_restores_the_last_text() {
    ConfigTextForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    const QString first = QStringLiteral("simultaneously = 5\n\nserver(address \"a\", port 1) {\n}\n");
    form.setText(first);
    QCOMPARE(form.text(), first);
    form.editor()->moveCursor(QTextCursor::End);
    form.editor()->insertPlainText(QStringLiteral("garbage ("));
    QVERIFY(form.text() != first);
    form.revert();
    QCOMPARE(form.text(), first);
    form.setText(QStringLiteral("x"));
    form.editor()->clear();
    form.revert();
    QCOMPARE(form.text(), QStringLiteral("x"));
}

QTEST_MAIN(Tst_text_view)
#include "tst_text_view.moc"
