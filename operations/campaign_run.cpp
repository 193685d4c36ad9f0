#include "operations/campaign_run.h"

#include "operations/run_clock.h"

#include "app/err.h"
#include "app/open_files.h"
#include "config/config.h"
#include "operations/action.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <climits>

namespace {

// Hands a verified upload's outcomes to the fleet record in the upload's order of reads: the
// verification's own (succeeded, unverified) carry the version alone, which the record reads
// after the model; an empty model there leaves the one read before the upload.
class Verified_layout : public Outcome_sink {
public:
    explicit Verified_layout(Outcome_sink& next)
        : next_(next) {}
    void outcome(uint32_t device, Outcome what, const QString& text,
                 const Collected_values& values) override {
        if ((what == Outcome::succeeded || what == Outcome::unverified) && values.size() == 1)
            next_.outcome(device, what, text, Collected_values{QByteArray(), values.value(0)});
        else
            next_.outcome(device, what, text, values);
    }

private:
    Outcome_sink& next_;
};

} // namespace

Run_counts Run_counts::of(const Config& config) {
    Run_counts n;
    for (const Device& d : config.devices()) {
        if (d.flags & Device::succeeded)
            ++n.succeeded;
        else if (d.outcome == Outcome::refused)
            ++n.refused;
        else if (d.outcome == Outcome::cancelled)
            ++n.not_started;
        else if (d.outcome == Outcome::skipped)
            ++n.skipped;
        else if (d.outcome == Outcome::unverified)
            ++n.unverified;
        else if (d.outcome == Outcome::awaiting)
            ++n.awaiting;
        else
            ++n.not_reached; // a device the run never settled counts as not reached
    }
    return n;
}

Campaign_questions::Resume Campaign_questions::resume_interrupted(int, int,
                                                                  const std::optional<Campaign_safety>&) {
    return Resume::all_again;
}

bool Campaign_questions::settle_safety(Campaign_safety&) {
    return true;
}

bool Campaign_questions::confirm_start(int) {
    return true;
}

void Campaign_questions::resuming(const QString&, const Journal_contents&, int, int) {}

Campaign_run::Campaign_run(Config& config, const Action& action, const Campaign& campaign,
                           Campaign_questions& questions)
    : config_(config)
    , run_config_(&config)
    , action_(action)
    , questions_(questions)
    , campaign_(&campaign)
    , retry_(campaign.retry_schedule())
    , simultaneously_(campaign.simultaneously)
    , safety_(campaign.safety)
    , wave_plan_(campaign.waves) {
    if (wave_plan_.is_set() && !wave_plan_.seed_set) {
        wave_plan_.seed = QRandomGenerator::global()->generate();
        wave_plan_.seed_set = true;
    }
    if (campaign.is_upload() && campaign.upload_check.reads_version())
        verify_ = campaign.verify;
    init_pause();
}

Campaign_run::Campaign_run(Config& config, const Action& action, const Retry_schedule& schedule,
                           Campaign_questions& questions)
    : config_(config)
    , run_config_(&config)
    , action_(action)
    , questions_(questions)
    , retry_(schedule) {
    init_pause();
}

void Campaign_run::init_pause() {
    pause_timer_.setSingleShot(true);
    connect(&pause_timer_, &QTimer::timeout, this, [this] {
        if (pause_until_ms_ > now_ms())
            return pause_then(pause_until_ms_, after_pause_);
        if (!launch(after_pause_))
            finish();
    });
}

const Run_clock& Campaign_run::clock() const {
    return clock_ ? *clock_ : Run_clock::system();
}

qint64 Campaign_run::now_ms() const {
    return clock().now().toMSecsSinceEpoch();
}

qint64 Campaign_run::pause_left_ms() const {
    return pause_timer_.isActive() ? std::max<qint64>(0, pause_until_ms_ - now_ms()) : 0;
}

Campaign_run::~Campaign_run() {
    // The thread must not outlive the engine object, nor the journal the run.
    if (engine_ && engine_->isRunning()) {
        engine_->user_cancel();
        engine_->wait();
    }
    // The record's writer reads the configuration of the outcomes it still holds.
    if (fleet_run_ && Fleet_record::current())
        Fleet_record::current()->flush();
}

