/*
 * Runs a Qt event loop round on Linux epoll for one thread. processEvents delivers posted events,
 * applies the batched socket-notifier changes to the epoll set, waits with a timeout taken from
 * the earliest timer, then activates the ready notifiers and the due timers. Notifiers live in a
 * table indexed by descriptor, with a generation count that tells stale queued entries from a
 * reused descriptor. A write notifier enabled on a socket already seen writable is queued in
 * unasked_write_ and activated without asking the kernel; only if its handler leaves it enabled
 * does the kernel watch EPOLLOUT. Timers sit in a binary heap whose entries record their own slot,
 * and an eventfd in the epoll set lets other threads wake the wait.
 */
#include "operations/epoll_dispatcher.h"

#include "protocol/direct_notifier.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

Epoll_dispatcher::Epoll_dispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent) {
    // Either descriptor may come back negative; the destructor closes only the non-negative ones.
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking eventfd: its counter adds up the writes of wakeUp(), and one read in
    // processEvents empties it.
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_fd_ >= 0 && wake_fd_ >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = wake_fd_;
        if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev) != 0) {
            ::close(wake_fd_);
            wake_fd_ = -1;
        }
    }
}

Epoll_dispatcher::~Epoll_dispatcher() {
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
    if (epoll_fd_ >= 0)
        ::close(epoll_fd_);
}

// The steady clock keeps timer deadlines unaffected by changes to the wall-clock time.
int64_t Epoll_dispatcher::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// The round

bool Epoll_dispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    // Cleared before posted events are delivered, so an interrupt() from one of their handlers
    // ends this round before it waits.
    interrupted_.store(false, std::memory_order_relaxed);
    emit awake();
    QCoreApplication::sendPostedEvents();
    if (interrupted_.load(std::memory_order_relaxed))
        return false;

    const bool include_timers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool include_notifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    // Registrations made since the last round reach the kernel here, before epoll_wait, so the
    // wait watches what the notifiers want now.
    apply_changes();

    int timeout = 0;
    // No blocking while unasked write notifiers are queued: they are activated this round without
    // the kernel, and a blocking wait would delay them.
    const bool can_wait = (flags & QEventLoop::WaitForMoreEvents) &&
                          !interrupted_.load(std::memory_order_relaxed) &&
                          !(include_notifiers && !unasked_write_.empty());
    if (can_wait) {
        timeout = -1;
        if (include_timers && !heap_.empty()) {
            const int64_t left = heap_.front().deadline - now_ms();
            // Example: deadline 1500, now 1200 gives a 300 ms timeout; a deadline already past
            // gives 0, and a very distant one is clamped to INT_MAX.
            timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
        }
        emit aboutToBlock();
    }

    // At most 256 events per round; since the watches are level-triggered, descriptors that stay
    // ready are reported again in the next round.
    epoll_event events[256];
    const int n = epoll_wait(epoll_fd_, events, 256, timeout);
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_fd_) {
            uint64_t count;
            // The read resets the eventfd counter; clearing wake_pending_ afterwards lets the next
            // wakeUp() write again.
            [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &count, sizeof count);
            wake_pending_.store(false, std::memory_order_release);
            continue;
        }
        if (!include_notifiers)
            continue; // level-triggered: reported again next time
        Descriptor* d = find(fd);
        if (!d)
            continue;
        const uint32_t ev = events[i].events;
        // An error or hang-up activates the read and write notifiers, so their handlers meet the
        // failure on their next read or write.
        const bool failed = (ev & (EPOLLERR | EPOLLHUP)) != 0;
        // Remembered so that the write notifier, when enabled again later, can be activated
        // without asking the kernel.
        if (ev & EPOLLOUT)
            d->seen_writable = true;
        if (QSocketNotifier* r = d->notifier[QSocketNotifier::Read]; r && ((ev & EPOLLIN) || failed))
            pending_.push_back({r, fd, QSocketNotifier::Read});
        if (QSocketNotifier* w = d->notifier[QSocketNotifier::Write]; w && ((ev & EPOLLOUT) || failed)) {
            // The kernel already reported this descriptor writable, so the queued unasked entry is
            // blanked to keep the notifier from being activated twice.
            if (d->unasked >= 0)
                unasked_write_[size_t(d->unasked)].notifier = nullptr; // activated once, from here
            pending_.push_back({w, fd, QSocketNotifier::Write});
        }
        if (QSocketNotifier* x = d->notifier[QSocketNotifier::Exception]; x && (ev & EPOLLPRI))
            pending_.push_back({x, fd, QSocketNotifier::Exception});
    }

    int activated = 0;
    if (include_notifiers)
        activated += activate_notifiers();
    if (include_timers)
        activated += activate_timers();
    return activated > 0;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
