/*
 * Checks how the open-file limit is prepared for a run of many connections.
 * make_room_for_connections raises the soft RLIMIT_NOFILE toward what the wanted count needs, as
 * far as the hard limit lets it. It reports the soft limit, the hard limit and the descriptors
 * already in use in an Open_file_room. open_file_shortage turns a wanted count and that room into
 * a message that is empty when the count fits. Two tests change the real limit of a process, so
 * one restores it and the other works in a forked child.
 */
#include "app/open_files.h"

#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class Tst_open_files : public QObject {
    Q_OBJECT
private slots:
    void soft_limit_raised_to_what_the_run_needs();
    void hard_limit_bounds_an_unprivileged_process();
    void shortage_says_what_fits_and_what_to_change();
};

// A process started with the usual soft limit of 1024 and a run of 5000 connections: the
// soft limit goes up and nothing is said.
void Tst_open_files::soft_limit_raised_to_what_the_run_needs() {
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A hard limit below 6000 keeps an unprivileged process from reaching what 5000 connections
    // need, so the test skips there; root may raise the hard limit and runs anyway.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 6000 && geteuid() != 0)
        QSKIP("the hard open-file limit is below 6000 here");
    rlimit low = saved;
    low.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);

    const Open_file_room room = make_room_for_connections(5000);
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    // The saved limits are restored before any check, so a failing check cannot leave the other
    // tests with a soft limit of 1024.
    setrlimit(RLIMIT_NOFILE, &saved);
    // Descriptors 0, 1 and 2 are open in any test process, so at least three are counted as in
    // use.
    QVERIFY(room.in_use >= 3);
    QCOMPARE(int64_t(now.rlim_cur), room.soft);
    QVERIFY(room.connections() >= 5000);
    QVERIFY(open_file_shortage(5000, room).isEmpty());
}

// Soft and hard limit 300 in a process that may not raise the hard limit: the soft limit
// stays at 300 and the run is told how many connections fit.
void Tst_open_files::hard_limit_bounds_an_unprivileged_process() {
    // The child lowers its hard limit and, as root, gives up root, and neither can be undone; a
    // fork keeps both out of the test process.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        rlimit tight{300, 300};
        // Each failing step exits with its own code from 10 to 15, so the status read below shows
        // which check failed.
        if (setrlimit(RLIMIT_NOFILE, &tight) != 0)
            _exit(10);
        // As root the hard limit could be raised again, so the child switches to a non-root group
        // and user id first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(11);
        const Open_file_room room = make_room_for_connections(1000);
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        if (room.soft != 300 || room.hard != 300 || now.rlim_cur != 300)
            _exit(12);
        // Worked example: the 300 descriptors, less those in use and less open_file_reserve, leave
        // the connections that fit.
        if (room.connections() != 300 - room.in_use - open_file_reserve)
            _exit(13);
        const QString said = open_file_shortage(1000, room);
        if (!said.startsWith(QStringLiteral("Одновременных соединений можно открыть не более: %1 (")
                                 .arg(room.connections())))
            _exit(14);
        _exit(open_file_shortage(room.connections(), room).isEmpty() ? 0 : 15);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// Worked example: with in_use 10, connections() gives 1024 − 10 − reserve = 950, so
// open_file_reserve is 64 here. For 5000 connections the message gives 5074 as needed, which is
// 5000 + 10 + 64.
void Tst_open_files::shortage_says_what_fits_and_what_to_change() {
    Open_file_room room;
    room.soft = 1024;
    room.hard = 4096;
    room.in_use = 10;
    QCOMPARE(room.connections(), int64_t(950));
    QVERIFY(open_file_shortage(950, room).isEmpty());
    QCOMPARE(
        open_file_shortage(5000, room),
        QStringLiteral("Одновременных соединений можно открыть не более: 950 (ограничение числа открытых "
                       "файлов процесса: 1024, жесткое ограничение: 4096; нужно: 5074). Рассылка пойдет с "
                       "этим числом соединений. Чтобы открыть больше, поднимите ограничение числа открытых "
                       "файлов (ulimit -n в оболочке, LimitNOFILE= в службе systemd, nofile в "
                       "/etc/security/limits.conf) или уменьшите «Количество одновременных закачек»."));
}

QTEST_GUILESS_MAIN(Tst_open_files)
#include "tst_open_files.moc"
