/*
 * Qt Test checks of the code editor and the form that wraps it. The gutter width tracks the number
 * of digits in the line count, and the highlighter's rules colour keywords, types, numbers,
 * strings, function calls and comments, including a block comment carried from one line to the
 * next. The current line is highlighted unless the editor is read-only, text over the size limit
 * is shown without colours and with its lines grouped, and revert brings back the last text set.
 * Each slot builds its own editor or form; colours are read back through the format ranges that
 * the highlighter leaves in each block's layout.
 */
#include "ui/codeeditor.h"
#include "ui/configtextform.h"
#include "ui/highlighter.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {
// The format the highlighter gave to one character of a line.
QTextCharFormat format_at(QTextDocument* doc, int line, int column) {
    // Every range is checked and the last one covering the column wins. A column with no range
    // gives a default format, which has no foreground.
    const QTextBlock block = doc->findBlockByNumber(line);
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            found = r.format;
    return found;
}
QColor colour_at(QTextDocument* doc, int line, int column) {
    const QTextCharFormat f = format_at(doc, line, column);
    // An invalid QColor means the highlighter set no colour at that spot, so tests compare against
    // QColor() for uncoloured text.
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
    void huge_text_lines();
    void revert_restores_the_last_text();
};

void Tst_text_view::gutter_width_follows_the_line_count() {
    CodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    // The width of one digit; the expected gutter is 4 plus one such width per digit of the block
    // count.
    const int nine = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    editor.setPlainText(lines(9));
    // Nine lines need one digit, so the width is 4 + nine.
    QCOMPARE(editor.lineNumberAreaWidth(), 4 + nine);
    // The viewport starts right after the gutter, so its left offset equals the gutter width.
    QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 4 + nine);
    editor.appendPlainText(QStringLiteral("line 10"));
    QCOMPARE(editor.blockCount(), 10);
    // The tenth line adds a second digit: 4 + 2 * nine.
    QCOMPARE(editor.lineNumberAreaWidth(), 4 + 2 * nine);
    QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 4 + 2 * nine);
    editor.setPlainText(QString());
    // Empty text still counts as one block, so the gutter shrinks back to one digit rather than to
    // zero.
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
    // Column 14 falls in "connect_timeout", which no rule colours once the comment has closed.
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
    // "#" sits at column 12 and the line is 35 characters long. Everything after it is a comment
    // even though it holds a keyword, a type, a call, a string and a number.
    editor.setPlainText(QStringLiteral("server(\"a\") # int QString f( \"q\" 12\nport"));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::blue));
    QCOMPARE(colour_at(doc, 0, 7), QColor(Qt::darkGreen));
    for (int c = 12; c < 35; ++c)
        QVERIFY2(colour_at(doc, 0, c) == QColor(Qt::gray), qPrintable(QString::number(c)));
    // Column 14 is "int". The comment format replaces the keyword's bold face as well as its
    // colour.
    QVERIFY(!format_at(doc, 0, 14).font().bold()); // "int" lost its bold face too
    QCOMPARE(colour_at(doc, 1, 0), QColor());      // ends with the line
}

void Tst_text_view::rules() {
    CodeEditor editor;
    QTextDocument* doc = editor.document();
    // unsigned is at 0–7, QString at 9–15, 42 at 17–18, and the quoted "s 1" at 20–24. Column 21
    // inside the string gets the same dark green as the number.
    editor.setPlainText(QStringLiteral("unsigned QString 42 \"s 1\""));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::darkBlue));
    QVERIFY(format_at(doc, 0, 0).font().bold());
    QCOMPARE(colour_at(doc, 0, 9), QColor(Qt::darkMagenta));
    QVERIFY(format_at(doc, 0, 9).font().bold());
    QCOMPARE(colour_at(doc, 0, 17), QColor(Qt::darkGreen));
    QCOMPARE(colour_at(doc, 0, 21), QColor(Qt::darkGreen));
    // An identifier followed by "(" is taken as a function call: blue and italic.
    editor.setPlainText(QStringLiteral("request_info()"));
    QVERIFY(format_at(doc, 0, 0).font().italic());
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::blue));
}

