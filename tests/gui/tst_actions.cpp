// The actions page, the progress dialog and the result dialogs against the
// simulator running in this process; boxes and file dialogs answered through
// their seams, the program's own dialogs by the modal script below.

#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "operations/action.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/actioncompletedialog.h"
#include "ui/actionsform.h"
#include "ui/collectedinfodialog.h"
#include "ui/config_files.h"
#include "ui/customparamsdialog.h"
#include "ui/customparamwidget.h"
#include "ui/enterpassworddialog.h"
#include "ui/faileddevicesdialog.h"
#include "ui/message_boxes.h"
#include "ui/processdialog.h"
#include "ui/table_devices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Assumes w is a QDialog; accepting it ends its exec, so the run's nested dialogs unwind.
void close_dialog(QWidget* w) {
    static_cast<QDialog*>(w)->accept();
}

// Header texts and displayed cell texts, read through the view's model, so sorting and filtering
// show in the result.
struct Table_view {
    QStringList headers;
    QList<QStringList> rows; // as shown
};

// Needs a Table_devices child in the dialog; without one the model pointer would be null.
Table_view read_table(QWidget* dialog) {
    Table_view out;
    auto* table = dialog->findChild<Table_devices*>();
    const QAbstractItemModel* m = table->model();
    for (int c = 0; c < m->columnCount(); ++c)
        out.headers << m->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        out.rows << row;
    }
    return out;
}

// Pixels of the warning sign's yellow in the lower right quarter of an icon at 24 pixels.
int warning_pixels(const QIcon& icon) {
    const QImage image = icon.pixmap(24, 24).toImage();
    int n = 0;
    // Only pixels from 12 onwards in both directions are scanned, the lower right quarter of the
    // 24 by 24 image.
    for (int y = 12; y < image.height(); ++y)
        for (int x = 12; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when it is nearly opaque, strongly red, fairly green and low in blue:
            // (255, 200, 0) counts, white does not because its blue is 255.
            n += c.alpha() > 200 && c.red() > 200 && c.green() > 150 && c.blue() < 120;
        }
    return n;
}

// A configuration of one server and `count` devices, each with an error text and a
// collected value for every one of `sensors` sensors.
void fill_results(Config& c, int count, int sensors) {
    // The server is never contacted; the dialogs built from this configuration only display it.
    Server s;
    s.address = QStringLiteral("relay.example.org");
    s.port = 7000;
    c.add_server(s);
    for (int i = 1; i <= count; ++i) {
        Device d;
        d.imei = quint64(i);
        d.set_pin("1234");
        d.notes = QStringLiteral("машина %1").arg(i);
        // Only device 1 gets the long error, so result_dialog_keeps_the_users_size can expect a
        // tooltip for that cell alone.
        d.error =
            i == 1 ? QStringLiteral("Тайм-аут ожидания ответа на сообщение «запрос подключения к устройству» "
                                    "от сервера relay.example.org:7000 (3000 мс).")
                   : QStringLiteral("Неверный PIN-код.");
        // Value k is the single byte k, one per sensor.
        for (int k = 0; k < sensors; ++k)
            d.values.append(QByteArray(1, char(k)));
        c.add_device(d);
    }
}
} // namespace

class Tst_actions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restart_with_one_failing_device();
    void destructive_buttons_look_it();
    void collection_shows_decoded_values();
    void upload_interrupted_no_then_yes();
    void abort_pressed_twice_cancels_once();
    void abort_question_closed_when_run_ends();
    void scheduled_run_live_figures();
    void collection_captions();
    void confirmation_before_device_check();
    void schedule_rules();
    void form_schedule_reaches_the_engine_data();
    void form_schedule_reaches_the_engine();
    void plural_forms_data();
    void plural_forms();
    void device_file_name_validation_data();
    void device_file_name_validation();
    void send_without_path_asks_for_file();
    void csv_export_of_visible_rows();
    void csv_saved_onto_a_device_keeps_it();
    void sensor_rows();
    void sensor_dialog_shows_whole_texts();
    void result_dialog_fits_its_columns_data();
    void result_dialog_fits_its_columns();
    void result_dialog_keeps_the_users_size();
    void clocks();
    void failure_breakdown_filters_the_table();

private:
    // port changes only when the simulator started; otherwise it keeps its earlier value.
    void start_sim(const QByteArray& scenario);
    // One server (the simulator's) with the given IMEIs, PIN "1234".
    void fill(std::initializer_list<quint64> imeis);

    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Temp_settings> settings;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
    quint16 port = 0;
};

// Each test function gets a fresh working directory and settings store; Temp_settings must come
// before anything opens a QSettings. The seams start recording so boxes, file dialogs and password
// dialogs take pushed answers.
void Tst_actions::init() {
    cwd = std::make_unique<Temp_cwd>();
    settings = std::make_unique<Temp_settings>();
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
    Password_dialog_seam::start_recording();
}

// The seams stop first, then objects go in reverse order of creation, with the configuration
// before the simulator.
void Tst_actions::cleanup() {
    Message_box_seam::stop_recording();
    File_dialog_seam::stop_recording();
    Password_dialog_seam::stop_recording();
    config.reset();
    sim.reset();
    settings.reset();
    cwd.reset();
}

void Tst_actions::start_sim(const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    // The free function of the same name starts the scenario; the port of server 0 is read only on
    // success.
    if (::start_sim(*sim, scenario))
        port = sim->port(0);
}

// The server is added first, so it has index 0, which the devices keep by default.
void Tst_actions::fill(std::initializer_list<quint64> imeis) {
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = port;
    config->add_server(s);
    for (const quint64 imei : imeis) {
        Device d;
        d.imei = imei;
        d.set_pin("1234");
        d.notes = QStringLiteral("машина %1").arg(imei);
        config->add_device(d);
    }
}

