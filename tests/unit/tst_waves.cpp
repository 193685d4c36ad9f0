// A rollout's plan without a network: the DURATION and wave-size texts, which devices each
// wave takes (the same on every shard and in every resume), and the plan file read and
// refused.

#include "app/duration.h"
#include "config/config.h"
#include "operations/campaign.h"
#include "operations/journal.h"
#include "operations/run_plan.h"
#include "operations/waves.h"
#include "tests/support/err_message.h"
#include "tests/support/test_util.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three servers with 50, 80 and 170 devices (IMEIs spread out so that no order is kept by chance).
void fill(Config& c) {
    std::vector<Server> servers(3);
    const int counts[] = {50, 80, 170};
    std::vector<Device> devices;
    for (int s = 0; s < 3; ++s) {
        servers[size_t(s)].address = QStringLiteral("10.0.0.%1").arg(s + 1);
        servers[size_t(s)].port = uint16_t(47101 + s);
        for (int i = 0; i < counts[s]; ++i) {
            Device d;
            // IMEIs step by 7 within a server and by 100000 between servers; the largest in-server
            // offset is 169 * 7 = 1183, so all 300 are distinct. The base is even and the step is
            // odd, so the IMEI is odd exactly when i is odd, which the resume check relies on.
            d.imei = 356000000000000ULL + uint64_t(s) * 100000 + uint64_t(i) * 7;
            d.server = uint16_t(s);
            devices.push_back(d);
        }
    }
    // Devices refer to their server by its index into the server vector, as d.server is set above.
    c.install(std::move(servers), std::move(devices));
}

// The dereference assumes the sizes text is valid; every caller passes a text that the sizes()
// rows accept. seed_set marks the seed as given rather than default.
Wave_plan plan_of(const QString& sizes, uint32_t seed) {
    Wave_plan p;
    p.sizes = *Wave_plan::parse_sizes(sizes);
    p.seed = seed;
    p.seed_set = true;
    return p;
}

// The keys of the devices of each gated wave of `run`.
QVector<QSet<QString>> wave_keys(const Config& fleet, const Config& run, const Wave_plan& plan) {
    QVector<QSet<QString>> out;
    // wave_members takes the whole fleet as well as `run`, so a shard or a reduced copy is dealt
    // waves as the fleet is. The indexes it yields are into run's own device table, which is why
    // the key is built from `run`.
    for (const std::vector<uint32_t>& wave : wave_members(fleet, run, plan)) {
        QSet<QString> keys;
        for (uint32_t i : wave) {
            const Device& d = run.devices()[i];
            const Server& s = run.servers()[d.server];
            // The journal key from address, port and IMEI names a device the same way in
            // configurations whose table indexes differ, so sets from a shard can be compared with
            // the whole fleet's.
            keys.insert(journal_device_key(s.address, s.port, d.imei));
        }
        out << keys;
    }
    return out;
}

} // namespace

// Data-driven QtTest cases: each slot X takes its rows from X_data.
class Tst_waves : public QObject {
    Q_OBJECT
private slots:
    void duration_data();
    void duration();
    void sizes_data();
    void sizes();
    void members_data();
    void members();
    void plan_round_trip();
    void plan_refused_data();
    void plan_refused();
};

// Columns: the text, the seconds expected or -1 when refused, and duration_text of the result.
// "120s" writes back as "2m", so the written form uses the largest whole unit. "9999h" is accepted
// and "10000h" is refused.
void Tst_waves::duration_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: refused
    QTest::addColumn<QString>("written");
    QTest::newRow("seconds") << "90s" << qint64(90) << "90s";
    QTest::newRow("minutes") << "15m" << qint64(900) << "15m";
    QTest::newRow("hours") << "2h" << qint64(7200) << "2h";
    QTest::newRow("whole minutes in seconds") << "120s" << qint64(120) << "2m";
    QTest::newRow("zero") << "0s" << qint64(0) << "0s";
    QTest::newRow("blanks around") << " 5m " << qint64(300) << "5m";
    QTest::newRow("no unit") << "15" << qint64(-1) << "";
    QTest::newRow("unit alone") << "m" << qint64(-1) << "";
    QTest::newRow("fraction") << "1.5h" << qint64(-1) << "";
    QTest::newRow("sign") << "-5m" << qint64(-1) << "";
    QTest::newRow("days") << "2d" << qint64(-1) << "";
    QTest::newRow("upper-case unit") << "5M" << qint64(-1) << "";
    QTest::newRow("largest") << "9999h" << qint64(9999 * 3600) << "9999h";
    QTest::newRow("beyond the largest") << "10000h" << qint64(-1) << "";
}

