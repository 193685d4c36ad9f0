/*
 * Tests the main window through its public slots and seams: the navigation buttons and page
 * switching, switching the language and storing it, reading text edits into the configuration,
 * saving and loading with or without a password, the unsaved-changes question, the settings dialog
 * and the window's minimum size. Before each test, init starts the message box, file dialog and
 * password dialog seams recording and stores language 0, so every window opens in Russian. Answers
 * such as a button index, a file name or a password are queued before the click that asks for
 * them. After the click returns, the test reads back what was shown. The helpers in the anonymous
 * namespace find buttons, fill a configuration, check the cursor after an error, and answer the
 * settings dialog.
 */
#include "app/languages.h"
#include "config/config.h"
#include "config/config_file.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/codeeditor.h"
#include "ui/config_files.h"
#include "ui/configtextform.h"
#include "ui/editconfigform.h"
#include "ui/enterpassworddialog.h"
#include "ui/mainwindow.h"
#include "ui/message_boxes.h"
#include "ui/programsettingsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextCursor>
#include <QtTest>

#include <memory>

namespace {
// Looks a navigation button up by object name and returns null if there is none, which is why the
// form test checks each pointer with QVERIFY2 before using it.
QCommandLinkButton* button(MainWindow& w, const char* name) {
    return w.findChild<QCommandLinkButton*>(QLatin1String(name));
}

void fill(Config& c) {
    Server s;
    s.address = QStringLiteral("10.1.2.3");
    s.port = 5000;
    c.add_server(s);
    Device d;
    d.server = 0;
    d.imei = 123456789012345ull;
    d.set_pin("1111");
    c.add_device(d);
}

// The text cursor stands where a positioned error message says ("Ошибка в 3-м символе 2-й строки...").
QString qt_cancel_text() {
    // Builds a throwaway button box only to read the label Qt gives its standard Cancel button,
    // which shows whether Qt's own translation follows the program's language.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// The message gives the column first and the line second, both counted from 1, while the cursor
// counts blocks and positions from 0. Example: "Ошибка в 3-м символе 2-й строки" needs blockNumber
// 1 and positionInBlock 2.
void verify_cursor_at(MainWindow& w, const QString& message) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Ошибка в (\\d+)-м символе (\\d+)-й строки")).match(message);
    QVERIFY2(m.hasMatch(), qPrintable(message));
    const QTextCursor cursor = w.textForm()->editor()->textCursor();
    QCOMPARE(cursor.blockNumber() + 1, m.captured(2).toInt());
    QCOMPARE(cursor.positionInBlock() + 1, m.captured(1).toInt());
}

// Answers the settings dialog: picks a language and presses OK.
QTimer* choose_language_in_settings(int index) {
    // The returned timer watches for the modal dialog that the settings button opens. The caller
    // deletes it once the click has returned. The combo is searched by item data, so the index is
    // the language's number, not its row.
    return when_modal_shown([index](QWidget* w) {
        auto* dialog = qobject_cast<ProgramSettingsDialog*>(w);
        QVERIFY(dialog);
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("langCombo"));
        combo->setCurrentIndex(combo->findData(index));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}
} // namespace

class Tst_main_window : public QObject {
    Q_OBJECT
private slots:
    // Seams record from the start of every test, and language 0 is stored so the Russian texts
    // compared below are the ones shown.
    void init();
    void cleanup();
    void form();
    void language_switch_is_stored();
    void unknown_language_index();
    void page_switching();
    void invalid_text_keeps_the_page();
    void save_refused_while_text_is_invalid();
    void save_and_load();
    void load_failures_reset_the_configuration();
    void filter_block_fits_the_page();
    void new_configuration();
    void unsaved_changes_data();
    void unsaved_changes();
    void settings_regenerate_the_text();
    void minimum_size_cuts_no_text_data();
    void minimum_size_cuts_no_text();

private:
    // These members live for the whole test object rather than one test. Files written by the
    // tests are named through cwd.file.
    Temp_settings settings;
    Temp_cwd cwd;
};

void Tst_main_window::init() {
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
    Password_dialog_seam::start_recording();
    Temp_settings::store_language(0);
}

void Tst_main_window::cleanup() {
    Message_box_seam::stop_recording();
    File_dialog_seam::stop_recording();
    Password_dialog_seam::stop_recording();
}

// With an empty configuration the title uses the untitled name, and [*] is the placeholder that
// shows the modified mark. The window starts unmodified on the editor page.
void Tst_main_window::form() {
    Config config;
    MainWindow w(config);
    QCOMPARE(w.windowTitle(), QStringLiteral("без имени[*] - Zelvo TQ Upload 2.0.2"));
    QVERIFY(!w.isWindowModified());
    const auto* logo = w.findChild<QLabel*>(QStringLiteral("logoLabel"));
    QVERIFY(!logo->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(logo->size(), QSize(115, 40));
    // An empty description means the button shows none. The checkable buttons are the three that
    // select a page, as page_switching shows.
    const struct {
        const char* name;
        const char* text;
        const char* description;
        bool checkable;
    } expected[] = {
        {"actionsButton", "Рассылка", "", true},
        {"saveToFileButton", "Сохранить", "в файл", false},
        {"loadFromFileButton", "Загрузить", "из файла", false},
        {"configUiButton", "Конфигурация", "", true},
        {"settingsButton", "Настройки", "", false},
        {"aboutButton", "О программе", "", false},
        {"configTextButton", "Текст", "конфигурации", true},
        {"newConfigButton", "Создать новую", "", false},
    };
    for (const auto& e : expected) {
        QCommandLinkButton* b = button(w, e.name);
        QVERIFY2(b, e.name);
        QCOMPARE(b->text(), QString::fromUtf8(e.text));
        QCOMPARE(b->description(), QString::fromUtf8(e.description));
        QCOMPARE(b->isCheckable(), e.checkable);
        QVERIFY2(!b->icon().isNull(), e.name);
    }
    QVERIFY(button(w, "configUiButton")->isChecked());
    QCOMPARE(w.currentPage(), int(MainWindow::editor_page));
    QCOMPARE(w.saveAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(w.openAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(w.saveAction()->text(), QStringLiteral("Сохранить"));
    QCOMPARE(w.openAction()->text(), QStringLiteral("Открыть"));
    QVERIFY(w.actions().contains(w.saveAction()));
    // The configuration starts empty, yet after the window is made it holds four request entries.
    // language_switch_is_stored relies on that count.
    QVERIFY(config.request_info.size() == 4);
}

void Tst_main_window::language_switch_is_stored() {
    Config config;
    fill(config);
    {
        MainWindow w(config);
        // A renamed default sensor keeps the user's name; the others follow the language.
        QCOMPARE(config.request_info.size(), size_t(4));
        // Renamed before the switch, so entry 1 must keep this name while entries 0 and 2 are
        // renamed into English.
        config.request_info[1]->name = QStringLiteral("Моя прошивка");
        w.show();
        QCOMPARE(QCoreApplication::translate("mbox", "Да"), QStringLiteral("Да"));
        // Qt's own buttons speak the program's language, not the system locale (C here).
        QCOMPARE(qt_cancel_text(), QStringLiteral("Отмена"));
        // Leaves the editor page first, so the switch is seen to bring the editor page back.
        button(w, "configTextButton")->click();
        QCOMPARE(w.currentPage(), int(MainWindow::text_page));
        QTimer* t = choose_language_in_settings(1);
        // The expectation is set before the click because the switch logs this line while the
        // dialog is handled. QTest fails the test if an expected message never arrives.
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"English\" \"zelvo_tq_upload_v2_en_US.qm\"");
        button(w, "settingsButton")->click();
        // Deleted only after the click returns, since the dialog runs inside the click.
        delete t;
        QCOMPARE(current_language(), 1);
        QCOMPARE(button(w, "actionsButton")->text(), QStringLiteral("Operations"));
        QCOMPARE(button(w, "saveToFileButton")->description(), QStringLiteral("to a file"));
        QCOMPARE(w.windowTitle(), QStringLiteral("untitled[*] - Zelvo TQ Upload 2.0.2"));
        QCOMPARE(w.openAction()->text(), QStringLiteral("Open"));
        QCOMPARE(QCoreApplication::translate("mbox", "Да"), QStringLiteral("Yes"));
        QCOMPARE(qt_cancel_text(), QStringLiteral("Cancel"));
        // Pages rebuilt, the editor shown, the text regenerated from the model.
        QCOMPARE(w.currentPage(), int(MainWindow::editor_page));
        QVERIFY(button(w, "configUiButton")->isChecked());
        QVERIFY(w.textForm()->text().contains(QStringLiteral("10.1.2.3")));
        QCOMPARE(config.request_info[0]->name, QStringLiteral("Device type"));
        QCOMPARE(config.request_info[1]->name, QStringLiteral("Моя прошивка"));
        QVERIFY(!config.request_info[2]->name.contains(QChar(0x0432))); // no Cyrillic "в" left
        QVERIFY(w.textForm()->text().contains(QStringLiteral("\"Device type\"")));
        QCOMPARE(Temp_settings::stored_language(), 1); // saved when chosen
    }
    // The choice outlives the window that made it.
    QCOMPARE(Temp_settings::stored_language(), 1);
    {
        // The second window reads the stored English at construction, so the log line comes from
        // the constructor. Switching back to Russian logs an empty file name.
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"English\" \"zelvo_tq_upload_v2_en_US.qm\"");
        MainWindow w(config);
        QCOMPARE(button(w, "newConfigButton")->text(), QStringLiteral("New configuration"));
        QTimer* t = choose_language_in_settings(0);
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"Русский\" \"\"");
        button(w, "settingsButton")->click();
        delete t;
        QCOMPARE(button(w, "newConfigButton")->text(), QStringLiteral("Создать новую"));
        QCOMPARE(QCoreApplication::translate("mbox", "Да"), QStringLiteral("Да"));
        QCOMPARE(qt_cancel_text(), QStringLiteral("Отмена"));
    }
    QCOMPARE(Temp_settings::stored_language(), 0);
}

void Tst_main_window::unknown_language_index() {
    // Index 7 names no language: the log shows empty name and file, and the texts stay the Russian
    // source strings. current_language still reports 7, and the stored value is not rewritten.
    Temp_settings::store_language(7);
    Config config;
    {
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"\" \"\"");
        MainWindow w(config);
        QCOMPARE(current_language(), 7);
        QCOMPARE(button(w, "actionsButton")->text(), QStringLiteral("Рассылка"));
        QCOMPARE(QCoreApplication::translate("mbox", "Нет"), QStringLiteral("Нет"));
    }
    QCOMPARE(Temp_settings::stored_language(), 7);
}

