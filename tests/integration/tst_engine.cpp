// The engine: blocks per pass, the choice of servers, retries within a pass and across
// passes, giving up an unreachable server, cancel, progress, and a large run in which every
// fault of the simulator occurs and no device may be lost or served twice.

#include "app/log.h"
#include "engine_harness.h"
#include "operations/journal.h"
#include "tests/support/test_util.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

QString tr_text(const char* s) {
    return QString::fromUtf8(s);
}

const QString no_link = tr_text("Нет связи между устройством и сервером.");
const QString interrupted = tr_text("Работа с устройством прервана пользователем.");
const QString cancelled = tr_text("Работа с устройством отменена пользователем.");
const QString login_refused_text = tr_text("Неправильный логин или пароль на сервере.");
const QString unreachable =
    tr_text("Сервер недоступен (после 5 неудачных попыток подряд более не пытаемся установить соединение).");

QByteArray server_json(const char* name, uint64_t first, int count,
                       const QByteArray& device_keys = QByteArray(),
                       const QByteArray& server_keys = QByteArray()) {
    return R"({"name":")" + QByteArray(name) + "\"" +
           (server_keys.isEmpty() ? QByteArray() : "," + server_keys) + R"(,"devices":[{"first":)" +
           QByteArray::number(qulonglong(first)) + R"(,"count":)" + QByteArray::number(count) +
           R"(,"pin":"1234")" + (device_keys.isEmpty() ? QByteArray() : "," + device_keys) + "}]}";
}

QByteArray scenario(std::initializer_list<QByteArray> servers) {
    QByteArray s = R"({"servers":[)";
    bool first = true;
    for (const QByteArray& one : servers) {
        if (!first)
            s += ',';
        s += one;
        first = false;
    }
    return s + "]}";
}

// An engine whose blocks cannot be had.
class No_memory_engine : public Engine {
public:
    using Engine::Engine;

protected:
    void* allocate_blocks(size_t) override { return nullptr; }
};

struct Restart {
    Action_cmd action{cmd_restart, QStringLiteral("рестарт устройства")};
};

} // namespace

class Tst_engine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void blocks_per_pass_data();
    void blocks_per_pass();
    void servers_picked_in_turn();
    void schedule_data();
    void schedule();
    void live_figures_data();
    void live_figures();
    void unreachable_server_given_up_data();
    void unreachable_server_given_up();
    void restored_server_wakes_idle_blocks();
    void cancel_during_pass();
    void cancel_during_wait();
    void cancel_with_rate_limit();
    void login_refused_data();
    void login_refused();
    void success_after_failure_journaled();
    void outcomes_handed_over_in_one_reset();
    void blocks_cannot_be_created();
    void empty_server_table();
    void progress_is_coalesced();
    void progress_shows_the_last_change();
    void nothing_lost();
    void transient_faults_converge();
};

void Tst_engine::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
    Sim::raise_fd_limit();
}

void Tst_engine::blocks_per_pass_data() {
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("simultaneously");
    QTest::newRow("3 devices, 100 at once: 3 blocks") << 3 << 100;
    QTest::newRow("10 devices, 4 at once") << 10 << 4;
    QTest::newRow("one at a time") << 5 << 1;
}

void Tst_engine::blocks_per_pass() {
    QFETCH(int, devices);
    QFETCH(int, simultaneously);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario({server_json("s", 1, devices)}));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, devices));
    h.config.params.set(p_simultaneously, true, uint32_t(simultaneously));
    Restart r;
    Engine engine(h.config, r.action); // takes simultaneously from the configuration
    QVERIFY(h.run(engine));
    QCOMPARE(engine.blocks_in_last_pass(), std::min(devices, simultaneously));
    QVERIFY(int(h.sim.counters(0).max_open) <= std::min(devices, simultaneously));
    QCOMPARE(engine.succeeded(), devices);
    QCOMPARE(engine.passes(), 1);
    QVERIFY(counts_add_up(engine, h.config));
    // A server sees at most as many connections as it has devices, one per block here.
    QVERIFY(int(h.sim.counters(0).accepted) <= std::min(devices, simultaneously));
}

