// The engine thread's event dispatcher: timers, wake-ups from another thread, and socket
// notifiers, including a write that the socket cannot take at once.

#include "operations/epoll_dispatcher.h"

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
#include <sys/resource.h>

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
// fires; the survivor keeps repeating; remaining time is known while a timer runs.
void Tst_epoll_dispatcher::timers_fire_in_deadline_order() {
    std::vector<int> fired;
    int first = 0, second = 0, slow = 0;
    int long_left = -2;
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* ticker = new Ticker;
        ticker->setParent(&owner);
        slow = ticker->startTimer(40);
        first = ticker->startTimer(5);
        second = ticker->startTimer(5);
        const int never = ticker->startTimer(100000);
        long_left = QAbstractEventDispatcher::instance()->remainingTime(never);
        ticker->on_timer = [&, ticker](int id) {
            fired.push_back(id);
            if (fired.size() == 1)
                ticker->killTimer(id == first ? second : first);
            if (id == slow)
                loop.quit();
        };
    });
    t.start();
    QVERIFY(t.wait(5000));
    QVERIFY(long_left > 99000 && long_left <= 100000);
    const int survivor = fired.front();
    const int killed = survivor == first ? second : first;
    QVERIFY(survivor == first || survivor == second);
    QCOMPARE(std::count(fired.begin(), fired.end(), killed), 0);
    QVERIFY(std::count(fired.begin(), fired.end(), survivor) >= 3);
    QCOMPARE(std::count(fired.begin(), fired.end(), slow), 1);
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
    QElapsedTimer clock;
    clock.start();
    t.quit();
    QVERIFY(t.wait(5000));
    QVERIFY(clock.elapsed() < 2000);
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
// fires again only as the peer reads; every byte arrives, in order.
void Tst_epoll_dispatcher::write_that_does_not_fit() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    QByteArray data(32 << 20, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + (i >> 12));
    std::atomic<qint64> written{0};
    Loop_thread t([&](QEventLoop& loop, QObject& owner) {
        auto* socket = new QTcpSocket(&owner);
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &data] {
            // Later, once the connection has settled: the write notifier is off by then.
            QTimer::singleShot(20, socket, [socket, &data] { socket->write(data); });
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [&](qint64 n) {
            written += n;
            if (written == data.size())
                loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    });
    t.start();
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // The peer reads nothing for a while: the writer waits for the kernel instead of spinning.
    // (This thread must not run its event loop meanwhile, so it sleeps.)
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QThread::msleep(300);
    getrusage(RUSAGE_SELF, &after);
    const auto usec = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    QVERIFY2(usec(after) - usec(before) < 100000, qPrintable(QString::number(usec(after) - usec(before))));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).size() == data.size(), 20000);
    QVERIFY(got == data);
    QVERIFY(t.wait(5000));
    QCOMPARE(written.load(), qint64(data.size()));
}

QTEST_GUILESS_MAIN(Tst_epoll_dispatcher)
#include "tst_epoll_dispatcher.moc"
