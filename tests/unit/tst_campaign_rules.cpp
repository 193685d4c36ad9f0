// A campaign's safety settings without a network: reading "N" / "P%", the checks of the
// settings, which devices make the pilot wave, the pilot's verdict, the stop rule's count.

#include "config/config.h"
#include "operations/campaign_safety.h"

#include <QtTest>

namespace {

// Servers with the given numbers of devices, in table order.
void make_config(Config& config, const std::vector<int>& per_server) {
    std::vector<Server> servers;
    std::vector<Device> devices;
    // IMEIs run from 1 across all servers and ports start at 1000, so device index i has IMEI i+1.
    uint64_t imei = 1;
    for (size_t s = 0; s < per_server.size(); ++s) {
        Server server;
        server.address = QStringLiteral("127.0.0.1");
        server.port = uint16_t(1000 + s);
        servers.push_back(server);
        for (int i = 0; i < per_server[s]; ++i) {
            Device d;
            d.imei = imei++;
            d.server = uint16_t(s);
            devices.push_back(d);
        }
    }
    config.install(std::move(servers), std::move(devices));
}

void set_outcome(Config& config, uint32_t i, Outcome what, const QString& text = QString()) {
    Device& d = config.devices()[i];
    d.outcome = what;
    d.error = text;
    // The succeeded flag follows the outcome, set for a success and cleared for anything else, so
    // a device can be switched between outcomes.
    if (what == Outcome::succeeded)
        d.flags |= Device::succeeded;
    else
        d.flags &= uint8_t(~Device::succeeded);
}

} // namespace

class Tst_campaign_rules : public QObject {
    Q_OBJECT
private slots:
    void amount_data();
    void amount();
    void settings_checked_data();
    void settings_checked();
    void pilot_spread_over_servers_data();
    void pilot_spread_over_servers();
    void pilot_gate_data();
    void pilot_gate();
    void pilot_breakdown();
    void stop_rule_counts();
    void fanout_reaches_every_sink();
};

void Tst_campaign_rules::amount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<qint64>("of_1000");
    // of_1000 is the amount over 1000 devices. A count is capped at the total, so 5000 gives 1000,
    // and a percentage is taken of it, so 5% gives 50.
    QTest::newRow("count") << "50" << true << qint64(50) << false << qint64(50);
    QTest::newRow("percent") << "5%" << true << qint64(5) << true << qint64(50);
    // Blanks around the number and the percent sign are accepted.
    QTest::newRow("blanks around") << " 7 % " << true << qint64(7) << true << qint64(70);
    QTest::newRow("count above the devices") << "5000" << true << qint64(5000) << false << qint64(1000);
    QTest::newRow("largest count") << "999999" << true << qint64(999999) << false << qint64(1000);
    QTest::newRow("100%") << "100%" << true << qint64(100) << true << qint64(1000);
    // Zero, 0%, 101%, a million, negatives, fractions, words and empty text all fail with the one
    // message checked below.
    QTest::newRow("zero") << "0" << false << qint64(0) << false << qint64(0);
    QTest::newRow("0%") << "0%" << false << qint64(0) << false << qint64(0);
    QTest::newRow("101%") << "101%" << false << qint64(0) << false << qint64(0);
    QTest::newRow("too many") << "1000000" << false << qint64(0) << false << qint64(0);
    QTest::newRow("negative") << "-5" << false << qint64(0) << false << qint64(0);
    QTest::newRow("fraction") << "2.5%" << false << qint64(0) << false << qint64(0);
    QTest::newRow("word") << "five" << false << qint64(0) << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0) << false << qint64(0);
}

void Tst_campaign_rules::amount() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    Campaign_safety::Amount a;
    const Err_or<Campaign_safety::Amount> parsed = Campaign_safety::parse_amount(text);
    QCOMPARE(bool(parsed), ok);
    if (parsed)
        a = *parsed;
    // A failed parse leaves the default Amount, which must read as not set.
    if (!ok) {
        QCOMPARE(parsed.error(),
                 QStringLiteral("Размер пилотной волны: укажите число устройств от 1 до 999999 или долю от "
                                "1% до 100% (например, 50 или 5%)."));
        QVERIFY(!a.is_set());
        return;
    }
    QFETCH(qint64, value);
    QFETCH(bool, percent);
    QFETCH(qint64, of_1000);
    QCOMPARE(a.value, value);
    QCOMPARE(a.percent, percent);
    QCOMPARE(a.of(1000), of_1000);
    // A share is rounded up: a pilot of 1 % over 10 devices still has one.
    if (percent)
        QVERIFY(a.of(10) >= 1);
}

