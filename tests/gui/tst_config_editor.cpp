/*
 * Drives the configuration editor's widgets through their buttons, dialogs and model calls, then
 * checks both the Config they leave behind and the texts they show. These widgets are the editor
 * form, the server and device dialogs, the server block and the devices table. A modal dialog is
 * answered by a callback queued with when_modal_shown before the call that opens it, and that
 * callback runs while the opening call is still blocked inside the modal. Question and message
 * boxes go through Message_box_seam: init starts recording every text, answers are queued with
 * push_yes or push_answer, and each check takes the texts gathered since the last take. The
 * device-dialog tests start the in-process simulator as the server whose device list the dialog
 * fetches.
 */
#include "app/err.h"
#include "config/config.h"
#include "protocol/enumerated.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/editconfigform.h"
#include "ui/editdevicedialog.h"
#include "ui/editserverdialog.h"
#include "ui/message_boxes.h"
#include "ui/serverblock.h"
#include "ui/serverslistwidget.h"
#include "ui/table_devices.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {
// Sets only the address, port and notes; every other Server field keeps its default, so two
// servers built here differ only in these three values.
Server server(const QString& address, uint16_t port, const QString& notes = QString()) {
    Server s;
    s.address = address;
    s.port = port;
    s.notes = notes;
    return s;
}

// Every device built here carries PIN "1234", so a test that needs another PIN or none has to type
// it in the dialog instead.
Device device(int server, uint64_t imei, const QString& notes = QString()) {
    Device d;
    d.server = uint16_t(server);
    d.imei = imei;
    d.set_pin("1234");
    d.notes = notes;
    return d;
}

// What a dialog showed after OK when it refused to close: the focused field,
// its selected text and the text of every line edit, kept for the user to mend.
struct Stayed_open {
    // Set only when the dialog was still visible after OK, which means its validation refused to
    // accept.
    bool open = false;
    // The objectName of the dialog's focus widget, left empty when no child has focus.
    QString focus;
    // Filled only when the focused widget is a QLineEdit; the tests use it to see that the faulty
    // text is selected, so typing replaces it.
    QString selected;
    // Keyed by each line edit's objectName; every edit is recorded, including the ones with no
    // fault, so a test can check what was kept for the user.
    QMap<QString, QString> fields;
};

// After OK: a dialog still open is noted and then cancelled.
void note_and_cancel(QWidget* w, Stayed_open* stayed) {
    // QDialog::accept hides the dialog, so a dialog still visible right after OK's click is one
    // that refused the input.
    if (!w->isVisible())
        return;
    // With a null record, the open dialog is only cancelled; the caller then has nothing to
    // inspect.
    if (stayed) {
        stayed->open = true;
        // focusWidget is the dialog's own focus child, so it names the field the dialog moved to
        // even when the test's window is not active.
        QWidget* focus = w->focusWidget();
        stayed->focus = focus ? focus->objectName() : QString();
        if (auto* edit = qobject_cast<QLineEdit*>(focus))
            stayed->selected = edit->selectedText();
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
            stayed->fields[edit->objectName()] = edit->text();
    }
    // Cancel ends the modal loop, so the action that opened the dialog (addNewServer, editServer
    // and so on) returns, and the test can go on to its checks.
    child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
}

// Fills the next modal server dialog and presses OK.
QTimer* answer_server_dialog(const QString& address, const QString& port, const QString& notes,
                             Stayed_open* stayed = nullptr) {
    // The values are captured by copy because the callback runs later, inside the modal opened by
    // the next call, after this function has returned.
    return when_modal_shown([=](QWidget* w) {
        // On failure QVERIFY returns from the lambda only, so the filling is skipped; QtTest still
        // records the failure for the running test.
        QVERIFY(qobject_cast<EditServerDialog*>(w));
        // The port first: an address typed as "host:port" fills it.
        child<QLineEdit>(w, "portedit")->setText(port);
        child<QLineEdit>(w, "ipEdit")->setText(address);
        child<QPlainTextEdit>(w, "aboutEdit")->setPlainText(notes);
        // OK runs the dialog's validation; an accepted dialog is hidden by then, and
        // note_and_cancel inspects and closes one that refused.
        child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        note_and_cancel(w, stayed);
    });
}

// The device counterpart: only the IMEI, PIN and comment are typed, so the server the dialog
// preselects is left as it is.
QTimer* answer_device_dialog(const QString& imei, const QString& pin, const QString& notes,
                             Stayed_open* stayed = nullptr) {
    return when_modal_shown([=](QWidget* w) {
        QVERIFY(qobject_cast<EditDeviceDialog*>(w));
        child<QLineEdit>(w, "imeiEdit")->setText(imei);
        child<QLineEdit>(w, "pinEdit")->setText(pin);
        child<QLineEdit>(w, "descrEdit")->setText(notes);
        // As with the server dialog, OK either accepts or keeps the dialog open on the faulty
        // field for note_and_cancel to record.
        child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        note_and_cancel(w, stayed);
    });
}

// A take: each check sees only the texts shown since the previous take, which is why a later exact
// comparison is not spoiled by earlier boxes.
QStringList box_texts() {
    return Message_box_seam::take_texts();
}
} // namespace

class Tst_config_editor : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function and every data row, so each row starts with an
    // empty record and no leftover answers.
    void init() { Message_box_seam::start_recording(); }
    void cleanup() { Message_box_seam::stop_recording(); }

    void servers_add_edit_remove();
    void server_dialog_fields_data();
    void server_dialog_fields();
    void server_dialog_refuses_authorisation_without_a_login();
    void server_menu_on_the_title_line();
    void devices_add_edit_remove();
    void device_limit();
    void many_selected_devices();
    void clipped_cells_have_tooltips();
    void filter_blocks_leaving_the_editor();
    void sort_is_numeric();
    void clipboard_text();
    void context_menu();
    void context_menu_is_about_the_clicked_row_data();
    void context_menu_is_about_the_clicked_row();
    void extra_columns();
    void filter_keeps_the_sort_order();
    void extra_sort_keys_by_value_data();
    void extra_sort_keys_by_value();
    void device_dialog_lists_the_server();
    void device_dialog_cuts_a_long_list();
    void adding_a_server_list_skips_duplicates();

private:
    Temp_cwd cwd;
};

