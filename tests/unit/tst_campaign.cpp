// The campaign both faces fill in: its rules and their messages, the schedule the engine
// gets, the device file name, the slices of a configuration, and the failures grouped by
// class and reason.

#include "app/err.h"
#include "app/prompts.h"
#include "config/config.h"
#include "operations/campaign.h"
#include "operations/failure_breakdown.h"

#include <QtTest>

#include <set>

namespace {

// Option names as the command line spells them. check() builds its messages from these, and the
// expected texts in rules_data rely on that.
Campaign_names cli_names() {
    Campaign_names n;
    n.retry_minutes = QStringLiteral("--retry-minutes");
    n.retry_hours = QStringLiteral("--retry-hours");
    n.attempts = QStringLiteral("--attempts");
    n.simultaneously = QStringLiteral("--simultaneously");
    n.shard = QStringLiteral("--shard");
    n.device_name = QStringLiteral("--device-name");
    n.upload_other = QStringLiteral("upload");
    return n;
}

// Answers every question with `answer` and keeps the texts asked.
class Scripted_questions : public Question_interface {
public:
    explicit Scripted_questions(bool answer)
        : answer(answer) {}
    // The third argument is ignored. yes_tooltips lets a test check the tooltip wording of each
    // question.
    bool ask(const QString& text, const QString& yes_tooltip, const QString&) override {
        asked << text;
        yes_tooltips << yes_tooltip;
        return answer;
    }
    void error(const QString& text) override { errors << text; }
    bool answer;
    QStringList asked, yes_tooltips, errors;
};

// Servers "a" and "b" (ports 1 and 2) with the given IMEIs on each.
void fill(Config& config, int per_server, uint64_t first = 1) {
    // Devices are numbered from first upward, with server 0's block before server 1's. With
    // per_server 150 and first 1, IMEIs 1..150 sit on port 1 and 151..300 on port 2.
    std::vector<Server> servers(2);
    servers[0].address = QStringLiteral("a.example");
    servers[0].port = 1;
    servers[1].address = QStringLiteral("b.example");
    servers[1].port = 2;
    std::vector<Device> devices;
    for (uint16_t s = 0; s < 2; ++s)
        for (int i = 0; i < per_server; ++i) {
            Device d;
            d.imei = first + uint64_t(s * per_server + i);
            d.server = s;
            devices.push_back(d);
        }
    config.install(std::move(servers), std::move(devices));
}

} // namespace

class Tst_campaign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rules_data();
    void rules();
    void schedule_data();
    void schedule();
    void confirmation_of_commands();
    void device_file_name();
    void shards_cover_every_device_once();
    void shard_does_not_depend_on_order();
    void breakdown_lines();
};

void Tst_campaign::initTestCase() {
    // The C locale keeps any locale-dependent formatting in the checked messages from following
    // the machine's settings.
    QLocale::setDefault(QLocale::c());
}

