/*
 * Formats whole seconds as clock text in one of three layouts, with negative times shown as zero.
 */
#include "app/clock_text.h"

QString clock_text(qint64 seconds, Clock_hours hours) {
    const qint64 s = seconds < 0 ? 0 : seconds;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours == Clock_hours::padded)
        return two(s / 3600) % QLatin1Char(':') % two(s / 60 % 60) % QLatin1Char(':') % two(s % 60);
    if (hours == Clock_hours::when_needed && s >= 3600)
        return QString::number(s / 3600) % QLatin1Char(':') % two(s / 60 % 60) % QLatin1Char(':') %
               two(s % 60);
    // Minutes are not wrapped at 60 here: 4500 seconds gives "75:00".
    return QString::number(s / 60) % QLatin1Char(':') % two(s % 60);
}
