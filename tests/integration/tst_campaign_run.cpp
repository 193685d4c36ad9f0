// One campaign from its journal's first record to its last, against the simulator, with the
// questions answered by a script: the pilot wave and the rest, the emergency stop, an
// interrupted run continued or done again, an engine that cannot run.

#include "engine_harness.h"
#include "operations/campaign_run.h"
#include "tests/support/program_run.h"
#include "tests/support/test_util.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

struct Scripted_questions : Campaign_questions {
    bool go_on = true;
    Resume resume = Resume::continue_rest;
    int pilot_asked = 0;
    bool pilot_passed = false;
    int resume_asked = 0;
    int resume_done = -1;
    int resume_total = -1;
    QStringList errors;

    Resume resume_interrupted(int done, int total, const std::optional<Campaign_safety>&) override {
        ++resume_asked;
        resume_done = done;
        resume_total = total;
        return resume;
    }
    bool continue_after_pilot(const Pilot_verdict& verdict, bool) override {
        ++pilot_asked;
        pilot_passed = verdict.passed;
        return go_on;
    }
    void error(const QString& text) override { errors << text; }
};

// A campaign whose engine cannot have its connection blocks.
class No_memory_run : public Campaign_run {
public:
    using Campaign_run::Campaign_run;

protected:
    class No_memory_engine : public Engine {
    public:
        using Engine::Engine;

    protected:
        void* allocate_blocks(size_t) override { return nullptr; }
    };
    std::unique_ptr<Engine> make_engine(Config& config, const Action& action) override {
        return std::make_unique<No_memory_engine>(config, action);
    }
};

// One server: devices 1..count, the first `refusing` of them refuse the command (result 4).
QByteArray scenario(int count, int refusing) {
    QByteArray devices;
    if (refusing > 0)
        devices += R"({"first":1,"count":)" + QByteArray::number(refusing) +
                   R"(,"pin":"1234","command":{"result":4}},)";
    if (count > refusing)
        devices += R"({"first":)" + QByteArray::number(refusing + 1) + R"(,"count":)" +
                   QByteArray::number(count - refusing) + R"(,"pin":"1234"})";
    else
        devices.chop(1);
    return R"({"servers":[{"devices":[)" + devices + "]}]}";
}

Campaign restart_campaign() {
    Campaign c;
    c.kind = Campaign_kind::command;
    c.command = cmd_restart;
    return c;
}

bool run_to_end(Campaign_run& run) {
    run.start();
    return Engine_harness::wait_for([&run] { return run.is_finished(); }, 30000);
}

} // namespace

class Tst_campaign_run : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pilot_then_rest_data();
    void pilot_then_rest();
    void emergency_stop();
    void interrupted_run_data();
    void interrupted_run();
    void engine_error();
    void same_end_as_the_command_line_data();
    void same_end_as_the_command_line();
};

void Tst_campaign_run::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
}

void Tst_campaign_run::pilot_then_rest_data() {
    QTest::addColumn<int>("refusing");
    QTest::addColumn<bool>("go_on");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<int>("touched");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("rest_text"); // of a device outside the pilot; empty: it succeeded
    QTest::newRow("pilot passes, the operator goes on") << 0 << true << true << 12 << "finished"
                                                        << "";
    QTest::newRow("pilot passes, the operator stops") << 0 << false << true << 4 << "stopped"
                                                      << "Работа с устройством отменена пользователем.";
    QTest::newRow("pilot refused, the operator stops") << 2 << false << false << 4 << "stopped"
                                                       << "не начато: пилотная волна не прошла";
    // The operator's word goes over the verdict.
    QTest::newRow("pilot refused, the operator goes on") << 2 << true << false << 12 << "finished"
                                                         << "";
}