void Tst_text_view::current_line() {
    CodeEditor editor;
    editor.setPlainText(lines(3));
    // Exactly one extra selection, the current line, painted full width.
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(editor.extraSelections().first().format.background().color(), QColor(Qt::blue).lighter(190));
    QVERIFY(editor.extraSelections().first().format.boolProperty(QTextFormat::FullWidthSelection));
    // In read-only mode, a cursor move must clear the current-line highlight rather than move it.
    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::End);
    QVERIFY(editor.extraSelections().isEmpty());
}

void Tst_text_view::huge_text_is_not_coloured() {
    ConfigTextForm form;
    QTextDocument* doc = form.editor()->document();
    // Each line is 5 + 1019 + 1 = 1025 characters. Lines are added until the total passes
    // max_highlighted_chars, so the text is just over the limit.
    const QString line = QStringLiteral("void ") + QString(1019, QLatin1Char('x')) + QLatin1Char('\n');
    QString huge;
    while (huge.size() <= CodeEditor::max_highlighted_chars)
        huge += line;
    form.setText(huge);
    // The text read back must equal the text set, line ends included.
    QCOMPARE(form.text(), huge);
    QCOMPARE(colour_at(doc, 0, 0), QColor());
    // A block near the end is checked too, so uncoloured text means the whole text, not just its
    // start.
    QCOMPARE(colour_at(doc, doc->blockCount() - 2, 0), QColor());
    // Edited, then put back: still the text, still without colours.
    form.editor()->moveCursor(QTextCursor::Start);
    // An edit to the oversized text must not switch colouring back on.
    form.editor()->insertPlainText(QStringLiteral("void "));
    QCOMPARE(colour_at(doc, 0, 0), QColor());
    // Revert goes back to what setText gave, not to the edited text.
    form.revert();
    QCOMPARE(form.text(), huge);

    // A text of ordinary size is coloured again, and so are later edits.
    form.setText(QStringLiteral("void x"));
    QCOMPARE(colour_at(doc, 0, 0), QColor(Qt::darkBlue));
    form.editor()->moveCursor(QTextCursor::End);
    form.editor()->insertPlainText(QStringLiteral("\nunsigned"));
    QCOMPARE(colour_at(doc, 1, 0), QColor(Qt::darkBlue));
}

