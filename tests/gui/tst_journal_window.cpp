// The window's journals: every run writes one in the user's data folder, and after an
// interrupted run of the same operation on the same configuration the window offers to go
// on with the devices not yet done (the question answered through the message box seam).

#include "config/config.h"
#include "operations/action.h"
#include "operations/journal.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "ui/actionsform.h"
#include "ui/config_files.h"
#include "ui/message_boxes.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class Tst_journal_window : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void interrupted_run_offered_data();
    void interrupted_run_offered();
    void continued_run_keeps_its_safety();
    void count_asked_after_the_resume_answer_data();
    void count_asked_after_the_resume_answer();
    void report_of_the_run();
    void cut_off_after_every_device_not_offered();
    void damaged_journal_told_and_run_afresh();
    void journal_not_started_no_run();
    void journal_deleted_stops_the_run();

private:
    // The simulator's one server with IMEI 1, 2, 3 (PIN "1234") in config; scenario: the
    // simulator's devices, when not those three.
    void start(Config& config, int count = 3, const QByteArray& scenario = {});
    // A journal of a restart run that did not end, with these devices (by position) done.
    // safety: recorded in its start record (a journal of before they were recorded has none).
    QString interrupted_journal(const Config& config, std::initializer_list<uint32_t> done,
                                const std::optional<Campaign_safety>& safety = std::nullopt);
    // Clicks the restart button; the result dialog is closed as soon as it shows. Returns its
    // figures by class (and the whole campaign's line of a continued run).
    QString restart(ActionsForm& form);

    QTemporaryDir data_home;
    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
};

void Tst_journal_window::initTestCase() {
    // The journals go to a folder of this test, not to the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvo Norwend"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvo TQ upload"));
    QVERIFY(Journal_folder::default_dir().startsWith(data_home.path()));
}

void Tst_journal_window::init() {
    cwd = std::make_unique<Temp_cwd>();
    QDir(Journal_folder::default_dir()).removeRecursively();
    Message_box_seam::start_recording();
}

void Tst_journal_window::cleanup() {
    Message_box_seam::stop_recording();
    sim.reset();
}

QString Tst_journal_window::restart(ActionsForm& form) {
    QTimer closer;
    closer.setInterval(5);
    QString counts;
    connect(&closer, &QTimer::timeout, [&counts] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && QByteArray(w->metaObject()->className()) == "ActionCompleteDialog") {
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("countsLabel")))
                counts = label->text();
            static_cast<QDialog*>(w)->accept();
        }
    });
    closer.start();
    form.findChild<QPushButton*>(QStringLiteral("rebootButton"))->click();
    return counts;
}

void Tst_journal_window::interrupted_run_offered_data() {
    QTest::addColumn<int>("answer"); // the button's index; -1: Escape or the box closed
    QTest::addColumn<uint>("first_done_again");
    QTest::addColumn<uint>("others_done");
    QTest::addColumn<int>("journals");
    QTest::addColumn<QString>("counts");
    QTest::newRow("continue") << 0 << 0u << 1u << 2
                              << QStringLiteral(
                                     "Успешно: 2, отказ устройства: 0, нет связи: 0, не начато: 0\n"
                                     "Вся кампания: успешно 3 из 3 устройств");
    QTest::newRow("all again") << 1 << 1u << 1u << 3
                               << QStringLiteral(
                                      "Успешно: 3, отказ устройства: 0, нет связи: 0, не начато: 0");
    QTest::newRow("escape") << -1 << 0u << 0u << 2 << QString();
}

