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
//    had an outcome of its own.
enum class Outcome : uint8_t { none, succeeded, refused, not_reached, cancelled };

// The class's key in results and journals: "succeeded", "refused", "not-reached",
// "cancelled"; empty for none.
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
    case Outcome::none:
        break;
    }
    return QLatin1String("");
}
