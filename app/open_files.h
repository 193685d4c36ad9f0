#pragma once

#include <QString>

#include <cstdint>

// Every connection of a run holds one descriptor, so the number of connections open at once
// is bounded by the process's open-file limit (1024 by default on many systems), not only by
// the configuration's `simultaneously`.
struct Open_file_room {
    int64_t soft = 0;   // the limit in force after raising it
    int64_t hard = 0;   // the ceiling an unprivileged process cannot pass
    int64_t in_use = 0; // descriptors open when asked
    // Connections that fit: the limit less what is open and a reserve for the files a run
    // opens besides its connections (journal, results, log).
    int64_t connections() const;
};

// The descriptors a run keeps for its own files besides its connections.
inline constexpr int64_t open_file_reserve = 64;

// Raises this process's soft open-file limit so that `connections` connections fit (never
// lowers it): up to the hard limit, and beyond it when the process may raise that too.
Open_file_room make_room_for_connections(int64_t connections);

// Empty when `wanted` connections fit; otherwise the warning that the run opens only
// room.connections() at once, with what to change to open more.
QString open_file_shortage(int64_t wanted, const Open_file_room& room);
