// A rollout in waves against the simulator: a gate that fails stops the campaign before the
// next wave touches anyone, a pause killed midway is continued with what is left of it, and a
// plan file saved from the command line runs the same campaign.

#include "app/crc32.h"
#include "engine_harness.h"
#include "operations/campaign_run.h"
#include "operations/journal.h"
#include "operations/waves.h"
#include "tests/support/manual_clock.h"
#include "tests/support/program_run.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Runs campaigns in waves against the simulator's trackers, both through the command-line program
// at cli_path and through an in-process Campaign_run. Each test starts a simulator through
// Engine_harness, builds a configuration of two servers with 30 trackers each, and writes it as a
// configuration file for the program. Afterwards it recomputes each device's wave with
// assign_waves, using the same sizes and seed, and compares that with the simulator's per-device
// link attempts and executions. The journal file is the state shared between runs: the program
// writes it, read_journal parses it, and a Campaign_run in resume mode continues from it. The
// program's messages and files are compared byte for byte.
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");

// Two servers of 30 trackers each (IMEI 1..30), PIN 1234.
const QByteArray two_servers = R"({"servers":[{"devices":[{"first":1,"count":30,"pin":"1234"}]},
                                              {"devices":[{"first":1,"count":30,"pin":"1234"}]}]})";

// The configuration file of the harness's devices; those in `wrong_pin` get a PIN the
// trackers refuse.
QString write_config(const Temp_cwd& cwd, const Config& config, const QSet<size_t>& wrong_pin = {}) {
    // Writes one server block per harness server, naming its port and every device whose server
    // index matches. wrong_pin holds indexes into config.devices(), not IMEIs, because both
    // servers carry IMEIs 1..30 and only the index tells the two apart.
    QString text;
    for (size_t s = 0; s < config.servers().size(); ++s) {
        text += QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(config.servers()[s].port);
        for (size_t i = 0; i < config.devices().size(); ++i)
            if (config.devices()[i].server == s)
                text += QStringLiteral(" device(imei %1, pin \"%2\")\n")
                            .arg(config.devices()[i].imei)
                            .arg(wrong_pin.contains(i) ? QStringLiteral("9999") : QStringLiteral("1234"));
        text += QStringLiteral("}\n");
    }
    // The file goes into the temporary working directory, where the program's other relative paths
    // (journal, results, plan) also resolve.
    const QString path = cwd.file(QStringLiteral("fleet.zelvo_tq_upload"));
    write_bytes(path, text.toUtf8());
    return path;
}

// parse_sizes is dereferenced without a check, so the sizes text must parse. With the same sizes
// and seed as --seed on the command line, the plan gives the same device-to-wave assignment the
// program used.
Wave_plan plan_of(const QString& sizes, uint32_t seed) {
    Wave_plan p;
    p.sizes = *Wave_plan::parse_sizes(sizes);
    p.seed = seed;
    p.seed_set = true;
    return p;
}

// Link requests the simulator had from a device of the harness's configuration.
quint32 attempts(const Engine_harness& h, size_t device) {
    // The server number for the simulator comes from the port: anything other than server 0's port
    // counts as server 1, so this helper only fits one- or two-server setups.
    const Device& d = h.config.devices()[device];
    const int given = h.config.servers()[d.server].port == h.server(0).port ? 0 : 1;
    return h.sim.device(given, d.imei).attempts;
}

// Answers for runs made outside the command line: the run continues after the pilot only if its
// verdict passed, and error texts are dropped instead of failing the test.
struct Cli_answers : Campaign_questions {
    bool continue_after_pilot(const Pilot_verdict& verdict, bool) override { return verdict.passed; }
    void error(const QString&) override {}
};

} // namespace

// QtTest runs each private slot as a test, with initTestCase first.
class Tst_waves_run : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void third_wave_fails_its_gate();
    void pause_killed_and_resumed();
    void cancel_during_the_pause();
    void plan_saved_and_run();
    void verified_upload_plan_saved_and_run();
};

void Tst_waves_run::initTestCase() {
    // Turns off debug output from the engine category and the default category.
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
}

