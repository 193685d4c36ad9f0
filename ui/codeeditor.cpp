/*
 * Gives the plain-text editor a line-number gutter, a current-line band and two ways of holding
 * text. A text up to max_highlighted_chars is highlighted and kept one line per document block. A
 * longer text has the highlighter detached and its lines packed into blocks joined by U+2028, each
 * block's userState() holding its count of inner breaks. lineCount, firstLineOf, lineCursor and
 * lineNumbers map between text lines and blocks by summing 1 + userState() over blocks in that
 * grouped mode, and use block numbers otherwise. countGroupedLines keeps the counts current after
 * each edit, except while setText itself fills the document.
 */
#include "ui/codeeditor.h"

#include "ui/highlighter.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

// The highlighter is attached to the document from the start; only setText detaches it, for a huge
// text.
CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , gutter(new LineNumberArea(this))
    , colours(new Highlighter(document())) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(this, &CodeEditor::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &CodeEditor::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &CodeEditor::cursorPositionChanged, this, &CodeEditor::highlightCurrentLine);
    // In grouped mode every edit recounts the blocks it touched, so the line counts the gutter
    // relies on stay right.
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::countGroupedLines);
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

namespace {
// The characters QTextCursor::insertText starts a new block at (besides "\r\n", one block).
bool ends_block(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}
} // namespace

void CodeEditor::setText(const QString& text) {
    const bool huge = text.size() > max_highlighted_chars;
    // The highlighter's state differs from what the text needs exactly when these are equal: a
    // huge text while it is attached (true, non-null) detaches it, and a short one while it is
    // detached (false, null) attaches it again.
    if (huge == (colours->document() != nullptr)) {
        // Attaching and detaching a highlighter walk the whole document: empty it first.
        setPlainText(QString());
        colours->setDocument(huge ? nullptr : document());
    }
    grouped = huge;
    if (!huge) {
        setPlainText(text);
    } else {
        // Every line end but each lines_per_block-th within a block becomes U+2028; the
        // number of U+2028 in each block goes to its userState().
        QString lines(text.size(), Qt::Uninitialized);
        QChar* out = lines.data();
        const QChar* in = text.constData();
        const int n = text.size();
        std::vector<int> breaks;
        // Only a capacity guess; the vector grows when the text has more blocks.
        breaks.reserve(size_t(n / 64 / lines_per_block + 16));
        int in_block = 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = in[i];
            out[i] = c;
            // A U+2028 already in the text is kept and counts as a line of the current block.
            if (c.unicode() == QChar::LineSeparator) {
                ++in_block;
            } else if (ends_block(c)) {
                // "\r\n" is copied whole and ends the block as a single break, the way insertText
                // makes one block of it.
                if (c.unicode() == u'\r' && i + 1 < n && in[i + 1].unicode() == u'\n') {
                    ++i;
                    out[i] = in[i];
                } else if (c.unicode() == u'\n' && (in_block + 1) % lines_per_block != 0) {
                    out[i] = QChar(QChar::LineSeparator);
                    ++in_block;
                    continue;
                }
                // Each real block end records the finished block's count of inner breaks and
                // starts the next block at zero.
                breaks.push_back(in_block);
                in_block = 0;
            }
        }
        // The last block, after the final break or for an empty text, still gets its entry, giving
        // one entry per block the document should have.
        breaks.push_back(in_block);
        // The flag keeps countGroupedLines from recounting every block during setPlainText; the
        // counts come from breaks instead.
        settingText = true;
        setPlainText(lines);
        settingText = false;
        size_t b = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++b)
            block.setUserState(b < breaks.size() ? breaks[b] : 0);
        if (b != breaks.size()) // not expected: count them from the document
            countGroupedLines(0, 0, document()->characterCount());
        // The gutter width depends on lineCount, which in grouped mode is only right once the
        // block states are set.
        updateLineNumberAreaWidth(0);
    }
    // What was put in is not an edit of the user's.
    document()->setModified(false);
}

// Recounts U+2028 in every block from the one holding position to the one at position + added, the
// blocks this edit can have changed or created.
void CodeEditor::countGroupedLines(int position, int /*removed*/, int added) {
    if (!grouped || settingText)
        return;
    for (QTextBlock block = document()->findBlock(position);
         block.isValid() && block.position() <= position + added; block = block.next())
        block.setUserState(int(block.text().count(QChar(QChar::LineSeparator))));
    updateLineNumberAreaWidth(0);
}

