#pragma once

#include "app/err.h"
#include "operations/time_window.h"

#include <QString>

#include <cstdint>
#include <optional>

// A rising start rate: `start` devices a minute at first, multiplied by `factor` after every
// `every` successes of the run, never above the run's limit.
struct Rate_ramp {
    int32_t start = 0; // 0: no ramp
    double factor = 1;
    int32_t every = 1;

    static constexpr int32_t max_rate = 60000;
    static constexpr double max_factor = 100;

    bool is_set() const { return start > 0; }
    // Devices a minute after `successes`; cap: the run's limit (0: max_rate).
    int32_t rate(int64_t successes, int32_t cap) const;
    // "START,FACTOR,EVERY" (START 1..60000, FACTOR 1..100 with a decimal point, EVERY
    // 1..999999); nothing when the text is not one.
    static std::optional<Rate_ramp> parse(const QString& text);
    QString text() const;
};

// How a run paces its devices beyond the safety settings: a rising rate, the times at which
// devices may start, and which failures are tried again and how often. Off by default: a run
// without them retries every failed device on its schedule, as it always did.
struct Run_pace {
    Rate_ramp ramp;
    Time_plan times;
    bool retry_refused = true;
    int32_t max_attempts = 0; // a device's attempts over the whole run; 0: no cap

    static constexpr int32_t max_attempts_limit = 1000;

    // Whether the settings hold together, or the reason; `now` for the end time.
    Err_or<void> check(const QDateTime& now) const;
};

// The outcome text of a device that used up its attempts: its last failure and
// "gave up after N attempts".
QString gave_up_text(const QString& last_failure, int attempts);
