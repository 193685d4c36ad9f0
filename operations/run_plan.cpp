/*
 * Describes every key a plan file may hold, each with its JSON type, command-line option and text
 * check, in one table. read() turns a JSON object into (key, text) pairs kept in the table's
 * order. It rejects unknown keys, wrong types and failed checks with an Err that names the plan
 * and the key. set() keeps that order as values change, and to_json() writes the pairs back one
 * key a line, with number keys as JSON numbers again.
 */
#include "operations/run_plan.h"

#include "app/duration.h"
#include "app/err.h"
#include "app/file_read.h"
#include "app/output_file.h"
#include "app/time_text.h"
#include "operations/action.h"
#include "operations/campaign_safety.h"
#include "operations/operation_table.h"
#include "operations/run_pace.h"
#include "operations/time_window.h"
#include "operations/verification.h"
#include "operations/waves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <bitset>
#include <cmath>

namespace {

// The texts passed in are marked with QT_TRANSLATE_NOOP in the "plan" context, so they are listed
// for translation and translated here when the call runs.
QString tr_plan(const char* text) {
    return QCoreApplication::translate("plan", text);
}

// Good, or why not.
Err_or<void> good_if(bool good, const QString& why) {
    return good ? Err_or<void>() : Err_or<void>::failure(why);
}

// toLongLong fails on anything but a whole number, so "1.5", "10m" and an empty text are all
// rejected. Both bounds are inclusive.
Err_or<void> bad_number(qint64 lo, qint64 hi, const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok && n >= lo && n <= hi)
        return {};
    return Err_or<void>::failure(
        tr_plan(QT_TRANSLATE_NOOP("plan", "нужно целое число от %1 до %2")).arg(lo).arg(hi));
}

// Fixes the bounds at compile time, so each range becomes a plain function that fits Key::check.
template <qint64 lo, qint64 hi>
Err_or<void> number_in(const QString& text) {
    return bad_number(lo, hi, text);
}

Err_or<void> any_text(const QString&) {
    return {};
}

Err_or<void> version_check(const QString& text) {
    return good_if(text == QLatin1String("1"), tr_plan(QT_TRANSLATE_NOOP("plan", "поддерживается только 1")));
}

Err_or<void> operation_check(const QString& text) {
    return good_if(operation_by_cli_key(text), tr_plan(QT_TRANSLATE_NOOP("plan", "неизвестная операция")));
}

// The error text is used only when the parse failed, because good_if ignores `why` when the value
// is good.
Err_or<void> amount_check(const QString& text) {
    const auto a = Campaign_safety::parse_amount(text);
    return good_if(bool(a), a.error());
}

Err_or<void> percent_check(const QString& text) {
    const auto p = Campaign_safety::parse_percent(text, tr_plan(QT_TRANSLATE_NOOP("plan", "Доля")), 0, 100);
    return good_if(bool(p), p.error());
}

Err_or<void> stop_percent_check(const QString& text) {
    const auto p = Campaign_safety::parse_percent(text, Campaign_safety::stop_share_name(), 0, 99);
    return good_if(bool(p), p.error());
}

Err_or<void> sizes_check(const QString& text) {
    const auto s = Wave_plan::parse_sizes(text);
    return good_if(bool(s), s.error());
}

Err_or<void> ramp_check(const QString& text) {
    return good_if(Rate_ramp::parse(text).has_value(),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужно START,FACTOR,EVERY (например, 600,2,200)")));
}

Err_or<void> date_time_check(const QString& text) {
    return good_if(parse_local_date_time(text).has_value(),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужны местные дата и время "
                                                     "\"YYYY-MM-DD HH:MM\"")));
}

Err_or<void> window_check(const QString& text) {
    return good_if(Daily_window::parse(text).has_value(),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужно HH:MM-HH:MM (например, 22:00-06:00)")));
}

Err_or<void> yes_no_check(const QString& text) {
    return good_if(text == QLatin1String("yes") || text == QLatin1String("no"),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужно yes или no")));
}

Err_or<void> duration_check(const QString& text) {
    return good_if(parse_duration(text).has_value(),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужно число с единицей s, m или h "
                                                     "(например, 90s, 15m, 2h)")));
}

