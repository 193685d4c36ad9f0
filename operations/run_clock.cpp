#include "operations/run_clock.h"

#include <algorithm>

namespace {

class System_clock : public Run_clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // A second at most: the countdown stays true when the clock is set or the machine wakes.
    int64_t recheck_ms(int64_t until_ms) const override { return std::clamp<int64_t>(until_ms, 1, 1000); }
};

} // namespace

const Run_clock& Run_clock::system() {
    static const System_clock clock;
    return clock;
}
