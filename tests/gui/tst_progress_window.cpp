// The progress dialog and the results of campaigns that verify their upload or wait for their
// time, against the simulator running in this process: the verification's live figures, the
// skipped and unverified trackers in the results, a start held by the time plan (on a clock the
// test sets), the end time, and the abort during a pause and during the verification.

#include "app/crc32.h"
#include "config/config.h"
#include "operations/campaign.h"
#include "operations/campaign_run.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/manual_clock.h"
#include "tests/support/sim_start.h"
#include "ui/faileddevicesdialog.h"
#include "ui/message_boxes.h"
#include "ui/processdialog.h"
#include "ui/table_devices.h"

#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QByteArray firmware = QByteArray(3000, 'f') + "v2.0";

QByteArray crc_hex(const QByteArray& bytes) {
    return QByteArray::number(crc32(bytes.constData(), size_t(bytes.size())), 16).rightJustified(8, '0');
}

// Ten trackers of one server: 1..4 take the firmware and come back with 2.0, 5 never comes
// back, 6 comes back with its old version, 7 and 8 are at 2.0 already, 9 and 10 are model 2.
QByteArray ten_trackers() {
    return R"({"servers":[{"installation":{"firmwares":{")" + crc_hex(firmware) +
           R"(":"2.0"},"install_seconds":0.3},
      "devices":[{"first":1,"count":6,"pin":"1234","model":1,"version":"1.0"},
                 {"imei":5,"pin":"1234","model":1,"version":"1.0","install":"never_return"},
                 {"imei":6,"pin":"1234","model":1,"version":"1.0","install":"revert"},
                 {"first":7,"count":2,"pin":"1234","model":1,"version":"2.0"},
                 {"first":9,"count":2,"pin":"1234","model":2,"version":"1.0"}]}]})";
}

// The firmware for model 1, to version 2.0: the trackers are read first.
Campaign for_model_1_at_2_0() {
    Campaign c;
    c.kind = Campaign_kind::upload_firmware;
    c.upload.set(firmware);
    c.upload_check.target_version = QStringLiteral("2.0");
    Upload_check::parse_models(QStringLiteral("1"), c.upload_check.models);
    return c;
}

struct Questions : Campaign_questions {
    bool continue_after_pilot(const Pilot_verdict& v, bool cancelled) override {
        return v.passed && !cancelled;
    }
    void error(const QString& text) override { QFAIL(qPrintable(text)); }
};

// A local time of a day in December (no zone changes its clocks then), as the window shows it.
QDateTime day_time(int day, const QString& hh_mm) {
    return QDateTime(QDate(2026, 12, day), QTime::fromString(hh_mm, QStringLiteral("HH:mm")), Qt::LocalTime);
}

QString text_of(QWidget* w, const char* name) {
    QLabel* label = child<QLabel>(w, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The lines of a breakdown tree, "text|count", in the order shown (children after their line).
QStringList tree_lines(QWidget* dialog) {
    QStringList lines;
    auto* tree = child<QTreeWidget>(dialog, "breakdownTree");
    if (!tree)
        return lines;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        lines << (*it)->text(0) + QLatin1Char('|') + (*it)->text(1);
    return lines;
}

} // namespace

class Tst_progress_window : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void verified_upload_live_and_results();
    void skipped_trackers_are_done_not_failed();
    void held_by_the_time_plan_data();
    void held_by_the_time_plan();
    void abort_without_the_engine_data();
    void abort_without_the_engine();

private:
    bool start_sim(const QByteArray& scenario, int devices);
    // Runs the campaign in the progress dialog until its result has been shown and closed.
    bool run_in_dialog(Campaign_run& run, const std::function<void(ProcessDialog&)>& while_running);

    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
};

void Tst_progress_window::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.engine.debug=false\ndefault.debug=false"));
}

void Tst_progress_window::init() {
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
}

void Tst_progress_window::cleanup() {
    Message_box_seam::stop_recording();
    config.reset();
    sim.reset();
}

