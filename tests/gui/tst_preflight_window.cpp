// The pre-flight check from the actions page: the progress dialog, the per-server
// table, the online devices saved as a configuration and the CSV, against the
// simulator running in this process.

#include "config/config.h"
#include "config/config_reader.h"
#include "config/utf8_file_parser.h"
#include "sim/sim.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/sim_start.h"
#include "tests/support/test_util.h"
#include "tests/support/three_servers.h"
#include "ui/actionsform.h"
#include "ui/config_files.h"
#include "ui/enterpassworddialog.h"
#include "ui/message_boxes.h"
#include "ui/table_devices.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `act` on the next modal dialog of the named class once it is shown; `act`
// must close it (a failed check leaves it to close_modal_left_open).
QTimer* when_shown(const char* class_name, std::function<void(QWidget*)> act) {
    // The dialog opens inside the nested loop of the button's click, so this timer polls every 5
    // ms for the active modal widget from within that loop. The timer has no parent and deletes
    // itself once it matches. The returned pointer lets a caller delete it when the dialog never
    // appears.
    auto* timer = new QTimer;
    timer->setInterval(5);
    const QByteArray name(class_name);
    QObject::connect(timer, &QTimer::timeout, [timer, act, name] {
        QWidget* w = QApplication::activeModalWidget();
        // Widgets that are not yet visible, or whose exact class name differs, are skipped, and
        // polling continues.
        if (!w || !w->isVisible() || name != w->metaObject()->className())
            return;
        // Stopped before `act` runs, so that nested loops inside `act` cannot match the same
        // dialog a second time.
        timer->stop();
        timer->deleteLater();
        // Out of the timer's slot: a nested modal loop would keep other timers from firing.
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, [act, target] {
            if (target)
                act(target);
            close_modal_left_open(target);
        });
    });
    timer->start();
    return timer;
}

// Header texts are appended through `headers`, and the rows come back cell by cell. Every cell
// must hold an item, because a missing one is dereferenced.
QList<QStringList> table_cells(QWidget* dialog, QStringList* headers) {
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("serversTable"));
    for (int c = 0; c < table->columnCount(); ++c)
        *headers << table->horizontalHeaderItem(c)->text();
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->item(r, c)->text();
        rows << row;
    }
    return rows;
}

// Reads a saved configuration file back through the normal reader and lists each device as "port
// imei notes". The port comes from the server at the device's index.
QStringList devices_of(const QString& file) {
    Config config;
    Utf8_file_parser parser(file, read_bytes(file));
    read_config(parser, config);
    QStringList out;
    for (const Device& d : config.devices()) {
        const Server& s = config.servers()[d.server];
        out << QStringLiteral("%1 %2 %3").arg(s.port).arg(imei_text(d.imei), d.notes);
    }
    return out;
}

} // namespace

class Tst_preflight_window : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void three_servers();
    void cancel_stops_the_check();
    void no_server();

private:
    // This member shadows the shared helper of the same name, so its body calls the global one
    // with ::. `ports` stays empty when the simulator fails to start.
    void start_sim(const QByteArray& scenario);
    void add_server(quint16 port, const QString& username, const std::vector<quint64>& imeis);

    // Created in init, so each test runs in a fresh directory. cleanup releases it last, after the
    // config and simulator.
    std::unique_ptr<Temp_cwd> cwd;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<Config> config;
    QVector<quint16> ports;
};

void Tst_preflight_window::init() {
    cwd = std::make_unique<Temp_cwd>();
    config = std::make_unique<Config>();
    Message_box_seam::start_recording();
    File_dialog_seam::start_recording();
    Password_dialog_seam::start_recording();
}

void Tst_preflight_window::cleanup() {
    Message_box_seam::stop_recording();
    File_dialog_seam::stop_recording();
    Password_dialog_seam::stop_recording();
    config.reset();
    sim.reset();
    cwd.reset();
}

void Tst_preflight_window::start_sim(const QByteArray& scenario) {
    sim = std::make_unique<Sim>();
    if (::start_sim(*sim, scenario))
        ports = sim->ports();
}

// Every server gets the password "wrong" and every device the pin "1". The notes "машина N" are
// what the online table and the saved configuration show later.
void Tst_preflight_window::add_server(quint16 port, const QString& username,
                                      const std::vector<quint64>& imeis) {
    Server s;
    s.address = QStringLiteral("127.0.0.1");
    s.port = port;
    s.username = username;
    s.password = QStringLiteral("wrong");
    const int server = config->add_server(s);
    for (const quint64 imei : imeis) {
        Device d;
        d.server = uint16_t(server);
        d.imei = imei;
        d.set_pin("1");
        d.notes = QStringLiteral("машина %1").arg(imei);
        config->add_device(d);
    }
}

