#pragma once

#include "config/config.h"

#include <QString>

#include <array>
#include <cstdint>

// The state of one run, owned by the engine beside the configuration it runs over: the
// configuration's records stay untouched while the run works, and the outcomes reach them
// on the user-interface thread at the end (Engine::apply_outcomes). The engine's Scheduler
// keeps them.

// One server of the configuration in this run.
struct Server_run {
    // Lists of device indices linked through Device_run::next.
    uint32_t queue = no_device;
    uint32_t retry = no_device;
    uint32_t next_pass = no_device;
    int32_t queue_count = 0;
    int32_t retry_count = 0;
    int32_t next_pass_count = 0;
    int32_t blocks = 0; // blocks attached to the server
    // Failed connections in a row (with no other block attached) that give the server up.
    static constexpr uint8_t give_up_after = 5;
    // The texts of the failed connections in a row; the queued devices get them when the
    // server is given up.
    std::array<QString, give_up_after> errors;
    uint8_t fail_count = 0;
    uint8_t run_flags = 0;
    // refused: the server refused the login in this pass; it is not logged into again before
    // the next pass.
    enum : uint8_t { crashed = 0x01, restoring = 0x02, refused = 0x04 };
};

// One device of the configuration in this run: 12 bytes. Its failure text and collected
// values live in vectors of their own beside it.
struct Device_run {
    uint32_t next = no_device;
    int32_t tries = 0; // failed attempts, carried over from the last operation
    uint8_t flags = 0;
    // succeeded: the action was done; waiting: another attempt is ahead of it in this run;
    // settled: its outcome in this run is final (the sink has been told).
    enum : uint8_t { succeeded = 0x01, waiting = 0x04, settled = 0x08 };
    // The class of its outcome (of its last failure while it waits for another attempt).
    Outcome outcome = Outcome::none;
    uint16_t failures = 0; // failed attempts over the whole run (the cap on attempts)
};

// Up to 999 999 of them in a run.
static_assert(sizeof(Device_run) == 12, "a device's run state stays small");