void Tst_main_window::page_switching() {
    Config config;
    fill(config);
    MainWindow w(config);
    w.show();
    button(w, "configTextButton")->click();
    QCOMPARE(w.currentPage(), int(MainWindow::text_page));
    QVERIFY(w.textForm()->text().contains(QStringLiteral("\"10.1.2.3\"")));
    QVERIFY(w.textForm()->text().contains(QStringLiteral("123456789012345")));

    // The button of the page already shown does nothing: not even the text is read.
    w.textForm()->editor()->setPlainText(QStringLiteral("garbage"));
    button(w, "configTextButton")->click();
    QVERIFY(Message_box_seam::take_shown().isEmpty());
    QCOMPARE(w.currentPage(), int(MainWindow::text_page));

    // A valid edit reaches the model when the page is left.
    QString text = w.textForm()->text();
    // revert throws away the garbage and restores the text generated from the model, so the port
    // edit below starts from valid text.
    w.textForm()->revert();
    text = w.textForm()->text().replace(QStringLiteral("5000"), QStringLiteral("5001"));
    w.textForm()->editor()->setPlainText(text);
    // Leaving the text page for the operations page reads the text into the model, so the port
    // becomes 5001 without any box.
    button(w, "actionsButton")->click();
    QCOMPARE(w.currentPage(), int(MainWindow::actions_page));
    QCOMPARE(config.servers().at(0).port, 5001);
    QVERIFY(Message_box_seam::take_shown().isEmpty());

    button(w, "configUiButton")->click();
    QCOMPARE(w.currentPage(), int(MainWindow::editor_page));
    QVERIFY(button(w, "configUiButton")->isChecked());
}

