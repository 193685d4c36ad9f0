/*
 * Tests the message-box helpers in two ways. One lets a real modal QMessageBox open and drives it
 * from a callback registered with when_modal_shown. The other records boxes through
 * Message_box_seam, which answers questions from a queue instead of showing them and hands back
 * what was shown. Recording tests start the seam, push any answers, call the helpers and then take
 * the recorded texts or Shown entries. Tests that check the log clear the log in the temporary
 * working directory first, then count what it holds.
 */
#include "app/err.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/guarded_call.h"
#include "ui/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

class Tst_message_boxes : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function, so recording started by one test does not
    // carry into the next.
    void cleanup() { Message_box_seam::stop_recording(); }
    void question_box_keys_data();
    void question_box_keys();
    void error_box_shown();
    void seam_answers_questions();
    void foreign_button_is_unexpected_error();
    void exception_logged_once();
    void prompts_use_the_boxes();
    void box_left_open_by_a_script_is_closed();
    void guarded_call_shows_each_kind_data();
    void guarded_call_shows_each_kind();

private:
    // Shared by all tests; each log-checking test calls clear_log first so its counts cover only
    // its own calls.
    Temp_cwd cwd;
};

// Each row gives the key to press when click_yes is false and the value question_box must return;
// key is ignored in the click row.
void Tst_message_boxes::question_box_keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("click_yes");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Esc is Нет") << int(Qt::Key_Escape) << false << false;
    QTest::newRow("Enter is Нет, the default") << int(Qt::Key_Return) << false << false;
    QTest::newRow("click on Да") << 0 << true << true;
}

void Tst_message_boxes::question_box_keys() {
    QFETCH(int, key);
    QFETCH(bool, click_yes);
    QFETCH(bool, answer);
    QString title;
    QStringList texts, tooltips;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The callback runs while question_box's box is modal and must close it; values are copied out
    // and compared after question_box returns.
    when_modal_shown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A failed QVERIFY here returns only from the callback and leaves the box open;
        // box_left_open_by_a_script_is_closed covers that case.
        QVERIFY(box);
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            texts << b->text();
            tooltips << b->toolTip();
        }
        // Enter presses the default button, so the Enter row returning false depends on Нет being
        // the default.
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Нет"));
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("Нет"));
        if (click_yes) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Да"))
                    b->click();
        } else {
            QTest::keyClick(box, Qt::Key(key));
        }
    });
    // The two tip strings are checked only as present among the buttons' tooltips, not as
    // belonging to a particular button.
    QCOMPARE(question_box(QStringLiteral("Удалить?"), nullptr, QStringLiteral("yes tip"),
                          QStringLiteral("no tip")),
             answer);
    QCOMPARE(title, QStringLiteral("Zelvo TQ Upload 2.0.2"));
    QCOMPARE(icon, QMessageBox::Question);
    // Sorted because the order of the buttons in the box is not part of what is tested.
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    QVERIFY(tooltips.contains(QStringLiteral("yes tip")));
    QVERIFY(tooltips.contains(QStringLiteral("no tip")));
}

// An error box has one button, which is also its escape button, so Esc closes it; its title is the
// question title plus ": ошибка".
void Tst_message_boxes::error_box_shown() {
    QString title, text, button, tooltip;
    when_modal_shown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        QCOMPARE(box->buttons().size(), 1);
        button = box->buttons().first()->text();
        tooltip = box->buttons().first()->toolTip();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->escapeButton(), box->buttons().first());
        QTest::keyClick(box, Qt::Key_Escape);
    });
    error_box(QStringLiteral("Что-то сломалось."), nullptr);
    QCOMPARE(title, QStringLiteral("Zelvo TQ Upload 2.0.2: ошибка"));
    QCOMPARE(text, QStringLiteral("Что-то сломалось."));
    QCOMPARE(button, QStringLiteral("Закрыть"));
    QCOMPARE(tooltip,
             QStringLiteral("Если вы сюда нажмёте, окно с сообщением будет закрыто.\nТакже это окно можно "
                            "закрыть клавишами 'Esc', 'Enter', 'пробел' и 'Alt-F4'."));
}