bool Tst_progress_window::start_sim(const QByteArray& scenario, int devices) {
    sim = std::make_unique<Sim>();
    if (!::start_sim(*sim, scenario))
        return false;
    add_local_devices(*config, sim->port(0), devices);
    return true;
}

bool Tst_progress_window::run_in_dialog(Campaign_run& run,
                                        const std::function<void(ProcessDialog&)>& while_running) {
    ProcessDialog dialog(run);
    dialog.show();
    while_running(dialog);
    if (QTest::currentTestFailed()) {
        run.cancel();
        (void)QTest::qWaitFor([&] { return run.is_finished(); }, 10000);
        return false;
    }
    return QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000);
}

// The ten trackers verified: while the trackers come back the dialog says so and shows the verification's
// figures; at the end the figures, the bar and the results count each class, and the unverified and skipped
// trackers are listed with their reasons.
void Tst_progress_window::verified_upload_live_and_results() {
    QVERIFY(start_sim(ten_trackers(), 10));
    Campaign campaign = for_model_1_at_2_0();
    campaign.verify.enabled = true;
    campaign.verify.after_ms = 500;
    campaign.verify.within_ms = 2000;
    campaign.apply_device_file_name(*config);
    const std::unique_ptr<Action> action = campaign.make_action();
    Questions questions;
    Campaign_run run(*config, *action, campaign, questions);
    QVERIFY(run.prepare());

    QStringList at_verification; // the figures as the verification starts
    QString counts, attention, skipped_row;
    QStringList failed_lines, skipped_lines, skipped_reasons;
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        counts = text_of(w, "countsLabel");
        attention = text_of(w, "attentionLabel");
        skipped_row = text_of(w, "skippedLabel");
        child<QPushButton>(w, "showFaliedDevices")->click();
        child<QPushButton>(w, "showSkippedDevices")->click();
        static_cast<QDialog*>(w)->accept();
    });
    watch.on("FailedDevicesDialog", [&](QWidget* w) {
        auto* d = static_cast<FailedDevicesDialog*>(w);
        if (d->windowTitle() == QStringLiteral("Пропущенные устройства")) {
            skipped_lines = tree_lines(d);
            const QAbstractItemModel* model = d->table().model();
            for (int r = 0; r < model->rowCount(); ++r)
                skipped_reasons << model->index(r, 1).data().toString() + QLatin1Char('|') +
                                       model->index(r, model->columnCount() - 1).data().toString();
        } else {
            failed_lines = tree_lines(d);
        }
        d->reject();
    });
    QVERIFY(run_in_dialog(run, [&](ProcessDialog& d) {
        auto* group = child<QGroupBox>(&d, "verificationGroup");
        QVERIFY(group);
        QCOMPARE(group->title(), QStringLiteral("Проверка версии 2.0"));
        // Connected after the dialog: it has shown the figures of the start already.
        connect(&run, &Campaign_run::verification_started, &d, [&] {
            at_verification << text_of(&d, "verifyUploaded") << text_of(&d, "verifyConfirmed")
                            << text_of(&d, "verifyUnverified") << text_of(&d, "verifyAwaiting")
                            << child<QProgressBar>(&d, "progressBar")->text();
        });
        QTRY_COMPARE_WITH_TIMEOUT(text_of(&d, "header"), QStringLiteral("Идет проверка версии"), 20000);
        // The window of the last tracker uploaded closes within its 2 s.
        QTRY_VERIFY(QRegularExpression(QStringLiteral("^00:00:0[0-2]$"))
                        .match(text_of(&d, "verifyWindow"))
                        .hasMatch());
        QTRY_VERIFY_WITH_TIMEOUT(run.is_finished(), 20000);
        QCOMPARE(text_of(&d, "header"), QStringLiteral("Рассылка завершена"));
        QCOMPARE(text_of(&d, "verifyConfirmed"), QStringLiteral("4"));
        QCOMPARE(text_of(&d, "verifyUnverified"), QStringLiteral("2"));
        QCOMPARE(text_of(&d, "verifyAwaiting"), QStringLiteral("0"));
        QCOMPARE(text_of(&d, "verifyWindow"), QString());
        QCOMPARE(text_of(&d, "deviceSkipped"), QStringLiteral("4"));
        QCOMPARE(child<QProgressBar>(&d, "progressBar")->text(), QStringLiteral("Проверено устройств 6 / 6"));
    }));
    // Six took the file: the two that will not confirm are awaiting with the others, and the
    // bar counts the trackers verified.
    QCOMPARE(at_verification, (QStringList{"6", "0", "0", "6", "Проверено устройств 0 / 6"}));
    QCOMPARE(counts, QStringLiteral("Успешно: 4, отказ устройства: 0, нет связи: 0, не начато: 0, не "
                                    "подтверждено: 2, пропущено: 4"));
    QCOMPARE(attention, QStringLiteral("Внимание! Не все устройства были обработаны успешно, ошибок: 2"));
    QCOMPARE(skipped_row, QStringLiteral("Пропущено (файл не посылался): 4"));
    QCOMPARE(failed_lines,
             (QStringList{"не подтверждено|2", "вернулось с версией 1.0|1", "не вернулось в течение 2 с|1"}));
    QCOMPARE(skipped_lines,
             (QStringList{"пропущено|4", "модель 2 не входит в число тех, для которых этот файл|2",
                          "уже с версией 2.0|2"}));
    QCOMPARE(skipped_reasons,
             (QStringList{"000000000000007|уже с версией 2.0", "000000000000008|уже с версией 2.0",
                          "000000000000009|модель 2 не входит в число тех, для которых этот файл",
                          "000000000000010|модель 2 не входит в число тех, для которых этот файл"}));
    for (quint64 imei = 1; imei <= 10; ++imei)
        QCOMPARE(sim->device(0, imei).executed, imei <= 6 ? 1u : 0u);
}