void Tst_main_window::invalid_text_keeps_the_page() {
    Config config;
    fill(config);
    MainWindow w(config);
    w.show();
    button(w, "configTextButton")->click();
    const QString received = w.textForm()->text();
    // The unclosed "server(" makes the text unreadable, and the window places the cursor at the
    // error it reports.
    const QString broken = received + QStringLiteral("\nserver(");
    w.textForm()->editor()->setPlainText(broken);

    // No answer queued: Esc, which is "Вернуться": the edits stay.
    button(w, "configUiButton")->click();
    QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(shown[0].icon, QMessageBox::Critical);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("Ошибка в ")));
    verify_cursor_at(w, shown[0].text);
    QCOMPARE(shown[0].buttons,
             QStringList({QStringLiteral("Откатить все изменения"), QStringLiteral("Вернуться")}));
    QCOMPARE(w.currentPage(), int(MainWindow::text_page));
    QVERIFY(button(w, "configTextButton")->isChecked());
    QCOMPARE(w.textForm()->text(), broken);

    // Reverting restores the text that was received, but the page still does not change: the user
    // stays on the text page, and the model still holds its one device.
    Message_box_seam::push_answer(0); // "Откатить все изменения"
    button(w, "actionsButton")->click();
    QCOMPARE(Message_box_seam::take_shown().size(), 1);
    QCOMPARE(w.currentPage(), int(MainWindow::text_page));
    QVERIFY(button(w, "configTextButton")->isChecked());
    QCOMPARE(w.textForm()->text(), received);
    QCOMPARE(config.devices().size(), size_t(1));
}

