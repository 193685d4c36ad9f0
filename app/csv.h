#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 has them: a field holding a comma, a double
// quote, CR or LF is put in double quotes, its double quotes doubled; lines end in CR LF.
// Every field first goes through spreadsheet_safe.
QByteArray csv_field(const QString& field);
QByteArray csv_line(const QStringList& fields);
// Appends csv_field(field) to `out`; the usual cell (ASCII, nothing to quote or neutralise)
// without a string of its own, as a million devices' results pass through here.
void csv_append_field(QByteArray& out, const QString& field);

// A cell that a spreadsheet would take for a formula (it begins with "=", "+", "-", "@",
// TAB or CR and is not a plain number) with a "'" put before it; any other text as it is.
// Names and values come from servers and devices, and "=HYPERLINK(...)" in a tracker's
// name must not run when an operator opens the results.
QString spreadsheet_safe(const QString& cell);

// Text for a line of a terminal or a tab-separated list: a backslash doubled, TAB, LF and
// CR as \t, \n, \r, every other control character (C0, DEL, C1) as \xHH or \uHHHH, so
// that a server can neither add a line nor send escape sequences to the operator's terminal.
QString control_escaped(const QString& text);
