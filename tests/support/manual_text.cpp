/*
 * Finds the project's manual from the test data folder and reads it, then splits markdown text
 * into fenced code blocks or into the lines of one level-2 section. The two parsers work only on
 * the bytes the caller passes, so they take read_manual()'s result or any other text.
 */
#include "tests/support/manual_text.h"

#include <QDir>
#include <QFile>

QString source_dir() {
    // ZELVO_TEST_DATA is pasted in as a string literal, and the source folder is two levels above
    // it.
    return QDir::cleanPath(QStringLiteral(ZELVO_TEST_DATA "/../.."));
}

QByteArray read_manual() {
    QFile f(source_dir() + QStringLiteral("/docs/MANUAL.md"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QVector<Fenced_block> fenced_blocks(const QByteArray& markdown) {
    QVector<Fenced_block> blocks;
    const QList<QByteArray> lines = markdown.split('\n');
    Fenced_block current;
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Dropping a trailing CR lets files with CRLF endings match the fences exactly.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!inside) {
            if (line.startsWith("```")) {
                inside = true;
                current = Fenced_block();
                // For an opening line "```cpp " the info becomes "cpp".
                current.info = QString::fromUtf8(line.mid(3).trimmed());
                current.line = i + 1;
            }
            continue;
        }
        // Only a bare fence closes a block, so a line like "```cpp" inside one is kept as content;
        // a block never closed is never appended.
        if (line.trimmed() == "```") {
            inside = false;
            blocks.append(current);
            continue;
        }
        current.content += line + '\n';
    }
    return blocks;
}

QStringList section_lines(const QByteArray& markdown, const QString& title) {
    QStringList result;
    bool inside = false;
    const QString heading = QStringLiteral("## ") + title;
    for (const QString& line : QString::fromUtf8(markdown).split(QLatin1Char('\n'))) {
        // "### " lines don't start with "## ", so subheadings stay inside a section; any level-2
        // heading ends the chosen one, and trailing spaces on the heading still match.
        if (line.startsWith(QLatin1String("## "))) {
            if (inside)
                break;
            inside = line.trimmed() == heading;
            continue;
        }
        if (inside)
            result.append(line);
    }
    return result;
}