void Tst_main_window::save_refused_while_text_is_invalid() {
    Config config;
    MainWindow w(config);
    w.show();
    button(w, "configTextButton")->click();
    // This text is refused: one box is shown, the file dialog is never asked, and no file is
    // written, so the file name queued below goes unused.
    w.textForm()->editor()->setPlainText(QStringLiteral("simultaneously = 0\n"));
    File_dialog_seam::push_file_name(cwd.file(QStringLiteral("x.zelvo_tq_upload")));
    w.saveAction()->trigger();
    QCOMPARE(Message_box_seam::take_shown().size(), 1);
    QVERIFY(File_dialog_seam::take_titles().isEmpty());
    QVERIFY(!QFile::exists(cwd.file(QStringLiteral("x.zelvo_tq_upload"))));
}

void Tst_main_window::save_and_load() {
    const QString plain = cwd.file(QStringLiteral("plain.zelvo_tq_upload"));
    const QString locked = cwd.file(QStringLiteral("locked.zelvo_tq_upload"));
    Config config;
    fill(config);
    MainWindow w(config);
    w.show();

    File_dialog_seam::push_file_name(plain);
    // An empty password saves the file as plain text.
    Password_dialog_seam::push_password(QString()); // "Без пароля"
    button(w, "saveToFileButton")->click();
    QCOMPARE(File_dialog_seam::take_titles(),
             QStringList{QStringLiteral("В какой файл записать конфигурацию?")});
    QCOMPARE(Password_dialog_seam::take_asked().at(0).title, QStringLiteral("Новый пароль"));
    const QByteArray saved = read_bytes(plain);
    // The plain file starts with the UTF-8 byte order mark, and saving takes the file's name into
    // the title and clears the modified mark.
    QVERIFY(saved.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(w.windowTitle(), QStringLiteral("plain.zelvo_tq_upload[*] - Zelvo TQ Upload 2.0.2"));
    QVERIFY(!w.isWindowModified());
    QVERIFY(saved.contains("123456789012345"));
    // PINs in plain text: for the owner's eyes only, whatever the umask.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFile::permissions(plain) & others, QFile::Permissions());

    File_dialog_seam::push_file_name(locked);
    Password_dialog_seam::push_password(QStringLiteral("pw"));
    w.saveAction()->trigger();
    // The file saved with a password does not start like the plain file; it starts with the two
    // bytes checked here, and it is kept private like the plain one.
    QVERIFY(read_bytes(locked).startsWith("\x97\xA1"));
    QCOMPARE(QFile::permissions(locked) & others, QFile::Permissions());
    QCOMPARE(File_dialog_seam::take_titles().size(), 1);

    // No question appears before New, because the window was saved just before.
    button(w, "newConfigButton")->click();
    QVERIFY(config.servers().empty());

    File_dialog_seam::push_file_name(locked);
    // The wrong password makes the window ask again in retry mode, and the second queued password
    // opens the file without any message box.
    Password_dialog_seam::push_password(QStringLiteral("wrong"));
    Password_dialog_seam::push_password(QStringLiteral("pw"));
    button(w, "loadFromFileButton")->click();
    QCOMPARE(File_dialog_seam::take_titles(), QStringList{QStringLiteral("Выберите файл конфигурации")});
    const QList<Password_dialog_seam::Asked> asked = Password_dialog_seam::take_asked();
    QCOMPARE(asked.size(), 3); // the new password of the second save, then the two of the load
    QCOMPARE(asked[1].title, QStringLiteral("Файл зашифрован - введите пароль"));
    QCOMPARE(asked[2].mode, Password_source::Mode::retry);
    QCOMPARE(asked[2].title, QStringLiteral("Пароль не подошёл - попробуйте ещё раз"));
    QVERIFY(Message_box_seam::take_shown().isEmpty());
    QCOMPARE(config.devices().size(), size_t(1));
    QCOMPARE(config.devices()[0].imei, 123456789012345ull);
    QVERIFY(w.textForm()->text().contains(QStringLiteral("123456789012345")));

    // A plain file's byte order mark does not reach the text, so saving again writes one mark.
    File_dialog_seam::push_file_name(plain);
    w.openAction()->trigger();
    QVERIFY(!w.textForm()->text().startsWith(QChar(0xFEFF)));
    QVERIFY(w.textForm()->text().startsWith(QLatin1Char('#')));
    File_dialog_seam::push_file_name(plain);
    Password_dialog_seam::push_password(QString());
    w.saveAction()->trigger();
    // Loading the plain file and saving it again gives the same bytes as the first save, so the
    // byte order mark is written exactly once.
    QCOMPARE(read_bytes(plain), saved);
    QVERIFY(Message_box_seam::take_shown().isEmpty());

    // Cancelling the password leaves everything as it was.
    button(w, "newConfigButton")->click();
    File_dialog_seam::push_file_name(locked);
    // No password is queued here, so the password dialog counts as cancelled.
    w.openAction()->trigger();
    QVERIFY(config.devices().empty());
    QVERIFY(Message_box_seam::take_shown().isEmpty());
}

void Tst_main_window::load_failures_reset_the_configuration() {
    const QString bad_text = cwd.file(QStringLiteral("bad.zelvo_tq_upload"));
    // The text breaks off inside device(, so the parse fails after simultaneously = 5 was already
    // read.
    write_bytes(bad_text, "simultaneously = 5\nserver(address \"a\", port 1) {\n  device(\n");
    const QString not_utf8 = cwd.file(QStringLiteral("binary.zelvo_tq_upload"));
    // One byte that is not valid UTF-8: the window calls it no configuration file at all and stays
    // on the editor page.
    write_bytes(not_utf8, QByteArray("\x97", 1));

    Config config;
    fill(config);
    MainWindow w(config);
    w.show();
    File_dialog_seam::push_file_name(not_utf8);
    button(w, "loadFromFileButton")->click();
    QStringList texts = Message_box_seam::take_texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].contains(QStringLiteral("не может быть файлом конфигурации")));
    // Even a failed load empties the configuration that fill had set.
    QVERIFY(config.servers().empty());
    QCOMPARE(w.currentPage(), int(MainWindow::editor_page));

    // Filled again so that the second failure's reset can be seen.
    fill(config);
    File_dialog_seam::push_file_name(bad_text);
    button(w, "loadFromFileButton")->click();
    texts = Message_box_seam::take_texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].contains(QStringLiteral("bad.zelvo_tq_upload")));
    QVERIFY(config.servers().empty());
    // The value the bad file set before its error is not kept. The file's name is not taken
    // either, and the window is not marked modified.
    QVERIFY(!config.params.given[p_simultaneously]);
    // The faulty text is shown on the text page.
    QCOMPARE(w.currentPage(), int(MainWindow::text_page));
    QVERIFY(button(w, "configTextButton")->isChecked());
    QVERIFY(w.textForm()->text().startsWith(QStringLiteral("simultaneously = 5\n")));
    verify_cursor_at(w, texts[0]);
    QVERIFY(w.configFileName().isEmpty());
    QVERIFY(!w.isWindowModified());

    // The faulty text was never what the configuration held: undoing edits to it
    // goes back to the empty configuration, not to the faulty text.
    Message_box_seam::push_answer(0); // "Откатить все изменения"
    button(w, "configUiButton")->click();
    QCOMPARE(Message_box_seam::take_shown().size(), 1);
    QCOMPARE(w.textForm()->text(), QString());
    button(w, "configUiButton")->click();
    QCOMPARE(w.currentPage(), int(MainWindow::editor_page));
    QVERIFY(config.servers().empty());
}

