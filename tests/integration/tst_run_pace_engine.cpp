// A run's pace against the simulator: a daily window closed when the run starts and one that
// closes during it, the end time, retries by the class of the failure with a cap on attempts,
// and the rising rate. The time plan runs on a clock the test sets: no real wait for a window.

#include "engine_harness.h"
#include "operations/campaign_run.h"
#include "operations/journal.h"
#include "tests/support/manual_clock.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

namespace {

struct Restart {
    Action_cmd action{cmd_restart, QStringLiteral("рестарт устройства")};
};

struct No_questions : Campaign_questions {
    bool continue_after_pilot(const Pilot_verdict&, bool) override { return true; }
    void error(const QString&) override {}
};

QByteArray plain_scenario(int count) {
    return R"({"servers":[{"devices":[{"first":1,"count":)" + QByteArray::number(count) +
           R"(,"pin":"1234"}]}]})";
}

// A local time of a fixed day, in a fixed zone: the test does not depend on the machine's.
QDateTime day_time(int day, const QString& hh_mm) {
    return QDateTime(QDate(2026, 6, day), QTime::fromString(hh_mm, QStringLiteral("HH:mm")),
                     QTimeZone("Europe/Berlin"));
}

Campaign restart_campaign() {
    Campaign c;
    c.kind = Campaign_kind::command;
    c.command = cmd_restart;
    return c;
}

} // namespace

class Tst_run_pace_engine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void window_closed_at_start();
    void window_closes_during_the_run();
    void end_time_stops_the_campaign_data();
    void end_time_stops_the_campaign();
    void retries_fit_the_failure_data();
    void retries_fit_the_failure();
    void ramp_raises_the_rate();
};

void Tst_run_pace_engine::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
    if (!QTimeZone("Europe/Berlin").isValid())
        QSKIP("the time zone database has no Europe/Berlin");
}

// At 05:00 with a window of 06:00-07:00 nothing is contacted, and the countdown names 06:00;
// once the clock says 06:00 every device is done, each once.
void Tst_run_pace_engine::window_closed_at_start() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(plain_scenario(6));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 6));
    Manual_clock clock(day_time(1, QStringLiteral("05:00")));
    Campaign campaign = restart_campaign();
    campaign.pace.times.window = Daily_window::parse(QStringLiteral("06:00-07:00"));
    const std::unique_ptr<Action> action = campaign.make_action();
    No_questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_clock(&clock);
    QVERIFY(run.prepare());
    run.start();
    QTRY_COMPARE(run.engine().held_until(), day_time(1, QStringLiteral("06:00")));
    QTest::qWait(200);
    QCOMPARE(h.sim.devices_touched(0), 0ull);
    QVERIFY(!run.is_finished());

    clock.set(day_time(1, QStringLiteral("06:00")));
    QVERIFY(Engine_harness::wait_for([&run] { return run.is_finished(); }, 30000));
    QCOMPARE(run.outcome().counts.succeeded, 6);
    QVERIFY(!run.engine().held_until().isValid());
    for (uint64_t imei = 1; imei <= 6; ++imei)
        QCOMPARE(h.sim.device(0, imei).attempts, 1u);
}