// The same trackers read first but not verified: the four skipped count as done in the bar and
// apart in the result, which lists them; nothing failed, and no verification is shown.
void Tst_progress_window::skipped_trackers_are_done_not_failed() {
    QVERIFY(start_sim(ten_trackers(), 10));
    Campaign campaign = for_model_1_at_2_0();
    campaign.apply_device_file_name(*config);
    const std::unique_ptr<Action> action = campaign.make_action();
    Questions questions;
    Campaign_run run(*config, *action, campaign, questions);
    QVERIFY(run.prepare());
    QString counts, skipped_row;
    bool attention_shown = true;
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        counts = text_of(w, "countsLabel");
        skipped_row = text_of(w, "skippedLabel");
        attention_shown = child<QWidget>(w, "failedAttentionWidget")->isVisible();
        static_cast<QDialog*>(w)->accept();
    });
    QVERIFY(run_in_dialog(run, [&](ProcessDialog& d) {
        QVERIFY(!d.findChild<QGroupBox*>(QStringLiteral("verificationGroup")));
        QTRY_VERIFY_WITH_TIMEOUT(run.is_finished(), 20000);
        QCOMPARE(text_of(&d, "deviceSkipped"), QStringLiteral("4"));
        QCOMPARE(child<QProgressBar>(&d, "progressBar")->text(),
                 QStringLiteral("Устройств обработано 10 / 10"));
    }));
    QCOMPARE(counts,
             QStringLiteral("Успешно: 6, отказ устройства: 0, нет связи: 0, не начато: 0, пропущено: 4"));
    QCOMPARE(skipped_row, QStringLiteral("Пропущено (файл не посылался): 4"));
    QVERIFY(!attention_shown);
}