void Tst_actions::restart_with_one_failing_device() {
    // Devices 1 to 3 share PIN 1234; the second entry gives device 2 a link value of 2, and the
    // test expects that device to fail with the no-connection error while the others succeed.
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                        {"imei":2,"pin":"1234","link":2}]}]})");
    fill({1, 2, 3});
    ActionsForm form(*config);

    QString about, attention, error_tooltip;
    bool attention_visible = false;
    int bar_value = -1, bar_maximum = -1;
    Table_view failed_table, filtered;
    QVariant error_brush, error_alignment;
    Modal_script script;
    script.on("ActionCompleteDialog", [&](QWidget* w) {
        // The progress dialog is still behind the results: every device was processed.
        const auto* bar = w->parentWidget()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        // -2 marks a missing bar, apart from -1, which means the handler never ran.
        bar_value = bar ? bar->value() : -2;
        bar_maximum = bar ? bar->maximum() : -2;
        about = child<QLabel>(w, "aboutLabel")->text();
        attention = child<QLabel>(w, "attentionLabel")->text();
        attention_visible = child<QWidget>(w, "failedAttentionWidget")->isVisibleTo(w);
        // The click opens the failed devices dialog inside this handler; the script serves it from
        // a zero-delay timer, so it is answered before close_dialog runs.
        child<QPushButton>(w, "showFaliedDevices")->click(); // runs the failed devices dialog
        close_dialog(w);
    });
    QStringList breakdown;
    script.on("FailedDevicesDialog", [&](QWidget* w) {
        // The failure's class and reason above the table, as the run left them.
        if (auto* tree = child<QTreeWidget>(w, "breakdownTree"); tree && tree->topLevelItemCount() > 0)
            breakdown << tree->topLevelItem(0)->text(0) + QStringLiteral(" | ") +
                             tree->topLevelItem(0)->text(1)
                      << tree->topLevelItem(0)->child(0)->text(0);
        failed_table = read_table(w);
        const QAbstractItemModel* m = w->findChild<Table_devices*>()->model();
        error_brush = m->index(0, 3).data(Qt::ForegroundRole);
        error_alignment = m->index(0, 3).data(Qt::TextAlignmentRole);
        error_tooltip = m->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString();
        // Filter on the error column only: the IMEI "2" is not found there, a word of the reason is.
        auto* type = child<QComboBox>(w, "filterType");
        QCOMPARE(type->currentText(), QStringLiteral("все поля"));
        type->setCurrentText(QStringLiteral("Сообщение об ошибке"));
        // The IMEI is filtered on the error column only, so no row remains (checked below as
        // filtered.rows.size() == 0).
        child<QLineEdit>(w, "filterEdit")->setText(QStringLiteral("000000000000002"));
        filtered = read_table(w);
        // The uppercase word still matches the lowercase text of the error, so the filter ignores
        // case.
        child<QLineEdit>(w, "filterEdit")->setText(QStringLiteral("СВЯЗИ"));
        QCOMPARE(read_table(w).rows.size(), 1);
        // Save the listed device as a configuration file without a password.
        File_dialog_seam::push_file_name(cwd->file(QStringLiteral("failed.zelvo_tq_upload")));
        Password_dialog_seam::push_password(QString());
        child<QPushButton>(w, "saveToConfig")->click();
        close_dialog(w);
    });
    // The click returns only after the whole run and its result dialogs have been handled, so
    // every value below is already filled.
    form.findChild<QPushButton*>(QStringLiteral("rebootButton"))->click();

    QCOMPARE(Message_box_seam::take_texts(), QStringList()); // no confirmation for a restart
    QCOMPARE(about, QStringLiteral("Команда успешно передана на 2 устройства."));
    // Maximum and value are both 3: the failed device counts as processed.
    QCOMPARE(bar_maximum, 3);
    QCOMPARE(bar_value, 3);
    QVERIFY(attention_visible);
    QCOMPARE(attention, QStringLiteral("Внимание! Не все устройства были обработаны успешно, ошибок: 1"));
    QCOMPARE(failed_table.headers,
             (QStringList{QStringLiteral("Сервер"), QStringLiteral("IMEI"), QStringLiteral("Комментарий"),
                          QStringLiteral("Сообщение об ошибке")}));
    QCOMPARE(failed_table.rows,
             (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("000000000000002"),
                                  QStringLiteral("машина 2"),
                                  QStringLiteral("Нет связи между устройством и сервером.")}}));
    QCOMPARE(filtered.rows.size(), 0);
    QCOMPARE(breakdown, (QStringList{QStringLiteral("нет связи | 1"),
                                     QStringLiteral("Нет связи между устройством и сервером.")}));
    // The error column is drawn in dark red and aligned to the left.
    QCOMPARE(error_brush.value<QBrush>().color(), QColor(128, 0, 0));
    QCOMPARE(error_alignment.toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    QCOMPARE(error_tooltip, QStringLiteral("В этом столбце отображается причина, по которой работа с\n"
                                           "соответствующим устройством завершилась неудачно."));
    // Device 2 is left out: it never linked, so only devices 1 and 3 executed the command once.
    QCOMPARE(sim->device(0, 1).executed, 1u);
    QCOMPARE(sim->device(0, 3).executed, 1u);

    // The saved file is read back: only the listed device, its notes and the server's port
    // survive.
    Config saved;
    Utf8_file_parser parser(cwd->file(QStringLiteral("failed.zelvo_tq_upload")));
    read_config(parser, saved);
    QCOMPARE(int(saved.devices().size()), 1);
    QCOMPARE(saved.devices()[0].imei, 2ull);
    QCOMPARE(saved.devices()[0].notes, QStringLiteral("машина 2"));
    QCOMPARE(saved.servers()[0].port, port);
}

