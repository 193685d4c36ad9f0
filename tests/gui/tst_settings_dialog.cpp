/*
 * Tests the program settings dialog against a Config built fresh in each test. Each test opens the
 * dialog on that config, which also reflects the process-wide trace flag and current language. It
 * then edits the dialog's checkboxes, value boxes or language combo and presses a button. Finally
 * it checks what reached the config, the trace flag and the language, and which texts the recorded
 * message boxes showed.
 */
#include "app/languages.h"
#include "app/log.h"
#include "config/config.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/message_boxes.h"
#include "ui/programsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
// The message shown when OK is pressed with nothing changed; the tests compare the recorded
// message box texts against it.
const QString nothing_changed = QStringLiteral(
    "Ничего не изменилось.\nЕсли вы не хотите ничего менять, закройте диалог кнопкой «Отмена».");

// The checkbox that says whether a parameter's own value is used; its object name is the
// parameter's name, e.g. "connect_timeout".
QCheckBox* box(QDialog& d, const char* name) {
    return d.findChild<QCheckBox*>(QLatin1String(name));
}
// The value box of the same parameter, named by the parameter's name plus "_value", so
// "connect_timeout" finds "connect_timeout_value".
QSpinBox* value(QDialog& d, const char* name) {
    return d.findChild<QSpinBox*>(QLatin1String(name) + QLatin1String("_value"));
}
// Clicks a standard button of the dialog's "buttonBox", so the dialog's own handling of OK or
// Cancel runs as it would for a user.
void press(QDialog& d, QDialogButtonBox::StandardButton which) {
    d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which)->click();
}
} // namespace

class Tst_settings_dialog : public QObject {
    Q_OBJECT
private slots:
    // Trace and the current language are process-wide, so every test starts from trace off and
    // language 0, and recording starts anew so take_texts returns only this test's boxes.
    void init() {
        Message_box_seam::start_recording();
        set_trace_enabled(false);
        set_current_language(0);
    }
    void cleanup() { Message_box_seam::stop_recording(); }
    void opens_with_the_configuration();
    void ok_without_changes_stays();
    void trace_only_is_applied_and_cancelled();
    void restore_defaults_then_cancel_changes_nothing();
    void unchecking_disables_and_restores_default();
    void changed_value_and_language_accepted();
    void unknown_language_index_is_kept();
    void tooltips();

private:
    Temp_cwd cwd;
};

// A parameter given in the config opens checked with its value box enabled. One not given opens
// unchecked and disabled and shows its default, 900000 for upfile_timeout. The combo lists the two
// languages with icons, and index 0 is current.
void Tst_settings_dialog::opens_with_the_configuration() {
    Config config;
    config.params.set(p_connect_timeout, true, 5000);
    set_trace_enabled(true);
    ProgramSettingsDialog dialog(config);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройки программы"));
    QVERIFY(box(dialog, "connect_timeout")->isChecked());
    QVERIFY(value(dialog, "connect_timeout")->isEnabled());
    QCOMPARE(value(dialog, "connect_timeout")->value(), 5000);
    QVERIFY(!box(dialog, "upfile_timeout")->isChecked());
    QVERIFY(!value(dialog, "upfile_timeout")->isEnabled());
    QCOMPARE(value(dialog, "upfile_timeout")->value(), 900000);
    QCOMPARE(value(dialog, "simultaneously")->maximum(), 65535);
    QCOMPARE(value(dialog, "reconnect_delay")->maximum(), 86400000);
    QCOMPARE(value(dialog, "reconnect_delay")->minimum(), 1);
    QVERIFY(box(dialog, "traceEnable")->isChecked());

    auto* lang = dialog.findChild<QComboBox*>(QStringLiteral("langCombo"));
    QCOMPARE(lang->count(), 2);
    QCOMPARE(lang->itemText(0), QStringLiteral("Русский"));
    QCOMPARE(lang->itemText(1), QStringLiteral("English"));
    QCOMPARE(lang->itemData(1).toInt(), 1);
    QVERIFY(!lang->itemIcon(0).isNull());
    QVERIFY(!lang->itemIcon(1).isNull());
    QCOMPARE(lang->currentIndex(), 0);
}

