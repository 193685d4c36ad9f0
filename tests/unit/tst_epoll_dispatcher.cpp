// The engine thread's event dispatcher: timers, wake-ups from another thread, and socket
// notifiers, including a write that the socket cannot take at once.

#include "operations/epoll_dispatcher.h"
#include "protocol/direct_notifier.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <unordered_map>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs `body` in a thread that uses the dispatcher, inside that thread's event loop; objects
// made there are children of `owner`, deleted once the loop has ended.
class Loop_thread : public QThread {
public:
    explicit Loop_thread(std::function<void(QEventLoop&, QObject&)> b)
        : body(std::move(b)) {
        setEventDispatcher(new Epoll_dispatcher);
    }
    ~Loop_thread() override {
        quit(); // a failed check leaves early
        wait();
    }
    void run() override {
        QObject owner;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [this, &loop, &owner] { body(loop, owner); });
        loop.exec();
    }
    std::function<void(QEventLoop&, QObject&)> body;
};

class Ticker : public QObject {
public:
    std::vector<int> fired;
    std::function<void(int)> on_timer;
    void timerEvent(QTimerEvent* e) override {
        fired.push_back(e->timerId());
        if (on_timer)
            on_timer(e->timerId());
    }
};

} // namespace

class Tst_epoll_dispatcher : public QObject {
    Q_OBJECT
private slots:
    void timers_fire_in_deadline_order();
    void timer_changed_from_another_timers_event_data();
    void timer_changed_from_another_timers_event();
    void many_timers_in_random_order();
    void quit_from_another_thread();
    void timer_moves_with_its_object();
    void write_that_does_not_fit();
    void direct_notifier_is_called_directly();
};

// Of two timers due in the same round, the first to fire kills the other, which then never
// fires; the survivor keeps repeating; a later deadline fires after them; remaining time is
// known while a timer runs. However late the thread gets to run, the order stays the same.
void Tst_epoll_dispatcher::timers_fire_in_deadline_order() {
    std::vector<int> fired;
    int first = 0, second = 0, slow = 0;
    int long_left = -2;
    qint64 since_start = 0;
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* ticker = new Ticker;
        ticker->setParent(&owner);
        QElapsedTimer clock;
        clock.start();
        first = ticker->startTimer(5);
        second = ticker->startTimer(5);
        slow = ticker->startTimer(40);
        const int never = ticker->startTimer(100000);
        long_left = QAbstractEventDispatcher::instance()->remainingTime(never);
        since_start = clock.elapsed();
        ticker->on_timer = [&, ticker](int id) {
            fired.push_back(id);
            if (fired.size() == 1)
                ticker->killTimer(id == first ? second : first);
            const auto times = [&](int timer) { return std::count(fired.begin(), fired.end(), timer); };
            if (times(slow) >= 1 && times(fired.front()) >= 3)
                loop.quit();
        };
    });
    t.start();
    QVERIFY(t.wait(60000));
    // Deadlines count whole milliseconds: one may go at the start.
    QVERIFY2(long_left >= 100000 - since_start - 1 && long_left <= 100000,
             qPrintable(QString::number(long_left)));
    const int survivor = fired.front();
    const int killed = survivor == first ? second : first;
    QVERIFY(survivor == first || survivor == second);
    QCOMPARE(std::count(fired.begin(), fired.end(), killed), 0);
    QVERIFY(std::count(fired.begin(), fired.end(), survivor) >= 3);
    const auto first_slow = std::find(fired.begin(), fired.end(), slow);
    QVERIFY(first_slow != fired.end());
    QVERIFY(first_slow != fired.begin()); // the survivor was due earlier
}

// The first of two timers to fire changes the other: restarted with a longer interval it fires
// after a timer started later with a shorter one; deleted with its object it never fires.
void Tst_epoll_dispatcher::timer_changed_from_another_timers_event_data() {
    QTest::addColumn<bool>("delete_object");
    QTest::addColumn<QString>("expected"); // X: the first, Y: the other, S: the later timer
    QTest::newRow("restarted with a longer interval") << false << "XSY";
    QTest::newRow("its object deleted") << true << "XS";
}