// std::max turns the -1 userState of a block never assigned into a single line.
int CodeEditor::lineCount() const {
    if (!grouped)
        return blockCount();
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += 1 + std::max(0, block.userState());
    return lines;
}

// Linear in the number of blocks before the given one when grouped.
int CodeEditor::firstLineOf(const QTextBlock& block) const {
    if (!grouped)
        return block.blockNumber();
    int line = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && b != block; b = b.next())
        line += 1 + std::max(0, b.userState());
    return line;
}

QTextCursor CodeEditor::lineCursor(int line, QString* text) const {
    if (line < 0)
        return QTextCursor();
    QTextBlock block;
    int first = line; // the line the block starts with
    if (!grouped) {
        block = document()->findBlockByNumber(line);
    } else {
        first = 0;
        for (block = document()->begin(); block.isValid(); block = block.next()) {
            const int lines = 1 + std::max(0, block.userState());
            if (line < first + lines)
                break;
            first += lines;
        }
    }
    if (!block.isValid())
        return QTextCursor();
    const QString all = block.text();
    int start = 0;
    // Each pass moves start past the next U+2028 of the block.
    for (int i = first; i < line && start >= 0; ++i)
        start = all.indexOf(QChar(QChar::LineSeparator), start) + 1;
    int end = all.indexOf(QChar(QChar::LineSeparator), start);
    if (end < 0)
        end = all.size();
    if (text)
        *text = all.mid(start, end - start);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + start);
    return cursor;
}

// A line count of 12345 gives 5 digits; qMax keeps at least one digit for an empty text.
int CodeEditor::lineNumberAreaWidth() const {
    int digits = 1;
    for (int max = qMax(1, lineCount()); max >= 10; max /= 10)
        ++digits;
    return 4 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CodeEditor::updateLineNumberAreaWidth(int /*newBlockCount*/) {
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

// On a scroll the gutter's pixels move with the text; otherwise only the requested strip is
// repainted. A request covering the whole viewport also recomputes the margin.
void CodeEditor::updateLineNumberArea(const QRect& rect, int dy) {
    if (dy)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    // The gutter covers the left viewport margin that updateLineNumberAreaWidth set, over the full
    // height of the contents.
    gutter->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void CodeEditor::highlightCurrentLine() {
    QList<QTextEdit::ExtraSelection> extraSelections;
    // A read-only editor gets no band; the empty list clears one set earlier.
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(Qt::blue).lighter(190));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        selection.cursor.clearSelection();
        extraSelections.append(selection);
    }
    setExtraSelections(extraSelections);
}

void CodeEditor::lineNumberAreaPaintEvent(QPaintEvent* event) {
    QPainter painter(gutter);
    painter.fillRect(event->rect(), QColor(240, 240, 240));
    painter.setPen(Qt::black);
    for (const Line_number& n : lineNumbers(event->rect().top(), event->rect().bottom()))
        painter.drawText(0, n.y, gutter->width(), fontMetrics().height(), Qt::AlignRight,
                         QString::number(n.number));
}

// Walks from the first visible block downwards, adding each block's screen height, until a block
// starts below to_y; hidden blocks and those ending above from_y get no number but still advance
// the line count.
QVector<CodeEditor::Line_number> CodeEditor::lineNumbers(int from_y, int to_y) const {
    QVector<Line_number> numbers;
    QTextBlock block = firstVisibleBlock();
    int line = firstLineOf(block);
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= to_y) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= from_y) {
            if (!grouped) {
                numbers.append({top, line + 1});
            } else {
                // A number on every line of the layout that starts a line of the text.
                const QTextLayout* layout = block.layout();
                const QString text = block.text();
                int n = line;
                // A grouped block holds several text lines, each of which may wrap over several
                // layout lines: only a layout line that starts the block or follows a U+2028 gets
                // a number, so wrapped continuations get none.
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const int start = layout->lineAt(i).textStart();
                    // Testing start == 0 first keeps text.at(start - 1) from reading index -1.
                    if (start == 0 ||
                        (start <= text.size() && text.at(start - 1) == QChar(QChar::LineSeparator)))
                        numbers.append({top + qRound(layout->lineAt(i).y()), ++n});
                }
            }
        }
        line += grouped ? 1 + std::max(0, block.userState()) : 1;
        block = block.next();
        top = bottom;
    }
    return numbers;
}
