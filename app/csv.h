#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 has them: a field holding a comma, a double
// quote, CR or LF is put in double quotes, its double quotes doubled; lines end in CR LF.
QByteArray csv_field(const QString& field);
QByteArray csv_line(const QStringList& fields);
