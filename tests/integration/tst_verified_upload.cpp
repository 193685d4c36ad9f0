// Uploads that read the tracker first (the target version, the models) against the
// simulator's trackers with a model, a version and an installation (the file's CRC-32 to the
// version it installs, trackers that never come back or come back reverted).

#include "app/crc32.h"
#include "engine_harness.h"
#include "operations/campaign_run.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray firmware = QByteArray(3000, 'f') + "v2.0";

QByteArray crc_hex(const QByteArray& bytes) {
    return QByteArray::number(crc32(bytes.constData(), size_t(bytes.size())), 16).rightJustified(8, '0');
}

// Devices 1..10 on one server: 1..6 model 1 at version 1.0 (5 never comes back after the
// firmware, 6 comes back with the old one), 7 and 8 model 1 already at 2.0, 9 and 10 model 2
// at 1.0. The firmware installs 2.0.
QByteArray scenario(const QByteArray& install_seconds = "0.3") {
    return R"({"servers":[{"installation":{"firmwares":{")" + crc_hex(firmware) +
           R"(":"2.0"},"install_seconds":)" + install_seconds + R"(},
      "devices":[{"first":1,"count":6,"pin":"1234","model":1,"version":"1.0"},
                 {"imei":5,"pin":"1234","model":1,"version":"1.0","install":"never_return"},
                 {"imei":6,"pin":"1234","model":1,"version":"1.0","install":"revert"},
                 {"first":7,"count":2,"pin":"1234","model":1,"version":"2.0"},
                 {"first":9,"count":2,"pin":"1234","model":2,"version":"1.0"}]}]})";
}

struct Questions : Campaign_questions {
    int pilot_asked = 0;
    bool pilot_passed = false;
    Pilot_verdict verdict;
    bool continue_after_pilot(const Pilot_verdict& v, bool) override {
        ++pilot_asked;
        verdict = v;
        return v.passed;
    }
    void error(const QString& text) override { QFAIL(qPrintable(text)); }
};

Campaign firmware_campaign() {
    Campaign c;
    c.kind = Campaign_kind::upload_firmware;
    c.upload.set(firmware);
    return c;
}

// Verified against 2.0: first asked 0.5 s after the upload (the simulator's trackers are back
// after 0.3 s), given up 2 s after it.
Campaign verified_campaign() {
    Campaign c = firmware_campaign();
    c.upload_check.target_version = QStringLiteral("2.0");
    c.verify.enabled = true;
    c.verify.after_ms = 500;
    c.verify.within_ms = 2000;
    return c;
}

// The final record of each device in the journal, as "class: text [values]".
QStringList journal_finals(const QString& path, const Config& config) {
    const Journal_contents contents = read_journal(path);
    QStringList out;
    for (const Device& d : config.devices()) {
        const Server& s = config.servers()[d.server];
        const Journal_outcome o = contents.outcomes.value(journal_device_key(s.address, s.port, d.imei));
        QStringList values;
        for (const QByteArray& v : o.values.to_vector())
            values << QString::fromUtf8(v);
        out << QString(outcome_key(o.what)) + QStringLiteral(": ") + o.text + QStringLiteral(" [") +
                   values.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out;
}

bool run_to_end(Campaign_run& run, int timeout_ms = 30000) {
    run.start();
    return Engine_harness::wait_for([&run] { return run.is_finished(); }, timeout_ms);
}

QString class_and_text(const Device& d) {
    return QString(outcome_key(d.outcome)) + QStringLiteral(": ") + d.error;
}

} // namespace

class Tst_verified_upload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scenario_errors_data();
    void scenario_errors();
    void installation_in_the_simulator();
    void read_before_sending_data();
    void read_before_sending();
    void verified_upload();
    void pilot_gate_counts_unverified();
    void resume_during_verification_data();
    void resume_during_verification();
};

void Tst_verified_upload::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
}