void Tst_config_editor::servers_add_edit_remove() {
    Config config;
    EditConfigForm form(config);
    // Two spies, because an edit that changes nothing must leave configEdited alone while the form
    // may still report UI changes.
    QSignalSpy changed(&form, &EditConfigForm::uiChanged);
    QSignalSpy edited(&form, &EditConfigForm::configEdited);

    // The port field is left empty and the address is typed as "host:port"; the dialog splits it,
    // so the stored address is the host alone and the port becomes 7001.
    answer_server_dialog(QStringLiteral("relay.example.org:7001"), QString(), QStringLiteral("main"));
    // addNewServer blocks in the modal dialog until the queued callback has pressed OK, so the
    // checks below see the finished result.
    form.addNewServer();
    QCOMPARE(config.servers().size(), size_t(1));
    QCOMPARE(config.servers()[0].address, QStringLiteral("relay.example.org"));
    QCOMPARE(config.servers()[0].port, uint16_t(7001));
    QCOMPARE(config.servers()[0].notes, QStringLiteral("main"));
    QVERIFY(box_texts().isEmpty());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 1);
    // QTRY waits for the event loop to build the server's block; one titleLabel per server is
    // expected.
    QTRY_COMPARE(form.findChildren<QLabel*>(QStringLiteral("titleLabel")).size(), 1);

    // The same server again is a duplicate: the dialog stays, on the address.
    Stayed_open stayed;
    // Same address and the same port 7001 as the stored server: this is refused as a duplicate,
    // and nothing is added.
    answer_server_dialog(QStringLiteral("relay.example.org"), QStringLiteral("7001"), QString(), &stayed);
    form.addNewServer();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Сервер с адресом «relay.example.org» и номером порта 7001 "
                                        "уже есть в текущей конфигурации.")));
    QVERIFY(stayed.open);
    // Focus goes back to the address with its whole text selected, ready to be retyped.
    QCOMPARE(stayed.focus, QStringLiteral("ipEdit"));
    QCOMPARE(stayed.selected, QStringLiteral("relay.example.org"));
    QCOMPARE(config.servers().size(), size_t(1));
    QCOMPARE(edited.count(), 1);

    // A bad port keeps the dialog open with the address kept and the port selected.
    stayed = Stayed_open();
    // 70000 is above 65535, the largest value a uint16_t port can hold.
    answer_server_dialog(QStringLiteral("relay2.example.org"), QStringLiteral("70000"), QString(), &stayed);
    form.addNewServer();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Значение параметра «Порт» не должно превышать 65535.")));
    QVERIFY(stayed.open);
    QCOMPARE(stayed.focus, QStringLiteral("portedit"));
    QCOMPARE(stayed.selected, QStringLiteral("70000"));
    // The address the user typed is kept, so only the port needs mending.
    QCOMPARE(stayed.fields.value(QStringLiteral("ipEdit")), QStringLiteral("relay2.example.org"));
    QCOMPARE(config.servers().size(), size_t(1));

    // Editing without a change simply closes the dialog.
    stayed = Stayed_open();
    // The same address, port and notes as stored: the dialog closes without a box, and
    // configEdited stays at 1.
    answer_server_dialog(QStringLiteral("relay.example.org"), QStringLiteral("7001"), QStringLiteral("main"),
                         &stayed);
    form.editServer(0);
    QVERIFY(box_texts().isEmpty());
    QVERIFY(!stayed.open);
    QCOMPARE(edited.count(), 1);
    // Only the port changes, 7001 to 7002; this counts as an edit and brings configEdited to 2.
    answer_server_dialog(QStringLiteral("relay.example.org"), QStringLiteral("7002"), QStringLiteral("main"));
    form.editServer(0);
    QVERIFY(box_texts().isEmpty());
    QCOMPARE(config.servers()[0].port, uint16_t(7002));
    QCOMPARE(edited.count(), 2);

    // A server with devices goes with them, after one question naming their count;
    // the devices of later servers follow their server's new number.
    config.add_server(server(QStringLiteral("other"), 1));
    config.add_device(device(0, 1));
    config.add_device(device(0, 2));
    config.add_device(device(1, 3));
    // Answered "no": the question names server 0's two devices, and all three devices stay.
    Message_box_seam::push_yes(false);
    form.removeServer(0);
    QCOMPARE(box_texts(), QStringList(QStringLiteral("Через сервер №1 с адресом «relay.example.org:7002» в "
                                                     "текущей конфигурации подключены устройства (всего: "
                                                     "2). Удалить сервер вместе с ними?")));
    QCOMPARE(config.devices().size(), size_t(3));
    // Server 1 with its one device, IMEI 3, is removed after one "yes": one server and two devices
    // remain, and configEdited reaches 3.
    Message_box_seam::push_yes(true);
    form.removeServer(1);
    QCOMPARE(config.servers().size(), size_t(1));
    QCOMPARE(config.devices().size(), size_t(2));
    QCOMPARE(edited.count(), 3);
    QCOMPARE(box_texts().size(), 1);
    // The answer is queued first. "third" is added at index 1 with IMEI 4; removing server 0 takes
    // IMEIs 1 and 2 with it, moves "third" to index 0, and renumbers IMEI 4's server from 1 to 0.
    Message_box_seam::push_yes(true);
    config.add_server(server(QStringLiteral("third"), 1));
    config.add_device(device(1, 4));
    form.removeServer(0);
    QCOMPARE(box_texts().size(), 1);
    QCOMPARE(config.servers().size(), size_t(1));
    QCOMPARE(config.servers()[0].address, QStringLiteral("third"));
    QCOMPARE(config.devices().size(), size_t(1));
    QCOMPARE(config.devices()[0].server, uint16_t(0));
    QCOMPARE(config.devices()[0].imei, uint64_t(4));
    // Back to one server with no devices, so the removal asks the plain question without a device
    // count.
    config.remove_device(0);
    config.replace_server(0, server(QStringLiteral("relay.example.org"), 7002, QStringLiteral("main")));

    // Answered "no": take_shown gives whole records, from which the text is checked, and the
    // server stays.
    Message_box_seam::push_yes(false);
    form.removeServer(0);
    QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QStringLiteral("Удалить сервер №1 с адресом «relay.example.org:7002» из списка серверов?"));
    QCOMPARE(config.servers().size(), size_t(1));
    Message_box_seam::push_yes(true);
    // Answered "yes": the list is empty, and QTRY waits for the block's title to be taken down.
    form.removeServer(0);
    QCOMPARE(config.servers().size(), size_t(0));
    QTRY_COMPARE(form.findChildren<QLabel*>(QStringLiteral("titleLabel")).size(), 0);
}

// An empty error column means the input must be accepted and exactly one server added.
void Tst_config_editor::server_dialog_fields_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("error");

    // Each row breaks one field only; here the address is empty while the port is a valid 1.
    QTest::newRow("no address") << QString() << "1" << QString() << "Не указано значение параметра «Адрес».";
    QTest::newRow("port too big") << "h"
                                  << "65536" << QString()
                                  << "Значение параметра «Порт» не должно превышать 65535.";
    QTest::newRow("port not a number")
        << "h"
        << "7a" << QString()
        << "Значение параметра «Порт» должно быть целым десятичным числом, не превышающим 65535.";
    // 16 two-byte letters: 32 bytes, one more than the login field holds.
    QTest::newRow("login too long") << "h"
                                    << "1" << QString(16, QChar(0x0416))
                                    << QStringLiteral(
                                           "Логин «%1» слишком длинный: в кодировке UTF-8 он занимает 32 "
                                           "байт, а сервер принимает логин не длиннее 31 байт.")
                                           .arg(QString(16, QChar(0x0416)));
    // 15 two-byte letters plus one ASCII letter make 31 bytes, the most the login accepts, so no
    // error is expected.
    QTest::newRow("login of 31 bytes") << "h"
                                       << "1" << (QString(15, QChar(0x0416)) + QLatin1Char('x')) << QString();
}

