// The window's journals: every run writes one in the user's data folder, and after an
// interrupted run of the same operation on the same configuration the window offers to go
// on with the devices not yet done (the question answered through the message box seam).

#include "config/config.h"
#include "operations/action.h"
#include "operations/journal.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/test_util.h"
#include "ui/actionsform.h"
#include "ui/message_boxes.h"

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
    void cut_off_after_every_device_not_offered();
    void damaged_journal_told_and_run_afresh();
    void journal_not_started_no_run();
    void journal_deleted_stops_the_run();

private:
    // The simulator's one server with IMEI 1, 2, 3 (PIN "1234") in config; scenario: the
    // simulator's devices, when not those three.
    void start(Config& config, int count = 3, const QByteArray& scenario = {});
    // A journal of a restart run that did not end, with these devices (by position) done.
    QString interrupted_journal(const Config& config, std::initializer_list<uint32_t> done);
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
    QTest::addColumn<bool>("yes");
    QTest::newRow("continue") << true;
    QTest::newRow("all again") << false;
}

void Tst_journal_window::interrupted_run_offered() {
    QFETCH(bool, yes);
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
    Message_box_seam::push_yes(yes);
    const QString counts = restart(form);
    const QList<Message_box_seam::Shown> boxes = Message_box_seam::take_shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("Предыдущий запуск был прерван: 1 из 3 устройств уже выполнено. "
                                           "Продолжить с оставшимися?"));
    QCOMPARE(sim->device(0, 1).executed, yes ? 0u : 1u);
    QCOMPARE(sim->device(0, 2).executed, 1u);
    QCOMPARE(sim->device(0, 3).executed, 1u);
    // A continued run shows this part and the whole campaign with the device done before.
    QCOMPARE(counts, yes ? QStringLiteral("Успешно: 2, отказ устройства: 0, нет связи: 0, не начато: 0\n"
                                          "Вся кампания: успешно 3 из 3 устройств")
                         : QStringLiteral("Успешно: 3, отказ устройства: 0, нет связи: 0, не начато: 0"));

    const QStringList journals = QDir(folder.dir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    QCOMPARE(journals.size(), yes ? 2 : 3);
    const Journal_contents c = read_journal(old_journal);
    QCOMPARE(c.ended, yes);
    QCOMPARE(c.succeeded, yes ? 3 : 1);

    // That run ended: the next one starts without a question, on every device.
    restart(form);
    QCOMPARE(Message_box_seam::take_texts(), QStringList());
    QCOMPARE(sim->device(0, 1).executed, yes ? 1u : 2u);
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
    QString error;
    QVERIFY(sim->load(scenario.isEmpty()
                          ? QByteArray(R"({"servers":[{"devices":[{"first":1,"count":3,"pin":"1234"}]}]})")
                          : scenario,
                      &error));
    const auto ports = sim->start(&error);
    QVERIFY2(!ports.isEmpty(), qPrintable(error));
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = ports[0];
    config.add_server(s);
    for (int imei = 1; imei <= count; ++imei) {
        Device d;
        d.imei = quint64(imei);
        d.set_pin("1234");
        config.add_device(d);
    }
}

QString Tst_journal_window::interrupted_journal(const Config& config, std::initializer_list<uint32_t> done) {
    const QString path = Journal_folder().new_journal();
    Action_cmd restart_action(cmd_restart, command_name(cmd_restart));
    Journal_writer w(config);
    w.start(path, journal_identity(restart_action, config, QString()));
    for (uint32_t device : done)
        w.outcome(device, Outcome::succeeded, QString(), {});
    return path; // no end record: the program was gone
}

QTEST_MAIN(Tst_journal_window)
#include "tst_journal_window.moc"
