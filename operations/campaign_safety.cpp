/*
 * Turns the campaign safety settings typed by a person into checked values, and applies them
 * around an operation's runs. parse_amount and parse_percent read single fields, and validate
 * checks the whole set with one set of messages. choose_pilot picks device indices per server.
 * After the pilot runs, judge_pilot reads the outcomes back from the device records through
 * gate_class, and after_pilot either lists the devices for the next run or marks the rest
 * cancelled. Stop_rule receives each outcome as an Outcome_sink and tells its engine to stop once
 * the refused share passes its threshold.
 */
#include "operations/campaign_safety.h"
#include "operations/failure_breakdown.h"

#include "config/config.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Every message of the settings is looked up in the "Campaign" context at run time. The
// QT_TRANSLATE_NOOP markers around the literals only let the translation tools find them.
QString tr_c(const char* text) {
    return QCoreApplication::translate("Campaign", text);
}

// A share in percent for a person: whole numbers as they are, others with one decimal.
QString percent_number(double percent) {
    // Rounds to one decimal before the whole-number test. So 33.333 prints as "33.3", and 49.96
    // becomes 50.0 and prints as "50".
    const double rounded = std::round(percent * 10) / 10;
    if (rounded == std::floor(rounded))
        return QString::number(int64_t(rounded));
    return QString::number(rounded, 'f', 1);
}

// Shared by parse_amount and validate, so a bad pilot size gives the same reason from either path.
QString pilot_size_text() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign",
                                  "Размер пилотной волны: укажите число устройств от 1 до 999999 или долю от "
                                  "1% до 100% (например, 50 или 5%)."));
}

QString percent_range_text(const QString& what, int lo, int hi) {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "%1: укажите долю в процентах от %2% до %3% (например, 10%)."))
        .arg(what)
        .arg(lo)
        .arg(hi);
}

} // namespace

QString Campaign_safety::pilot_max_refused_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Допустимая доля отказов в пилотной волне"));
}

QString Campaign_safety::stop_share_name() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Доля отказов для аварийной остановки"));
}

QString Campaign_safety::stop_after_text() {
    return tr_c(QT_TRANSLATE_NOOP(
        "Campaign",
        "Аварийной остановке нужно число устройств, после которого она действует: от 1 до 999999."));
}

QString Campaign_safety::rate_text() {
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Темп запуска: от 1 до 60000 устройств в минуту."));
}

// An unset amount or a total of 0 or less gives 0, and the result never exceeds total. A share is
// rounded up by adding 99 before dividing: 5% of 30 is (150+99)/100 = 2, and 1% of 10 is
// (10+99)/100 = 1.
int64_t Campaign_safety::Amount::of(int64_t total) const {
    if (!is_set() || total <= 0)
        return 0;
    if (!percent)
        return std::min(value, total);
    return std::min(total, (total * value + 99) / 100);
}

// Gives the form parse_amount reads back: value 5 with percent gives "5%", and parse_amount("5%")
// returns the same Amount.
QString Campaign_safety::Amount::text() const {
    if (!is_set())
        return {};
    return percent ? QString::number(value) + QLatin1Char('%') : QString::number(value);
}

// Both sides of the '%' are trimmed, so " 5 %" is read as 5 percent. A share must be 1 to 100 and
// a count 1 to max_devices. Zero, negative and non-numeric text fail, so every Amount returned
// here has is_set() true.
Err_or<Campaign_safety::Amount> Campaign_safety::parse_amount(const QString& text) {
    QString t = text.trimmed();
    const bool percent = t.endsWith(QLatin1Char('%'));
    if (percent)
        t.chop(1);
    bool ok = false;
    const qlonglong n = t.trimmed().toLongLong(&ok);
    if (!ok || n < 1 || n > (percent ? 100 : max_devices))
        return Err_or<Amount>::failure(pilot_size_text());
    Amount out;
    out.value = n;
    out.percent = percent;
    return out;
}

// The '%' is optional, so "10" and "10%" both give 10. The bounds lo and hi are inclusive and come
// from the caller, as does the field name used in the message.
Err_or<int> Campaign_safety::parse_percent(const QString& text, const QString& what, int lo, int hi) {
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (!ok || n < lo || n > hi)
        return Err_or<int>::failure(percent_range_text(what, lo, hi));
    return n;
}

