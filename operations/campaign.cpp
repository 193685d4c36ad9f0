/*
 * Holds the rules of a campaign: check() tests its settings one by one and returns the first
 * message broken, so later rules may assume the earlier ones hold. retry() turns the user's
 * schedule into the engine's period and tries, and Campaign_shard picks a device's slice from a
 * hash of its server and IMEI, so a slice is the same on any machine and in any device order. For
 * an upload, read_file() fills the buffer and device_file_name() gives the name on the device.
 * make_action() then builds the action, which holds references to this campaign's sensors and
 * upload buffer.
 */
#include "operations/campaign.h"

#include "app/err.h"
#include "app/file_read.h"
#include "app/prompts.h"
#include "app/validators.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

QString range_message(const QString& name, int low, int high) {
    return QCoreApplication::translate("campaign", "Параметр %1 принимает число от %2 до %3.")
        .arg(name)
        .arg(low)
        .arg(high);
}

Err_or<void> fail(const QString& message) {
    return Err_or<void>::failure(message);
}

// An unset value is never outside, so only the settings given are range-checked; for example 0
// against 1...60 is outside.
bool outside(const std::optional<int>& value, int low, int high) {
    return value && (*value < low || *value > high);
}

// The largest N accepted for a K/N shard.
constexpr int max_shards = 999999;

QString command_no_tooltip() {
    return QCoreApplication::translate("ActionsForm",
                                       "Если вы нажмёте эту кнопку, команда устройствам не будет послана, и\n"
                                       "вы вернётесь в окно для выбора команды.");
}

// FNV-1a over the bytes, then the finaliser of splitmix64 so that the low bits (the slice)
// depend on every byte.
uint64_t stable_hash(const QByteArray& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

} // namespace

// Minutes take precedence here only because check() refuses both being set. Examples: 5 minutes
// gives {300, 1}; 2 hours without attempts gives {7200, 1}; nothing set gives {0, 0}, a single
// pass.
Retry_schedule Campaign_schedule::retry() const {
    if (minutes)
        return {*minutes * 60, 1};
    if (hours)
        return {*hours * 3600, attempts.value_or(1)};
    return {};
}

bool Campaign_shard::contains(const Device& device, const Server& server) const {
    // A count of 1, or a count of 0 or less that check() has not yet refused, puts every device in
    // one slice.
    if (count <= 1)
        return true;
    // Host names do not depend on letter case; the IMEI is written with its 15 digits.
    const QByteArray key = server.address.trimmed().toLower().toUtf8() + '\0' +
                           QByteArray::number(server.port) + '\0' + imei_text(device.imei).toLatin1();
    // The remainder counts from 0 and index from 1: with count 4, a hash leaving remainder 2
    // belongs to slice 3 of 4.
    return int(stable_hash(key) % uint64_t(count)) == index - 1;
}

bool Campaign_shard::parse(const QString& text, Campaign_shard& out) {
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    bool ok_index = false, ok_count = false;
    // Both fields are written even when parsing fails, so out holds partial values after a false
    // return. Text that is not a number leaves 0 with its ok flag false.
    out.index = text.left(slash).trimmed().toInt(&ok_index);
    out.count = text.mid(slash + 1).trimmed().toInt(&ok_count);
    return ok_index && ok_count;
}

Err_or<void> Campaign::check(const Campaign_names& names) const {
    if (schedule.minutes && schedule.hours)
        return fail(QCoreApplication::translate("campaign", "Укажите либо %1, либо %2.")
                        .arg(names.retry_minutes, names.retry_hours));
    if (schedule.attempts && !schedule.hours)
        return fail(QCoreApplication::translate("campaign", "Параметр %1 используется только с %2.")
                        .arg(names.attempts, names.retry_hours));
    if (outside(schedule.minutes, 1, 60))
        return fail(range_message(names.retry_minutes, 1, 60));
    if (outside(schedule.hours, 1, 60))
        return fail(range_message(names.retry_hours, 1, 60));
    if (outside(schedule.attempts, 1, 10))
        return fail(range_message(names.attempts, 1, 10));
    if (outside(simultaneously, 1, 65535))
        return fail(range_message(names.simultaneously, 1, 65535));
    if (kind == Campaign_kind::upload_other && !device_name)
        return fail(QCoreApplication::translate("campaign", "Для операции %1 нужен параметр %2.")
                        .arg(names.upload_other, names.device_name));
    if (verify.enabled && !upload_check.reads_version())
        return fail(QCoreApplication::translate("campaign", "Параметр %1 используется только с %2.")
                        .arg(names.verify, names.target_version));
    // For example, after_ms 0 fails, and after_ms 5000 with within_ms 5000 fails; after_ms 5000
    // with within_ms 8000 passes.
    if (verify.enabled && (verify.after_ms <= 0 || verify.within_ms <= verify.after_ms))
        return fail(
            QCoreApplication::translate("campaign", "Срок %1 должен быть больше, чем %2, и оба больше нуля.")
                .arg(names.verify_within, names.verify_after));
    if (!is_upload() && upload_check.reads())
        return fail(
            QCoreApplication::translate("campaign", "Параметры %1 и %2 используются только при закачке.")
                .arg(names.target_version, names.models));
    // Both checks run only when a shard was given; without one every device is in the run.
    if (shard &&
        (shard->count < 1 || shard->count > max_shards || shard->index < 1 || shard->index > shard->count))
        return fail(
            QCoreApplication::translate(
                "campaign", "Параметр %1 принимает K/N: число частей N от 1 до %2 и номер части K от 1 до N.")
                .arg(names.shard)
                .arg(max_shards));
    // The safety, pace and wave rules are checked only after the campaign's own settings pass.
    const Err_or<void> safe = safety.validate();
    if (!safe)
        return safe;
    const Err_or<void> paced = pace.check(QDateTime::currentDateTime());
    if (!paced)
        return paced;
    return check_waves();
}