Err_or<void> version_text_check(const QString& text) {
    return good_if(!text.isEmpty(), tr_plan(QT_TRANSLATE_NOOP("plan", "нужна версия")));
}

// The parsed set is thrown away; only whether the text parses matters here.
Err_or<void> models_check(const QString& text) {
    std::bitset<256> models;
    return good_if(Upload_check::parse_models(text, models),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужны коды моделей от 0 до 255 через запятую")));
}

Err_or<void> verify_duration_check(const QString& text) {
    int64_t ms = 0;
    return good_if(Verify_settings::parse_duration(text, ms),
                   tr_plan(QT_TRANSLATE_NOOP("plan", "нужно целое число с единицей s, m или h "
                                                     "(например, 90s, 2m, 1h)")));
}

Err plan_error(const QString& path, const QString& key, const QString& why) {
    return Err(tr_plan(QT_TRANSLATE_NOOP("plan", "План «%1»: неверное значение ключа «%2»: %3"))
                   .arg(path, key, why));
}

} // namespace

// `number` is true for the keys that a plan file holds as JSON whole numbers. The option is empty
// for version, operation and file, which have no option of their own.
const QVector<Run_plan::Key>& Run_plan::keys() {
    // One row per key: adding a setting to the plan file is adding its row.
    static const QVector<Key> table{
        {"version", true, "", version_check},
        {"operation", false, "", operation_check},
        {"file", false, "", any_text},
        {"device_name", false, "device-name", any_text},
        {"target_version", false, "target-version", version_text_check},
        {"models", false, "models", models_check},
        {"verify", false, "verify", yes_no_check},
        {"verify_after", false, "verify-after", verify_duration_check},
        {"verify_within", false, "verify-within", verify_duration_check},
        {"retry_minutes", true, "retry-minutes", number_in<1, 60>},
        {"retry_hours", true, "retry-hours", number_in<1, 60>},
        {"attempts", true, "attempts", number_in<1, 10>},
        {"simultaneously", true, "simultaneously", number_in<1, 65535>},
        {"pilot", false, "pilot", amount_check},
        {"pilot_max_refused", false, "pilot-max-refused", percent_check},
        {"stop_when_refused", false, "stop-when-refused", stop_percent_check},
        {"stop_after", true, "after", number_in<1, Campaign_safety::max_devices>},
        {"max_per_minute", true, "max-per-minute", number_in<1, Campaign_safety::max_rate>},
        {"waves", false, "waves", sizes_check},
        {"wave_max_refused", false, "wave-max-refused", percent_check},
        {"wave_pause", false, "wave-pause", duration_check},
        {"seed", true, "seed", number_in<0, 0xffffffffLL>},
        {"ramp", false, "ramp", ramp_check},
        {"start_at", false, "start-at", date_time_check},
        {"window", false, "window", window_check},
        {"end_at", false, "end-at", date_time_check},
        {"retry_refused", false, "retry-refused", yes_no_check},
        {"max_attempts", true, "max-attempts", number_in<1, Run_pace::max_attempts_limit>},
    };
    return table;
}

// The `*k.option` test skips keys with an empty option, so an empty option text never matches
// version, operation or file.
const Run_plan::Key* Run_plan::key_of_option(const QString& option) {
    for (const Key& k : keys())
        if (*k.option && option == QLatin1String(k.option))
            return &k;
    return nullptr;
}

// A linear scan over at most one pair per key. An absent key gives a null QString, which cannot be
// told apart from a stored empty value here.
QString Run_plan::value(const QString& key) const {
    for (const auto& kv : values_)
        if (kv.first == key)
            return kv.second;
    return {};
}

