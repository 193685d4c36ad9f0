#pragma once

#include <QLatin1String>

#include <cstdint>

// The class of a device's outcome in a run.
//  - succeeded: the action was done;
//  - refused: the device, or the server on its behalf, answered and did not do it (a result
//    code of the command or the file, a rejected PIN, a wrong file name echoed back, an
//    answer that breaks the protocol);
//  - not_reached: no exchange with the device took place to the end (no link with the
//    device, busy, server unreachable or given up, its login refused, timeouts, broken
//    connections);
//  - cancelled: the user cancelled the run (or the campaign was stopped) before the device
//    had an outcome of its own;
//  - skipped: an upload read the tracker first and sent it nothing (already at the target
//    version, or a model the file is not for); done, neither a success nor a failure;
//  - unverified: the tracker took a firmware file but did not come back with the target
//    version (another version, or not back within the verification window); a failure;
//  - awaiting: the tracker took a firmware file and its verification has not ended (the run
//    was cut off before): a resume verifies it and sends it nothing.
enum class Outcome : uint8_t {
    none,
    succeeded,
    refused,
    not_reached,
    cancelled,
    skipped,
    unverified,
    awaiting
};

// What the gates of a campaign (the pilot's verdict, the emergency stop) count as a failure:
// the refusals and the firmware that did not come back confirmed.
inline bool is_gate_failure(Outcome o) {
    return o == Outcome::refused || o == Outcome::unverified;
}

// The class's key in results and journals: "succeeded", "refused", "not-reached",
// "cancelled", "skipped", "unverified", "awaiting"; empty for none.
inline QLatin1String outcome_key(Outcome o) {
    switch (o) {
    case Outcome::succeeded:
        return QLatin1String("succeeded");
    case Outcome::refused:
        return QLatin1String("refused");
    case Outcome::not_reached:
        return QLatin1String("not-reached");
    case Outcome::cancelled:
        return QLatin1String("cancelled");
    case Outcome::skipped:
        return QLatin1String("skipped");
    case Outcome::unverified:
        return QLatin1String("unverified");
    case Outcome::awaiting:
        return QLatin1String("awaiting");
    case Outcome::none:
        break;
    }
    return QLatin1String("");
}