void Tst_epoll_dispatcher::timer_changed_from_another_timers_event() {
    QFETCH(bool, delete_object);
    QFETCH(QString, expected);
    QString order;
    int ids[2] = {};
    int first = 0;
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* a = new Ticker;
        auto* b = new Ticker;
        auto* later = new Ticker;
        for (Ticker* ticker : {a, b, later})
            ticker->setParent(&owner);
        ids[0] = a->startTimer(5);
        ids[1] = b->startTimer(5);
        const auto fired = [&, a, b, later](Ticker* self, int id) {
            self->killTimer(id);
            if (self == later) {
                order += 'S';
                if (delete_object)
                    loop.quit();
            } else if (first == 0) {
                order += 'X';
                first = id;
                Ticker* other = self == a ? b : a;
                const int other_id = id == ids[0] ? ids[1] : ids[0];
                if (delete_object)
                    delete other;
                else
                    QAbstractEventDispatcher::instance()->registerTimer(other_id, 100, Qt::CoarseTimer,
                                                                        other);
                later->startTimer(50);
            } else {
                order += 'Y';
                loop.quit();
            }
        };
        for (Ticker* ticker : {a, b, later})
            ticker->on_timer = [fired, ticker](int id) { fired(ticker, id); };
    });
    t.start();
    QVERIFY(t.wait(60000));
    QCOMPARE(order, expected);
}

// 20 000 one-shot timers on 100 objects, started, killed by id, restarted with another
// interval (the same id) and killed with their object, in a random order (fixed seed), all
// before the loop turns again. Each live timer fires exactly once, in deadline order and not
// before its deadline; no killed one fires. A timer started after all of them with a longer
// interval than any of theirs ends the loop: every one of them is due before it.
void Tst_epoll_dispatcher::many_timers_in_random_order() {
    constexpr int started_total = 20000, object_count = 100, max_interval = 30;
    const auto clock_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    struct Armed {
        QObject* object = nullptr;
        int interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        int order = 0;       // when it was last (re)started, among all operations
        qint64 armed_ms = 0; // the clock just before
        bool live = true;
        int fired = 0;
        int fired_at = -1; // its place among the firings
        qint64 fired_ms = 0;
    };
    std::unordered_map<int, Armed> timers; // by id; an id freed by a kill may be given out again
    int firings = 0, strays = 0, list_mismatches = 0, killed_left = 0;
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        std::mt19937 random(27);
        const auto pick = [&random](size_t n) {
            return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random));
        };
        const auto interval = [&random] {
            return std::uniform_int_distribution<int>(1, max_interval)(random);
        };
        std::vector<Ticker*> objects;
        for (int i = 0; i < object_count; ++i) {
            auto* ticker = new Ticker;
            ticker->setParent(&owner);
            ticker->on_timer = [&, ticker](int id) {
                ticker->killTimer(id);
                const auto it = timers.find(id);
                if (it == timers.end() || !it->second.live || it->second.fired++ > 0) {
                    ++strays;
                    return;
                }
                it->second.fired_at = firings++;
                it->second.fired_ms = clock_ms();
            };
            objects.push_back(ticker);
        }
        std::vector<int> live; // ids
        std::vector<int> killed;
        const auto kill = [&](size_t at) {
            timers[live[at]].live = false;
            killed.push_back(live[at]);
            live[at] = live.back();
            live.pop_back();
        };
        int order = 0;
        for (int started = 0; started < started_total; ++order) {
            const int what = live.empty() ? 0 : int(pick(100));
            if (what < 70) {
                Ticker* ticker = objects[pick(objects.size())];
                const int iv = interval();
                const qint64 armed_ms = clock_ms();
                const int id = ticker->startTimer(iv);
                timers[id] = Armed{ticker, iv, Qt::CoarseTimer, order, armed_ms};
                live.push_back(id);
                ++started;
            } else if (what < 85) {
                const size_t at = pick(live.size());
                const int id = live[at];
                timers[id].object->killTimer(id);
                kill(at);
            } else if (what < 99 || objects.size() <= 20) {
                const int id = live[pick(live.size())];
                Armed& a = timers[id];
                a.interval = interval();
                a.type = what % 2 ? Qt::PreciseTimer : Qt::CoarseTimer;
                a.order = order;
                a.armed_ms = clock_ms();
                dispatcher->registerTimer(id, a.interval, a.type, a.object);
            } else {
                const size_t at = pick(objects.size());
                Ticker* gone = objects[at];
                objects[at] = objects.back();
                objects.pop_back();
                for (size_t i = live.size(); i-- > 0;)
                    if (timers[live[i]].object == gone)
                        kill(i);
                delete gone;
            }
        }
        // What the dispatcher holds now, before any of them fires.
        for (Ticker* ticker : objects) {
            std::map<int, std::pair<int, Qt::TimerType>> listed, wanted;
            for (const auto& info : dispatcher->registeredTimers(ticker))
                listed[info.timerId] = {int(info.interval), info.timerType};
            for (const int id : live)
                if (timers[id].object == ticker)
                    wanted[id] = {timers[id].interval, timers[id].type};
            list_mismatches += listed != wanted;
        }
        for (const int id : killed)
            killed_left += !timers[id].live && dispatcher->remainingTime(id) != -1;
        auto* end = new Ticker;
        end->setParent(&owner);
        end->on_timer = [&loop](int) { loop.quit(); };
        end->startTimer(max_interval + 1);
    });
    t.start();
    QVERIFY(t.wait(120000));
    QCOMPARE(list_mismatches, 0);
    QCOMPARE(killed_left, 0);
    QCOMPARE(strays, 0);
    // Every live timer fired once, not before it was due (the same clock as the dispatcher's).
    std::map<int, std::vector<const Armed*>> by_interval; // each in the order started
    int live_count = 0;
    for (const auto& [id, a] : timers) {
        if (!a.live)
            continue;
        ++live_count;
        QVERIFY2(a.fired == 1, qPrintable(QStringLiteral("timer %1 fired %2 times").arg(id).arg(a.fired)));
        QVERIFY2(a.fired_ms >= a.armed_ms + a.interval, qPrintable(QString::number(id)));
        by_interval[a.interval].push_back(&a);
    }
    QCOMPARE(firings, live_count);
    QVERIFY(live_count > started_total / 2);
    // Deadline order: a timer started before another with no longer an interval is due no
    // later, so it fires first (at the same millisecond, the one started first).
    for (auto& [iv, list] : by_interval) {
        std::sort(list.begin(), list.end(),
                  [](const Armed* x, const Armed* y) { return x->order < y->order; });
        for (size_t i = 1; i < list.size(); ++i)
            QVERIFY(list[i - 1]->fired_at < list[i]->fired_at);
    }
    for (const auto& [iv, list] : by_interval)
        for (const Armed* b : list)
            for (const auto& [shorter, earlier] : by_interval) {
                if (shorter > iv)
                    break;
                const auto before =
                    std::lower_bound(earlier.begin(), earlier.end(), b->order,
                                     [](const Armed* x, int order) { return x->order < order; });
                if (before != earlier.begin())
                    QVERIFY2((*std::prev(before))->fired_at < b->fired_at,
                             qPrintable(QStringLiteral("interval %1 after %2").arg(iv).arg(shorter)));
            }
}