void Tst_campaign_rules::settings_checked_data() {
    QTest::addColumn<int>("pilot");
    QTest::addColumn<int>("pilot_max");
    QTest::addColumn<bool>("pilot_max_set");
    QTest::addColumn<int>("stop");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("message");
    // The all-off row shows the unset values: pilot 0, stop -1, after 0 and rate 0. stop cannot
    // use 0 as unset, because 0% is a valid share.
    QTest::newRow("all off") << 0 << 0 << false << -1 << qint64(0) << 0 << QString();
    QTest::newRow("all on") << 10 << 5 << true << 10 << qint64(50) << 120 << QString();
    QTest::newRow("pilot limit without pilot")
        << 0 << 5 << true << -1 << qint64(0) << 0
        << "Допустимая доля отказов задаётся только вместе с размером пилотной волны.";
    QTest::newRow("stop without after")
        << 0 << 0 << false << 10 << qint64(0) << 0
        << "Аварийной остановке нужно число устройств, после которого она действует: от 1 до 999999.";
    QTest::newRow("after without stop")
        << 0 << 0 << false << -1 << qint64(50) << 0
        << "Число устройств «после» задаётся только вместе с долей отказов для аварийной остановки.";
    // 100% is refused since a stop needs a share above it, and no share exceeds 100%.
    QTest::newRow("stop at 100% never fires")
        << 0 << 0 << false << 100 << qint64(5) << 0
        << "Доля отказов для аварийной остановки: укажите долю в процентах от 0% до 99% (например, 10%).";
    // 60001 is one past the largest rate.
    QTest::newRow("rate too high") << 0 << 0 << false << -1 << qint64(0) << 60001
                                   << "Темп запуска: от 1 до 60000 устройств в минуту.";
}

void Tst_campaign_rules::settings_checked() {
    QFETCH(int, pilot);
    QFETCH(int, pilot_max);
    QFETCH(bool, pilot_max_set);
    QFETCH(int, stop);
    QFETCH(qint64, after);
    QFETCH(int, rate);
    QFETCH(QString, message);
    Campaign_safety s;
    // Only the pilot's value is set; its percent field keeps its default.
    s.pilot.value = pilot;
    s.pilot_max_refused = pilot_max;
    s.pilot_max_refused_set = pilot_max_set;
    s.stop_when_refused = stop;
    s.stop_after = after;
    s.max_per_minute = rate;
    QCOMPARE(s.validate().error(), message);
}

void Tst_campaign_rules::pilot_spread_over_servers_data() {
    QTest::addColumn<std::vector<int>>("per_server");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<std::vector<int>>("expected"); // pilot devices per server
    // 20 of 200 devices is 10%, taken from each server as 10, 5 and 5.
    QTest::newRow("proportional") << std::vector<int>{100, 50, 50} << qint64(20)
                                  << std::vector<int>{10, 5, 5};
    // Every server contributes: the small one rounds up to one device.
    QTest::newRow("small server rounds up")
        << std::vector<int>{98, 1, 1} << qint64(10) << std::vector<int>{10, 1, 1};
    // A server without devices adds none, and 4 of 20 splits as 2 and 2.
    QTest::newRow("server without devices")
        << std::vector<int>{10, 0, 10} << qint64(4) << std::vector<int>{2, 0, 2};
    // A pilot larger than the table takes every device.
    QTest::newRow("pilot of everything") << std::vector<int>{3, 2} << qint64(10) << std::vector<int>{3, 2};
}

void Tst_campaign_rules::pilot_spread_over_servers() {
    QFETCH(std::vector<int>, per_server);
    QFETCH(qint64, size);
    QFETCH(std::vector<int>, expected);
    Config config;
    make_config(config, per_server);
    // choose_pilot returns device indices, which index config.devices() below.
    const std::vector<uint32_t> pilot = choose_pilot(config, size);
    std::vector<int> got(per_server.size(), 0);
    uint32_t previous = 0;
    for (size_t k = 0; k < pilot.size(); ++k) {
        if (k > 0)
            QVERIFY(pilot[k] > previous); // ascending, no device twice
        previous = pilot[k];
        ++got[config.devices()[pilot[k]].server];
    }
    QCOMPARE(got, expected);
    // Each server's first devices in table order.
    int before = 0;
    // Server s's indices start at the sum of the earlier servers' counts, so its expected devices
    // are before..before+expected[s]-1.
    for (size_t s = 0; s < per_server.size(); ++s) {
        for (int i = 0; i < expected[s]; ++i)
            QVERIFY(std::find(pilot.begin(), pilot.end(), uint32_t(before + i)) != pilot.end());
        before += per_server[s];
    }
}