void Tst_verified_upload::scenario_errors_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("error");
    QTest::newRow("model out of range") << QByteArray(R"({"devices":[{"imei":1,"model":256}]})")
                                        << "servers[0].devices[0].model: an integer in 0...255 is expected";
    QTest::newRow("empty version")
        << QByteArray(R"({"devices":[{"imei":1,"version":""}]})")
        << "servers[0].devices[0].version: a version of 1 to 200 bytes is expected";
    QTest::newRow("unknown fate") << QByteArray(R"({"devices":[{"imei":1,"install":"maybe"}]})")
                                  << "servers[0].devices[0].install: one of normal, never_return, revert is "
                                     "expected";
    QTest::newRow("short CRC") << QByteArray(R"({"installation":{"firmwares":{"abcd":"2.0"}}})")
                               << "servers[0].installation.firmwares.abcd: a CRC-32 of 8 hexadecimal digits "
                                  "is expected";
    QTest::newRow("shares above 1")
        << QByteArray(R"({"installation":{"never_return":0.6,"revert":0.5}})")
        << "servers[0].installation.revert: never_return and revert add up to more "
           "than 1";
    QTest::newRow("unknown key") << QByteArray(R"({"installation":{"install_secs":5}})")
                                 << "servers[0].installation.install_secs: unknown key";
}

void Tst_verified_upload::scenario_errors() {
    QFETCH(QByteArray, server);
    QFETCH(QString, error);
    Sim sim;
    QString got;
    QVERIFY(!sim.load(R"({"servers":[)" + server + "]}", &got));
    QCOMPARE(got, error);
}

// A plain upload (no reads) over the installation: every tracker takes the file once and goes
// offline while it installs; then each answers its version as its fate says, and the shares
// of a range come out near their weights.
void Tst_verified_upload::installation_in_the_simulator() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario());
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 10));
    Campaign campaign = firmware_campaign();
    campaign.apply_device_file_name(h.config);
    const std::unique_ptr<Action> action = campaign.make_action();
    Engine engine(h.config, *action);
    QVERIFY(h.run(engine));
    QCOMPARE(engine.succeeded(), 10);
    QCOMPARE(h.sim.counters(0).requests[int(sim::Stage::read)], 0ull);
    const QJsonObject installs = h.sim.summary(false)[QStringLiteral("servers")]
                                     .toArray()[0]
                                     .toObject()
                                     .value(QStringLiteral("installs"))
                                     .toObject();
    QCOMPARE(installs.value(QStringLiteral("installed")).toInt(), 8);
    QCOMPARE(installs.value(QStringLiteral("never_returned")).toInt(), 1);
    QCOMPARE(installs.value(QStringLiteral("reverted")).toInt(), 1);
    QCOMPARE(h.sim.version_of(0, 1), QByteArray("2.0"));
    QCOMPARE(h.sim.version_of(0, 5), QByteArray("1.0"));
    QCOMPARE(h.sim.version_of(0, 6), QByteArray("1.0"));
    QCOMPARE(h.sim.version_of(0, 9), QByteArray("2.0")); // the simulator does not check models

    // Shares drawn per IMEI: 10 000 trackers, 5 % never back, 10 % reverted.
    sim::Scenario shares;
    QString error;
    QVERIFY(sim::parse_scenario(
        QByteArray(R"({"servers":[{"installation":{"never_return":0.05,"revert":0.1}}]})"), shares, error));
    const sim::Server_scenario& s = shares.servers[0];
    int never = 0, reverted = 0;
    for (uint64_t imei = 1; imei <= 10000; ++imei) {
        const sim::Install_fate fate = s.install_fate(imei, sim::Behaviour());
        never += fate == sim::Install_fate::never_return;
        reverted += fate == sim::Install_fate::revert;
    }
    QVERIFY2(never > 400 && never < 600, qPrintable(QString::number(never)));
    QVERIFY2(reverted > 850 && reverted < 1150, qPrintable(QString::number(reverted)));
}

