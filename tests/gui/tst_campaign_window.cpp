// The actions page's campaign safety fields and the pilot wave's dialog, against the
// simulator running in this process.

#include "config/config.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/actionsform.h"
#include "ui/message_boxes.h"
#include "ui/pilotdialog.h"
#include "ui/processdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace {

struct Pilot_seen {
    bool shown = false;
    QString figures, verdict;
    QStringList breakdown; // "count|class|reason"
    bool stop_is_default = false, continue_is_default = false;
};

} // namespace

class Tst_campaign_window : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false")); }
    void init();
    void cleanup();
    void failed_pilot_stops_by_default();
    void passed_pilot_goes_on_by_default();
    void bad_settings_refused_before_the_run();
    void emergency_stop_from_the_page();
    void result_tells_the_end_and_the_classes_data();
    void result_tells_the_end_and_the_classes();
    void zero_is_not_off_and_zero_percent_asks();
    void more_than_a_handful_asked_first();
    void pilot_unit_agrees_with_its_number_data();
    void pilot_unit_agrees_with_its_number();

private:
    void start_sim(const QByteArray& scenario);
    void fill(int count);
    // Sets the pilot fields, presses the restart button, and answers the pilot's dialog with
    // the Return key (its default button).
    Pilot_seen run_restart_with_pilot(int size, bool percent);

    // Presses "Перезагрузка устройств"; more than a handful of devices are asked about
    // first, and the question is answered "yes".
    void restart_confirmed();

    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
    std::unique_ptr<ActionsForm> form;
    quint16 port = 0;
};

void Tst_campaign_window::init() {
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
}

void Tst_campaign_window::cleanup() {
    Message_box_seam::stop_recording();
    form.reset();
    config.reset();
    sim.reset();
}

void Tst_campaign_window::start_sim(const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    if (::start_sim(*sim, scenario))
        port = sim->port(0);
}

void Tst_campaign_window::restart_confirmed() {
    if (config->devices().size() > 10)
        Message_box_seam::push_yes(true);
    child<QPushButton>(form.get(), "rebootButton")->click();
}

void Tst_campaign_window::fill(int count) {
    add_local_devices(*config, port, count);
    form = std::make_unique<ActionsForm>(*config);
}

Pilot_seen Tst_campaign_window::run_restart_with_pilot(int size, bool percent) {
    child<QCheckBox>(form.get(), "pilotCheck")->setChecked(true);
    child<QSpinBox>(form.get(), "pilotSize")->setValue(size);
    child<QComboBox>(form.get(), "pilotUnit")->setCurrentIndex(percent ? 1 : 0);
    Pilot_seen seen;
    Modal_script watch(true);
    watch.on("PilotDialog", [&](QWidget* w) {
        seen.shown = true;
        seen.figures = child<QLabel>(w, "figuresLabel")->text();
        seen.verdict = child<QLabel>(w, "verdictLabel")->text();
        if (auto* table = child<QTableWidget>(w, "breakdownTable"))
            for (int r = 0; r < table->rowCount(); ++r)
                seen.breakdown << table->item(r, 0)->text() + QLatin1Char('|') + table->item(r, 1)->text() +
                                      QLatin1Char('|') + table->item(r, 2)->text();
        seen.stop_is_default = child<QPushButton>(w, "stopButton")->isDefault();
        seen.continue_is_default = child<QPushButton>(w, "continueButton")->isDefault();
        QTest::keyClick(w, Qt::Key_Return);
    });
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    restart_confirmed();
    return seen;
}

