/*
 * Runs a job's device work on its own thread in passes and owns the run's timing, cancellation and
 * progress signalling. run() calls run_passes(), which waits for the pace window to open, then
 * runs a pass: the Scheduler fills its queues, Connection_blocks are built side by side in one raw
 * allocation, and a QEventLoop turns until the pass ends. Between passes it waits the retry period
 * on the wait condition wake_, under mutex_. user_cancel() and stop() may come from other threads:
 * they set atomics under mutex_, wake that wait and quit the event loop. During a pass, progress
 * signals are throttled through a single-shot timer.
 */
#include "operations/engine.h"

#include "app/coarse_clock.h"
#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"
#include "app/tr_text.h"
#include "operations/connection_block.h"
#include "operations/epoll_dispatcher.h"
#include "operations/run_clock.h"
#include "operations/scheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <new>

Q_LOGGING_CATEGORY(engine_debug, "zelvo.engine")

namespace {
const Tr_text text_cancelled{"proto",
                             QT_TRANSLATE_NOOP("proto", "Работа с устройством отменена пользователем.")};
} // namespace

// The dispatcher is installed here, before the thread starts, because Qt only accepts a new event
// dispatcher for a thread that is not yet running.
Engine::Engine(Config& config, const Action& action, QObject* parent)
    : QThread(parent)
    , config_(config)
    , target_(config)
    , action_(action)
    , params_(config.params)
    , simultaneously_(uint16_t(config.params[p_simultaneously]))
    , scheduler_(std::make_unique<Scheduler>(*this))
    , clock_(&Run_clock::system()) {
    install_dispatcher();
}

// On Linux an epoll dispatcher replaces Qt's default one, but only when it reports itself valid;
// otherwise the default one stays.
void Engine::install_dispatcher() {
#ifdef Q_OS_LINUX
    auto* dispatcher = new Epoll_dispatcher;
    if (dispatcher->is_valid())
        setEventDispatcher(dispatcher); // the thread owns it
    else
        delete dispatcher;
#endif
}

// A running thread is cancelled and joined, so the blocks and the scheduler are never destroyed
// while a pass still uses them.
Engine::~Engine() {
    if (isRunning()) {
        user_cancel();
        wait();
    } else if (!isFinished()) {
        // Never started: the thread deletes its event dispatcher only when it finishes.
        delete eventDispatcher();
    }
}

void Engine::set_schedule(int32_t retry_period_seconds, int32_t tries) {
    // Widened before the multiplication so that large periods cannot overflow: 3,000,000 s gives
    // 3,000,000,000 ms, which exceeds int32.
    retry_period_ms_ = int64_t(retry_period_seconds) * 1000;
    tries_ = tries;
}

void Engine::set_pace(const Run_pace& pace, const Run_clock* clock) {
    pace_ = pace;
    clock_ = clock ? clock : &Run_clock::system();
}

// Without a ramp the rate is the fixed maximum; with one, the ramp derives it from the count of
// succeeded devices.
int32_t Engine::current_rate() const {
    if (!pace_.ramp.is_set())
        return max_per_minute_;
    return pace_.ramp.rate(succeeded(), max_per_minute_);
}

QDateTime Engine::held_until() const {
    QMutexLocker lock(&mutex_);
    return held_until_;
}

// True once the end time has passed, and in that case the run is also stopped with the end-time
// text.
bool Engine::stop_at_end() {
    if (!pace_.times.ended(clock_->now()))
        return false;
    stop(end_time_text());
    return true;
}