void Tst_actions::collection_shows_decoded_values() {
    // Devices 5 and 6 answer parameters 10 and 2; device 7 cannot be linked and so fails.
    start_sim(R"({"servers":[{"devices":[
        {"imei":5,"pin":"1234","params":[{"id":10,"u16":100},{"id":2,"string":"1.2.3"}]},
        {"imei":6,"pin":"1234","params":[{"id":10,"u16":9},{"id":2,"string":"2.0"}]},
        {"imei":7,"pin":"1234","link":2}]}]})");
    fill({5, 6, 7});
    ActionsForm form(*config);
    // The spy counts configuration changes: one for the new sensor list, none for asking again
    // with the same list.
    QSignalSpy update(&form, &ActionsForm::updateConfig);

    Table_view table, sorted;
    QString attention;
    Modal_script script;
    script.on("CustomParamsDialog", [&](QWidget* w) {
        auto* d = static_cast<CustomParamsDialog*>(w);
        // All default rows go, then three are added; parameter 11 exists on no device and is shown
        // as unknown.
        while (!d->rows().isEmpty())
            d->removeRow(d->rows().constFirst().widget);
        d->addRow()->set(QStringLiteral("Напряжение, мВ"), 10, 0, type_uint16);
        d->addRow()->set(QStringLiteral("Прошивка"), 2, 0, type_string);
        d->addRow()->set(QStringLiteral("X"), 11, 0, type_int8);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    script.on("CollectedInfoDialog", [&](QWidget* w) {
        table = read_table(w);
        attention = child<QLabel>(w, "attentionLabel")->text();
        w->findChild<Table_devices*>()->sortByColumn(2, Qt::AscendingOrder);
        sorted = read_table(w);
        close_dialog(w);
    });
    // Dismisses the failed devices dialog if it comes up for device 7.
    script.on("FailedDevicesDialog", close_dialog);
    form.findChild<QPushButton*>(QStringLiteral("requestInfoButton"))->click();

    QCOMPARE(update.count(), 1);
    QCOMPARE(int(config->request_info.size()), 3);
    QCOMPARE(table.headers,
             (QStringList{QStringLiteral("Сервер"), QStringLiteral("IMEI"), QStringLiteral("Напряжение, мВ"),
                          QStringLiteral("Прошивка"), QStringLiteral("X"), QStringLiteral("Комментарий")}));
    // Two rows only: the failed device 7 is not listed among the collected results.
    QCOMPARE(table.rows.size(), 2);
    QCOMPARE(table.rows[0],
             (QStringList{QStringLiteral("1"), QStringLiteral("000000000000005"), QStringLiteral("100"),
                          QStringLiteral("1.2.3"), QStringLiteral("неизвестный параметр"),
                          QStringLiteral("машина 5")}));
    QCOMPARE(attention, QStringLiteral("Внимание! Не все устройства были обработаны успешно, ошибок: 1"));
    // Numbers sort as numbers: 9 before 100.
    QCOMPARE(sorted.rows[0][2], QStringLiteral("9"));
    QCOMPARE(sorted.rows[1][2], QStringLiteral("100"));

    // The same sensors asked for again do not mark the configuration modified.
    script.on("CustomParamsDialog",
              [](QWidget* w) { w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    form.findChild<QPushButton*>(QStringLiteral("requestInfoButton"))->click();
    QCOMPARE(table.rows.size(), 2);
    QCOMPARE(update.count(), 1);
    QCOMPARE(int(config->request_info.size()), 3);
}

void Tst_actions::upload_interrupted_no_then_yes() {
    // Device 1 delays its file by 400 ms, so the abort question comes while its upload is still
    // running.
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":4,"pin":"1234"},
                                        {"imei":1,"pin":"1234","delay_ms":{"file":400}}]}]})");
    fill({1, 2, 3, 4});
    // One device at a time, so devices 2 to 4 are still queued when the run is cancelled.
    config->params.set(p_simultaneously, true, 1); // one device after the other
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), QByteArray(5000, 'x'));
    ActionsForm form(*config);
    form.findChild<QLineEdit*>(QStringLiteral("filePath"))->setText(cwd->file(QStringLiteral("fw.vbf")));
    // setText does not emit editingFinished, so it is emitted by hand for the form to take the
    // path.
    emit form.findChild<QLineEdit*>(QStringLiteral("filePath"))->editingFinished();

    bool cancelled_after_no = true, visible_after_no = false, stopping_after_yes = false;
    QList<Message_box_seam::Shown> boxes;
    Table_view failed;
    Modal_script script;
    script.on("ProcessDialog", [&](QWidget* w) {
        auto* d = static_cast<ProcessDialog*>(w);
        // A "no" is queued before close, which asks the abort question: the engine must not be
        // cancelled and the dialog must stay open.
        Message_box_seam::push_yes(false);
        d->close();
        cancelled_after_no = d->engine().is_cancelled();
        visible_after_no = d->isVisible();
        Message_box_seam::push_yes(true);
        // The second question, by Escape, gets a "yes" and the dialog starts stopping.
        QTest::keyClick(d, Qt::Key_Escape);
        stopping_after_yes = d->isStopping();
        boxes = Message_box_seam::take_shown();
    });
    QString heading;
    bool about_shown = true;
    script.on("ActionCompleteDialog", [&](QWidget* w) {
        heading = child<QLabel>(w, "headerLabel")->text();
        about_shown = child<QLabel>(w, "aboutLabel")->isVisibleTo(w);
        child<QPushButton>(w, "showFaliedDevices")->click();
        close_dialog(w);
    });
    script.on("FailedDevicesDialog", [&](QWidget* w) {
        failed = read_table(w);
        close_dialog(w);
    });
    form.findChild<QPushButton*>(QStringLiteral("sendFileButton"))->click();

    // A cancelled upload does not say "the operation on the devices has finished" under its heading.
    QCOMPARE(heading, QStringLiteral("Рассылка прервана: обработано 0 из 4 устройств"));
    QVERIFY(!about_shown);
    QVERIFY(!cancelled_after_no);
    QVERIFY(visible_after_no);
    QVERIFY(stopping_after_yes);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text,
             QStringLiteral("Если закачка будет прервана, на всех устройствах, закачка на которые "
                            "не была завершена к моменту нажатия кнопки «Да», останется старая "
                            "прошивка.\n\nВы уверены, что хотите прервать закачку?"));
    QCOMPARE(boxes[0].buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    // Without a device file name typed, the firmware role keeps its default name.
    QCOMPARE(config->devfname_text(), QByteArray("FIRMWARE"));
    // The queued devices were never touched and say so.
    QVERIFY(failed.rows.size() >= 3);
    for (const QStringList& row : failed.rows)
        if (row[1] != QStringLiteral("000000000000001"))
            QCOMPARE(row[3], QStringLiteral("Работа с устройством отменена пользователем."));
    // The last queued device was never contacted, and the cancel caused no protocol violation in
    // the simulator.
    QCOMPARE(sim->device(0, 4).attempts, 0u);
    QCOMPARE(sim->violation_count(), 0ull);
}

void Tst_actions::abort_pressed_twice_cancels_once() {
    // The 300 ms delay on the command keeps the dialog open while the button is clicked.
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234","delay_ms":{"command":300}}]}]})");
    fill({1, 2});
    ActionsForm form(*config);
    int stops = -1;
    QString abort_text, abort_tooltip;
    Modal_script script;
    script.on("ProcessDialog", [&](QWidget* w) {
        auto* d = static_cast<ProcessDialog*>(w);
        QSignalSpy spy(d, &ProcessDialog::stop_engine);
        // Only one "yes" is queued: the second click must neither ask again nor stop the engine a
        // second time, so stop_engine fires once.
        Message_box_seam::push_yes(true);
        abort_text = d->abortButton()->text();
        abort_tooltip = d->abortButton()->toolTip();
        d->abortButton()->click();
        d->abortButton()->click();
        d->close();
        stops = spy.count();
    });
    script.on("ActionCompleteDialog", close_dialog);
    // Starts a command campaign, whose abort question differs from an upload's.
    form.findChild<QPushButton*>(QStringLiteral("gnssColdButton"))->click();
    QCOMPARE(stops, 1);
    // A command campaign asks before it stops, as an upload does; once.
    QCOMPARE(
        Message_box_seam::take_texts(),
        QStringList(QStringLiteral(
            "Если передача команд будет прервана, устройства, на которые команда ещё не передана к моменту "
            "нажатия кнопки «Да», останутся нетронутыми; те, на которые она передана, выполнят её.\n\n"
            "Вы уверены, что хотите прервать передачу команд?")));
    QCOMPARE(abort_text, QStringLiteral("Прервать передачу команд"));
    QVERIFY(abort_tooltip.startsWith(QStringLiteral("Если вы нажмёте эту кнопку, передача устройствам")));
}