void Tst_campaign_rules::pilot_gate_data() {
    QTest::addColumn<int>("succeeded");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("not_reached");
    QTest::addColumn<int>("max_percent");
    QTest::addColumn<bool>("passed");
    QTest::newRow("all succeeded") << 10 << 0 << 0 << 0 << true;
    // A limit of 0% lets any refusal fail the pilot.
    QTest::newRow("one refusal, default 0%") << 9 << 1 << 0 << 0 << false;
    // 1 of 10 is 10%, and a share equal to the limit passes.
    QTest::newRow("10% refused, 10% allowed") << 9 << 1 << 0 << 10 << true;
    // 2 of 10 is 20%, above 19%.
    QTest::newRow("just above the limit") << 8 << 2 << 0 << 19 << false;
    // The share counts reached devices only: 1 of 5 reached is 20 %.
    QTest::newRow("unreached do not dilute") << 4 << 1 << 5 << 10 << false;
    QTest::newRow("unreached do not count against") << 5 << 0 << 5 << 0 << true;
    // With no device reached there is no share to judge, so even a 100% limit fails.
    QTest::newRow("none reached proves nothing") << 0 << 0 << 10 << 100 << false;
}

void Tst_campaign_rules::pilot_gate() {
    QFETCH(int, succeeded);
    QFETCH(int, refused);
    QFETCH(int, not_reached);
    QFETCH(int, max_percent);
    QFETCH(bool, passed);
    Config config;
    const int n = succeeded + refused + not_reached;
    // Five devices beyond n let the verdict be shown to ignore indices outside the pilot.
    make_config(config, {n + 5});
    std::vector<uint32_t> pilot;
    for (int i = 0; i < n; ++i) {
        pilot.push_back(uint32_t(i));
        // Pilot devices are ordered successes first, then refusals, then unreached.
        set_outcome(config, uint32_t(i),
                    i < succeeded             ? Outcome::succeeded
                    : i < succeeded + refused ? Outcome::refused
                                              : Outcome::not_reached);
    }
    // Devices outside the pilot do not count, whatever they hold.
    for (int i = n; i < n + 5; ++i)
        set_outcome(config, uint32_t(i), Outcome::refused);
    const Pilot_verdict v = judge_pilot(config, pilot, max_percent);
    QCOMPARE(v.passed, passed);
    QCOMPARE(v.succeeded, succeeded);
    QCOMPARE(v.refused, refused);
    QCOMPARE(v.not_reached, not_reached);
    // chosen counts every pilot device, the unreached included.
    QCOMPARE(v.chosen, n);
}