// A healthy server, one that refuses the login, one that does not accept connections;
// configured devices partly online, and a device online that is not configured.
void Tst_preflight_window::three_servers() {
    start_sim(three_servers_scenario);
    // Guards the indexing below against a simulator that did not start.
    QCOMPARE(ports.size(), 3);
    for (int i = 0; i < 3; ++i)
        add_server(ports[i], three_servers_configured[i].username, three_servers_configured[i].imeis);
    ActionsForm form(*config);

    QStringList headers, online_headers;
    QList<QStringList> rows, online_rows;
    QString totals, errors, failed_tooltip;
    bool keep_enabled = false;
    // The results dialog is scripted before the click that opens it. The online-devices dialog is
    // scripted inside this callback, because only the keepOnline click opens it.
    when_shown("PreflightDialog", [&](QWidget* w) {
        rows = table_cells(w, &headers);
        totals = w->findChild<QLabel*>(QStringLiteral("totalsLabel"))->text();
        errors = w->findChild<QLabel*>(QStringLiteral("errorsLabel"))->text();
        // Row 1 is the server that refuses the login, and its first cell carries the error as a
        // tooltip.
        failed_tooltip = w->findChild<QTableWidget*>()->item(1, 0)->toolTip();
        // The file name is queued before the click because the save action consumes it from the
        // file-dialog seam.
        File_dialog_seam::push_file_name(cwd->file(QStringLiteral("check.csv")));
        w->findChild<QPushButton*>(QStringLiteral("saveCsv"))->click();
        auto* keep = w->findChild<QPushButton*>(QStringLiteral("keepOnline"));
        keep_enabled = keep->isEnabled();
        when_shown("OnlineDevicesDialog", [&](QWidget* d) {
            const QAbstractItemModel* m = d->findChild<Table_devices*>()->model();
            for (int c = 0; c < m->columnCount(); ++c)
                online_headers << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < m->columnCount(); ++c)
                    row << m->index(r, c).data().toString();
                online_rows << row;
            }
            File_dialog_seam::push_file_name(cwd->file(QStringLiteral("online.zelvo_tq_upload")));
            // An empty queued password stands for choosing "Без пароля".
            Password_dialog_seam::push_password(QString()); // "Без пароля"
            d->findChild<QPushButton*>(QStringLiteral("saveToConfig"))->click();
            static_cast<QDialog*>(d)->accept();
        });
        keep->click();
        static_cast<QDialog*>(w)->accept();
    });
    form.findChild<QPushButton*>(QStringLiteral("preflightButton"))->click();
    QCOMPARE(Message_box_seam::take_texts(), QStringList());

    QCOMPARE(headers,
             (QStringList{QStringLiteral("Адрес"), QStringLiteral("Порт"), QStringLiteral("Доступен"),
                          QStringLiteral("Соединение, мс"), QStringLiteral("Логин"),
                          QStringLiteral("В конфигурации"), QStringLiteral("На связи"),
                          QStringLiteral("Не на связи"), QStringLiteral("Не в конфигурации")}));
    QCOMPARE(rows.size(), 3);
    // The connection time differs from run to run: a number where the server answered.
    for (int r = 0; r < 2; ++r) {
        bool number = false;
        QVERIFY2(rows[r][3].toInt(&number) >= 0 && number, qPrintable(rows[r][3]));
        rows[r][3] = QStringLiteral("#");
    }
    const QString ok = QString::number(ports[0]), locked = QString::number(ports[1]),
                  down = QString::number(ports[2]);
    const QString ip = QStringLiteral("127.0.0.1");
    // Of 3 configured devices on the healthy server, 2 are online and 1 is not, plus 1 online
    // device that is not configured.
    QCOMPARE(rows[0], (QStringList{ip, ok, QStringLiteral("да"), QStringLiteral("#"), QStringLiteral("нет"),
                                   QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                                   QStringLiteral("1")}));
    QCOMPARE(rows[1], (QStringList{ip, locked, QStringLiteral("да"), QStringLiteral("#"),
                                   QStringLiteral("отклонён"), QStringLiteral("2"), QStringLiteral("-"),
                                   QStringLiteral("-"), QStringLiteral("-")}));
    QCOMPARE(rows[2], (QStringList{ip, down, QStringLiteral("нет"), QStringLiteral("-"), QStringLiteral("-"),
                                   QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("-"),
                                   QStringLiteral("-")}));
    // The figures add up this way: configured 6 = 3 + 2 + 1, and unknown 3 = 2 behind the refused
    // login + 1 behind the closed port.
    QCOMPARE(
        totals,
        QStringLiteral("Серверов: 3, ответили: 1. Устройств в конфигурации: 6, на связи: 2, не на "
                       "связи: 1, неизвестно (сервер не дал список): 3. На связи, но не в конфигурации: 1."));
    const QString refused =
        QStringLiteral("Ошибка при авторизации на сервере. Неправильный логин или пароль.");
    QCOMPARE(failed_tooltip, refused);
    const QStringList error_lines = errors.split(QLatin1Char('\n'));
    QCOMPARE(error_lines.size(), 2);
    QCOMPARE(error_lines[0], QStringLiteral("127.0.0.1:%1: %2").arg(locked, refused));
    QVERIFY2(error_lines[1].startsWith(
                 QStringLiteral("127.0.0.1:%1: Не удалось установить TCP-соединение с сервером: ").arg(down)),
             qPrintable(error_lines[1]));

    // CSV lines end in CRLF. Configured devices come first in configuration order, then devices
    // that are online but not configured. "unknown" marks devices whose server gave no list.
    QCOMPARE(read_bytes(cwd->file(QStringLiteral("check.csv"))),
             QStringLiteral("address,port,imei,online,name,configured\r\n"
                            "127.0.0.1,%1,000000000000035,yes,Truck 35,yes\r\n"
                            "127.0.0.1,%1,000000000000036,yes,Truck 36,yes\r\n"
                            "127.0.0.1,%1,000000000000037,no,,yes\r\n"
                            "127.0.0.1,%2,000000000000040,unknown,,yes\r\n"
                            "127.0.0.1,%2,000000000000041,unknown,,yes\r\n"
                            "127.0.0.1,%3,000000000000050,unknown,,yes\r\n"
                            "127.0.0.1,%1,000000000000099,yes,Stranger,no\r\n")
                 .arg(ok, locked, down)
                 .toUtf8());

    QVERIFY(keep_enabled);
    QCOMPARE(online_headers, (QStringList{QStringLiteral("Сервер"), QStringLiteral("IMEI"),
                                          QStringLiteral("Комментарий"), QStringLiteral("Имя на сервере")}));
    // Only devices that are both configured and online are kept, so device 99 ("Stranger") is
    // absent.
    QCOMPARE(online_rows, (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("000000000000035"),
                                               QStringLiteral("машина 35"), QStringLiteral("Truck 35")},
                                              {QStringLiteral("1"), QStringLiteral("000000000000036"),
                                               QStringLiteral("машина 36"), QStringLiteral("Truck 36")}}));
    QCOMPARE(devices_of(cwd->file(QStringLiteral("online.zelvo_tq_upload"))),
             (QStringList{QStringLiteral("%1 000000000000035 машина 35").arg(ok),
                          QStringLiteral("%1 000000000000036 машина 36").arg(ok)}));
    // Both file dialogs are recorded in the order they were opened.
    QCOMPARE(File_dialog_seam::take_titles(),
             (QStringList{QStringLiteral("В какой файл записать результат проверки?"),
                          QStringLiteral("В какой файл записать конфигурацию?")}));
    QCOMPARE(sim->counters(1).logins_refused, 1ull);
    QCOMPARE(sim->violation_count(), 0ull);
}

