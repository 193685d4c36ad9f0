#include "operations/scheduler.h"

#include "app/err.h"
#include "app/tr_text.h"
#include "operations/connection_block.h"
#include "operations/run_clock.h"

#include <QEventLoop>

#include <algorithm>
#include <limits>

namespace {
const Tr_text text_cancelled{"proto",
                             QT_TRANSLATE_NOOP("proto", "Работа с устройством отменена пользователем.")};
const Tr_text text_interrupted{"proto",
                               QT_TRANSLATE_NOOP("proto", "Работа с устройством прервана пользователем.")};
const Tr_text text_unreachable{
    "proto", QT_TRANSLATE_NOOP("proto", "Сервер недоступен (после %1 неудачных попыток подряд "
                                        "более не пытаемся установить соединение).")};
} // namespace

Scheduler::Scheduler(Engine& engine)
    : engine_(engine)
    , config_(engine.config_) {}

const Server_run& Scheduler::server_state(const Server& server) const {
    return servers_run_.at(size_t(&server - config_.servers().data()));
}

Server_run& Scheduler::server_run(const Server& server) {
    // A server of the configuration: its run state sits at its index.
    const size_t i = size_t(&server - config_.servers().data());
    Q_ASSERT(i < servers_run_.size());
    return servers_run_[i];
}

bool Scheduler::set_waiting(Device_run& d, bool waiting) {
    if (((d.flags & Device_run::waiting) != 0) == waiting)
        return false;
    d.flags = uint8_t(waiting ? d.flags | Device_run::waiting : d.flags & ~Device_run::waiting);
    engine_.add(Engine::c_waiting, waiting ? 1 : -1);
    return true;
}

void Scheduler::select(const std::vector<uint32_t>* devices) {
    selected_.clear();
    if (!devices)
        return;
    selected_.assign(config_.devices().size(), 0);
    for (uint32_t i : *devices)
        if (i < selected_.size())
            selected_[i] = 1;
}

size_t Scheduler::selected_count() const {
    if (selected_.empty())
        return config_.devices().size();
    return size_t(std::count(selected_.begin(), selected_.end(), uint8_t(1)));
}

