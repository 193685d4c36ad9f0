#pragma once

#include "app/prompts.h"

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class EnterPasswordDialog;
}

// Asks for the password of a protected configuration file: one field to open a
// file, or, for a new password, two fields that must be equal and a button
// "Без пароля" that accepts an empty password (the file is then saved as plain text).
class EnterPasswordDialog : public QDialog {
    Q_OBJECT
public:
    EnterPasswordDialog(QWidget* parent, const QString& title, bool newPasswordMode);
    ~EnterPasswordDialog() override;

    // The open field's text, or the first new-password field's text.
    QString password() const;

private slots:
    void on_showButton_clicked();
    void on_showButton2_clicked();
    void onAccept();
    void onNoPassword();

private:
    Ui::EnterPasswordDialog* ui;
    bool newMode;
};

// The windows' password source: the dialog above, with the title of the mode
// unless the caller gives one.
class Dialog_password_source : public Password_source {
public:
    explicit Dialog_password_source(QWidget* parent)
        : parent(parent) {}
    bool password(Mode mode, const QString& title, QString& out) override;

    // "Файл зашифрован - введите пароль", "Пароль не подошёл - попробуйте ещё раз", "Новый пароль".
    static QString default_title(Mode mode);

private:
    QWidget* parent;
};

// For tests: while recording, no password dialog is shown; each request is
// recorded and answered with the next queued answer, or cancelled when none is queued.
class Password_dialog_seam {
public:
    struct Asked {
        Password_source::Mode mode;
        QString title;
    };
    static void start_recording();
    static void stop_recording(); // also forgets answers and requests
    static bool recording();
    static void push_password(const QString& password);
    static void push_cancel();
    static int pending_answers();
    static QList<Asked> take_asked();
};