// Each pick starts after the server of the previous pick: blocks 1 to 4 go to the first,
// second, first and second server. The trace shows which block connected where.
void Tst_engine::servers_picked_in_turn() {
    Temp_cwd cwd;
    Engine_harness h;
    const QVector<quint16> ports =
        h.start_sim(scenario({server_json("a", 1, 10), server_json("b", 101, 10)}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 10);
    for (const Dev_entry& d : Engine_harness::devices(1, 101, 10))
        devices.push_back(d);
    h.set_config(ports, devices);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(4);
    set_trace_enabled(true);
    const bool ran = h.run(engine);
    set_trace_enabled(false);
    QVERIFY(ran);
    QCOMPARE(engine.succeeded(), 20);

    const QString first = QString::number(h.config.servers()[0].port);
    const QString second = QString::number(h.config.servers()[1].port);
    QStringList connects;
    const QRegularExpression line(QStringLiteral(R"(#(\d) connect\("127\.0\.0\.1":(\d+)\))"));
    auto it = line.globalMatch(QString::fromUtf8(cwd.read_log()));
    while (it.hasNext() && connects.size() < 4) {
        const auto m = it.next();
        connects << m.captured(1) + QLatin1Char(':') + m.captured(2);
    }
    QCOMPARE(connects, (QStringList{QStringLiteral("1:") + first, QStringLiteral("2:") + second,
                                    QStringLiteral("3:") + first, QStringLiteral("4:") + second}));
}

void Tst_engine::schedule_data() {
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("period_ms");
    QTest::addColumn<int>("failing"); // device 1 fails its first attempts (-1: every attempt)
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("no schedule: one pass") << 0 << 0 << -1 << 1 << 1 << false;
    QTest::newRow("tries 3: three attempts in the pass") << 3 << 0 << -1 << 1 << 3 << false;
    QTest::newRow("tries 3: the third attempt succeeds") << 3 << 0 << 2 << 1 << 3 << true;
    QTest::newRow("tries 1: one attempt per pass") << 1 << 50 << 2 << 3 << 3 << true;
    QTest::newRow("tries 2: two attempts per pass") << 2 << 50 << 3 << 2 << 4 << true;
}

// Device 1 fails as the row says, device 2 succeeds at once and is never touched again.
// Retries within a pass come after the queue, each after the retry delay.
void Tst_engine::schedule() {
    QFETCH(int, tries);
    QFETCH(int, period_ms);
    QFETCH(int, failing);
    QFETCH(int, passes);
    QFETCH(int, attempts);
    QFETCH(bool, succeeded);

    Engine_harness h;
    const QByteArray fault = failing < 0
                                 ? QByteArray(R"("link":2)")
                                 : R"("faults":[{"stage":"link","kind":"code","value":2,"attempts":)" +
                                       QByteArray::number(failing) + "}]";
    const QVector<quint16> ports =
        h.start_sim(R"({"servers":[{"name":"s","devices":[{"imei":1,"pin":"1234",)" + fault +
                    R"(},{"imei":2,"pin":"1234"}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 2));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(1);
    engine.set_schedule(0, tries);
    engine.set_retry_period_ms(period_ms);
    engine.set_retry_delay_ms(40);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(h.run(engine));

    const Device& d1 = h.device(0, 1);
    QCOMPARE(engine.passes(), passes);
    QCOMPARE(int(h.sim.device(0, 1).attempts), attempts);
    QCOMPARE(int(h.sim.device(0, 2).attempts), 1);
    QCOMPARE(bool(d1.flags & Device::succeeded), succeeded);
    QVERIFY(h.device(0, 2).flags & Device::succeeded);
    QCOMPARE(d1.error, succeeded ? QString() : no_link);
    QCOMPARE(engine.retries(), attempts - 1);
    // Without a further pass a device that used up its attempts has failed, not waiting.
    QCOMPARE(engine.failed(), succeeded ? 0 : 1);
    QCOMPARE(engine.waiting(), 0);
    QVERIFY(counts_add_up(engine, h.config));
    // Retries within one pass wait for the retry delay (the engine's timers count whole
    // milliseconds, so each may end up to one early); passes wait for the period.
    const int in_pass_retries = attempts - passes;
    QVERIFY(clock.elapsed() >= in_pass_retries * (40 - 1) + (passes - 1) * period_ms);
}

namespace {
// The figures as the progress dialog reads them on each progress signal.
struct Figures {
    int32_t succeeded, failed, waiting;
    int32_t done() const { return succeeded + failed; }
};
} // namespace

void Tst_engine::live_figures_data() {
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("period_ms");
    QTest::addColumn<int>("failed");
    QTest::newRow("no schedule: failures are final at once") << 0 << 0 << 2;
    QTest::newRow("tries 2 within one pass, no further pass") << 2 << 0 << 2;
    QTest::newRow("schedule: failures wait for the next pass") << 1 << 60 << 0;
}

// What the dialog shows while the run goes: the done figure (successes and final failures,
// the progress bar) never moves back and reaches the device count only at the end; it stays
// short of it while a device waits; without a further pass nothing ever waits, and a failure
// counts as failed while the other devices are still being worked on.
void Tst_engine::live_figures() {
    QFETCH(int, tries);
    QFETCH(int, period_ms);
    QFETCH(int, failed);
    Engine_harness h;
    // Devices 1 and 2 fail their first two attempts; 3 to 6 answer slowly after them.
    const QByteArray fails = R"("faults":[{"stage":"link","kind":"code","value":2,"attempts":2}])";
    const QVector<quint16> ports =
        h.start_sim(R"({"servers":[{"name":"s","devices":[{"first":1,"count":2,"pin":"1234",)" + fails +
                    R"(},{"first":3,"count":4,"pin":"1234","delay_ms":{"command":30}}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 6));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(1);
    engine.set_schedule(0, tries);
    engine.set_retry_period_ms(period_ms);
    engine.set_retry_delay_ms(10);
    std::vector<Figures> samples;
    connect(&engine, &Engine::progress, this, [&] {
        engine.progress_seen();
        samples.push_back({engine.succeeded(), engine.failed(), engine.waiting()});
    });
    QVERIFY(h.run(engine));
    samples.push_back({engine.succeeded(), engine.failed(), engine.waiting()});

    const int total = 6;
    QCOMPARE(engine.failed(), failed);
    QCOMPARE(engine.succeeded(), total - failed);
    QCOMPARE(samples.back().done(), total);
    QVERIFY(counts_add_up(engine, h.config));
    bool failed_while_running = false, waited = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Figures& f = samples[i];
        if (i > 0)
            QVERIFY2(f.done() >= samples[i - 1].done(), qPrintable(QString::number(i)));
        if (f.waiting > 0) {
            waited = true;
            QVERIFY(f.done() < total);
        }
        failed_while_running |= f.failed > 0 && f.succeeded < total - failed;
    }
    if (period_ms == 0 && tries == 0)
        QVERIFY(!waited);
    if (period_ms > 0)
        QVERIFY(waited);
    if (tries == 0)
        QVERIFY(failed_while_running);
}

void Tst_engine::unreachable_server_given_up_data() {
    QTest::addColumn<int>("simultaneously");
    QTest::newRow("one block") << 1;
    QTest::newRow("four blocks") << 4;
}

// Five failed connections in a row: the first five queued devices get the five connection
// texts, the others the server-unreachable text; all count as failed; the other server goes on.
void Tst_engine::unreachable_server_given_up() {
    QFETCH(int, simultaneously);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(
        {server_json("down", 1, 7, QByteArray(), R"("unreachable":true)"), server_json("up", 101, 3)}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 7);
    for (const Dev_entry& d : Engine_harness::devices(1, 101, 3))
        devices.push_back(d);
    h.set_config(ports, devices);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(uint16_t(simultaneously));
    engine.set_schedule(60, 1); // given-up devices are final: no further pass waits for them
    QVERIFY(h.run(engine));

    QCOMPARE(engine.failed(), 7);
    QCOMPARE(engine.succeeded(), 3);
    QCOMPARE(engine.waiting(), 0);
    QCOMPARE(engine.passes(), 1);
    QVERIFY(counts_add_up(engine, h.config));
    const QString refused = tr_text("Не удалось установить TCP-соединение с сервером. Код ошибки = ");
    for (uint64_t imei = 1; imei <= 7; ++imei) {
        const Device& d = h.device(0, imei);
        QVERIFY(!(d.flags & Device::succeeded));
        if (imei <= 5)
            QVERIFY2(d.error.startsWith(refused), qPrintable(d.error));
        else
            QCOMPARE(d.error, unreachable);
    }
    for (uint64_t imei = 101; imei <= 103; ++imei)
        QVERIFY(h.device(1, imei).flags & Device::succeeded);
}

// The server closes the first four connections (each with the device its block had taken):
// one block marks it as being restored and reconnects, the other three find nothing else to do and go idle;
// once the server works again they are woken and each connects again.
void Tst_engine::restored_server_wakes_idle_blocks() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(
        scenario({server_json("s", 1, 12, R"("delay_ms":{"command":20})", R"("close_first":4)")}));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(4);
    QVERIFY(h.run(engine));
    // The device each block had taken when its connection was closed failed with it.
    QCOMPARE(engine.succeeded(), 8);
    QCOMPARE(engine.failed(), 4);
    QCOMPARE(h.sim.counters(0).closed_at_accept, quint64(4));
    // 4 closed, 1 by the restoring block, 3 by the woken ones.
    QCOMPARE(h.sim.counters(0).accepted, quint64(8));
    QVERIFY(counts_add_up(engine, h.config));
}

// The block in hand is cut off; the devices still queued, on the server it served and on a
// server no block had reached yet, are cancelled; no further pass follows.
void Tst_engine::cancel_during_pass() {
    Engine_harness h;
    const QByteArray slow = R"({"imei":1,"pin":"1234","delay_ms":{"command":60000}})";
    const QVector<quint16> ports =
        h.start_sim(R"({"servers":[{"name":"a","devices":[)" + slow + R"(,{"first":2,"count":2}]},)" +
                    R"({"name":"b","devices":[)" + slow + R"(,{"first":2,"count":2}]}]})");
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 3);
    for (const Dev_entry& d : Engine_harness::devices(1, 1, 3))
        devices.push_back(d);
    h.set_config(ports, devices);
    h.config.params.set(p_cmd_timeout, true, 120000);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(1);
    engine.set_schedule(3600, 1);
    engine.start();
    QVERIFY(Engine_harness::wait_for([&] { return engine.authorised() == 1; }));
    QTest::qWait(20); // the command is on its way
    engine.user_cancel();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }, 5000));
    engine.apply_outcomes();

    // The block took the first server of the configuration.
    QCOMPARE(h.config.devices()[0].error, interrupted);
    for (size_t i = 1; i < h.config.devices().size(); ++i) {
        QCOMPARE(h.config.devices()[i].error, cancelled);
        QVERIFY(!(h.config.devices()[i].flags & Device::succeeded));
    }
    for (const Device& d : h.config.devices())
        QCOMPARE(int(d.outcome), int(Outcome::cancelled));
    QCOMPARE(engine.passes(), 1);
    QCOMPARE(engine.connecting(), 0);
    QCOMPARE(engine.connected(), 0);
    QVERIFY(engine.result());
}

