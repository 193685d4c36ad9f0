/*
 * Works out how many connections the process's open-file limit leaves room for, and raises the
 * soft limit when more are asked for. make_room_for_connections counts the descriptors already
 * open, tries to lift the limit to cover them plus the reserve and the requested connections, and
 * returns the resulting figures in an Open_file_room. open_file_shortage then compares a wanted
 * count with that room and builds the user's warning from the room's numbers, so the room must be
 * measured first.
 */
#include "app/open_files.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

#include <algorithm>

namespace {
int64_t open_descriptors() {
    // Linux lists the open descriptors of the process in /proc/self/fd.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const qsizetype n = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
    // A count of zero means the directory could not be listed, so the fixed figure is used in its
    // place.
    return n > 0 ? n : 16; // no /proc: a guess of what stdio, the log and Qt hold
}

int64_t as_count(rlim_t v) {
    // RLIM_INFINITY, and any value beyond int64, becomes INT64_MAX, so the later comparisons and
    // subtractions stay in signed range.
    return v == RLIM_INFINITY ? INT64_MAX : int64_t(std::min<rlim_t>(v, rlim_t(INT64_MAX)));
}
} // namespace

int64_t Open_file_room::connections() const {
    // Example: a soft limit of 1024 with 20 open and the reserve of 64 leaves 940. A limit already
    // below what is used gives 0, not a negative count.
    return std::max<int64_t>(0, soft - in_use - open_file_reserve);
}

Open_file_room make_room_for_connections(int64_t connections) {
    Open_file_room room;
    room.in_use = open_descriptors();
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        room.soft = room.hard = INT64_MAX; // not known: nothing to warn of
        return room;
    }
    // A negative request counts as zero. Example: 20 open + 64 + 5000 asked = 5084 as the wanted
    // soft limit.
    const int64_t needed = room.in_use + open_file_reserve + std::max<int64_t>(connections, 0);
    if (as_count(limit.rlim_cur) < needed) {
        rlimit wanted = limit;
        wanted.rlim_cur = rlim_t(needed);
        if (as_count(limit.rlim_max) < needed)
            wanted.rlim_max = rlim_t(needed); // only a privileged process may pass the hard limit
        // When the raise is refused, the second try lifts the soft limit only as far as the
        // existing hard limit. Its result is not checked because the limits are read back below.
        if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
            wanted = limit;
            wanted.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &wanted);
        }
        // Reading the limits back makes soft and hard report what took effect, whichever attempt
        // succeeded.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    room.soft = as_count(limit.rlim_cur);
    room.hard = as_count(limit.rlim_max);
    return room;
}

QString open_file_shortage(int64_t wanted, const Open_file_room& room) {
    if (wanted <= room.connections())
        return {};
    return QCoreApplication::translate(
               "Open_files",
               "Одновременных соединений можно открыть не более: %1 (ограничение числа открытых файлов "
               "процесса: %2, жесткое ограничение: %3; нужно: %4). Рассылка пойдет с этим числом "
               "соединений. Чтобы открыть больше, поднимите ограничение числа открытых файлов (ulimit -n "
               "в оболочке, LimitNOFILE= в службе systemd, nofile в /etc/security/limits.conf) или "
               "уменьшите «Количество одновременных закачек».")
        .arg(room.connections())
        .arg(room.soft)
        .arg(room.hard)
        .arg(wanted + room.in_use + open_file_reserve);
}