Err_or<void> Campaign::check_waves() const {
    if (waves.is_set() && safety.pilot.is_set())
        return fail(QCoreApplication::translate(
            "campaign", "Пилотная волна и волны не задаются вместе: пилотная волна - это одна волна."));
    return waves.validate();
}

bool Campaign::confirm(Question_interface& ui) const {
    const Operation* op = operation();
    // A command code missing from the table, or an operation without a confirmation text, starts
    // without asking.
    if (!op || !op->confirmation)
        return true;
    return ui.ask(QCoreApplication::translate("ActionsForm", op->confirmation),
                  QCoreApplication::translate("ActionsForm", op->confirmation_yes), command_no_tooltip());
}

Err_or<void> Campaign::check_devices(const Config& config) {
    if (!config.devices().empty())
        return {};
    return fail(
        QCoreApplication::translate("ActionsForm", "В текущей конфигурации нет ни одного устройства!"));
}

QByteArray Campaign::device_file_name() const {
    if (!is_upload())
        return {};
    // The firmware and settings uploads have a name fixed by the table. Any other upload uses the
    // typed name: require_text throws Err when it is empty, and read_printable_ascii limits it to
    // devfname_size - 1 characters.
    if (const char* fixed = operation()->device_file)
        return QByteArray(fixed);
    const QString name = QCoreApplication::translate("ActionsForm", "Имя файла на устройстве");
    const QString typed = device_name.value_or(QString());
    require_text(typed, name);
    return read_printable_ascii(typed, devfname_size - 1, name);
}

void Campaign::apply_device_file_name(Config& config) const {
    if (is_upload())
        config.set_devfname(device_file_name());
}

void Campaign::read_file() {
    QByteArray bytes;
    // When the read throws, set() is never reached and the buffer keeps its earlier contents.
    read_required_file(file, bytes);
    upload.set(std::move(bytes));
}

std::unique_ptr<Config> Campaign::shard_of(const Config& config) const {
    // Without a shard the default 1/1 contains every device, so the result is a full copy.
    const Campaign_shard slice = shard.value_or(Campaign_shard{});
    return config.reduced_copy(
        [&](const Device& d) { return slice.contains(d, config.servers()[d.server]); });
}

std::unique_ptr<Action> Campaign::make_action() const {
    std::unique_ptr<Action> action = make_plain_action();
    // The upload check is copied in after construction because the Action_upload constructors do
    // not take it. The cast relies on is_upload() holding only for the three upload kinds, which
    // make_plain_action builds as Action_upload subclasses.
    if (is_upload())
        static_cast<Action_upload&>(*action).check = upload_check;
    return action;
}

std::unique_ptr<Action> Campaign::make_plain_action() const {
    switch (kind) {
    case Campaign_kind::command:
        return std::make_unique<Action_cmd>(command, command_name(command));
    case Campaign_kind::collect:
        return std::make_unique<Action_gather>(sensors);
    case Campaign_kind::upload_firmware:
        return std::make_unique<Action_upload_firmware>(upload);
    case Campaign_kind::upload_settings:
        return std::make_unique<Action_upload_settings>(upload);
    case Campaign_kind::upload_other:
        // The switch breaks out to the return below it, which also serves any kind value not
        // listed.
        break;
    }
    return std::make_unique<Action_upload_other>(upload);
}