// The wait between passes ends at once; the device keeps the text of its last failure.
void Tst_engine::cancel_during_wait() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario({server_json("s", 1, 1, R"("link":2)")}));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 1));
    Restart r;
    Engine engine(h.config, r.action);
    QVERIFY(!engine.next_try());
    engine.set_schedule(3600, 1);
    engine.start();
    QVERIFY(Engine_harness::wait_for([&] { return bool(engine.next_try()); }));
    const qint64 left = engine.next_try()->remainingTime();
    QVERIFY(left > 3500 * 1000 && left <= 3600 * 1000);
    engine.user_cancel();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }, 5000));
    engine.apply_outcomes();
    QVERIFY(!engine.next_try());
    QCOMPARE(engine.passes(), 1);
    QCOMPARE(h.device(0, 1).error, no_link);
    // It was tried and not reached; the cancel does not hide that.
    QCOMPARE(int(h.device(0, 1).outcome), int(Outcome::not_reached));
    QCOMPARE(int(h.sim.device(0, 1).attempts), 1);
    // No attempt follows a cancel: the device that waited has failed.
    QCOMPARE(engine.waiting(), 0);
    QCOMPARE(engine.failed(), 1);
}

// With a rate limit a block takes its device and then waits for the device's start: a cancel
// meanwhile leaves those devices cancelled (nothing was sent), and only the device whose
// exchange was under way interrupted.
void Tst_engine::cancel_with_rate_limit() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(
        R"({"servers":[{"name":"s","devices":[{"imei":1,"pin":"1234","delay_ms":{"command":60000}},)"
        R"({"first":2,"count":3,"pin":"1234"}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 4));
    h.config.params.set(p_cmd_timeout, true, 120000);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(3);
    engine.set_max_per_minute(1);
    engine.start();
    // Every block holds a device: the first in its command, two waiting for their start.
    QVERIFY(Engine_harness::wait_for([&] { return engine.authorised() == 1 && engine.connected() == 3; }));
    QTest::qWait(20);
    engine.user_cancel();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }, 5000));
    engine.apply_outcomes();

    QCOMPARE(h.device(0, 1).error, interrupted);
    QCOMPARE(int(h.sim.device(0, 1).attempts), 1);
    for (uint64_t imei = 2; imei <= 4; ++imei) {
        QCOMPARE(h.device(0, imei).error, cancelled);
        QCOMPARE(int(h.sim.device(0, imei).attempts), 0);
    }
    for (const Device& d : h.config.devices())
        QCOMPARE(int(d.outcome), int(Outcome::cancelled));
}