std::unique_ptr<Engine> Campaign_run::make_engine(Config& config, const Action& action) {
    return std::make_unique<Engine>(config, action);
}

bool Campaign_run::open_journal() {
    const QString upload_file = campaign_ && campaign_->is_upload() ? campaign_->file : QString();
    Journal_identity identity = journal_identity(action_, config_, upload_file);
    identity.shard = journal_plan_.shard;
    identity.waves = wave_plan_;
    switch (journal_plan_.mode) {
    case Campaign_journal::Mode::none:
        return true;
    case Campaign_journal::Mode::new_file:
        journal_ = std::make_unique<Journal_writer>(config_);
        journal_->start(journal_plan_.path, identity);
        return true;
    case Campaign_journal::Mode::resume_file: {
        const QString& path = journal_plan_.path;
        // Locked before it is read: a run still writing it is refused, not read halfway.
        auto locked = std::make_unique<Journal_writer>(config_);
        if (QFileInfo::exists(path)) // a missing one is told by the reading below
            locked->lock(path, false);
        resumed_ = read_journal(path);
        if (!resumed_.warning.isEmpty())
            questions_.error(resumed_.warning);
        const Err_or<void> same = journal_mismatch(path, resumed_.identity, identity);
        if (!same)
            throw Err(same.error());
        remaining_ = remaining_devices(config_, resumed_);
        take_waves(resumed_);
        questions_.resuming(path, resumed_, int(config_.devices().size() - remaining_->devices().size()),
                            int(config_.devices().size()));
        journal_ = std::move(locked);
        journal_->set_config(*remaining_);
        journal_->resume(path, resumed_, int(remaining_->devices().size()));
        run_config_ = remaining_.get();
        return true;
    }
    case Campaign_journal::Mode::folder:
        break;
    }
    // Every run keeps a journal; after an interrupted run of the same operation on the same
    // configuration, the user may go on with the devices it had not done.
    const Journal_folder folder =
        journal_plan_.path.isEmpty() ? Journal_folder() : Journal_folder(journal_plan_.path);
    std::optional<Journal_folder::Found> previous;
    // A run that did every device before it was cut off leaves nothing to continue. A
    // damaged journal cannot be continued: the user is told, and this run starts afresh
    // with a journal of its own (the newest of this operation from now on).
    try {
        previous = folder.interrupted(identity);
    } catch (const Err& e) {
        questions_.error(e.message());
    }
    auto rest = previous ? remaining_devices(config_, previous->contents) : nullptr;
    bool recorded_safety = false;
    if (rest && !rest->devices().empty()) {
        const int total = int(config_.devices().size());
        const std::optional<Campaign_safety>& recorded = previous->contents.identity.safety;
        switch (questions_.resume_interrupted(total - int(rest->devices().size()), total, recorded)) {
        case Campaign_questions::Resume::continue_rest:
            remaining_ = std::move(rest);
            take_waves(previous->contents);
            if (recorded) {
                safety_ = *recorded;
                recorded_safety = true;
            }
            break;
        case Campaign_questions::Resume::all_again:
            break;
        case Campaign_questions::Resume::cancel:
            return false;
        }
    }
    // The settings of the run continued were accepted when it started.
    if (!questions_.confirm_start(int((remaining_ ? *remaining_ : config_).devices().size())))
        return false;
    if (!recorded_safety && !questions_.settle_safety(safety_))
        return false;
    identity.safety = safety_;
    identity.waves = wave_plan_;
    if (remaining_) {
        journal_ = std::make_unique<Journal_writer>(*remaining_);
        journal_->resume(previous->path, previous->contents, int(remaining_->devices().size()));
        folder_contents_ = previous->contents;
        run_config_ = remaining_.get();
    } else {
        journal_ = std::make_unique<Journal_writer>(config_);
        journal_->start(folder.new_journal(), identity);
    }
    return true;
}