// A thread blocked with nothing to do wakes for an event posted to it and for a quit.
void Tst_epoll_dispatcher::quit_from_another_thread() {
    std::atomic<int> calls{0};
    QObject* receiver = nullptr;
    std::atomic<bool> ready{false};
    Loop_thread t([&](QEventLoop&, QObject& owner) {
        receiver = new QObject(&owner);
        ready = true;
    });
    t.start();
    QTRY_VERIFY(ready.load());
    QMetaObject::invokeMethod(
        receiver, [&] { ++calls; }, Qt::QueuedConnection);
    QTRY_COMPARE(calls.load(), 1);
    t.quit();
    QVERIFY(t.wait(60000)); // the thread has no timer that would end its wait otherwise
}

// An object moved into the thread with its timer running keeps the timer, and so does one moved
// out of it: Qt takes the list of its timers from the old dispatcher, removes them there and
// registers them again with the new one.
void Tst_epoll_dispatcher::timer_moves_with_its_object() {
    Loop_thread t([](QEventLoop&, QObject&) {});
    t.start();
    auto* ticker = new Ticker;
    std::atomic<int> ticks{0};
    std::atomic<QThread*> ticked_in{nullptr};
    ticker->on_timer = [&](int) {
        ticked_in = QThread::currentThread();
        ++ticks;
    };
    const int id = ticker->startTimer(5);
    ticker->moveToThread(&t);
    QTRY_VERIFY(ticks.load() >= 3);
    QCOMPARE(ticked_in.load(), &t);
    int left = -2;
    QThread* here = QThread::currentThread();
    QMetaObject::invokeMethod(
        ticker,
        [&] {
            left = QAbstractEventDispatcher::instance()->remainingTime(id);
            ticker->moveToThread(here);
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(left >= 0 && left <= 5);
    const int before = ticks.load();
    QTRY_VERIFY(ticks.load() >= before + 3);
    QCOMPARE(ticked_in.load(), here);
    delete ticker;
}

// 32 MiB written at once: the socket takes what fits, the write notifier stays enabled and
// fires again only as the peer reads; every byte arrives, in order. While the peer reads
// nothing the writing thread sleeps in the kernel: its loop does not turn.
void Tst_epoll_dispatcher::write_that_does_not_fit() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    QByteArray data(32 << 20, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + (i >> 12));
    std::atomic<qint64> written{0};
    std::atomic<bool> write_issued{false};
    std::atomic<int> turns{0};        // rounds of the writing thread's loop
    std::atomic<bool> blocked{false}; // that loop waits for the kernel with nothing else to do
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::awake, &owner,
            [&] {
                ++turns;
                blocked = false;
            },
            Qt::DirectConnection);
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, &owner, [&] { blocked = true; },
            Qt::DirectConnection);
        auto* socket = new QTcpSocket(&owner);
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &data, &write_issued] {
            // Later, once the connection has settled: the write notifier is off by then.
            QTimer::singleShot(20, socket, [socket, &data, &write_issued] {
                socket->write(data);
                write_issued = true;
            });
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [&](qint64 n) {
            written += n;
            if (written == data.size())
                loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    });
    t.start();
    QVERIFY(server.waitForNewConnection(30000));
    QTcpSocket* peer = server.nextPendingConnection();
    // The peer reads nothing for a while. This thread must not run its event loop meanwhile (the
    // peer's socket would read), so it polls the atomics between short sleeps.
    const auto wait_for = [](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired())
            QThread::msleep(1);
        return condition();
    };
    QVERIFY(wait_for([&] { return write_issued && written > 0; }));
    QVERIFY2(written < data.size(), "the socket took 32 MiB without the peer reading");
    // A loop that polled the socket instead of waiting would turn thousands of times here; one
    // that waits turns only when the kernel reports the socket writable again, which an unread
    // peer allows a few times at most while the connection's windows settle. Then it sleeps.
    const int before = turns;
    QThread::msleep(300);
    const int during = turns - before;
    QVERIFY2(during <= 20, qPrintable(QStringLiteral("%1 turns while the peer read nothing").arg(during)));
    QVERIFY(wait_for([&] { return blocked.load(); }));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).size() == data.size(), 60000);
    QVERIFY(got == data);
    QVERIFY(t.wait(30000));
    QCOMPARE(written.load(), qint64(data.size()));
}

