// The actions page's upload checks, rate, times and retries: wrong fields refused naming them
// before anything starts, every key of a plan file kept through the page, and an upload with a
// target version from the page against the simulator in this process.

#include "app/crc32.h"
#include "app/time_text.h"
#include "config/config.h"
#include "config/outcome.h"
#include "operations/run_plan.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/actionsform.h"
#include "ui/config_files.h"
#include "ui/message_boxes.h"
#include "ui/processdialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {

const QByteArray firmware = QByteArray(3000, 'f') + "v2.0";

// Trackers 1 and 2 at version 1.0, 3 and 4 at 2.0, all of model 1; the firmware installs 2.0
// within 0.3 s.
QByteArray versions_scenario() {
    const QByteArray crc =
        QByteArray::number(crc32(firmware.constData(), size_t(firmware.size())), 16).rightJustified(8, '0');
    return R"({"servers":[{"installation":{"firmwares":{")" + crc + R"(":"2.0"},"install_seconds":0.3},
      "devices":[{"first":1,"count":2,"pin":"1234","model":1,"version":"1.0"},
                 {"first":3,"count":2,"pin":"1234","model":1,"version":"2.0"}]}]})";
}

// "object=value": a box ticked by 1, a line edit's text, a time edit's "HH:MM", a date-time
// edit's minutes from now.
void set_fields(QWidget* form, const QStringList& fields) {
    for (const QString& field : fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        QObject* o = form->findChild<QObject*>(name);
        QVERIFY2(o, qPrintable(name));
        if (auto* box = qobject_cast<QCheckBox*>(o))
            box->setChecked(value == QLatin1String("1"));
        else if (auto* edit = qobject_cast<QLineEdit*>(o))
            edit->setText(value);
        else if (auto* time = qobject_cast<QTimeEdit*>(o))
            time->setTime(QTime::fromString(value, QStringLiteral("HH:mm")));
        else if (auto* when = qobject_cast<QDateTimeEdit*>(o))
            when->setDateTime(QDateTime::currentDateTime().addSecs(value.toInt() * 60));
        else
            QFAIL(qPrintable(name));
    }
}

} // namespace

class Tst_plan_page : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
    }
    void init();
    void cleanup();
    void wrong_fields_refused_before_the_run_data();
    void wrong_fields_refused_before_the_run();
    void plan_keeps_every_key_data();
    void plan_keeps_every_key();
    void target_version_from_the_page();
    void start_time_holds_the_run();
    void pace_reaches_the_run();
    void wheel_scrolls_the_page();

private:
    void fill(const QByteArray& scenario, int count);
    // The page's upload of the firmware from its file, aborted at once or run to its end;
    // whether a run started.
    bool send_firmware(bool abort);

    QTemporaryDir dir;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
    std::unique_ptr<ActionsForm> form;
};

void Tst_plan_page::init() {
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
}

void Tst_plan_page::cleanup() {
    File_dialog_seam::stop_recording();
    Message_box_seam::stop_recording();
    form.reset();
    config.reset();
    sim.reset();
}

void Tst_plan_page::fill(const QByteArray& scenario, int count) {
    sim = std::make_unique<Sim>();
    QVERIFY(start_sim(*sim, scenario));
    add_local_devices(*config, sim->port(0), count);
    form = std::make_unique<ActionsForm>(*config);
    const QString file = dir.filePath(QStringLiteral("fw.vbf"));
    write_bytes(file, firmware);
    auto* path = child<QLineEdit>(form.get(), "filePath");
    path->setText(file);
    emit path->editingFinished();
}

bool Tst_plan_page::send_firmware(bool abort) {
    bool started = false;
    Modal_script watch(!abort); // an aborted run closes its dialog after the handler
    if (abort)
        watch.on("ProcessDialog", [&](QWidget* w) {
            started = true;
            Message_box_seam::push_yes(true); // "abort?"
            static_cast<ProcessDialog*>(w)->abortButton()->click();
        });
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        started = true;
        static_cast<QDialog*>(w)->accept();
    });
    child<QPushButton>(form.get(), "sendFileButton")->click();
    return started;
}