void Tst_progress_window::held_by_the_time_plan_data() {
    QTest::addColumn<QString>("start_at"); // "HH:MM" of 14 December, "+HH:MM" of the 15th
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("end_at");
    QTest::addColumn<QString>("wait");    // the line under the heading while the run is held
    QTest::addColumn<QString>("set_to");  // where the clock is moved then
    QTest::addColumn<QString>("heading"); // of the dialog at the end, and of the result
    const QString finished = QStringLiteral("Рассылка завершена");
    QTest::newRow("start time") << "+08:30" << QString() << QString()
                                << "Запуск устройств в 2026-12-15 08:30, через 20:30:00"
                                << "+08:30" << finished;
    QTest::newRow("closed daily window")
        << QString() << "22:00-06:00" << QString()
        << "Окно рассылки 22:00-06:00 закрыто: запуск устройств в 2026-12-14 22:00, через 10:00:00"
        << "22:00" << finished;
    QTest::newRow("end time before the start")
        << "13:00" << QString() << "14:00"
        << "Запуск устройств в 2026-12-14 13:00, через 1:00:00"
        << "14:00"
        << "Кампания остановлена: наступило время окончания 2026-12-14 14:00";
}

// The clock says 12:00 on 14 December: while the time plan holds the run the dialog shows when
// the devices start and how long until then, and nobody is contacted; once the clock gets there
// every device acts once, unless the end time comes first: then none does, and the dialog and
// the result say the campaign stopped at its end time.
void Tst_progress_window::held_by_the_time_plan() {
    QFETCH(QString, start_at);
    QFETCH(QString, window);
    QFETCH(QString, end_at);
    QFETCH(QString, wait);
    QFETCH(QString, set_to);
    QFETCH(QString, heading);
    const auto time = [](const QString& text) {
        return text.startsWith(QLatin1Char('+')) ? day_time(15, text.mid(1)) : day_time(14, text);
    };
    QVERIFY(start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})", 3));
    Manual_clock clock(day_time(14, QStringLiteral("12:00")));
    Campaign campaign;
    campaign.kind = Campaign_kind::command;
    campaign.command = cmd_restart;
    if (!start_at.isEmpty())
        campaign.pace.times.start_at = time(start_at);
    if (!window.isEmpty())
        campaign.pace.times.window = Daily_window::parse(window);
    if (!end_at.isEmpty())
        campaign.pace.times.end_at = time(end_at);
    const std::unique_ptr<Action> action = campaign.make_action();
    Questions questions;
    Campaign_run run(*config, *action, campaign, questions);
    run.set_clock(&clock);
    QVERIFY(run.prepare());

    QString result_heading, result_counts;
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        result_heading = text_of(w, "headerLabel");
        result_counts = text_of(w, "countsLabel");
        static_cast<QDialog*>(w)->accept();
    });
    QString final_header;
    QVERIFY(run_in_dialog(run, [&](ProcessDialog& d) {
        QTRY_COMPARE(text_of(&d, "waitLabel"), wait);
        QVERIFY(child<QLabel>(&d, "waitLabel")->isVisible());
        QCOMPARE(text_of(&d, "header"), QStringLiteral("Ожидание запуска устройств"));
        QCOMPARE(sim->devices_touched(0), 0ull);
        clock.set(time(set_to));
        QTRY_VERIFY_WITH_TIMEOUT(run.is_finished(), 20000);
        final_header = text_of(&d, "header");
        QVERIFY(!child<QLabel>(&d, "waitLabel")->isVisible());
    }));
    const bool stopped = !end_at.isEmpty();
    QCOMPARE(final_header, heading);
    QCOMPARE(result_heading, heading);
    QCOMPARE(result_counts,
             stopped ? QStringLiteral("Успешно: 0, отказ устройства: 0, нет связи: 0, не начато: 3")
                     : QStringLiteral("Успешно: 3, отказ устройства: 0, нет связи: 0, не начато: 0"));
    for (quint64 imei = 1; imei <= 3; ++imei)
        QCOMPARE(sim->device(0, imei).attempts, stopped ? 0u : 1u);
    if (stopped)
        for (const Device& d : config->devices())
            QCOMPARE(d.error, QStringLiteral("остановлено: время окончания"));
}