// OK with every value as loaded shows the nothing-changed message and leaves the dialog open with
// its result still 0.
void Tst_settings_dialog::ok_without_changes_stays() {
    Config config;
    config.params.set(p_cmd_timeout, true, 777);
    ProgramSettingsDialog dialog(config);
    dialog.show();
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(Message_box_seam::take_texts(), QStringList{nothing_changed});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

// A change to trace alone is applied at once on OK. The dialog still closes as Rejected, with no
// message, and the config's given flags stay those of a default Op_params.
void Tst_settings_dialog::trace_only_is_applied_and_cancelled() {
    Config config;
    ProgramSettingsDialog dialog(config);
    dialog.show();
    box(dialog, "traceEnable")->setChecked(true);
    press(dialog, QDialogButtonBox::Ok);
    QVERIFY(trace_enabled());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(Message_box_seam::take_texts().isEmpty());
    QCOMPARE(config.params.given, Op_params().given);
}

// Restore defaults unchecks the parameters, resets their values to the defaults (simultaneously
// 100, link_timeout 3000) and clears trace, but leaves the language at 1. Cancel afterwards keeps
// the config's values and given flags, trace and language as they were before the dialog opened.
void Tst_settings_dialog::restore_defaults_then_cancel_changes_nothing() {
    Config config;
    config.params.set(p_simultaneously, true, 7);
    config.params.set(p_link_timeout, true, 1234);
    set_trace_enabled(true);
    set_current_language(1);
    const Op_params before = config.params;
    ProgramSettingsDialog dialog(config);
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("restoreDefaultsButton"))->click();
    QVERIFY(!box(dialog, "simultaneously")->isChecked());
    QCOMPARE(value(dialog, "simultaneously")->value(), 100);
    QCOMPARE(value(dialog, "link_timeout")->value(), 3000);
    QVERIFY(!value(dialog, "link_timeout")->isEnabled());
    QVERIFY(!box(dialog, "traceEnable")->isChecked());
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("langCombo"))->currentIndex(), 1);
    press(dialog, QDialogButtonBox::Cancel);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(config.params.value, before.value);
    QCOMPARE(config.params.given, before.given);
    QVERIFY(trace_enabled());
    QCOMPARE(current_language(), 1);
}

void Tst_settings_dialog::unchecking_disables_and_restores_default() {
    Config config;
    config.params.set(p_connect_timeout, true, 5);
    {
        // The first dialog is destroyed at the end of this block, before the config is checked and
        // a second dialog is opened on it.
        ProgramSettingsDialog dialog(config);
        dialog.show();
        box(dialog, "connect_timeout")->setChecked(false);
        QVERIFY(!value(dialog, "connect_timeout")->isEnabled());
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Unchecking and OK clears the given flag, and the config then reads the default 10000 instead
    // of the 5 set earlier. A new dialog shows that default in a disabled box.
    QVERIFY(!config.params.given[p_connect_timeout]);
    QCOMPARE(config.params[p_connect_timeout], 10000u);
    ProgramSettingsDialog again(config);
    QCOMPARE(value(again, "connect_timeout")->value(), 10000);
    QVERIFY(!value(again, "connect_timeout")->isEnabled());
}

// Checking a parameter enables its value box. OK then stores 4321 as given and switches the
// language to 1.
void Tst_settings_dialog::changed_value_and_language_accepted() {
    Config config;
    ProgramSettingsDialog dialog(config);
    dialog.show();
    box(dialog, "getparam_timeout")->setChecked(true);
    QVERIFY(value(dialog, "getparam_timeout")->isEnabled());
    value(dialog, "getparam_timeout")->setValue(4321);
    dialog.findChild<QComboBox*>(QStringLiteral("langCombo"))->setCurrentIndex(1);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(config.params.given[p_getparam_timeout]);
    QCOMPARE(config.params[p_getparam_timeout], 4321u);
    QCOMPARE(current_language(), 1);
    // The others stay at their defaults.
    QVERIFY(!config.params.given[p_cmd_timeout]);
    QCOMPARE(config.params[p_cmd_timeout], 10000u);
}

void Tst_settings_dialog::unknown_language_index_is_kept() {
    // Language 7 has no entry among the combo's two items, so the combo shows index -1. OK then
    // counts as no change, and the language stays 7 rather than being reset.
    set_current_language(7);
    Config config;
    ProgramSettingsDialog dialog(config);
    dialog.show();
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("langCombo"))->currentIndex(), -1);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(Message_box_seam::take_texts(), QStringList{nothing_changed});
    QCOMPARE(current_language(), 7);
}