void Tst_campaign::rules_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minutes"); // 0: not given
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("simultaneously");
    QTest::addColumn<QString>("shard"); // empty: not given
    QTest::addColumn<QString>("message");
    const int command = int(Campaign_kind::command);
    const int other = int(Campaign_kind::upload_other);
    // An empty message means check() accepts the campaign.
    QTest::newRow("nothing set") << command << 0 << 0 << 0 << 0 << ""
                                 << "";
    QTest::newRow("minutes and hours") << command << 5 << 2 << 0 << 0 << ""
                                       << "Укажите либо --retry-minutes, либо --retry-hours.";
    QTest::newRow("attempts without hours") << command << 5 << 0 << 3 << 0 << ""
                                            << "Параметр --attempts используется только с --retry-hours.";
    QTest::newRow("minutes 61") << command << 61 << 0 << 0 << 0 << ""
                                << "Параметр --retry-minutes принимает число от 1 до 60.";
    // The not-a-number row passes -1 straight into the schedule, where it must fail the 1..60
    // range.
    QTest::newRow("minutes not a number") << command << -1 << 0 << 0 << 0 << ""
                                          << "Параметр --retry-minutes принимает число от 1 до 60.";
    QTest::newRow("hours 61") << command << 0 << 61 << 0 << 0 << ""
                              << "Параметр --retry-hours принимает число от 1 до 60.";
    QTest::newRow("attempts 11") << command << 0 << 1 << 11 << 0 << ""
                                 << "Параметр --attempts принимает число от 1 до 10.";
    // Both limits at their top values are still accepted, which bounds the ranges from above.
    QTest::newRow("hours 60, attempts 10") << command << 0 << 60 << 10 << 0 << ""
                                           << "";
    // 65536 is one past the top of the range.
    QTest::newRow("simultaneously 65536") << command << 0 << 0 << 0 << 65536 << ""
                                          << "Параметр --simultaneously принимает число от 1 до 65535.";
    QTest::newRow("upload without a device name") << other << 0 << 0 << 0 << 0 << ""
                                                  << "Для операции upload нужен параметр --device-name.";
    const QString shard_message = QStringLiteral(
        "Параметр --shard принимает K/N: число частей N от 1 до 999999 и номер части K от 1 до N.");
    // K equal to N is the last valid part, and 1/1 is a single slice holding everything.
    QTest::newRow("shard 3/3") << command << 0 << 0 << 0 << 0 << "3/3"
                               << "";
    QTest::newRow("shard 1/1") << command << 0 << 0 << 0 << 0 << "1/1"
                               << "";
    QTest::newRow("shard 4/3") << command << 0 << 0 << 0 << 0 << "4/3" << shard_message;
    QTest::newRow("shard 0/3") << command << 0 << 0 << 0 << 0 << "0/3" << shard_message;
    QTest::newRow("shard 1/0") << command << 0 << 0 << 0 << 0 << "1/0" << shard_message;
    QTest::newRow("shard 2") << command << 0 << 0 << 0 << 0 << "2" << shard_message;
    QTest::newRow("shard a/b") << command << 0 << 0 << 0 << 0 << "a/b" << shard_message;
}

void Tst_campaign::rules() {
    QFETCH(int, kind);
    QFETCH(int, minutes);
    QFETCH(int, hours);
    QFETCH(int, attempts);
    QFETCH(int, simultaneously);
    QFETCH(QString, shard);
    QFETCH(QString, message);
    Campaign c;
    c.kind = Campaign_kind(kind);
    // A zero column leaves the field at its default, that is, not given.
    if (minutes)
        c.schedule.minutes = minutes;
    if (hours)
        c.schedule.hours = hours;
    if (attempts)
        c.schedule.attempts = attempts;
    if (simultaneously)
        c.simultaneously = simultaneously;
    if (!shard.isEmpty()) {
        Campaign_shard s;
        // Text that does not parse becomes {0, 0}, so check() reports the same shard message as
        // for a parsed but out-of-range value.
        if (!Campaign_shard::parse(shard, s))
            s = {0, 0};
        c.shard = s;
    }
    QCOMPARE(c.check(cli_names()).error(), message);
}

void Tst_campaign::schedule_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("period_s");
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("attempts_fixed");
    // With nothing given, the engine gets period 0 and 0 tries.
    QTest::newRow("none") << 0 << 0 << 0 << 0 << 0 << true;
    // Minutes give a single try every minutes*60 seconds: 5 minutes is 300 s. Only rows with hours
    // expect attempts_fixed to be false.
    QTest::newRow("every 5 minutes") << 5 << 0 << 0 << 300 << 1 << true;
    // Hours give a period of hours*3600 seconds with attempts as tries: 2 hours is 7200 s with 3
    // tries.
    QTest::newRow("every 2 hours, 3 attempts") << 0 << 2 << 3 << 7200 << 3 << false;
    // Hours without attempts expect a single try.
    QTest::newRow("every hour, attempts not given") << 0 << 1 << 0 << 3600 << 1 << false;
}

void Tst_campaign::schedule() {
    QFETCH(int, minutes);
    QFETCH(int, hours);
    QFETCH(int, attempts);
    QFETCH(int, period_s);
    QFETCH(int, tries);
    QFETCH(bool, attempts_fixed);
    Campaign_schedule s;
    if (minutes)
        s.minutes = minutes;
    if (hours)
        s.hours = hours;
    if (attempts)
        s.attempts = attempts;
    QCOMPARE(s.retry().period_s, period_s);
    QCOMPARE(s.retry().tries, tries);
    QCOMPARE(s.attempts_fixed(), attempts_fixed);
}