void Tst_progress_window::abort_without_the_engine_data() {
    QTest::addColumn<bool>("verify"); // else a pause between two waves
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("counts");
    QTest::newRow("pause between waves") << false << "Рассылка прервана: обработано 2 из 4 устройств"
                                         << "Успешно: 2, отказ устройства: 0, нет связи: 0, не начато: 2";
    QTest::newRow("verification") << true << "Рассылка прервана: обработано 0 из 4 устройств"
                                  << "Успешно: 0, отказ устройства: 0, нет связи: 0, не начато: 0, ожидают "
                                     "подтверждения: 4";
}

// The engine's thread has ended while the campaign waits (an hour's pause before the second
// wave, or the trackers coming back within an hour): the abort ends the campaign at once; the
// second wave is never started, the trackers that took the file stay awaiting confirmation.
void Tst_progress_window::abort_without_the_engine() {
    QFETCH(bool, verify);
    QFETCH(QString, heading);
    QFETCH(QString, counts);
    QVERIFY(start_sim(R"({"servers":[{"installation":{"firmwares":{")" + crc_hex(firmware) +
                          R"(":"2.0"},"install_seconds":0.3},
      "devices":[{"first":1,"count":4,"pin":"1234","model":1,"version":"1.0"}]}]})",
                      4));
    Manual_clock clock(day_time(14, QStringLiteral("12:00")));
    Campaign campaign;
    if (verify) {
        campaign.kind = Campaign_kind::upload_firmware;
        campaign.upload.set(firmware);
        campaign.upload_check.target_version = QStringLiteral("2.0");
        campaign.verify.enabled = true;
        campaign.verify.after_ms = 3600 * 1000;
        campaign.verify.within_ms = 7200 * 1000;
        campaign.apply_device_file_name(*config);
    } else {
        campaign.kind = Campaign_kind::command;
        campaign.command = cmd_restart;
        campaign.waves.sizes = *Wave_plan::parse_sizes(QStringLiteral("50%,100%"));
        campaign.waves.pause_s = 3600;
        campaign.waves.pause_set = true;
        campaign.waves.seed = 7;
        campaign.waves.seed_set = true;
    }
    const std::unique_ptr<Action> action = campaign.make_action();
    Questions questions;
    Campaign_run run(*config, *action, campaign, questions);
    run.set_clock(&clock);
    QVERIFY(run.prepare());

    QString result_heading, result_counts;
    Modal_script watch(true);
    watch.on("ActionCompleteDialog", [&](QWidget* w) {
        result_heading = text_of(w, "headerLabel");
        result_counts = text_of(w, "countsLabel");
        static_cast<QDialog*>(w)->accept();
    });
    QVERIFY(run_in_dialog(run, [&](ProcessDialog& d) {
        if (verify) {
            QTRY_COMPARE_WITH_TIMEOUT(text_of(&d, "header"), QStringLiteral("Идет проверка версии"), 20000);
            QCOMPARE(text_of(&d, "verifyAwaiting"), QStringLiteral("4"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(text_of(&d, "header"), QStringLiteral("Пауза перед волной 2 из 2"),
                                      20000);
            QTRY_COMPARE(text_of(&d, "waitLabel"), QStringLiteral("Волна 2 из 2 начнётся через 1:00:00"));
            QCOMPARE(text_of(&d, "nextTryTimer"), QString());
        }
        QVERIFY(!d.engine().isRunning());
        Message_box_seam::push_yes(true); // the abort question
        d.abortButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(run.is_finished(), 10000);
    }));
    QCOMPARE(result_heading, heading);
    QCOMPARE(result_counts, counts);
    if (verify)
        for (const Device& d : config->devices())
            QCOMPARE(d.outcome, Outcome::awaiting);
    else
        QCOMPARE(sim->devices_touched(0), 2ull);
}

QTEST_MAIN(Tst_progress_window)
#include "tst_progress_window.moc"
