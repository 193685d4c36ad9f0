/*
 * Builds CSV fields and lines, prefixing cells that a spreadsheet would read as formulas, and
 * escapes control characters for terminal or tab-separated output. csv_line and csv_append_field
 * both lead to csv_field, which runs spreadsheet_safe before quoting. csv_append_field copies
 * plain ASCII cells straight into the caller's buffer and hands every other cell to csv_field.
 */
#include "app/csv.h"

#include <algorithm>

QString spreadsheet_safe(const QString& cell) {
    if (cell.isEmpty())
        return cell;
    const QChar first = cell.at(0);
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
        first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return cell;
    // A plain number (a sensor's "-12.5", "+7") stays a number.
    bool number = false;
    // A sign followed by digits, with at most one point or comma, counts as a number: "-12.5"
    // passes, but "-1.2.3" and "-1e5" do not.
    if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
        int digits = 0;
        int points = 0;
        number = true;
        for (int i = 1; i < cell.size() && number; ++i) {
            const QChar c = cell.at(i);
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                ++digits;
            else if (c == QLatin1Char('.') || c == QLatin1Char(','))
                number = ++points == 1;
            else
                number = false;
        }
        // A lone sign, or a sign with only a point, has no digits and is still prefixed: "-"
        // becomes "'-".
        number = number && digits > 0;
    }
    return number ? cell : QLatin1Char('\'') + cell;
}

QByteArray csv_field(const QString& field) {
    QByteArray utf8 = spreadsheet_safe(field).toUtf8();
    // One pass over the cell: the results of a million devices pass through here.
    const bool quoted = std::any_of(utf8.cbegin(), utf8.cend(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    // Quotes are doubled before the field is wrapped: a"b,c becomes "a""b,c".
    if (quoted) {
        utf8.replace("\"", "\"\"");
        utf8.prepend('"');
        utf8.append('"');
    }
    return utf8;
}

void csv_append_field(QByteArray& out, const QString& field) {
    const QChar* c = field.constData();
    const int n = int(field.size());
    bool plain = true;
    if (n > 0) {
        const ushort f = c[0].unicode();
        // These are the same first characters that spreadsheet_safe checks. Any of them, even at
        // the start of a plain number, sends the cell to csv_field for the full check.
        plain = f != '=' && f != '+' && f != '-' && f != '@' && f != '\t' && f != '\r';
    }
    for (int i = 0; plain && i < n; ++i) {
        const ushort u = c[i].unicode();
        // Non-ASCII characters also take the slow path, because the copy below writes exactly one
        // byte per UTF-16 unit.
        plain = u < 0x80 && u != ',' && u != '"' && u != '\r' && u != '\n';
    }
    if (!plain) {
        out += csv_field(field);
        return;
    }
    // The buffer grows once by the cell's length, and each character is stored as its single byte.
    const int at = int(out.size());
    out.resize(at + n);
    char* p = out.data() + at;
    for (int i = 0; i < n; ++i)
        p[i] = char(c[i].unicode());
}

QByteArray csv_line(const QStringList& fields) {
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        line += csv_field(fields[i]);
    }
    line += "\r\n";
    return line;
}

QString control_escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u < 0xA0)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
