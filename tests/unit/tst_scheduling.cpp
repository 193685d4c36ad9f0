// The scheduler's verbs without a socket: the queues a block takes devices from,
// what a failed attempt means for the device, the give-up-after-five rule and the mark of
// a server being restored.

#include "config/config.h"
#include "operations/action.h"
#include "operations/engine.h"
#include "operations/scheduler.h"

#include <QtTest>

namespace {

// An engine whose passes the test drives by hand, through its scheduler.
class Hand_engine : public Engine {
public:
    using Engine::Engine;
    using Engine::scheduler;
};

struct Fixture {
    Config config;
    Action_cmd action{cmd_restart, QStringLiteral("restart")};

    // One server with devices 1..n.
    explicit Fixture(int n) {
        Server s;
        s.address = QStringLiteral("10.0.0.1");
        s.port = 5000;
        std::vector<Device> devices;
        for (int i = 1; i <= n; ++i) {
            Device d;
            d.imei = uint64_t(i);
            devices.push_back(d);
        }
        config.install({s}, std::move(devices));
    }
    Server& server() { return config.servers()[0]; }
    const Device& device(int i) const { return config.devices()[size_t(i)]; }
};

const QString unreachable = QStringLiteral(
    "Сервер недоступен (после 5 неудачных попыток подряд более не пытаемся установить соединение).");

} // namespace

class Tst_scheduling : public QObject {
    Q_OBJECT

private slots:
    void queue_then_retry_list();
    void give_up_after_five_data();
    void give_up_after_five();
    void failure_with_another_block_attached_is_not_counted();
    void restoring_mark();
    void tries_carried_to_next_operation();
};

// Devices come from the queue in table order, then from the retry list, which asks for the
// retry delay.
void Tst_scheduling::queue_then_retry_list() {
    Fixture f(3);
    Hand_engine e(f.config, f.action);
    e.set_schedule(0, 2);
    e.scheduler().fill_queues(true);
    Server& s = f.server();
    QVERIFY(!e.scheduler().attach(s));
    bool from_retry = true;
    QCOMPARE(e.scheduler().take_device(s, from_retry), 0u);
    QVERIFY(!from_retry);
    e.scheduler().device_failed(s, 0, QStringLiteral("нет"));
    QCOMPARE(e.waiting(), 1);
    QCOMPARE(e.scheduler().take_device(s, from_retry), 1u);
    QCOMPARE(e.scheduler().take_device(s, from_retry), 2u);
    QCOMPARE(e.scheduler().take_device(s, from_retry), 0u);
    QVERIFY(from_retry);
    e.scheduler().attempt_started(0);
    QCOMPARE(e.waiting(), 0);
    QCOMPARE(e.retries(), 1);
    // The second failure uses up the two tries; there is no further pass: final.
    e.scheduler().device_failed(s, 0, QStringLiteral("снова нет"));
    QCOMPARE(e.failed(), 1);
    QCOMPARE(e.waiting(), 0);
    QCOMPARE(e.scheduler().take_device(s, from_retry), no_device);
    e.apply_outcomes();
    QCOMPARE(f.device(0).error, QStringLiteral("снова нет"));
}

void Tst_scheduling::give_up_after_five_data() {
    QTest::addColumn<int>("period_ms");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("waiting");
    // Device 1 failed once and sits in the retry list when the server is given up.
    QTest::newRow("no further pass: the retry list fails too") << 0 << 7 << 0;
    QTest::newRow("schedule: the retry list waits for the next pass") << 60000 << 6 << 1;
}

// Five failed connections in a row: the first five queued devices get the five texts in
// order, the others the server-unreachable text; the retry list is not dropped.
void Tst_scheduling::give_up_after_five() {
    QFETCH(int, period_ms);
    QFETCH(int, failed);
    QFETCH(int, waiting);
    Fixture f(7);
    Hand_engine e(f.config, f.action);
    e.set_schedule(0, 3);
    e.set_retry_period_ms(period_ms);
    e.scheduler().fill_queues(true);
    Server& s = f.server();
    bool from_retry = false;
    e.scheduler().attach(s);
    const uint32_t first = e.scheduler().take_device(s, from_retry);
    e.scheduler().device_failed(s, first, QStringLiteral("нет связи"));
    e.scheduler().server_failed(s, no_device, false, QStringLiteral("разрыв"));
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(e.failed(), 0);
        const bool restorer = e.scheduler().attach(s);
        QVERIFY(restorer); // the last connection failed: the block waits and marks it
        QVERIFY(e.server_state(s).run_flags & Server_run::restoring);
        e.scheduler().server_failed(s, no_device, restorer, QStringLiteral("отказ %1").arg(i));
        QVERIFY(!(e.server_state(s).run_flags & Server_run::restoring));
    }
    QCOMPARE(e.failed(), failed);
    QCOMPARE(e.waiting(), waiting);
    QCOMPARE(e.server_state(s).next_pass_count, waiting);
    QCOMPARE(e.scheduler().take_device(s, from_retry), no_device);
    QCOMPARE(e.scheduler().pick_server(), nullptr);
    e.apply_outcomes();
    // The failure without a device in hand was the first of the five.
    QCOMPARE(f.device(1).error, QStringLiteral("разрыв"));
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(f.device(i).error, QStringLiteral("отказ %1").arg(i - 1));
    QCOMPARE(f.device(6).error, unreachable);
    QCOMPARE(f.device(0).error, QStringLiteral("нет связи"));
}

