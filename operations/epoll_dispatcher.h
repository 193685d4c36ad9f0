#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QSocketNotifier;

// The event dispatcher of the engine thread: one epoll set for every socket of the
// connection blocks, and the blocks' timers ordered by deadline. With a thousand
// connections the general dispatchers walk every descriptor on each round; here a round
// costs what is ready, and re-arming a timer or a notifier costs no more with many of them.
//
// A write notifier of a socket that has been writable before is activated on the next round
// without asking the kernel (a socket almost always takes what is written); only if it stays
// enabled after that is the descriptor watched for writability. A connecting socket (never
// seen writable) is always watched.
class Epoll_dispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit Epoll_dispatcher(QObject* parent = nullptr);
    ~Epoll_dispatcher() override;

    // False when the kernel objects could not be made; do not install it then.
    bool is_valid() const { return epoll_fd >= 0 && wake_fd >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    bool hasPendingEvents() override;
#endif

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    // A timer's interval is an int under Qt 5 and a qint64 under Qt 6.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    using Interval = qint64;
#else
    using Interval = int;
#endif
    void registerTimer(int timer_id, Interval interval, Qt::TimerType type, QObject* object) override;
    bool unregisterTimer(int timer_id) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timer_id) override;

    void wakeUp() override;
    void interrupt() override;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    void flush() override;
#endif

private:
    struct Descriptor {
        QSocketNotifier* notifier[3] = {}; // QSocketNotifier::Read, Write, Exception
        uint32_t applied = 0;              // the events the epoll set watches
        bool in_set = false;
        uint32_t generation = 0; // changes when the descriptor is forgotten (closed, reused)
        bool seen_writable = false;
        bool watch_write = false; // the write notifier stayed enabled after an unasked activation
    };
    struct Timer {
        int64_t interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        int64_t deadline = 0; // steady clock, milliseconds
    };

    static int64_t now_ms();
    uint32_t wanted(const Descriptor& d) const;
    void mark_dirty(int fd);
    void apply_changes();
    Descriptor* find(int fd) {
        return fd >= 0 && size_t(fd) < descriptors.size() ? &descriptors[size_t(fd)] : nullptr;
    }
    bool registered(const QSocketNotifier* n, int fd, int type) {
        const Descriptor* d = find(fd);
        return d && d->notifier[type] == n;
    }
    int activate_notifiers();
    int activate_timers();
    void schedule(int id, Timer& t, int64_t deadline);

    int epoll_fd = -1;
    int wake_fd = -1;
    std::atomic<bool> wake_pending{false};
    std::atomic<bool> interrupted{false};

    struct Pending {
        QSocketNotifier* notifier;
        int fd;
        int type;
        uint32_t generation = 0;
    };

    std::vector<Descriptor> descriptors; // by descriptor number
    std::vector<int> dirty;
    // To activate in this round. An entry whose notifier is no longer the one registered for
    // its descriptor and type (disabled or deleted by an earlier handler) is skipped.
    std::vector<Pending> pending;
    std::vector<Pending> unasked_write; // write notifiers activated without asking the kernel

    std::unordered_map<int, Timer> timers;
    std::map<std::pair<int64_t, int>, QObject*> by_deadline; // (deadline, id)
};
