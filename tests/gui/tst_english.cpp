/*
 * Runs the program with language 1 (English) chosen and fails on any Cyrillic left where a user
 * can see it: in the main window and each dialog built from it, in the default sensor names, in a
 * parser error, in two protocol messages and in the command-line help. initTestCase stores the
 * language in temporary settings before building the single MainWindow, whose translator then
 * serves every later slot; cleanupTestCase drops it. windows() is data-driven: each row holds a
 * factory that builds a dialog over the shared Config with the main window as parent, and an empty
 * factory means the main window itself. russian_texts walks a widget tree and lists each Cyrillic
 * text it finds.
 */
#include "app/err.h"
#include "app/languages.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "operations/preflight.h"
#include "tests/gui/gui_test_util.h"
#include "ui/aboutdialog.h"
#include "ui/actioncompletedialog.h"
#include "ui/collectedinfodialog.h"
#include "ui/customparamsdialog.h"
#include "ui/editdevicedialog.h"
#include "ui/editserverdialog.h"
#include "ui/enterpassworddialog.h"
#include "ui/faileddevicesdialog.h"
#include "ui/mainwindow.h"
#include "ui/onlinedevicesdialog.h"
#include "ui/preflightdialog.h"
#include "ui/programsettingsdialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Matches any character of the Unicode Cyrillic block, U+0400 to U+04FF; the expression is built
// once and reused across calls.
bool has_cyrillic(const QString& s) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return s.contains(cyrillic);
}

// The language choice names every language in that language itself.
bool is_language_name(const QString& s) {
    // Linear search of language_table by name, so the language combo may name Russian in Russian
    // without failing the check.
    for (const Language& l : language_table())
        if (l.name == s)
            return true;
    return false;
}

// Every text of a widget tree a user can see, with where it was found.
QStringList russian_texts(QWidget* root) {
    // Each hit reads "objectName (ClassName) property: text", so a failure points at the widget
    // and the property holding the text.
    QStringList found;
    auto check = [&found](const QObject* o, const char* what, const QString& text) {
        if (has_cyrillic(text))
            found << QStringLiteral("%1 (%2) %3: %4")
                         .arg(o->objectName(), QLatin1String(o->metaObject()->className()),
                              QLatin1String(what), text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns only descendants, so the root is added to have its own title and texts
    // checked too.
    widgets.prepend(root);
    for (QWidget* w : qAsConst(widgets)) {
        check(w, "window title", w->windowTitle());
        check(w, "tooltip", w->toolTip());
        check(w, "what's this", w->whatsThis());
        check(w, "status tip", w->statusTip());
        // Actions are checked through each widget that lists them, so a shared action may be
        // reported once per widget.
        for (QAction* a : w->actions()) {
            check(a, "action", a->text());
            check(a, "action tooltip", a->toolTip());
        }
        if (auto* l = qobject_cast<QLabel*>(w))
            check(w, "text", l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            check(w, "text", b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            check(w, "placeholder", e->placeholderText());
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            check(w, "placeholder", e->placeholderText());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            check(w, "title", g->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) {
                check(w, "tab", t->tabText(i));
                check(w, "tab tooltip", t->tabToolTip(i));
            }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) {
                // Language names are exempt only as item texts; their tooltips are still checked.
                if (!is_language_name(c->itemText(i)))
                    check(w, "item", c->itemText(i));
                check(w, "item tooltip", c->itemData(i, Qt::ToolTipRole).toString());
            }
        // Item views are checked by their header texts in the display and tooltip roles, not by
        // cell contents.
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* m = v->model();
            // A view without a model has no headers; as the view block is the last check, continue
            // only moves on to the next widget.
            if (!m)
                continue;
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                for (int c = 0; c < m->columnCount(); ++c)
                    check(w, "column header", m->headerData(c, Qt::Horizontal, role).toString());
                // Row headers stop at 50 rows, bounding the work on long tables.
                for (int r = 0; r < qMin(m->rowCount(), 50); ++r)
                    check(w, "row header", m->headerData(r, Qt::Vertical, role).toString());
            }
        }
    }
    return found;
}

// One server and one device on it; the device's server is 0 because that server is the first one
// added.
void fill(Config& c) {
    Server s;
    s.address = QStringLiteral("10.1.2.3");
    s.port = 5000;
    c.add_server(s);
    Device d;
    d.server = 0;
    d.imei = 123456789012345ull;
    d.set_pin("1111");
    c.add_device(d);
}
// The devices that failed, kept for the whole test as the caller keeps them.
Config& failed_config() {
    // Built on the first call and kept for the whole process, so dialogs given a reference to it
    // never outlive it; the empty check keeps later calls from adding a second device.
    static Config failed;
    if (failed.devices().empty())
        fill(failed);
    return failed;
}
} // namespace