void Tst_engine::login_refused_data() {
    QTest::addColumn<int>("simultaneously");
    QTest::addColumn<int>("passes");
    QTest::newRow("one connection, two passes") << 1 << 2;
    QTest::newRow("four connections, one pass with three tries") << 4 << 1;
}

// A refused server login fails every device of that server in the pass with the refusal (not
// reached), once each; no link request goes out on the refused connection and the server is not
// logged into again before the next pass (connections whose login was already under way get
// their own refusal). The other server is served as usual.
void Tst_engine::login_refused() {
    QFETCH(int, simultaneously);
    QFETCH(int, passes);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(
        scenario({server_json("locked", 1, 20, {}, R"("login":{"username":"op","password":"secret"})"),
                  server_json("open", 101, 5)}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 20);
    for (const Dev_entry& d : Engine_harness::devices(1, 101, 5))
        devices.push_back(d);
    h.set_config(ports, devices, {QStringLiteral("op"), QString()}, {QStringLiteral("wrong"), QString()});
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(uint16_t(simultaneously));
    if (passes > 1) {
        engine.set_schedule(0, 1);
        engine.set_retry_period_ms(30);
    } else {
        engine.set_schedule(0, 3);
    }
    engine.set_retry_delay_ms(10);
    struct Sink : Outcome_sink {
        std::vector<int> told;
        void outcome(uint32_t device, Outcome, const QString&, const Collected_values&) override {
            ++told.at(device);
        }
    } sink;
    sink.told.assign(devices.size(), 0);
    engine.set_outcome_sink(&sink);
    engine.start();
    if (passes > 1) {
        // The wait after the last pass wanted; the cancel ends it.
        QVERIFY(Engine_harness::wait_for([&] { return engine.passes() == passes && engine.next_try(); }));
        engine.user_cancel();
    }
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }));
    engine.apply_outcomes();

    const Sim_counters& locked = h.sim.counters(0);
    if (simultaneously == 1)
        QCOMPARE(int(locked.logins_refused), passes);
    else
        QVERIFY2(locked.logins_refused >= 1 && int(locked.logins_refused) <= simultaneously,
                 qPrintable(QString::number(locked.logins_refused)));
    QCOMPARE(int(locked.logins_accepted), 0);
    QCOMPARE(int(locked.requests[size_t(sim::Stage::link)]), 0);
    for (uint64_t imei = 1; imei <= 20; ++imei) {
        const Device& d = h.device(0, imei);
        QCOMPARE(d.error, login_refused_text);
        QCOMPARE(int(d.outcome), int(Outcome::not_reached));
    }
    for (uint64_t imei = 101; imei <= 105; ++imei)
        QVERIFY(h.device(1, imei).flags & Device::succeeded);
    QCOMPARE(sink.told, std::vector<int>(devices.size(), 1));
    QCOMPARE(engine.failed(), 20);
    QCOMPARE(engine.waiting(), 0);
    QCOMPARE(h.sim.violation_count(), quint64(0));
}

