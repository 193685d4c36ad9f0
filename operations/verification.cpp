/*
 * Follows devices after an upload until they report the target version or their confirmation span
 * runs out. outcome turns a successful upload into an awaiting entry with its first check time,
 * and mark_awaiting writes such entries into the device records. start and schedule_next arm a
 * single-shot timer for the earliest due check. run_pass then runs an Engine thread over the due
 * devices with a gather action, whose reads go into a Pass_sink. pass_finished classifies each
 * read, settle records the final ones and passes them to the next sink, and schedule_next either
 * arms the timer again or calls end, which emits finished.
 */
#include "operations/verification.h"

#include "app/duration.h"
#include "app/tr_text.h"
#include "config/config.h"
#include "operations/action.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

// The texts are translated when used; %1 takes a formatted version or a duration text.
const Tr_text text_confirmed{"proto", QT_TRANSLATE_NOOP("proto", "версия %1 подтверждена")};
const Tr_text text_other_version{"proto", QT_TRANSLATE_NOOP("proto", "вернулось с версией %1")};
const Tr_text text_not_back{"proto", QT_TRANSLATE_NOOP("proto", "не вернулось в течение %1")};

constexpr uint16_t sensor_version = 2;

} // namespace

// ms is written only when the text parses; on failure it keeps its old value.
bool Verify_settings::parse_duration(const QString& text, int64_t& ms) {
    // The same DURATION as a wave's pause: one syntax for every duration of a run.
    const std::optional<qint64> seconds = ::parse_duration(text);
    if (seconds)
        ms = *seconds * 1000;
    return seconds.has_value();
}

QString Verify_settings::duration_text(int64_t ms) {
    // The largest unit that divides exactly is used: 7200000 gives 2 hours and 90000 gives 90
    // seconds; seconds round up, so 1500 gives 2.
    if (ms % 3600000 == 0)
        return QCoreApplication::translate("proto", "%1 ч").arg(ms / 3600000);
    if (ms % 60000 == 0)
        return QCoreApplication::translate("proto", "%1 мин").arg(ms / 60000);
    return QCoreApplication::translate("proto", "%1 с").arg((ms + 999) / 1000);
}

// What one pass read from each device it ran (the engine thread writes, the user-interface
// thread reads once the pass's thread has finished).
class Verification::Pass_sink : public Outcome_sink {
public:
    struct Read {
        Outcome what = Outcome::none;
        QByteArray version;
    };
    std::vector<Read> reads;

    void outcome(uint32_t device, Outcome what, const QString&, const Collected_values& values) override {
        // run_pass sizes reads to every device before the engine starts, so the device index
        // addresses it directly.
        Read& r = reads[device];
        r.what = what;
        // The only gathered parameter is the version, so the first collected value is the
        // version's bytes; empty values leave it empty.
        r.version = values.isEmpty() ? QByteArray() : values.value(0);
    }
};

Verification::Verification(Config& config, const QString& target_version, const Verify_settings& settings,
                           Outcome_sink* next, QObject* parent)
    : QObject(parent)
    , config_(config)
    , target_(target_version)
    , settings_(settings)
    , next_(next)
    , clock_([] { return QDateTime::currentMSecsSinceEpoch(); })
    , awaiting_list_(config.devices().size()) {
    // The single string parameter that each pass reads and that pass_finished formats into a
    // version text.
    params_.push_back(std::make_unique<Param>(QString(), sensor_version, 0, type_string));
    action_ = std::make_unique<Action_gather>(params_);
    timer_.setSingleShot(true);
    // Single-shot: each firing is rearmed only by schedule_next.
    connect(&timer_, &QTimer::timeout, this, &Verification::run_pass);
}

Verification::~Verification() {
    // A running pass is cancelled and joined before the members its thread uses are destroyed.
    if (engine_ && engine_->isRunning()) {
        engine_->user_cancel();
        engine_->wait();
    }
}