// apply() is called directly, without exec; a refusal comes as a thrown Err, and its message is
// what the row compares.
void Tst_config_editor::server_dialog_fields() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, login);
    QFETCH(QString, error);
    Config config;
    EditServerDialog dialog(config, -1);
    child<QLineEdit>(&dialog, "ipEdit")->setText(address);
    child<QLineEdit>(&dialog, "portedit")->setText(port);
    // The authorisation fields stay hidden until withAuth is ticked; rows with an empty login
    // never tick it.
    auto* auth = child<QCheckBox>(&dialog, "withAuth");
    QVERIFY(child<QWidget>(&dialog, "authWidget")->isHidden());
    if (!login.isEmpty()) {
        auth->setChecked(true);
        QVERIFY(!child<QWidget>(&dialog, "authWidget")->isHidden());
        child<QLineEdit>(&dialog, "usernameEdit")->setText(login);
        // Every row with a login also gets password "pw", which is checked on the stored server
        // when the row is accepted.
        child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral("pw"));
    }
    QString got;
    try {
        dialog.apply();
    } catch (const Err& e) {
        got = e.message();
    }
    QCOMPARE(got, error);
    // Zero servers after a refusal shows that apply validates every field before it adds anything.
    QCOMPARE(config.servers().size(), size_t(error.isEmpty() ? 1 : 0));
    if (error.isEmpty()) {
        QCOMPARE(config.servers()[0].username, login);
        QCOMPARE(config.servers()[0].password, QStringLiteral("pw"));
    }
}

// The box is ticked but the login is left empty, and the port is a valid 1, so the missing login
// is the only fault.
void Tst_config_editor::server_dialog_refuses_authorisation_without_a_login() {
    // Saved quietly, it would be a server without authorisation.
    Config config;
    EditServerDialog dialog(config, -1);
    child<QLineEdit>(&dialog, "ipEdit")->setText(QStringLiteral("h"));
    child<QLineEdit>(&dialog, "portedit")->setText(QStringLiteral("1"));
    child<QCheckBox>(&dialog, "withAuth")->setChecked(true);
    QString got;
    try {
        dialog.apply();
    } catch (const Err& e) {
        got = e.message();
    }
    QCOMPARE(got, QStringLiteral("Не указано значение параметра «Логин»."));
    QVERIFY(config.servers().empty());
}

// The "..." menu edits or removes the server: it sits on the title's line, not beside the
// description, and the widest title keeps its room beside it.
void Tst_config_editor::server_menu_on_the_title_line() {
    // Shows the block on its own, outside any form, so its geometry can be measured.
    const Server s = server(QStringLiteral("relay.example.org"), 7001, QStringLiteral("main"));
    // Index 998 shows as "Сервер 999": the title counts servers from 1.
    ServerBlock block(998, s);
    block.show();
    // Widget geometry is meaningful only after the window is exposed and its layout has run.
    QVERIFY(QTest::qWaitForWindowExposed(&block));
    auto* title = block.findChild<QLabel*>(QStringLiteral("titleLabel"));
    auto* button = block.findChild<QToolButton*>(QStringLiteral("menuButton"));
    QVERIFY(title && button);
    QCOMPARE(title->text(), QStringLiteral("Сервер 999"));
    QCOMPARE(button->toolTip(), QStringLiteral("Изменить или удалить сервер"));
    // The title gets at least its size hint's width, so its text is not clipped by the button.
    QVERIFY(title->width() >= title->sizeHint().width());
    QVERIFY(!button->geometry().intersects(title->geometry()));
    // The button lies wholly inside the block's contents rectangle, not cut at the edge.
    QVERIFY(block.contentsRect().contains(button->geometry()));
    auto* notes = block.findChild<QPlainTextEdit*>(QStringLiteral("notesEdit"));
    QVERIFY(notes);
    // Above the description's caption, on the title's line when the font leaves it room.
    QVERIFY(button->geometry().bottom() < notes->geometry().top() - title->height());
    // The room check adds 2 pixels of spacing to the two widths; the same-line check applies only
    // when the title and the button fit side by side.
    const bool fits = title->sizeHint().width() + 2 + button->minimumWidth() <= block.contentsRect().width();
    if (fits)
        QVERIFY(button->geometry().top() < title->geometry().bottom());
    // Two actions, edit then remove, in that order.
    QCOMPARE(button->menu()->actions().size(), 2);
    QCOMPARE(button->menu()->actions()[0]->text(), QStringLiteral("Изменить"));
    QCOMPARE(button->menu()->actions()[1]->text(), QStringLiteral("Удалить"));
}

void Tst_config_editor::devices_add_edit_remove() {
    Config config;
    EditConfigForm form(config);
    auto* pages = child<QStackedWidget>(&form, "devicesWidget");
    // With no devices the stacked widget shows initPage.
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("initPage"));

    // No server exists yet, so addNewDevice refuses with a box and opens no dialog; for that
    // reason no answer is queued.
    form.addNewDevice();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Прежде чем добавлять устройство, надо добавить в конфигурацию "
                                        "сервер, через который будет осуществляться доступ к этому "
                                        "устройству.")));
    config.add_server(server(QStringLiteral("10.0.0.1"), 5000));
    // The server goes into the Config directly, and reload makes the form read it again.
    form.reload();

    QSignalSpy changed(&form, &EditConfigForm::uiChanged);
    // IMEI "35" is stored as the number 35; the texts further down show it padded to 15 digits.
    answer_device_dialog(QStringLiteral("35"), QStringLiteral("pin1"), QStringLiteral("truck"));
    child<QPushButton>(&form, "addDeviceButton")->click();
    QVERIFY(box_texts().isEmpty());
    QCOMPARE(config.devices().size(), size_t(1));
    QCOMPARE(config.devices()[0].imei, uint64_t(35));
    QCOMPARE(config.devices()[0].pin_text(), QByteArray("pin1"));
    QCOMPARE(config.devices()[0].notes, QStringLiteral("truck"));
    // The first device switches the stacked widget from initPage to devicesContainer.
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("devicesContainer"));
    QVERIFY(changed.count() >= 1);

    // Validation and duplicates keep the dialog open on the faulty field.
    Stayed_open stayed;
    // "12a" is not a decimal number: the box names the IMEI field, focus returns there with the
    // text selected, and the comment "van" is kept.
    answer_device_dialog(QStringLiteral("12a"), QStringLiteral("pin2"), QStringLiteral("van"), &stayed);
    form.addNewDevice();
    QCOMPARE(box_texts(), QStringList(QStringLiteral("Значение параметра «IMEI» должно быть целым десятичным "
                                                     "числом, не превышающим 999999999999999.")));
    QVERIFY(stayed.open);
    QCOMPARE(stayed.focus, QStringLiteral("imeiEdit"));
    QCOMPARE(stayed.selected, QStringLiteral("12a"));
    QCOMPARE(stayed.fields.value(QStringLiteral("descrEdit")), QStringLiteral("van"));
    stayed = Stayed_open();
    // A PIN of 17 characters is refused, with focus on the PIN field.
    answer_device_dialog(QStringLiteral("36"), QStringLiteral("12345678901234567"), QString(), &stayed);
    form.addNewDevice();
    QCOMPARE(box_texts().size(), 1);
    QCOMPARE(stayed.focus, QStringLiteral("pinEdit"));
    stayed = Stayed_open();
    // IMEI 35 on the same server already exists: this is refused as a duplicate, even though the
    // PIN is empty.
    answer_device_dialog(QStringLiteral("35"), QString(), QString(), &stayed);
    form.addNewDevice();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Устройство с IMEI=000000000000035, подключенное через сервер "
                                        "с адресом «10.0.0.1» и номером порта 5000, уже есть в "
                                        "текущей конфигурации.")));
    QVERIFY(stayed.open);
    QCOMPARE(stayed.focus, QStringLiteral("imeiEdit"));
    QCOMPARE(config.devices().size(), size_t(1));

    // Editing needs a selected row.
    child<QPushButton>(&form, "editDeviceButton")->click();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Прежде, чем нажимать эту кнопку, надо выбрать строчку в "
                                        "списке устройств (например, щёлкнуть её левой кнопкой мыши).")));
    form.table()->selectRow(0);
    // The dialog opens filled from the selected device: padded IMEI and stored PIN. Only the IMEI
    // is changed, to 36, so the comment "truck" must survive the edit.
    when_modal_shown([](QWidget* w) {
        QCOMPARE(child<QLineEdit>(w, "imeiEdit")->text(), QStringLiteral("000000000000035"));
        QCOMPARE(child<QLineEdit>(w, "pinEdit")->text(), QStringLiteral("pin1"));
        // The dialog's own focus: the application's waits for the window to be activated.
        QCOMPARE(w->focusWidget(), child<QLineEdit>(w, "imeiEdit"));
        child<QLineEdit>(w, "imeiEdit")->setText(QStringLiteral("36"));
        child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    child<QPushButton>(&form, "editDeviceButton")->click();
    QVERIFY(box_texts().isEmpty());
    QCOMPARE(config.devices()[0].imei, uint64_t(36));
    QCOMPARE(config.devices()[0].notes, QStringLiteral("truck"));

    // Removing asks first.
    form.table()->selectRow(0);
    Message_box_seam::push_yes(true);
    child<QPushButton>(&form, "removeDeviceButton")->click();
    QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QStringLiteral("Удалить устройство с IMEI=000000000000036 из списка устройств, "
                            "подключенных через сервер с адресом «10.0.0.1» и номером порта 5000?"));
    QVERIFY(config.devices().empty());
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("initPage"));
}