// The run ends while the abort question is still open: the question goes away with
// the run instead of staying on screen after the result.
void Tst_actions::abort_question_closed_when_run_ends() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234","delay_ms":{"file":300}}]}]})");
    fill({1, 2});
    write_bytes(cwd->file(QStringLiteral("fw.vbf")), QByteArray(100, 'x'));
    ActionsForm form(*config);
    form.findChild<QLineEdit*>(QStringLiteral("filePath"))->setText(cwd->file(QStringLiteral("fw.vbf")));
    emit form.findChild<QLineEdit*>(QStringLiteral("filePath"))->editingFinished();
    // With recording stopped a real QMessageBox appears, which the script catches by its class
    // name.
    Message_box_seam::stop_recording(); // a real question box, left unanswered

    QPointer<QMessageBox> question;
    bool asked = false, question_open_at_result = true, stopping = true;
    QString about;
    Modal_script script;
    script.on("ProcessDialog", [&](QWidget* w) {
        auto* d = static_cast<ProcessDialog*>(w);
        // Closing asks the question in a nested modal loop; it stays unanswered, so the dialog is
        // not stopping while the run finishes on its own.
        d->close();
        stopping = d->isStopping();
    });
    script.on("QMessageBox", [&](QWidget* w) {
        question = static_cast<QMessageBox*>(w);
        asked = true;
    });
    script.on("ActionCompleteDialog", [&](QWidget* w) {
        // The QPointer is null once the box has been deleted, which also counts as closed.
        question_open_at_result = question && question->isVisible();
        if (question_open_at_result)
            question->close(); // as "Нет", so that the run can unwind
        about = child<QLabel>(w, "aboutLabel")->text();
        close_dialog(w);
    });
    form.findChild<QPushButton*>(QStringLiteral("sendFileButton"))->click();

    QVERIFY(asked);
    QVERIFY(!question_open_at_result);
    QVERIFY(!stopping);
    QCOMPARE(about, QStringLiteral("Рассылка на устройства завершена."));
    // Device 2 was reached once: the unanswered question did not halt the run.
    QCOMPARE(sim->device(0, 2).attempts, 1u);
}

// A scheduled upload: while a device waits for the next pass the bar stays short of the end
// and the figures say so; Escape during the wait asks the abort question like the button;
// the cancelled run's heading says how many devices were done.
void Tst_actions::scheduled_run_live_figures() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                        {"imei":2,"pin":"1234","link":2}]}]})");
    fill({1, 2, 3});
    // The upload action is driven directly with a 100-byte buffer, without the form.
    Upload_buffer upload;
    upload.set(QByteArray(100, 'x'));
    Action_upload_firmware action(upload);
    QString heading_at_result, result_heading, result_counts;
    Modal_script script;
    script.on("ActionCompleteDialog", [&](QWidget* w) {
        heading_at_result = w->parentWidget()->findChild<QLabel*>(QStringLiteral("header"))->text();
        result_heading = child<QLabel>(w, "headerLabel")->text();
        result_counts = child<QLabel>(w, "countsLabel")->text();
        close_dialog(w);
    });
    // Runs with 3600 and 1, so after the pass the countdown to the next one starts just under an
    // hour, at "00:59:".
    ProcessDialog d(*config, action, {3600, 1});
    d.show();
    auto* bar = d.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* to_retry = d.findChild<QLabel*>(QStringLiteral("deviceToRetry"));
    // Waits until the engine has scheduled the next pass for the device that failed to link.
    QTRY_VERIFY(d.engine().next_try().has_value());
    // The figures come by queued signals: the pass may have ended before the dialog has seen
    // its last ones.
    QTRY_COMPARE(d.findChild<QLabel*>(QStringLiteral("deviceSuccess"))->text(), QStringLiteral("2"));
    QTRY_COMPARE(to_retry->text(), QStringLiteral("1"));
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("deviceFailed"))->text(), QStringLiteral("0"));
    QCOMPARE(bar->maximum(), 3);
    // The bar stands at 2 of 3: the waiting device is not counted as processed.
    QCOMPARE(bar->value(), 2);
    QCOMPARE(d.findChild<QGroupBox*>(QStringLiteral("resultsGroup"))->title(),
             QStringLiteral("Ход рассылки"));
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("header"))->text(), QStringLiteral("Идет рассылка"));
    QTRY_VERIFY(
        d.findChild<QLabel*>(QStringLiteral("nextTryTimer"))->text().startsWith(QStringLiteral("00:59:")));

    // "No" keeps the run going: the dialog stays visible and the bar keeps its value.
    Message_box_seam::push_yes(false);
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isStopping());
    QVERIFY(d.isVisible());
    const auto asked = Message_box_seam::take_shown();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, action.cancel_question->first.text());
    QCOMPARE(bar->value(), 2);

    Message_box_seam::push_yes(true);
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(d.isStopping());
    QTRY_VERIFY(!d.isVisible());
    // Only the devices that succeeded count as done: the one that waited was never done.
    QCOMPARE(heading_at_result, QStringLiteral("Рассылка прервана: обработано 2 из 3 устройств"));
    QCOMPARE(result_heading, heading_at_result);
    QCOMPARE(result_counts, QStringLiteral("Успешно: 2, отказ устройства: 0, нет связи: 1, не начато: 0"));
    // No attempt follows the cancel: the waiting device has failed, and the bar is at its end.
    QCOMPARE(to_retry->text(), QStringLiteral("0"));
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("deviceFailed"))->text(), QStringLiteral("1"));
    // After the cancel the waiting device counts as failed and the bar reaches 3 of 3.
    QCOMPARE(bar->value(), 3);
}

// An information collection is headed as one, not as a sending of commands.
void Tst_actions::collection_captions() {
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":1,"pin":"1234"}]}]})");
    fill({1});
    // {0, 0} runs without a schedule.
    Action_gather action(config->request_info);
    QString title, header, group, final_header;
    Modal_script script;
    script.on("CollectedInfoDialog", [&](QWidget* w) {
        final_header = w->parentWidget()->findChild<QLabel*>(QStringLiteral("header"))->text();
        close_dialog(w);
    });
    ProcessDialog d(*config, action, {0, 0});
    // Captions are read before exec, while the run is labelled as in progress; the final header is
    // read in the result handler from the parent progress dialog.
    title = d.windowTitle();
    header = d.findChild<QLabel*>(QStringLiteral("header"))->text();
    group = d.findChild<QGroupBox*>(QStringLiteral("resultsGroup"))->title();
    d.exec();
    QCOMPARE(title, QStringLiteral("Сбор информации"));
    QCOMPARE(header, QStringLiteral("Идет сбор информации"));
    QCOMPARE(group, QStringLiteral("Ход сбора информации"));
    QCOMPARE(final_header, QStringLiteral("Сбор информации завершён"));
}