// A pilot of 4 of 12 devices: one pass over them alone, the verdict, and the rest only when
// the answer is to go on; every device acted at most once, and the journal ends as the
// campaign did.
void Tst_campaign_run::pilot_then_rest() {
    QFETCH(int, refusing);
    QFETCH(bool, go_on);
    QFETCH(bool, passed);
    QFETCH(int, touched);
    QFETCH(QString, end);
    QFETCH(QString, rest_text);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(12, refusing));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    Campaign campaign = restart_campaign();
    campaign.safety.pilot.value = 4;
    campaign.schedule.minutes = 1; // the pilot has one pass whatever the schedule
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Scripted_questions questions;
    questions.go_on = go_on;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QCOMPARE(run.pilot(), (std::vector<uint32_t>{0, 1, 2, 3}));
    QSignalSpy waves(&run, &Campaign_run::wave_finished);
    QVERIFY(run_to_end(run));

    QCOMPARE(questions.pilot_asked, 1);
    QCOMPARE(questions.pilot_passed, passed);
    QCOMPARE(waves.count(), go_on ? 2 : 1);
    QCOMPARE(h.sim.devices_touched(0), quint64(touched));
    for (uint64_t imei = 1; imei <= 12; ++imei)
        QVERIFY(h.sim.device(0, imei).executed <= 1u);
    const Device& outside = h.device(0, 12);
    QCOMPARE(bool(outside.flags & Device::succeeded), rest_text.isEmpty());
    QCOMPARE(outside.error, rest_text);
    // The pilot's one pass aside, the rest runs on the campaign's schedule.
    QCOMPARE(run.engine().retry_period_ms(), go_on ? qint64(60000) : qint64(0));
    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.stopped_after_pilot, !go_on);
    QCOMPARE(outcome.counts.succeeded, touched - refusing);
    QCOMPARE(outcome.counts.refused, refusing);
    QCOMPARE(outcome.counts.not_started, 12 - touched);
    const Journal_contents contents = read_journal(journal);
    QVERIFY(contents.ended);
    QCOMPARE(contents.end_state, end);
    QCOMPARE(contents.succeeded, touched - refusing);
}

// 40 devices that all refuse, "10 % after 5": the campaign stops, the devices not started
// carry the stop's text, and the journal ends as stopped.
void Tst_campaign_run::emergency_stop() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(40, 40));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 40));
    Campaign campaign = restart_campaign();
    campaign.simultaneously = 2;
    campaign.safety.stop_when_refused = 10;
    campaign.safety.stop_after = 5;
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Scripted_questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QVERIFY(run_to_end(run));

    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.stop_reason, QStringLiteral("остановлено: 100 % отказов"));
    QVERIFY(outcome.stopped());
    QCOMPARE(questions.pilot_asked, 0);
    QVERIFY(outcome.counts.refused >= 5);
    QVERIFY(outcome.counts.not_started > 0);
    QCOMPARE(outcome.counts.refused + outcome.counts.not_reached + outcome.counts.not_started, 40);
    QCOMPARE(h.device(0, 40).error, outcome.stop_reason);
    QCOMPARE(read_journal(journal).end_state, QStringLiteral("stopped"));
}

void Tst_campaign_run::interrupted_run_data() {
    QTest::addColumn<int>("answer"); // Campaign_questions::Resume
    QTest::addColumn<bool>("started");
    QTest::addColumn<QVector<uint>>("executed"); // per device 1..6
    QTest::newRow("continue with the rest")
        << int(Campaign_questions::Resume::continue_rest) << true << QVector<uint>{0, 0, 0, 1, 1, 1};
    QTest::newRow("all again") << int(Campaign_questions::Resume::all_again) << true
                               << QVector<uint>{1, 1, 1, 1, 1, 1};
    QTest::newRow("cancel") << int(Campaign_questions::Resume::cancel) << false
                            << QVector<uint>{0, 0, 0, 0, 0, 0};
}

// The window's journal folder holds an interrupted run of the same operation with 3 of 6
// devices done: the question names them, and its answer decides which devices run.
void Tst_campaign_run::interrupted_run() {
    QFETCH(int, answer);
    QFETCH(bool, started);
    QFETCH(QVector<uint>, executed);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(6, 0));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 6));
    Campaign campaign = restart_campaign();
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const Journal_folder folder(dir.path());
    const QString old_journal = folder.new_journal();
    {
        Journal_writer w(h.config);
        w.start(old_journal, journal_identity(*action, h.config, QString()));
        for (uint32_t device : {0u, 1u, 2u})
            w.outcome(device, Outcome::succeeded, QString(), {});
    } // no end record: the program was gone

    Scripted_questions questions;
    questions.resume = Campaign_questions::Resume(answer);
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::folder, dir.path(), QString()});
    QCOMPARE(run.prepare(), started);
    QCOMPARE(questions.resume_asked, 1);
    QCOMPARE(questions.resume_done, 3);
    QCOMPARE(questions.resume_total, 6);
    if (started)
        QVERIFY(run_to_end(run));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(h.sim.device(0, uint64_t(i + 1)).executed, executed[i]);
    const bool continued = answer == int(Campaign_questions::Resume::continue_rest);
    QCOMPARE(run.campaign_total(), continued ? 6 : 0);
    QCOMPARE(run.earlier_succeeded(), continued ? 3 : 0);
    QCOMPARE(int(run.run_config().devices().size()), continued ? 3 : 6);
    // Continued: the old journal goes on and ends; done again: a journal of its own.
    const QStringList journals = QDir(dir.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    QCOMPARE(journals.size(), started && !continued ? 2 : 1);
    const Journal_contents old_contents = read_journal(old_journal);
    QCOMPARE(old_contents.ended, continued);
    QCOMPARE(old_contents.succeeded, continued ? 6 : 3);
}

