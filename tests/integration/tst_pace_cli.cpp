// The run's pace on the command line: the options' refusals, a device that uses up its attempts,
// and the countdown to the start time with a cancel during it.

#include "sim/sim.h"
#include "tests/support/program_run.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"

#include <QDateTime>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
const QString cli_path = QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli");
}

class Tst_pace_cli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refused_options_data();
    void refused_options();
    void gave_up_after_the_cap();
    void countdown_to_the_start_then_cancel();

private:
    QString write_config(int count);
    QString local(qint64 secs_from_now) const {
        return QDateTime::currentDateTime()
            .addSecs(secs_from_now)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
};

void Tst_pace_cli::initTestCase() {
    QVERIFY2(QFile::exists(cli_path), qPrintable(cli_path));
    cwd = std::make_unique<Temp_cwd>();
    sim = std::make_unique<Sim>();
    // Devices 1..3 answer; device 4 is offline.
    QVERIFY(start_sim(*sim, R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},)"
                            R"({"imei":4,"pin":"1234","link":2}]}]})"));
}

QString Tst_pace_cli::write_config(int count) {
    QString body = QStringLiteral("server(address \"127.0.0.1\", port %1) {\n").arg(sim->port(0));
    for (int i = 1; i <= count; ++i)
        body += QStringLiteral(" device(imei %1, pin \"1234\")\n").arg(i);
    const QString path = cwd->file(QStringLiteral("pace.zelvo_tq_upload"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write((body + QStringLiteral("}\n")).toUtf8());
    return path;
}

void Tst_pace_cli::refused_options_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message"); // the first line of standard error
    QTest::newRow("ramp without its factor")
        << QStringList{"--ramp", "10,100"}
        << "Параметр --ramp принимает START,FACTOR,EVERY: START от 1 до 60000 устройств в минуту, FACTOR "
           "от 1 до 100 (например, 2 или 1.5), EVERY от 1 до 999999.";
    QTest::newRow("falling ramp") << QStringList{"--ramp", "10,0.5,100"}
                                  << "Параметр --ramp принимает START,FACTOR,EVERY: START от 1 до 60000 "
                                     "устройств в минуту, FACTOR от 1 до 100 (например, 2 или 1.5), EVERY от "
                                     "1 до 999999.";
    QTest::newRow("window of no length") << QStringList{"--window", "06:00-06:00"}
                                         << "Параметр --window принимает HH:MM-HH:MM (начало и конец окна "
                                            "различны, например 22:00-06:00).";
    QTest::newRow("start time without a date")
        << QStringList{"--start-at", "22:00"}
        << "Параметр --start-at принимает местные дату и время \"YYYY-MM-DD HH:MM\", существующие в этот "
           "день.";
    QTest::newRow("end time of a day that is not")
        << QStringList{"--end-at", "2026-02-30 10:00"}
        << "Параметр --end-at принимает местные дату и время \"YYYY-MM-DD HH:MM\", существующие в этот "
           "день.";
    QTest::newRow("end time past") << QStringList{"--end-at", "2020-01-01 10:00"}
                                   << "Время окончания 2020-01-01 10:00 уже прошло.";
    QTest::newRow("end before start")
        << QStringList{"--start-at", "2099-01-02 10:00", "--end-at", "2099-01-01 10:00"}
        << "Время окончания должно быть позже времени начала.";
    QTest::newRow("retry-refused maybe")
        << QStringList{"--retry-refused", "maybe"} << "Параметр --retry-refused принимает yes | no.";
    QTest::newRow("no attempts") << QStringList{"--max-attempts", "0"}
                                 << "Параметр --max-attempts принимает 1..1000.";
}

// A wrong pace is refused before anything is contacted, naming the option; exit code 2.
void Tst_pace_cli::refused_options() {
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString cfg = write_config(3);
    const quint64 before = sim->devices_touched(0);
    const Program_result r =
        run_program(cli_path, QStringList{"run", "restart", cfg, "--lang", "ru"} + options, *cwd);
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err).section(QLatin1Char('\n'), 0, 0), message);
    QCOMPARE(sim->devices_touched(0), before);
}

// One attempt allowed, a schedule asked for: the offline device fails for good at once with
// its reason and the count, the run does not wait for another pass.
void Tst_pace_cli::gave_up_after_the_cap() {
    const QString cfg = write_config(4);
    const Program_result r =
        run_program(cli_path,
                    {"run", "restart", cfg, "--retry-minutes", "1", "--max-attempts", "1", "--retry-refused",
                     "no", "--results", "capped.csv", "--lang", "ru"},
                    *cwd);
    QCOMPARE(r.code, 1);
    const QStringList rows =
        QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("capped.csv")))).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.filter(QStringLiteral(",ok,")).size(), 3);
    const QStringList failed = rows.filter(QStringLiteral(",failed,"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed[0].contains(QStringLiteral(" (больше не пытаемся после 1 попытки)")),
             qPrintable(failed[0]));
    QVERIFY(failed[0].endsWith(QStringLiteral(",not-reached")));
    QCOMPARE(sim->device(0, 4).attempts, 1u);
}

// A start time an hour ahead: the figures show when the devices start and how long is left;
// Ctrl+C during the wait ends the run with no device contacted, every one cancelled.
void Tst_pace_cli::countdown_to_the_start_then_cancel() {
    const QString cfg = write_config(3);
    const quint64 before = sim->devices_touched(0);
    const QString start = local(3600);
    const Program_result r = run_program(
        cli_path, {"run", "restart", cfg, "--start-at", start, "--results", "waited.csv", "--lang", "ru"},
        *cwd, 60000, [](QProcess& p) {
            // The figures come every 5 s when standard error is not a terminal.
            QTest::qWait(5600);
            ::kill(pid_t(p.processId()), SIGINT);
        });
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("запуск устройств в %1, через ").arg(start).toUtf8()),
             r.err.constData());
    QCOMPARE(sim->devices_touched(0), before);
    const QString csv = QString::fromUtf8(read_bytes(cwd->file(QStringLiteral("waited.csv"))));
    QCOMPARE(csv.count(QStringLiteral("Работа с устройством отменена пользователем.")), 3);
}

QTEST_MAIN(Tst_pace_cli)
#include "tst_pace_cli.moc"