// A device busy on its first attempt and done on the second is told to the sink, and written to
// the journal, as a success without the first attempt's text.
void Tst_engine::success_after_failure_journaled() {
    Temp_cwd dir;
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(
        {server_json("s", 1, 1, R"("faults":[{"stage":"link","kind":"code","value":3,"attempts":1}])")}));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 1));
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_schedule(0, 2);
    engine.set_retry_delay_ms(10);
    Journal_writer journal(h.config);
    const QString path = dir.file(QStringLiteral("run.jsonl"));
    journal.start(path, journal_identity(r.action, h.config, QString()));
    struct Tee : Outcome_sink {
        Outcome_sink* next = nullptr;
        std::vector<std::pair<Outcome, QString>> told;
        void outcome(uint32_t device, Outcome what, const QString& text,
                     const Collected_values& values) override {
            told.emplace_back(what, text);
            next->outcome(device, what, text, values);
        }
    } tee;
    tee.next = &journal;
    engine.set_outcome_sink(&tee);
    QVERIFY(h.run(engine));
    journal.finish(Journal_writer::End::finished);
    QVERIFY(journal.error().isEmpty());

    QCOMPARE(int(h.sim.device(0, 1).attempts), 2);
    QCOMPARE(tee.told.size(), size_t(1));
    QCOMPARE(int(tee.told[0].first), int(Outcome::succeeded));
    QCOMPARE(tee.told[0].second, QString());
    QCOMPARE(h.device(0, 1).error, QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> records;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("record")).toString() == QLatin1String("device"))
            records.append(o);
    }
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].value(QStringLiteral("class")).toString(), QStringLiteral("succeeded"));
    QCOMPARE(records[0].value(QStringLiteral("text")).toString(), QString());
}