// Four waves of 60 devices where every device of the third has a wrong PIN: the first two
// pass, the third fails its gate, the fourth's devices are never contacted, exit 3, and the
// journal records each gate.
void Tst_waves_run::third_wave_fails_its_gate() {
    // The program is built beside the tests. If it is missing, the failure message names the path.
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(two_servers);
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 30);
    for (const Dev_entry& d : Engine_harness::devices(1, 1, 30))
        devices.push_back(d);
    h.set_config(ports, devices);
    // assign_waves gives each device index a zero-based wave number. For 60 devices, the
    // cumulative 10%, 20%, 50% and 100% are 6, 12, 30 and 60, so the waves hold 6, 6, 18 and 30
    // devices, and wave index 2 is the third wave.
    const std::vector<uint16_t> wave = assign_waves(h.config, plan_of(QStringLiteral("10%,20%,50%,100%"), 7));
    QSet<size_t> third;
    for (size_t i = 0; i < wave.size(); ++i)
        if (wave[i] == 2)
            third.insert(i);
    QCOMPARE(third.size(), 18);
    Temp_cwd cwd;
    // Only the third wave's 18 devices get the refused PIN, so the first two waves pass and the
    // third refuses completely.
    const QString cfg = write_config(cwd, h.config, third);
    const Program_result r =
        run_program(cli_path,
                    {QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--waves"),
                     QStringLiteral("10%,20%,50%,100%"), QStringLiteral("--wave-max-refused"),
                     QStringLiteral("10%"), QStringLiteral("--seed"), QStringLiteral("7"),
                     QStringLiteral("--simultaneously"), QStringLiteral("4"), QStringLiteral("--journal"),
                     QStringLiteral("run.jsonl"), QStringLiteral("--results"), QStringLiteral("run.csv")},
                    cwd);
    // The program is expected to exit with 3 when a wave gate stops the campaign.
    QVERIFY2(r.code == 3, r.err.constData());
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(QStringLiteral("Волны 10%,20%,50%,100%: устройств в них 6, 6, 18, 30; зерно 7 "
                                         "(--seed 7 выберет те же устройства).")),
             r.err.constData());
    QVERIFY(err.contains(QStringLiteral("Волна 2 из 4: устройств 6, успешно 6, отказов 0, нет связи 0, "
                                        "отменено 0.")));
    // 18 refusals among the 18 devices reached gives 100%, above the 10% limit given by
    // --wave-max-refused.
    QVERIFY(err.contains(QStringLiteral("Волна 3 из 4: устройств 18, успешно 0, отказов 18, нет связи 0, "
                                        "отменено 0.\nДоля отказов среди достигнутых устройств: 100% "
                                        "(допустимо не более 10%).")));
    QVERIFY(err.contains(QStringLiteral("Волна 3 не прошла: доля отказов выше допустимой.")));
    // The fourth wave is never announced, not even as a pause or a start.
    QVERIFY(!err.contains(QStringLiteral("Волна 4")));

    // Devices of waves 1..3 (indexes 0..2) were contacted; the fourth wave's devices got no link
    // request at all.
    for (size_t i = 0; i < wave.size(); ++i)
        QCOMPARE(attempts(h, i) > 0, wave[i] < 3);
    const QString csv = QString::fromUtf8(read_bytes(cwd.file(QStringLiteral("run.csv"))));
    // All 30 devices of the fourth wave appear as not started because of the third wave. The 12
    // "ok" rows are the 6 + 6 devices of waves 1 and 2.
    QCOMPARE(int(csv.count(QStringLiteral(",failed,не начато: волна 3 не прошла,cancelled"))), 30);
    QCOMPARE(int(csv.count(QStringLiteral(",ok,"))), 12);

    const QByteArray journal = read_bytes(cwd.file(QStringLiteral("run.jsonl")));
    // The journal's identity keeps the wave plan: max_refused as the number 10 from "10%", and
    // pause_s 0 because no --wave-pause was given.
    QVERIFY(
        journal.contains(R"("waves":{"sizes":"10%,20%,50%,100%","seed":7,"max_refused":10,"pause_s":0})"));
    QVERIFY(journal.contains(R"({"record":"wave","wave":2,"of":4,"passed":true,)"));
    QVERIFY(journal.contains(R"({"record":"wave","wave":3,"of":4,"passed":false,)"));
    const Journal_contents contents = read_journal(cwd.file(QStringLiteral("run.jsonl")));
    // Two gates passed before the stop, and the end record says stopped.
    QCOMPARE(contents.waves_passed, 2);
    QCOMPARE(contents.end_state, QStringLiteral("stopped"));
}