// 40 devices, the pilot is 10 %: the server's first four, one of which refuses. The dialog
// shows the figures and the refusal, "stop" is its default; Return stops the campaign, and
// nobody outside the pilot is contacted.
void Tst_campaign_window::failed_pilot_stops_by_default() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234"},
                                        {"imei":2,"pin":"1234","command":{"result":0}}]}]})");
    fill(40);
    const Pilot_seen seen = run_restart_with_pilot(10, true);
    QVERIFY(seen.shown);
    QCOMPARE(seen.figures,
             QStringLiteral("Пилотная волна: устройств 4, успешно 3, отказов 1, нет связи 0, отменено 0.\n"
                            "Доля отказов среди достигнутых устройств: 25% (допустимо не более 0%)."));
    QCOMPARE(seen.verdict, QStringLiteral("Пилотная волна не прошла: доля отказов выше допустимой."));
    QCOMPARE(seen.breakdown.size(), 1);
    QVERIFY2(seen.breakdown[0].startsWith(QStringLiteral("1|отказ устройства|")),
             qPrintable(seen.breakdown[0]));
    QVERIFY(seen.stop_is_default);
    QVERIFY(!seen.continue_is_default);

    QCOMPARE(sim->devices_touched(0), 4ull);
    for (quint64 imei = 5; imei <= 40; ++imei)
        QCOMPARE(sim->device(0, imei).attempts, 0u);
    const Device& untouched = config->devices()[20];
    QCOMPARE(untouched.outcome, Outcome::cancelled);
    QCOMPARE(untouched.error, QStringLiteral("не начато: пилотная волна не прошла"));
    QVERIFY(config->devices()[0].flags & Device::succeeded);
}

// A healthy pilot of 5 devices: "go on" is the default, and then every device acts once.
void Tst_campaign_window::passed_pilot_goes_on_by_default() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":20,"pin":"1234"}]}]})");
    fill(20);
    const Pilot_seen seen = run_restart_with_pilot(5, false);
    QVERIFY(seen.shown);
    QCOMPARE(seen.verdict, QStringLiteral("Пилотная волна прошла: можно продолжать кампанию."));
    QVERIFY(seen.breakdown.isEmpty());
    QVERIFY(seen.continue_is_default);
    QVERIFY(!seen.stop_is_default);
    for (quint64 imei = 1; imei <= 20; ++imei)
        QCOMPARE(sim->device(0, imei).executed, 1u);
    for (const Device& d : config->devices())
        QVERIFY(d.flags & Device::succeeded);
}

// A pilot share above 100 % is refused with the same text as on the command line, and no
// device is contacted.
void Tst_campaign_window::bad_settings_refused_before_the_run() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})");
    fill(3);
    child<QCheckBox>(form.get(), "pilotCheck")->setChecked(true);
    child<QSpinBox>(form.get(), "pilotSize")->setValue(150);
    child<QComboBox>(form.get(), "pilotUnit")->setCurrentIndex(1);
    restart_confirmed();
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList{
                 QStringLiteral("Размер пилотной волны: укажите число устройств от 1 до 999999 или долю от "
                                "1% до 100% (например, 50 или 5%).")});
    QCOMPARE(sim->devices_touched(0), 0ull);
}

// Every device refuses: "10 % after 5" stops the run; the devices not done carry the stop's
// text, and at most one device per connection was started beyond those with an outcome.
void Tst_campaign_window::emergency_stop_from_the_page() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":200,"pin":"1234","command":{"result":0}}]}]})");
    fill(200);
    config->params.set(p_simultaneously, true, 4);
    child<QCheckBox>(form.get(), "stopCheck")->setChecked(true);
    child<QSpinBox>(form.get(), "stopRefused")->setValue(10);
    child<QSpinBox>(form.get(), "stopAfter")->setValue(5);
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    restart_confirmed();
    int stopped = 0;
    for (const Device& d : config->devices()) {
        QVERIFY(d.outcome != Outcome::none);
        if (d.error == QStringLiteral("остановлено: 100 % отказов"))
            ++stopped;
    }
    QVERIFY2(stopped >= 200 - 5 - 4, qPrintable(QString::number(stopped)));
    QVERIFY(int(sim->devices_touched(0)) <= 200 - stopped + 4);
}