// The journal has no safety settings (written before they were recorded): still offered.
void Tst_journal_window::interrupted_run_offered() {
    QFETCH(int, answer);
    QFETCH(uint, first_done_again);
    QFETCH(uint, others_done);
    QFETCH(int, journals);
    QFETCH(QString, counts);
    Config config;
    start(config);
    const Journal_folder folder;
    const QString old_journal = interrupted_journal(config, {0});
    // Another operation's interrupted run is no reason to ask.
    {
        Action_cmd other(cmd_gnss_cold_start, command_name(cmd_gnss_cold_start));
        Journal_writer w(config);
        w.start(folder.dir() + QStringLiteral("/other.jsonl"), journal_identity(other, config, QString()));
    }

    ActionsForm form(config);
    if (answer >= 0)
        Message_box_seam::push_answer(answer);
    QCOMPARE(restart(form), counts);
    const QList<Message_box_seam::Shown> boxes = Message_box_seam::take_shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text,
             QStringLiteral("Предыдущий запуск был прерван: 1 из 3 устройств уже выполнено. "
                            "Продолжить с оставшимися?\n\nНастройки безопасности прерванного "
                            "запуска не записаны в его журнал: продолжение пойдёт с настройками "
                            "этой страницы."));
    QCOMPARE(boxes[0].buttons,
             (QStringList{QStringLiteral("Продолжить с оставшимися"),
                          QStringLiteral("Все заново, и уже выполненные"), QStringLiteral("Отмена")}));
    QCOMPARE(boxes[0].answer, answer < 0 ? 2 : answer);
    QCOMPARE(sim->device(0, 1).executed, first_done_again);
    QCOMPARE(sim->device(0, 2).executed, others_done);
    QCOMPARE(sim->device(0, 3).executed, others_done);
    if (answer < 0)
        QCOMPARE(sim->devices_touched(0), 0ull);

    QCOMPARE(QDir(folder.dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size(), journals);
    const Journal_contents c = read_journal(old_journal);
    QCOMPARE(c.ended, answer == 0);
    QCOMPARE(c.succeeded, answer == 0 ? 3 : 1);

    // A run that ended leaves nothing to offer: the next starts without a question, on every
    // device. A cancelled question leaves the interrupted run as it was: asked again.
    Message_box_seam::push_answer(2);
    restart(form);
    QCOMPARE(Message_box_seam::take_shown().size(), answer < 0 ? 1 : 0);
    QCOMPARE(sim->device(0, 1).executed, answer < 0 ? 0u : first_done_again + 1);
}

void Tst_journal_window::count_asked_after_the_resume_answer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("count_question");
    QTest::newRow("continue") << 0 << QStringLiteral("Перезагрузить 11 устройств?");
    QTest::newRow("all again") << 1 << QStringLiteral("Перезагрузить 14 устройств?");
}

// The question of how many devices a restart touches comes after the answer to the interrupted
// run's question and counts the devices this run will have; "no" leaves nothing behind: no
// device touched, no journal, the interrupted run still offered.
void Tst_journal_window::count_asked_after_the_resume_answer() {
    QFETCH(int, answer);
    QFETCH(QString, count_question);
    Config config;
    start(config, 14);
    const QString old_journal = interrupted_journal(config, {0, 1, 2});
    ActionsForm form(config);
    Message_box_seam::push_answer(answer);
    Message_box_seam::push_yes(false);
    restart(form);
    const QList<Message_box_seam::Shown> boxes = Message_box_seam::take_shown();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].text.startsWith(QStringLiteral("Предыдущий запуск был прерван: 3 из 14 устройств")));
    QCOMPARE(boxes[1].text, count_question);
    QCOMPARE(sim->devices_touched(0), 0ull);
    QCOMPARE(QDir(Journal_folder().dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files),
             QStringList(QFileInfo(old_journal).fileName()));
    QVERIFY(!read_journal(old_journal).ended);
}