// The checks run in a fixed order and only the first failure's message is returned. The pilot's
// size is range-checked only when it is set.
Err_or<void> Campaign_safety::validate() const {
    if (pilot.is_set() && pilot.value > (pilot.percent ? 100 : max_devices))
        return Err_or<void>::failure(pilot_size_text());
    if (pilot_max_refused < 0 || pilot_max_refused > 100)
        return Err_or<void>::failure(percent_range_text(pilot_max_refused_name(), 0, 100));
    // An explicitly given refusal share has no meaning without a pilot wave, so it is refused
    // rather than silently ignored.
    if (pilot_max_refused_set && !pilot.is_set())
        return Err_or<void>::failure(tr_c(QT_TRANSLATE_NOOP(
            "Campaign", "Допустимая доля отказов задаётся только вместе с размером пилотной волны.")));
    // The stop share tops out at 99. Stop_rule fires only when the refused share is strictly above
    // it, and no share is above 100.
    if (stop_when_refused > 99)
        return Err_or<void>::failure(percent_range_text(stop_share_name(), 0, 99));
    if (stop_enabled() && (stop_after < 1 || stop_after > max_devices))
        return Err_or<void>::failure(stop_after_text());
    // A stop_after without an enabled stop would be ignored, so it is refused instead.
    if (!stop_enabled() && stop_after != 0)
        return Err_or<void>::failure(tr_c(QT_TRANSLATE_NOOP(
            "Campaign",
            "Число устройств «после» задаётся только вместе с долей отказов для аварийной остановки.")));
    // A rate of 0 passes here and means no limit.
    if (max_per_minute < 0 || max_per_minute > max_rate)
        return Err_or<void>::failure(rate_text());
    return {};
}

// Servers get quotas in proportion to their device counts, each rounded up and capped at the
// server's own count. With servers of 6 and 4 devices, size 3 and total 10, the quotas are
// ceil(18/10) = 2 and ceil(12/10) = 2. The pilot then holds 4 devices, more than size, because of
// the rounding. Devices whose server index is outside config.servers() are never chosen.
std::vector<uint32_t> choose_pilot(const Config& config, int64_t size) {
    const auto& devices = config.devices();
    const int64_t total = int64_t(devices.size());
    std::vector<uint32_t> chosen;
    // A size of 0 or less, or an empty device table, gives an empty pilot.
    if (size <= 0 || total == 0)
        return chosen;
    std::vector<int64_t> per_server(config.servers().size(), 0);
    for (const Device& d : devices)
        if (d.server < per_server.size())
            ++per_server[d.server];
    // Each server's share rounded up: every server with devices is in the pilot.
    std::vector<int64_t> quota(per_server.size(), 0);
    for (size_t s = 0; s < per_server.size(); ++s)
        quota[s] =
            per_server[s] == 0 ? 0 : std::min(per_server[s], (per_server[s] * size + total - 1) / total);
    // Walking the table in order takes each server's first devices and leaves the indices
    // ascending.
    for (size_t i = 0; i < devices.size(); ++i) {
        const uint16_t s = devices[i].server;
        if (s < quota.size() && quota[s] > 0) {
            --quota[s];
            chosen.push_back(uint32_t(i));
        }
    }
    return chosen;
}

QString pilot_failed_text() {
    return QCoreApplication::translate("proto", "не начато: пилотная волна не прошла");
}

QString stopped_text(double percent) {
    return QCoreApplication::translate("proto", "остановлено: %1 % отказов").arg(percent_number(percent));
}

// failed() counts the unverified with the refused. For example, 3 succeeded, 1 refused and 1
// unverified give 2/5 = 40. With nothing reached the result is 0 rather than a division by zero.
double Pilot_verdict::refused_percent() const {
    return reached() == 0 ? 0.0 : 100.0 * failed() / reached();
}

