/*
 * Colours each line in two passes: first the single-line rules in list order, each later match
 * overwriting the formats of earlier ones, then block comments, which overwrite everything. Qt
 * calls highlightBlock once per line with the previous line's state, and that state alone tells
 * whether a line begins inside a block comment.
 */
#include "ui/highlighter.h"

namespace {
// Block state of a line that ends inside a block comment.
constexpr int in_comment = 1;
} // namespace

Highlighter::Highlighter(QTextDocument* parent)
    : QSyntaxHighlighter(parent) {
    QTextCharFormat keywordFormat;
    keywordFormat.setForeground(Qt::darkBlue);
    keywordFormat.setFontWeight(QFont::Bold);
    static const char* const keywords[] = {
        "\\bchar\\b",      "\\bclass\\b",    "\\bconst\\b",   "\\bdouble\\b",    "\\benum\\b",
        "\\bexplicit\\b",  "\\bfriend\\b",   "\\binline\\b",  "\\bint\\b",       "\\blong\\b",
        "\\bnamespace\\b", "\\boperator\\b", "\\bprivate\\b", "\\bprotected\\b", "\\bpublic\\b",
        "\\bshort\\b",     "\\bsignals\\b",  "\\bsigned\\b",  "\\bslots\\b",     "\\bstatic\\b",
        "\\bstruct\\b",    "\\btemplate\\b", "\\btypedef\\b", "\\btypename\\b",  "\\bunion\\b",
        "\\bunsigned\\b",  "\\bvirtual\\b",  "\\bvoid\\b",    "\\bvolatile\\b",  "\\bbool\\b"};
    // Each keyword gets its own rule with the shared bold dark-blue format; the word boundaries
    // keep a name such as "interval" from matching "int".
    for (const char* pattern : keywords)
        highlightingRules.append({QRegularExpression(QLatin1String(pattern)), keywordFormat});

    QTextCharFormat classFormat;
    classFormat.setFontWeight(QFont::Bold);
    classFormat.setForeground(Qt::darkMagenta);
    highlightingRules.append({QRegularExpression(QStringLiteral("\\bQ[A-Za-z]+\\b")), classFormat});

    QTextCharFormat numberFormat;
    numberFormat.setForeground(Qt::darkGreen);
    highlightingRules.append({QRegularExpression(QStringLiteral("\\s\\d+")), numberFormat});

    QTextCharFormat quotationFormat;
    quotationFormat.setForeground(Qt::darkGreen);
    // Lazy, so two strings on one line are coloured separately rather than as one span from the
    // first quote to the last.
    highlightingRules.append({QRegularExpression(QStringLiteral("\"(.*?)\"")), quotationFormat});

    QTextCharFormat functionFormat;
    functionFormat.setFontItalic(true);
    functionFormat.setForeground(Qt::blue);
    highlightingRules.append({QRegularExpression(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()")), functionFormat});

    QTextCharFormat singleLineCommentFormat;
    singleLineCommentFormat.setForeground(Qt::gray);
    // Added after the other rules, so a "#" comment greys out any keywords, numbers or strings
    // inside it.
    highlightingRules.append({QRegularExpression(QStringLiteral("#[^\n]*")), singleLineCommentFormat});

    multiLineCommentFormat.setForeground(Qt::gray);
    commentStartExpression = QRegularExpression(QStringLiteral("/\\*"));
    commentEndExpression = QRegularExpression(QStringLiteral("\\*/"));
}

void Highlighter::highlightBlock(const QString& text) {
    for (const HighlightingRule& rule : qAsConst(highlightingRules)) {
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(match.capturedStart(), match.capturedLength(), rule.format);
        }
    }

    setCurrentBlockState(0);
    int startIndex = 0;
    if (previousBlockState() != in_comment)
        startIndex = text.indexOf(commentStartExpression);
    while (startIndex >= 0) {
        const QRegularExpressionMatch match = commentEndExpression.match(text, startIndex);
        const int endIndex = match.capturedStart();
        int commentLength;
        if (endIndex == -1) {
            setCurrentBlockState(in_comment);
            commentLength = text.length() - startIndex;
        } else {
            commentLength = endIndex - startIndex + match.capturedLength();
        }
        setFormat(startIndex, commentLength, multiLineCommentFormat);
        startIndex = text.indexOf(commentStartExpression, startIndex + commentLength);
    }
}
