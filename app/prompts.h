#pragma once

#include <QString>

// Where the core asks a person something. The windows answer with message boxes
// and the password dialog, the command-line tool with its options and the
// terminal, the tests with scripted answers.

class Question_interface {
public:
    virtual ~Question_interface() = default;
    // A yes/no question; true only for "Да". "Нет" is the default answer.
    virtual bool ask(const QString& text, const QString& yes_tooltip, const QString& no_tooltip) = 0;
    // An error the user must see.
    virtual void error(const QString& text) = 0;
};

class Password_source {
public:
    enum class Mode {
        open,        // a protected file is being opened
        retry,       // the password did not fit; asked again
        new_password // saving: a new password, or none (empty) for a plain file
    };
    virtual ~Password_source() = default;
    // Returns false when the user cancelled; otherwise the password in out
    // (empty in new_password mode means "save without a password").
    virtual bool password(Mode mode, const QString& title, QString& out) = 0;
};
