#pragma once

#include <QString>

#include <optional>

// A span of time as the command line, the plan file and the window's fields write it: a whole
// number followed by "s", "m" or "h" ("90s", "15m", "2h"). Seconds; nothing for a text that is
// not one (a missing unit, a fraction, a sign, more than 9999 hours).
std::optional<qint64> parse_duration(const QString& text);
// The shortest text that parse_duration() reads back as the same seconds: "2h", "15m", "90s".
QString duration_text(qint64 seconds);