// Returns true when the run may start now and false on cancel or end. The wait happens in slices
// bounded by the clock's recheck_ms, and held_until_ publishes the coming start for held_until().
// Each wait checks the cancel flag under mutex_, which is the mutex user_cancel() wakes under, so
// no wake can be lost.
bool Engine::wait_for_start() {
    if (!pace_.times.is_set())
        return !is_cancelled();
    for (;;) {
        if (is_cancelled() || stop_at_end())
            return false;
        const QDateTime now = clock_->now();
        const QDateTime start = pace_.times.next_start(now);
        if (!start.isValid()) {
            // No opening before the end: the run waits for its end time, which stops it.
            QDeadlineTimer deadline(clock_->recheck_ms(now.msecsTo(pace_.times.end_at)), Qt::CoarseTimer);
            QMutexLocker lock(&mutex_);
            if (!is_cancelled())
                wake_.wait(&mutex_, deadline);
            continue;
        }
        if (start <= now) {
            QMutexLocker lock(&mutex_);
            held_until_ = QDateTime();
            return true;
        }
        QMutexLocker lock(&mutex_);
        held_until_ = start;
        if (!is_cancelled())
            wake_.wait(&mutex_, QDeadlineTimer(clock_->recheck_ms(now.msecsTo(start)), Qt::CoarseTimer));
    }
}

// A deadline exists only while run_passes() sleeps between passes.
std::optional<QDeadlineTimer> Engine::next_try() const {
    QMutexLocker lock(&mutex_);
    if (!waiting_for_pass_)
        return std::nullopt;
    return next_try_;
}

std::unique_ptr<Config> Engine::succeeded_copy() const {
    return config_.reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) != 0; });
}

// Skipped devices are left out, so the copy holds only the devices that were tried and did not
// succeed.
std::unique_ptr<Config> Engine::failed_copy() const {
    return config_.reduced_copy(
        [](const Device& d) { return (d.flags & Device::succeeded) == 0 && d.outcome != Outcome::skipped; });
}

void Engine::apply_outcomes() {
    scheduler_->apply_outcomes(target_);
}

const Server_run& Engine::server_state(const Server& server) const {
    return scheduler_->server_state(server);
}

const Device_run& Engine::device_state(uint32_t index) const {
    return scheduler_->device_state(index);
}

void Engine::user_cancel() {
    stir_random_state(0x0A01);
    qCDebug(engine_debug) << "user cancel";
    {
        // Set under the mutex so that a wait between passes that is about to begin sees it.
        QMutexLocker lock(&mutex_);
        cancelled_.store(1, std::memory_order_release);
        wake_.wakeAll();
    }
    // Thread-safe; an event loop of the engine thread that has not started yet returns at once.
    quit();
}

// Storing the reason and testing for an earlier stop happen under one lock, so two concurrent
// stops keep a single reason; the cancel itself then follows.
void Engine::stop(const QString& reason) {
    {
        QMutexLocker lock(&mutex_);
        if (!stop_reason_.isEmpty() || is_cancelled())
            return; // already ending: the first reason stands
        stop_reason_ = reason;
        stopping_.store(1, std::memory_order_release);
    }
    user_cancel();
}

QString Engine::cancelled_text() {
    return text_cancelled.text();
}

QString Engine::stop_reason() const {
    QMutexLocker lock(&mutex_);
    return stop_reason_;
}

// A stop's reason, such as the end time, replaces the usual cancel text.
QString Engine::cancel_text(const QString& usual) const {
    QMutexLocker lock(&mutex_);
    return stop_reason_.isEmpty() ? usual : stop_reason_;
}

void Engine::set_selection(const std::vector<uint32_t>* devices) {
    scheduler_->select(devices);
}

void Engine::prepare_rerun(int32_t rerun) {
    // The finished thread has deleted its event dispatcher; the next run gets its own again.
    if (isFinished() && !eventDispatcher())
        install_dispatcher();
    // Takes the rerun count off the failure counter before the devices are tried again.
    add(c_failed, -rerun);
}

// Outside a pass (no timer) every call emits at once. Inside a pass, at most one update goes out
// per progress_interval_ms. Suppose the last update went out at time L and a call comes at L+50:
// the timer is started for progress_interval_ms−50, and further calls in the meantime find
// progress_held_ set and add nothing.
void Engine::signal_progress() {
    if (!progress_timer_)
        return emit_progress();
    const int64_t now = coarse_now_ms();
    if (now - progress_last_ms_ >= progress_interval_ms) {
        progress_last_ms_ = now;
        return emit_progress();
    }
    if (!progress_held_) {
        progress_held_ = true;
        progress_timer_->start(int(progress_last_ms_ + progress_interval_ms - now));
    }
}