void Tst_actions::confirmation_before_device_check() {
    // With no devices, the confirmation must still come before the check that finds none.
    ActionsForm form(*config); // no device
    // The "yes" answers the confirmation; the error box about the empty configuration follows as
    // the second shown box.
    Message_box_seam::push_yes(true);
    form.findChild<QPushButton*>(QStringLiteral("clearBBButton"))->click();
    auto shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Вы уверены, что хотите очистить «чёрные ящики»")));
    QCOMPARE(shown[1].icon, QMessageBox::Critical);
    QCOMPARE(shown[1].text, QStringLiteral("В текущей конфигурации нет ни одного устройства!"));

    // Answering "no" ends there, before any device check, so a single box is shown.
    Message_box_seam::push_yes(false); // "Нет": nothing else
    form.findChild<QPushButton*>(QStringLiteral("toFactoryButton"))->click();
    shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Вы уверены, что хотите сбросить конфигурацию")));
}

void Tst_actions::schedule_rules() {
    ActionsForm form(*config);
    auto* group = form.findChild<QGroupBox*>(QStringLiteral("scheduleGroupBox"));
    auto* period = form.findChild<QSpinBox*>(QStringLiteral("retryPeriod"));
    auto* units = form.findChild<QComboBox*>(QStringLiteral("retryUnits"));
    auto* count = form.findChild<QSpinBox*>(QStringLiteral("retryCount"));
    auto* info = form.findChild<QLabel*>(QStringLiteral("trAdditionaInfoLabel"));
    QVERIFY(!group->isChecked());
    // Hours are the default unit, and an unchecked group gives zeros whatever the spin boxes hold.
    QCOMPARE(units->currentData().toInt(), 1);
    QCOMPARE(form.retryPeriodSeconds(), 0);
    QCOMPARE(form.triesPerPeriod(), 0);

    group->setChecked(true);
    period->setValue(2);
    count->setValue(3);
    // Two hours give 2 * 3600 = 7200 seconds.
    QCOMPARE(form.retryPeriodSeconds(), 2 * 3600);
    QCOMPARE(form.triesPerPeriod(), 3);
    QVERIFY(!info->isHidden());

    // Switching to minutes makes 2 mean 120 seconds, forces one attempt, disables the count box
    // and hides the extra information.
    units->setCurrentIndex(units->findData(0)); // minutes: one attempt, box disabled
    QCOMPARE(form.retryPeriodSeconds(), 120);
    QCOMPARE(form.triesPerPeriod(), 1);
    QCOMPARE(count->value(), 1);
    QVERIFY(!count->isEnabled());
    QVERIFY(info->isHidden());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("triesLabel"))->text(), QStringLiteral("попытку"));

    // Back to hours, the count stays at the forced 1 instead of returning to 3.
    units->setCurrentIndex(units->findData(1));
    QVERIFY(count->isEnabled());
    QCOMPARE(count->value(), 1);
    QCOMPARE(form.triesPerPeriod(), 1);

    group->setChecked(false);
    QCOMPARE(form.retryPeriodSeconds(), 0);
    QCOMPARE(form.triesPerPeriod(), 0);
}

void Tst_actions::form_schedule_reaches_the_engine_data() {
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<int>("unit"); // item data of retryUnits: 0 minutes, 1 hours
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("period_ms");
    QTest::addColumn<int>("tries");
    // Unscheduled, the engine gets 0 and 0 even though the fields hold 2 and 3.
    QTest::newRow("no schedule") << false << 1 << 2 << 3 << qint64(0) << 0;
    // 5 minutes give 5 * 60000 = 300000 ms.
    QTest::newRow("every 5 minutes") << true << 0 << 5 << 1 << qint64(300000) << 1;
    // 2 hours give 2 * 3600000 = 7200000 ms, with 3 tries per period.
    QTest::newRow("every 2 hours, 3 attempts") << true << 1 << 2 << 3 << qint64(7200000) << 3;
}

// What the form's schedule fields say is what the engine of the run gets, the same as
// --retry-minutes / --retry-hours --attempts give on the command line.
void Tst_actions::form_schedule_reaches_the_engine() {
    QFETCH(bool, scheduled);
    QFETCH(int, unit);
    QFETCH(int, period);
    QFETCH(int, count);
    QFETCH(qint64, period_ms);
    QFETCH(int, tries);
    start_sim(R"({"servers":[{"devices":[{"first":1,"count":2,"pin":"1234"}]}]})");
    fill({1, 2});
    ActionsForm form(*config);
    form.findChild<QGroupBox*>(QStringLiteral("scheduleGroupBox"))->setChecked(scheduled);
    auto* units = form.findChild<QComboBox*>(QStringLiteral("retryUnits"));
    // The unit is set before the count, since switching to minutes resets the count to 1.
    units->setCurrentIndex(units->findData(unit));
    form.findChild<QSpinBox*>(QStringLiteral("retryPeriod"))->setValue(period);
    form.findChild<QSpinBox*>(QStringLiteral("retryCount"))->setValue(count);
    qint64 engine_period_ms = -1;
    int engine_tries = -1;
    Modal_script script;
    script.on("ActionCompleteDialog", [&](QWidget* w) {
        // The progress dialog is still behind the results.
        if (auto* progress = qobject_cast<ProcessDialog*>(w->parentWidget())) {
            engine_period_ms = progress->engine().retry_period_ms();
            engine_tries = progress->engine().tries();
        }
        close_dialog(w);
    });
    form.findChild<QPushButton*>(QStringLiteral("gnssColdButton"))->click();
    QCOMPARE(engine_period_ms, period_ms);
    QCOMPARE(engine_tries, tries);
    // Device 1 executes the command once, whatever the schedule.
    QCOMPARE(sim->device(0, 1).executed, 1u);
}

void Tst_actions::plural_forms_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("attempts");
    // The rows cover 1, 2 to 4, 5 to 20 including 11, and 21, 22 and 60; attempts is left empty
    // from 11 on, and plural_forms then skips the count box.
    QTest::newRow("1") << 1 << "час"
                       << "минута"
                       << "попытку";
    QTest::newRow("2") << 2 << "часа"
                       << "минуты"
                       << "попытки";
    QTest::newRow("3") << 3 << "часа"
                       << "минуты"
                       << "попытки";
    QTest::newRow("5") << 5 << "часов"
                       << "минут"
                       << "попыток";
    QTest::newRow("10") << 10 << "часов"
                        << "минут"
                        << "попыток";
    QTest::newRow("11") << 11 << "часов"
                        << "минут"
                        << "";
    QTest::newRow("21") << 21 << "час"
                        << "минута"
                        << "";
    QTest::newRow("22") << 22 << "часа"
                        << "минуты"
                        << "";
    QTest::newRow("60") << 60 << "часов"
                        << "минут"
                        << "";
}