void Tst_main_window::filter_block_fits_the_page() {
    Config config;
    fill(config);
    // A second device whose IMEI does not contain "123456", so the filter lets through only 1 of
    // the 2 devices.
    Device d;
    d.imei = 5;
    config.add_device(d);
    MainWindow w(config);
    w.show();
    w.editorPage()
        ->findChild<QLineEdit*>(QStringLiteral("deviceFilterEdit"))
        ->setText(QStringLiteral("123456"));
    const QString passing = QStringLiteral("Через заданный вами фильтр проходят только 1 из 2 устройств. ");

    // While a filter hides devices, switching to operations is refused and the editor page stays.
    button(w, "actionsButton")->click();
    QCOMPARE(
        Message_box_seam::take_texts(),
        QStringList(passing + QStringLiteral("Рассылка выполняется по всем устройствам конфигурации, а не "
                                             "только по прошедшим через фильтр. Чтобы перейти к "
                                             "рассылке, уберите фильтр.")));
    QCOMPARE(w.currentPage(), int(MainWindow::editor_page));
    QVERIFY(button(w, "configUiButton")->isChecked());

    File_dialog_seam::push_file_name(cwd.file(QStringLiteral("filtered.zelvo_tq_upload")));
    w.saveAction()->trigger();
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList(passing + QStringLiteral("В файл записывается вся конфигурация, а не только "
                                                  "устройства, прошедшие через фильтр. Чтобы сохранить "
                                                  "конфигурацию, уберите фильтр.")));
    // Saving is refused as well, before the file dialog opens.
    QVERIFY(File_dialog_seam::take_titles().isEmpty());

    // The text view keeps the writer's own words.
    button(w, "configTextButton")->click();
    const QStringList texts = Message_box_seam::take_texts();
    QCOMPARE(texts.size(), 1);
    // The box offers the switch to the text view, in the writer's own words.
    QVERIFY(texts[0].contains(QStringLiteral("Переключить на текстовое представление")));
}