bool Run_plan::has(const QString& key) const {
    for (const auto& kv : values_)
        if (kv.first == key)
            return true;
    return false;
}

// Rebuilds the list by walking keys(), so the pairs stay in table order wherever the key falls. An
// empty value drops the key. A name not in keys() is never stored, and the other pairs stay as
// they were.
void Run_plan::set(const QString& key, const QString& value) {
    QVector<std::pair<QString, QString>> next;
    for (const Key& k : keys()) {
        const QString name = QLatin1String(k.key);
        if (name == key) {
            if (!value.isEmpty())
                next.push_back({name, value});
        } else if (has(name)) {
            next.push_back({name, this->value(name)});
        }
    }
    values_ = next;
}

// Makes two passes. The first rejects any key outside the table before any value is checked. The
// second walks the table, so values_ follows keys() order whatever the order in the file.
Run_plan Run_plan::read(const QString& path) {
    QByteArray bytes;
    read_required_text_file(path, bytes);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Err(tr_plan(QT_TRANSLATE_NOOP("plan", "План «%1» не читается: это не объект JSON.")).arg(path));
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const Key& k : keys())
            known = known || it.key() == QLatin1String(k.key);
        if (!known)
            throw Err(
                tr_plan(QT_TRANSLATE_NOOP("plan", "План «%1»: неизвестный ключ «%2».")).arg(path, it.key()));
    }
    Run_plan plan;
    for (const Key& k : keys()) {
        const QString name = QLatin1String(k.key);
        const QJsonValue v = o.value(name);
        if (v.isUndefined())
            continue;
        QString text;
        if (k.number) {
            const double d = v.toDouble();
            // Rejects a non-number, a fraction (2.5) or a magnitude above 1e15, within which a
            // double holds every whole number exactly. So 4711 becomes "4711", while the string
            // "4711" for a number key fails the type test.
            if (!v.isDouble() || d != std::floor(d) || std::fabs(d) > 1e15)
                throw plan_error(path, name, tr_plan(QT_TRANSLATE_NOOP("plan", "нужно целое число")));
            text = QString::number(qint64(d));
        } else {
            if (!v.isString())
                throw plan_error(path, name, tr_plan(QT_TRANSLATE_NOOP("plan", "нужна строка")));
            text = v.toString();
        }
        // The check sees the same text that the command-line option would carry, so a plan and a
        // command line are held to the same rule.
        const Err_or<void> good = k.check(text);
        if (!good)
            throw plan_error(path, name, good.error());
        // Resolved after the check, against the plan's own folder. For example, a plan at
        // /srv/plans/a.json with file "fw.bin" stores /srv/plans/fw.bin.
        if (name == QLatin1String("file") && QFileInfo(text).isRelative())
            text = QFileInfo(path).dir().filePath(text);
        plan.values_.push_back({name, text});
    }
    return plan;
}

QByteArray Run_plan::to_json() const {
    // Written in the order of keys(), one key a line, for a person to read and compare.
    QByteArray out = "{\n";
    bool first = true;
    for (const auto& kv : values_) {
        // A pair whose key is not in the table is written as a string.
        const Key* key = nullptr;
        for (const Key& k : keys())
            if (kv.first == QLatin1String(k.key))
                key = &k;
        if (!first)
            out += ",\n";
        first = false;
        out +=
            "  " + QJsonDocument(QJsonObject{{kv.first, key && key->number ? QJsonValue(kv.second.toDouble())
                                                                           : QJsonValue(kv.second)}})
                       .toJson(QJsonDocument::Compact)
                       .mid(1)
                       .chopped(1);
    }
    out += "\n}\n";
    return out;
}

void Run_plan::write(const QString& path) const {
    // A null result means the write succeeded; otherwise it is the reason shown in the error.
    const QString failed = write_output_file(path, to_json());
    if (!failed.isNull())
        throw Err(tr_plan(QT_TRANSLATE_NOOP("plan", "Не удалось записать план «%1»: %2.")).arg(path, failed));
}
