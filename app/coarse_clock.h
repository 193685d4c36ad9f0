#pragma once

#include <cstdint>
#include <ctime>

// Milliseconds of the monotonic clock as of the kernel's last tick (at most a few
// milliseconds behind): read from memory the kernel shares, without asking the hardware.
// For time limits and rate limits of the protocol and the engine, which take it several
// times per device.
inline int64_t coarse_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