// The engine cannot have its blocks: nothing is done, the outcome carries the message, and the
// journal ends as a cancelled run's, so that a resume by it still runs every device.
void Tst_campaign_run::engine_error() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(3, 0));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 3));
    Campaign campaign = restart_campaign();
    campaign.safety.pilot.value = 1;
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Scripted_questions questions;
    No_memory_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QVERIFY(run_to_end(run));

    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.error,
             QStringLiteral("Работа невозможна: не удалось создать блоки управления соединениями."));
    QCOMPARE(questions.pilot_asked, 0); // a pilot that never ran has no verdict
    QVERIFY(!outcome.stopped());
    QCOMPARE(h.sim.devices_touched(0), 0ull);
    const Journal_contents contents = read_journal(journal);
    QCOMPARE(contents.end_state, QStringLiteral("cancelled"));
    QCOMPARE(remaining_devices(h.config, contents)->devices().size(), size_t(3));
}

void Tst_campaign_run::same_end_as_the_command_line_data() {
    QTest::addColumn<int>("refusing");
    QTest::addColumn<QStringList>("options"); // of zelvo_tq_cli run
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("exit_code");
    QTest::newRow("every device done") << 0 << QStringList() << "finished" << 0;
    QTest::newRow("pilot refused") << 2 << QStringList{QStringLiteral("--pilot"), QStringLiteral("4")}
                                   << "stopped" << 3;
    QTest::newRow("emergency stop") << 12
                                    << QStringList{QStringLiteral("--stop-when-refused"),
                                                   QStringLiteral("10"), QStringLiteral("--after"),
                                                   QStringLiteral("3")}
                                    << "stopped" << 3;
}

// The command line's run and a campaign run with the command line's answer to the pilot (its
// verdict) leave the same journal behind: the same end and the same class for every device.
void Tst_campaign_run::same_end_as_the_command_line() {
    QFETCH(int, refusing);
    QFETCH(QStringList, options);
    QFETCH(QString, end);
    QFETCH(int, exit_code);
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario(12, refusing));
    QVERIFY(!ports.isEmpty());
    Temp_cwd cwd;
    QString body = QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(ports[0]);
    for (int i = 1; i <= 12; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    const QString cfg = cwd.file(QStringLiteral("devices.zelvo_tq_upload"));
    write_bytes(cfg, (body + QStringLiteral("}\n")).toUtf8());
    const QString cli_journal = cwd.file(QStringLiteral("cli.jsonl"));
    const Program_result r = run_program(cli_path,
                                         QStringList{QStringLiteral("run"), QStringLiteral("restart"), cfg,
                                                     QStringLiteral("--simultaneously"), QStringLiteral("1"),
                                                     QStringLiteral("--journal"), cli_journal}
                                             << options,
                                         cwd);
    QVERIFY2(r.code == exit_code, r.err.constData());

    h.set_config(ports, Engine_harness::devices(0, 1, 12));
    Campaign campaign = restart_campaign();
    campaign.simultaneously = 1;
    if (options.contains(QStringLiteral("--pilot")))
        campaign.safety.pilot.value = 4;
    if (options.contains(QStringLiteral("--after"))) {
        campaign.safety.stop_when_refused = 10;
        campaign.safety.stop_after = 3;
    }
    const std::unique_ptr<Action> action = campaign.make_action();
    const QString journal = cwd.file(QStringLiteral("run.jsonl"));
    struct As_the_command_line : Scripted_questions {
        bool continue_after_pilot(const Pilot_verdict& verdict, bool) override { return verdict.passed; }
    } questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QVERIFY(run_to_end(run));

    const Journal_contents from_cli = read_journal(cli_journal);
    const Journal_contents from_run = read_journal(journal);
    QCOMPARE(from_cli.end_state, end);
    QCOMPARE(from_run.end_state, end);
    QCOMPARE(from_run.outcomes.size(), from_cli.outcomes.size());
    for (auto it = from_cli.outcomes.constBegin(); it != from_cli.outcomes.constEnd(); ++it)
        QCOMPARE(int(from_run.outcomes.value(it.key()).what), int(it->what));
}

QTEST_MAIN(Tst_campaign_run)
#include "tst_campaign_run.moc"
