#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVector>
#include <QWidget>

class Highlighter;
class LineNumberArea;

// A plain-text editor with a gutter of line numbers, a highlighted current line
// and the configuration text's highlighting, in the system's fixed-width font.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // Replaces the text like setPlainText. A text longer than max_highlighted_chars is
    // shown without colours: the highlighter goes over every line as the text is set,
    // which would hold the window for many seconds with the largest configurations.
    // Such a text also has its lines grouped, lines_per_block to a block of the
    // document, the lines inside a block ended by U+2028 (a line break inside a
    // paragraph): the document builds and indexes a block per paragraph, which for a
    // million lines takes seconds. toPlainText() gives the text back with '\n' there.
    void setText(const QString& text);
    static constexpr int max_highlighted_chars = 8 * 1024 * 1024;
    static constexpr int lines_per_block = 64;
    // Whether the lines of the text are grouped in blocks.
    bool groupedLines() const { return grouped; }

    // The number of lines of the text, and the 0-based line a block starts with.
    int lineCount() const;
    int firstLineOf(const QTextBlock& block) const;
    // A cursor at the start of a 0-based line and, in `text`, the line without its end;
    // a null cursor when the text has fewer lines.
    QTextCursor lineCursor(int line, QString* text = nullptr) const;

    void lineNumberAreaPaintEvent(QPaintEvent* event);
    // The numbers the gutter shows between two heights of the viewport: each at the top
    // of the first screen line of a line of the text.
    struct Line_number {
        int y;
        int number;
    };
    QVector<Line_number> lineNumbers(int from_y, int to_y) const;
    // 4 pixels and the advance of "9" for every decimal digit of the line count.
    int lineNumberAreaWidth() const;
    LineNumberArea* lineNumberArea() const { return gutter; }
    Highlighter* highlighter() const { return colours; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);
    void countGroupedLines(int position, int removed, int added);

private:
    LineNumberArea* gutter;
    Highlighter* colours;
    // The lines are grouped in blocks; each block's userState() holds the number of
    // line breaks (U+2028) inside it (the highlighter, which owns userState() otherwise,
    // is detached then).
    bool grouped = false;
    bool settingText = false;
};

// The gutter: a child of the editor, painted by it.
class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberArea(CodeEditor* editor)
        : QWidget(editor)
        , codeEditor(editor) {}

    QSize sizeHint() const override { return QSize(codeEditor->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { codeEditor->lineNumberAreaPaintEvent(event); }

private:
    CodeEditor* codeEditor;
};
