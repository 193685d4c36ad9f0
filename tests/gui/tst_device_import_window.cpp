// The editor's "Импорт…": a spreadsheet's devices and servers added to the configuration
// after one question that names the skipped lines, or nothing added.

#include "config/config.h"
#include "config/config_reader.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/config_files.h"
#include "ui/editconfigform.h"
#include "ui/message_boxes.h"
#include "ui/table_devices.h"

#include <QLabel>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

namespace {

// Flattens each server to "address:port username" in configuration order, so one comparison checks
// order, login and where a new server went; a server with no username ends in a space, as
// "сервер.рф:2000 " does below.
QStringList servers_of(const Config& config) {
    QStringList out;
    for (const Server& s : config.servers())
        out << QStringLiteral("%1:%2 %3").arg(s.address, QString::number(s.port), s.username);
    return out;
}

// One "server imei pin notes" line per device, in configuration order; the zero-based server index
// is shown plus one, so a device on the second server starts with "2", and IMEIs appear as the
// 15-digit text imei_text gives, such as 000000000000005 for 5.
QStringList devices_of(const Config& config) {
    QStringList out;
    for (const Device& d : config.devices())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::number(d.server + 1), imei_text(d.imei), QString::fromLatin1(d.pin_text()),
                        d.notes);
    return out;
}

} // namespace

// Each test slot runs between init and cleanup: a fresh working directory for its CSV files, and
// the message-box and file-dialog seams recording, so the form's dialogs take queued answers and
// file names instead of waiting for a user.
class Tst_device_import_window : public QObject {
    Q_OBJECT
private slots:
    void init() {
        cwd.reset(new Temp_cwd);
        Message_box_seam::start_recording();
        File_dialog_seam::start_recording();
    }
    void cleanup() {
        File_dialog_seam::stop_recording();
        Message_box_seam::stop_recording();
        // The directory goes last, after both seams stop recording.
        cwd.reset();
    }
    void adds_after_the_question();
    void cancel_and_nothing_valid_change_nothing();
    void own_csv_and_copy_read_back();

private:
    // Replaced in each init, so files written by one test are gone before the next.
    std::unique_ptr<Temp_cwd> cwd;
};

// Windows-1251 with ";" as a spreadsheet in a Russian locale saves it: the server that is
// there already keeps its login, the new one comes after it, the duplicate and the bad
// IMEI are named in the question with their lines.
void Tst_device_import_window::adds_after_the_question() {
    // The server already holds login "op" and IMEI 5, which makes the file's "h;1;5" row a
    // duplicate.
    Config config;
    read_config_text("server(address \"h\", port 1, username \"op\", password \"pw\") {\n"
                     " device(imei 5, pin \"1\", notes \"old\")\n}\n",
                     config);
    EditConfigForm form(config);
    // Counts configEdited so the test can require exactly one emission for the whole import.
    QSignalSpy edited(&form, &EditConfigForm::configEdited);
    const QString csv = cwd->file(QStringLiteral("fleet.csv"));
    write_bytes(csv, QTextCodec::codecForName("Windows-1251")
                         ->fromUnicode(QStringLiteral("Адрес;Порт;IMEI;PIN;Примечание\r\n"
                                                      "h;1;5;1;повтор\r\n"
                                                      "сервер.рф;2000;7;77;Фура «А»\r\n"
                                                      "h;1;12x;;\r\n"
                                                      "h;1;6;66;Самосвал\r\n")));
    File_dialog_seam::push_file_name(csv);
    // Answer 0 is the box's first button, "Добавить"; the file name queued above answers the open
    // dialog the button raises.
    Message_box_seam::push_answer(0);
    child<QPushButton>(&form, "importDevicesButton")->click();

    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 1);
    // Warning, not the Question icon a clean file gets, because lines were skipped.
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Импорт устройств"));
    QCOMPARE(
        shown[0].text,
        QStringLiteral("В файле «%1» устройств для добавления: 2 (новых серверов: 1), пропущено строк: 2.\n\n"
                       "строка 2: Устройство с IMEI=000000000000005, подключенное через сервер с адресом «h» "
                       "и номером порта 1, уже есть в текущей конфигурации.\n"
                       "строка 4: Значение параметра «IMEI» должно быть целым десятичным числом, не "
                       "превышающим 999999999999999.\n\n"
                       "Добавить устройства в конфигурацию?")
            .arg(csv));
    QCOMPARE(shown[0].buttons, (QStringList{QStringLiteral("Добавить"), QStringLiteral("Отмена")}));
    QCOMPARE(File_dialog_seam::take_titles(), QStringList{QStringLiteral("Импорт устройств из таблицы")});

    // The new server is appended after "h" with no login, while "h" keeps "op".
    QCOMPARE(servers_of(config), (QStringList{QStringLiteral("h:1 op"), QStringLiteral("сервер.рф:2000 ")}));
    QCOMPARE(devices_of(config), (QStringList{QStringLiteral("1 000000000000005 1 old"),
                                              QStringLiteral("1 000000000000006 66 Самосвал"),
                                              QStringLiteral("2 000000000000007 77 Фура «А»")}));
    QCOMPARE(edited.count(), 1);
    // The table shows them and the new server has its block.
    QCOMPARE(form.table()->model()->rowCount(), 3);
    // QTRY_COMPARE lets events run until a second title label exists, one per server block.
    QTRY_COMPARE(form.findChildren<QLabel*>(QStringLiteral("titleLabel")).size(), 2);
}