void Tst_campaign::confirmation_of_commands() {
    Campaign c;
    c.kind = Campaign_kind::command;
    c.command = cmd_restart;
    Scripted_questions no(false);
    QVERIFY(c.confirm(no)); // a restart asks nothing
    QVERIFY(no.asked.isEmpty());
    // A factory reset asks once, and the scripted no makes confirm return false.
    c.command = cmd_factory_reset;
    QVERIFY(!c.confirm(no));
    // The question text must equal command_confirmation for that command.
    QCOMPARE(no.asked, QStringList{command_confirmation(cmd_factory_reset)});
    QVERIFY(no.yes_tooltips[0].contains(QStringLiteral("сброс к заводским настройкам")));
    c.command = cmd_clear_black_box;
    Scripted_questions yes(true);
    QVERIFY(c.confirm(yes));
    QVERIFY(yes.yes_tooltips[0].contains(QStringLiteral("очистку «чёрного ящика»")));
    c.kind = Campaign_kind::upload_firmware; // only commands ask
    QVERIFY(c.confirm(no));
    // The count stays at 1, from the factory-reset question, which shows the upload asked nothing.
    QCOMPARE(no.asked.size(), 1);

    // check_devices on a configuration without devices reports an error instead of passing.
    Config empty;
    QCOMPARE(Campaign::check_devices(empty).error(),
             QStringLiteral("В текущей конфигурации нет ни одного устройства!"));
}

void Tst_campaign::device_file_name() {
    Config config;
    Campaign c;
    c.kind = Campaign_kind::upload_settings;
    // Settings and firmware uploads set fixed names, while upload_other takes device_name.
    c.apply_device_file_name(config);
    QCOMPARE(config.devfname_text(), QByteArray("SETTINGS"));
    c.kind = Campaign_kind::upload_firmware;
    c.apply_device_file_name(config);
    QCOMPARE(config.devfname_text(), QByteArray("FIRMWARE"));
    c.kind = Campaign_kind::upload_other;
    c.device_name = QStringLiteral("MY.BIN");
    c.apply_device_file_name(config);
    QCOMPARE(config.devfname_text(), QByteArray("MY.BIN"));
    // Eleven characters is one over the 10-character limit, so apply_device_file_name throws Err.
    c.device_name = QStringLiteral("ABCDEFGHIJK");
    try {
        c.apply_device_file_name(config);
        // QFAIL returns from the test, so reaching it means nothing was thrown.
        QFAIL("a name of 11 characters was taken");
    } catch (const Err& e) {
        QCOMPARE(e.message(), QStringLiteral("значение параметра «Имя файла на устройстве» слишком длинное - "
                                             "должно быть не длиннее 10 символов."));
    }
    QCOMPARE(config.devfname_text(), QByteArray("MY.BIN")); // a refused name changes nothing
    c.kind = Campaign_kind::command;                        // a command leaves the name alone
    c.apply_device_file_name(config);
    QCOMPARE(config.devfname_text(), QByteArray("MY.BIN"));
}

void Tst_campaign::shards_cover_every_device_once() {
    Config config;
    // 150 per server gives 300 devices, with IMEIs 1..300.
    fill(config, 150);
    for (const int n : {1, 2, 3, 7}) {
        std::multiset<uint64_t> seen;
        for (int k = 1; k <= n; ++k) {
            Campaign c;
            c.shard = Campaign_shard{k, n};
            // shard_of yields a separate configuration holding the slice and its servers, reached
            // through ->.
            const auto part = c.shard_of(config);
            // Large enough slices are never empty: the hash spreads the devices.
            QVERIFY2(!part->devices().empty(), qPrintable(QStringLiteral("%1/%2").arg(k).arg(n)));
            for (const Device& d : part->devices()) {
                seen.insert(d.imei);
                // The copy keeps the device's own server.
                QCOMPARE(int(part->servers()[d.server].port), d.imei <= 150 ? 1 : 2);
            }
        }
        // The multiset keeps repeats, so 300 entries with 300 distinct values mean each device
        // landed in exactly one slice for this n.
        QCOMPARE(int(seen.size()), 300);
        QCOMPARE(int(std::set<uint64_t>(seen.begin(), seen.end()).size()), 300);
    }
}

