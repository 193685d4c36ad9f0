/*
 * Turns a daily window into concrete instants on given dates, and combines it with a start and an
 * end instant into the plan that decides whether a device may start. The helper `at` makes an
 * instant from a date and a wall-clock time, moving forward minute by minute past a time the
 * clocks skip. Daily_window::on builds one day's [open, close) from it, and contains, next_open
 * and close_after scan the windows of nearby days. Time_plan::next_start moves `now` past start_at
 * and into the window, and allows and allowed_until are answered from it.
 */
#include "operations/time_window.h"

#include "app/time_text.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace {

// The local date and time in the time zone of `like` (the system's local time, or the zone a
// test fixes). A time the clocks skip that day becomes the first minute after the skip.
QDateTime at(const QDate& day, const QTime& time, const QDateTime& like) {
    // The zone of `like` is used only when it carries Qt::TimeZone; otherwise the local-time
    // constructor is used.
    auto make = [&](const QTime& t) {
        return like.timeSpec() == Qt::TimeZone ? QDateTime(day, t, like.timeZone()) : QDateTime(day, t);
    };
    QDateTime dt = make(time);
    // The result is kept only when it is valid and its date and time come back unchanged; a
    // skipped time comes back shifted or invalid.
    if (dt.isValid() && dt.date() == day && dt.time() == time)
        return dt;
    // Tries each minute up to three hours later: an opening at 02:30 on a day the clocks jump from
    // 02:00 to 03:00 becomes 03:00, found at minute 30.
    for (int minutes = 1; minutes <= 180; ++minutes) {
        const QTime later = time.addSecs(60 * minutes);
        if (later < time)
            break; // past midnight
        dt = make(later);
        if (dt.isValid() && dt.date() == day && dt.time() == later)
            return dt;
    }
    // When no minute within three hours is found, the result is whatever Qt makes of the original
    // time.
    return make(time);
}

} // namespace

std::optional<Daily_window> Daily_window::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<QTime> open = parse_time_of_day(parts[0]);
    const std::optional<QTime> close = parse_time_of_day(parts[1]);
    if (!open || !close || *open == *close)
        return std::nullopt;
    return Daily_window{*open, *close};
}

QString Daily_window::text() const {
    return open.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
           close.toString(QStringLiteral("HH:mm"));
}

std::pair<QDateTime, QDateTime> Daily_window::on(const QDate& day, const QDateTime& like) const {
    const QDateTime first = at(day, open, like);
    // A close at or before the open ends on the next day: 22:00-06:00 opened on the 5th closes at
    // 06:00 on the 6th.
    QDateTime second = at(close > open ? day : day.addDays(1), close, like);
    if (second <= first) // both ends in the skipped hour: the window keeps its length
        second = first.addSecs(open.secsTo(close) + (close > open ? 0 : 24 * 3600));
    return {first, second};
}

bool Daily_window::contains(const QDateTime& now) const {
    // The window of the day before is checked as well, so that 01:00 counts as inside a
    // 22:00-06:00 window that opened yesterday.
    for (const QDate& day : {now.date().addDays(-1), now.date()}) {
        const auto w = on(day, now);
        if (w.first <= now && now < w.second)
            return true;
    }
    return false;
}

QDateTime Daily_window::next_open(const QDateTime& now) const {
    // Scans openings from the day before to two days ahead and returns the first one later than
    // now; the result is invalid if none is found.
    for (int d = -1; d <= 2; ++d) {
        const QDateTime first = on(now.date().addDays(d), now).first;
        if (first > now)
            return first;
    }
    return {};
}

QDateTime Daily_window::close_after(const QDateTime& now) const {
    for (const QDate& day : {now.date().addDays(-1), now.date()}) {
        const auto w = on(day, now);
        if (w.first <= now && now < w.second)
            return w.second;
    }
    return {};
}

QDateTime Time_plan::next_start(const QDateTime& now) const {
    if (ended(now))
        return {};
    QDateTime t = now;
    if (start_at.isValid() && t < start_at)
        t = start_at;
    // next_open can return an invalid time, which the check below turns into no start.
    if (window && !window->contains(t))
        t = window->next_open(t);
    if (!t.isValid() || ended(t))
        return {};
    return t;
}

bool Time_plan::allows(const QDateTime& now) const {
    const QDateTime t = next_start(now);
    // Starts are allowed only when the next start is `now` itself.
    return t.isValid() && t <= now;
}

QDateTime Time_plan::allowed_until(const QDateTime& now) const {
    // The earlier of the window's close and end_at; the result is invalid only when neither gives
    // a time.
    QDateTime until = window ? window->close_after(now) : QDateTime();
    if (end_at.isValid() && (!until.isValid() || end_at < until))
        until = end_at;
    return until;
}

QString end_time_text() {
    return QCoreApplication::translate("proto", "остановлено: время окончания");
}
