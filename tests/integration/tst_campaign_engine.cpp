// The engine under a campaign's safety settings, against the simulator: a run over a chosen
// set of devices and a second run over the rest, the emergency stop, the rate limit.

#include "engine_harness.h"
#include "operations/campaign_safety.h"

#include <QtTest>

#include <algorithm>

namespace {

struct Restart {
    Action_cmd action{cmd_restart, QStringLiteral("рестарт устройства")};
};

// One server, `count` devices from IMEI 1; the mix makes `refuse_percent` of them refuse the
// command (result 4).
QByteArray refusing_scenario(int count, int refuse_percent) {
    return R"({"servers":[{"name":"s","devices":[{"first":1,"count":)" + QByteArray::number(count) +
           R"(,"pin":"1234","mix":{"seed":3,"choices":[{"weight":)" +
           QByteArray::number(100 - refuse_percent) + R"(,"label":"ok"},{"weight":)" +
           QByteArray::number(refuse_percent) + R"(,"label":"refuses","command":{"result":4}}]}}]}]})";
}

} // namespace

class Tst_campaign_engine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void selection_then_the_rest();
    void emergency_stop_bounded();
    void no_stop_below_the_share();
    void rate_limit_spaces_starts();
};

void Tst_campaign_engine::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
    Sim::raise_fd_limit();
}

// A first run over three chosen devices touches nobody else and leaves the others' records
// alone; the same engine then runs the rest, and every device acted exactly once.
void Tst_campaign_engine::selection_then_the_rest() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(refusing_scenario(12, 0));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    for (Device& d : h.config.devices())
        d.error = QStringLiteral("from before");
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(4);
    const std::vector<uint32_t> first{0, 5, 11};
    engine.set_selection(&first);
    QVERIFY(h.run(engine));
    QCOMPARE(engine.succeeded(), 3);
    QCOMPARE(h.sim.devices_touched(0), 3ull);
    for (uint32_t i = 0; i < 12; ++i) {
        const bool chosen = std::find(first.begin(), first.end(), i) != first.end();
        const Device& d = h.config.devices()[i];
        QCOMPARE(bool(d.flags & Device::succeeded), chosen);
        QCOMPARE(d.error, chosen ? QString() : QStringLiteral("from before"));
    }

    std::vector<uint32_t> rest;
    for (uint32_t i = 0; i < 12; ++i)
        if (std::find(first.begin(), first.end(), i) == first.end())
            rest.push_back(i);
    engine.set_selection(&rest);
    engine.prepare_rerun(0);
    QVERIFY(h.run(engine));
    QCOMPARE(engine.succeeded(), 12);
    QCOMPARE(engine.failed(), 0);
    for (uint64_t imei = 1; imei <= 12; ++imei)
        QCOMPARE(h.sim.device(0, imei).executed, 1u);
    QCOMPARE(h.sim.violation_count(), 0ull);
}

// 1000 devices, 30 % refuse: "10 % after 50" stops the run. No device is started after the
// stop: the devices the simulator saw are at most those with an outcome of their own plus
// the ones in hand at the stop (one per block). Every device has an outcome, the stopped ones
// the stop's text.
void Tst_campaign_engine::emergency_stop_bounded() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(refusing_scenario(1000, 30));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 1000));
    Restart r;
    Engine engine(h.config, r.action);
    const int blocks = 20;
    engine.set_simultaneously(uint16_t(blocks));
    Stop_rule rule(10, 50);
    rule.set_engine(&engine);
    engine.set_outcome_sink(&rule);
    QVERIFY(h.run(engine));
    QVERIFY(rule.fired());
    QVERIFY(rule.refused() + rule.succeeded() >= 50);
    QVERIFY(engine.is_cancelled());
    const QString reason = engine.stop_reason();
    QVERIFY2(reason.startsWith(QStringLiteral("остановлено: ")) &&
                 reason.endsWith(QStringLiteral(" % отказов")),
             qPrintable(reason));

    int own = 0, stopped = 0;
    for (const Device& d : h.config.devices()) {
        QVERIFY(engine.device_state(uint32_t(&d - h.config.devices().data())).flags & Device_run::settled);
        QVERIFY(d.outcome != Outcome::none);
        if (d.outcome == Outcome::cancelled) {
            QCOMPARE(d.error, reason);
            ++stopped;
        } else {
            ++own;
        }
    }
    QCOMPARE(own + stopped, 1000);
    QVERIFY2(stopped > 800, qPrintable(QString::number(stopped)));
    QVERIFY2(
        int(h.sim.devices_touched(0)) <= own + blocks,
        qPrintable(QStringLiteral("%1 touched, %2 with an outcome").arg(h.sim.devices_touched(0)).arg(own)));
    QCOMPARE(h.sim.violation_count(), 0ull);
}

void Tst_campaign_engine::no_stop_below_the_share() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(refusing_scenario(200, 5));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 200));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(20);
    Stop_rule rule(50, 10);
    rule.set_engine(&engine);
    engine.set_outcome_sink(&rule);
    QVERIFY(h.run(engine));
    QVERIFY(!rule.fired());
    QVERIFY(!engine.is_cancelled());
    QVERIFY(engine.stop_reason().isEmpty());
    QCOMPARE(engine.succeeded() + engine.failed(), 200);
    QCOMPARE(h.sim.devices_touched(0), 200ull);
}

// 120 per minute: one start every 500 ms, whatever the number of blocks. The simulator's
// record of each device's first link request shows the spacing; a little is allowed for the
// way from the client to the simulator and the simulator's millisecond clock.
void Tst_campaign_engine::rate_limit_spaces_starts() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(refusing_scenario(20, 0));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 20));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(5);
    engine.set_max_per_minute(120);
    QVERIFY(h.run(engine, 120000));
    QCOMPARE(engine.succeeded(), 20);
    std::vector<qint64> starts;
    for (uint64_t imei = 1; imei <= 20; ++imei) {
        QCOMPARE(h.sim.device(0, imei).attempts, 1u);
        starts.push_back(h.sim.device(0, imei).first_link_ms);
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= 450, qPrintable(QStringLiteral("starts %1 and %2: %3 ms apart")
                                                                  .arg(i - 1)
                                                                  .arg(i)
                                                                  .arg(starts[i] - starts[i - 1])));
}

QTEST_MAIN(Tst_campaign_engine)
#include "tst_campaign_engine.moc"
