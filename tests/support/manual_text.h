#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The operator's manual (docs/MANUAL.md) as the documentation tests read it.

// The project's source folder, found from the tests' data folder.
QString source_dir();

// The manual's text; an empty array when the file cannot be read.
QByteArray read_manual();

// One fenced code block: its info string (the word after the opening ```), its
// content without the fences, and the line of the opening fence (from 1).
struct Fenced_block {
    QString info;
    QByteArray content;
    int line = 0;
};

QVector<Fenced_block> fenced_blocks(const QByteArray& markdown);

// The lines of the section under the level-2 heading "## <title>", up to the next
// level-2 heading; empty when the manual has no such heading.
QStringList section_lines(const QByteArray& markdown, const QString& title);