// The result dialog after a campaign that did not run to its end: the heading says why, and
// the figures by class leave the devices never started out of the failures and add up to
// the run's devices.
void Tst_campaign_window::result_tells_the_end_and_the_classes_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QList<int>>("counts"); // succeeded, refused, not reached, not started
    QTest::addColumn<QString>("attention");
    // The pilot is the first four, device 2 refuses: the other 36 are never started.
    QTest::newRow("failed pilot") << QStringLiteral("pilot")
                                  << QStringLiteral("Кампания остановлена после пилотной волны")
                                  << QList<int>{3, 1, 0, 36}
                                  << QStringLiteral(
                                         "Внимание! Не все устройства были обработаны успешно, ошибок: 1");
    // One connection, every device refuses, "10 % after 5": the fifth refusal stops the run.
    QTest::newRow("emergency stop") << QStringLiteral("stop")
                                    << QStringLiteral(
                                           "Кампания остановлена аварийной остановкой (остановлено: "
                                           "100 % отказов)")
                                    << QList<int>{0, 5, 0, 35}
                                    << QStringLiteral(
                                           "Внимание! Не все устройства были обработаны успешно, ошибок: 5");
    // Cancelled while the first device is busy with its command: nobody has an outcome of
    // its own, and nothing failed.
    QTest::newRow("cancel") << QStringLiteral("cancel")
                            << QStringLiteral("Рассылка прервана: обработано 0 из 40 устройств")
                            << QList<int>{0, 0, 0, 40}
                            << QStringLiteral("Внимание! Не все устройства были обработаны, не начато: 40");
}

void Tst_campaign_window::result_tells_the_end_and_the_classes() {
    QFETCH(QString, end);
    QFETCH(QString, heading);
    QFETCH(QList<int>, counts);
    QFETCH(QString, attention);
    if (end == QLatin1String("pilot"))
        start_sim(R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234"},
                                        {"imei":2,"pin":"1234","command":{"result":0}}]}]})");
    else if (end == QLatin1String("stop"))
        start_sim(
            R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234","command":{"result":0}}]}]})");
    else
        start_sim(
            R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234","delay_ms":{"command":300}}]}]})");
    fill(40);
    config->params.set(p_simultaneously, true, 1);
    if (end == QLatin1String("pilot")) {
        child<QCheckBox>(form.get(), "pilotCheck")->setChecked(true);
        child<QSpinBox>(form.get(), "pilotSize")->setValue(10);
        child<QComboBox>(form.get(), "pilotUnit")->setCurrentIndex(1);
    } else if (end == QLatin1String("stop")) {
        child<QCheckBox>(form.get(), "stopCheck")->setChecked(true);
        child<QSpinBox>(form.get(), "stopRefused")->setValue(10);
        child<QSpinBox>(form.get(), "stopAfter")->setValue(5);
    }
    QString seen_heading, seen_counts, seen_attention;
    // The progress dialog stays open until the cancelled run has ended.
    Modal_script watch(end != QLatin1String("cancel"));
    watch.on("PilotDialog", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    if (end == QLatin1String("cancel"))
        watch.on("ProcessDialog", [](QWidget* w) {
            Message_box_seam::push_yes(true);
            static_cast<ProcessDialog*>(w)->abortButton()->click();
        });
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        seen_heading = child<QLabel>(w, "headerLabel")->text();
        seen_counts = child<QLabel>(w, "countsLabel")->text();
        seen_attention = child<QLabel>(w, "attentionLabel")->text();
        static_cast<QDialog*>(w)->accept();
    });
    restart_confirmed();
    QCOMPARE(seen_heading, heading);
    QCOMPARE(seen_counts, QStringLiteral("Успешно: %1, отказ устройства: %2, нет связи: %3, не начато: %4")
                              .arg(counts[0])
                              .arg(counts[1])
                              .arg(counts[2])
                              .arg(counts[3]));
    QCOMPARE(seen_attention, attention);
}