void Verification::outcome(uint32_t device, Outcome what, const QString& text,
                           const Collected_values& values) {
    // For example, with after_ms at five minutes, the first check comes five minutes after the
    // upload.
    if (what == Outcome::succeeded) {
        // The tracker took the file and reboots to install it: awaiting confirmation.
        Awaiting& a = awaiting_list_[device];
        a.uploaded_ms = clock_();
        a.next_ms = a.uploaded_ms + settings_.after_ms;
        what = Outcome::awaiting;
    }
    // The next sink is told awaiting, not succeeded.
    if (next_)
        next_->outcome(device, what, text, values);
}

// Registers an upload that is already known, with its own upload time; mark_awaiting then counts
// it.
void Verification::add_awaiting(uint32_t device, int64_t uploaded_ms) {
    Awaiting& a = awaiting_list_[device];
    a.uploaded_ms = uploaded_ms;
    a.next_ms = uploaded_ms + settings_.after_ms;
}

void Verification::mark_awaiting() {
    int count = 0;
    config_.change_devices([&](std::vector<Device>& devices) {
        for (size_t i = 0; i < devices.size(); ++i) {
            Awaiting& a = awaiting_list_[i];
            // A negative uploaded_ms means the device is not awaited; counted keeps repeated calls
            // from counting a device twice.
            if (a.uploaded_ms < 0 || a.counted)
                continue;
            a.counted = true;
            Device& d = devices[i];
            // The success flag stays clear until a pass confirms the version.
            d.flags &= uint8_t(~Device::succeeded);
            d.outcome = Outcome::awaiting;
            d.error.clear();
            ++count;
        }
    });
    uploaded_ += count;
    awaiting_ += count;
    emit progress();
}

void Verification::start() {
    running_ = true;
    cancelled_ = false;
    schedule_next();
}

void Verification::cancel() {
    cancelled_ = true;
    timer_.stop();
    // While a pass runs, the cancel goes through the engine, and pass_finished then sees it;
    // otherwise the run ends here.
    if (engine_ && engine_->isRunning())
        engine_->user_cancel();
    else if (running_)
        end();
}

int64_t Verification::window_left_ms() const {
    // The result is -1 when not running, when nothing is awaited, or when no span end is known.
    if (!running_ || awaiting_ == 0 || window_end_ms_ < 0)
        return -1;
    return std::max<int64_t>(0, window_end_ms_ - clock_());
}

void Verification::schedule_next() {
    if (cancelled_)
        return end();
    // next is the earliest check time, and window_end_ms_ is the latest upload plus within_ms
    // among the awaited devices.
    int64_t next = std::numeric_limits<int64_t>::max();
    window_end_ms_ = -1;
    for (const Awaiting& a : awaiting_list_)
        if (a.uploaded_ms >= 0) {
            next = std::min(next, a.next_ms);
            window_end_ms_ = std::max(window_end_ms_, a.uploaded_ms + settings_.within_ms);
        }
    // When no device is awaited, the run ends.
    if (next == std::numeric_limits<int64_t>::max())
        return end();
    // Trackers uploaded a moment apart are asked in one pass: the pass waits a tenth of the
    // interval more, not a pass for each of them.
    const int64_t wait = std::max<int64_t>(0, next + settings_.after_ms / 10 - clock_());
    // With after_ms at 300000, the timer fires 30000 ms after the earliest due time; the wait is
    // clamped to the int range of QTimer.
    timer_.start(int(std::min<int64_t>(wait, std::numeric_limits<int>::max())));
}