void Scheduler::apply_outcomes(Config& target) {
    if (!filled_ || applied_)
        return;
    applied_ = true;
    // The configuration does not change while the engine runs.
    Q_ASSERT(devices_run_.size() == target.devices().size());
    target.change_devices([this](std::vector<Device>& devices) {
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

void Scheduler::fill_queues(bool first_pass) {
    const auto& servers = config_.servers();
    const auto& devices = config_.devices();
    if (first_pass) {
        // Every device gets its outcome from this run: a text left by an earlier run must not
        // be shown as the reason of a failure now. Its failed attempts carry over, and so do
        // those of an earlier run of this engine (a pilot's) under the cap on attempts.
        servers_run_.assign(servers.size(), Server_run());
        std::vector<uint16_t> failures;
        if (devices_run_.size() == devices.size())
            for (const Device_run& d : devices_run_)
                failures.push_back(d.failures);
        devices_run_.assign(devices.size(), Device_run());
        for (size_t i = 0; i < failures.size(); ++i)
            devices_run_[i].failures = failures[i];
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
            device_run(uint32_t(i)).tries = d.tries;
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

void Scheduler::continue_queues() {
    for (Server_run& s : servers_run_) {
        s.blocks = 0;
        s.fail_count = 0;
        s.run_flags = 0;
    }
}

bool Scheduler::starts_allowed() {
    const Time_plan& plan = engine_.pace().times;
    if (!plan.is_set())
        return true;
    const Run_clock& clock = *engine_.clock_;
    QDateTime now = clock.now();
    const int64_t now_ms = now.toMSecsSinceEpoch();
    if (now_ms >= allowed_from_ms_ && now_ms < allowed_until_ms_)
        return true;
    if (!plan.allows(now))
        return false;
    const QDateTime until = plan.allowed_until(now);
    allowed_from_ms_ = now_ms;
    allowed_until_ms_ = until.isValid() ? until.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::max();
    return true;
}

bool Scheduler::held_back() {
    if (starts_allowed())
        return false;
    for (const Server_run& s : servers_run_)
        if (s.queue != no_device || s.retry != no_device)
            return true;
    return false;
}

void Scheduler::put_back(const Server& server, uint32_t device) {
    Server_run& s = server_run(server);
    push(s.queue, device);
    ++s.queue_count;
}

void Scheduler::begin_pass(int blocks, QEventLoop* loop) {
    cursor_ = config_.servers().size() - 1; // the first server is picked first
    parked_ = nullptr;
    active_ = uint16_t(blocks);
    loop_ = loop;
}

void Scheduler::end_pass() {
    loop_ = nullptr;
    parked_ = nullptr;
}

int64_t Scheduler::next_pass_count() const {
    int64_t n = 0;
    for (const Server_run& s : servers_run_)
        n += s.next_pass_count;
    return n;
}

void Scheduler::cancel_queue(Server_run& s) {
    const QString text = engine_.cancel_text(text_cancelled.text());
    while (s.queue != no_device) {
        const uint32_t i = pop(s.queue);
        errors_[i] = text;
        settle(i, Outcome::cancelled);
    }
    s.queue_count = 0;
}

void Scheduler::cancel_queue(const Server& server) {
    cancel_queue(server_run(server));
}

void Scheduler::cancel_queued() {
    // The blocks' destructors have cut off the queues of the servers they served; a server
    // that no block was serving at that moment may still hold devices never taken up.
    for (Server_run& s : servers_run_)
        cancel_queue(s);
}

void Scheduler::keep_leftovers() {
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

void Scheduler::settle_waiting() {
    int32_t settled = 0;
    for (size_t i = 0; i < devices_run_.size(); ++i) {
        Device_run& d = devices_run_[i];
        if (set_waiting(d, false)) {
            ++settled;
            settle(uint32_t(i), d.outcome == Outcome::none ? Outcome::not_reached : d.outcome);
        }
    }
    if (settled == 0)
        return;
    engine_.add(Engine::c_failed, settled);
    signal_progress();
}

int32_t Scheduler::start_wait_ms(int64_t& slot) {
    if (!starts_allowed()) {
        slot = -1;
        return -1;
    }
    const int32_t per_minute = engine_.current_rate();
    if (per_minute <= 0)
        return 0;
    if (!pace_clock_.isValid())
        pace_clock_.start();
    const int64_t now = pace_clock_.nsecsElapsed();
    const int64_t interval = int64_t(60) * 1000 * 1000 * 1000 / per_minute;
    if (interval != pace_interval_ns_) {
        // The rate changed (the ramp rose): the slots not started yet follow the new interval
        // from the last start on.
        pace_anchor_slot_ = pace_last_slot_ + 1;
        pace_anchor_ns_ = pace_last_ns_ >= 0 ? pace_last_ns_ + interval : now;
        pace_interval_ns_ = interval;
    }
    auto slot_time = [&](int64_t k) { return pace_anchor_ns_ + (k - pace_anchor_slot_) * interval; };
    if (slot < 0) {
        // Each block waiting to start takes the next free slot: the starts are spread evenly
        // instead of all blocks waking at once when the interval has passed.
        slot = pace_next_slot_++;
        int64_t earliest = now;
        if (pace_last_ns_ >= 0)
            earliest = std::max(earliest, pace_last_ns_ + interval);
        if (slot_time(slot) < earliest) {
            pace_anchor_slot_ = slot;
            pace_anchor_ns_ = earliest;
        }
    }
    // A start that came late must not bring the next one closer than the interval.
    int64_t due = slot_time(slot);
    if (pace_last_ns_ >= 0)
        due = std::max(due, pace_last_ns_ + interval);
    if (now >= due) {
        pace_last_ns_ = now;
        pace_last_slot_ = std::max(pace_last_slot_, slot);
        slot = -1;
        return 0;
    }
    return int32_t((due - now + 999999) / 1000000);
}

const Server* Scheduler::pick_server() {
    if (engine_.stopping_.load(std::memory_order_acquire) || !starts_allowed())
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

void Scheduler::park(Connection_block& block) {
    block.next = parked_;
    parked_ = &block;
    retire();
}

void Scheduler::retire() {
    if (--active_ == 0 && loop_)
        loop_->quit();
}

void Scheduler::wake_parked() {
    while (parked_) {
        Connection_block* block = parked_;
        parked_ = block->next;
        block->next = nullptr;
        const uint16_t before = active_;
        ++active_;
        block->start();
        if (active_ == before)
            break; // it found no server and is parked again
    }
}

int32_t Scheduler::give_up(const Server& server) {
    Server_run& s = server_run(server);
    s.queue_count = 0;
    s.retry_count = 0;
    int32_t n = 0;
    while (s.queue != no_device) {
        const uint32_t i = pop(s.queue);
        if (n < Server_run::give_up_after)
            std::swap(errors_[i], s.errors[size_t(n)]);
        else
            errors_[i] = text_unreachable.text().arg(Server_run::give_up_after);
        // A device that came from the previous pass was counted as waiting; now it is failed.
        set_waiting(device_run(i), false);
        settle(i, Outcome::not_reached);
        ++n;
    }
    // Devices of the retry list have failed once already: they wait for the next pass, or
    // fail now when there is none, instead of being dropped with the list.
    while (s.retry != no_device)
        pass_over(server, pop(s.retry));
    return n;
}

void Scheduler::pass_over(const Server& server, uint32_t index) {
    Device_run& d = device_run(index);
    d.tries = 0;
    if (engine_.retry_period_ms() > 0) {
        Server_run& s = server_run(server);
        push(s.next_pass, index);
        ++s.next_pass_count;
        set_waiting(d, true);
        return;
    }
    // No further pass: the failure is the device's outcome.
    set_waiting(d, false);
    engine_.add(Engine::c_failed, 1);
    settle(index, d.outcome == Outcome::none ? Outcome::not_reached : d.outcome);
}

bool Scheduler::attach(const Server& server) {
    Server_run& s = server_run(server);
    ++s.blocks;
    if (!(s.run_flags & Server_run::crashed))
        return false;
    s.run_flags |= Server_run::restoring;
    return true;
}

void Scheduler::detach(const Server& server, bool restorer) {
    Server_run& s = server_run(server);
    // Nobody else may pick the server while it is marked; the mark goes with its block.
    if (restorer)
        s.run_flags &= uint8_t(~Server_run::restoring);
    --s.blocks;
}

uint32_t Scheduler::take_device(const Server& server, bool& from_retry) {
    Server_run& s = server_run(server);
    from_retry = false;
    // Once stopped, no further device is started; the queues are cancelled as the pass ends.
    if (engine_.stopping_.load(std::memory_order_acquire) || (s.run_flags & Server_run::refused) ||
        !starts_allowed())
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

void Scheduler::server_reached(const Server& server) {
    Server_run& s = server_run(server);
    s.fail_count = 0;
    const bool was_restoring = (s.run_flags & Server_run::restoring) != 0;
    s.run_flags &= uint8_t(~(Server_run::crashed | Server_run::restoring));
    if (was_restoring)
        wake_parked();
}

void Scheduler::attempt_started(uint32_t index) {
    if (!set_waiting(device_run(index), false))
        return;
    engine_.add(Engine::c_retries, 1);
    signal_progress();
}

void Scheduler::settle(uint32_t index, Outcome what) {
    Device_run& d = device_run(index);
    // A device cancelled in a queue may still carry the waiting mark of an earlier failure:
    // its first final outcome stands.
    if (d.flags & Device_run::settled)
        return;
    d.flags |= Device_run::settled;
    d.outcome = what;
    if (engine_.sink_)
        engine_.sink_->outcome(index, what, errors_[index], values_[index]);
}

void Scheduler::device_succeeded(uint32_t index) {
    // The text of an earlier failed attempt is not the outcome's.
    errors_[index].clear();
    engine_.add(Engine::c_succeeded, 1);
    device_run(index).flags |= Device_run::succeeded;
    settle(index, Outcome::succeeded);
    signal_progress();
}

void Scheduler::fail_for_good(uint32_t index) {
    Device_run& d = device_run(index);
    d.tries = 0;
    set_waiting(d, false);
    engine_.add(Engine::c_failed, 1);
    settle(index, d.outcome == Outcome::none ? Outcome::not_reached : d.outcome);
}

void Scheduler::device_skipped(uint32_t index, const QString& text) {
    errors_[index] = text;
    engine_.skipped_.fetch_add(1, std::memory_order_relaxed);
    settle(index, Outcome::skipped);
    signal_progress();
}

void Scheduler::device_failed(const Server& server, uint32_t index, const QString& text, Outcome why) {
    Device_run& d = device_run(index);
    errors_[index] = text;
    d.outcome = why;
    ++d.tries;
    if (d.failures < UINT16_MAX)
        ++d.failures;
    const Run_pace& pace = engine_.pace();
    Server_run& s = server_run(server);
    if (why == Outcome::refused && !pace.retry_refused) {
        // Trying again cannot help a tracker that refused (a wrong PIN, a bad signature).
        fail_for_good(index);
    } else if (pace.max_attempts > 0 && d.failures >= pace.max_attempts) {
        errors_[index] = gave_up_text(text, d.failures);
        fail_for_good(index);
    } else if (d.tries < engine_.tries() && !(s.run_flags & Server_run::refused)) {
        push(s.retry, index);
        ++s.retry_count;
        // A device taken from the retry list keeps its mark until its link request goes out:
        // it is counted as waiting once.
        set_waiting(d, true);
    } else {
        pass_over(server, index);
    }
    signal_progress();
}

void Scheduler::server_failed(const Server& server, uint32_t index, bool restorer, const QString& text) {
    Server_run& s = server_run(server);
    --s.blocks;
    s.run_flags |= Server_run::crashed;
    if (index != no_device) {
        device_failed(server, index, text);
    } else if (s.blocks == 0) {
        // Each failure in a row keeps its text; the last one gives the server up.
        if (s.fail_count + 1 < Server_run::give_up_after) {
            s.errors[s.fail_count] = text;
            ++s.fail_count;
            s.run_flags &= uint8_t(~Server_run::restoring);
        } else {
            s.errors[Server_run::give_up_after - 1] = text;
            engine_.add(Engine::c_failed, give_up(server));
        }
    }
    if (restorer)
        s.run_flags &= uint8_t(~Server_run::restoring);
    signal_progress();
}

void Scheduler::device_interrupted(uint32_t index, bool contacted) {
    if (!contacted)
        errors_[index] = engine_.cancel_text(text_cancelled.text());
    else if (errors_[index].isEmpty() || engine_.stopping_.load(std::memory_order_acquire))
        errors_[index] = engine_.cancel_text(text_interrupted.text());
    settle(index, Outcome::cancelled);
}

void Scheduler::login_refused(const Server& server, uint32_t index, const QString& text) {
    Server_run& s = server_run(server);
    auto refuse = [&](uint32_t i) {
        errors_[i] = text;
        device_run(i).outcome = Outcome::not_reached;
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