bool Epoll_dispatcher::hasPendingEvents() {
    return wake_pending_.load(std::memory_order_acquire) || !unasked_write_.empty();
}
#endif

void Epoll_dispatcher::wakeUp() {
    // Only the first wakeUp() since the last read writes to the eventfd; later calls find the flag
    // set and skip the system call.
    if (!wake_pending_.exchange(true, std::memory_order_acq_rel)) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(wake_fd_, &one, sizeof one);
    }
}

void Epoll_dispatcher::interrupt() {
    interrupted_.store(true, std::memory_order_relaxed);
    wakeUp();
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void Epoll_dispatcher::flush() {}
#endif

// ---------------------------------------------------------------------------------------------
// Socket notifiers

uint32_t Epoll_dispatcher::wanted(const Descriptor& d) const {
    // EPOLLOUT is requested only when watch_write is set; while it is clear, the write notifier is
    // served from the unasked list instead.
    uint32_t w = 0;
    if (d.notifier[QSocketNotifier::Read])
        w |= EPOLLIN;
    if (d.notifier[QSocketNotifier::Write] && d.watch_write)
        w |= EPOLLOUT;
    if (d.notifier[QSocketNotifier::Exception])
        w |= EPOLLPRI;
    return w;
}

void Epoll_dispatcher::mark_dirty(int fd) {
    // A descriptor may appear several times; apply_changes skips the repeats once in_set and
    // applied match what is wanted.
    dirty_.push_back(fd);
}

void Epoll_dispatcher::apply_changes() {
    for (const int fd : dirty_) {
        Descriptor* d = find(fd);
        if (!d)
            continue;
        const uint32_t w = wanted(*d);
        if (w == 0) {
            // Nothing to watch: out of the set, or a hang-up would be reported on every round.
            if (d->in_set)
                epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
            d->in_set = false;
            d->applied = 0;
            continue;
        }
        if (d->in_set && w == d->applied)
            continue;
        epoll_event ev{};
        ev.events = w;
        ev.data.fd = fd;
        // The descriptor may have been closed and reused behind our back: fall back either way.
        if (d->in_set) {
            // MOD fails with ENOENT when the descriptor left the set, and ADD fails with EEXIST
            // when it is already there; each case retries with the other operation.
            if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
                epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
        } else if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST) {
            epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev);
        }
        d->in_set = true;
        d->applied = w;
    }
    dirty_.clear();
}

void Epoll_dispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const int type = notifier->type();
    if (fd < 0)
        return;
    // Grows with 64 spare slots past fd. A resize moves every Descriptor, so pointers into the
    // table do not survive a registration.
    if (size_t(fd) >= descriptors_.size())
        descriptors_.resize(size_t(fd) + 64);
    Descriptor& d = descriptors_[size_t(fd)];
    d.notifier[type] = notifier;
    // -1 means it is not yet known whether this notifier is a Direct_notifier; activate_notifiers
    // decides on the first activation and caches the answer.
    d.direct[type] = -1;
    if (type == QSocketNotifier::Write) {
        // The socket was writable when last seen, so the kernel is not asked: the notifier joins
        // the next round's unasked list. The generation stamp lets a close before then discard the
        // entry.
        if (d.seen_writable && !d.watch_write) {
            const Pending entry{notifier, fd, type, d.generation};
            if (d.unasked >= 0) {
                unasked_write_[size_t(d.unasked)] = entry; // enabled again in the same round
            } else {
                d.unasked = int(unasked_write_.size());
                unasked_write_.push_back(entry);
            }
            return;
        }
        d.watch_write = true;
    }
    mark_dirty(fd);
}

void Epoll_dispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const int type = notifier->type();
    Descriptor* d = find(fd);
    if (!d || d->notifier[type] != notifier)
        return;
    d->notifier[type] = nullptr;
    if (type == QSocketNotifier::Write)
        d->watch_write = false;
    if (!d->notifier[0] && !d->notifier[1] && !d->notifier[2]) {
        // The descriptor is about to be closed or reused: forget it.
        if (d->in_set)
            epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
        // The generation survives the reset, one higher, so Pending entries queued for the old
        // descriptor are seen as stale.
        const uint32_t generation = d->generation + 1;
        *d = Descriptor();
        d->generation = generation;
        return;
    }
    mark_dirty(fd);
}