void Tst_actions::plural_forms() {
    QFETCH(int, n);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, attempts);
    ActionsForm form(*config);
    auto* units = form.findChild<QComboBox*>(QStringLiteral("retryUnits"));
    form.findChild<QSpinBox*>(QStringLiteral("retryPeriod"))->setValue(n);
    // The unit names follow the number in the period box.
    QCOMPARE(units->itemText(units->findData(1)), hours);
    QCOMPARE(units->itemText(units->findData(0)), minutes);
    if (!attempts.isEmpty()) {
        form.findChild<QSpinBox*>(QStringLiteral("retryCount"))->setValue(n);
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("triesLabel"))->text(), attempts);
    }
    // The rule beyond the spin boxes' ranges.
    QCOMPARE(ActionsForm::plural_form(111), 2);
    QCOMPARE(ActionsForm::plural_form(101), 0);
    QCOMPARE(ActionsForm::plural_form(0), 2);
    QCOMPARE(ActionsForm::plural_form(-1), 2);
}

void Tst_actions::device_file_name_validation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Не указано значение параметра «Имя файла на устройстве».";
    // Eleven letters, one over the limit of 10.
    QTest::newRow("too long") << "ABCDEFGHIJK"
                              << "значение параметра «Имя файла на устройстве» слишком длинное - должно быть "
                                 "не длиннее 10 символов.";
    QTest::newRow("cyrillic")
        << "ФАЙЛ"
        << "неправильное значение параметра «Имя файла на устройстве». Этот параметр должен состоять только "
           "из "
           "символов printable ASCII (латинские буквы, цифры, пробелы, а также следующие символы: "
           "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~).";
    // Nine characters, spaces and dots allowed.
    QTest::newRow("ok") << "MY FILE.1"
                        << "";
}

void Tst_actions::device_file_name_validation() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    fill({1});
    ActionsForm form(*config);
    const QString missing = cwd->file(QStringLiteral("missing.bin"));
    // Role index 2 shows the device file name field; index 1 hides it.
    form.findChild<QComboBox*>(QStringLiteral("fileRoleCombo"))->setCurrentIndex(2);
    QVERIFY(!form.findChild<QLineEdit*>(QStringLiteral("fileName"))->isHidden());
    form.findChild<QLineEdit*>(QStringLiteral("fileName"))->setText(name);
    // The missing file makes a valid name reach the file check and fail there; an invalid name
    // stops earlier with its own message. Either way exactly one box is shown.
    form.findChild<QLineEdit*>(QStringLiteral("filePath"))->setText(missing);
    emit form.findChild<QLineEdit*>(QStringLiteral("filePath"))->editingFinished();
    form.findChild<QPushButton*>(QStringLiteral("sendFileButton"))->click();
    // A valid name goes on to reading the file, which is missing here.
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList{message.isEmpty() ? QStringLiteral("Не найден файл «%1».").arg(missing) : message});
    if (message.isEmpty())
        QCOMPARE(config->devfname_text(), name.toLatin1());
}

void Tst_actions::send_without_path_asks_for_file() {
    fill({1});
    ActionsForm form(*config);
    form.findChild<QComboBox*>(QStringLiteral("fileRoleCombo"))->setCurrentIndex(1);
    QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("fileName"))->isHidden());
    // No file name is queued, so the file dialog returns as cancelled: no box, and the default
    // device file name for this role is kept.
    form.findChild<QPushButton*>(QStringLiteral("sendFileButton"))->click(); // dialog cancelled
    QCOMPARE(File_dialog_seam::take_titles(), QStringList{QStringLiteral("Какой файл настроек закачивать?")});
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    QCOMPARE(config->devfname_text(), QByteArray("SETTINGS"));

    // With a name queued, the choose button writes it into the path field.
    File_dialog_seam::push_file_name(cwd->file(QStringLiteral("s.vsf")));
    form.findChild<QPushButton*>(QStringLiteral("chooseFile"))->click();
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("filePath"))->text(),
             cwd->file(QStringLiteral("s.vsf")));
}

void Tst_actions::csv_export_of_visible_rows() {
    // The port is set by hand: no simulator runs here, and nothing connects.
    port = 7000;
    Server s2;
    // The comma in the address forces quotes around that field in the CSV.
    s2.address = QStringLiteral("b,host");
    s2.port = 7001;
    fill({3, 1});
    config->add_server(s2);
    Device d;
    d.imei = 2;
    d.server = 1;
    // Quotes are doubled and the newline is kept inside a quoted field.
    d.notes = QStringLiteral("say \"hi\"\nbye");
    config->add_device(d);
    for (Device& dev : config->devices())
        dev.error = QStringLiteral("ошибка %1").arg(dev.imei);

    FailedDevicesDialog dialog(*config);
    // Sorted by IMEI, highest first, the export lists 3, 2 and then 1.
    dialog.table().sortByColumn(1, Qt::DescendingOrder); // by IMEI, highest first
    // The uppercase filter matches only "ошибка 1"; it is cleared again so all three rows are
    // exported.
    child<QLineEdit>(&dialog, "filterEdit")->setText(QStringLiteral("ОШИБКА 1"));
    QCOMPARE(dialog.table().visible_rows().size(), size_t(1));
    child<QLineEdit>(&dialog, "filterEdit")->clear();

    const QString file = cwd->file(QStringLiteral("t.csv"));
    File_dialog_seam::push_file_name(file);
    child<QPushButton>(&dialog, "saveCsv")->click();
    QCOMPARE(File_dialog_seam::take_titles(), QStringList{QStringLiteral("В какой файл записать таблицу?")});
    // The file starts with a UTF-8 byte order mark and ends each row with CRLF.
    QCOMPARE(read_bytes(file),
             QByteArray("\xEF\xBB\xBF"
                        "Адрес,Порт,IMEI,Комментарий,Сообщение об ошибке\r\n"
                        "127.0.0.1,7000,000000000000003,машина 3,ошибка 3\r\n"
                        "\"b,host\",7001,000000000000002,\"say \"\"hi\"\"\nbye\",ошибка 2\r\n"
                        "127.0.0.1,7000,000000000000001,машина 1,ошибка 1\r\n"));
}

// A table saved onto a character device is written to it, never renamed over it (as root a
// rename over /dev/null succeeds); a device that refuses the bytes is told.
void Tst_actions::csv_saved_onto_a_device_keeps_it() {
    const QString null_node = cwd->file(QStringLiteral("null"));
    const QString full_node = cwd->file(QStringLiteral("full"));
    // The nodes carry the device numbers of the kernel's null and full devices; making them needs
    // root, otherwise the test is skipped.
    if (::mknod(QFile::encodeName(null_node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(QFile::encodeName(full_node).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("making device nodes needs root");
    port = 7000;
    fill({1, 2});
    FailedDevicesDialog dialog(*config);
    File_dialog_seam::push_file_name(null_node);
    child<QPushButton>(&dialog, "saveCsv")->click();
    // The null device takes the bytes, so no box is shown.
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    File_dialog_seam::push_file_name(full_node);
    // The full device refuses the write, and exactly one box tells which file failed.
    child<QPushButton>(&dialog, "saveCsv")->click();
    const QStringList told = Message_box_seam::take_texts();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("Не удалось записать файл «%1»: ").arg(full_node)),
             qPrintable(told[0]));
    // Both nodes are still character devices: the table was written into them, not renamed over
    // them.
    for (const QString& node : {null_node, full_node}) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &st), 0);
        QVERIFY2(S_ISCHR(st.st_mode), qPrintable(node));
    }
}