void Tst_config_editor::device_limit() {
    Config config;
    std::vector<Server> servers{server(QStringLiteral("h"), 1)};
    // install takes whole vectors, so the limit is reached without adding max_devices devices one
    // by one.
    std::vector<Device> devices(static_cast<size_t>(max_devices));
    for (size_t i = 0; i < devices.size(); ++i)
        devices[i].imei = i;
    config.install(std::move(servers), std::move(devices));
    EditConfigForm form(config);
    // At the limit addNewDevice refuses with a box before any dialog, and the count is unchanged.
    form.addNewDevice();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Невозможно добавить устройство: в текущей конфигурации уже "
                                        "есть 999999 устройств, и это является предельным количеством "
                                        "устройств в конфигурации.")));
    QCOMPARE(config.devices().size(), size_t(max_devices));
}

void Tst_config_editor::many_selected_devices() {
    Config config;
    // Every default-built device sits on server "a", as the copied rows show; then IMEI 5 is added
    // on server "b", for 100001 devices in all.
    std::vector<Server> servers{server(QStringLiteral("a"), 1), server(QStringLiteral("b"), 2)};
    std::vector<Device> devices(100000);
    for (size_t i = 0; i < devices.size(); ++i)
        devices[i].imei = i;
    config.install(std::move(servers), std::move(devices));
    config.add_device(device(1, 5));
    EditConfigForm form(config);
    QSignalSpy edited(&form, &EditConfigForm::configEdited);
    Table_devices* table = form.table();
    // ExtendedSelection lets rows that are not adjacent be selected together.
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Adds rows to the selection and never clears it, so successive calls build up one selection.
    auto select = [table](int first, int last) {
        table->selectionModel()->select(
            QItemSelection(table->model()->index(first, 0), table->model()->index(last, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    // Copy: the selected rows in the table's order, without the header.
    select(0, 0);
    select(2, 2);
    // Copying rows 0 and 2 gives tab-separated lines ending in CRLF, with the IMEI padded; the
    // empty comment leaves a trailing tab.
    QTest::keySequence(table, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("a\t1\t000000000000000\t\r\na\t1\t000000000000002\t\r\n"));
    table->clearSelection();

    // A thousand rows go with one question.
    select(1000, 1999);
    Message_box_seam::push_yes(false);
    child<QPushButton>(&form, "removeDeviceButton")->click();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Удалить из списка устройств выделенные устройства (всего: 1000)?")));
    QCOMPARE(config.devices().size(), size_t(100001));
    Message_box_seam::push_yes(true);
    child<QPushButton>(&form, "removeDeviceButton")->click();
    QCOMPARE(box_texts().size(), 1);
    // 100001 − 1000 = 99001; index 999 still holds IMEI 999 and index 1000 now holds IMEI 2000.
    QCOMPARE(config.devices().size(), size_t(99001));
    QCOMPARE(config.devices()[999].imei, uint64_t(999));
    QCOMPARE(config.devices()[1000].imei, uint64_t(2000));
    // Only the accepted removal counts; the refused one left configEdited at 0.
    QCOMPARE(edited.count(), 1);

    // Moving devices to another server: one that is there already refuses the whole move.
    const int last = int(config.devices().size()) - 1;
    select(4, 6);
    QCOMPARE(table->selected_devices(), (std::vector<int>{4, 5, 6}));
    // Answers the server choice with the item text "2 - b:2". The label is read before accept, and
    // it must end with the number of devices being moved.
    auto choose_second = [](int count) {
        return when_modal_shown([count](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            QVERIFY(dialog);
            const QString label = dialog->labelText();
            dialog->setTextValue(QStringLiteral("2 - b:2"));
            dialog->accept();
            QVERIFY(label.endsWith(QStringLiteral("(всего: %1):").arg(count)));
        });
    };
    // Rows 4 to 6 are IMEIs 4 to 6 on "a". IMEI 5 is already on "b", so the whole move is refused
    // and nothing changes.
    choose_second(3);
    child<QPushButton>(&form, "changeServerButton")->click();
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral("Устройство с IMEI=000000000000005, подключенное через сервер с "
                                        "адресом «b» и номером порта 2, уже есть в текущей конфигурации.")));
    QCOMPARE(config.devices()[size_t(last)].imei, uint64_t(5));
    QCOMPARE(config.devices().size(), size_t(99001));
    table->clearSelection();
    // Rows 6 and 7 now hold IMEIs 6 and 7, which clash with nothing. They move to "b" and come out
    // at the end, after IMEI 5, while the count stays 99001.
    select(6, 7);
    choose_second(2);
    child<QPushButton>(&form, "changeServerButton")->click();
    QVERIFY(box_texts().isEmpty());
    QCOMPARE(config.devices().size(), size_t(99001));
    std::vector<std::pair<int, uint64_t>> tail;
    for (size_t i = config.devices().size() - 3; i < config.devices().size(); ++i)
        tail.emplace_back(config.devices()[i].server, config.devices()[i].imei);
    QCOMPARE(tail, (std::vector<std::pair<int, uint64_t>>{{1, 5}, {1, 6}, {1, 7}}));
    QCOMPARE(edited.count(), 2);
}

void Tst_config_editor::clipped_cells_have_tooltips() {
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    const QString long_comment(300, QLatin1Char('w'));
    config.add_device(device(0, 1, long_comment));
    config.add_device(device(0, 2, QStringLiteral("short")));
    config.add_device(device(0, 3, QStringLiteral("two\nlines")));
    Table_devices table(config);
    table.resize(600, 300);
    // fit_columns runs first, then the comment column is narrowed to 200 pixels, which 300 'w'
    // characters cannot fit in.
    table.fit_columns();
    const int comment = config.devices_model().comment_column();
    table.setColumnWidth(comment, 200);
    auto* m = table.model();
    QCOMPARE(table.clipped_cell_tooltip(m->index(0, comment)), long_comment);
    QCOMPARE(table.clipped_cell_tooltip(m->index(1, comment)), QString());
    // A short comment with a line break still gets a tooltip; one shown line cannot hold both
    // parts.
    QCOMPARE(table.clipped_cell_tooltip(m->index(2, comment)), QStringLiteral("two\nlines"));
    QCOMPARE(table.clipped_cell_tooltip(m->index(0, Devices::imei_column)), QString());
    // The IMEI fits at the fitted width and so has no tooltip; narrowed to 20 pixels, it is
    // clipped and gets one.
    table.setColumnWidth(Devices::imei_column, 20);
    QCOMPARE(table.clipped_cell_tooltip(m->index(0, Devices::imei_column)),
             QStringLiteral("000000000000001"));
}

void Tst_config_editor::filter_blocks_leaving_the_editor() {
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    config.add_device(device(0, 1, QStringLiteral("xABCx")));
    config.add_device(device(0, 2, QStringLiteral("none")));
    config.add_device(device(0, 3, QStringLiteral("abc")));
    EditConfigForm form(config);
    // Index 0 of the filter combo is "все поля"; index 1 is the IMEI column and index 2 the
    // comment.
    QCOMPARE(child<QComboBox>(&form, "deviceFilterCombo")->currentText(), QStringLiteral("все поля"));
    child<QComboBox>(&form, "deviceFilterCombo")->setCurrentIndex(2);
    // The match ignores case: "abc" lets through "xABCx" and "abc", which are rows 0 and 2.
    child<QLineEdit>(&form, "deviceFilterEdit")->setText(QStringLiteral("abc"));
    QCOMPARE(form.table()->visible_rows(), (std::vector<int>{0, 2}));

    // The IMEI column does not hold "abc": nothing passes.
    child<QComboBox>(&form, "deviceFilterCombo")->setCurrentIndex(1);
    QVERIFY(form.table()->visible_rows().empty());
    child<QComboBox>(&form, "deviceFilterCombo")->setCurrentIndex(2);

    QByteArray text;
    // While the filter hides rows, configText refuses with a box counting 2 of 3 devices; once the
    // filter is cleared it succeeds, and the text includes device 3.
    QVERIFY(!form.configText(text));
    QCOMPARE(box_texts(),
             QStringList(QStringLiteral(
                 "Через заданный вами фильтр проходят только 2 из 3 устройств. Переключить на "
                 "текстовое представление можно полную конфигурацию, но не отфильтрованную. Либо "
                 "уберите фильтр, либо создайте новую конфигурацию (например, записав "
                 "отфильтрованную конфигурацию в файл).")));
    child<QLineEdit>(&form, "deviceFilterEdit")->clear();
    QVERIFY(form.configText(text));
    QVERIFY(text.contains("imei 000000000000003"));
}

void Tst_config_editor::sort_is_numeric() {
    Config config;
    std::vector<Server> servers;
    // Servers h00 to h10; the table's server column shows each index plus one, so devices on
    // servers 1 and 10 show "2" and "11".
    for (int i = 0; i < 11; ++i)
        servers.push_back(server(QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0')), 1));
    // install receives the 11 servers and three devices.
    config.install(std::move(servers), {device(1, 5), device(10, 4), device(10, 900000000000000ull)});
    Table_devices table(config);
    // The tester checks the proxy's consistency through every sort done below.
    QAbstractItemModelTester tester(table.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Model order until a header is clicked.
    QCOMPARE(table.visible_rows(), (std::vector<int>{0, 1, 2}));
    // Descending by number gives 11, 11, 2, so "2" is last at row 2; text order would have put "2"
    // first.
    table.sortByColumn(Devices::server_column, Qt::DescendingOrder);
    // "11" after "2" in number order, though not in text order.
    QCOMPARE(table.model()->index(2, 0).data().toString(), QStringLiteral("2"));
    // Ascending by IMEI gives 4, 5, 900000000000000, which are model rows 1, 0 and 2.
    table.sortByColumn(Devices::imei_column, Qt::AscendingOrder);
    QCOMPARE(table.visible_rows(), (std::vector<int>{1, 0, 2}));
    QCOMPARE(table.model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("В этом столбце отображаются IMEI соответствующих устройств.") +
                 device_imei_explanation());
    QCOMPARE(table.model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(table.model()
                ->headerData(2, Qt::Horizontal, Qt::ToolTipRole)
                .toString()
                .endsWith(QStringLiteral("Комментарий может оставаться пустым.")));
}

void Tst_config_editor::clipboard_text() {
    Config config;
    // The server address holds a backslash, which the copied text doubles.
    config.add_server(server(QStringLiteral("a\\b"), 7001));
    config.add_server(server(QStringLiteral("h"), 1));
    config.add_device(device(0, 12, QStringLiteral("tab\there\nnext\x01\x1b\\ \"q\"")));
    config.add_device(device(1, 7, QStringLiteral("plain")));
    config.add_device(device(1, 8, QStringLiteral("other")));
    Table_devices table(config);
    int skipped = -1;
    QCOMPARE(table.table_text(skipped),
             QStringLiteral("Адрес\tПорт\tIMEI\tКомментарий\r\n"
                            "a\\\\b\t7001\t000000000000012\ttab\\there\\nnext\\u0001\\e\\\\ \"q\"\r\n"
                            "h\t1\t000000000000007\tplain\r\n"
                            "h\t1\t000000000000008\tother\r\n"));
    QCOMPARE(skipped, 0);

    // A filtered table gives the rows that pass, in the view's order.
    table.set_filter(QStringLiteral("O"), table.devices_model().comment_column());
    table.sortByColumn(Devices::imei_column, Qt::DescendingOrder);
    QCOMPARE(table.table_text(skipped), QStringLiteral("Адрес\tПорт\tIMEI\tКомментарий\r\n"
                                                       "h\t1\t000000000000008\tother\r\n"));

    // Pasted into a spreadsheet, a cell must not become a formula; a number stays a number.
    Config formulas;
    formulas.add_server(server(QStringLiteral("@h"), 1));
    formulas.add_device(device(0, 1, QStringLiteral("=HYPERLINK(\"x\")")));
    formulas.add_device(device(0, 2, QStringLiteral("-12.5")));
    formulas.add_device(device(0, 3, QStringLiteral("\t=1")));
    Table_devices sheet(formulas);
    QCOMPARE(sheet.table_text(skipped), QStringLiteral("Адрес\tПорт\tIMEI\tКомментарий\r\n"
                                                       "'@h\t1\t000000000000001\t'=HYPERLINK(\"x\")\r\n"
                                                       "'@h\t1\t000000000000002\t-12.5\r\n"
                                                       "'@h\t1\t000000000000003\t\\t=1\r\n"));
}

void Tst_config_editor::context_menu() {
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    config.add_device(device(0, 7, QStringLiteral("one")));
    config.add_device(device(0, 8, QStringLiteral("two")));
    Table_devices table(config);
    table.resize(600, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    // The point lies on row 1, column 1 (the IMEI), which the row and cell copy actions then refer
    // to.
    const QPoint on_row = table.visualRect(table.model()->index(1, 1)).center();
    std::unique_ptr<QMenu> menu(table.make_context_menu(on_row));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("изменить комментарий"),
                                 QStringLiteral("копировать всю таблицу (столбцы через табуляцию)"),
                                 QStringLiteral("копировать эту строчку (столбцы через табуляцию)"),
                                 QStringLiteral("копировать эту ячейку")}));
    // Action 2 copies the whole row, and action 3 copies the single IMEI cell under the point.
    menu->actions()[2]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("h\t1\t000000000000008\ttwo\r\n"));
    menu->actions()[3]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("000000000000008"));

    when_modal_shown([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), QStringLiteral("Добавить комментарий"));
        QCOMPARE(input->textValue(), QStringLiteral("two"));
        input->setTextValue(QStringLiteral("changed"));
        input->accept();
    });
    // Action 0 asks for the comment in an input dialog filled with the current "two"; accepting it
    // stores "changed" on device 1.
    menu->actions()[0]->trigger();
    QCOMPARE(config.devices()[1].notes, QStringLiteral("changed"));

    table.set_filter(QStringLiteral("one"), -1);
    // A point near the viewport's bottom is below both rows. With no row there, the edit action is
    // disabled, and the copy action offers only the rows the filter lets through.
    menu.reset(table.make_context_menu(QPoint(5, table.viewport()->height() - 5)));
    texts.clear();
    for (QAction* a : menu->actions())
        texts << a->text();
    QCOMPARE(texts,
             (QStringList{QStringLiteral("изменить комментарий"),
                          QStringLiteral(
                              "копировать все строчки, прошедшие через фильтр (столбцы через табуляцию)")}));
    QVERIFY(!menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Адрес\tПорт\tIMEI\tКомментарий\r\nh\t1\t000000000000007\tone\r\n"));
}

void Tst_config_editor::context_menu_is_about_the_clicked_row_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("copied");
    const QString first = QStringLiteral("h\t1\t000000000000007\tone\r\n");
    const QString second = QStringLiteral("h\t1\t000000000000008\ttwo\r\n");
    QTest::newRow("click on the first row") << 0 << false << first;
    QTest::newRow("click on the second row") << 1 << false << second;
    QTest::newRow("menu key on the second row") << 1 << true << second;
}