void Campaign_run::take_waves(const Journal_contents& contents) {
    // A continued run keeps the waves it started with: the same seed picks the same members.
    if (!contents.identity.waves.is_set())
        return;
    // Its members are the journal's; a gate or a pause given now goes over the recorded one.
    const Wave_plan given = wave_plan_;
    wave_plan_ = contents.identity.waves;
    if (given.max_refused_set)
        wave_plan_.max_refused = given.max_refused;
    if (given.pause_set)
        wave_plan_.pause_s = given.pause_s;
    waves_passed_ = contents.waves_passed;
    wave_end_ms_ = contents.wave_end_ms;
}

bool Campaign_run::prepare() {
    if (!open_journal())
        return false;
    if (remaining_) {
        earlier_succeeded_ = int(config_.devices().size() - remaining_->devices().size());
        campaign_total_ = int(config_.devices().size());
    }
    engine_ = make_engine(*run_config_, action_);
    engine_->set_schedule(retry_.period_s, retry_.tries);
    if (simultaneously_)
        engine_->set_simultaneously(uint16_t(*simultaneously_));
    fit_connections_to_open_files();
    engine_->set_max_per_minute(safety_.max_per_minute);
    if (campaign_)
        engine_->set_pace(campaign_->pace, clock_);
    if (safety_.stop_enabled()) {
        stop_rule_ = std::make_unique<Stop_rule>(safety_.stop_when_refused, safety_.stop_after);
        stop_rule_->set_engine(engine_.get());
        sinks_.add(stop_rule_.get());
    }
    start_fleet_record();
    if (journal_) {
        sinks_.add(journal_.get());
        // A journal that cannot be written stops the run as the user's cancel does: a resume by
        // it would repeat what it lacks.
        Engine* engine = engine_.get();
        journal_->set_failure_handler([engine] { engine->user_cancel(); });
    }
    engine_->set_outcome_sink(sinks_.empty() ? nullptr : &sinks_);
    if (verify_.enabled) {
        // The trackers that take the file await their confirmation; the journal and the stop
        // rule hear the verified outcome.
        verification_ = std::make_unique<Verification>(*run_config_, campaign_->upload_check.target_version,
                                                       verify_, sinks_.empty() ? nullptr : &sinks_);
        if (simultaneously_)
            verification_->set_simultaneously(uint16_t(*simultaneously_));
        engine_->set_outcome_sink(verification_.get());
        connect(verification_.get(), &Verification::finished, this, &Campaign_run::wave_done,
                Qt::QueuedConnection);
        resume_verification();
    }
    if (safety_.pilot.is_set()) {
        pilot_ =
            uploadable(choose_pilot(*run_config_, safety_.pilot.of(int64_t(run_config_->devices().size()))));
        waves_ = {pilot_};
    } else if (wave_plan_.is_set()) {
        plan_waves();
    }
    connect(engine_.get(), &QThread::finished, this, &Campaign_run::on_engine_finished, Qt::QueuedConnection);
    return true;
}

void Campaign_run::fit_connections_to_open_files() {
    // Every connection holds a descriptor. Beyond the open-file limit a connection would fail
    // and its device with it ("Too many open files"): the run opens as many as fit instead.
    const int64_t wanted =
        std::min<int64_t>(engine_->simultaneously(), int64_t(run_config_->devices().size()));
    const Open_file_room room = make_room_for_connections(wanted);
    const QString shortage = open_file_shortage(wanted, room);
    if (shortage.isEmpty())
        return;
    questions_.error(shortage);
    engine_->set_simultaneously(uint16_t(std::max<int64_t>(room.connections(), 1)));
}

void Campaign_run::plan_waves() {
    const Config& fleet = fleet_ ? *fleet_ : config_;
    wave_count_ = wave_plan_.count(int64_t(fleet.devices().size()));
    waves_ = wave_members(fleet, *run_config_, wave_plan_);
    // A continued run: the waves that passed are over; what is left of them goes with the last.
    for (size_t k = 0; k < waves_.size() && int(k) < waves_passed_; ++k)
        waves_[k].clear();
    for (std::vector<uint32_t>& wave : waves_)
        wave = uploadable(std::move(wave));
}