// While the engine runs, the device table (the window's model) is neither changed nor told of a
// change: the records keep what the last operation left. The outcomes arrive afterwards in one
// model reset, once.
void Tst_engine::outcomes_handed_over_in_one_reset() {
    Engine_harness h;
    const QVector<quint16> ports =
        h.start_sim(scenario({server_json("s", 1, 2), server_json("t", 3, 1, R"("link":2)")}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 2);
    devices.push_back({1, 3, "1234"});
    h.set_config(ports, devices);
    for (Device& d : h.config.devices()) {
        d.error = QStringLiteral("earlier");
        d.values = {QByteArray("old")};
    }
    Devices& model = h.config.devices_model();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    Restart r;
    Engine engine(h.config, r.action);
    engine.start();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }));
    QCOMPARE(engine.succeeded(), 2);
    for (const Device& d : h.config.devices()) {
        QCOMPARE(d.error, QStringLiteral("earlier"));
        QCOMPARE(int(d.flags), 0);
        QCOMPARE(int(d.outcome), int(Outcome::none));
    }
    QCOMPARE(resets.count() + changes.count(), 0);

    engine.apply_outcomes();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 0);
    QVERIFY(h.device(0, 1).flags & Device::succeeded);
    QCOMPARE(h.device(0, 1).error, QString());
    QCOMPARE(int(h.device(0, 2).outcome), int(Outcome::succeeded));
    QCOMPARE(h.device(1, 3).error, no_link);
    QCOMPARE(int(h.device(1, 3).outcome), int(Outcome::not_reached));
    // A restart collects nothing: the values of an earlier collection stay.
    QCOMPARE(h.device(1, 3).values.to_vector(), QVector<QByteArray>{QByteArray("old")});
    engine.apply_outcomes();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(int(engine.failed_copy()->devices().size()), 1);
}

void Tst_engine::blocks_cannot_be_created() {
    Temp_cwd cwd;
    Engine_harness h;
    h.set_config({1}, Engine_harness::devices(0, 1, 3));
    h.config.devices()[1].error = QStringLiteral("earlier");
    h.config.devices()[2].flags = Device::succeeded;
    Restart r;
    No_memory_engine engine(h.config, r.action);
    QVERIFY(h.run(engine));
    const QString text = tr_text("Работа невозможна: не удалось создать блоки управления соединениями.");
    QCOMPARE(engine.result().error(), text);
    QVERIFY(cwd.read_log().contains(text.toUtf8()));
    QCOMPARE(engine.connecting() + engine.succeeded() + engine.failed() + engine.waiting(), 0);
    // No device record was touched.
    QCOMPARE(h.config.devices()[1].error, QStringLiteral("earlier"));
    QCOMPARE(h.config.devices()[2].flags, uint8_t(Device::succeeded));
}

void Tst_engine::empty_server_table() {
    Temp_cwd cwd;
    Config config;
    Restart r;
    Engine engine(config, r.action);
    engine.start();
    QVERIFY(engine.wait(5000));
    QCOMPARE(engine.result().error(), tr_text("Неожиданная ошибка №10.1."));
}

// Without the receiver clearing the flag, one progress signal is all that is ever queued;
// clearing it lets the next change through.
void Tst_engine::progress_is_coalesced() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario({server_json("s", 1, 20)}));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 20));
    Restart r;
    Engine engine(h.config, r.action);
    int signals_seen = 0;
    connect(&engine, &Engine::progress, this, [&] { ++signals_seen; });
    engine.start();
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }));
    QCoreApplication::processEvents();
    QCOMPARE(signals_seen, 1);
    QCOMPARE(engine.succeeded(), 20);

    Engine_harness h2;
    const QVector<quint16> ports2 = h2.start_sim(scenario({server_json("s", 1, 20)}));
    h2.set_config(ports2, Engine_harness::devices(0, 1, 20));
    Engine engine2(h2.config, r.action);
    QVERIFY(h2.run(engine2));
    QVERIFY(h2.progress_signals > 1);
}