// A huge text has its lines grouped in the document; what the user sees and does is
// counted in lines of the text all the same.
void Tst_text_view::huge_text_lines() {
    ConfigTextForm form;
    form.resize(600, 400);
    form.show();
    CodeEditor* editor = form.editor();
    QStringList lines;
    int chars = 0;
    // Each line is "line i " plus 1000 x's. chars counts the line end of every line, so the loop
    // stops at the first line that pushes the total past the limit.
    for (int i = 1; chars <= CodeEditor::max_highlighted_chars; ++i) {
        lines << QStringLiteral("line %1 ").arg(i) + QString(1000, QLatin1Char('x'));
        chars += lines.last().size() + 1;
    }
    // The empty last element makes join end the text with "\n", and lineCount is expected to count
    // that empty last line as well.
    lines << QString(); // the text ends with a line end
    const QString huge = lines.join(QLatin1Char('\n'));
    form.setText(huge);
    QVERIFY(editor->groupedLines());
    // Grouping must pack the lines at least ten to a block.
    QVERIFY(editor->blockCount() < lines.size() / 10);
    QCOMPARE(form.text(), huge);
    QCOMPARE(editor->lineCount(), lines.size());
    // The gutter is sized from the digits in the text's line count, not the block count: for
    // example, 1200 lines would give 4 + 4 * the width of '9'.
    QCOMPARE(editor->lineNumberAreaWidth(), 4 + editor->fontMetrics().horizontalAdvance(QLatin1Char('9')) *
                                                    int(QString::number(lines.size()).size()));
    // Loading a text does not count as an edit.
    QVERIFY(!form.isEdited());

    // Where the reader places a fault (line 200, the 3rd byte), inside a block.
    const auto line_and_column = [&] {
        const QString before = form.text().left(editor->textCursor().position());
        return qMakePair(int(before.count(QLatin1Char('\n'))) + 1,
                         int(before.size() - before.lastIndexOf(QLatin1Char('\n'))));
    };
    form.moveCursorTo(200, 3);
    QCOMPARE(line_and_column(), qMakePair(200, 3));
    // The gutter numbers every line on the screen, one after the other, the cursor's among them.
    const int cursor_y = editor->cursorRect().top();
    // The gutter's numbers for the visible y range, from 0 to the viewport height.
    const QVector<CodeEditor::Line_number> numbers = editor->lineNumbers(0, editor->viewport()->height());
    QVERIFY(numbers.size() > 3);
    bool cursor_numbered = false;
    for (int i = 0; i < numbers.size(); ++i) {
        // Numbers must be consecutive text lines with strictly increasing y, even where several
        // lines share one block.
        QCOMPARE(numbers[i].number, numbers[0].number + i);
        if (i > 0)
            QVERIFY(numbers[i].y > numbers[i - 1].y);
        cursor_numbered = cursor_numbered || (numbers[i].number == 200 && numbers[i].y == cursor_y);
    }
    QVERIFY(cursor_numbered);
    // lines.size() - 1 is the last line that holds text; the empty element after it is the final
    // line.
    form.moveCursorTo(uint32_t(lines.size() - 1), 5);
    QCOMPARE(line_and_column(), qMakePair(int(lines.size()) - 1, 5));

    // Typed in: a new line at the start of line 100 moves the lines after it down.
    editor->setTextCursor(editor->lineCursor(99));
    QTest::keyClicks(editor, QStringLiteral("new"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(form.isEdited());
    QCOMPARE(editor->lineCount(), lines.size() + 1);
    QString text;
    // The optional out-parameter receives that line's text.
    editor->lineCursor(99, &text);
    QCOMPARE(text, QStringLiteral("new"));
    editor->lineCursor(100, &text);
    QCOMPARE(text, lines[99]);
    // Backspace at the start of a line joins it to the one before.
    editor->setTextCursor(editor->lineCursor(300));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->lineCount(), lines.size());
    QStringList expected = lines;
    expected.insert(99, QStringLiteral("new"));
    // The same two edits applied to the list: "new" is inserted at 99, then index 300 is appended
    // to 299.
    expected[299] += expected.takeAt(300);
    QCOMPARE(form.text(), expected.join(QLatin1Char('\n')));
    // Moving the cursor after the edits must follow the new line numbering.
    form.moveCursorTo(301, 1);
    QCOMPARE(line_and_column(), qMakePair(301, 1));
}

void Tst_text_view::revert_restores_the_last_text() {
    ConfigTextForm form;
    // The form's title is "Form" before any text is set.
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    const QString first = QStringLiteral("simultaneously = 5\n\nserver(address \"a\", port 1) {\n}\n");
    form.setText(first);
    QCOMPARE(form.text(), first);
    form.editor()->moveCursor(QTextCursor::End);
    form.editor()->insertPlainText(QStringLiteral("garbage ("));
    QVERIFY(form.text() != first);
    form.revert();
    QCOMPARE(form.text(), first);
    // Revert uses the last setText, here "x", even after the editor was cleared.
    form.setText(QStringLiteral("x"));
    form.editor()->clear();
    form.revert();
    QCOMPARE(form.text(), QStringLiteral("x"));
}

QTEST_MAIN(Tst_text_view)
#include "tst_text_view.moc"
