/*
 * Provides the password dialog in two modes. One page has a single field for an existing password;
 * the other has two fields that must match, plus a button to go without a password.
 * Dialog_password_source picks the title for the mode and shows the dialog. While the process-wide
 * seam is recording, it instead logs each request and answers from a queue, where a null entry
 * stands for a cancel. Answers must be pushed before the request. stop_recording resets the whole
 * state.
 */
#include "ui/enterpassworddialog.h"
#include "ui_enterpassworddialog.h"

#include "ui/icons.h"
#include "ui/message_boxes.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QQueue>

#include <optional>

EnterPasswordDialog::EnterPasswordDialog(QWidget* parent, const QString& title, bool newPasswordMode)
    : QDialog(parent)
    , ui(new Ui::EnterPasswordDialog)
    , newMode(newPasswordMode) {
    ui->setupUi(this);
    ui->label_2->setPixmap(icon_pixmap(QStringLiteral(":/images/lock.png"), 48, devicePixelRatioF()));
    setWindowTitle(title);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &EnterPasswordDialog::onAccept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (newMode) {
        ui->stackedWidget->setCurrentWidget(ui->page_2);
        // This button clears both fields and goes through onAccept. The empty fields match, so the
        // dialog accepts with an empty password.
        QPushButton* none = ui->buttonBox->addButton(tr("Без пароля"), QDialogButtonBox::ActionRole);
        none->setObjectName(QStringLiteral("noPasswordButton"));
        connect(none, &QPushButton::clicked, this, &EnterPasswordDialog::onNoPassword);
        ui->newPassword->setFocus();
    } else {
        ui->stackedWidget->setCurrentWidget(ui->page);
        ui->password->setFocus();
    }
    // The stack takes the size of the page shown, not of the larger one.
    QWidget* hidden = newMode ? ui->page : ui->page_2;
    hidden->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    adjustSize();
}

EnterPasswordDialog::~EnterPasswordDialog() {
    delete ui;
}

QString EnterPasswordDialog::password() const {
    // In new mode only the first field is read; onAccept has already checked that the second one
    // matches.
    return newMode ? ui->newPassword->text() : ui->password->text();
}

void EnterPasswordDialog::on_showButton_clicked() {
    ui->password->setEchoMode(ui->showButton->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void EnterPasswordDialog::on_showButton2_clicked() {
    const QLineEdit::EchoMode mode = ui->showButton2->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    ui->newPassword->setEchoMode(mode);
    ui->newPassword2->setEchoMode(mode);
}

void EnterPasswordDialog::onAccept() {
    // A mismatch shows an error and keeps the dialog open; the fields keep what was typed.
    if (newMode && ui->newPassword->text() != ui->newPassword2->text()) {
        choice_box(QMessageBox::Critical, tr("Ошибка"),
                   tr("Введенные вами пароли не совпадают! Проверьте и повторите попытку"),
                   {Box_button(QMessageBox::Ok)}, 0, 0, this);
        return;
    }
    accept();
}

void EnterPasswordDialog::onNoPassword() {
    ui->newPassword->clear();
    ui->newPassword2->clear();
    onAccept();
}

// ---------------------------------------------------------------- the password source

namespace {
// answers holds the queued replies, with nullopt meaning cancel. asked logs each request with its
// mode and shown title.
struct Password_seam_state {
    bool recording = false;
    QQueue<std::optional<QString>> answers;
    QList<Password_dialog_seam::Asked> asked;
};
// One function-local instance, made on first use and shared by every seam call.
Password_seam_state& pw_seam() {
    static Password_seam_state s;
    return s;
}
} // namespace

QString Dialog_password_source::default_title(Mode mode) {
    switch (mode) {
    case Mode::open:
        return QCoreApplication::translate("decrypt", "Файл зашифрован - введите пароль");
    case Mode::retry:
        return QCoreApplication::translate("decrypt", "Пароль не подошёл - попробуйте ещё раз");
    case Mode::new_password:
        // new_password leaves the switch and takes the title after it.
        break;
    }
    return QCoreApplication::translate("write", "Новый пароль");
}

bool Dialog_password_source::password(Mode mode, const QString& title, QString& out) {
    // An empty title falls back to the mode's default.
    const QString shown_title = title.isEmpty() ? default_title(mode) : title;
    if (pw_seam().recording) {
        pw_seam().asked << Password_dialog_seam::Asked{mode, shown_title};
        const std::optional<QString> answer =
            pw_seam().answers.isEmpty() ? std::nullopt : pw_seam().answers.dequeue();
        if (!answer)
            return false;
        out = *answer;
        return true;
    }
    EnterPasswordDialog dialog(parent, shown_title, mode == Mode::new_password);
    // Cancelling or closing the dialog returns false and leaves out untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    out = dialog.password();
    return true;
}

void Password_dialog_seam::start_recording() {
    pw_seam().recording = true;
}

void Password_dialog_seam::stop_recording() {
    // A fresh state also drops unused answers and the log of requests.
    pw_seam() = Password_seam_state();
}

bool Password_dialog_seam::recording() {
    return pw_seam().recording;
}

void Password_dialog_seam::push_password(const QString& password) {
    pw_seam().answers.enqueue(password);
}

void Password_dialog_seam::push_cancel() {
    pw_seam().answers.enqueue(std::nullopt);
}

int Password_dialog_seam::pending_answers() {
    return int(pw_seam().answers.size());
}

QList<Password_dialog_seam::Asked> Password_dialog_seam::take_asked() {
    QList<Asked> out;
    // The swap hands over the log and empties it, so each call returns only the requests made
    // since the last one.
    out.swap(pw_seam().asked);
    return out;
}