// Changes that come faster than the progress signals are sent are signalled when their time
// is up, not at the next change: while one slow device keeps the run going, the receiver
// already sees every fast device done.
void Tst_engine::progress_shows_the_last_change() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(
        R"({"servers":[{"name":"s","devices":[{"first":1,"count":1,"pin":"1234","delay_ms":{"command":3000}},)"
        R"({"first":2,"count":40,"pin":"1234"}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 41));
    h.config.params.set(p_cmd_timeout, true, 20000);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(2);
    int32_t seen = -1;
    connect(&engine, &Engine::progress, this, [&] {
        engine.progress_seen();
        seen = engine.succeeded();
    });
    engine.start();
    QVERIFY(Engine_harness::wait_for([&] { return seen == 40 || engine.isFinished(); }));
    QVERIFY(!engine.isFinished());
    QVERIFY(Engine_harness::wait_for([&] { return engine.isFinished(); }));
    QCoreApplication::processEvents();
    QCOMPARE(seen, 41);
}

// 10 000 devices on three servers, each device drawing one behaviour from a seeded mix of
// every fault: permanent refusals, dropped connections, corrupted answers, silence, lost
// links, notices, delays, a server that closes its first connections, pings.
void Tst_engine::nothing_lost() {
    const QByteArray mix = R"("mix":{"seed":SEED,"choices":[
        {"weight":50,"label":"ok"},
        {"weight":3,"link":1},{"weight":3,"link":2},{"weight":2,"link":3},{"weight":1,"link":31},
        {"weight":3,"pin_status":0},{"weight":1,"pin_status":9},
        {"weight":2,"command":{"result":4}},{"weight":2,"command":{"result":3}},{"weight":1,"command":{"result":0}},
        {"weight":2,"command":{"result":2}},
        {"weight":4,"faults":[{"stage":"link","kind":"drop","attempts":1}]},
        {"weight":4,"faults":[{"stage":"command","kind":"drop","attempts":1}]},
        {"weight":3,"faults":[{"stage":"pin","kind":"bad_crc","attempts":2}]},
        {"weight":3,"faults":[{"stage":"command","kind":"bad_crc","attempts":1}]},
        {"weight":1,"faults":[{"stage":"command","kind":"silent","attempts":1}]},
        {"weight":1,"faults":[{"stage":"link","kind":"silent"}]},
        {"weight":3,"faults":[{"stage":"pin","kind":"notify","mode":"instead","attempts":1}]},
        {"weight":3,"faults":[{"stage":"command","kind":"notify","mode":"instead","count":2,"attempts":2}]},
        {"weight":3,"faults":[{"stage":"link","kind":"notify"}]},
        {"weight":1,"faults":[{"stage":"command","kind":"notify","mode":"before","attempts":1}]},
        {"weight":2,"faults":[{"stage":"command","kind":"code","value":4,"attempts":1}]},
        {"weight":2,"faults":[{"stage":"link","kind":"code","value":2,"attempts":2}]},
        {"weight":3,"delay_ms":{"command":5,"link":2}}]})";
    auto server = [&](const char* name, uint64_t first, int count, const char* seed, const QByteArray& keys) {
        return server_json(name, first, count, QByteArray(mix).replace("SEED", seed), keys);
    };
    const int per_server = 3334;
    Engine_harness h;
    h.config.params.set(p_link_timeout, true, 500);
    h.config.params.set(p_cmd_timeout, true, 500);
    const QVector<quint16> ports =
        h.start_sim(scenario({server("a", 100000, per_server, "11", QByteArray()),
                              server("b", 200000, per_server, "12", R"("close_first":5)"),
                              server("c", 100000, per_server - 2, "13", R"("ping":{"interval_ms":40})")}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 100000, per_server);
    for (const Dev_entry& d : Engine_harness::devices(1, 200000, per_server))
        devices.push_back(d);
    for (const Dev_entry& d : Engine_harness::devices(2, 100000, per_server - 2)) // same IMEIs, other server
        devices.push_back(d);
    QCOMPARE(int(devices.size()), 10000);
    h.set_config(ports, devices);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_schedule(0, 3);
    engine.set_retry_delay_ms(10);
    struct Sink : Outcome_sink {
        std::vector<int> told;
        std::vector<Outcome> what;
        void outcome(uint32_t device, Outcome o, const QString&, const Collected_values&) override {
            ++told.at(device);
            what.at(device) = o;
        }
    } sink;
    sink.told.assign(h.config.devices().size(), 0);
    sink.what.assign(h.config.devices().size(), Outcome::none);
    engine.set_outcome_sink(&sink);
    QVERIFY(h.run(engine, 120000));
    QVERIFY(engine.result());

    int ok = 0;
    int refused = 0;
    const QRegularExpression answered(QStringLiteral("^(pin|command):(\\d+|code)$"));
    for (const Device& d : h.config.devices()) {
        const int given = int(std::find(h.config_index.begin(), h.config_index.end(), int(d.server)) -
                              h.config_index.begin());
        const Sim_device s = h.sim.device(given, d.imei);
        // Every device was worked on, and ended with exactly one outcome.
        QVERIFY2(s.attempts >= 1, qPrintable(imei_text(d.imei)));
        // The sink heard of it once, with the class the device keeps: refused only when the
        // device answered the last attempt with a result of its own (a server that broke the
        // protocol around that answer leaves it not reached); a fault or a link code that ended
        // the last attempt leaves it not reached.
        const size_t index = size_t(&d - h.config.devices().data());
        QCOMPARE(sink.told[index], 1);
        QCOMPARE(int(sink.what[index]), int(d.outcome));
        if (!(d.flags & Device::succeeded)) {
            const bool answered_itself = answered.match(s.outcome()).hasMatch();
            const QString what =
                imei_text(d.imei) + QLatin1Char(' ') + s.outcome() + QLatin1Char(' ') + d.error;
            QVERIFY2(d.outcome == Outcome::refused || d.outcome == Outcome::not_reached, qPrintable(what));
            QVERIFY2(answered_itself || d.outcome == Outcome::not_reached, qPrintable(what));
            refused += d.outcome == Outcome::refused ? 1 : 0;
        } else {
            QCOMPARE(int(d.outcome), int(Outcome::succeeded));
        }
        if (d.flags & Device::succeeded) {
            ++ok;
            // Nothing reached it after its success: the last thing it did was the command.
            QVERIFY2(s.outcome() == QLatin1String("command:1") || s.outcome() == QLatin1String("command:2"),
                     qPrintable(imei_text(d.imei) + QLatin1Char(' ') + s.outcome()));
            QVERIFY(s.executed >= 1);
        } else {
            QVERIFY2(!d.error.isEmpty(), qPrintable(imei_text(d.imei)));
        }
    }
    QCOMPARE(engine.succeeded(), ok);
    QVERIFY(ok > 5000 && ok < 10000);
    QVERIFY(refused > 100 && refused < 10000 - ok);
    QVERIFY(counts_add_up(engine, h.config));
    // No further pass: every device that did not succeed has failed for good.
    QCOMPARE(engine.failed(), 10000 - ok);
    QCOMPARE(engine.waiting(), 0);
    QCOMPARE(h.sim.violation_count(), quint64(0));

    const auto good = engine.succeeded_copy();
    const auto bad = engine.failed_copy();
    QCOMPARE(int(good->devices().size()), ok);
    QCOMPARE(int(bad->devices().size()), 10000 - ok);
    QCOMPARE(good->servers().size(), size_t(3));
    for (const Device& d : bad->devices())
        QVERIFY(!d.error.isEmpty() && !(d.flags & Device::succeeded));
}

