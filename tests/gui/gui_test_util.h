#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

// Sends the settings of a test into a temporary directory instead of the
// user's store. Make it before anything opens a QSettings.
class Temp_settings {
public:
    Temp_settings() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    static QSettings open() {
        return QSettings(QStringLiteral("Zelvo Norwend"), QStringLiteral("Zelvo TQ upload"));
    }
    // The stored language index, -1 when none is stored.
    static int stored_language() { return open().value(QStringLiteral("settings/language"), -1).toInt(); }
    static void store_language(int index) {
        QSettings s = open();
        s.setValue(QStringLiteral("settings/language"), index);
        s.sync();
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Called after a script has answered a modal widget: if a check inside the script failed,
// or the answer left the modal open, closes it, so that the test goes on (and fails)
// instead of waiting for an answer that never comes.
inline void close_modal_left_open(QWidget* w) {
    if (!w || !w->isVisible() || QApplication::activeModalWidget() != w)
        return;
    if (!QTest::currentTestFailed())
        QTest::qVerify(false, "modal closed by its script", "the script left the modal window open", __FILE__,
                       __LINE__);
    w->close(); // a message box answers with its escape button
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
        dialog->reject();
}

// Runs `act` on the next modal widget as soon as it is shown (for real, modal
// dialogs and boxes). Delete the returned timer to stop waiting. `act` must close it; when it
// does not (a failed check returns early), the modal is closed for it.
inline QTimer* when_modal_shown(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> target(w);
        act(w);
        close_modal_left_open(target);
    });
    timer->start();
    return timer;
}

// Runs a handler on each modal dialog of the named class as it comes up (once per dialog).
// strict: a handler that leaves its dialog open fails the test; otherwise the dialog is
// closed for it only when a check inside it failed.
class Modal_script : public QObject {
public:
    explicit Modal_script(bool strict = false) {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this, strict] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || seen.contains(w))
                return;
            const auto it = handlers.find(w->metaObject()->className());
            if (it == handlers.end())
                return;
            seen << w;
            // Out of this timer's slot: a handler that opens a nested modal loop would
            // otherwise keep this timer from firing again (Qt does not re-enter a timer).
            auto handler = it->second;
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, this, [handler, target, strict] {
                if (target)
                    handler(target);
                if (strict || QTest::currentTestFailed())
                    close_modal_left_open(target);
            });
        });
        timer.start();
    }
    void on(const char* class_name, std::function<void(QWidget*)> handler) {
        handlers[class_name] = std::move(handler);
    }

private:
    QTimer timer;
    std::map<QByteArray, std::function<void(QWidget*)>> handlers;
    QList<QPointer<QWidget>> seen;
};

// The child of w with this object name; null (with a warning naming it) when there is none.
template <typename T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}
