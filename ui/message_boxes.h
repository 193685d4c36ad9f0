#pragma once

#include "app/prompts.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>

class QWidget;

// The program's modal message boxes. Their fixed texts are translated once and
// kept until the language changes.

// Critical icon, title "zelvo_tq_upload 2.0.2: ошибка", one button "Закрыть"
// (also the escape button).
void error_box(const QString& text, QWidget* parent);
// An Err shows its message (it was logged when it was made); any other
// exception is logged first, then its what() text is shown.
void exception_box(const std::exception& e, QWidget* parent);
// An Err shows its message; any other exception is an internal error: it is
// logged and the unexpected-error box shows the command's code, never what().
void exception_box(const std::exception& e, uint16_t code, QWidget* parent);
// Logs the unexpected-error text of the code and shows it in the error box.
void unexpected_error_box(uint16_t code, QWidget* parent);
// Question icon, title "zelvo_tq_upload 2.0.2", buttons "Да" and "Нет" with
// their tooltips; "Нет" is the default and the escape button. True only for "Да".
bool question_box(const QString& text, QWidget* parent, const QString& yes_tooltip,
                  const QString& no_tooltip);

// A box with buttons of the caller's choice. Returns the index of the clicked
// button in `buttons`, or -1 when the box was closed by something else.
struct Box_button {
    Box_button(const QString& text, QMessageBox::ButtonRole role, const QString& tooltip = QString())
        : text(text)
        , role(role)
        , tooltip(tooltip) {}
    // A standard button (text and role from Qt).
    explicit Box_button(QMessageBox::StandardButton standard)
        : standard(standard) {}

    QString text;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    QString tooltip;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
};
int choice_box(QMessageBox::Icon icon, const QString& title, const QString& text,
               const QList<Box_button>& buttons, int default_button, int escape_button, QWidget* parent);

// The windows' answer to the core's questions: the question box and the error box.
class Box_prompts : public Question_interface {
public:
    explicit Box_prompts(QWidget* parent)
        : parent(parent) {}
    bool ask(const QString& text, const QString& yes_tooltip, const QString& no_tooltip) override;
    void error(const QString& text) override;

private:
    QWidget* parent;
};

// For tests: while recording, no box is shown. Every box is recorded and
// answered with the next queued answer (the index of a button), or, when no
// answer is queued, as if Esc was pressed (its escape button).
class Message_box_seam {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QStringList buttons;
        int answer; // the index that was returned
    };

    static void start_recording();
    static void stop_recording(); // also forgets queued answers and recorded boxes
    static bool recording();
    static void push_answer(int button_index);
    // For the question box: "Да" (true) or "Нет" (false).
    static void push_yes(bool yes) { push_answer(yes ? 0 : 1); }
    static int pending_answers();
    // The boxes recorded since the last call, oldest first.
    static QList<Shown> take_shown();
    static QStringList take_texts();
};