// Opens what the report button hands to the system's browser.
class Url_catcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// "Отчёт…" in the result dialog writes the campaign's report from the run's journal into the
// file chosen and opens it in the browser.
void Tst_journal_window::report_of_the_run() {
    Config config;
    start(config, 3, R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"},
                                              {"imei":2,"pin":"1234","link":2}]}]})");
    ActionsForm form(config);
    Url_catcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    File_dialog_seam::start_recording();
    const QString report = cwd->file(QStringLiteral("restart.html"));
    File_dialog_seam::push_file_name(report);
    bool shown = false;
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || QByteArray(w->metaObject()->className()) != "ActionCompleteDialog")
            return;
        closer.stop();
        auto* button = w->findChild<QPushButton*>(QStringLiteral("reportButton"));
        shown = button && button->isVisibleTo(w) && button->text() == QStringLiteral("Отчёт…");
        if (button)
            button->click();
        static_cast<QDialog*>(w)->accept();
    });
    closer.start();
    form.findChild<QPushButton*>(QStringLiteral("rebootButton"))->click();
    File_dialog_seam::stop_recording();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(shown);
    QCOMPARE(browser.opened, QList<QUrl>{QUrl::fromLocalFile(report)});
    const QString page = QString::fromUtf8(read_bytes(report));
    QVERIFY2(page.contains(QStringLiteral("Нет связи между устройством и сервером.")),
             qPrintable(page.left(400)));
    QVERIFY(page.contains(QStringLiteral("Zelvo TQ Upload 2.0.2")));
    QVERIFY(!page.contains(QStringLiteral("<script")));
}

// The interrupted run had an emergency stop ("0 % after 1") that the page no longer shows:
// the question names it, a continued run stops at the first refusal as that run would have,
// and the new journal of a run done afresh records the page's settings (none here).
void Tst_journal_window::continued_run_keeps_its_safety() {
    Config config;
    start(config, 3,
          R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234","command":{"result":0}}]}]})");
    Campaign_safety stop;
    stop.stop_when_refused = 0;
    stop.stop_after = 1;
    stop.max_per_minute = 600;
    const QString old_journal = interrupted_journal(config, {0}, stop);
    QCOMPARE(read_journal(old_journal).identity.safety->max_per_minute, 600);

    ActionsForm form(config);
    Message_box_seam::push_answer(0);
    restart(form);
    const QList<Message_box_seam::Shown> boxes = Message_box_seam::take_shown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.endsWith(QStringLiteral(
                 "\n\nНастройки безопасности прерванного запуска, с которыми пойдёт продолжение: аварийная "
                 "остановка: доля отказов выше 0 %, не раньше чем устройств с отказом или успехом: 1; "
                 "ограничение скорости, устройств в минуту: 600.")),
             qPrintable(boxes[0].text));
    // Every device refuses: device 2 is asked, and its refusal stops the run before device 3.
    QCOMPARE(sim->device(0, 1).attempts, 0u);
    QVERIFY(sim->device(0, 2).attempts > 0);
    QCOMPARE(sim->device(0, 3).attempts, 0u);
    QCOMPARE(read_journal(old_journal).end_state, QStringLiteral("stopped"));

    // Run afresh with the page's settings (all off): every device, and its journal says so.
    restart(form);
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    QVERIFY(sim->device(0, 3).attempts > 0);
    const QStringList journals =
        QDir(Journal_folder::default_dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Time);
    QCOMPARE(journals.size(), 2);
    const QString newest = Journal_folder::default_dir() + QLatin1Char('/') +
                           (journals[0] == QFileInfo(old_journal).fileName() ? journals[1] : journals[0]);
    const std::optional<Campaign_safety> recorded = read_journal(newest).identity.safety;
    QVERIFY(recorded);
    QCOMPARE(recorded->stop_when_refused, -1);
    QCOMPARE(recorded->max_per_minute, 0);
    QVERIFY(!recorded->pilot.is_set());
}