void Tst_settings_dialog::tooltips() {
    Config config;
    ProgramSettingsDialog dialog(config);
    // The checkbox tooltip names the parameter and states its current default, here 10000
    // milliseconds. The checks below look for each default's number inside the longer texts.
    QCOMPARE(box(dialog, "connect_timeout")->toolTip(),
             QStringLiteral(
                 "Если здесь стоит отметка, для параметра «Тайм-аут подключения к\nсерверу» будет "
                 "использоваться то значение, которое введено в\nрасположенное правее поле ввода.\n\nЕсли "
                 "отметки нет, будет использоваться значение по умолчанию.\nСейчас это значение равно "
                 "10000 миллисекунд, но оно может\nпоменяться в будущих версиях программы."));
    QVERIFY(box(dialog, "simultaneously")->toolTip().contains(QStringLiteral("равно 100, но оно может")));
    QVERIFY(box(dialog, "upfile_timeout")->toolTip().contains(QStringLiteral("равно 900000 миллисекунд")));
    // Value box tooltips begin with what the parameter does and end with its range and default,
    // e.g. 1...65535 and 100 for simultaneously.
    QVERIFY(value(dialog, "simultaneously")
                ->toolTip()
                .startsWith(
                    QStringLiteral("Этот параметр задаёт максимальное количество закачек, которые\nпрограмма "
                                   "будет пытаться выполнять одновременно.")));
    QVERIFY(value(dialog, "simultaneously")
                ->toolTip()
                .endsWith(QStringLiteral("Значение этого параметра должно быть в диапазоне "
                                         "1...65535,\nзначение по умолчанию равно 100.")));
    QVERIFY(value(dialog, "ping_answer_timeout")
                ->toolTip()
                .endsWith(
                    QStringLiteral("Значение этого параметра должно быть в диапазоне 1...86400000,\nзначение "
                                   "по умолчанию равно 2000.")));
    QVERIFY(
        value(dialog, "reconnect_delay")->toolTip().contains(QStringLiteral("После 5 неудачных попыток")));
    QVERIFY(box(dialog, "traceEnable")
                ->toolTip()
                .startsWith(
                    QStringLiteral("Если вы установите эту опцию, вся информация, передаваемая на\nсервера и "
                                   "принимаемая от них, будет записываться в файл журнала\n"
                                   "«zelvo_tq_upload.log»")));
    // The Cancel button is found as the dialog's only QDialogButtonBox, without using its name.
    QCOMPARE(
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->toolTip(),
        QStringLiteral("Если вы нажмёте эту кнопку, окно для редактирования параметров\nбудет закрыто. Все "
                       "перечисленные в этом окне параметры конфигурации\nсохранят те значения, которые они "
                       "имели до момента открытия окна\n(если вы изменили значения каких-либо параметров, "
                       "изменения будут\nпотеряны без предупреждения)."));
}

// QTEST_MAIN creates the application object and runs each private slot, calling init before and
// cleanup after each test.
QTEST_MAIN(Tst_settings_dialog)
#include "tst_settings_dialog.moc"