void Tst_campaign_rules::pilot_breakdown() {
    Config config;
    make_config(config, {6});
    set_outcome(config, 0, Outcome::succeeded);
    set_outcome(config, 1, Outcome::refused, QStringLiteral("checksum"));
    set_outcome(config, 2, Outcome::not_reached, QStringLiteral("offline"));
    set_outcome(config, 3, Outcome::refused, QStringLiteral("checksum"));
    set_outcome(config, 4, Outcome::refused, QStringLiteral("memory"));
    set_outcome(config, 5, Outcome::refused, QStringLiteral("checksum"));
    // The pilot is devices 0..4; device 5 is refused for checksum but lies outside it.
    const Pilot_verdict v = judge_pilot(config, {0, 1, 2, 3, 4}, 0);
    QVERIFY(!v.passed);
    // Three groups: checksum refused twice, offline unreached once, memory refused once.
    QCOMPARE(v.failures.size(), 3);
    QCOMPARE(v.failures[0].reason, QStringLiteral("checksum"));
    QCOMPARE(v.failures[0].count, 2); // device 5 is not in the pilot
    QCOMPARE(v.failures[0].what, Outcome::refused);
    QCOMPARE(v.breakdown_text(), QStringLiteral("     2  отказ устройства: checksum\n"
                                                "     1  нет связи: offline\n"
                                                "     1  отказ устройства: memory\n"));
    // 75% is 3 refused of 4 reached (1 succeeded plus 3 refused), with unreached device 2 left
    // out.
    QCOMPARE(v.figures_text(),
             QStringLiteral("Пилотная волна: устройств 5, успешно 1, отказов 3, нет связи 1, отменено 0.\n"
                            "Доля отказов среди достигнутых устройств: 75% (допустимо не более 0%)."));
    QCOMPARE(v.verdict_text(), QStringLiteral("Пилотная волна не прошла: доля отказов выше допустимой."));

    // A verified upload's wave: trackers already at the version got no file and are in no
    // figure of the share, but the wave's line accounts for them.
    set_outcome(config, 2, Outcome::skipped, QStringLiteral("уже с версией 2.6.0"));
    // Now 0 succeeded, 1 and 3 refused, 2 skipped and 4 unverified. Skipped device 2 drops out,
    // leaving 4 reached, and the unverified one joins the refusals: 3 of 4 is 75%, and nobody is
    // unreached.
    set_outcome(config, 4, Outcome::unverified, QStringLiteral("вернулось с версией 2.5.0"));
    Pilot_verdict w = judge_pilot(config, {0, 1, 2, 3, 4}, 50);
    // Setting wave and waves turns the first line's heading from the pilot wave into wave 1 of 2.
    w.wave = 1;
    w.waves = 2;
    QCOMPARE(w.figures_text(),
             QStringLiteral("Волна 1 из 2: устройств 5, успешно 1, отказов 2, нет связи 0, отменено 0.\n"
                            "Доля отказов среди достигнутых устройств: 75% (допустимо не более 50%).\n"
                            "Не подтверждено (считается в доле отказов): 1.\n"
                            "Пропущено (файл не посылался, не считается в доле): 1."));
}

void Tst_campaign_rules::stop_rule_counts() {
    // 10 % after 20: the refusals before the 20th outcome never stop; unreached and
    // cancelled devices are not counted at all.
    Stop_rule rule(10, 20);
    for (int i = 0; i < 5; ++i)
        rule.outcome(uint32_t(i), Outcome::refused, QString(), {});
    // 100 unreached outcomes and one cancellation add nothing to the count.
    for (int i = 0; i < 100; ++i)
        rule.outcome(uint32_t(i), Outcome::not_reached, QString(), {});
    rule.outcome(0, Outcome::cancelled, QString(), {});
    // 5 refused plus 14 succeeded makes 19 counted, one short of 20.
    for (int i = 0; i < 14; ++i)
        rule.outcome(uint32_t(i), Outcome::succeeded, QString(), {});
    QVERIFY(!rule.fired()); // 19 counted
    rule.outcome(0, Outcome::succeeded, QString(), {});
    QVERIFY(rule.fired()); // 5 of 20 = 25 % > 10 %
    QCOMPARE(rule.refused(), 5);
    QCOMPARE(rule.succeeded(), 15);

    // Exactly at the share: not above it.
    Stop_rule edge(25, 4);
    edge.outcome(0, Outcome::refused, QString(), {});
    for (int i = 0; i < 3; ++i)
        edge.outcome(uint32_t(i), Outcome::succeeded, QString(), {});
    QVERIFY(!edge.fired());
    edge.outcome(0, Outcome::refused, QString(), {});
    QVERIFY(edge.fired());
    // A whole share prints with no decimals and 100/3 prints with one, 33.3.
    QCOMPARE(stopped_text(40.0), QStringLiteral("остановлено: 40 % отказов"));
    QCOMPARE(stopped_text(100.0 / 3), QStringLiteral("остановлено: 33.3 % отказов"));
}

void Tst_campaign_rules::fanout_reaches_every_sink() {
    // a is 0% after 1, so it fires on the first refusal. b needs 2 outcomes, so only its refusal
    // count is checked.
    Stop_rule a(0, 1), b(50, 2);
    Outcome_fanout fan;
    fan.add(&a);
    // The null entry between the two sinks must not keep the outcome from reaching b.
    fan.add(nullptr);
    fan.add(&b);
    fan.outcome(0, Outcome::refused, QString(), {});
    QVERIFY(a.fired());
    QCOMPARE(b.refused(), 1);
}

QTEST_GUILESS_MAIN(Tst_campaign_rules)
#include "tst_campaign_rules.moc"
