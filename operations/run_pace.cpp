/*
 * Works out a ramp's rate at a given success count, reads and writes a ramp's "START,FACTOR,EVERY"
 * text, checks that a run's pace settings fit together, and builds the outcome text of a device
 * that used up its attempts.
 */
#include "operations/run_pace.h"

#include "app/plural.h"
#include "app/time_text.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

// The rate steps up only at whole multiples of `every`. For example, with start 600, factor 2 and
// every 200, 450 successes give 2 steps and 600·2² = 2400. A cap of 1000 then returns 1000. A cap
// of 0 limits the rate to max_rate instead.
int32_t Rate_ramp::rate(int64_t successes, int32_t cap) const {
    const double limit = cap > 0 ? cap : max_rate;
    const int64_t steps = every > 0 ? successes / every : 0;
    const double r = double(start) * std::pow(factor, double(steps));
    return int32_t(std::min(limit, std::floor(r)));
}

std::optional<Rate_ramp> Rate_ramp::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok_start = false;
    bool ok_factor = false;
    bool ok_every = false;
    Rate_ramp r;
    r.start = parts[0].trimmed().toInt(&ok_start);
    r.factor = parts[1].trimmed().toDouble(&ok_factor);
    r.every = parts[2].trimmed().toInt(&ok_every);
    // `!(factor >= 1)` also rejects a NaN factor, which `factor < 1` would let through. Every
    // bound is inclusive, and text that is not exactly three comma-separated parts gives nothing.
    if (!ok_start || !ok_factor || !ok_every || r.start < 1 || r.start > max_rate || !(r.factor >= 1) ||
        r.factor > max_factor || r.every < 1 || r.every > 999999)
        return std::nullopt;
    return r;
}

QString Rate_ramp::text() const {
    return QStringLiteral("%1,%2,%3").arg(start).arg(factor).arg(every);
}

// The checks run in order and the first failure is returned. A max_attempts of 0 passes, since it
// means no cap.
Err_or<void> Run_pace::check(const QDateTime& now) const {
    if (max_attempts < 0 || max_attempts > max_attempts_limit)
        return Err_or<void>::failure(
            QCoreApplication::translate("Campaign", "Число попыток на устройство: от 1 до %1.")
                .arg(max_attempts_limit));
    if (times.end_at.isValid() && times.start_at.isValid() && times.end_at <= times.start_at)
        return Err_or<void>::failure(
            QCoreApplication::translate("Campaign", "Время окончания должно быть позже времени начала."));
    if (times.end_at.isValid() && times.end_at <= now)
        return Err_or<void>::failure(QCoreApplication::translate("Campaign", "Время окончания %1 уже прошло.")
                                         .arg(local_date_time_text(times.end_at)));
    // With a plan set, an invalid next_start from `now` means that no start is possible before the
    // end time.
    if (times.is_set() && !times.next_start(now).isValid())
        return Err_or<void>::failure(QCoreApplication::translate(
            "Campaign", "До времени окончания окно запуска ни разу не открывается."));
    return {};
}

QString gave_up_text(const QString& last_failure, int attempts) {
    return QCoreApplication::translate("proto", "%1 (больше не пытаемся после %2)")
        .arg(last_failure,
             plural_text(QCoreApplication::translate("proto", "%n попытки|%n попыток|%n попыток"), attempts));
}