void Tst_journal_window::cut_off_after_every_device_not_offered() {
    Config config;
    start(config);
    interrupted_journal(config, {0, 1, 2});
    ActionsForm form(config);
    restart(form);
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    for (quint64 imei : {1, 2, 3})
        QCOMPARE(sim->device(0, imei).executed, 1u);
    QCOMPARE(QDir(Journal_folder::default_dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size(),
             2);
}

// A damaged line in the middle of the interrupted run's journal: the user reads which line,
// and the run does every device, with a journal of its own; the damaged one is left as it is.
void Tst_journal_window::damaged_journal_told_and_run_afresh() {
    Config config;
    start(config);
    const QString damaged = interrupted_journal(config, {0, 1});
    QByteArray bytes = read_bytes(damaged);
    const int second_line = int(bytes.indexOf('\n')) + 1;
    bytes.insert(second_line, "{not json\n");
    write_bytes(damaged, bytes);

    ActionsForm form(config);
    restart(form);
    const QList<Message_box_seam::Shown> boxes = Message_box_seam::take_shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].text, QStringLiteral("Журнал «%1» повреждён: строка 2 не читается. Продолжение по нему "
                                           "невозможно.")
                                .arg(damaged));
    for (quint64 imei : {1, 2, 3})
        QCOMPARE(sim->device(0, imei).executed, 1u);
    QCOMPARE(read_bytes(damaged), bytes);
    QCOMPARE(QDir(Journal_folder::default_dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size(),
             2);

    // The new run ended: the next starts without a word.
    restart(form);
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
}

// The journal cannot be started (its folder cannot be made): the user is told and no device
// is touched, since a run without its journal could not be continued.
void Tst_journal_window::journal_not_started_no_run() {
    Config config;
    start(config);
    write_bytes(Journal_folder::default_dir(), "a file where the folder would be");
    ActionsForm form(config);
    restart(form);
    QCOMPARE(
        Message_box_seam::take_texts(),
        QStringList{
            QStringLiteral("Не удалось создать папку журналов «%1».").arg(Journal_folder::default_dir())});
    QCOMPARE(sim->counters(0).accepted, 0ull);
    QFile::remove(Journal_folder::default_dir());
}

// The journal deleted while the run goes on: the run is cancelled as by the cancel button,
// and the user reads why once it is over.
void Tst_journal_window::journal_deleted_stops_the_run() {
    Config config;
    const int total = 60;
    start(config, total,
          R"({"servers":[{"devices":[{"first":1,"count":60,"pin":"1234","delay_ms":{"command":100}}]}]})");
    config.params.set(p_simultaneously, true, 2);
    QTimer remover;
    remover.setInterval(10);
    connect(&remover, &QTimer::timeout, [&] {
        const QStringList journals =
            QDir(Journal_folder::default_dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
        if (!journals.isEmpty() && sim->counters(0).executed > 2) {
            QFile::remove(Journal_folder::default_dir() + QLatin1Char('/') + journals.first());
            remover.stop();
        }
    });
    remover.start();
    ActionsForm form(config);
    Message_box_seam::push_yes(true); // more than a handful of devices: asked first
    restart(form);
    QStringList texts = Message_box_seam::take_texts();
    QCOMPARE(texts.takeFirst(), QStringLiteral("Перезагрузить 60 устройств?"));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].endsWith(QStringLiteral(" удалён или заменён другим файлом во время работы. Работа "
                                              "остановлена: продолжение по неполному журналу повторило бы "
                                              "уже выполненное.")),
             qPrintable(texts[0]));
    QVERIFY2(sim->counters(0).executed < quint64(total),
             qPrintable(QString::number(sim->counters(0).executed)));
}

void Tst_journal_window::start(Config& config, int count, const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    QVERIFY(
        start_sim(*sim, scenario.isEmpty()
                            ? QByteArray(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})")
                            : scenario));
    add_local_devices(config, sim->port(0), count);
}

QString Tst_journal_window::interrupted_journal(const Config& config, std::initializer_list<uint32_t> done,
                                                const std::optional<Campaign_safety>& safety) {
    const QString path = Journal_folder().new_journal();
    Action_cmd restart_action(cmd_restart, command_name(cmd_restart));
    Journal_identity identity = journal_identity(restart_action, config, QString());
    identity.safety = safety;
    Journal_writer w(config);
    w.start(path, identity);
    for (uint32_t device : done)
        w.outcome(device, Outcome::succeeded, QString(), {});
    return path; // no end record: the program was gone
}

QTEST_MAIN(Tst_journal_window)
#include "tst_journal_window.moc"