void Tst_verified_upload::read_before_sending_data() {
    QTest::addColumn<QString>("target_version");
    QTest::addColumn<QString>("models");
    QTest::addColumn<QStringList>("skipped"); // devices 7..10: "" for a device sent the file
    QTest::addColumn<quint64>("reads");
    const QString at = QStringLiteral("skipped: уже с версией 2.0");
    const QString model2 = QStringLiteral("skipped: модель 2 не входит в число тех, для которых этот файл");
    QTest::newRow("no reads: today's upload")
        << QString() << QString() << QStringList{"", "", "", ""} << quint64(0);
    QTest::newRow("target version") << "2.0" << QString() << QStringList{at, at, "", ""} << quint64(10);
    QTest::newRow("models") << QString() << "1,3" << QStringList{"", "", model2, model2} << quint64(10);
    // The model first: a tracker of another model is not asked its version.
    QTest::newRow("both") << "2.0"
                          << "1" << QStringList{at, at, model2, model2} << quint64(18);
}

// Trackers already at the version or of another model get no byte of the file (the simulator
// saw no file from them), their outcome is skipped with its text, apart from the successes and
// the failures, and the journal records them as done.
void Tst_verified_upload::read_before_sending() {
    QFETCH(QString, target_version);
    QFETCH(QString, models);
    QFETCH(QStringList, skipped);
    QFETCH(quint64, reads);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario());
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 10));
    Campaign campaign = firmware_campaign();
    campaign.upload_check.target_version = target_version;
    if (!models.isEmpty())
        QVERIFY(Upload_check::parse_models(models, campaign.upload_check.models));
    campaign.apply_device_file_name(h.config);
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QVERIFY(run_to_end(run));

    QCOMPARE(h.sim.counters(0).requests[int(sim::Stage::read)], reads);
    QCOMPARE(h.sim.violation_count(), 0ull);
    const int skipped_count = 4 - int(skipped.count(QString()));
    for (uint64_t imei = 7; imei <= 10; ++imei) {
        const Device& d = h.device(0, imei);
        const QString expected = skipped[int(imei - 7)];
        if (expected.isEmpty()) {
            QCOMPARE(class_and_text(d), QStringLiteral("succeeded: "));
            QCOMPARE(h.sim.device(0, imei).executed, 1u);
        } else {
            QCOMPARE(class_and_text(d), expected);
            QVERIFY(!(d.flags & Device::succeeded));
            QCOMPARE(h.sim.device(0, imei).executed, 0u);
            QCOMPARE(h.sim.device(0, imei).outcome(), QStringLiteral("read:1")); // its last exchange
        }
    }
    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.counts.skipped, skipped_count);
    QCOMPARE(outcome.counts.succeeded, 10 - skipped_count);
    QCOMPARE(outcome.counts.failures(), 0);
    QCOMPARE(run.engine().skipped(), skipped_count);
    QCOMPARE(run.engine().failed(), 0);
    QVERIFY(run.engine().failed_copy()->devices().empty());

    // A resume of the journal leaves the skipped trackers alone as it does the succeeded ones.
    const Journal_contents contents = read_journal(journal);
    QCOMPARE(int(remaining_devices(h.config, contents)->devices().size()), 0);
    if (skipped_count > 0) {
        const Server& s = h.server(0);
        const uint64_t first_skipped = skipped[0].isEmpty() ? 9 : 7;
        QCOMPARE(contents.outcomes.value(journal_device_key(s.address, s.port, first_skipped)).what,
                 Outcome::skipped);
    }
}

