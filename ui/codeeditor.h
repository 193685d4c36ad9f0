#pragma once

#include <QPlainTextEdit>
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
    void setText(const QString& text);
    static constexpr int max_highlighted_chars = 8 * 1024 * 1024;

    void lineNumberAreaPaintEvent(QPaintEvent* event);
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

private:
    LineNumberArea* gutter;
    Highlighter* colours;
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