void Tst_waves::duration() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    QFETCH(QString, written);
    const std::optional<qint64> got = parse_duration(text);
    // value_or(-1) lets a refusal compare against the -1 rows; the written text is checked only
    // for accepted rows, so their empty third column is never read.
    QCOMPARE(got.value_or(-1), seconds);
    if (got)
        QCOMPARE(duration_text(*got), written);
}

void Tst_waves::sizes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // count(200) includes a final wave for the devices left: "5%,20%" gives 3 and "10%" gives 2. A
    // list that reaches the fleet gives no extra wave: "1%,10%,50%,100%" gives 4, and "10,500"
    // gives 2 because 500 already covers all 200.
    QTest::addColumn<int>("waves"); // of a fleet of 200
    QTest::newRow("shares to all") << "1%,10%,50%,100%" << true << 4;
    QTest::newRow("shares short of all") << "5%,20%" << true << 3;
    QTest::newRow("counts") << "10,100" << true << 3;
    QTest::newRow("counts past the fleet") << "10,500" << true << 2;
    QTest::newRow("one") << "10%" << true << 2;
    // Refused lists: sizes that do not strictly rise, counts mixed with shares, a share over 100
    // %, a zero, an empty item, and a list of 21 items.
    QTest::newRow("not rising") << "10%,10%" << false << 0;
    QTest::newRow("falling") << "50%,10%" << false << 0;
    QTest::newRow("mixed kinds") << "10,50%" << false << 0;
    QTest::newRow("over 100 %") << "10%,101%" << false << 0;
    QTest::newRow("zero") << "0,10" << false << 0;
    QTest::newRow("empty item") << "10%,,50%" << false << 0;
    QTest::newRow("21 waves") << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21" << false << 0;
}

void Tst_waves::sizes() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, waves);
    const auto sizes = Wave_plan::parse_sizes(text);
    QCOMPARE(bool(sizes), ok);
    if (!ok) {
        // Every refusal carries the one message sizes_problem(), whatever the fault in the list.
        QCOMPARE(sizes.error(), Wave_plan::sizes_problem());
        return;
    }
    Wave_plan p;
    p.sizes = *sizes;
    // A plan with only its sizes set must pass validate(), and sizes_text() gives back the input
    // exactly, so each accepted row is written in that form.
    QVERIFY(p.validate());
    QCOMPARE(p.count(200), waves);
    QCOMPARE(p.sizes_text(), text);
}

void Tst_waves::members_data() {
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<uint>("seed");
    // The two share rows differ only in the seed; "5,40" uses counts that stop short of 300, so a
    // final wave takes the rest.
    QTest::newRow("shares, seed 1") << "10%,30%,60%,100%" << 1u;
    QTest::newRow("shares, seed 4711") << "10%,30%,60%,100%" << 4711u;
    QTest::newRow("counts short of all") << "5,40" << 99u;
}