void Tst_device_import_window::cancel_and_nothing_valid_change_nothing() {
    Config config;
    // A server without login holding IMEI 5, so "h,1,5" in the bad file below is a duplicate.
    read_config_text("server(address \"h\", port 1) {\n device(imei 5, pin \"1\")\n}\n", config);
    EditConfigForm form(config);
    QSignalSpy edited(&form, &EditConfigForm::configEdited);
    const QString good = cwd->file(QStringLiteral("good.csv"));
    // Comma separators, English headers, LF line ends and no PIN or notes columns: a second format
    // the importer must read.
    write_bytes(good, "address,port,imei\nh,1,6\n");

    // "Отмена" (and Escape, the box's answer when none is queued).
    File_dialog_seam::push_file_name(good);
    // Answer 1 is "Отмена"; the second click below has no answer queued.
    Message_box_seam::push_answer(1);
    child<QPushButton>(&form, "importDevicesButton")->click();
    File_dialog_seam::push_file_name(good);
    child<QPushButton>(&form, "importDevicesButton")->click();
    const QList<Message_box_seam::Shown> asked = Message_box_seam::take_shown();
    // Both cancelled attempts still showed the question once each.
    QCOMPARE(asked.size(), 2);
    // Nothing was skipped, so the icon is Question.
    QCOMPARE(asked[0].icon, QMessageBox::Question);
    QCOMPARE(asked[0].text, QStringLiteral("В файле «%1» устройств для добавления: 1 (новых серверов: 0), "
                                           "пропущено строк: 0.\n\nДобавить устройства в конфигурацию?")
                                .arg(good));

    // The file dialog cancelled: no box at all.
    child<QPushButton>(&form, "importDevicesButton")->click();
    QVERIFY(Message_box_seam::take_shown().isEmpty());

    // Nothing that could be added: the error box with the reasons.
    const QString bad = cwd->file(QStringLiteral("bad.csv"));
    write_bytes(bad, "address,port,imei\nh,1,5\n,1,6\n");
    File_dialog_seam::push_file_name(bad);
    child<QPushButton>(&form, "importDevicesButton")->click();
    QCOMPARE(
        Message_box_seam::take_texts(),
        QStringList{QStringLiteral("В файле «%1» нет ни одного устройства, которое можно добавить в "
                                   "конфигурацию.\n\n"
                                   "строка 2: Устройство с IMEI=000000000000005, подключенное через сервер "
                                   "с адресом «h» и номером порта 1, уже есть в текущей конфигурации.\n"
                                   "строка 3: Не указано значение параметра «Адрес».")
                        .arg(bad)});

    // A file that is not a device table.
    const QString other = cwd->file(QStringLiteral("other.csv"));
    // The header has no address column, so the file is refused before any row is read.
    write_bytes(other, "name,value\n");
    File_dialog_seam::push_file_name(other);
    child<QPushButton>(&form, "importDevicesButton")->click();
    QCOMPARE(
        Message_box_seam::take_texts(),
        QStringList{QStringLiteral("В первой строке файла «%1» нет столбца «Адрес». Первая строка должна "
                                   "называть столбцы «Адрес», «Порт» и «IMEI» (по желанию также «PIN» и "
                                   "«Комментарий»), или по-английски address, port, imei, pin и notes.")
                        .arg(other)});

    // After five attempts the configuration is unchanged and configEdited never fired.
    QCOMPARE(devices_of(config), QStringList{QStringLiteral("1 000000000000005 1 ")});
    QCOMPARE(servers_of(config), QStringList{QStringLiteral("h:1 ")});
    QCOMPARE(edited.count(), 0);
}

// The device table's CSV and its copy, imported into an empty configuration, give the
// same servers, devices and comments back (PINs are in neither).
void Tst_device_import_window::own_csv_and_copy_read_back() {
    Config source;
    // The notes hold a leading "=", a comma, quotes and a semicolon, which both the CSV and the
    // copied text must carry through; the two servers each hold IMEI 1, which is no duplicate
    // since devices are matched together with their server.
    read_config_text("server(address \"a.example\", port 7001) {\n"
                     " device(imei 1, pin \"\", notes \"=1+2, \\\"quoted\\\"; x\")\n"
                     " device(imei 356789012345678, pin \"\", notes \"Фура\")\n}\n"
                     "server(address \"b.example\", port 7002) {\n device(imei 1, pin \"\")\n}\n",
                     source);
    Table_devices table(source);
    // table_text reports through this counter how many rows it left out; it must stay 0 so both
    // files hold every device.
    int skipped = 0;
    const QByteArray copy = table.table_text(skipped).toUtf8();
    QCOMPARE(skipped, 0);
    write_bytes(cwd->file(QStringLiteral("table.csv")), table.csv());
    write_bytes(cwd->file(QStringLiteral("copy.txt")), copy);

    // Each file gets its own empty configuration and form, so the second import cannot see the
    // first one's devices.
    for (const QString& name : {QStringLiteral("table.csv"), QStringLiteral("copy.txt")}) {
        Config config;
        EditConfigForm form(config);
        File_dialog_seam::push_file_name(cwd->file(name));
        // "Добавить"; with an empty configuration no row is a duplicate.
        Message_box_seam::push_answer(0);
        child<QPushButton>(&form, "importDevicesButton")->click();
        QCOMPARE(Message_box_seam::take_shown().size(), 1);
        QCOMPARE(servers_of(config), servers_of(source));
        // PINs compare equal because every source PIN is empty.
        QCOMPARE(devices_of(config), devices_of(source));
    }
}

QTEST_MAIN(Tst_device_import_window)
#include "tst_device_import_window.moc"
