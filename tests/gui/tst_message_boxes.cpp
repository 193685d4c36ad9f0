#include "app/err.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

class Tst_message_boxes : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Message_box_seam::stop_recording(); }
    void question_box_keys_data();
    void question_box_keys();
    void error_box_shown();
    void seam_answers_questions();
    void foreign_button_is_unexpected_error();
    void exception_logged_once();
    void prompts_use_the_boxes();

private:
    Temp_cwd cwd;
};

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
    when_modal_shown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            texts << b->text();
            tooltips << b->toolTip();
        }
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
    QCOMPARE(question_box(QStringLiteral("Удалить?"), nullptr, QStringLiteral("yes tip"),
                          QStringLiteral("no tip")),
             answer);
    QCOMPARE(title, QStringLiteral("zelvo_tq_upload 2.0.2"));
    QCOMPARE(icon, QMessageBox::Question);
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    QVERIFY(tooltips.contains(QStringLiteral("yes tip")));
    QVERIFY(tooltips.contains(QStringLiteral("no tip")));
}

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
    QCOMPARE(title, QStringLiteral("zelvo_tq_upload 2.0.2: ошибка"));
    QCOMPARE(text, QStringLiteral("Что-то сломалось."));
    QCOMPARE(button, QStringLiteral("Закрыть"));
    QCOMPARE(tooltip,
             QStringLiteral("Если вы сюда нажмёте, окно с сообщением будет закрыто.\nТакже это окно можно "
                            "закрыть клавишами 'Esc', 'Enter', 'пробел' и 'Alt-F4'."));
}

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
    QCOMPARE(shown[0].title, QStringLiteral("zelvo_tq_upload 2.0.2"));
    QCOMPARE(shown[0].buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    QCOMPARE(shown[2].answer, 1);
    QCOMPARE(shown[3].icon, QMessageBox::Critical);
    QCOMPARE(shown[3].title, QStringLiteral("zelvo_tq_upload 2.0.2: ошибка"));
    QCOMPARE(shown[3].buttons, QStringList({QStringLiteral("Закрыть")}));
    QCOMPARE(Message_box_seam::pending_answers(), 0);
}

void Tst_message_boxes::foreign_button_is_unexpected_error() {
    cwd.clear_log();
    Message_box_seam::start_recording();
    Message_box_seam::push_answer(-1); // closed by neither of its two buttons
    QVERIFY(!question_box(QStringLiteral("Вопрос?"), nullptr, QString(), QString()));
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList({QStringLiteral("Вопрос?"), QStringLiteral("Неожиданная ошибка №0.5.")}));
    QCOMPARE(QString::fromUtf8(cwd.read_log()).count(QStringLiteral("Неожиданная ошибка №0.5.")), 1);
}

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
    QCOMPARE(log.count(QStringLiteral("Ошибка (std::exception): «boom».")), 1);
    QCOMPARE(log.count(QStringLiteral("Неожиданная ошибка №26.2.")), 1);
}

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

QTEST_MAIN(Tst_message_boxes)
#include "tst_message_boxes.moc"