// The command line runs the first of two waves and is killed during the hour's pause after it.
// Continued from its journal with a clock 40 minutes past the gate, the run waits the 20
// minutes left (no device contacted meanwhile), then runs the second wave alone.
void Tst_waves_run::pause_killed_and_resumed() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(two_servers);
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 30);
    for (const Dev_entry& d : Engine_harness::devices(1, 1, 30))
        devices.push_back(d);
    h.set_config(ports, devices);
    Temp_cwd cwd;
    const QString cfg = write_config(cwd, h.config);
    const QString journal = cwd.file(QStringLiteral("run.jsonl"));
    // The callback gets the running process. It polls until the journal on disk holds a wave
    // record and stderr shows the pause countdown, then kills the process with SIGKILL, so the
    // program cannot write an end record.
    const Program_result killed =
        run_program(cli_path,
                    {QStringLiteral("run"), QStringLiteral("restart"), cfg, QStringLiteral("--waves"),
                     QStringLiteral("50%,100%"), QStringLiteral("--wave-pause"), QStringLiteral("1h"),
                     QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--journal"), journal},
                    cwd, 60000, [&](QProcess& p) {
                        // The gate on the disk and the countdown on the terminal: the pause has begun.
                        p.setReadChannel(QProcess::StandardError);
                        QTRY_VERIFY_WITH_TIMEOUT(read_bytes(journal).contains(R"("record":"wave")") &&
                                                     p.peek(1 << 20).contains("Пауза перед волной 2 из 2"),
                                                 30000);
                        ::kill(pid_t(p.processId()), SIGKILL);
                    });
    // The killed program is expected to come back with code -2.
    QCOMPARE(killed.code, -2);
    QVERIFY2(killed.err.contains("Пауза перед волной 2 из 2: осталось 1:00:00"), killed.err.constData());
    // With 50% of 60, wave 0 holds 30 devices, and only those were contacted before the kill.
    const std::vector<uint16_t> wave = assign_waves(h.config, plan_of(QStringLiteral("50%,100%"), 3));
    for (size_t i = 0; i < wave.size(); ++i)
        QCOMPARE(attempts(h, i) > 0, wave[i] == 0);

    const Journal_contents before = read_journal(journal);
    QCOMPARE(before.waves_passed, 1);
    // The manual clock starts 40 minutes after the recorded end of the first wave, so the one-hour
    // pause has 60 − 40 = 20 minutes (1 200 000 ms) left.
    Manual_clock clock(QDateTime::fromMSecsSinceEpoch(before.wave_end_ms + 40 * 60 * 1000));
    Campaign campaign;
    // The in-process campaign is the same restart command the program ran. The wave plan and the
    // pause come from the journal being resumed, not from this campaign.
    campaign.kind = Campaign_kind::command;
    campaign.command = cmd_restart;
    const std::unique_ptr<Action> action = campaign.make_action();
    Cli_answers answers;
    Campaign_run run(h.config, *action, campaign, answers);
    run.set_clock(&clock);
    run.set_journal({Campaign_journal::Mode::resume_file, journal, QString()});
    QVERIFY(run.prepare());
    QCOMPARE(run.wave_plan().seed, 3u); // the journal's
    QSignalSpy paused(&run, &Campaign_run::pause_started);
    run.start();
    // pause_started is counted right after start() without waiting, so the resumed run enters the
    // pause during start() itself.
    QCOMPARE(paused.count(), 1);
    QVERIFY(run.is_pausing());
    // current_wave is zero-based: 1 is the second of the two waves.
    QCOMPARE(run.current_wave(), 1);
    QCOMPARE(run.pause_left_ms(), qint64(20 * 60 * 1000));
    // Real time passes while the manual clock stands still, so the run keeps pausing and no
    // second-wave device is contacted.
    QTest::qWait(1500); // the pause is checked every second: still 20 minutes to go
    QVERIFY(run.is_pausing());
    for (size_t i = 0; i < wave.size(); ++i)
        QCOMPARE(attempts(h, i) > 0, wave[i] == 0);

    // Moving the manual clock past the 20 minutes left lets a later pause check end the pause and
    // start the second wave.
    clock.set(clock.now().addSecs(20 * 60));
    QVERIFY(Engine_harness::wait_for([&run] { return run.is_finished(); }, 30000));
    QCOMPARE(run.outcome().counts.succeeded, 30);
    for (size_t i = 0; i < wave.size(); ++i) {
        const Device& d = h.config.devices()[i];
        const int given = h.config.servers()[d.server].port == h.server(0).port ? 0 : 1;
        // executed is 1 for every device across both runs, so the resume did not repeat the first
        // wave.
        QCOMPARE(h.sim.device(given, d.imei).executed, 1u); // each device once over both runs
    }
    const Journal_contents after = read_journal(journal);
    QCOMPARE(after.end_state, QStringLiteral("finished"));
    QCOMPARE(after.succeeded, 60);
}