void Campaign_run::start() {
    if (run_config_->devices().empty()) {
        // Nothing left of a resumed run: it ends as soon as its starter listens.
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    if (waves_.empty() && wave_count_ == 0) {
        if (verification_ && to_upload_.size() != run_config_->devices().size()) {
            // A resumed verified upload: the trackers that took the file are only verified.
            if (to_upload_.empty()) {
                QMetaObject::invokeMethod(
                    this, [this] { verify_wave(); }, Qt::QueuedConnection);
                return;
            }
            engine_->set_selection(&to_upload_);
        }
        ran_ = true;
        engine_->start(QThread::InheritPriority);
        return;
    }
    wave_number_ = std::min(waves_passed_, wave_count_);
    const size_t first = next_wave(0);
    // Killed during a pause: the continued run waits only what is left of it.
    if (waves_passed_ > 0 && wave_plan_.pause_s > 0 && wave_end_ms_ + wave_plan_.pause_s * 1000 > now_ms())
        return pause_then(wave_end_ms_ + wave_plan_.pause_s * 1000, first);
    if (!launch(first))
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
}

size_t Campaign_run::next_wave(size_t from) const {
    while (from < waves_.size() && waves_[from].empty())
        ++from;
    return from;
}

void Campaign_run::pause_then(qint64 until_ms, size_t next) {
    const bool begins = !pause_timer_.isActive() && pause_until_ms_ != until_ms;
    pause_until_ms_ = until_ms;
    after_pause_ = next;
    const qint64 left = std::max<qint64>(0, until_ms - now_ms());
    // Checked against the clock every second: a clock set forward (or a test's) ends it in time.
    pause_timer_.start(int(std::min<qint64>(left, 1000)));
    if (begins)
        emit pause_started();
}

bool Campaign_run::launch(size_t next) {
    if (next < waves_.size()) {
        // A gated wave: its devices only, one pass.
        wave_ = next;
        ran_upto_ = next + 1;
        wave_number_ = int(next) + 1;
        pilot_phase_ = true;
        engine_->set_schedule(0, retry_.tries);
        engine_->set_selection(&waves_[next]);
        if (ran_ || pause_until_ms_ != 0) {
            engine_->prepare_rerun(0);
            emit next_wave_started();
        }
        ran_ = true;
        engine_->start(QThread::InheritPriority);
        return true;
    }
    // The last wave: every device of no gated wave, and those of the gated waves not reached.
    std::vector<uint32_t> gated;
    for (const std::vector<uint32_t>& w : waves_)
        gated.insert(gated.end(), w.begin(), w.end());
    const Pilot_followup rest = after_pilot(*run_config_, gated, true, QString());
    rest_ = uploadable(rest.rest);
    if (rest_.empty())
        return false;
    wave_number_ = wave_count_;
    pilot_phase_ = false;
    engine_->set_schedule(retry_.period_s, retry_.tries);
    engine_->set_selection(&rest_);
    if (ran_ || pause_until_ms_ != 0) {
        engine_->prepare_rerun(rest.rejoining);
        emit rest_started();
    }
    ran_ = true;
    engine_->start(QThread::InheritPriority);
    return true;
}

std::vector<uint32_t> Campaign_run::members_so_far() const {
    std::vector<uint32_t> members;
    for (size_t k = 0; k < ran_upto_ && k < waves_.size(); ++k)
        members.insert(members.end(), waves_[k].begin(), waves_[k].end());
    return members;
}

void Campaign_run::end_before(const QString& not_started) {
    after_pilot(*run_config_, members_so_far(), false, not_started);
}

std::vector<uint32_t> Campaign_run::uploadable(std::vector<uint32_t> devices) const {
    if (!verification_)
        return devices;
    // A tracker that took the file in an earlier run is not sent it again; the order stays.
    std::vector<uint8_t> takes(run_config_->devices().size(), 0);
    for (const uint32_t i : to_upload_)
        takes[i] = 1;
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&takes](uint32_t i) { return !takes[i]; }),
                  devices.end());
    return devices;
}

void Campaign_run::resume_verification() {
    to_upload_.clear();
    const Journal_contents* contents = nullptr;
    if (journal_plan_.mode == Campaign_journal::Mode::resume_file)
        contents = &resumed_;
    else if (folder_contents_)
        contents = &*folder_contents_;
    const auto& devices = run_config_->devices();
    for (uint32_t i = 0; i < uint32_t(devices.size()); ++i) {
        const Device& d = devices[i];
        const Server& s = run_config_->servers()[d.server];
        if (contents) {
            const auto it = contents->outcomes.constFind(journal_device_key(s.address, s.port, d.imei));
            if (it != contents->outcomes.constEnd() && it->what == Outcome::awaiting) {
                verification_->add_awaiting(i, it->ms);
                continue;
            }
        }
        to_upload_.push_back(i);
    }
}