void Tst_actions::sensor_rows() {
    Param_list current;
    reset_to_default(current);
    CustomParamsDialog dialog(current);
    QCOMPARE(dialog.rows().size(), 4);
    // The defaults give four rows, and each type box offers 14 types.
    QCOMPARE(dialog.rows()[0].widget->typeCombo->count(), 14);
    QCOMPARE(dialog.rows()[0].widget->type(), uint8_t(type_uint8));
    QCOMPARE(dialog.rows()[1].widget->typeCombo->currentText(), QStringLiteral("STRING"));
    // A long name shows its beginning, not its tail.
    QCOMPARE(dialog.rows()[3].widget->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->cursorPosition(), 0);
    // Removing row 2 renumbers the rows that follow it.
    dialog.rows()[1].remove->click();
    QCOMPARE(dialog.rows().size(), 3);
    QCOMPARE(dialog.rows()[1].number->text(), QStringLiteral("2:"));
    QCOMPARE(dialog.rows()[2].number->text(), QStringLiteral("3:"));
    CustomParamWidget* added = dialog.addRow();
    QCOMPARE(dialog.rows()[3].number->text(), QStringLiteral("4:"));
    QCOMPARE(added->typeCombo->currentText(), QStringLiteral("UINT8"));
    // Id 1, subid 0 is stored as a DevTypeParam whose type stays UINT8 although STRING was chosen.
    added->set(QStringLiteral("Тип"), 1, 0, type_string); // id 1, subid 0: the device type

    const Param_list list = dialog.params();
    QCOMPARE(int(list.size()), 4);
    // After the removal, list[1] is the former third row.
    QCOMPARE(list[1]->name, current[2]->name);
    QVERIFY(dynamic_cast<DevTypeParam*>(list[3].get()));
    QCOMPARE(list[3]->type, uint8_t(type_uint8));
}

void Tst_actions::clocks() {
    // 65000 ms is 1:05; 7999 ms is cut down to 0:07; 75 minutes stay in minutes, with no hours
    // field.
    QCOMPARE(ProcessDialog::elapsed_text(65000), QStringLiteral("1:05"));
    QCOMPARE(ProcessDialog::elapsed_text(7999), QStringLiteral("0:07"));
    QCOMPARE(ProcessDialog::elapsed_text(75 * 60000), QStringLiteral("75:00"));
    // 3 h and 61 s show as 03:01:01; negative times show as zero.
    QCOMPARE(ProcessDialog::countdown_text(3 * 3600000 + 61000), QStringLiteral("03:01:01"));
    QCOMPARE(ProcessDialog::countdown_text(-5), QStringLiteral("00:00:00"));
    // Beyond a day the hours go on: the schedule waits up to 60 hours.
    QCOMPARE(ProcessDialog::countdown_text(86399999), QStringLiteral("23:59:59"));
    QCOMPARE(ProcessDialog::countdown_text(86400000), QStringLiteral("24:00:00"));
    QCOMPARE(ProcessDialog::countdown_text(60 * 3600000LL), QStringLiteral("60:00:00"));
    // 36 h 59 min 1.5 s shows as 36:59:01, the half second dropped.
    QCOMPARE(ProcessDialog::countdown_text(36 * 3600000LL + 59 * 60000 + 1500), QStringLiteral("36:59:01"));
}

void Tst_actions::destructive_buttons_look_it() {
    Config config;
    ActionsForm form(config);
    for (const char* name : {"clearBBButton", "toFactoryButton"})
        QCOMPARE(form.findChild<QPushButton*>(QLatin1String(name))->palette().color(QPalette::ButtonText),
                 destructive_text_colour);
    const auto* reboot = form.findChild<QPushButton*>(QStringLiteral("rebootButton"));
    QVERIFY(reboot);
    QVERIFY(reboot->palette().color(QPalette::ButtonText) != destructive_text_colour);
    // Each carries its own drawing with the warning sign; an ordinary command has no sign.
    for (const char* name : {"clearBBButton", "toFactoryButton"})
        QVERIFY2(warning_pixels(form.findChild<QPushButton*>(QLatin1String(name))->icon()) > 10, name);
    QCOMPARE(warning_pixels(reboot->icon()), 0);
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("clearBBButton"))->text(),
             QStringLiteral("Очистка черных ящиков"));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("toFactoryButton"))->text(),
             QStringLiteral("Сброс к заводским настройкам"));
}

void Tst_actions::sensor_dialog_shows_whole_texts() {
    Param_list current;
    reset_to_default(current);
    // A long name with id 20 and the 64-bit type, shown as "64BIT RAW".
    append(current, std::make_unique<Param>(
                        QStringLiteral("Напряжение бортовой сети под нагрузкой, измеренное контроллером"), 20,
                        0, type_64bit));
    CustomParamsDialog dialog(current);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // What a field of its own would need for the widest type name and the largest number.
    QComboBox widest_type;
    widest_type.addItem(QStringLiteral("64BIT RAW"));
    QSpinBox largest;
    largest.setRange(0, 65535);
    for (const CustomParamsDialog::Row& row : dialog.rows()) {
        QLineEdit* name = row.widget->nameEdit;
        // With the cursor at the end, the beginning is still in sight: the name is not scrolled.
        name->setCursorPosition(name->text().size());
        // Position 0 at the left edge, with the cursor at the end, means the whole name fits
        // without scrolling.
        QCOMPARE(name->cursorPositionAt(QPoint(4, name->height() / 2)), 0);
        QVERIFY(row.widget->typeCombo->width() >= widest_type.sizeHint().width());
        QVERIFY(row.widget->idSpin->width() >= largest.sizeHint().width());
        QVERIFY(row.widget->subidSpin->width() >= largest.sizeHint().width());
    }
    QCOMPARE(dialog.rows().last().widget->typeCombo->currentText(), QStringLiteral("64BIT RAW"));
}

void Tst_actions::result_dialog_fits_its_columns_data() {
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("fits");
    QTest::newRow("one sensor") << 1 << true;
    // 40 sensors are more columns than a screen can show.
    QTest::newRow("more sensors than the screen holds") << 40 << false;
}

