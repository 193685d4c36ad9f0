#include "operations/engine.h"

#include "app/err.h"
#include "app/log.h"
#include "app/random_state.h"
#include "app/tr_text.h"
#include "operations/actor.h"
#include "operations/epoll_dispatcher.h"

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
const Tr_text text_interrupted{"proto",
                               QT_TRANSLATE_NOOP("proto", "Работа с устройством прервана пользователем.")};
const Tr_text text_unreachable{
    "proto", QT_TRANSLATE_NOOP("proto", "Сервер недоступен (после %1 неудачных попыток подряд "
                                        "более не пытаемся установить соединение).")};
} // namespace

Engine::Engine(Config& config, const Action& action, QObject* parent)
    : QThread(parent)
    , config_(config)
    , target_(config)
    , action_(action)
    , params_(config.params)
    , simultaneously_(uint16_t(config.params[p_simultaneously])) {
#ifdef Q_OS_LINUX
    auto* dispatcher = new Epoll_dispatcher;
    if (dispatcher->is_valid())
        setEventDispatcher(dispatcher); // the thread owns it
    else
        delete dispatcher;
#endif
}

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
    retry_period_ms_ = int64_t(retry_period_seconds) * 1000;
    tries_ = tries;
}

std::optional<QDeadlineTimer> Engine::next_try() const {
    QMutexLocker lock(&mutex_);
    if (!waiting_for_pass_)
        return std::nullopt;
    return next_try_;
}

std::unique_ptr<Config> Engine::succeeded_copy() const {
    return config_.reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) != 0; });
}

std::unique_ptr<Config> Engine::failed_copy() const {
    return config_.reduced_copy([](const Device& d) { return (d.flags & Device::succeeded) == 0; });
}

void Engine::apply_outcomes() {
    if (!filled_ || applied_)
        return;
    applied_ = true;
    // The configuration does not change while the engine runs.
    Q_ASSERT(devices_run_.size() == target_.devices().size());
    target_.change_devices([this](std::vector<Device>& devices) {
        for (size_t i = 0; i < devices.size(); ++i) {
            if (!selected_.empty() && !selected_[i])
                continue; // not in this run: its record keeps the outcome of an earlier one
            Device& d = devices[i];
            const Device_run& r = devices_run_[i];
            d.flags = uint8_t((d.flags & ~Device::succeeded) | (r.flags & Device_run::succeeded));
            d.outcome = r.outcome;
            d.tries = r.tries;
            d.error.swap(errors_[i]);
            d.values.swap(values_[i]);
        }
    });
}

const Server_run& Engine::server_state(const Server& server) const {
    return servers_run_.at(size_t(&server - config_.servers().data()));
}

