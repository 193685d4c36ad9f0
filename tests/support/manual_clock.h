#pragma once

#include "operations/run_clock.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

// A run's clock that a test sets: the engine reads it on its own thread and looks at it again
// every few milliseconds, so moving it on opens a window at once.
class Manual_clock : public Run_clock {
public:
    explicit Manual_clock(const QDateTime& now)
        : now_(now) {}
    QDateTime now() const override {
        QMutexLocker lock(&mutex_);
        return now_;
    }
    int64_t recheck_ms(int64_t until_ms) const override { return std::clamp<int64_t>(until_ms, 1, 5); }
    void set(const QDateTime& now) {
        QMutexLocker lock(&mutex_);
        now_ = now;
    }

private:
    mutable QMutex mutex_;
    QDateTime now_;
};