// Pushed answers are used in order, one per question. Every call adds one Shown entry, so three
// questions and one error give four. A pending count of zero proves both pushed answers were used.
void Tst_message_boxes::seam_answers_questions() {
    Message_box_seam::start_recording();
    Message_box_seam::push_yes(true);
    Message_box_seam::push_yes(false);
    QVERIFY(question_box(QStringLiteral("Первый?"), nullptr, QString(), QString()));
    QVERIFY(!question_box(QStringLiteral("Второй?"), nullptr, QString(), QString()));
    // Nothing queued: answered as Esc would, with "Нет".
    QVERIFY(!question_box(QStringLiteral("Третий?"), nullptr, QString(), QString()));
    error_box(QStringLiteral("Ошибка 1"), nullptr);
    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown[0].text, QStringLiteral("Первый?"));
    QCOMPARE(shown[0].title, QStringLiteral("Zelvo TQ Upload 2.0.2"));
    QCOMPARE(shown[0].buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    QCOMPARE(shown[2].answer, 1);
    QCOMPARE(shown[3].icon, QMessageBox::Critical);
    QCOMPARE(shown[3].title, QStringLiteral("Zelvo TQ Upload 2.0.2: ошибка"));
    QCOMPARE(shown[3].buttons, QStringList({QStringLiteral("Закрыть")}));
    QCOMPARE(Message_box_seam::pending_answers(), 0);
}

void Tst_message_boxes::foreign_button_is_unexpected_error() {
    cwd.clear_log();
    Message_box_seam::start_recording();
    Message_box_seam::push_answer(-1); // closed by neither of its two buttons
    QVERIFY(!question_box(QStringLiteral("Вопрос?"), nullptr, QString(), QString()));
    // An answer matching neither button makes question_box return false and show a second box with
    // an unexpected-error text, logged exactly once.
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList({QStringLiteral("Вопрос?"), QStringLiteral("Неожиданная ошибка №0.5.")}));
    QCOMPARE(QString::fromUtf8(cwd.read_log()).count(QStringLiteral("Неожиданная ошибка №0.5.")), 1);
}

// An Err and a plain std::exception show their own text. Given a command code, a non-Err exception
// shows that code's unexpected error, while an Err still shows its own text. The expected texts
// write the code's high and low bytes in decimal: 0x031B gives №3.27 and 0x1A02 gives №26.2.
void Tst_message_boxes::exception_logged_once() {
    cwd.clear_log();
    Message_box_seam::start_recording();
    try {
        throw Err(QStringLiteral("Файл не найден."));
    } catch (const std::exception& e) {
        exception_box(e, nullptr);
    }
    try {
        throw std::runtime_error("boom");
    } catch (const std::exception& e) {
        exception_box(e, nullptr);
    }
    // With a command's code, an internal error shows that code, never its what() text.
    try {
        throw std::bad_alloc();
    } catch (const std::exception& e) {
        exception_box(e, 0x031B, nullptr);
    }
    try {
        throw Err(QStringLiteral("Файл не найден!"));
    } catch (const std::exception& e) {
        exception_box(e, 0x0819, nullptr);
    }
    unexpected_error_box(0x1A02, nullptr);
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList({QStringLiteral("Файл не найден."), QStringLiteral("boom"),
                          QStringLiteral("Неожиданная ошибка №3.27."), QStringLiteral("Файл не найден!"),
                          QStringLiteral("Неожиданная ошибка №26.2.")}));
    const QString log = QString::fromUtf8(cwd.read_log());
    QCOMPARE(log.count(QStringLiteral("Файл не найден.")), 1);
    // A std::exception goes into the log with its what() text quoted, not as the bare text shown
    // in the box.
    QCOMPARE(log.count(QStringLiteral("Ошибка (std::exception): «boom».")), 1);
    QCOMPARE(log.count(QStringLiteral("Неожиданная ошибка №26.2.")), 1);
}

// Box_prompts routes ask to a question box and error to a critical box, and the seam records both.
void Tst_message_boxes::prompts_use_the_boxes() {
    Message_box_seam::start_recording();
    Message_box_seam::push_yes(true);
    Box_prompts prompts(nullptr);
    QVERIFY(
        prompts.ask(QStringLiteral("Продолжить?"), QStringLiteral("Да, продолжить"), QStringLiteral("Нет")));
    prompts.error(QStringLiteral("Не вышло."));
    const QList<Message_box_seam::Shown> shown = Message_box_seam::take_shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].icon, QMessageBox::Question);
    QCOMPARE(shown[1].icon, QMessageBox::Critical);
    QCOMPARE(shown[1].text, QStringLiteral("Не вышло."));
}