// The menu as the user opens it (a right click arrives through the viewport, the menu key at
// the table): "copy this row" copies the row under the pointer or the current one.
void Tst_config_editor::context_menu_is_about_the_clicked_row() {
    QFETCH(int, row);
    QFETCH(bool, keyboard);
    QFETCH(QString, copied);
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    config.add_device(device(0, 7, QStringLiteral("one")));
    config.add_device(device(0, 8, QStringLiteral("two")));
    Table_devices table(config);
    table.resize(600, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QApplication::clipboard()->clear();

    QStringList shown;
    // The popup's own exec blocks sendEvent until the menu closes, so a timer polling every 5 ms
    // finds it, triggers "copy this row", and closes it.
    QTimer pick;
    pick.setInterval(5);
    connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        pick.stop();
        for (QAction* a : menu->actions()) {
            shown << a->text();
            if (a->text() == QStringLiteral("копировать эту строчку (столбцы через табуляцию)"))
                a->trigger();
        }
        menu->close();
    });
    pick.start();
    const QPoint in_viewport = table.visualRect(table.model()->index(row, 2)).center();
    // A keyboard request goes to the table and refers to the current index; a mouse request goes
    // to the viewport at the row's centre.
    if (keyboard) {
        table.setCurrentIndex(table.model()->index(row, 2));
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), table.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&table, &event);
    } else {
        QContextMenuEvent event(QContextMenuEvent::Mouse, in_viewport,
                                table.viewport()->mapToGlobal(in_viewport));
        QApplication::sendEvent(table.viewport(), &event);
    }
    QVERIFY2(shown.contains(QStringLiteral("изменить комментарий")),
             qPrintable(shown.join(QLatin1Char('|'))));
    // The clipboard was cleared before, so a match shows that the copy came from this menu and
    // this row.
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void Tst_config_editor::extra_columns() {
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    Device d = device(0, 7, QStringLiteral("c"));
    // Device 7 has key "10" and an error with a line break; device 8 has key "9" and no error.
    d.values = {QByteArray("10"), QByteArray("9")};
    d.error = QStringLiteral("нет\nответа");
    config.add_device(d);
    d.imei = 8;
    d.values = {QByteArray("9"), QByteArray("x")};
    d.error.clear();
    config.add_device(d);

    Device_column value;
    value.header = QStringLiteral("Датчик");
    value.tooltip = QStringLiteral("значение датчика");
    value.alignment = Qt::AlignRight;
    value.text = [](const Device& dev) { return QString::fromUtf8(dev.values.value(0)); };
    value.sort_key = [](const Device& dev) { return dev.values.value(0).toInt(); };
    Device_column error;
    error.header = QStringLiteral("Сообщение об ошибке");
    error.alignment = Qt::AlignLeft;
    error.text = [](const Device& dev) { return dev.error; };
    // The value column goes in before the comment and the error column after it: 5 columns, with
    // the comment at 3.
    config.devices_model().set_extra_columns({value}, {error});

    Table_devices table(config);
    QAbstractItemModelTester tester(table.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Devices& m = table.devices_model();
    QCOMPARE(m.columnCount(), 5);
    QCOMPARE(m.comment_column(), 3);
    QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("значение датчика"));
    QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    // Sorted by the numeric key, 9 comes before 10, so device 8 is first; text order would put
    // "10" first.
    table.sortByColumn(2, Qt::AscendingOrder); // 9 before 10: the creator's numeric key
    QCOMPARE(table.visible_rows(), (std::vector<int>{1, 0}));
    int skipped = 0;
    // In the copied text the server column splits into address and port, so six fields; the
    // error's line break is escaped.
    QCOMPARE(table.table_text(skipped),
             QStringLiteral("Адрес\tПорт\tIMEI\tДатчик\tКомментарий\tСообщение об ошибке\r\n"
                            "h\t1\t000000000000008\t9\tc\t\r\n"
                            "h\t1\t000000000000007\t10\tc\tнет\\nответа\r\n"));
    // Column 4 is the error column; only device 7's error contains "ответа".
    table.set_filter(QStringLiteral("ответа"), 4);
    QCOMPARE(table.visible_rows(), (std::vector<int>{0}));
}