void Tst_campaign::shard_does_not_depend_on_order() {
    // The same devices in another configuration, with more devices around them and the
    // servers the other way round: each device stays in its slice.
    Config a;
    fill(a, 40);
    Config b;
    // b lists its servers as B.example:2, c.example:3 and a.example:1, so its server indices
    // differ from a's.
    std::vector<Server> servers(3);
    servers[0].address = QStringLiteral("B.example"); // letter case of a host name does not count
    servers[0].port = 2;
    servers[1].address = QStringLiteral("c.example");
    servers[1].port = 3;
    servers[2].address = QStringLiteral("a.example");
    servers[2].port = 1;
    std::vector<Device> devices;
    for (const Device& d : a.devices()) {
        Device c = d;
        // Index 0 (a.example) maps to 2 and index 1 (b.example) maps to 0, which keeps each device
        // on the same host and port.
        c.server = d.server == 0 ? 2 : 0;
        devices.push_back(c);
        Device extra;
        // The extras sit on c.example:3 with IMEIs from 1001, shifting every device's position in
        // the table.
        extra.imei = d.imei + 1000;
        extra.server = 1;
        devices.push_back(extra);
    }
    b.install(std::move(servers), std::move(devices));
    for (int k = 1; k <= 3; ++k) {
        Campaign c;
        c.shard = Campaign_shard{k, 3};
        // Devices are compared as IMEI plus port, so the right IMEI on the wrong server would
        // fail.
        std::set<std::pair<uint64_t, uint16_t>> in_a, in_b;
        const auto pa = c.shard_of(a);
        for (const Device& d : pa->devices())
            in_a.insert({d.imei, pa->servers()[d.server].port});
        const auto pb = c.shard_of(b);
        for (const Device& d : pb->devices())
            if (pb->servers()[d.server].port != 3)
                in_b.insert({d.imei, pb->servers()[d.server].port});
        QVERIFY(in_b == in_a);
        // A non-empty a rules out passing with both slices empty.
        QVERIFY(!in_a.empty());
    }
}

void Tst_campaign::breakdown_lines() {
    Config config;
    // With 3 per server, IMEIs 1..3 are on a.example:1 and 4..6 on b.example:2; index i is IMEI
    // i+1.
    fill(config, 3);
    // a.example: 1 ok, 2 and 3 refused with one text; b.example: 4 refused with another
    // text, 5 not reached, 6 cancelled.
    auto set = [&](int i, Outcome what, const char* text) {
        Device& d = config.devices()[size_t(i)];
        d.outcome = what;
        d.error = QString::fromUtf8(text);
        if (what == Outcome::succeeded)
            d.flags |= Device::succeeded;
    };
    set(0, Outcome::succeeded, "");
    set(1, Outcome::refused, "Файл отвергнут.");
    set(2, Outcome::refused, "Файл отвергнут.");
    set(3, Outcome::refused, "Другой код.");
    set(4, Outcome::not_reached, "Нет связи между устройством и сервером.");
    set(5, Outcome::cancelled, "Работа с устройством отменена пользователем.");
    const Failure_breakdown breakdown(config);
    // Expected layout: the overall failure total, then each class with its count and its reasons
    // with their counts. The same follows for each server with that server's total: a.example has
    // 2 (IMEIs 2 and 3) and b.example has 3.
    QCOMPARE(breakdown.lines(config),
             (QStringList{
                 QStringLiteral("Неудачи по классам и причинам: 5"),
                 QStringLiteral("  отказ устройства: 3"),
                 QStringLiteral("    2  Файл отвергнут."),
                 QStringLiteral("    1  Другой код."),
                 QStringLiteral("  нет связи: 1"),
                 QStringLiteral("    1  Нет связи между устройством и сервером."),
                 QStringLiteral("  отменено: 1"),
                 QStringLiteral("    1  Работа с устройством отменена пользователем."),
                 QStringLiteral("Сервер a.example:1: 2"),
                 QStringLiteral("  отказ устройства: 2"),
                 QStringLiteral("    2  Файл отвергнут."),
                 QStringLiteral("Сервер b.example:2: 3"),
                 QStringLiteral("  отказ устройства: 1"),
                 QStringLiteral("    1  Другой код."),
                 QStringLiteral("  нет связи: 1"),
                 QStringLiteral("    1  Нет связи между устройством и сервером."),
                 QStringLiteral("  отменено: 1"),
                 QStringLiteral("    1  Работа с устройством отменена пользователем."),
             }));
    // Nothing failed: no line at all.
    for (Device& d : config.devices())
        d.flags |= Device::succeeded;
    // Outcomes stay as they were and only the succeeded flag changes, and that alone empties the
    // list.
    QCOMPARE(Failure_breakdown(config).lines(config), QStringList());
}

QTEST_GUILESS_MAIN(Tst_campaign)
#include "tst_campaign.moc"
