#pragma once

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Runs `act` on the next modal widget as soon as it is shown (for real, modal
// dialogs and boxes). Delete the returned timer to stop waiting.
inline QTimer* when_modal_shown(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
    return timer;
}
