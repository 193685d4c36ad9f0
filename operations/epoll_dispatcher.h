#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

// The event dispatcher of the engine thread: one epoll set for every socket of the
// connection blocks, and the blocks' timers in a heap ordered by deadline. With a thousand
// connections the general dispatchers walk every descriptor on each round; here a round
// costs what is ready, and starting, killing or re-arming a timer (by id or all of an
// object's) or enabling a notifier costs no more than a logarithm of their number.
//
// Timers due at the same millisecond fire in the order they were armed; a timer armed while
// a round delivers its timers waits for the next round.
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
    bool is_valid() const { return epoll_fd_ >= 0 && wake_fd_ >= 0; }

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
        // A Direct_notifier's call and context, kept here so that an activation does not read
        // the notifier object.
        void (*call[3])(void*) = {};
        void* context[3] = {};
        // The notifier is a Direct_notifier: 1 yes, 0 no, -1 not known yet. A notifier enabled
        // in its constructor registers while it is still only a QSocketNotifier, so this is
        // settled at its first activation, when the object is whole.
        int8_t direct[3] = {-1, -1, -1};
        uint32_t applied = 0; // the events the epoll set watches
        bool in_set = false;
        uint32_t generation = 0; // changes when the descriptor is forgotten (closed, reused)
        bool seen_writable = false;
        bool watch_write = false; // the write notifier stayed enabled after an unasked activation
        int unasked = -1;         // its entry in unasked_write_, if any
    };
    struct Timer {
        int id = 0;
        int64_t interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        int64_t deadline = 0; // steady clock, milliseconds
        uint64_t armed = 0;   // order of arming: breaks ties between equal deadlines
        size_t heap_index = 0;
        size_t object_index = 0; // in by_object_[object]
    };
    struct Heap_entry {
        int64_t deadline;
        uint64_t armed;
        Timer* timer;
        bool operator<(const Heap_entry& o) const {
            return deadline != o.deadline ? deadline < o.deadline : armed < o.armed;
        }
    };

    static int64_t now_ms();
    uint32_t wanted(const Descriptor& d) const;
    void mark_dirty(int fd);
    void apply_changes();
    Descriptor* find(int fd) {
        return fd >= 0 && size_t(fd) < descriptors_.size() ? &descriptors_[size_t(fd)] : nullptr;
    }
    bool registered(const QSocketNotifier* n, int fd, int type) {
        const Descriptor* d = find(fd);
        return d && d->notifier[type] == n;
    }
    int activate_notifiers();
    int activate_timers();
    void arm(Timer& t, int64_t deadline);
    void heap_place(size_t i, const Heap_entry& e);
    void heap_up(size_t i);
    void heap_down(size_t i);
    void heap_remove(size_t i);
    void forget_timer(Timer& t); // out of the heap and of its object's list, not of `timers_`

    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    std::atomic<bool> wake_pending_{false};
    std::atomic<bool> interrupted_{false};

    struct Pending {
        QSocketNotifier* notifier;
        int fd;
        int type;
        uint32_t generation = 0;
    };

    std::vector<Descriptor> descriptors_; // by descriptor number
    std::vector<int> dirty_;
    // To activate in this round. An entry whose notifier is no longer the one registered for
    // its descriptor and type (disabled or deleted by an earlier handler) is skipped.
    std::vector<Pending> pending_;
    std::vector<Pending> unasked_write_; // write notifiers activated without asking the kernel

    // Nodes of an unordered_map stay where they are: the heap and the lists by object point
    // into it.
    std::unordered_map<int, Timer> timers_; // by id
    std::unordered_map<QObject*, std::vector<Timer*>> by_object_;
    std::vector<Heap_entry> heap_; // binary heap, earliest deadline first
    uint64_t next_armed_ = 0;
};
