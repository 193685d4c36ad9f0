/*
 * Parses and formats the strict clock and local date-time texts an operator types, leaving the
 * range checks to QTime, QDate and QDateTime.
 */
#include "app/time_text.h"

#include <QRegularExpression>

std::optional<QTime> parse_time_of_day(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The regular expression only guarantees two digits each; QTime rejects values such as 24:00
    // or 12:60 by being invalid.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> parse_local_date_time(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) +([0-9]{2}:[0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const std::optional<QTime> t = parse_time_of_day(m.captured(4));
    if (!d.isValid() || !t)
        return std::nullopt;
    const QDateTime when(d, *t);
    // For a local time skipped at a daylight-saving change, QDateTime is invalid or moved.
    // Comparing its date and time with the input refuses any such adjustment.
    if (!when.isValid() || when.date() != d || when.time() != *t)
        return std::nullopt;
    return when;
}

QString local_date_time_text(const QDateTime& time) {
    // Converting to local time first puts the text in the same zone that parse_local_date_time
    // assumes.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
