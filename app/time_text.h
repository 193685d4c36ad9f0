#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// The times an operator types: "HH:MM" (a time of day) and "YYYY-MM-DD HH:MM" (a local date
// and time). Strict: two digits for hours and minutes, nothing around them but blanks.
std::optional<QTime> parse_time_of_day(const QString& text);
// Local time; a time that does not exist that day (the hour skipped when the clocks go forward)
// is refused.
std::optional<QDateTime> parse_local_date_time(const QString& text);
// "YYYY-MM-DD HH:MM" of a local time, as the parser reads it.
QString local_date_time_text(const QDateTime& time);