// A script that does not close the box (a failed check returns early) does not leave the test
// waiting for an answer that never comes: the box is closed for it and the test fails.
void Tst_message_boxes::box_left_open_by_a_script_is_closed() {
    // The callback only notes that the box appeared and never closes it, so closing is left to the
    // test helper.
    bool shown = false;
    when_modal_shown([&shown](QWidget*) { shown = true; });
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    // Continue lets the test go on after the failure the helper records, so the checks below still
    // run.
    QEXPECT_FAIL("", "the script leaves the box open", Continue);
    const int answer = box.exec();
    QVERIFY(shown);
    QVERIFY(!box.isVisible());
    QCOMPARE(answer, int(QMessageBox::No)); // rejected: the escape button
}

// entries counts log entries, so it shows whether a failure was logged once or twice.
void Tst_message_boxes::guarded_call_shows_each_kind_data() {
    QTest::addColumn<int>("thrown"); // 0 nothing, 1 Err, 2 Debug, 3 std::runtime_error, 4 an int
    QTest::addColumn<bool>("as_text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("entries"); // of the log
    QTest::newRow("no exception") << 0 << false << QString() << QString() << 0;
    QTest::newRow("Err") << 1 << false << "Файл не найден."
                         << "Файл не найден." << 1;
    // A Debug shows the unexpected error for its own code, 0x0A01 giving №10.1, not for the
    // command's 0x1E13.
    QTest::newRow("Debug") << 2 << false << "Неожиданная ошибка №10.1."
                           << "Неожиданная ошибка №10.1." << 1;
    // Without as_text, a std::exception shows the command's unexpected error (0x1E13 gives №30.19)
    // and the log holds two entries, its what() text and that error. With as_text the box shows
    // "boom" and the log holds one entry.
    QTest::newRow("std::exception, unexpected") << 3 << false << "Неожиданная ошибка №30.19."
                                                << "Ошибка (std::exception): «boom»." << 2;
    QTest::newRow("std::exception, by its text") << 3 << true << "boom"
                                                 << "Ошибка (std::exception): «boom»." << 1;
    // An int carries no text, so it is shown and logged as the command's unexpected error.
    QTest::newRow("not a std::exception") << 4 << false << "Неожиданная ошибка №30.19."
                                          << "Неожиданная ошибка №30.19." << 1;
}

// A window's command: an Err is shown as it is, and logged once; other failures as
// the command's unexpected error or by their text.
void Tst_message_boxes::guarded_call_shows_each_kind() {
    QFETCH(int, thrown);
    QFETCH(bool, as_text);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    QFETCH(int, entries);
    cwd.clear_log();
    Message_box_seam::start_recording();
    // guarded_call returns true only when the callable throws nothing, which is what ok is
    // compared against below.
    const bool ok = guarded_call(nullptr, 0x1E13,
                                 as_text ? Other_exception::text : Other_exception::unexpected, [thrown] {
                                     if (thrown == 1)
                                         throw Err(QStringLiteral("Файл не найден."));
                                     if (thrown == 2)
                                         throw Debug(0x0A01);
                                     if (thrown == 3)
                                         throw std::runtime_error("boom");
                                     if (thrown == 4)
                                         throw 4;
                                 });
    QCOMPARE(ok, thrown == 0);
    // An empty expected text means no box at all, so an empty list is expected rather than a list
    // holding one empty string.
    QCOMPARE(Message_box_seam::take_texts(), shown.isEmpty() ? QStringList() : QStringList(shown));
    const QString log = QString::fromUtf8(cwd.read_log());
    // Log entries are counted as occurrences of two newlines in a row.
    QCOMPARE(log.count(QStringLiteral("\n\n")), entries);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log));
}

// QTEST_MAIN builds the application object and runs every private slot as a test; the moc include
// is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(Tst_message_boxes)
#include "tst_message_boxes.moc"