void Engine::emit_progress() {
    progress_held_ = false;
    // The signal goes out only when progress_pending_ was 0, so a second signal never queues up
    // while one is still pending.
    if (progress_pending_.exchange(1, std::memory_order_acq_rel) == 0)
        emit progress();
}

// Sends an update the throttle is holding back; the timer calls it, and so does the end of a pass.
void Engine::flush_progress() {
    if (!progress_held_)
        return;
    progress_last_ms_ = coarse_now_ms();
    emit_progress();
}

// The nothrow form returns null on failure, which run_pass() turns into blocks_error() before any
// device record changes.
void* Engine::allocate_blocks(size_t bytes) {
    return ::operator new(bytes, std::nothrow);
}

void Engine::release_blocks(void* memory) {
    ::operator delete(memory);
}

QString Engine::blocks_error() const {
    return QCoreApplication::translate(
        "engine", "Работа невозможна: не удалось создать блоки управления соединениями.");
}

void Engine::check_servers() const {
    if (config_.servers().empty())
        throw Debug(0x0A01);
}

// Each failure becomes the run's result_; an Err is not logged again, while an allocation failure
// and any other exception are logged here.
void Engine::run() {
    try {
        run_passes();
    } catch (const Err& e) {
        result_ = Err_or<void>::failure(e.message()); // logged when it was made
    } catch (const std::bad_alloc&) {
        result_ = Err_or<void>::failure(blocks_error());
        log_msg(result_.error());
    } catch (const std::exception& e) {
        log_exception(e, "Engine::run");
        result_ = Err_or<void>::failure(unexpected_error_text(0x0A04));
    }
}

void Engine::run_passes() {
    check_servers();
    bool first = true;
    bool filled = false;
    continue_held_ = false;
    for (;;) {
        if (!wait_for_start())
            break;
        qCDebug(engine_debug) << "trying";
        check_servers();
        // One block per device at most: 10 simultaneous connections with 3 selected devices make 3
        // blocks.
        const size_t n = std::min<size_t>(simultaneously_, scheduler_->selected_count());
        // Resuming a pass held back by the window does not count as a new pass.
        if (!continue_held_)
            passes_.fetch_add(1, std::memory_order_relaxed);
        run_pass(int(n), first);
        first = false;
        filled = true;
        // The window closed with devices still queued: the pass goes on when it opens again.
        continue_held_ = !is_cancelled() && scheduler_->held_back();
        if (continue_held_)
            continue;

        check_servers();
        const int64_t unprocessed = scheduler_->next_pass_count();
        qCDebug(engine_debug) << "unprocessed devices" << unprocessed;
        // The run ends when no device is left, when retries are off (period ≤ 0) or on cancel.
        if (unprocessed == 0 || retry_period_ms_ <= 0 || is_cancelled())
            break;

        QMutexLocker lock(&mutex_);
        if (!is_cancelled()) {
            const QDeadlineTimer deadline(retry_period_ms_, Qt::CoarseTimer);
            next_try_ = deadline;
            waiting_for_pass_ = true;
            // With an end time set, the wait is cut into slices so that the end can interrupt a
            // long retry period.
            while (!is_cancelled() && !deadline.hasExpired()) {
                if (!pace_.times.end_at.isValid()) {
                    wake_.wait(&mutex_, deadline);
                    continue;
                }
                // The end time may come during the wait.
                const QDateTime now = clock_->now();
                if (pace_.times.ended(now))
                    break;
                const int64_t slice = clock_->recheck_ms(now.msecsTo(pace_.times.end_at));
                wake_.wait(&mutex_, std::min(deadline, QDeadlineTimer(slice, Qt::CoarseTimer)));
            }
            waiting_for_pass_ = false;
        }
        lock.unlock();
        if (is_cancelled() || stop_at_end())
            break;
    }
    {
        QMutexLocker lock(&mutex_);
        held_until_ = QDateTime(); // the countdown ends with the run
    }
    // When no pass has filled the queues yet, they are filled now so that every selected device
    // receives the cancel outcome.
    if (is_cancelled()) {
        // Stopped before a device was started (waiting for the start time or the window): every
        // device gets the stop's outcome.
        if (!filled)
            scheduler_->fill_queues(true);
        scheduler_->cancel_queued();
        scheduler_->settle_waiting();
    }
    qCDebug(engine_debug) << "end loop";
}

