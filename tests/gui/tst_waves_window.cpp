// The actions page's waves against the simulator running in this process: the waves shown as
// a list, each gate asked about with its figures when the page asks so, and the page's
// settings saved to a plan file and loaded back.

#include "config/config.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/actionsform.h"
#include "ui/config_files.h"
#include "ui/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class Tst_waves_window : public QObject {
    Q_OBJECT
private slots:
    // Turns off the engine's debug category so the runs don't flood the test output.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false")); }
    void init();
    void cleanup();
    void each_gate_asked_with_its_figures();
    void plan_saved_and_loaded();

private:
    void fill(int count);
    void set_waves(const QString& sizes, const QString& pause, const QString& seed, bool ask);

    // sim, config and form are rebuilt for each slot: config in init, and sim and form in fill.
    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
    std::unique_ptr<ActionsForm> form;
};

// The message-box and file-dialog seams start recording before each slot and stop after it, so
// answers queued with push_yes and push_file_name, and texts taken with take_texts, belong to one
// slot only.
void Tst_waves_window::init() {
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
}

void Tst_waves_window::cleanup() {
    File_dialog_seam::stop_recording();
    Message_box_seam::stop_recording();
    // The form goes first, before the config it was built from, and the simulator goes last.
    form.reset();
    config.reset();
    sim.reset();
}

// The simulator has one server with 40 devices, IMEI 1 to 40 and PIN 1234. The config gets `count`
// local devices on its port, and only then is the form built over the filled config.
void Tst_waves_window::fill(int count) {
    sim = std::make_unique<Sim>();
    QVERIFY(start_sim(
        *sim, QByteArrayLiteral(R"({"servers":[{"devices":[{"first":1,"count":40,"pin":"1234"}]}]})")));
    add_local_devices(*config, sim->port(0), count);
    form = std::make_unique<ActionsForm>(*config);
}

// Sizes are typed key by key into the cleared field, as a user would type them; the other fields
// are set directly.
void Tst_waves_window::set_waves(const QString& sizes, const QString& pause, const QString& seed, bool ask) {
    child<QCheckBox>(form.get(), "wavesCheck")->setChecked(true);
    QLineEdit* edit = child<QLineEdit>(form.get(), "wavesSizes");
    edit->clear();
    QTest::keyClicks(edit, sizes);
    child<QLineEdit>(form.get(), "wavePause")->setText(pause);
    child<QLineEdit>(form.get(), "waveSeed")->setText(seed);
    child<QCheckBox>(form.get(), "waveAsk")->setChecked(ask);
}

// 40 devices in three waves, the page asking before each next wave: the list shows each
// wave's devices; after waves 1 and 2 the dialog names the wave and its figures and offers
// the next one; every device acts once.
void Tst_waves_window::each_gate_asked_with_its_figures() {
    fill(40);
    // Three waves at 10%, 50% and 100%, with no pause, seed 5, and a question before each next
    // wave.
    set_waves(QStringLiteral("10%,50%,100%"), QString(), QStringLiteral("5"), true);
    // The percentages are cumulative over 40 devices: 10% is 4, 50% is 20 so 16 more, and 100% is
    // the remaining 20.
    QCOMPARE(child<QLabel>(form.get(), "wavesList")->text(),
             QStringLiteral("Устройств по волнам: 4 (10%), 16 (50%), 20 (100%)"));
    QStringList titles, figures, questions;
    Modal_script watch(true);
    // Each pilot dialog shown is recorded (title, figures, any label ending in "?") and then
    // answered with Return to go on.
    watch.on("PilotDialog", [&](QWidget* w) {
        titles << w->windowTitle();
        figures << child<QLabel>(w, "figuresLabel")->text();
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->text().endsWith(QLatin1Char('?')))
                questions << label->text();
        QTest::keyClick(w, Qt::Key_Return);
    });
    watch.on("ActionCompleteDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    // Answers the confirmation the page asks before acting on this many devices.
    Message_box_seam::push_yes(true); // more than a handful of devices: asked first
    child<QPushButton>(form.get(), "rebootButton")->click();

    // Only two dialogs appear, after waves 1 and 2; the last wave has no next one to ask about.
    QCOMPARE(titles, (QStringList{QStringLiteral("Волна 1 из 3"), QStringLiteral("Волна 2 из 3")}));
    // Wave 2's figures: 16 devices, all succeeded, no refusals, and an allowed share of 0%.
    QCOMPARE(figures.value(1),
             QStringLiteral("Волна 2 из 3: устройств 16, успешно 16, отказов 0, нет связи 0, "
                            "отменено 0.\nДоля отказов среди достигнутых устройств: 0% "
                            "(допустимо не более 0%)."));
    QCOMPARE(questions, (QStringList{QStringLiteral("Начать следующую волну?"),
                                     QStringLiteral("Начать следующую волну?")}));
    // Every device acted exactly once across the three waves.
    for (quint64 imei = 1; imei <= 40; ++imei)
        QCOMPARE(sim->device(0, imei).executed, 1u);
}