// The user's cancel during the pause after the first of two waves: the run ends at once as
// cancelled, the second wave's devices are not started (and never contacted), and the
// journal keeps the first wave as passed for a resume.
void Tst_waves_run::cancel_during_the_pause() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(two_servers);
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 30);
    for (const Dev_entry& d : Engine_harness::devices(1, 1, 30))
        devices.push_back(d);
    h.set_config(ports, devices);
    Campaign campaign;
    campaign.kind = Campaign_kind::command;
    campaign.command = cmd_restart;
    // With 20% of 60, the first wave is 12 devices. The hour's pause after it lasts far longer
    // than the test, so the cancel must land inside it.
    campaign.waves = plan_of(QStringLiteral("20%,100%"), 9);
    campaign.waves.pause_s = 3600;
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Cli_answers answers;
    Campaign_run run(h.config, *action, campaign, answers);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QSignalSpy paused(&run, &Campaign_run::pause_started);
    run.start();
    // Waits in real time until the first wave has finished and the pause has begun.
    QVERIFY(paused.wait(30000));
    QVERIFY(run.is_pausing());
    run.cancel();
    QVERIFY(Engine_harness::wait_for([&run] { return run.is_finished(); }, 30000));

    const Campaign_outcome& outcome = run.outcome();
    QVERIFY(outcome.cancelled);
    // A user's cancel is reported as cancelled, and not as a stop.
    QVERIFY(!outcome.stopped());
    // 12 first-wave successes plus 48 second-wave devices not started make all 60.
    QCOMPARE(outcome.counts.succeeded, 12);
    QCOMPARE(outcome.counts.not_started, 48);
    // The same sizes and seed as the run, so the same wave for each device.
    const std::vector<uint16_t> wave = assign_waves(h.config, campaign.waves);
    for (size_t i = 0; i < wave.size(); ++i) {
        QCOMPARE(attempts(h, i) > 0, wave[i] == 0);
        // Second-wave devices carry the cancel text even though they were never contacted.
        if (wave[i] == 1)
            QCOMPARE(h.config.devices()[i].error,
                     QStringLiteral("Работа с устройством отменена пользователем."));
    }
    const Journal_contents contents = read_journal(journal);
    QCOMPARE(contents.end_state, QStringLiteral("cancelled"));
    // With one wave recorded as passed and the pause kept in the identity, a resume of this
    // journal would pick up at the second wave.
    QCOMPARE(contents.waves_passed, 1);
    QCOMPARE(contents.identity.waves.pause_s, qint64(3600));
}