int Epoll_dispatcher::activate_notifiers() {
    // The write notifiers enabled since the last round join it without asking the kernel. Until
    // it is known how much the socket took, it does not count as writable: a notifier enabled
    // again meanwhile is watched by the kernel instead of being activated blindly once more.
    std::vector<Pending> unasked;
    // Swapped out so that entries added by handlers during this round wait for the next one.
    unasked.swap(unasked_write_);
    for (const Pending& u : unasked) {
        Descriptor& d = descriptors_[size_t(u.fd)];
        if (d.generation != u.generation)
            continue; // closed meanwhile
        d.unasked = -1;
        if (!u.notifier)
            continue;
        // Cleared while the handler runs; the loop after the activations decides from the
        // notifier's state whether the socket took everything.
        d.seen_writable = false;
        pending_.push_back(u);
    }

    int count = 0;
    for (size_t i = 0; i < pending_.size(); ++i) {
        // Copied by value because a handler may change the descriptor table or the queue.
        const Pending p = pending_[i];
        // An earlier handler may have disabled or deleted it.
        if (!p.notifier || !registered(p.notifier, p.fd, p.type))
            continue;
        Descriptor& d = descriptors_[size_t(p.fd)];
        // dynamic_cast runs once per registration; the result, the function and its context stay
        // cached until registerSocketNotifier resets the slot to -1.
        if (d.direct[p.type] < 0) {
            const auto* direct = dynamic_cast<const Direct_notifier*>(p.notifier);
            d.direct[p.type] = direct != nullptr;
            if (direct) {
                d.call[p.type] = direct->call();
                d.context[p.type] = direct->context();
            }
        }
        if (d.direct[p.type]) {
            d.call[p.type](d.context[p.type]); // nothing reads d after the call: it may move the table
        } else {
            // Other notifiers receive QEvent::SockAct through sendEvent, as Qt delivers socket
            // activations.
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(p.notifier, &event);
        }
        ++count;
    }
    pending_.clear();

    for (const Pending& u : unasked) {
        if (!u.notifier)
            continue;
        Descriptor& d = descriptors_[size_t(u.fd)];
        if (d.generation != u.generation)
            continue; // closed meanwhile
        // Example: a handler writes part of its data and leaves the notifier enabled; the kernel
        // now watches EPOLLOUT, and any entry re-queued meanwhile is blanked.
        if (d.notifier[QSocketNotifier::Write]) {
            // Still enabled: the socket did not take everything; wait until it can.
            if (d.unasked >= 0) {
                unasked_write_[size_t(d.unasked)].notifier = nullptr;
                d.unasked = -1;
            }
            if (!d.watch_write) {
                d.watch_write = true;
                mark_dirty(u.fd);
            }
        } else {
            d.seen_writable = true; // it took everything
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Timers

void Epoll_dispatcher::heap_place(size_t i, const Heap_entry& e) {
    // Each timer records its heap slot, so arm() and forget_timer() reach its entry without
    // searching.
    heap_[i] = e;
    e.timer->heap_index = i;
}

void Epoll_dispatcher::heap_up(size_t i) {
    const Heap_entry e = heap_[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!(e < heap_[parent]))
            break;
        heap_place(i, heap_[parent]);
        i = parent;
    }
    heap_place(i, e);
}

void Epoll_dispatcher::heap_down(size_t i) {
    const Heap_entry e = heap_[i];
    const size_t n = heap_.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && heap_[child + 1] < heap_[child])
            ++child;
        if (!(heap_[child] < e))
            break;
        heap_place(i, heap_[child]);
        i = child;
    }
    heap_place(i, e);
}

void Epoll_dispatcher::heap_remove(size_t i) {
    const size_t last = heap_.size() - 1;
    if (i != last) {
        heap_place(i, heap_[last]);
        heap_.pop_back();
        // The entry moved in from the end may be smaller than its new parent (it rises) or larger
        // than its children (it sinks).
        if (i > 0 && heap_[i] < heap_[(i - 1) / 2])
            heap_up(i);
        else
            heap_down(i);
    } else {
        heap_.pop_back();
    }
}