void Tst_main_window::new_configuration() {
    Config config;
    fill(config);
    // Set so that New can be seen to clear the parameters too, not only the servers.
    config.params.set(p_cmd_timeout, true, 5);
    MainWindow w(config);
    button(w, "configTextButton")->click();
    QVERIFY(!w.textForm()->text().isEmpty());
    button(w, "newConfigButton")->click();
    // No question is asked, because looking at the text page is not an edit.
    QVERIFY(Message_box_seam::take_shown().isEmpty());
    QVERIFY(config.servers().empty());
    QVERIFY(!config.params.given[p_cmd_timeout]);
    QCOMPARE(w.textForm()->text(), QString());
}

void Tst_main_window::unsaved_changes_data() {
    QTest::addColumn<QString>("command");
    // Answer 0 saves, 1 discards and 2 cancels. Esc (-1) counts as cancel, and load is tried only
    // with cancel.
    QTest::addColumn<int>("answer"); // -1: the box is closed with Esc
    QTest::addColumn<bool>("goes_on");
    QTest::newRow("new, save") << "new" << 0 << true;
    QTest::newRow("new, discard") << "new" << 1 << true;
    QTest::newRow("new, cancel") << "new" << 2 << false;
    QTest::newRow("new, Esc") << "new" << -1 << false;
    QTest::newRow("close, save") << "close" << 0 << true;
    QTest::newRow("close, discard") << "close" << 1 << true;
    QTest::newRow("close, cancel") << "close" << 2 << false;
    QTest::newRow("load, cancel") << "load" << 2 << false;
}