Server_run& Engine::run(const Server& server) {
    // A server of the configuration: its run state sits at its index.
    const size_t i = size_t(&server - config_.servers().data());
    Q_ASSERT(i < servers_run_.size());
    return servers_run_[i];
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

QString Engine::cancel_text(const QString& usual) const {
    QMutexLocker lock(&mutex_);
    return stop_reason_.isEmpty() ? usual : stop_reason_;
}

void Engine::set_selection(const std::vector<uint32_t>* devices) {
    selected_.clear();
    if (!devices)
        return;
    selected_.assign(config_.devices().size(), 0);
    for (uint32_t i : *devices)
        if (i < selected_.size())
            selected_[i] = 1;
}

void Engine::prepare_rerun(int32_t rerun) {
#ifdef Q_OS_LINUX
    // The finished thread has deleted its event dispatcher; the next run gets its own again.
    if (isFinished() && !eventDispatcher()) {
        auto* dispatcher = new Epoll_dispatcher;
        if (dispatcher->is_valid())
            setEventDispatcher(dispatcher);
        else
            delete dispatcher;
    }
#endif
    add(c_failed, -rerun);
}

int32_t Engine::start_wait_ms(int64_t& slot) {
    if (max_per_minute_ <= 0)
        return 0;
    if (!pace_clock_.isValid())
        pace_clock_.start();
    const int64_t now = pace_clock_.nsecsElapsed();
    const int64_t interval = int64_t(60) * 1000 * 1000 * 1000 / max_per_minute_;
    if (slot < 0) {
        // Each block waiting to start takes the next free slot: the starts are spread evenly
        // instead of all blocks waking at once when the interval has passed.
        slot = std::max(now, pace_next_ns_);
        if (pace_last_ns_ >= 0)
            slot = std::max(slot, pace_last_ns_ + interval);
        pace_next_ns_ = slot + interval;
    }
    // A start that came late must not bring the next one closer than the interval.
    int64_t due = slot;
    if (pace_last_ns_ >= 0)
        due = std::max(due, pace_last_ns_ + interval);
    if (now >= due) {
        pace_last_ns_ = now;
        slot = -1;
        return 0;
    }
    return int32_t((due - now + 999999) / 1000000);
}

void Engine::signal_progress() {
    if (!progress_timer_)
        return emit_progress();
    const int64_t now = QDeadlineTimer::current(Qt::CoarseTimer).deadline();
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
    if (progress_pending_.exchange(1, std::memory_order_acq_rel) == 0)
        emit progress();
}

void Engine::flush_progress() {
    if (!progress_held_)
        return;
    progress_last_ms_ = QDeadlineTimer::current(Qt::CoarseTimer).deadline();
    emit_progress();
}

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

void Engine::run() {
    try {
        run_passes();
    } catch (const Err& e) {
        error_ = e.message(); // logged when it was made
    } catch (const std::bad_alloc&) {
        error_ = blocks_error();
        log_msg(error_);
    } catch (const std::exception& e) {
        log_exception(e, "Engine::run");
        error_ = unexpected_error_text(0x0A04);
    }
}

void Engine::run_passes() {
    check_servers();
    bool first = true;
    for (;;) {
        qCDebug(engine_debug) << "trying";
        check_servers();
        size_t count = config_.devices().size();
        if (!selected_.empty())
            count = size_t(std::count(selected_.begin(), selected_.end(), uint8_t(1)));
        const size_t n = std::min<size_t>(simultaneously_, count);
        passes_.fetch_add(1, std::memory_order_relaxed);
        if (!run_pass(int(n), first))
            return;
        first = false;

        check_servers();
        int64_t unprocessed = 0;
        for (const Server_run& s : servers_run_)
            unprocessed += s.next_pass_count;
        qCDebug(engine_debug) << "unprocessed devices" << unprocessed;
        if (unprocessed == 0 || retry_period_ms_ <= 0 || is_cancelled())
            break;

        QMutexLocker lock(&mutex_);
        if (!is_cancelled()) {
            const QDeadlineTimer deadline(retry_period_ms_, Qt::CoarseTimer);
            next_try_ = deadline;
            waiting_for_pass_ = true;
            while (!is_cancelled() && !deadline.hasExpired())
                wake_.wait(&mutex_, deadline);
            waiting_for_pass_ = false;
        }
        if (is_cancelled())
            break;
    }
    if (is_cancelled())
        settle_waiting();
    qCDebug(engine_debug) << "end loop";
}

void Engine::fill_queues(bool first_pass) {
    const auto& servers = config_.servers();
    const auto& devices = config_.devices();
    if (first_pass) {
        // Every device gets its outcome from this run: a text left by an earlier run must not
        // be shown as the reason of a failure now. Its failed attempts carry over.
        servers_run_.assign(servers.size(), Server_run());
        devices_run_.assign(devices.size(), Device_run());
        errors_.assign(devices.size(), QString());
        values_.resize(devices.size());
        filled_ = true;
        applied_ = false;
    }
    for (Server_run& s : servers_run_) {
        s.blocks = 0;
        s.fail_count = 0;
        s.run_flags = 0;
    }
    if (first_pass) {
        // Backwards, pushing at the head: each queue holds its server's devices in table order.
        for (size_t i = devices.size(); i-- > 0;) {
            if (!selected_.empty() && !selected_[i])
                continue; // not in this run: its record stays as it is
            const Device& d = devices[i];
            if (d.server >= servers.size())
                throw Debug(0x0A02);
            Server_run& s = servers_run_[d.server];
            device(uint32_t(i)).tries = d.tries;
            values_[i] = d.values; // shared, not copied: a collection replaces them
            push(s.queue, uint32_t(i));
            ++s.queue_count;
        }
        return;
    }
    for (Server_run& s : servers_run_) {
        s.queue = s.retry = no_device;
        s.queue_count = s.retry_count = 0;
        // Popping next_pass and pushing onto queue: they come in the order in which they failed.
        while (s.next_pass != no_device) {
            push(s.queue, pop(s.next_pass));
            --s.next_pass_count;
            ++s.queue_count;
        }
        s.next_pass_count = 0;
    }
}

size_t Engine::block_size() const {
    return sizeof(Actor);
}

Actor* Engine::construct_block(void* where) {
    return new (where) Actor();
}

bool Engine::run_pass(int n, bool first_pass) {
    last_pass_blocks_.store(n, std::memory_order_relaxed);
    const size_t stride = block_size();
    char* memory = nullptr;
    auto block = [&memory, stride](int i) { return reinterpret_cast<Actor*>(memory + size_t(i) * stride); };
    if (n > 0) {
        memory = static_cast<char*>(allocate_blocks(stride * size_t(n)));
        if (!memory) {
            // Before the queues are filled: no device record is touched.
            error_ = blocks_error();
            log_msg(error_);
            return false;
        }
    }
    int made = 0;
    try {
        fill_queues(first_pass);
        for (; made < n; ++made) {
            if (construct_block(block(made)) != block(made))
                throw Debug(0x0A05);
        }
    } catch (...) {
        for (int i = made; i-- > 0;)
            block(i)->~Actor();
        if (memory)
            release_blocks(memory);
        throw; // run() turns it into the error of the run
    }
    cursor_ = config_.servers().size() - 1; // the first server is picked first

    idle_ = nullptr;
    active_ = uint16_t(n);
    QEventLoop loop;
    loop_ = &loop;
    QTimer progress_timer;
    progress_timer.setSingleShot(true);
    connect(&progress_timer, &QTimer::timeout, &progress_timer, [this] { flush_progress(); });
    for (int i = 0; i < n; ++i)
        block(i)->init(*this, uint16_t(i + 1));
    progress_timer_ = &progress_timer;
    if (active_ != 0 && !is_cancelled())
        loop.exec();
    progress_timer_ = nullptr;
    flush_progress();
    loop_ = nullptr;

    for (int i = 0; i < n; ++i)
        block(i)->abort();
    for (int i = n; i-- > 0;)
        block(i)->~Actor();
    if (memory)
        release_blocks(memory);
    idle_ = nullptr;

    if (is_cancelled()) {
        cancel_queued();
    } else {
        keep_leftovers();
    }
    return true;
}

void Engine::cancel_queued() {
    // The blocks' destructors have cut off the queues of the servers they served; a server
    // that no block was serving at that moment may still hold devices never taken up.
    const QString text = cancel_text(text_cancelled.text());
    for (Server_run& s : servers_run_) {
        while (s.queue != no_device) {
            const uint32_t i = pop(s.queue);
            errors_[i] = text;
            settle(i, Outcome::cancelled);
        }
        s.queue_count = 0;
    }
}

void Engine::keep_leftovers() {
    // A pass ends normally with every queue and retry list empty; only blocks that retired
    // on an internal error can leave devices behind. They wait for the next pass rather than
    // being dropped without an outcome.
    const auto& servers = config_.servers();
    for (size_t k = 0; k < servers.size(); ++k) {
        Server_run& s = servers_run_[k];
        for (uint32_t* list : {&s.queue, &s.retry}) {
            while (*list != no_device) {
                const uint32_t i = pop(*list);
                if (errors_[i].isEmpty())
                    errors_[i] = unexpected_error_text(0x0A03);
                pass_over(servers[k], i);
            }
        }
        s.queue_count = s.retry_count = 0;
    }
    signal_progress();
}

const Server* Engine::pick_server() {
    if (stopping_.load(std::memory_order_acquire))
        return nullptr;
    const auto& servers = config_.servers();
    const size_t count = servers.size();
    size_t i = cursor_;
    const Server* fallback = nullptr;
    size_t fallback_index = 0;
    do {
        i = i + 1 == count ? 0 : i + 1;
        const Server_run& s = servers_run_[i];
        if ((s.queue_count <= s.blocks && s.retry_count == 0) || (s.run_flags & Server_run::refused))
            continue;
        if (!(s.run_flags & (Server_run::crashed | Server_run::restoring))) {
            cursor_ = i;
            return &servers[i];
        }
        if ((s.run_flags & Server_run::crashed) && !(s.run_flags & Server_run::restoring)) {
            qCDebug(engine_debug) << "restore from crash";
            if (!fallback) {
                fallback = &servers[i];
                fallback_index = i;
            }
        }
    } while (i != cursor_);
    if (fallback)
        cursor_ = fallback_index;
    return fallback;
}

void Engine::go_idle(Actor& block) {
    block.next = idle_;
    idle_ = &block;
    retire();
}

void Engine::retire() {
    if (--active_ == 0 && loop_)
        loop_->quit();
}

void Engine::wake_idle() {
    while (idle_) {
        Actor* block = idle_;
        idle_ = block->next;
        block->next = nullptr;
        const uint16_t before = active_;
        ++active_;
        block->start();
        if (active_ == before)
            break; // it found no server and is back on the idle list
    }
}

int32_t Engine::give_up(const Server& server) {
    Server_run& s = run(server);
    s.queue_count = 0;
    s.retry_count = 0;
    int32_t n = 0;
    while (s.queue != no_device) {
        const uint32_t i = pop(s.queue);
        Device_run& d = device(i);
        if (n < int32_t(s.errors.size()))
            std::swap(errors_[i], s.errors[size_t(n)]);
        else
            errors_[i] = text_unreachable.text().arg(5);
        // A device that came from the previous pass was counted as waiting; now it is failed.
        if (d.flags & Device_run::waiting) {
            d.flags &= uint8_t(~Device_run::waiting);
            add(c_waiting, -1);
        }
        settle(i, Outcome::not_reached);
        ++n;
    }
    // Devices of the retry list have failed once already: they wait for the next pass, or
    // fail now when there is none, instead of being dropped with the list.
    while (s.retry != no_device)
        pass_over(server, pop(s.retry));
    return n;
}

void Engine::pass_over(const Server& server, uint32_t index) {
    Device_run& d = device(index);
    d.tries = 0;
    if (retry_period_ms_ > 0) {
        Server_run& s = run(server);
        push(s.next_pass, index);
        ++s.next_pass_count;
        if (!(d.flags & Device_run::waiting)) {
            d.flags |= Device_run::waiting;
            add(c_waiting, 1);
        }
        return;
    }
    // No further pass: the failure is the device's outcome.
    if (d.flags & Device_run::waiting) {
        d.flags &= uint8_t(~Device_run::waiting);
        add(c_waiting, -1);
    }
    add(c_failed, 1);
    settle(index, d.outcome == Outcome::none ? Outcome::not_reached : d.outcome);
}

void Engine::settle_waiting() {
    // After a cancel no further attempt comes: a device that waits for one has failed.
    int32_t settled = 0;
    for (size_t i = 0; i < devices_run_.size(); ++i) {
        Device_run& d = devices_run_[i];
        if (d.flags & Device_run::waiting) {
            d.flags &= uint8_t(~Device_run::waiting);
            ++settled;
            settle(uint32_t(i), d.outcome == Outcome::none ? Outcome::not_reached : d.outcome);
        }
    }
    if (settled == 0)
        return;
    add(c_waiting, -settled);
    add(c_failed, settled);
    signal_progress();
}

bool Engine::attach(const Server& server) {
    Server_run& s = run(server);
    ++s.blocks;
    if (!(s.run_flags & Server_run::crashed))
        return false;
    s.run_flags |= Server_run::restoring;
    return true;
}

void Engine::detach(const Server& server, bool restorer) {
    Server_run& s = run(server);
    // Nobody else may pick the server while it is marked; the mark goes with its block.
    if (restorer)
        s.run_flags &= uint8_t(~Server_run::restoring);
    --s.blocks;
}

uint32_t Engine::take_device(const Server& server, bool& from_retry) {
    Server_run& s = run(server);
    from_retry = false;
    // Once stopped, no further device is started; the queues are cancelled as the pass ends.
    if (stopping_.load(std::memory_order_acquire) || (s.run_flags & Server_run::refused))
        return no_device;
    if (s.queue != no_device) {
        --s.queue_count;
        return pop(s.queue);
    }
    if (s.retry != no_device) {
        from_retry = true;
        --s.retry_count;
        return pop(s.retry);
    }
    return no_device;
}

void Engine::server_reached(const Server& server) {
    Server_run& s = run(server);
    s.fail_count = 0;
    const bool was_restoring = (s.run_flags & Server_run::restoring) != 0;
    s.run_flags &= uint8_t(~(Server_run::crashed | Server_run::restoring));
    if (was_restoring)
        wake_idle();
}

void Engine::attempt_started(uint32_t index) {
    Device_run& d = device(index);
    if (!(d.flags & Device_run::waiting))
        return;
    d.flags &= uint8_t(~Device_run::waiting);
    add(c_waiting, -1);
    add(c_retries, 1);
    signal_progress();
}

void Engine::settle(uint32_t index, Outcome what) {
    Device_run& d = device(index);
    // A device cancelled in a queue may still carry the waiting mark of an earlier failure:
    // its first final outcome stands.
    if (d.flags & Device_run::settled)
        return;
    d.flags |= Device_run::settled;
    d.outcome = what;
    if (sink_)
        sink_->outcome(index, what, errors_[index], values_[index]);
}

void Engine::device_succeeded(uint32_t index) {
    // The text of an earlier failed attempt is not the outcome's.
    errors_[index].clear();
    add(c_succeeded, 1);
    device(index).flags |= Device_run::succeeded;
    settle(index, Outcome::succeeded);
    signal_progress();
}

void Engine::device_failed(const Server& server, uint32_t index, const QString& text, Outcome why) {
    Device_run& d = device(index);
    errors_[index] = text;
    d.outcome = why;
    ++d.tries;
    if (d.tries < tries_ && !(run(server).run_flags & Server_run::refused)) {
        Server_run& s = run(server);
        push(s.retry, index);
        ++s.retry_count;
        // A device taken from the retry list keeps its mark until its link request goes out:
        // it is counted as waiting once.
        if (!(d.flags & Device_run::waiting)) {
            d.flags |= Device_run::waiting;
            add(c_waiting, 1);
        }
    } else {
        pass_over(server, index);
    }
    signal_progress();
}

void Engine::server_failed(const Server& server, uint32_t index, bool restorer, const QString& text) {
    Server_run& s = run(server);
    --s.blocks;
    s.run_flags |= Server_run::crashed;
    if (index != no_device) {
        device_failed(server, index, text);
    } else if (s.blocks == 0) {
        if (s.fail_count <= 3) {
            s.errors[s.fail_count] = text;
            ++s.fail_count;
            s.run_flags &= uint8_t(~Server_run::restoring);
        } else {
            s.errors[4] = text;
            add(c_failed, give_up(server));
        }
    }
    if (restorer)
        s.run_flags &= uint8_t(~Server_run::restoring);
    signal_progress();
}

void Engine::device_interrupted(uint32_t index, bool contacted) {
    if (!contacted)
        errors_[index] = cancel_text(text_cancelled.text());
    else if (errors_[index].isEmpty() || stopping_.load(std::memory_order_acquire))
        errors_[index] = cancel_text(text_interrupted.text());
    settle(index, Outcome::cancelled);
}

void Engine::login_refused(const Server& server, uint32_t index, const QString& text) {
    Server_run& s = run(server);
    auto refuse = [&](uint32_t i) {
        errors_[i] = text;
        device(i).outcome = Outcome::not_reached;
        pass_over(server, i);
    };
    if (index != no_device)
        refuse(index);
    if (!(s.run_flags & Server_run::refused)) {
        // Blocks that sent their login before this refusal came get their own refusal.
        s.run_flags |= Server_run::refused;
        for (uint32_t* list : {&s.queue, &s.retry})
            while (*list != no_device)
                refuse(pop(*list));
        s.queue_count = s.retry_count = 0;
    }
    signal_progress();
}

void Engine::cancel_queue(const Server& server) {
    Server_run& s = run(server);
    const QString text = cancel_text(text_cancelled.text());
    while (s.queue != no_device) {
        const uint32_t i = pop(s.queue);
        errors_[i] = text;
        settle(i, Outcome::cancelled);
        --s.queue_count;
    }
}