// The waves of 300 devices on three servers: each server gives its share to every wave, the
// members are not the first devices of the table, and each shard of three and a resume over
// the devices left pick exactly the members the whole fleet picks.
void Tst_waves::members() {
    QFETCH(QString, sizes);
    QFETCH(uint, seed);
    Config fleet;
    fill(fleet);
    const Wave_plan plan = plan_of(sizes, seed);
    const QVector<QSet<QString>> whole = wave_keys(fleet, fleet, plan);
    // wave_members yields one set fewer than count(300), and the checks below index waves by that
    // smaller size.
    QCOMPARE(whole.size(), plan.count(300) - 1);

    // In proportion: server s has its share of each cumulative size, rounded up.
    const std::vector<uint16_t> wave = assign_waves(fleet, plan);
    const int counts[] = {50, 80, 170};
    for (int w = 0; w < whole.size(); ++w) {
        const int64_t size = plan.sizes[w].of(300);
        for (uint16_t s = 0; s < 3; ++s) {
            int upto = 0;
            for (size_t i = 0; i < wave.size(); ++i)
                upto += fleet.devices()[i].server == s && wave[i] <= w;
            // A server's devices in waves 0..w are its share of the cumulative size, rounded up.
            // For 10%, of(300) = 30: server 0 gets ceil(50*30/300) = 5, server 1 gets 8 and server
            // 2 gets 17, 30 in all.
            QCOMPARE(upto, int((counts[s] * size + 299) / 300));
        }
    }
    // The sizes shown before a run are those dealt out.
    std::vector<int64_t> dealt(size_t(plan.count(300)), 0);
    for (const uint16_t w : wave)
        ++dealt[w];
    QCOMPARE(wave_sizes(fleet, plan), dealt);
    // Not table order: the first wave is not the first devices of each server.
    int first_in_table_order = 0;
    int first_wave = 0;
    int offset = 0;
    // fill keeps each server's devices together, so offset steps over one server's block at a
    // time.
    for (uint16_t s = 0; s < 3; ++s) {
        const int quota = int((counts[s] * plan.sizes[0].of(300) + 299) / 300);
        for (int i = 0; i < counts[s]; ++i) {
            first_wave += wave[size_t(offset + i)] == 0;
            first_in_table_order += wave[size_t(offset + i)] == 0 && i < quota;
        }
        offset += counts[s];
    }
    // first_in_table_order counts only the first-wave devices among each server's first quota. It
    // being smaller than first_wave means at least one first-wave device lies past that prefix.
    QVERIFY(first_in_table_order < first_wave);
    // Another seed, other members.
    QVERIFY(wave_keys(fleet, fleet, plan_of(sizes, seed + 1)).constFirst() != whole.constFirst());

    // Three shards together give the same waves.
    QVector<QSet<QString>> shards(whole.size());
    // Shards 1 to 3 of 3 are made by Campaign::shard_of. Each shard's wave sets must be disjoint
    // from the others' and together equal the whole fleet's, so membership never depends on which
    // part is run.
    for (int k = 1; k <= 3; ++k) {
        Campaign c;
        c.shard = Campaign_shard{k, 3};
        const std::unique_ptr<Config> part = c.shard_of(fleet);
        const QVector<QSet<QString>> got = wave_keys(fleet, *part, plan);
        for (int w = 0; w < got.size(); ++w) {
            QVERIFY(!shards[w].intersects(got[w]));
            shards[w] += got[w];
        }
    }
    QCOMPARE(shards, whole);

    // A resume over the devices with odd IMEIs: each is in the wave it was in.
    const std::unique_ptr<Config> left = fleet.reduced_copy([](const Device& d) { return d.imei % 2 == 1; });
    const QVector<QSet<QString>> resumed = wave_keys(fleet, *left, plan);
    for (int w = 0; w < whole.size(); ++w) {
        QSet<QString> expected;
        // The key's last character is taken as the IMEI's last digit, so `expected` is each
        // whole-fleet wave restricted to odd IMEIs.
        for (const QString& key : whole[w])
            if (key.right(1).toInt() % 2 == 1)
                expected.insert(key);
        QCOMPARE(resumed[w], expected);
    }
}

// The plan as written: one key a line in the table's order, counts as numbers; read back the
// same, a relative file taken from the plan's folder.
void Tst_waves::plan_round_trip() {
    QTemporaryDir dir;
    // The keys are set in an order unlike the file's, to show that write() uses its own fixed key
    // order.
    Run_plan plan;
    plan.set(QStringLiteral("seed"), QStringLiteral("4711"));
    plan.set(QStringLiteral("waves"), QStringLiteral("1%,10%,50%,100%"));
    plan.set(QStringLiteral("operation"), QStringLiteral("upload-firmware"));
    plan.set(QStringLiteral("file"), QStringLiteral("fw.bin"));
    plan.set(QStringLiteral("wave_pause"), QStringLiteral("15m"));
    plan.set(QStringLiteral("max_per_minute"), QStringLiteral("600"));
    plan.set(QStringLiteral("retry_refused"), QStringLiteral("no"));
    plan.set(QStringLiteral("window"), QStringLiteral("22:00-06:00"));
    plan.set(QStringLiteral("max_attempts"), QStringLiteral("5"));
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    plan.write(path);
    // Exact bytes: two-space indent, no space after the colon, a trailing newline. max_per_minute,
    // seed and max_attempts are written as JSON numbers; the others stay strings.
    QCOMPARE(read_bytes(path), QByteArray("{\n"
                                          "  \"operation\":\"upload-firmware\",\n"
                                          "  \"file\":\"fw.bin\",\n"
                                          "  \"max_per_minute\":600,\n"
                                          "  \"waves\":\"1%,10%,50%,100%\",\n"
                                          "  \"wave_pause\":\"15m\",\n"
                                          "  \"seed\":4711,\n"
                                          "  \"window\":\"22:00-06:00\",\n"
                                          "  \"retry_refused\":\"no\",\n"
                                          "  \"max_attempts\":5\n"
                                          "}\n"));
    // Reading back gives the same number of keys and the same texts, except "file": the relative
    // "fw.bin" comes back resolved against the folder of plan.json.
    const Run_plan back = Run_plan::read(path);
    QCOMPARE(back.values().size(), plan.values().size());
    for (const auto& kv : plan.values())
        QCOMPARE(back.value(kv.first),
                 kv.first == QLatin1String("file") ? dir.filePath(QStringLiteral("fw.bin")) : kv.second);
}