void Tst_main_window::unsaved_changes() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, goes_on);
    Config config;
    fill(config);
    MainWindow w(config);
    w.show();
    QVERIFY(!w.isConfigModified());

    // Typing into the text is a change, and stays one once the text was read.
    button(w, "configTextButton")->click();
    QVERIFY(!w.isWindowModified());
    w.textForm()->editor()->moveCursor(QTextCursor::End);
    // The insert marks the window modified at once. Leaving the page reads the 7 into the model,
    // and the window stays modified.
    w.textForm()->editor()->insertPlainText(QStringLiteral("\nsimultaneously = 7\n"));
    QVERIFY(w.isWindowModified());
    button(w, "configUiButton")->click();
    QCOMPARE(config.params[p_simultaneously], 7u);
    QVERIFY(w.isWindowModified());

    // The file is named after the data row, for example "new, save" becomes
    // new_save.zelvo_tq_upload, so each row writes its own file.
    const QString file = cwd.file(
        QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("_")) +
        QStringLiteral(".zelvo_tq_upload"));
    if (answer >= 0)
        Message_box_seam::push_answer(answer);
    // Only the save answer goes on to the file dialog and the password dialog, so only then are
    // their answers queued.
    if (answer == 0) {
        File_dialog_seam::push_file_name(file);
        Password_dialog_seam::push_password(QString());
    }
    // close returns false when the question is cancelled, and goes_on expects that for the cancel
    // row.
    bool closed = false;
    if (command == QLatin1String("new"))
        button(w, "newConfigButton")->click();
    else if (command == QLatin1String("close"))
        closed = w.close();
    else
        button(w, "loadFromFileButton")->click();

    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    // The question names the configuration «Новая конфигурация», although the title calls it без
    // имени.
    QCOMPARE(shown[0].text,
             QStringLiteral("В конфигурации «Новая конфигурация» есть несохранённые изменения. "
                            "Сохранить их?"));
    QCOMPARE(shown[0].buttons, QStringList({QStringLiteral("Сохранить"), QStringLiteral("Не сохранять"),
                                            QStringLiteral("Отмена")}));
    // The file exists exactly when the answer was save, and then it holds the typed parameter.
    QCOMPARE(QFile::exists(file), answer == 0);
    if (answer == 0)
        QVERIFY(read_bytes(file).contains("simultaneously = 7"));
    if (!goes_on) {
        // Nothing happened: not even the file dialog of the load.
        QVERIFY(File_dialog_seam::take_titles().isEmpty());
        QCOMPARE(config.params[p_simultaneously], 7u);
        QCOMPARE(config.servers().size(), size_t(1));
        QVERIFY(w.isWindowModified());
        QVERIFY(w.isVisible());
    } else if (command == QLatin1String("new")) {
        QVERIFY(config.servers().empty());
        QVERIFY(!w.isWindowModified());
        // After New, the title goes back to the untitled name.
        QCOMPARE(w.windowTitle(), QStringLiteral("без имени[*] - Zelvo TQ Upload 2.0.2"));
    } else {
        QVERIFY(closed);
    }
}