// The succeeded flag is tested before the outcome, so a flagged device counts as succeeded
// whatever its outcome field holds. Every outcome not listed falls to not_reached.
Gate_class gate_class(const Device& d) {
    if (d.flags & Device::succeeded)
        return Gate_class::succeeded;
    switch (d.outcome) {
    case Outcome::refused:
        return Gate_class::refused;
    case Outcome::unverified:
        return Gate_class::unverified;
    case Outcome::skipped:
        return Gate_class::skipped;
    case Outcome::cancelled:
        return Gate_class::cancelled;
    default:
        return Gate_class::not_reached;
    }
}

// Each index in pilot must be valid for config.devices(); it is used without a check.
Pilot_verdict judge_pilot(const Config& config, const std::vector<uint32_t>& pilot, int max_refused_percent) {
    Pilot_verdict v;
    v.chosen = int(pilot.size());
    v.max_refused_percent = max_refused_percent;
    for (uint32_t i : pilot) {
        switch (gate_class(config.devices()[i])) {
        case Gate_class::succeeded:
            ++v.succeeded;
            break;
        case Gate_class::refused:
            ++v.refused;
            break;
        case Gate_class::unverified:
            ++v.unverified;
            break;
        case Gate_class::skipped:
            ++v.skipped; // done without the file: neither reached for the gate nor a failure
            break;
        case Gate_class::cancelled:
            ++v.cancelled;
            break;
        case Gate_class::not_reached:
            ++v.not_reached;
            break;
        }
    }
    // A pilot that reached no device proves nothing: the campaign does not go on by itself.
    // Compared in integers: refused / reached <= max / 100.
    v.passed = v.reached() > 0 && v.cancelled == 0 &&
               int64_t(v.failed()) * 100 <= int64_t(max_refused_percent) * v.reached();
    // The failure groups are counted over the pilot's indices only, not the whole table.
    v.failures = Failure_breakdown(config, &pilot).most_frequent();
    return v;
}

QString Pilot_verdict::figures_text() const {
    // The unverified count as refusals in the share (only a verified upload has them); the
    // skipped are in the wave but in none of its figures.
    QString unverified_line =
        unverified == 0
            ? QString()
            : QLatin1Char('\n') + tr_c(QT_TRANSLATE_NOOP("Campaign", "Не подтверждено (считается в "
                                                                     "доле отказов): %1."))
                                      .arg(unverified);
    if (skipped > 0)
        unverified_line += QLatin1Char('\n') + tr_c(QT_TRANSLATE_NOOP("Campaign", "Пропущено (файл не "
                                                                                  "посылался, не считается "
                                                                                  "в доле): %1."))
                                                   .arg(skipped);
    // A positive wave number selects the "wave N of M" wording; 0 is the single pilot wave.
    if (wave > 0)
        return tr_c(QT_TRANSLATE_NOOP(
                        "Campaign",
                        "Волна %1 из %2: устройств %3, успешно %4, отказов %5, нет связи %6, отменено %7.\n"
                        "Доля отказов среди достигнутых устройств: %8% (допустимо не более %9%)."))
                   .arg(wave)
                   .arg(waves)
                   .arg(chosen)
                   .arg(succeeded)
                   .arg(refused)
                   .arg(not_reached)
                   .arg(cancelled)
                   .arg(percent_number(refused_percent()))
                   .arg(max_refused_percent) +
               unverified_line;
    return tr_c(QT_TRANSLATE_NOOP(
                    "Campaign",
                    "Пилотная волна: устройств %1, успешно %2, отказов %3, нет связи %4, отменено %5.\n"
                    "Доля отказов среди достигнутых устройств: %6% (допустимо не более %7%)."))
               .arg(chosen)
               .arg(succeeded)
               .arg(refused)
               .arg(not_reached)
               .arg(cancelled)
               .arg(percent_number(refused_percent()))
               .arg(max_refused_percent) +
           unverified_line;
}