void Tst_config_editor::filter_keeps_the_sort_order() {
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    for (uint64_t imei : {12, 5, 31, 7, 25})
        config.add_device(device(0, imei, imei % 2 ? QStringLiteral("Odd") : QStringLiteral("even")));
    Table_devices table(config);
    QAbstractItemModelTester tester(table.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto shown = [&] {
        QList<quint64> imeis;
        for (const int row : table.visible_rows())
            imeis << config.devices()[size_t(row)].imei;
        return imeis;
    };
    table.sortByColumn(Devices::imei_column, Qt::DescendingOrder);
    // The filter "oDD" searches every column, ignores case, and keeps the descending IMEI order:
    // 31, 25, 7, 5.
    table.set_filter(QStringLiteral("oDD"), -1);
    QCOMPARE(shown(), (QList<quint64>{31, 25, 7, 5}));
    // On the padded IMEI column, "2" matches 12 and 25 only.
    table.set_filter(QStringLiteral("2"), Devices::imei_column);
    QCOMPARE(shown(), (QList<quint64>{25, 12}));
    // A comment changed under the filter shows or hides its row at once.
    table.set_filter(QStringLiteral("odd"), table.devices_model().comment_column());
    // The first visible row is IMEI 31; its new comment no longer matches "odd", so the row drops
    // out at once.
    config.devices_model().set_notes(table.visible_rows().front(), QStringLiteral("even now"));
    QCOMPARE(shown(), (QList<quint64>{25, 7, 5}));
    table.set_filter(QString(), -1);
    QCOMPARE(shown(), (QList<quint64>{31, 25, 12, 7, 5}));
    QVERIFY(!table.filter_hides_rows());
}

void Tst_config_editor::extra_sort_keys_by_value_data() {
    // Three devices' keys in table order, and the IMEIs the ascending sort shows.
    QTest::addColumn<QVariantList>("keys");
    QTest::addColumn<QList<int>>("order");
    // uint8 keys 100, 9, 20 sort as 9, 20, 100, which are devices 2, 3, 1; numeric order, not the
    // text order of "100", "20", "9".
    QTest::newRow("uint8") << QVariantList{QVariant::fromValue(uint8_t(100)), QVariant::fromValue(uint8_t(9)),
                                           QVariant::fromValue(uint8_t(20))}
                           << QList<int>{2, 3, 1};
    // int8 −5, 3, −20 sort as −20, −5, 3, so devices 3, 1, 2: the signs are respected.
    QTest::newRow("int8") << QVariantList{QVariant::fromValue(int8_t(-5)), QVariant::fromValue(int8_t(3)),
                                          QVariant::fromValue(int8_t(-20))}
                          << QList<int>{3, 1, 2};
    QTest::newRow("int16") << QVariantList{QVariant::fromValue(int16_t(1000)),
                                           QVariant::fromValue(int16_t(-2)), QVariant::fromValue(int16_t(99))}
                           << QList<int>{2, 3, 1};
    QTest::newRow("uint16") << QVariantList{QVariant::fromValue(uint16_t(65535)),
                                            QVariant::fromValue(uint16_t(7)),
                                            QVariant::fromValue(uint16_t(70))}
                            << QList<int>{2, 3, 1};
    QTest::newRow("float") << QVariantList{QVariant::fromValue(10.5f), QVariant::fromValue(-1.25f),
                                           QVariant::fromValue(9.75f)}
                           << QList<int>{2, 3, 1};
    // No key: sorted by the text ("a", "b", "c").
    QTest::newRow("invalid") << QVariantList{QVariant(), QVariant(), QVariant()} << QList<int>{1, 2, 3};
}

void Tst_config_editor::extra_sort_keys_by_value() {
    QFETCH(QVariantList, keys);
    QFETCH(QList<int>, order);
    Config config;
    config.add_server(server(QStringLiteral("h"), 1));
    for (int i = 0; i < keys.size(); ++i) {
        Device d = device(0, uint64_t(i + 1));
        // A device's text is its key as a string, or "a", "b", "c" when the key is invalid.
        d.values = {keys[i].isValid() ? keys[i].toString().toUtf8() : QByteArray(1, char('a' + i))};
        config.add_device(d);
    }
    Device_column value;
    value.header = QStringLiteral("Датчик");
    value.text = [](const Device& d) { return QString::fromUtf8(d.values.value(0)); };
    // Devices carry IMEIs 1 to 3, so imei − 1 picks that device's key.
    value.sort_key = [keys](const Device& d) { return keys[int(d.imei) - 1]; };
    config.devices_model().set_extra_columns({value}, {});

    Table_devices table(config);
    // Column 2 is the single extra column.
    table.sortByColumn(2, Qt::AscendingOrder);
    QList<int> shown;
    for (const int row : table.visible_rows())
        shown << int(config.devices()[size_t(row)].imei);
    QCOMPARE(shown, order);
}

void Tst_config_editor::device_dialog_lists_the_server() {
    Sim sim;
    // Port 0 lets the simulator pick a free port, which ports() then reports.
    QVERIFY(start_sim(sim, QByteArray(R"({"servers":[{"port":0,"enumeration":{"count":2500}}]})")));
    const auto ports = sim.ports();

    Config config;
    config.add_server(server(QStringLiteral("127.0.0.1"), ports[0], QStringLiteral("sim")));
    EditDeviceDialog dialog(config, -1);
    QAbstractItemModelTester tester(dialog.serverDevicesProxy(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(child<QComboBox>(&dialog, "serverComboBox")->currentText(),
             QStringLiteral("1 - 127.0.0.1:%1 [sim]").arg(ports[0]));
    // The dialog fetches the server's list in the background, so QTRY waits for all 2500 rows.
    QTRY_COMPARE(dialog.serverDevicesProxy()->rowCount(), 2500);
    QVERIFY(child<QLabel>(&dialog, "devCountLabel")->text().endsWith(QStringLiteral(": 2500")));
    QVERIFY(child<QLabel>(&dialog, "errorLabel")->text().isEmpty());

    // Cleared first, so the typed text is not appended to anything already in the field.
    child<QLineEdit>(&dialog, "deviceFilter")->setText(QString());
    QTest::keyClicks(child<QLineEdit>(&dialog, "deviceFilter"), QStringLiteral("device 250"));
    // The search ignores case: "device 250" lets through "Device 250" and "Device 2500".
    QCOMPARE(dialog.serverDevicesProxy()->rowCount(), 2); // "Device 250" and "Device 2500"
    dialog.serverDevicesProxy()->setData(dialog.serverDevicesProxy()->index(0, 0), Qt::Checked,
                                         Qt::CheckStateRole);
    QCOMPARE(child<QLabel>(&dialog, "selectCounter")->text(), QStringLiteral("Выбрано 1 устройство"));

    child<QLineEdit>(&dialog, "deviceFilter")->selectAll();
    QTest::keyClick(child<QLineEdit>(&dialog, "deviceFilter"), Qt::Key_Backspace);
    // With the search emptied, checkAll ticks all 2500; uncheckAll then clears every tick, and
    // checkAll ticks them all again.
    child<QPushButton>(&dialog, "checkAll")->click();
    QCOMPARE(child<QLabel>(&dialog, "selectCounter")->text(), QStringLiteral("Выбрано 2500 устройств"));
    child<QPushButton>(&dialog, "uncheckAll")->click();
    QCOMPARE(child<QLabel>(&dialog, "selectCounter")->text(), QStringLiteral("Выбрано 0 устройств"));
    child<QPushButton>(&dialog, "checkAll")->click();

    child<QLineEdit>(&dialog, "pinEdit")->setText(QStringLiteral("0000"));
    // Answered "no": apply adds nothing.
    Message_box_seam::push_yes(false);
    dialog.apply();
    QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Добавление"));
    QCOMPARE(shown[0].text,
             QStringLiteral("Вы действительно хотите добавить в конфигурацию 2500 устройств?"));
    QVERIFY(config.devices().empty());

    // The answer is given by index 0 here; the 2500 devices are added, the first with IMEI
    // 100000000000000, and every one gets PIN 0000.
    Message_box_seam::push_answer(0);
    dialog.apply();
    QCOMPARE(config.devices().size(), size_t(2500));
    QCOMPARE(config.devices()[0].imei, uint64_t(100000000000000ull));
    QCOMPARE(config.devices()[2499].pin_text(), QByteArray("0000"));

    // A failure is shown in the dialog.
    sim.stop();
    child<QPushButton>(&dialog, "refreshButton")->click();
    QCOMPARE(dialog.serverDevicesProxy()->rowCount(), 0);
    QTRY_VERIFY(!child<QLabel>(&dialog, "errorLabel")->text().isEmpty());
}

// A server listing more devices than a configuration holds: the table shows the first
// 999 999, and the count says how many the server listed and that the table is cut.
void Tst_config_editor::device_dialog_cuts_a_long_list() {
    Sim sim;
    QVERIFY(start_sim(sim, QByteArray(R"({"servers":[{"port":0,"enumeration":{"count":1000001}}]})")));
    const auto ports = sim.ports();

    Config config;
    // A timeout of 120000 ms is set, matching the QTRY wait below.
    config.params.set(p_enumerate_timeout, true, 120000); // a busy machine may be slow to list a million
    config.add_server(server(QStringLiteral("127.0.0.1"), ports[0], QStringLiteral("sim")));
    EditDeviceDialog dialog(config, -1);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.serverDevicesProxy()->rowCount(), 999999, 120000);
    QCOMPARE(child<QLabel>(&dialog, "devCountLabel")->text(),
             QStringLiteral("Текущее количество устройств, подключенных к серверу: 1000001 (показаны первые "
                            "999999)"));
    QVERIFY(child<QLabel>(&dialog, "errorLabel")->text().isEmpty());
    const QAbstractItemModel* rows = dialog.serverDevicesProxy();
    // Row 999998 is the 999999th device: its IMEI is 100000000000000 + 999998, while its name
    // counts from 1.
    QCOMPARE(rows->index(999998, 1).data().toString(), QStringLiteral("100000000999998"));
    QCOMPARE(rows->index(999998, 2).data().toString(), QStringLiteral("Device 999999"));
    child<QPushButton>(&dialog, "checkAll")->click();
    QCOMPARE(child<QLabel>(&dialog, "selectCounter")->text(), QStringLiteral("Выбрано 999999 устройств"));
}

void Tst_config_editor::adding_a_server_list_skips_duplicates() {
    Sim sim;
    QVERIFY(start_sim(sim, QByteArray(R"({"servers":[{"port":0,"enumeration":{"count":10,"first":1}}]})")));
    const auto ports = sim.ports();
    Config config;
    // The server lists IMEIs 1 to 10 named "Device 1" to "Device 10", and IMEI 4 is already in the
    // configuration with its own comment.
    config.add_server(server(QStringLiteral("127.0.0.1"), ports[0]));
    config.add_device(device(0, 4, QStringLiteral("mine")));
    EditDeviceDialog dialog(config, -1);
    QTRY_COMPARE(dialog.serverDevices().rowCount(), 10);

    // "Выбрать все" and "Убрать все" act on the entries the search lets through.
    QTest::keyClicks(child<QLineEdit>(&dialog, "deviceFilter"), QStringLiteral("device 1"));
    // "device 1" lets through "Device 1" and "Device 10", and checkAll ticks these two only.
    QCOMPARE(dialog.serverDevicesProxy()->rowCount(), 2); // "Device 1" and "Device 10"
    child<QPushButton>(&dialog, "checkAll")->click();
    QCOMPARE(child<QLabel>(&dialog, "selectCounter")->text(), QStringLiteral("Выбрано 2 устройства"));
    QCOMPARE(dialog.serverDevices().selected_count(), 2u);
    child<QLineEdit>(&dialog, "deviceFilter")->selectAll();
    QTest::keyClicks(child<QLineEdit>(&dialog, "deviceFilter"), QStringLiteral("device 10"));
    // With only "Device 10" passing the search, uncheckAll clears that one, and "Device 1" stays
    // ticked.
    child<QPushButton>(&dialog, "uncheckAll")->click();
    QCOMPARE(dialog.serverDevices().selected_count(), 1u);
    child<QLineEdit>(&dialog, "deviceFilter")->selectAll();
    QTest::keyClick(child<QLineEdit>(&dialog, "deviceFilter"), Qt::Key_Backspace);
    child<QPushButton>(&dialog, "checkAll")->click();
    QCOMPARE(dialog.serverDevices().selected_count(), 10u);

    // An IMEI typed while list devices are ticked is not left out without a word.
    child<QLineEdit>(&dialog, "imeiEdit")->setText(QStringLiteral("77"));
    QString refused;
    try {
        dialog.apply();
    } catch (const Err& e) {
        refused = e.message();
    }
    QCOMPARE(refused, QStringLiteral("Введён IMEI 77, и в списке отмечены устройства. Добавляются либо "
                                     "отмеченные устройства, либо одно устройство по IMEI: очистите поле "
                                     "IMEI или снимите отметки."));
    QVERIFY(Message_box_seam::take_shown().isEmpty());
    QCOMPARE(config.devices().size(), size_t(1));
    child<QLineEdit>(&dialog, "imeiEdit")->clear();

    // No PIN typed: the question says so, and its default is "no".
    QVERIFY(!dialog.apply()); // nothing queued: answered as Esc and Enter would be
    QList<Message_box_seam::Shown> asked = Message_box_seam::take_shown();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text,
             QStringLiteral("Вы действительно хотите добавить в конфигурацию 9 устройств?\n"
                            "Пропущено устройств, которые уже есть в конфигурации: 1.\n"
                            "PIN-код не указан: устройства будут добавлены с пустым PIN-кодом."));
    QCOMPARE(config.devices().size(), size_t(1));
    child<QLineEdit>(&dialog, "pinEdit")->setText(QStringLiteral("0000"));

    // The device already there is skipped and counted; the rest take the server's names.
    Message_box_seam::push_answer(0);
    QVERIFY(dialog.apply());
    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Вы действительно хотите добавить в конфигурацию 9 устройств?\n"
                                           "Пропущено устройств, которые уже есть в конфигурации: 1."));
    QCOMPARE(config.devices().size(), size_t(10));
    QCOMPARE(config.devices()[0].imei, uint64_t(1));
    QCOMPARE(config.devices()[0].notes, QStringLiteral("Device 1"));
    QCOMPARE(config.devices()[3].notes, QStringLiteral("mine"));

    // Everything there already: nothing to ask, the dialog says so and adds nothing.
    QVERIFY(!dialog.apply());
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList(QStringLiteral("Пропущено устройств, которые уже есть в конфигурации: 10.")));
    QCOMPARE(config.devices().size(), size_t(10));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Tst_config_editor)
#include "tst_config_editor.moc"