// Most trackers confirm, one never comes back, one comes back with the old version, two were
// already at the version: each class and text exact, one final outcome per device in the
// records and the journal (with the version read), every tracker sent the file at most once.
void Tst_verified_upload::verified_upload() {
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario());
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 10));
    Campaign campaign = verified_campaign();
    campaign.apply_device_file_name(h.config);
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    Questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    run.set_journal({Campaign_journal::Mode::new_file, journal, QString()});
    QVERIFY(run.prepare());
    QSignalSpy verifying(&run, &Campaign_run::verification_started);
    QVERIFY(run_to_end(run));
    QCOMPARE(verifying.count(), 1);

    const QString confirmed = QStringLiteral("succeeded: версия 2.0 подтверждена [2.0]");
    const QStringList expected{confirmed,
                               confirmed,
                               confirmed,
                               confirmed,
                               QStringLiteral("unverified: не вернулось в течение 2 с []"),
                               QStringLiteral("unverified: вернулось с версией 1.0 [1.0]"),
                               QStringLiteral("skipped: уже с версией 2.0 [2.0]"),
                               QStringLiteral("skipped: уже с версией 2.0 [2.0]"),
                               confirmed,
                               confirmed};
    QCOMPARE(journal_finals(journal, h.config), expected);
    for (uint64_t imei = 1; imei <= 10; ++imei) {
        const Device& d = h.device(0, imei);
        QString values;
        const QVector<QByteArray> v = d.values.to_vector();
        values = v.isEmpty() ? QString() : QString::fromUtf8(v.constFirst());
        QCOMPARE(class_and_text(d) + QStringLiteral(" [") + values + QLatin1Char(']'),
                 expected[int(imei - 1)]);
        QCOMPARE(bool(d.flags & Device::succeeded), d.outcome == Outcome::succeeded);
        QCOMPARE(h.sim.device(0, imei).executed, imei == 7 || imei == 8 ? 0u : 1u);
    }
    const Campaign_outcome& outcome = run.outcome();
    QCOMPARE(outcome.counts.succeeded, 6);
    QCOMPARE(outcome.counts.unverified, 2);
    QCOMPARE(outcome.counts.skipped, 2);
    QCOMPARE(outcome.counts.failures(), 2);
    QVERIFY(!outcome.cancelled);
    const Verification& v = *run.verification();
    QCOMPARE(v.uploaded(), 8);
    QCOMPARE(v.confirmed(), 6);
    QCOMPARE(v.awaiting(), 0);
    QVERIFY(v.passes() >= 2); // the lost tracker is asked again until its window ends
    QCOMPARE(h.sim.violation_count(), 0ull);
    QCOMPARE(read_journal(journal).end_state, QStringLiteral("finished"));
}

// A pilot of 2 whose first tracker comes back reverted: the gate waits for the pilot's
// verification, counts the unverified tracker as a refusal (1 of 2 over the 0 % allowed), and
// the rest never starts.
void Tst_verified_upload::pilot_gate_counts_unverified() {
    Engine_harness h;
    const QByteArray json = R"({"servers":[{"installation":{"firmwares":{")" + crc_hex(firmware) +
                            R"(":"2.0"},"install_seconds":0.3},
      "devices":[{"first":1,"count":8,"pin":"1234","model":1,"version":"1.0"},
                 {"imei":1,"pin":"1234","model":1,"version":"1.0","install":"revert"}]}]})";
    const QVector<quint16> ports = h.start_sim(json);
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 8));
    Campaign campaign = verified_campaign();
    campaign.safety.pilot.value = 2;
    campaign.apply_device_file_name(h.config);
    const std::unique_ptr<Action> action = campaign.make_action();
    Questions questions;
    Campaign_run run(h.config, *action, campaign, questions);
    QVERIFY(run.prepare());
    QVERIFY(run_to_end(run));

    QCOMPARE(questions.pilot_asked, 1);
    QVERIFY(!questions.verdict.passed);
    QCOMPARE(questions.verdict.succeeded, 1);
    QCOMPARE(questions.verdict.unverified, 1);
    QCOMPARE(questions.verdict.refused, 0);
    QCOMPARE(questions.verdict.refused_percent(), 50.0);
    QVERIFY(questions.verdict.figures_text().endsWith(
        QStringLiteral("Не подтверждено (считается в доле отказов): 1.")));
    QCOMPARE(h.sim.devices_touched(0), quint64(2));
    QCOMPARE(class_and_text(h.device(0, 1)), QStringLiteral("unverified: вернулось с версией 1.0"));
    QCOMPARE(class_and_text(h.device(0, 8)),
             QStringLiteral("cancelled: не начато: пилотная волна не прошла"));
    QVERIFY(run.outcome().stopped_after_pilot);
}