class Tst_english : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windows_data();
    void windows();
    void default_sensors();
    void parser_error();
    void device_failure();
    void cli_help();

private:
    // Created first in initTestCase so the stored language lands in these temporary settings.
    std::unique_ptr<Temp_settings> settings;
    Config config;
    std::unique_ptr<MainWindow> main_window; // owns the English translator
};

void Tst_english::initTestCase() {
    settings = std::make_unique<Temp_settings>();
    // Must come before MainWindow is built, since the window applies the stored language; the
    // comparison below then confirms language 1 is in force.
    Temp_settings::store_language(1);
    fill(config);
    main_window = std::make_unique<MainWindow>(config);
    // The pages made before the language was applied go on the next loop turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(current_language(), 1);
}

void Tst_english::cleanupTestCase() {
    // Drops the window, and with it the translator, after every slot has run.
    main_window.reset();
}

using Make_widget = std::function<QWidget*(Config&, QWidget*)>;
// Lets QTest::addColumn and QFETCH carry a std::function as row data.
Q_DECLARE_METATYPE(Make_widget)

void Tst_english::windows_data() {
    QTest::addColumn<Make_widget>("make");
    // An empty function is what windows() tests for to check the main window instead of a dialog.
    QTest::newRow("main window") << Make_widget(); // the window of the test case itself
    QTest::newRow("settings") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new ProgramSettingsDialog(c, p); });
    QTest::newRow("about") << Make_widget([](Config&, QWidget* p) -> QWidget* { return new AboutDialog(p); });
    QTest::newRow("password to open") << Make_widget([](Config&, QWidget* p) -> QWidget* {
        return new EnterPasswordDialog(p, QStringLiteral("t"), false);
    });
    QTest::newRow("new password") << Make_widget([](Config&, QWidget* p) -> QWidget* {
        return new EnterPasswordDialog(p, QStringLiteral("t"), true);
    });
    QTest::newRow("new server") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new EditServerDialog(c, -1, p); });
    QTest::newRow("edit server") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new EditServerDialog(c, 0, p); });
    QTest::newRow("new device") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new EditDeviceDialog(c, -1, p); });
    QTest::newRow("edit device") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new EditDeviceDialog(c, 0, p); });
    QTest::newRow("sensors") << Make_widget(
        [](Config& c, QWidget* p) -> QWidget* { return new CustomParamsDialog(c.request_info, p); });
    QTest::newRow("operation result") << Make_widget([](Config&, QWidget* p) -> QWidget* {
        auto* d = new ActionCompleteDialog(p, QString());
        // The failed-devices dialog is parented to the result dialog, so it is deleted with it.
        d->setFailed(new FailedDevicesDialog(failed_config(), d));
        return d;
    });
    QTest::newRow("failed devices") << Make_widget(
        [](Config&, QWidget* p) -> QWidget* { return new FailedDevicesDialog(failed_config(), p); });
    QTest::newRow("collected information") << Make_widget([](Config& c, QWidget* p) -> QWidget* {
        // Kept across rows like failed_config; values are given once, to device 0, so the dialog
        // has collected values to lay out.
        static Config answered;
        if (answered.devices().empty()) {
            fill(answered);
            answered.devices()[0].values = {QByteArray(1, '\3'), "2.4.17", "M95-R2", "3.1.0"};
        }
        auto* d = new CollectedInfoDialog(answered, c.request_info, p);
        d->setFailed(new FailedDevicesDialog(failed_config(), d));
        return d;
    });
    QTest::newRow("pre-flight check") << Make_widget([](Config& c, QWidget* p) -> QWidget* {
        // The check is made without a parent and then parented to the dialog built with a
        // reference to it, so both are deleted together when the row ends.
        auto* check = new Preflight(c);
        auto* d = new PreflightDialog(c, *check, p);
        check->setParent(d);
        return d;
    });
    QTest::newRow("online devices") << Make_widget([](Config&, QWidget* p) -> QWidget* {
        static Config online;
        if (online.devices().empty())
            fill(online);
        // A Latin name, so any hit comes from the dialog's own texts.
        return new OnlineDevicesDialog(online, {QStringLiteral("Truck")}, p);
    });
}