void Tst_plan_page::wrong_fields_refused_before_the_run_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message"); // %1: the end time as its field shows it
    QTest::newRow("verify without a target version")
        << QStringList{"verifyCheck=1"}
        << "Параметр «Проверить версию после закачки» используется только с «Целевая версия».";
    QTest::newRow("a model above 255")
        << QStringList{"targetVersion=2.0", "models=3,256"}
        << "«Модели»: коды моделей от 0 до 255 через запятую (например, 3,5,7).";
    QTest::newRow("check after a number without unit")
        << QStringList{"targetVersion=2.0", "verifyCheck=1", "verifyAfter=2"}
        << "«проверить через»: укажите целое число с единицей s, m или h (например, 90s, 15m, 2h).";
    QTest::newRow("wait not longer than the check")
        << QStringList{"targetVersion=2.0", "verifyCheck=1", "verifyAfter=30m"}
        << "Срок «ждать не дольше» должен быть больше, чем «проверить через», и оба больше нуля.";
    QTest::newRow("a window of no length")
        << QStringList{"windowCheck=1", "windowOpen=22:00", "windowClose=22:00"}
        << "«Ежедневное окно запуска»: начало и конец окна должны различаться.";
    QTest::newRow("an end time passed")
        << QStringList{"endAtCheck=1", "endAt=-60"} << "Время окончания %1 уже прошло.";
    QTest::newRow("an end before the start")
        << QStringList{"startAtCheck=1", "startAt=180", "endAtCheck=1", "endAt=120"}
        << "Время окончания должно быть позже времени начала.";
}

// A wrong field is told by the name the page shows, and no tracker is contacted.
void Tst_plan_page::wrong_fields_refused_before_the_run() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    fill(versions_scenario(), 4);
    set_fields(form.get(), fields);
    QVERIFY(!send_firmware(true));
    if (message.contains(QLatin1String("%1")))
        message = message.arg(child<QDateTimeEdit>(form.get(), "endAt")->text());
    QCOMPARE(Message_box_seam::take_texts(), QStringList{message});
    QCOMPARE(sim->devices_touched(0), 0ull);
}

void Tst_plan_page::plan_keeps_every_key_data() {
    QTest::addColumn<QStringList>("plan"); // key=value in the order of the file
    // Every key but "simultaneously" (the page takes the connections from the configuration)
    // and "retry_minutes", which excludes "retry_hours".
    QTest::newRow("every key") << QStringList{"version=1",
                                              "operation=upload",
                                              "file=" + QDir::current().absoluteFilePath("fw.bin"),
                                              "device_name=CONF2",
                                              "target_version=2.6.0",
                                              "models=3,5,7",
                                              "verify=yes",
                                              "verify_after=30s",
                                              "verify_within=20m",
                                              "retry_hours=2",
                                              "attempts=3",
                                              "pilot=5%",
                                              "pilot_max_refused=10%",
                                              "stop_when_refused=20%",
                                              "stop_after=50",
                                              "max_per_minute=900",
                                              "waves=5%,100%",
                                              "wave_max_refused=3%",
                                              "wave_pause=15m",
                                              "seed=42",
                                              "ramp=600,1.5,200",
                                              "start_at=2030-06-01 21:30",
                                              "window=22:00-06:00",
                                              "end_at=2030-06-03 05:45",
                                              "retry_refused=no",
                                              "max_attempts=7"};
    // The default said aloud stays said.
    QTest::newRow("minutes, retrying refused devices")
        << QStringList{"version=1",
                       "operation=upload-firmware",
                       "file=" + QDir::current().absoluteFilePath("fw.bin"),
                       "target_version=2.6.0",
                       "verify=yes",
                       "retry_minutes=5",
                       "window=09:00-17:30",
                       "retry_refused=yes"};
}

// A plan written by the core, loaded into a fresh page and saved again: the same bytes.
void Tst_plan_page::plan_keeps_every_key() {
    QFETCH(QStringList, plan);
    Run_plan written;
    for (const QString& kv : plan)
        written.set(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    QCOMPARE(written.values().size(), plan.size());
    const QString in = dir.filePath(QStringLiteral("in.json"));
    const QString out = dir.filePath(QStringLiteral("out.json"));
    written.write(in);
    form = std::make_unique<ActionsForm>(*config);
    File_dialog_seam::push_file_name(in);
    child<QPushButton>(form.get(), "loadPlanButton")->click();
    File_dialog_seam::push_file_name(out);
    child<QPushButton>(form.get(), "savePlanButton")->click();
    QCOMPARE(Message_box_seam::take_texts().join(QLatin1Char('\n')), QString());
    QCOMPARE(QString::fromUtf8(read_bytes(out)), QString::fromUtf8(read_bytes(in)));
}

// Target version 2.0 with verification from the page: the trackers already at it get no byte
// of the file; the others take it, come back with 2.0 and are confirmed, the progress dialog
// heading the verification with its figures meanwhile.
void Tst_plan_page::target_version_from_the_page() {
    fill(versions_scenario(), 4);
    set_fields(form.get(),
               {"targetVersion=2.0", "models=1", "verifyCheck=1", "verifyAfter=2s", "verifyWithin=20s"});
    QString heading;
    QStringList figures;
    bool completed = false;
    Modal_script watch;
    watch.on("ProcessDialog", [&](QWidget* w) {
        QLabel* header = child<QLabel>(w, "header");
        QTRY_VERIFY_WITH_TIMEOUT(header->text() == QStringLiteral("Идет проверка версии"), 20000);
        heading = header->text();
        for (const char* name : {"verifyUploaded", "verifyConfirmed", "verifyAwaiting"})
            figures << child<QLabel>(w, name)->text();
    });
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        completed = true;
        static_cast<QDialog*>(w)->accept();
    });
    child<QPushButton>(form.get(), "sendFileButton")->click();
    QVERIFY(completed);
    QCOMPARE(heading, QStringLiteral("Идет проверка версии"));
    QCOMPARE(figures, (QStringList{"2", "0", "2"})); // uploaded, confirmed, awaiting
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    for (quint64 imei = 1; imei <= 4; ++imei)
        QCOMPARE(sim->device(0, imei).executed, imei <= 2 ? 1u : 0u);
    QStringList outcomes;
    for (const Device& d : config->devices())
        outcomes << QString(outcome_key(d.outcome)) + QStringLiteral(": ") + d.error;
    QCOMPARE(outcomes,
             (QStringList{"succeeded: версия 2.0 подтверждена", "succeeded: версия 2.0 подтверждена",
                          "skipped: уже с версией 2.0", "skipped: уже с версией 2.0"}));
}