void Tst_waves::plan_refused_data() {
    QTest::addColumn<QByteArray>("json");
    // Each message is what follows "План «PATH»": a colon and the key's problem, or " не читается"
    // for a document that is not an object.
    QTest::addColumn<QString>("message"); // after "План «PATH»"
    QTest::newRow("unknown key") << QByteArray(R"({"waves":"1%,100%","wave_size":"5%"})")
                                 << ": неизвестный ключ «wave_size».";
    QTest::newRow("sizes falling") << QByteArray(R"({"waves":"50%,10%"})")
                                   << ": неверное значение ключа «waves»: " + Wave_plan::sizes_problem();
    // "12" as a JSON string is refused for seed: numeric keys must be JSON numbers.
    QTest::newRow("a count as a string")
        << QByteArray(R"({"seed":"12"})") << ": неверное значение ключа «seed»: нужно целое число";
    // retry_minutes 0 is refused against its range of 1 to 60; max_attempts below has a range of 1
    // to 1000.
    QTest::newRow("a count out of range")
        << QByteArray(R"({"retry_minutes":0})")
        << ": неверное значение ключа «retry_minutes»: нужно целое число от 1 "
           "до 60";
    QTest::newRow("a fraction") << QByteArray(R"({"simultaneously":2.5})")
                                << ": неверное значение ключа «simultaneously»: нужно целое число";
    QTest::newRow("a pause without unit")
        << QByteArray(R"({"wave_pause":"15"})")
        << ": неверное значение ключа «wave_pause»: нужно число с единицей s, "
           "m или h (например, 90s, 15m, 2h)";
    QTest::newRow("a bad ramp") << QByteArray(R"({"ramp":"600,2"})")
                                << ": неверное значение ключа «ramp»: нужно START,FACTOR,EVERY (например, "
                                   "600,2,200)";
    QTest::newRow("a bad window") << QByteArray(R"({"window":"22:00"})")
                                  << ": неверное значение ключа «window»: нужно HH:MM-HH:MM (например, "
                                     "22:00-06:00)";
    QTest::newRow("a bad end time") << QByteArray(R"({"end_at":"2026-12-20"})")
                                    << ": неверное значение ключа «end_at»: нужны местные дата и время "
                                       "\"YYYY-MM-DD HH:MM\"";
    QTest::newRow("retry_refused neither yes nor no")
        << QByteArray(R"({"retry_refused":"never"})")
        << ": неверное значение ключа «retry_refused»: нужно yes или no";
    QTest::newRow("too many attempts")
        << QByteArray(R"({"max_attempts":1001})")
        << ": неверное значение ключа «max_attempts»: нужно целое число от 1 до 1000";
    QTest::newRow("a model above 255")
        << QByteArray(R"({"models":"3,256"})")
        << ": неверное значение ключа «models»: нужны коды моделей от 0 до 255 через запятую";
    QTest::newRow("a verification wait without unit")
        << QByteArray(R"({"verify_within":"30"})")
        << ": неверное значение ключа «verify_within»: нужно целое число с единицей s, m или h (например, "
           "90s, 2m, 1h)";
    QTest::newRow("unknown operation") << QByteArray(R"({"operation":"reboot"})")
                                       << ": неверное значение ключа «operation»: неизвестная операция";
    // Only version 1 is read; a plan with a later version is refused, not read in part.
    QTest::newRow("a later version") << QByteArray(R"({"version":2})")
                                     << ": неверное значение ключа «version»: поддерживается только 1";
    QTest::newRow("not an object") << QByteArray(R"(["waves"])") << " не читается: это не объект JSON.";
}

void Tst_waves::plan_refused() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    write_bytes(path, json);
    // The whole message is compared, with the plan's own path in «» at its start.
    QCOMPARE(err_message([&] { Run_plan::read(path); }), QStringLiteral("План «%1»").arg(path) + message);
}

QTEST_MAIN(Tst_waves)
#include "tst_waves.moc"