// The sensors a new configuration asks for are named in the language in force.
void Tst_english::default_sensors() {
    // An empty list would pass the loop below vacuously, so at least one sensor is required first.
    QVERIFY(config.request_info.size() > 0);
    // QVERIFY2 names the offending sensor in the failure.
    for (const auto& p : config.request_info)
        QVERIFY2(!has_cyrillic(p->name), qPrintable(p->name));
}

void Tst_english::windows() {
    QFETCH(Make_widget, make);
    QWidget* w = main_window.get();
    // Owns the row's dialog and deletes it when the row ends; the main window stays for later
    // rows.
    std::unique_ptr<QWidget> dialog;
    if (make) {
        dialog.reset(make(config, main_window.get()));
        w = dialog.get();
    }
    const QStringList found = russian_texts(w);
    // All hits go into one failure message, one per line.
    if (!found.isEmpty())
        QFAIL(qPrintable(QStringLiteral("Russian left in:\n") + found.join(QLatin1Char('\n'))));
}

void Tst_english::parser_error() {
    Config c;
    try {
        // 65536 is one past the 65535 limit; "simultaneously = " takes 17 characters, so the
        // number fills characters 18 to 22 and the error points at 22, its last digit.
        read_config_text(QByteArrayLiteral("simultaneously = 65536"), c);
        QFAIL("the faulty text was accepted");
    } catch (const Err& e) {
        QCOMPARE(e.message(), QStringLiteral("Error at character 22 of line 1: "
                                             "the number is too large (it must be at most 65535)"));
    }
}

void Tst_english::device_failure() {
    // "proto" is the context the translation is looked up in; with no English entry, translate
    // would return the Russian source and the comparison would fail.
    QCOMPARE(QCoreApplication::translate("proto", "Устройство отвергло указанный PIN-код."),
             QStringLiteral("The device rejected the PIN given."));
    // The %1 placeholder must survive translation so the attempt count can still be filled in.
    QCOMPARE(
        QCoreApplication::translate("proto", "Сервер недоступен (после %1 неудачных попыток подряд более не "
                                             "пытаемся установить соединение)."),
        QStringLiteral("The server is unreachable (after %1 failed attempts in a row we no longer try to "
                       "connect)."));
}

void Tst_english::cli_help() {
    QProcess cli;
    // The command-line binary is started from the build directory, asking for the "check"
    // command's help in English.
    cli.start(
        QStringLiteral(ZELVO_BINARY_DIR "/cli/zelvo_tq_cli"),
        {QStringLiteral("check"), QStringLiteral("--help"), QStringLiteral("--lang"), QStringLiteral("en")});
    // Waits up to 30000 ms, so a hung process fails the test instead of stalling it.
    QVERIFY2(cli.waitForFinished(30000), "zelvo_tq_cli did not finish");
    // Standard output and error are joined so the checks hold whichever stream the help goes to.
    const QString out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(out.contains(QLatin1String("Check a configuration file")), qPrintable(out));
    QVERIFY2(!has_cyrillic(out), qPrintable(out));
}

QTEST_MAIN(Tst_english)
#include "tst_english.moc"