void Campaign_run::cancel() {
    if (pause_timer_.isActive()) {
        // Between two waves: the devices not run yet are not started.
        pause_timer_.stop();
        engine_->user_cancel();
        end_before(Engine::cancelled_text());
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    if (engine_)
        engine_->user_cancel();
    if (verification_)
        verification_->cancel();
}

void Campaign_run::on_engine_finished() {
    if (finished_ || engine_->isRunning())
        return;
    engine_->wait();
    // The outcomes reach the device records (and every view of them) here, in one reset.
    engine_->apply_outcomes();
    verify_wave();
}

void Campaign_run::verify_wave() {
    if (verification_ && engine_->result() && !verification_->is_cancelled()) {
        verification_->mark_awaiting();
        if (verification_->awaiting() > 0) {
            emit verification_started();
            verification_->start(); // wave_done() when it has ended
            return;
        }
    }
    wave_done();
}

void Campaign_run::wave_done() {
    if (finished_)
        return;
    emit wave_finished();
    if (pilot_phase_) {
        pilot_phase_ = false;
        if (engine_->result() && !(verification_ && verification_->is_cancelled()) && after_pilot_wave())
            return; // the rest of the campaign runs
    }
    finish();
}

bool Campaign_run::after_pilot_wave() {
    const bool in_waves = wave_count_ > 0;
    Pilot_verdict verdict = judge_pilot(*run_config_, waves_[wave_],
                                        in_waves ? wave_plan_.max_refused : safety_.pilot_max_refused);
    if (in_waves) {
        verdict.wave = wave_number_;
        verdict.waves = wave_count_;
    }
    last_verdict_ = verdict;
    const bool cancelled = engine_->is_cancelled();
    const bool go_on = questions_.continue_after_pilot(verdict, cancelled) && !engine_->is_cancelled();
    if (in_waves && journal_)
        journal_->wave_end(wave_number_, wave_count_, go_on, now_ms());
    if (!go_on) {
        QString not_started = not_started_after_pilot(*engine_, verdict.passed);
        if (in_waves && not_started == pilot_failed_text())
            not_started = wave_failed_text(wave_number_);
        end_before(not_started);
        stopped_after_pilot_ = !engine_->is_cancelled();
        return false;
    }
    const size_t next = next_wave(wave_ + 1);
    if (in_waves && wave_plan_.pause_s > 0) {
        pause_then(now_ms() + wave_plan_.pause_s * 1000, next);
        return true;
    }
    return launch(next);
}

void Campaign_run::finish() {
    outcome_.cancelled = engine_->is_cancelled() || (verification_ && verification_->is_cancelled());
    outcome_.error = engine_->result().error();
    outcome_.stop_reason = engine_->stop_reason();
    outcome_.stopped_after_pilot = stopped_after_pilot_;
    outcome_.counts = Run_counts::of(*run_config_);
    // An engine that could not run did not do its work: its journal ends as a cancelled run's.
    outcome_.end = journal_end(outcome_.cancelled || !outcome_.error.isEmpty(), outcome_.stopped());
    if (journal_) {
        journal_->finish(outcome_.end);
        outcome_.journal_error = journal_->error();
    }
    if (fleet_run_) {
        static const char* const states[] = {"finished", "cancelled", "stopped"};
        fleet_run_->finish(QLatin1String(states[int(outcome_.end)]));
        Fleet_record::current()->flush();
        tell_fleet_faults();
        fleet_faults_->stop();
    }
    finished_ = true;
    emit finished();
}

void Campaign_run::start_fleet_record() {
    Fleet_record* fleet = Fleet_record::current();
    if (!fleet)
        return;
    Fleet_run_identity id;
    if (!journal_ || !fleet_identity_of_journal(journal_->path(), id)) {
        // A run without a journal is known by a key of its own: no journal will be imported for it.
        const QString upload_file = campaign_ && campaign_->is_upload() ? campaign_->file : QString();
        const Journal_identity j = journal_identity(action_, config_, upload_file);
        id.operation = j.operation;
        id.file_name = j.file_name;
        id.file_size = j.file_size;
        id.file_crc = j.file_crc;
        id.device_file = j.device_file;
        id.fingerprint = j.fingerprint;
        id.shard = journal_plan_.shard;
        id.devices = j.devices;
        id.started_ms = QDateTime::currentMSecsSinceEpoch();
        id.key = QStringLiteral("run ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    Fleet_sensors sensors;
    bool model_first = false;
    if (const Action_gather* gather = action_.as_collection()) {
        sensors = fleet_sensors(gather->params);
    } else if (campaign_ && campaign_->is_upload() && campaign_->upload_check.reads()) {
        // The upload's reads, in the order it made them: the model, then the version.
        const Upload_check& check = campaign_->upload_check;
        int next = 0;
        model_first = check.reads_model();
        if (check.reads_model())
            sensors.model = next++;
        if (check.reads_version())
            sensors.version = next++;
        sensors.every_outcome = true;
    }
    fleet_run_ = fleet->begin_run(*run_config_, id, sensors);
    if (model_first && verify_.enabled) {
        // A verification's outcome carries the version it read alone: in the upload's order it
        // comes after a model not read again.
        fleet_layout_ = std::make_unique<Verified_layout>(*fleet_run_);
        sinks_.add(fleet_layout_.get());
    } else {
        sinks_.add(fleet_run_.get());
    }
    fleet_faults_ = new QTimer(this);
    connect(fleet_faults_, &QTimer::timeout, this, &Campaign_run::tell_fleet_faults);
    fleet_faults_->start(1000);
    tell_fleet_faults(); // a file that could not be opened
}

void Campaign_run::tell_fleet_faults() {
    Fleet_record* fleet = Fleet_record::current();
    if (!fleet)
        return;
    const QStringList faults = fleet->take_messages();
    if (faults.isEmpty())
        return;
    QString text = faults.join(QLatin1Char('\n'));
    // Only a run that had its record started can have it completed from its journal.
    if (fleet->fault().isEmpty() && fleet_run_ && !fleet_run_->complete())
        text +=
            QLatin1Char(' ') +
            (journal_ ? QCoreApplication::translate("fleet", "Работа продолжается; её запись в базе парка "
                                                             "дополните командой «zelvo_tq_cli fleet "
                                                             "import %1».")
                            .arg(journal_->path())
                      : QCoreApplication::translate("fleet", "Работа продолжается; у неё нет журнала, и её "
                                                             "исходы в базе парка останутся неполными."));
    questions_.error(text);
}

void Campaign_run::merge_journal(Config& config) const {
    if (journal_plan_.mode != Campaign_journal::Mode::resume_file || !remaining_)
        return;
    auto& devices = config.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = devices[i];
        const Server& s = config.servers()[d.server];
        const auto it = resumed_.outcomes.constFind(journal_device_key(s.address, s.port, d.imei));
        if (it == resumed_.outcomes.constEnd() ||
            (it->what != Outcome::succeeded && it->what != Outcome::skipped))
            continue;
        if (it->what == Outcome::succeeded)
            d.flags |= Device::succeeded;
        d.outcome = it->what;
        d.error = it->text;
        d.values = it->values;
    }
    // The devices run now, found by their server and IMEI.
    QHash<QString, size_t> position;
    for (size_t i = 0; i < devices.size(); ++i) {
        const Server& s = config.servers()[devices[i].server];
        position.insert(journal_device_key(s.address, s.port, devices[i].imei), i);
    }
    for (const Device& from : remaining_->devices()) {
        const Server& s = remaining_->servers()[from.server];
        const auto it = position.constFind(journal_device_key(s.address, s.port, from.imei));
        if (it == position.constEnd())
            continue;
        Device& d = devices[*it];
        d.flags = uint8_t((d.flags & ~Device::succeeded) | (from.flags & Device::succeeded));
        d.outcome = from.outcome;
        d.error = from.error;
        d.values = from.values;
    }
}
