#pragma once

#include <QString>

// How a clock shows the hours.
enum class Clock_hours {
    none,        // "m:ss", the minutes however many: 0:07, 75:00
    padded,      // "hh:mm:ss", the hours however many: 03:01:01, 60:00:00
    when_needed, // "m:ss" under an hour, "h:mm:ss" from one on: 59:59, 1:00:00
};

// Whole seconds as a clock; a negative time shows as zero.
QString clock_text(qint64 seconds, Clock_hours hours);
