/*
 * Parses and prints spans written as a whole number with an "s", "m" or "h" unit, capped at 9999
 * hours.
 */
#include "app/duration.h"

namespace {

constexpr qint64 max_hours = 9999;

} // namespace

std::optional<qint64> parse_duration(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 2)
        return std::nullopt;
    qint64 unit = 0;
    switch (t.back().unicode()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    default:
        return std::nullopt;
    }
    const QString digits = t.chopped(1);
    // Only ASCII digits pass, so signs, spaces and fractions are rejected here.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // The cap is expressed in the text's own unit, so the product never passes 9999 hours. For "m"
    // the limit is 599940.
    if (!ok || n > max_hours * 3600 / unit)
        return std::nullopt;
    return n * unit;
}

QString duration_text(qint64 seconds) {
    // 7200 gives "2h", 90 gives "90s", and 0 gives "0s".
    if (seconds > 0 && seconds % 3600 == 0)
        return QString::number(seconds / 3600) + QLatin1Char('h');
    if (seconds > 0 && seconds % 60 == 0)
        return QString::number(seconds / 60) + QLatin1Char('m');
    return QString::number(seconds) + QLatin1Char('s');
}
