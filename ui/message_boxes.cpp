/*
 * Builds modal message boxes from a list of buttons and reports the clicked one as its index in
 * that list; the error, exception and question boxes are all built on choice_box. A single
 * process-wide Seam_state can switch choice_box to recording. In that mode no box appears: each
 * request is stored with its button labels and answered from a queue of indices. Box_prompts
 * passes the core's questions and errors on to question_box and error_box, always with the parent
 * it was made with.
 */
#include "ui/message_boxes.h"

#include "app/err.h"
#include "app/log.h"
#include "app/tr_text.h"
#include "app/version.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QQueue>

namespace {
// Its %1 and %2 take the program title and version, filled in by error_box.
const Tr_text error_title{"err", QT_TRANSLATE_NOOP("err", "%1 %2: ошибка")};
const Tr_text close_text{"dialog", QT_TRANSLATE_NOOP("dialog", "Закрыть")};
const Tr_text close_tooltip{
    "mbox", QT_TRANSLATE_NOOP("mbox", "Если вы сюда нажмёте, окно с сообщением будет закрыто.\n"
                                      "Также это окно можно закрыть клавишами 'Esc', 'Enter', "
                                      "'пробел' и 'Alt-F4'.")};
const Tr_text yes_text{"mbox", QT_TRANSLATE_NOOP("mbox", "Да")};
const Tr_text no_text{"mbox", QT_TRANSLATE_NOOP("mbox", "Нет")};

// Shared by every choice_box call: queued answers are used oldest first, and recorded boxes pile
// up in shown until take_shown empties it.
struct Seam_state {
    bool recording = false;
    QQueue<int> answers;
    QList<Message_box_seam::Shown> shown;
};
// A function-local static, built on its first call, so any code that reaches it gets the one
// instance.
Seam_state& seam() {
    static Seam_state s;
    return s;
}

// Titled as the main window is.
QString program_title() {
    return QStringLiteral("%1 %2").arg(QLatin1String(zelvo::program_title),
                                       QLatin1String(zelvo::program_version));
}
} // namespace

int choice_box(QMessageBox::Icon icon, const QString& title, const QString& text,
               const QList<Box_button>& buttons, int default_button, int escape_button, QWidget* parent) {
    if (seam().recording) {
        // The answer starts as escape_button, so with an empty queue the recorded answer is what
        // Esc would give; question_box passes 1, so "Нет".
        Message_box_seam::Shown s{icon, title, text, {}, escape_button};
        // Standard buttons get their text from Qt and have none here, so they are recorded as "OK"
        // or as "standard N" with the enum value.
        for (const Box_button& b : buttons)
            s.buttons << (b.standard == QMessageBox::NoButton ? b.text
                          : b.standard == QMessageBox::Ok
                              ? QStringLiteral("OK")
                              : QStringLiteral("standard %1").arg(int(b.standard)));
        if (!seam().answers.isEmpty())
            s.answer = seam().answers.dequeue();
        // An index past the last button becomes -1, as for a box closed other than by a button.
        if (s.answer >= buttons.size())
            s.answer = -1;
        seam().shown << s;
        return s.answer;
    }

    // NoButton, so the box holds only the buttons added below.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> made;
    for (const Box_button& b : buttons) {
        // Buttons are appended to made in the order of buttons, so an index into made is an index
        // into the caller's list.
        QAbstractButton* button = b.standard != QMessageBox::NoButton
                                      ? static_cast<QAbstractButton*>(box.addButton(b.standard))
                                      : box.addButton(b.text, b.role);
        if (!b.tooltip.isEmpty())
            button->setToolTip(b.tooltip);
        made << button;
    }
    // An out-of-range default or escape index is ignored; qobject_cast yields null for a button
    // that is not a QPushButton.
    if (default_button >= 0 && default_button < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[default_button]));
    if (escape_button >= 0 && escape_button < made.size())
        box.setEscapeButton(made[escape_button]);
    box.exec();
    // indexOf returns -1 when clickedButton() is none of the added buttons, for example null.
    return int(made.indexOf(box.clickedButton()));
}

void error_box(const QString& text, QWidget* parent) {
    const QString title =
        error_title.text().arg(QLatin1String(zelvo::program_title), QLatin1String(zelvo::program_version));
    // Its one button is index 0 and is both default and escape, so Enter and Esc close it; the
    // returned index is not used.
    choice_box(QMessageBox::Critical, title, text,
               {{close_text.text(), QMessageBox::AcceptRole, close_tooltip.text()}}, 0, 0, parent);
}

void exception_box(const std::exception& e, QWidget* parent) {
    // Only Err and its subclasses pass the dynamic_cast, and they skip the log call below.
    if (const auto* err = dynamic_cast<const Err*>(&e)) {
        error_box(err->message(), parent);
        return;
    }
    log_exception(e);
    error_box(QString::fromUtf8(e.what()), parent);
}

void exception_box(const std::exception& e, uint16_t code, QWidget* parent) {
    // is_err decides, and the static_cast relies on it; any other exception's what() text is
    // logged but never shown.
    if (is_err(e)) {
        error_box(static_cast<const Err&>(e).message(), parent);
        return;
    }
    log_exception(e);
    unexpected_error_box(code, parent);
}

void unexpected_error_box(uint16_t code, QWidget* parent) {
    log_unexpected(code);
    error_box(unexpected_error_text(code), parent);
}

bool question_box(const QString& text, QWidget* parent, const QString& yes_tooltip,
                  const QString& no_tooltip) {
    // "Да" is index 0 and "Нет" index 1; "Нет" is both default and escape.
    const int answer = choice_box(QMessageBox::Question, program_title(), text,
                                  {{yes_text.text(), QMessageBox::YesRole, yes_tooltip},
                                   {no_text.text(), QMessageBox::NoRole, no_tooltip}},
                                  1, 1, parent);
    if (answer == 0)
        return true;
    // Any other result, such as -1, reports unexpected code 0x0005 and counts as "Нет".
    if (answer != 1)
        unexpected_error_box(0x0005, parent);
    return false;
}

bool Box_prompts::ask(const QString& text, const QString& yes_tooltip, const QString& no_tooltip) {
    return question_box(text, parent, yes_tooltip, no_tooltip);
}

void Box_prompts::error(const QString& text) {
    error_box(text, parent);
}

void Message_box_seam::start_recording() {
    seam().recording = true;
}

void Message_box_seam::stop_recording() {
    // Replacing the whole state also clears the recording flag.
    seam() = Seam_state();
}

bool Message_box_seam::recording() {
    return seam().recording;
}

void Message_box_seam::push_answer(int button_index) {
    seam().answers.enqueue(button_index);
}

int Message_box_seam::pending_answers() {
    return int(seam().answers.size());
}

QList<Message_box_seam::Shown> Message_box_seam::take_shown() {
    QList<Shown> out;
    // The swap leaves the stored list empty, so each box is returned only once.
    out.swap(seam().shown);
    return out;
}

QStringList Message_box_seam::take_texts() {
    QStringList out;
    for (const Shown& s : take_shown())
        out << s.text;
    return out;
}