// Faults that pass: with one attempt per pass and a short period, passes follow until every
// device has succeeded, each exactly once.
void Tst_engine::transient_faults_converge() {
    const QByteArray mix = R"("mix":{"seed":7,"choices":[
        {"weight":5,"label":"ok"},
        {"weight":1,"faults":[{"stage":"link","kind":"code","value":3,"attempts":2}]},
        {"weight":1,"faults":[{"stage":"command","kind":"drop","attempts":1}]},
        {"weight":1,"faults":[{"stage":"pin","kind":"notify","mode":"instead","attempts":3}]},
        {"weight":1,"faults":[{"stage":"command","kind":"bad_crc","attempts":1}]}]})";
    Engine_harness h;
    const QVector<quint16> ports =
        h.start_sim(scenario({server_json("a", 1, 1000, mix), server_json("b", 5001, 1000, mix)}));
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 1000);
    for (const Dev_entry& d : Engine_harness::devices(1, 5001, 1000))
        devices.push_back(d);
    h.set_config(ports, devices);
    Restart r;
    Engine engine(h.config, r.action);
    engine.set_simultaneously(50);
    engine.set_schedule(0, 1);
    engine.set_retry_period_ms(20);
    QVERIFY(h.run(engine, 60000));
    QCOMPARE(engine.succeeded(), 2000);
    QCOMPARE(engine.waiting(), 0);
    QVERIFY(engine.passes() >= 4);
    QVERIFY(counts_add_up(engine, h.config));
    for (int s = 0; s < 2; ++s)
        for (const Device& d : h.config.devices())
            if (d.server == h.config_index[size_t(s)])
                QCOMPARE(h.sim.device(s, d.imei).outcome(), QStringLiteral("command:1"));
    QCOMPARE(h.sim.violation_count(), quint64(0));
}

QTEST_GUILESS_MAIN(Tst_engine)
#include "tst_engine.moc"