// The reasons are tested in a fixed order: passed, nothing reached, cancelled, then share too
// high. So a wave that was both cancelled and over its share is reported as cancelled.
QString Pilot_verdict::verdict_text() const {
    if (wave > 0) {
        if (passed)
            return tr_c(QT_TRANSLATE_NOOP("Campaign", "Волна %1 прошла: можно продолжать кампанию."))
                .arg(wave);
        if (reached() == 0)
            return tr_c(QT_TRANSLATE_NOOP("Campaign",
                                          "Волна %1 не прошла: ни одно устройство волны не было достигнуто."))
                .arg(wave);
        if (cancelled > 0)
            return tr_c(QT_TRANSLATE_NOOP("Campaign", "Волна %1 не прошла: она была прервана.")).arg(wave);
        return tr_c(QT_TRANSLATE_NOOP("Campaign", "Волна %1 не прошла: доля отказов выше допустимой."))
            .arg(wave);
    }
    if (passed)
        return tr_c(QT_TRANSLATE_NOOP("Campaign", "Пилотная волна прошла: можно продолжать кампанию."));
    if (reached() == 0)
        return tr_c(QT_TRANSLATE_NOOP(
            "Campaign", "Пилотная волна не прошла: ни одно устройство пилотной волны не было достигнуто."));
    if (cancelled > 0)
        return tr_c(QT_TRANSLATE_NOOP("Campaign", "Пилотная волна не прошла: она была прервана."));
    return tr_c(QT_TRANSLATE_NOOP("Campaign", "Пилотная волна не прошла: доля отказов выше допустимой."));
}

// Gives one line per failure group, with its count right-aligned in 6 characters, then the outcome
// name and reason. With no failures the text is empty.
QString Pilot_verdict::breakdown_text() const {
    QString text;
    for (const Failure_group& g : failures)
        text += QStringLiteral("%1  %2: %3\n").arg(g.count, 6).arg(outcome_name(g.what), g.reason);
    return text;
}

// The order of the checks sets the priority: an engine stop reason wins, then a cancel or a passed
// pilot, then the failed pilot. A passed pilot that still ends the campaign can only mean the
// operator chose to stop, so it gets the cancel text.
QString not_started_after_pilot(const Engine& engine, bool passed) {
    if (!engine.stop_reason().isEmpty())
        return engine.stop_reason();
    if (engine.is_cancelled() || passed)
        return Engine::cancelled_text(); // the user's cancel, or the operator's choice to stop
    return pilot_failed_text();
}

// Each pilot index must be smaller than the device count; it is written into in_pilot unchecked.
// When go_on is false, every device outside the pilot loses its succeeded flag and is recorded as
// cancelled with not_started as its error.
Pilot_followup after_pilot(Config& config, const std::vector<uint32_t>& pilot, bool go_on,
                           const QString& not_started) {
    Pilot_followup next;
    std::vector<uint8_t> in_pilot(config.devices().size(), 0);
    for (uint32_t i : pilot)
        in_pilot[i] = 1;
    for (uint32_t i = 0; i < uint32_t(config.devices().size()); ++i) {
        Device& d = config.devices()[i];
        if (!in_pilot[i]) {
            next.rest.push_back(i);
            if (!go_on) {
                d.flags &= uint8_t(~Device::succeeded);
                d.outcome = Outcome::cancelled;
                d.error = not_started;
            }
        } else if (!(d.flags & Device::succeeded) && d.outcome == Outcome::not_reached) {
            next.rest.push_back(i); // not reached in the pilot: it goes with the rest
            ++next.rejoining;
        }
    }
    // The list is cleared only after the loop, so the devices outside the pilot are still marked
    // cancelled.
    if (!go_on)
        next.rest.clear();
    return next;
}

// After firing, the rule ignores every further outcome. Only gate failures and successes are
// counted; any other outcome, such as skipped, leaves the share untouched.
void Stop_rule::outcome(uint32_t, Outcome what, const QString&, const Collected_values&) {
    if (fired_)
        return;
    if (is_gate_failure(what))
        ++refused_;
    else if (what == Outcome::succeeded)
        ++succeeded_;
    else
        return;
    const int64_t done = refused_ + succeeded_;
    // No stop happens until `after` devices are done, and it needs a strictly greater share. With
    // percent 20 and after 10, ten done with 2 refused gives 200 <= 200 and no stop. Ten done with
    // 3 refused gives 300 > 200 and fires, reporting 30 %.
    if (done < after_ || refused_ * 100 <= int64_t(percent_) * done)
        return;
    // fired_ is set even when no engine is attached, so the rule fires only once per campaign.
    fired_ = true;
    if (engine_)
        engine_->stop(stopped_text(100.0 * double(refused_) / double(done)));
}