// A plan saved with --save-plan (nothing contacted) and run with --plan and CONFIG alone; an
// option on the line goes over the plan's; a plan with an unknown key is refused naming it.
void Tst_waves_run::plan_saved_and_run() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(two_servers);
    QVERIFY(!ports.isEmpty());
    std::vector<Dev_entry> devices = Engine_harness::devices(0, 1, 30);
    for (const Dev_entry& d : Engine_harness::devices(1, 1, 30))
        devices.push_back(d);
    h.set_config(ports, devices);
    Temp_cwd cwd;
    const QString cfg = write_config(cwd, h.config);
    // A 300-byte firmware file; its size is checked later in the journal's identity.
    write_bytes(cwd.file(QStringLiteral("fw.bin")), QByteArray(300, 'f'));
    const Program_result saved = run_program(
        cli_path,
        {QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.bin"), cfg,
         QStringLiteral("--waves"), QStringLiteral("10%,100%"), QStringLiteral("--wave-max-refused"),
         QStringLiteral("5%"), QStringLiteral("--wave-pause"), QStringLiteral("15m"),
         QStringLiteral("--seed"), QStringLiteral("42"), QStringLiteral("--max-per-minute"),
         QStringLiteral("6000"), QStringLiteral("--simultaneously"), QStringLiteral("8"),
         QStringLiteral("--save-plan"), QStringLiteral("plan.json")},
        cwd);
    QVERIFY2(saved.code == 0, saved.err.constData());
    QCOMPARE(h.sim.devices_touched(0) + h.sim.devices_touched(1), 0ull);
    // The plan is compared byte for byte: fixed key order, two-space indent, the file as an
    // absolute path, the seed as a number, and the other options as their command-line texts.
    QCOMPARE(read_bytes(cwd.file(QStringLiteral("plan.json"))),
             QByteArray("{\n"
                        "  \"version\":1,\n"
                        "  \"operation\":\"upload-firmware\",\n"
                        "  \"file\":\"") +
                 QFileInfo(cwd.file(QStringLiteral("fw.bin"))).absoluteFilePath().toUtf8() +
                 "\",\n"
                 "  \"simultaneously\":8,\n"
                 "  \"max_per_minute\":6000,\n"
                 "  \"waves\":\"10%,100%\",\n"
                 "  \"wave_max_refused\":\"5%\",\n"
                 "  \"wave_pause\":\"15m\",\n"
                 "  \"seed\":42\n"
                 "}\n");

    // The plan supplies the operation, the file and the wave options. The line's --wave-pause 0s
    // overrides the plan's 15m, so the run does not wait between waves.
    const Program_result ran =
        run_program(cli_path,
                    {QStringLiteral("run"), QStringLiteral("--plan"), QStringLiteral("plan.json"), cfg,
                     QStringLiteral("--wave-pause"), QStringLiteral("0s"), QStringLiteral("--journal"),
                     QStringLiteral("run.jsonl")},
                    cwd);
    QVERIFY2(ran.code == 0, ran.err.constData());
    // 10% of 60 is 6, so the second wave holds the remaining 54.
    QVERIFY(ran.err.contains("Волны 10%,100%: устройств в них 6, 54; зерно 42"));
    const Journal_contents contents = read_journal(cwd.file(QStringLiteral("run.jsonl")));
    QCOMPARE(contents.identity.operation, QStringLiteral("upload-firmware"));
    QCOMPARE(contents.identity.file_size, qint64(300));
    QCOMPARE(contents.identity.waves.sizes_text(), QStringLiteral("10%,100%"));
    QCOMPARE(contents.identity.waves.seed, 42u);
    // The plan's "5%" is kept as the number 5.
    QCOMPARE(contents.identity.waves.max_refused, 5);
    QCOMPARE(contents.identity.waves.pause_s, qint64(0)); // the line's
    QCOMPARE(contents.succeeded, 60);

    // A plan with an unknown key is refused with exit 2 and a message naming the file and the key.
    // The touched count stays at the 60 from the previous run, so nothing was contacted.
    write_bytes(cwd.file(QStringLiteral("bad.json")), R"({"operation":"restart","wave_size":"5%"})");
    const Program_result bad = run_program(
        cli_path, {QStringLiteral("run"), QStringLiteral("--plan"), QStringLiteral("bad.json"), cfg}, cwd);
    QCOMPARE(bad.code, 2);
    QCOMPARE(bad.err, QByteArray("План «bad.json»: неизвестный ключ «wave_size».\n"));
    QCOMPARE(h.sim.devices_touched(0) + h.sim.devices_touched(1), 60ull);
}