// A start time from the page holds a command back: the dialog tells when the devices start,
// and a run aborted meanwhile has contacted none.
void Tst_plan_page::start_time_holds_the_run() {
    fill(versions_scenario(), 4);
    set_fields(form.get(), {"startAtCheck=1", "startAt=120"});
    const QString start = child<QDateTimeEdit>(form.get(), "startAt")->text();
    QString told;
    Modal_script watch; // the aborted run closes its dialog after the handler
    watch.on("ProcessDialog", [&](QWidget* w) {
        auto* label = w->findChild<QLabel*>(QStringLiteral("waitLabel"));
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        told = label->text();
        Message_box_seam::push_yes(true); // "abort?"
        static_cast<ProcessDialog*>(w)->abortButton()->click();
    });
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    child<QPushButton>(form.get(), "rebootButton")->click();
    QVERIFY2(told.startsWith(QStringLiteral("Запуск устройств в %1, через ").arg(start)), qPrintable(told));
    QCOMPARE(sim->devices_touched(0), 0ull);
}

// The rate, times and retries of the page are the run's, as the engine holds them.
void Tst_plan_page::pace_reaches_the_run() {
    fill(versions_scenario(), 4);
    set_fields(form.get(), {"rampCheck=1", "startAtCheck=1", "startAt=120", "windowCheck=1",
                            "windowOpen=22:00", "windowClose=06:30", "endAtCheck=1", "endAt=3000",
                            "retryRefusedCheck=0", "maxAttemptsCheck=1"});
    child<QSpinBox>(form.get(), "rampStart")->setValue(300);
    child<QDoubleSpinBox>(form.get(), "rampFactor")->setValue(1.5);
    child<QSpinBox>(form.get(), "rampEvery")->setValue(50);
    child<QSpinBox>(form.get(), "maxAttempts")->setValue(7);
    const QString start = child<QDateTimeEdit>(form.get(), "startAt")->text();
    const QString end = child<QDateTimeEdit>(form.get(), "endAt")->text();
    QStringList seen;
    Modal_script watch;
    watch.on("ProcessDialog", [&](QWidget* w) {
        auto* d = static_cast<ProcessDialog*>(w);
        const Run_pace& pace = d->engine().pace();
        seen << pace.ramp.text() << local_date_time_text(pace.times.start_at) << pace.times.window->text()
             << local_date_time_text(pace.times.end_at) << QString::number(pace.retry_refused)
             << QString::number(pace.max_attempts);
        Message_box_seam::push_yes(true); // "abort?"
        d->abortButton()->click();
    });
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    child<QPushButton>(form.get(), "rebootButton")->click();
    QCOMPARE(seen, (QStringList{"300,1.5,50", start, "22:00-06:30", end, "0", "7"}));
    QCOMPARE(sim->devices_touched(0), 0ull);
}

// The page is taller than a small window: the wheel over a field the user has not clicked
// scrolls the page and leaves the field's value alone; a clicked field takes the wheel.
void Tst_plan_page::wheel_scrolls_the_page() {
    form = std::make_unique<ActionsForm>(*config);
    form->resize(900, 400);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    child<QCheckBox>(form.get(), "rateCheck")->setChecked(true);
    auto* rate = child<QSpinBox>(form.get(), "maxPerMinute");
    auto* bar = child<QScrollArea>(form.get(), "pageScroll")->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto wheel = [](QWidget* w) {
        const QPointF at(w->width() / 2, w->height() / 2);
        QWheelEvent down(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &down);
    };
    wheel(rate);
    QCOMPARE(rate->value(), 600);
    QVERIFY(bar->value() > 0);
    rate->setFocus();
    QTRY_VERIFY(rate->hasFocus());
    wheel(rate);
    QCOMPARE(rate->value(), 599);
}

QTEST_MAIN(Tst_plan_page)
#include "tst_plan_page.moc"