// Sets the deadline of a timer that is in the heap.
void Epoll_dispatcher::arm(Timer& t, int64_t deadline) {
    // The old entry decides the direction: a later entry sinks toward the leaves, an earlier one
    // rises toward the front.
    const Heap_entry old = heap_[t.heap_index];
    t.deadline = deadline;
    // next_armed_ grows with every arm; activate_timers compares it against the value saved at its
    // start to recognise timers armed during the round.
    t.armed = next_armed_++;
    heap_[t.heap_index] = {deadline, t.armed, &t};
    if (old < heap_[t.heap_index])
        heap_down(t.heap_index);
    else
        heap_up(t.heap_index);
}

void Epoll_dispatcher::forget_timer(Timer& t) {
    heap_remove(t.heap_index);
    const auto list = by_object_.find(t.object);
    // Removed by swapping with the last entry of the object's list and fixing that timer's
    // object_index; the order of the list is not kept.
    std::vector<Timer*>& v = list->second;
    if (t.object_index + 1 != v.size()) {
        v[t.object_index] = v.back();
        v[t.object_index]->object_index = t.object_index;
    }
    v.pop_back();
    if (v.empty())
        by_object_.erase(list);
}

void Epoll_dispatcher::registerTimer(int timer_id, Interval interval, Qt::TimerType type, QObject* object) {
    // An id that is already present is reused in place rather than added twice.
    const auto [it, added] = timers_.try_emplace(timer_id);
    Timer& t = it->second;
    if (!added && t.object != object)
        forget_timer(t); // registered again for another object
    if (added || t.object != object) {
        t.id = timer_id;
        t.object = object;
        std::vector<Timer*>& list = by_object_[object];
        t.object_index = list.size();
        list.push_back(&t);
        // Last, and latest of all until arm() moves it up.
        t.heap_index = heap_.size();
        heap_.push_back({INT64_MAX, UINT64_MAX, &t});
    }
    // A negative interval counts as 0, so the timer is due on every round.
    t.interval = interval < 0 ? 0 : interval;
    t.type = type;
    // The first deadline is now plus the interval: at now 5000 with interval 100, it is 5100.
    arm(t, now_ms() + t.interval);
}

bool Epoll_dispatcher::unregisterTimer(int timer_id) {
    const auto it = timers_.find(timer_id);
    if (it == timers_.end())
        return false;
    forget_timer(it->second);
    timers_.erase(it);
    return true;
}

bool Epoll_dispatcher::unregisterTimers(QObject* object) {
    const auto list = by_object_.find(object);
    if (list == by_object_.end())
        return false;
    const std::vector<Timer*> gone = std::move(list->second);
    by_object_.erase(list);
    for (Timer* t : gone) {
        // heap_remove comes before erase, because erasing the map entry destroys the Timer that t
        // points to.
        heap_remove(t->heap_index);
        timers_.erase(t->id);
    }
    return true;
}

QList<QAbstractEventDispatcher::TimerInfo> Epoll_dispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> list;
    const auto it = by_object_.find(object);
    if (it == by_object_.end())
        return list;
    for (const Timer* t : it->second)
        list.append(TimerInfo(t->id, int(std::min<int64_t>(t->interval, INT_MAX)), t->type));
    return list;
}

int Epoll_dispatcher::remainingTime(int timer_id) {
    const auto it = timers_.find(timer_id);
    if (it == timers_.end())
        return -1;
    const int64_t left = it->second.deadline - now_ms();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
}

int Epoll_dispatcher::activate_timers() {
    if (heap_.empty())
        return 0;
    const int64_t now = now_ms();
    // A timer armed from here on (re-armed below, started or restarted by a receiver) has a
    // later place than every timer due now and waits for the next round.
    const uint64_t armed_before = next_armed_;
    int count = 0;
    // Only timers that are due and were armed before this round started; a timer armed by a
    // receiver waits for the next round even if its interval is 0.
    while (!heap_.empty() && heap_.front().deadline <= now && heap_.front().armed < armed_before) {
        Timer& t = *heap_.front().timer;
        // Re-armed before delivery: the receiver may kill it or start others.
        const int64_t next = t.deadline + t.interval;
        arm(t, next > now ? next : now + t.interval);
        // Copied before sendEvent, because the receiver may unregister the timer and destroy t.
        const int id = t.id;
        QObject* object = t.object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++count;
    }
    return count;
}