void Tst_verified_upload::resume_during_verification_data() {
    QTest::addColumn<int>("pilot");
    QTest::addColumn<int>("awaiting");  // when the run is gone
    QTest::addColumn<int>("remaining"); // the devices the resume runs (the skipped are done)
    QTest::newRow("one wave") << 0 << 8 << 8;
    // Gone while the pilot's trackers 1..4 come back: the rest had not started.
    QTest::newRow("during the pilot's verification") << 4 << 4 << 10;
}

// The run is gone (no end record) while its trackers await confirmation; the resume by its
// journal sends the file to nobody again and finishes their verification.
void Tst_verified_upload::resume_during_verification() {
    QFETCH(int, pilot);
    QFETCH(int, awaiting);
    QFETCH(int, remaining);
    Engine_harness h;
    const QVector<quint16> ports = h.start_sim(scenario("1"));
    QVERIFY(!ports.isEmpty());
    h.set_config(ports, Engine_harness::devices(0, 1, 10));
    Campaign campaign = verified_campaign();
    campaign.verify.after_ms = 1500;
    campaign.verify.within_ms = 4000;
    campaign.safety.pilot.value = pilot;
    campaign.apply_device_file_name(h.config);
    const std::unique_ptr<Action> action = campaign.make_action();
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("run.jsonl"));
    {
        Questions questions;
        auto run = std::make_unique<Campaign_run>(h.config, *action, campaign, questions);
        run->set_journal({Campaign_journal::Mode::new_file, journal, QString()});
        QVERIFY(run->prepare());
        QSignalSpy verifying(run.get(), &Campaign_run::verification_started);
        run->start();
        QVERIFY(verifying.wait(10000));
        QCOMPARE(run->verification()->awaiting(), awaiting);
    } // gone with its trackers awaiting: the journal has no end
    const Journal_contents cut = read_journal(journal);
    QVERIFY(!cut.ended);
    const Server& s = h.server(0);
    QCOMPARE(cut.outcomes.value(journal_device_key(s.address, s.port, 1)).what, Outcome::awaiting);

    Questions questions;
    Campaign_run resumed(h.config, *action, campaign, questions);
    resumed.set_journal({Campaign_journal::Mode::resume_file, journal, QString()});
    QVERIFY(resumed.prepare());
    QCOMPARE(int(resumed.run_config().devices().size()), remaining);
    QVERIFY(run_to_end(resumed));
    for (uint64_t imei = 1; imei <= 10; ++imei)
        QCOMPARE(h.sim.device(0, imei).executed, imei == 7 || imei == 8 ? 0u : 1u);
    QCOMPARE(h.sim.counters(0).requests[int(sim::Stage::file)], 8ull);
    resumed.merge_journal(h.config);
    const Run_counts counts = Run_counts::of(h.config);
    QCOMPARE(counts.succeeded, 6);
    QCOMPARE(counts.unverified, 2);
    QCOMPARE(counts.skipped, 2);
    QCOMPARE(class_and_text(h.device(0, 5)), QStringLiteral("unverified: не вернулось в течение 4 с"));
    const Journal_contents done = read_journal(journal);
    QVERIFY(done.ended);
    QCOMPARE(done.outcomes.value(journal_device_key(s.address, s.port, 1)).what, Outcome::succeeded);
}

QTEST_MAIN(Tst_verified_upload)
#include "tst_verified_upload.moc"
