// The engine thread's event dispatcher: timers, wake-ups from another thread, and socket
// notifiers, including a write that the socket cannot take at once.

#include "operations/epoll_dispatcher.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>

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
    void quit_from_another_thread();
    void timer_moves_with_its_object();
    void write_that_does_not_fit();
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

QTEST_GUILESS_MAIN(Tst_epoll_dispatcher)
#include "tst_epoll_dispatcher.moc"