// The version and model checks and the verification in a plan as in the options; the plan run
// alone sends no byte to the trackers already at the target version.
void Tst_waves_run::verified_upload_plan_saved_and_run() {
    // The same firmware as the verified-upload tests. Its CRC-32, written as 8 hexadecimal digits,
    // is the key the simulator's installation maps to version 2.0.
    const QByteArray fw = QByteArray(3000, 'f') + "v2.0";
    const QByteArray crc =
        QByteArray::number(crc32(fw.constData(), size_t(fw.size())), 16).rightJustified(8, '0');
    Engine_harness h;
    // Trackers 1 and 2 are model 1 at 1.0 and need the file; trackers 3 and 4 are model 1 already
    // at 2.0.
    const QVector<quint16> ports = h.start_sim(R"({"servers":[{"installation":{"firmwares":{")" + crc +
                                               R"(":"2.0"},"install_seconds":0.3},
          "devices":[{"first":1,"count":2,"pin":"1234","model":1,"version":"1.0"},
                     {"first":3,"count":2,"pin":"1234","model":1,"version":"2.0"}]}]})");
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 4));
    Temp_cwd cwd;
    const QString cfg = write_config(cwd, h.config);
    write_bytes(cwd.file(QStringLiteral("fw.bin")), fw);
    const Program_result saved =
        run_program(cli_path,
                    {QStringLiteral("run"), QStringLiteral("upload-firmware"), QStringLiteral("fw.bin"), cfg,
                     QStringLiteral("--target-version"), QStringLiteral("2.0"), QStringLiteral("--models"),
                     QStringLiteral("1"), QStringLiteral("--verify"), QStringLiteral("--verify-after"),
                     QStringLiteral("1s"), QStringLiteral("--verify-within"), QStringLiteral("10s"),
                     QStringLiteral("--save-plan"), QStringLiteral("plan.json")},
                    cwd);
    QVERIFY2(saved.code == 0, saved.err.constData());
    // The --verify switch is saved as the text "yes", and the durations as their command-line
    // texts.
    QCOMPARE(read_bytes(cwd.file(QStringLiteral("plan.json"))),
             QByteArray("{\n"
                        "  \"version\":1,\n"
                        "  \"operation\":\"upload-firmware\",\n"
                        "  \"file\":\"") +
                 QFileInfo(cwd.file(QStringLiteral("fw.bin"))).absoluteFilePath().toUtf8() +
                 "\",\n"
                 "  \"target_version\":\"2.0\",\n"
                 "  \"models\":\"1\",\n"
                 "  \"verify\":\"yes\",\n"
                 "  \"verify_after\":\"1s\",\n"
                 "  \"verify_within\":\"10s\"\n"
                 "}\n");

    // Only the plan and the configuration are given; every check comes from the plan.
    const Program_result ran = run_program(
        cli_path, {QStringLiteral("run"), QStringLiteral("--plan"), QStringLiteral("plan.json"), cfg}, cwd);
    QVERIFY2(ran.code == 0, ran.err.constData());
    // Only trackers 1 and 2 executed the upload. Trackers 3 and 4 were read at 2.0 and got no byte
    // of the file.
    for (quint64 imei = 1; imei <= 4; ++imei)
        QCOMPARE(h.sim.device(0, imei).executed, imei <= 2 ? 1u : 0u);
}

// QTEST_MAIN supplies main, which runs the slots in their declared order.
QTEST_MAIN(Tst_waves_run)
#include "tst_waves_run.moc"