// The collected information opens wide enough to show every column whole, as far as
// the screen allows.
void Tst_actions::result_dialog_fits_its_columns() {
    QFETCH(int, sensors);
    QFETCH(bool, fits);
    Config answered;
    fill_results(answered, 3, sensors);
    Param_list params;
    for (int k = 0; k < sensors; ++k)
        append(params, std::make_unique<Param>(QStringLiteral("Датчик %1").arg(k + 1), uint16_t(10 + k), 0,
                                               type_uint8));
    CollectedInfoDialog dialog(answered, params);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize screen = dialog.screen()->availableGeometry().size();
    // The dialog never exceeds the available screen area.
    QVERIFY(dialog.width() <= screen.width() && dialog.height() <= screen.height());
    const Table_devices& table = dialog.table();
    // All columns fit exactly when the header is no longer than the viewport; when they do not,
    // the dialog takes the full screen width.
    QCOMPARE(table.horizontalHeader()->length() <= table.viewport()->width(), fits);
    if (fits)
        QCOMPARE(table.horizontalScrollBar()->maximum(), 0);
    else
        QCOMPARE(dialog.width(), screen.width());
}

void Tst_actions::result_dialog_keeps_the_users_size() {
    Config failed;
    fill_results(failed, 3, 0);
    QSize left;
    {
        FailedDevicesDialog dialog(failed);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The error cut by its column shows whole in the tooltip; a short one needs none.
        const Table_devices& table = dialog.table();
        // The error is the last column.
        const int error = table.model()->columnCount() - 1;
        for (int row = 0; row < table.model()->rowCount(); ++row) {
            const QModelIndex cell = table.model()->index(row, error);
            // device_at maps a displayed cell back to its device in the configuration, since the
            // view may reorder rows.
            const QString& text = failed.devices()[size_t(table.device_at(cell))].error;
            // Only device 1's long error is clipped and gets a tooltip; the short ones get an
            // empty one.
            QCOMPARE(table.clipped_cell_tooltip(cell), text == failed.devices()[0].error ? text : QString());
        }
        dialog.reject();
    }
    // Closed at the size it opened with: nothing to remember.
    QVERIFY(!Temp_settings::open().contains(QStringLiteral("dialogs/FailedDevicesDialog/size")));
    {
        FailedDevicesDialog dialog(failed);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The size shrunk by 60 by 40 is stored on reject, and the next dialog opens at it.
        left = dialog.size() - QSize(60, 40);
        dialog.resize(left);
        dialog.reject();
    }
    FailedDevicesDialog again(failed);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), left);
}

// Above the failed devices, their failures by class and reason with counts, overall and per
// server; clicking a line keeps only its devices in the table, clicking it again shows all.
void Tst_actions::failure_breakdown_filters_the_table() {
    std::vector<Server> servers(2);
    servers[0].address = QStringLiteral("north");
    servers[0].port = 1;
    servers[1].address = QStringLiteral("south");
    servers[1].port = 2;
    struct Row {
        quint64 imei;
        uint16_t server;
        Outcome what;
        const char* text;
    };
    // Server 0 has one file refusal and one device not reached; server 1 has two file refusals,
    // one wrong PIN and one not reached. That gives 4 refusals (3 file, 1 PIN) and 2 not reached
    // overall.
    const Row rows[] = {{1, 0, Outcome::refused, "Файл отвергнут."},
                        {2, 0, Outcome::not_reached, "Нет связи между устройством и сервером."},
                        {3, 1, Outcome::refused, "Файл отвергнут."},
                        {4, 1, Outcome::refused, "Неверный PIN."},
                        {5, 1, Outcome::not_reached, "Нет связи между устройством и сервером."},
                        {6, 1, Outcome::refused, "Файл отвергнут."}};
    std::vector<Device> devices;
    for (const Row& r : rows) {
        Device d;
        d.imei = r.imei;
        d.server = r.server;
        d.outcome = r.what;
        d.error = QString::fromUtf8(r.text);
        devices.push_back(d);
    }
    // install replaces the configuration's servers and devices at once.
    config->install(std::move(servers), std::move(devices));
    FailedDevicesDialog dialog(*config);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* tree = child<QTreeWidget>(&dialog, "breakdownTree");
    QVERIFY(tree);
    // Every line as "indent text | count".
    QStringList lines;
    // Writes each line with two spaces of indent per level, parent before children.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0) + QStringLiteral(" | ") + item->text(1);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("отказ устройства | 4"),
                        QStringLiteral("  Файл отвергнут. | 3"),
                        QStringLiteral("  Неверный PIN. | 1"),
                        QStringLiteral("нет связи | 2"),
                        QStringLiteral("  Нет связи между устройством и сервером. | 2"),
                        QStringLiteral("Сервер 1 (north:1) | 2"),
                        QStringLiteral("  отказ устройства | 1"),
                        QStringLiteral("    Файл отвергнут. | 1"),
                        QStringLiteral("  нет связи | 1"),
                        QStringLiteral("    Нет связи между устройством и сервером. | 1"),
                        QStringLiteral("Сервер 2 (south:2) | 4"),
                        QStringLiteral("  отказ устройства | 3"),
                        QStringLiteral("    Файл отвергнут. | 2"),
                        QStringLiteral("    Неверный PIN. | 1"),
                        QStringLiteral("  нет связи | 1"),
                        QStringLiteral("    Нет связи между устройством и сервером. | 1"),
                    }));

    auto imeis = [&] {
        QStringList out;
        for (const QStringList& row : read_table(&dialog).rows)
            out << row[1].right(1);
        return out;
    };
    auto click = [&](QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        // Scrolled into view first, so the item's rectangle is valid before clicking its centre.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    };
    QTreeWidgetItem* refused_file = tree->topLevelItem(0)->child(0);
    click(refused_file);
    QCOMPARE(imeis(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("6")}));
    // A class line keeps every device of that class, across both servers.
    click(tree->topLevelItem(1)); // the class: every device not reached
    QCOMPARE(imeis(), (QStringList{QStringLiteral("2"), QStringLiteral("5")}));
    // Index 3 comes after the two class lines and server 1; it is expanded so its children have
    // rectangles.
    QTreeWidgetItem* south = tree->topLevelItem(3);
    south->setExpanded(true);
    // Server 2's file refusals are devices 3 and 6.
    click(south->child(0)->child(0)); // one reason of one server
    QCOMPARE(imeis(), (QStringList{QStringLiteral("3"), QStringLiteral("6")}));
    // Clicking the selected line again removes the reason filter.
    click(south->child(0)->child(0)); // again: every device
    QCOMPARE(imeis().size(), 6);
    // The text filter still works together with a reason.
    click(refused_file);
    child<QLineEdit>(&dialog, "filterEdit")->setText(QStringLiteral("000000000000006"));
    QCOMPARE(imeis(), QStringList{QStringLiteral("6")});
}

// QTEST_MAIN creates the QApplication that the widgets need, then runs every slot.
QTEST_MAIN(Tst_actions)
#include "tst_actions.moc"