// A safety setting is on only when its box is ticked: 0 typed into an unticked field turns
// nothing on, and a stop at 0 % refused asks before the campaign starts.
void Tst_campaign_window::zero_is_not_off_and_zero_percent_asks() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":20,"pin":"1234","command":{"result":0}}]}]})");
    fill(20);
    config->params.set(p_simultaneously, true, 4);
    auto* stop = child<QCheckBox>(form.get(), "stopCheck");
    auto* share = child<QSpinBox>(form.get(), "stopRefused");
    QVERIFY(!stop->isChecked());
    QVERIFY(!share->isEnabled());
    QVERIFY(!child<QCheckBox>(form.get(), "pilotCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(form.get(), "rateCheck")->isChecked());
    share->setValue(0);
    stop->setChecked(true);
    QVERIFY(share->isEnabled());
    // Not confirmed (Esc): nothing runs.
    restart_confirmed();
    QCOMPARE(
        Message_box_seam::take_texts(),
        (QStringList{QStringLiteral("Перезагрузить 20 устройств?"),
                     QStringLiteral("Аварийная остановка при доле отказов выше 0 % остановит кампанию при "
                                    "первом же отказе, как только устройств с отказом или успехом станет не "
                                    "меньше 50. Начать кампанию с такой остановкой?")}));
    QCOMPARE(sim->devices_touched(0), 0ull);

    // The same 0 with the box unticked: no stop, every device refuses and is done.
    stop->setChecked(false);
    QVERIFY(!share->isEnabled());
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    restart_confirmed();
    QCOMPARE(Message_box_seam::take_texts(), QStringList{QStringLiteral("Перезагрузить 20 устройств?")});
    QCOMPARE(sim->devices_touched(0), 20ull);
    for (const Device& d : config->devices())
        QCOMPARE(d.outcome, Outcome::refused);
}

// A restart or an upload to more than ten devices asks first with their number; "no" (the
// default, and Escape) runs nothing. Ten or fewer go at once.
void Tst_campaign_window::more_than_a_handful_asked_first() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":11,"pin":"1234"}]}]})");
    fill(11);
    child<QPushButton>(form.get(), "rebootButton")->click();
    child<QPushButton>(form.get(), "gnssColdButton")->click();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw.vbf"));
    write_bytes(file, QByteArray(100, 'x'));
    auto* path = child<QLineEdit>(form.get(), "filePath");
    path->setText(file);
    emit path->editingFinished();
    child<QPushButton>(form.get(), "sendFileButton")->click();
    QCOMPARE(Message_box_seam::take_texts(),
             (QStringList{QStringLiteral("Перезагрузить 11 устройств?"),
                          QStringLiteral("Выполнить холодный старт GNSS-приёмника на 11 устройствах?"),
                          QStringLiteral("Отправить файл «fw.vbf» на 11 устройств?")}));
    QCOMPARE(sim->devices_touched(0), 0ull);

    // Ten devices: no question.
    config->remove_device(10);
    form = std::make_unique<ActionsForm>(*config);
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    child<QPushButton>(form.get(), "rebootButton")->click();
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    QCOMPARE(sim->devices_touched(0), 10ull);
}

void Tst_campaign_window::pilot_unit_agrees_with_its_number_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("unit");
    QTest::newRow("1") << 1 << QStringLiteral("устройство");
    QTest::newRow("3") << 3 << QStringLiteral("устройства");
    QTest::newRow("5") << 5 << QStringLiteral("устройств");
    QTest::newRow("11") << 11 << QStringLiteral("устройств");
    QTest::newRow("21") << 21 << QStringLiteral("устройство");
    QTest::newRow("104") << 104 << QStringLiteral("устройства");
}

void Tst_campaign_window::pilot_unit_agrees_with_its_number() {
    QFETCH(int, size);
    QFETCH(QString, unit);
    fill(1);
    auto* units = child<QComboBox>(form.get(), "pilotUnit");
    child<QSpinBox>(form.get(), "pilotSize")->setValue(size);
    QCOMPARE(units->itemText(0), unit);
    QCOMPARE(units->itemText(1), QStringLiteral("%"));
}

QTEST_MAIN(Tst_campaign_window)
#include "tst_campaign_window.moc"