// Starts paced 100 ms apart; the window closes after a few: the devices under way finish, no
// other is contacted while it is closed, and the rest go when it opens the next day, each once.
void Tst_run_pace_engine::window_closes_during_the_run() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(plain_scenario(12));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    Manual_clock clock(day_time(1, QStringLiteral("06:00")));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(2);
    engine.set_max_per_minute(600);
    Run_pace pace;
    pace.times.window = Daily_window::parse(QStringLiteral("06:00-07:00"));
    engine.set_pace(pace, &clock);
    engine.start();
    QTRY_VERIFY_WITH_TIMEOUT(h.sim.devices_touched(0) >= 3, 30000);
    clock.set(day_time(1, QStringLiteral("07:00")));
    const quint64 at_closing = h.sim.devices_touched(0);
    QTRY_COMPARE(engine.held_until(), day_time(2, QStringLiteral("06:00")));
    const quint64 closed = h.sim.devices_touched(0);
    // A block that had passed its check as the clock moved sends its link request still.
    QVERIFY2(closed <= at_closing + 2, qPrintable(QStringLiteral("%1 then %2").arg(at_closing).arg(closed)));
    QVERIFY(closed < 12);
    QTest::qWait(300);
    QCOMPARE(h.sim.devices_touched(0), closed);
    QVERIFY(engine.isRunning());

    clock.set(day_time(2, QStringLiteral("06:00")));
    QVERIFY(h.run(engine)); // already started: waits for its end
    QCOMPARE(engine.succeeded(), 12);
    QCOMPARE(engine.failed(), 0);
    for (uint64_t imei = 1; imei <= 12; ++imei)
        QCOMPARE(h.sim.device(0, imei).attempts, 1u);
}

void Tst_run_pace_engine::end_time_stops_the_campaign_data() {
    QTest::addColumn<QString>("start"); // the clock when the run starts
    QTest::addColumn<bool>("paced");    // devices start 100 ms apart; the end comes after three
    QTest::newRow("while it waits for the window") << "05:00" << false;
    QTest::newRow("while devices start") << "06:10" << true;
}

// The end time comes: the campaign stops as a cancel does, the devices not done carry
// "stopped: end time", none acted twice, the journal ends as stopped.
void Tst_run_pace_engine::end_time_stops_the_campaign() {
    QFETCH(QString, start);
    QFETCH(bool, paced);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(plain_scenario(12));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    Manual_clock clock(day_time(1, start));
    Campaign campaign = restart_campaign();
    campaign.simultaneously = 2;
    if (paced)
        campaign.safety.max_per_minute = 600;
    campaign.pace.times.window = Daily_window::parse(QStringLiteral("06:00-07:00"));
    campaign.pace.times.end_at = day_time(1, QStringLiteral("06:30"));
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    No_questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_clock(&clock);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    run.start();
    if (paced)
        QTRY_VERIFY_WITH_TIMEOUT(h.sim.devices_touched(0) >= 3, 30000);
    else
        QTRY_VERIFY(run.engine().held_until().isValid());
    clock.set(day_time(1, QStringLiteral("06:30")));
    QVERIFY(Engine_harness::wait_for([&run] { return run.is_finished(); }, 30000));

    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.stop_reason, QStringLiteral("остановлено: время окончания"));
    QVERIFY(outcome.stopped());
    const quint64 touched = h.sim.devices_touched(0);
    if (paced)
        QVERIFY(touched >= 3 && touched < 12);
    else
        QCOMPARE(touched, 0ull);
    // A device cut off in its exchange counts with those not started.
    QVERIFY(quint64(outcome.counts.succeeded) <= touched);
    QVERIFY(quint64(outcome.counts.succeeded) + 2 >= touched);
    QCOMPARE(outcome.counts.succeeded + outcome.counts.not_started, 12);
    QCOMPARE(h.device(0, 12).error, outcome.stop_reason);
    for (uint64_t imei = 1; imei <= 12; ++imei)
        QVERIFY(h.sim.device(0, imei).attempts <= 1u);
    QCOMPARE(read_journal(journal).end_state, QStringLiteral("stopped"));
    QVERIFY(!run.engine().held_until().isValid()); // no countdown left behind
}

void Tst_run_pace_engine::retries_fit_the_failure_data() {
    QTest::addColumn<bool>("retry_refused");
    QTest::addColumn<int>("max_attempts");
    QTest::addColumn<uint>("refused_attempts");
    QTest::addColumn<QString>("refused_text");
    const QString refusal = QStringLiteral("Отказ выполнить команду");
    QTest::newRow("refused tried once") << false << 3 << 1u << "";
    QTest::newRow("refused retried up to the cap")
        << true << 3 << 3u << " (больше не пытаемся после 3 попыток)";
    QTest::newRow("a cap of one") << true << 1 << 1u << " (больше не пытаемся после 1 попытки)";
}