void Verification::run_pass() {
    const int64_t now = clock_();
    due_.clear();
    // The engine is given due_ by pointer, so due_ must stay unchanged until pass_finished has
    // read it.
    for (uint32_t i = 0; i < uint32_t(awaiting_list_.size()); ++i)
        if (awaiting_list_[i].uploaded_ms >= 0 && awaiting_list_[i].next_ms <= now)
            due_.push_back(i);
    // Nothing is due yet, so the timer is simply armed again.
    if (due_.empty())
        return schedule_next();
    ++passes_;
    pass_sink_ = std::make_unique<Pass_sink>();
    pass_sink_->reads.resize(config_.devices().size());
    // Each pass gets a new engine, configured with the selection and sink before its thread
    // starts.
    engine_ = std::make_unique<Engine>(config_, *action_);
    if (simultaneously_)
        engine_->set_simultaneously(simultaneously_);
    engine_->set_selection(&due_);
    engine_->set_outcome_sink(pass_sink_.get());
    // The queued connection runs pass_finished on this object's thread after the engine thread has
    // finished.
    connect(engine_.get(), &QThread::finished, this, &Verification::pass_finished, Qt::QueuedConnection);
    engine_->start(QThread::InheritPriority);
}

void Verification::pass_finished() {
    // Returns if the engine is gone or still running.
    if (!engine_ || engine_->isRunning())
        return;
    engine_->wait();
    const int64_t now = clock_();
    std::vector<Settled> settled;
    for (uint32_t i : due_) {
        const Pass_sink::Read& r = pass_sink_->reads[i];
        Awaiting& a = awaiting_list_[i];
        // A read version counts as confirmed only when its formatted text equals the target
        // exactly.
        if (r.what == Outcome::succeeded) {
            QVariant sort;
            const QString version = params_[0]->format_value(r.version, sort);
            if (version == target_)
                settled.push_back({i, Outcome::succeeded, text_confirmed.text().arg(version), r.version});
            else
                settled.push_back(
                    {i, Outcome::unverified, text_other_version.text().arg(version), r.version});
        } else if (r.what != Outcome::cancelled && now >= a.uploaded_ms + settings_.within_ms) {
            // A read that failed, but was not cancelled, is final once the span is over. For
            // example, an upload at minute 0 with a 5-minute interval and a 30-minute span, read
            // without success at minute 28, is asked next at min(33, 30) = 30, and if that read
            // also fails it is settled.
            settled.push_back({i, Outcome::unverified,
                               text_not_back.text().arg(Verify_settings::duration_text(settings_.within_ms)),
                               QByteArray()});
        } else {
            // Not back yet: asked again on the next pass, the last time at the window's end.
            a.next_ms = std::min(now + settings_.after_ms, a.uploaded_ms + settings_.within_ms);
        }
    }
    settle(settled);
    // The cancel state is read before the engine is destroyed.
    const bool cancelled = engine_->is_cancelled();
    engine_.reset();
    emit progress();
    if (cancelled)
        cancelled_ = true;
    schedule_next();
}

void Verification::settle(const std::vector<Settled>& settled) {
    if (settled.empty())
        return;
    // One change of the records per pass: each is a reset of the views over them.
    config_.change_devices([&](std::vector<Device>& devices) {
        // All settled devices are written in one change of the records.
        for (const Settled& s : settled) {
            Device& d = devices[s.device];
            // The success flag is set only for a confirmed version and cleared for every other
            // outcome.
            d.flags = uint8_t(s.what == Outcome::succeeded ? d.flags | Device::succeeded
                                                           : d.flags & ~Device::succeeded);
            d.outcome = s.what;
            d.error = s.text;
            d.values = Collected_values{s.version};
        }
    });
    for (const Settled& s : settled) {
        // A negative upload time removes the device from scheduling and from later passes.
        awaiting_list_[s.device].uploaded_ms = -1;
        --awaiting_;
        if (s.what == Outcome::succeeded)
            ++confirmed_;
        if (next_)
            next_->outcome(s.device, s.what, s.text, Collected_values{s.version});
    }
}

void Verification::end() {
    // finished is emitted once per start, even if end is reached twice.
    if (!running_)
        return;
    running_ = false;
    emit finished();
}