namespace {

class Counting_notifier : public Direct_notifier {
public:
    Counting_notifier(int fd, QObject* parent, std::function<void()> activated)
        : Direct_notifier(
              fd, QSocketNotifier::Read, parent,
              [](void* n) { static_cast<Counting_notifier*>(n)->activated(); }, this)
        , activated(std::move(activated)) {}
    std::function<void()> activated;
};

// Counts the socket activations that reach an object as events.
class Event_counter : public QObject {
public:
    int socket_events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::SockAct)
            ++socket_events;
        return false;
    }
};

} // namespace

// A direct notifier enabled from its constructor (as the protocol's sockets make theirs) is
// called without an event: the event's way through the application costs as much as the
// client's work on an answer. Each readable round calls it once.
void Tst_epoll_dispatcher::direct_notifier_is_called_directly() {
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::atomic<int> calls{0};
    std::atomic<int> events{-1};
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* counter = new Event_counter;
        counter->setParent(&owner);
        auto* notifier = new Counting_notifier(fds[0], &owner, [&, counter] {
            char buf[16];
            if (::read(fds[0], buf, sizeof buf) > 0 && ++calls == 3) {
                events = counter->socket_events;
                loop.quit();
            } else if (calls < 3) {
                QTimer::singleShot(1, &owner, [&] {
                    if (::write(fds[1], "x", 1) != 1)
                        loop.quit();
                });
            }
        });
        notifier->installEventFilter(counter);
        if (::write(fds[1], "x", 1) != 1)
            loop.quit();
    });
    t.start();
    QVERIFY(t.wait(30000));
    ::close(fds[0]);
    ::close(fds[1]);
    QCOMPARE(calls.load(), 3);
    QCOMPARE(events.load(), 0);
}

QTEST_GUILESS_MAIN(Tst_epoll_dispatcher)
#include "tst_epoll_dispatcher.moc"