size_t Engine::block_size() const {
    return sizeof(Connection_block);
}

Connection_block* Engine::construct_block(void* where) {
    return new (where) Connection_block();
}

// Blocks are spaced block_size() bytes apart in one allocation. If filling the queues or building
// a block throws, the blocks already built are destroyed in reverse order and the memory is freed
// before the exception is rethrown.
void Engine::run_pass(int n, bool first_pass) {
    last_pass_blocks_.store(n, std::memory_order_relaxed);
    const size_t stride = block_size();
    char* memory = nullptr;
    auto block = [&memory, stride](int i) {
        return reinterpret_cast<Connection_block*>(memory + size_t(i) * stride);
    };
    if (n > 0) {
        memory = static_cast<char*>(allocate_blocks(stride * size_t(n)));
        // Before the queues are filled: no device record is touched.
        if (!memory)
            throw Err(blocks_error());
    }
    int made = 0;
    try {
        if (continue_held_)
            scheduler_->continue_queues();
        else
            scheduler_->fill_queues(first_pass);
        for (; made < n; ++made) {
            // Placement new must return the given address, since block(i) computes the addresses
            // by itself.
            if (construct_block(block(made)) != block(made))
                throw Debug(0x0A05);
        }
    } catch (...) {
        for (int i = made; i-- > 0;)
            block(i)->~Connection_block();
        if (memory)
            release_blocks(memory);
        throw; // run() turns it into the error of the run
    }
    // The scheduler is handed the loop; the loop ends through it or through user_cancel()'s
    // quit().
    QEventLoop loop;
    scheduler_->begin_pass(n, &loop);
    QTimer progress_timer;
    progress_timer.setSingleShot(true);
    connect(&progress_timer, &QTimer::timeout, &progress_timer, [this] { flush_progress(); });
    // The end time comes during the pass: the run stops as a cancel does.
    QTimer end_timer;
    if (pace_.times.end_at.isValid()) {
        connect(&end_timer, &QTimer::timeout, &end_timer, [this, &end_timer] {
            if (!stop_at_end())
                end_timer.start(int(clock_->recheck_ms(clock_->now().msecsTo(pace_.times.end_at))));
        });
        end_timer.setSingleShot(true);
        end_timer.start(int(clock_->recheck_ms(clock_->now().msecsTo(pace_.times.end_at))));
    }
    for (int i = 0; i < n; ++i)
        block(i)->init(*scheduler_, uint16_t(i + 1));
    progress_timer_ = &progress_timer;
    // If init() left no block active, or a cancel has already come, nothing would end the loop, so
    // it is not started.
    if (scheduler_->active_ != 0 && !is_cancelled())
        loop.exec();
    end_timer.stop();
    // Cleared before the local timer goes out of scope; the flush then sends any update still held
    // back.
    progress_timer_ = nullptr;
    flush_progress();
    scheduler_->end_pass();

    // Every block drops its connection before any block is destroyed, and destruction runs in
    // reverse order of construction.
    for (int i = 0; i < n; ++i)
        block(i)->abort();
    for (int i = n; i-- > 0;)
        block(i)->~Connection_block();
    if (memory)
        release_blocks(memory);

    // After a cancel, queued devices are cancelled. A held-back pass keeps its queues for
    // continue_queues(). Otherwise the leftovers are kept for the next pass.
    if (is_cancelled())
        scheduler_->cancel_queued();
    else if (!scheduler_->held_back())
        scheduler_->keep_leftovers();
}