// The page's waves, rate and schedule into a plan file, read by a fresh page; a plan with an
// unknown key is refused naming it, and the page keeps what it had.
void Tst_waves_window::plan_saved_and_loaded() {
    fill(40);
    // Two waves at 5% and 100%, a 15-minute pause, seed 42, and no asking.
    set_waves(QStringLiteral("5%,100%"), QStringLiteral("15m"), QStringLiteral("42"), false);
    // Stored as the value 3 but written to the plan as "3%".
    child<QSpinBox>(form.get(), "waveMaxRefused")->setValue(3);
    child<QCheckBox>(form.get(), "rateCheck")->setChecked(true);
    child<QSpinBox>(form.get(), "maxPerMinute")->setValue(900);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    File_dialog_seam::push_file_name(path);
    child<QPushButton>(form.get(), "savePlanButton")->click();
    // The exact bytes: key order, indentation and the trailing line end all count.
    QCOMPARE(read_bytes(path), QByteArray("{\n"
                                          "  \"version\":1,\n"
                                          "  \"max_per_minute\":900,\n"
                                          "  \"waves\":\"5%,100%\",\n"
                                          "  \"wave_max_refused\":\"3%\",\n"
                                          "  \"wave_pause\":\"15m\",\n"
                                          "  \"seed\":42\n"
                                          "}\n"));

    // A fresh form over the same config, so every value checked below must have come from the
    // file.
    form = std::make_unique<ActionsForm>(*config);
    File_dialog_seam::push_file_name(path);
    child<QPushButton>(form.get(), "loadPlanButton")->click();
    QVERIFY(child<QCheckBox>(form.get(), "wavesCheck")->isChecked());
    QCOMPARE(child<QLineEdit>(form.get(), "wavesSizes")->text(), QStringLiteral("5%,100%"));
    QCOMPARE(child<QSpinBox>(form.get(), "waveMaxRefused")->value(), 3);
    QCOMPARE(child<QLineEdit>(form.get(), "wavePause")->text(), QStringLiteral("15m"));
    QCOMPARE(child<QLineEdit>(form.get(), "waveSeed")->text(), QStringLiteral("42"));
    QVERIFY(child<QCheckBox>(form.get(), "rateCheck")->isChecked());
    QCOMPARE(child<QSpinBox>(form.get(), "maxPerMinute")->value(), 900);
    // The plan has no pilot key, so pilot stays unchecked.
    QVERIFY(!child<QCheckBox>(form.get(), "pilotCheck")->isChecked());
    // 5% of 40 is 2, and the rest of the 40, 38, go in the second wave.
    QCOMPARE(child<QLabel>(form.get(), "wavesList")->text(),
             QStringLiteral("Устройств по волнам: 2 (5%), 38 (100%)"));

    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    // "wave_size" is not a plan key, so loading fails even though "waves" is valid.
    write_bytes(bad, R"({"waves":"5%,100%","wave_size":"5%"})");
    File_dialog_seam::push_file_name(bad);
    child<QPushButton>(form.get(), "loadPlanButton")->click();
    // Exactly one message, naming both the file and the unknown key.
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList{QStringLiteral("План «%1»: неизвестный ключ «wave_size».").arg(bad)});
    // The pause is still 15m, so nothing from the refused plan was applied.
    QCOMPARE(child<QLineEdit>(form.get(), "wavePause")->text(), QStringLiteral("15m"));
}

QTEST_MAIN(Tst_waves_window)
#include "tst_waves_window.moc"
