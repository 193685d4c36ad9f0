/*
 * Tests the password dialog in its two modes and the password source that either shows it or,
 * while its seam records, answers from a queue. Passing true as the third constructor argument
 * gives the new-password page (page_2), with two fields, a "Без пароля" button and a show button
 * for both fields; false gives the open page, with a single field. init records message boxes so
 * the mismatch error can be read back instead of shown. cleanup stops both seams because
 * source_seam starts the password seam itself.
 */
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/enterpassworddialog.h"
#include "ui/message_boxes.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {
// findChild returns null when no child has that object name, and callers dereference the result
// directly, so a renamed field crashes the test.
QLineEdit* field(QDialog& d, const char* name) {
    return d.findChild<QLineEdit*>(QLatin1String(name));
}
// Assumes a child named buttonBox that holds a standard Ok button.
QPushButton* ok_button(QDialog& d) {
    return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}
} // namespace

class Tst_password_dialog : public QObject {
    Q_OBJECT
private slots:
    void init() { Message_box_seam::start_recording(); }
    void cleanup() {
        Message_box_seam::stop_recording();
        // Runs even when source_seam returns early on a failed check, so replies it queued do not
        // reach later tests.
        Password_dialog_seam::stop_recording();
    }
    void new_password_data();
    void new_password();
    void open_mode();
    void show_buttons();
    void source_shows_the_dialog();
    void source_seam();

private:
    Temp_cwd cwd;
};

// Equal texts, including two empty ones, are accepted, and an empty password is then returned.
// "Без пароля" is accepted and returns an empty password even when both fields hold different
// text.
void Tst_password_dialog::new_password_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("no_password_button");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("password");
    QTest::newRow("equal") << "секрет 1"
                           << "секрет 1" << false << true << "секрет 1";
    QTest::newRow("different") << "abc"
                               << "abd" << false << false << "";
    QTest::newRow("both empty") << ""
                                << "" << false << true << "";
    QTest::newRow("Без пароля with text in the fields") << "abc"
                                                        << "xyz" << true << true << "";
}

void Tst_password_dialog::new_password() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, no_password_button);
    QFETCH(bool, accepted);
    QFETCH(QString, password);
    EnterPasswordDialog dialog(nullptr, QStringLiteral("Новый пароль"), true);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Новый пароль"));
    QCOMPARE(dialog.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("page_2"));
    field(dialog, "newPassword")->setText(first);
    field(dialog, "newPassword2")->setText(second);
    QPushButton* none = dialog.findChild<QPushButton*>(QStringLiteral("noPasswordButton"));
    QVERIFY(none);
    QCOMPARE(none->text(), QStringLiteral("Без пароля"));
    // The row decides whether the Ok button or the no-password button is clicked.
    QTest::mouseClick(no_password_button ? none : ok_button(dialog), Qt::LeftButton);

    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    // An accepted dialog hides. A refused one stays open so the user can correct the fields.
    QCOMPARE(dialog.isVisible(), !accepted);
    // Each row takes the recorded boxes once. The refused case must have raised exactly one box,
    // and the accepted case none.
    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    if (accepted) {
        QVERIFY(shown.isEmpty());
        QCOMPARE(dialog.password(), password);
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("Введенные вами пароли не совпадают! Проверьте и повторите попытку"));
        QCOMPARE(shown[0].buttons, QStringList({QStringLiteral("OK")}));
        // The fields keep what was typed.
        QCOMPARE(field(dialog, "newPassword")->text(), first);
        QCOMPARE(field(dialog, "newPassword2")->text(), second);
    }
}

void Tst_password_dialog::open_mode() {
    EnterPasswordDialog dialog(nullptr, QStringLiteral("Файл зашифрован - введите пароль"), false);
    dialog.show();
    QCOMPARE(dialog.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("page"));
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("noPasswordButton")));
    // Return in the single field reaches the default Ok button, so typing and Enter alone accept
    // the dialog.
    QTest::keyClicks(field(dialog, "password"), QStringLiteral("s3cret"));
    QTest::keyClick(field(dialog, "password"), Qt::Key_Return);
    // result() returns an int, hence the cast.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.password(), QStringLiteral("s3cret"));
}

void Tst_password_dialog::show_buttons() {
    // These dialogs are never shown: the show buttons switch echo modes on hidden widgets too. A
    // second click switches the mode back.
    EnterPasswordDialog open(nullptr, QString(), false);
    auto* show = open.findChild<QPushButton*>(QStringLiteral("showButton"));
    QCOMPARE(field(open, "password")->echoMode(), QLineEdit::Password);
    show->click();
    QCOMPARE(field(open, "password")->echoMode(), QLineEdit::Normal);
    show->click();
    QCOMPARE(field(open, "password")->echoMode(), QLineEdit::Password);

    EnterPasswordDialog fresh(nullptr, QString(), true);
    // In new-password mode one button switches both fields at once.
    fresh.findChild<QPushButton*>(QStringLiteral("showButton2"))->click();
    QCOMPARE(field(fresh, "newPassword")->echoMode(), QLineEdit::Normal);
    QCOMPARE(field(fresh, "newPassword2")->echoMode(), QLineEdit::Normal);
}

void Tst_password_dialog::source_shows_the_dialog() {
    Dialog_password_source source(nullptr);
    QString title;
    // password() blocks in the dialog's modal loop, so the answer is scripted to run once the
    // dialog appears. The callback must close the dialog itself.
    when_modal_shown([&](QWidget* w) {
        auto* dialog = qobject_cast<EnterPasswordDialog*>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        field(*dialog, "password")->setText(QStringLiteral("x1"));
        ok_button(*dialog)->click();
    });
    QString out;
    // With an empty title, retry mode supplies its own title, which is captured above.
    QVERIFY(source.password(Password_source::Mode::retry, QString(), out));
    QCOMPARE(out, QStringLiteral("x1"));
    QCOMPARE(title, QStringLiteral("Пароль не подошёл - попробуйте ещё раз"));

    // Escape rejects the dialog, and password() then returns false.
    when_modal_shown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    QVERIFY(!source.password(Password_source::Mode::open, QStringLiteral("Заголовок"), out));
}

void Tst_password_dialog::source_seam() {
    // While recording, no dialog is shown. Queued replies are consumed in order: "p1", then a
    // cancel, and then the queue is empty, which also reads as a refusal.
    Password_dialog_seam::start_recording();
    Password_dialog_seam::push_password(QStringLiteral("p1"));
    Password_dialog_seam::push_cancel();
    Dialog_password_source source(nullptr);
    QString out;
    QVERIFY(source.password(Password_source::Mode::open, QString(), out));
    QCOMPARE(out, QStringLiteral("p1"));
    QVERIFY(!source.password(Password_source::Mode::new_password, QString(), out));
    QVERIFY(
        !source.password(Password_source::Mode::retry, QStringLiteral("Свой заголовок"), out)); // none queued
    // Each request is recorded with the title actually used, the mode's default when the caller
    // passed an empty one, so three calls give three entries.
    const QList<Password_dialog_seam::Asked> asked = Password_dialog_seam::take_asked();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[0].title, QStringLiteral("Файл зашифрован - введите пароль"));
    QCOMPARE(asked[1].title, QStringLiteral("Новый пароль"));
    QCOMPARE(asked[1].mode, Password_source::Mode::new_password);
    QCOMPARE(asked[2].title, QStringLiteral("Свой заголовок"));
}

QTEST_MAIN(Tst_password_dialog)
#include "tst_password_dialog.moc"