void Tst_main_window::settings_regenerate_the_text() {
    Config config;
    MainWindow w(config);
    w.show();
    button(w, "configTextButton")->click();
    // connect_timeout is not in the text until the settings dialog sets it.
    QVERIFY(!w.textForm()->text().contains(QStringLiteral("connect_timeout")));
    // Answers the settings dialog: checks connect_timeout, sets it to 4500 and presses OK. The
    // regenerated text then carries the value.
    QTimer* t = when_modal_shown([](QWidget* d) {
        d->findChild<QCheckBox*>(QStringLiteral("connect_timeout"))->setChecked(true);
        d->findChild<QSpinBox*>(QStringLiteral("connect_timeout_value"))->setValue(4500);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    button(w, "settingsButton")->click();
    delete t;
    QVERIFY(w.textForm()->text().contains(QStringLiteral("connect_timeout = 4500")));

    // Unread edits on the text page are read before the dialog opens; text that
    // does not read keeps the dialog closed.
    w.textForm()->editor()->setPlainText(QStringLiteral("connect_timeout = 10\nbroken"));
    bool opened = false;
    t = when_modal_shown([&opened](QWidget* d) {
        opened = true;
        d->close();
    });
    button(w, "settingsButton")->click();
    // Lets pending events run, so the watcher would have fired had any dialog opened.
    QCoreApplication::processEvents();
    delete t;
    QVERIFY(!opened);
    QCOMPARE(Message_box_seam::take_shown().size(), 1);
}

void Tst_main_window::minimum_size_cuts_no_text_data() {
    QTest::addColumn<int>("language");
    // The row that switches starts in Russian and changes language through the settings after the
    // window is shown.
    QTest::addColumn<bool>("switched"); // at run time, through the settings, after the window is shown
    QTest::newRow("Русский") << 0 << false;
    QTest::newRow("English") << 1 << false;
    QTest::newRow("English, switched to") << 1 << true;
}

// At its minimum size the window still shows every navigation button's text and
// description and the whole explanation of the schedule.
void Tst_main_window::minimum_size_cuts_no_text() {
    QFETCH(int, language);
    QFETCH(bool, switched);
    Temp_settings::store_language(switched ? 0 : language);
    Config config;
    fill(config);
    // Each expected log line must arrive. The window logs its stored language when it is built,
    // and the switch logs English again.
    if (switched || language == 0)
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"Русский\" \"\"");
    if (language == 1)
        QTest::ignoreMessage(QtDebugMsg, "Current language: \"English\" \"zelvo_tq_upload_v2_en_US.qm\"");
    MainWindow w(config);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (switched) {
        QTimer* t = choose_language_in_settings(language);
        button(w, "settingsButton")->click();
        delete t;
    }
    // Deletes any widgets left waiting for deferred deletion, so findChildren below counts only
    // live widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QCOMPARE(current_language(), language);
    // The schedule group box belongs to the operations page, so that page is shown before the
    // window is shrunk to its minimum.
    button(w, "actionsButton")->click();
    w.resize(w.minimumSize());
    QApplication::processEvents();
    // The window must take its minimum size exactly; otherwise the heights below would be measured
    // at some other size.
    QCOMPARE(w.size(), w.minimumSize());
    const QList<QCommandLinkButton*> navigation = w.findChildren<QCommandLinkButton*>();
    QVERIFY(navigation.size() >= 7);
    // A button is tall enough when its height is at least what heightForWidth asks for at its
    // current width, so neither its text nor its description is cut.
    for (const QCommandLinkButton* b : navigation)
        QVERIFY2(b->height() >= static_cast<const QWidget*>(b)->heightForWidth(b->width()),
                 qPrintable(b->text()));
    const auto* schedule = w.findChild<QGroupBox*>(QStringLiteral("scheduleGroupBox"));
    QVERIFY(schedule);
    int wrapped = 0;
    // Only word-wrapped labels are measured, since only their height depends on width. Counting
    // them makes sure the loop checked at least one label.
    for (const QLabel* label : schedule->findChildren<QLabel*>()) {
        if (!label->wordWrap())
            continue;
        ++wrapped;
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
    }
    QVERIFY(wrapped > 0);
}

// QTEST_MAIN makes the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Tst_main_window)
#include "tst_main_window.moc"
