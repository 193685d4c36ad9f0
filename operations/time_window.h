#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// A window of the day in which devices may start, "HH:MM-HH:MM" in local time; it crosses
// midnight when it closes earlier than it opens. Its openings are local dates and times, so a
// change of the clocks (daylight saving) neither skips nor doubles one: each day has exactly one
// opening, and a window that would open in the hour the clocks skip opens when that hour ends.
struct Daily_window {
    QTime open;
    QTime close;

    // "HH:MM-HH:MM" with two different times; nothing when the text is not one.
    static std::optional<Daily_window> parse(const QString& text);
    QString text() const;

    // Whether `now` lies in a window (of its day or of the day before).
    bool contains(const QDateTime& now) const;
    // The next opening after `now`, in now's time zone.
    QDateTime next_open(const QDateTime& now) const;
    // The end of the window `now` lies in (invalid when it lies in none).
    QDateTime close_after(const QDateTime& now) const;

private:
    // The window that opens on `day`: [first, second), in the time zone of `like`.
    std::pair<QDateTime, QDateTime> on(const QDate& day, const QDateTime& like) const;
};

// When the devices of a run may start: not before start_at, inside the daily window, and not
// from end_at on, when the run stops. Each part is optional (an invalid time, no window).
struct Time_plan {
    QDateTime start_at;
    std::optional<Daily_window> window;
    QDateTime end_at;

    bool is_set() const { return start_at.isValid() || window || end_at.isValid(); }
    bool ended(const QDateTime& now) const { return end_at.isValid() && now >= end_at; }
    // The first instant from `now` on at which a device may start: now itself when it may;
    // invalid when none comes before the end.
    QDateTime next_start(const QDateTime& now) const;
    bool allows(const QDateTime& now) const;
    // From an instant that allows starts: when that stops being so (invalid: never).
    QDateTime allowed_until(const QDateTime& now) const;
};

// The outcome text of the devices a run's end time left undone: "stopped: end time".
QString end_time_text();
