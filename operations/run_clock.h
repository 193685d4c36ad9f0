#pragma once

#include <QDateTime>

#include <cstdint>

// The clock of a run's time plan (start time, daily window, end time): the local time now, and
// how long to sleep before looking at it again. The engine asks it instead of the system's
// clock, so a test can set the time and a run needs no real wait for a window to open.
class Run_clock {
public:
    virtual ~Run_clock() = default;
    // The local time now (any thread).
    virtual QDateTime now() const = 0;
    // The real milliseconds to wait, when the instant awaited is `until_ms` away, before the
    // clock is read again: the system's clock may be set or the machine suspended meanwhile.
    virtual int64_t recheck_ms(int64_t until_ms) const = 0;

    // The system's clock in the local time zone.
    static const Run_clock& system();
};