// A server slow to list its devices: the progress dialog's button stops the check, the
// connection is closed and no result is shown.
void Tst_preflight_window::cancel_stops_the_check() {
    // The first server holds back its list for a minute, so the check is still running when the
    // second server has answered.
    start_sim(R"({"servers":[{"enumeration":{"devices":[{"imei":35}],"delay_ms":60000}},
                             {"enumeration":{"devices":[{"imei":36}]}}]})");
    add_server(ports[0], QString(), {35});
    add_server(ports[1], QString(), {36});
    ActionsForm form(*config);

    QString label;
    bool result_shown = false;
    // Kept so it can be deleted at the end, because a cancelled check must never show the results
    // dialog.
    QTimer* results = when_shown("PreflightDialog", [&](QWidget* w) {
        result_shown = true;
        static_cast<QDialog*>(w)->accept();
    });
    when_shown("QProgressDialog", [&](QWidget* w) {
        // The fast server is done while the slow one holds back its list: the window
        // keeps handling events meanwhile.
        QTRY_COMPARE(sim->counters(0).enumerations, 1ull);
        // A value of 1 means one of the two servers is done.
        QTRY_COMPARE(static_cast<QProgressDialog*>(w)->value(), 1);
        label = static_cast<QProgressDialog*>(w)->labelText();
        w->findChild<QPushButton*>()->click();
    });
    form.findChild<QPushButton*>(QStringLiteral("preflightButton"))->click();
    QCOMPARE(label, QStringLiteral("Проверено серверов: 1 из 2."));
    // The cancel must close the connection to the slow server.
    QTRY_COMPARE(sim->counters(0).open, 0ull);
    // Gives the 5 ms poll several chances to catch a late results dialog.
    QTest::qWait(50);
    QVERIFY(!result_shown);
    // Deleting the unmatched timer stops it from polling into later tests.
    delete results;
}

void Tst_preflight_window::no_server() {
    ActionsForm form(*config);
    // With no server configured, only the message box appears and no dialog opens.
    form.findChild<QPushButton*>(QStringLiteral("preflightButton"))->click();
    QCOMPARE(Message_box_seam::take_texts(),
             QStringList{QStringLiteral("В текущей конфигурации нет ни одного сервера!")});
}

QTEST_MAIN(Tst_preflight_window)
#include "tst_preflight_window.moc"