// A failed connection counts against the server only when no other block holds one to it.
void Tst_scheduling::failure_with_another_block_attached_is_not_counted() {
    Fixture f(7);
    Hand_engine e(f.config, f.action);
    e.scheduler().fill_queues(true);
    Server& s = f.server();
    e.scheduler().attach(s);
    e.scheduler().attach(s);
    for (int i = 0; i < 6; ++i) {
        e.scheduler().server_failed(s, no_device, false, QStringLiteral("отказ"));
        e.scheduler().attach(s);
    }
    QCOMPARE(int(e.server_state(s).fail_count), 0);
    QCOMPARE(e.failed(), 0);
}

// A server whose connection failed is picked by one block only, which marks it; a working
// connection clears the mark; a block that leaves without work takes its mark away.
void Tst_scheduling::restoring_mark() {
    Fixture f(3);
    Hand_engine e(f.config, f.action);
    e.scheduler().fill_queues(true);
    Server& s = f.server();
    QCOMPARE(e.scheduler().pick_server(), &s);
    e.scheduler().attach(s);
    e.scheduler().server_failed(s, no_device, false, QStringLiteral("отказ"));
    QCOMPARE(e.scheduler().pick_server(), &s); // crashed, not yet restoring: the fallback
    const bool restorer = e.scheduler().attach(s);
    QVERIFY(restorer);
    QCOMPARE(e.scheduler().pick_server(), nullptr); // being restored: passed over
    e.scheduler().detach(s, restorer);
    QVERIFY(!(e.server_state(s).run_flags & Server_run::restoring));
    QCOMPARE(e.scheduler().pick_server(), &s);
    QVERIFY(e.scheduler().attach(s));
    bool from_retry = false;
    QCOMPARE(e.scheduler().take_device(s, from_retry), 0u);
    e.scheduler().server_reached(s); // no idle block to wake here
    QCOMPARE(int(e.server_state(s).run_flags), 0);
    QCOMPARE(int(e.server_state(s).fail_count), 0);
    QCOMPARE(e.scheduler().pick_server(), &s);
}

// A device's failed attempts within a pass are handed to its record with the outcomes and
// carried into the next operation; using up the attempts of a pass starts it over at 0.
void Tst_scheduling::tries_carried_to_next_operation() {
    Fixture f(2);
    {
        Hand_engine e(f.config, f.action);
        e.set_schedule(60, 3);
        e.scheduler().fill_queues(true);
        Server& s = f.server();
        e.scheduler().attach(s);
        bool from_retry = false;
        e.scheduler().take_device(s, from_retry);
        e.scheduler().device_failed(s, 0, QStringLiteral("нет"));
        e.apply_outcomes();
    }
    QCOMPARE(f.device(0).tries, 1);
    Hand_engine e(f.config, f.action);
    e.set_schedule(60, 2);
    e.scheduler().fill_queues(true);
    Server& s = f.server();
    e.scheduler().attach(s);
    bool from_retry = false;
    QCOMPARE(e.scheduler().take_device(s, from_retry), 0u);
    e.scheduler().device_failed(s, 0, QStringLiteral("нет"));
    // 1 carried + 1 now = the 2 tries of this operation: it waits for the next pass.
    QCOMPARE(e.server_state(s).next_pass_count, 1);
    QCOMPARE(e.server_state(s).retry_count, 0);
    e.apply_outcomes();
    QCOMPARE(f.device(0).tries, 0);
}

QTEST_GUILESS_MAIN(Tst_scheduling)
#include "tst_scheduling.moc"