// Devices 1-2 refuse the command, 3-4 are offline, 5-6 take it; a pass every 20 ms with one
// attempt each. Refused devices are retried only when asked; every failing device stops after
// the cap with its last reason and the number of attempts.
void Tst_run_pace_engine::retries_fit_the_failure() {
    QFETCH(bool, retry_refused);
    QFETCH(int, max_attempts);
    QFETCH(uint, refused_attempts);
    QFETCH(QString, refused_text);
    Engine_harness h;
    const QVector<quint16> ports =
        h.start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234","command":{"result":4}},)"
                    R"({"first":3,"count":2,"pin":"1234","link":2},{"first":5,"count":2,"pin":"1234"}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 6));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_schedule(60, 1);
    engine.set_retry_period_ms(20);
    Run_pace pace;
    pace.retry_refused = retry_refused;
    pace.max_attempts = max_attempts;
    engine.set_pace(pace);
    QVERIFY(h.run(engine));
    engine.apply_outcomes();
    QCOMPARE(engine.succeeded(), 2);
    QCOMPARE(engine.failed(), 4);
    QCOMPARE(engine.waiting(), 0);
    for (uint64_t imei : {1, 2}) {
        QCOMPARE(h.sim.device(0, imei).attempts, refused_attempts);
        QVERIFY2(h.device(0, imei).error.endsWith(refused_text), qPrintable(h.device(0, imei).error));
        QCOMPARE(h.device(0, imei).outcome, Outcome::refused);
    }
    const QString offline_tail = max_attempts == 1 ? QStringLiteral(" (больше не пытаемся после 1 попытки)")
                                                   : QStringLiteral(" (больше не пытаемся после 3 попыток)");
    for (uint64_t imei : {3, 4}) {
        QCOMPARE(h.sim.device(0, imei).attempts, uint(max_attempts));
        QVERIFY2(h.device(0, imei).error.endsWith(offline_tail), qPrintable(h.device(0, imei).error));
        QVERIFY(h.device(0, imei).error.size() > offline_tail.size()); // the last reason before it
        QCOMPARE(h.device(0, imei).outcome, Outcome::not_reached);
    }
    for (uint64_t imei : {5, 6})
        QCOMPARE(h.sim.device(0, imei).attempts, 1u);
}

// 150 a minute (400 ms apart) at first, doubled after every three successes, never above 600
// (100 ms). Read from the simulator's first-link times: no start comes sooner after the one
// before than the rate the successes so far allow (less 50 ms for the way to the simulator),
// the first second holds no more starts than the start rate allows, and the rate reached is
// the limit.
void Tst_run_pace_engine::ramp_raises_the_rate() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(plain_scenario(16));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 16));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(3);
    engine.set_max_per_minute(600);
    Run_pace pace;
    pace.ramp = *Rate_ramp::parse(QStringLiteral("150,2,3"));
    engine.set_pace(pace);
    QCOMPARE(engine.current_rate(), 150);
    QVERIFY(h.run(engine, 60000));
    QCOMPARE(engine.succeeded(), 16);
    QCOMPARE(engine.current_rate(), 600);
    std::vector<qint64> starts;
    for (uint64_t imei = 1; imei <= 16; ++imei) {
        QCOMPARE(h.sim.device(0, imei).attempts, 1u);
        starts.push_back(h.sim.device(0, imei).first_link_ms);
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i) {
        // Start i comes after at most i successes.
        const qint64 least = 60000 / pace.ramp.rate(int64_t(i), 600) - 50;
        const qint64 gap = starts[i] - starts[i - 1];
        QVERIFY2(gap >= least,
                 qPrintable(QStringLiteral("starts %1 and %2: %3 ms apart").arg(i - 1).arg(i).arg(gap)));
    }
    QVERIFY(std::count_if(starts.begin(), starts.end(), [&](qint64 t) { return t < starts[0] + 950; }) <= 3);
}

QTEST_MAIN(Tst_run_pace_engine)
#include "tst_run_pace_engine.moc"
