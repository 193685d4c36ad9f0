#pragma once

#include <QEvent>
#include <QSocketNotifier>

// A socket notifier whose activation is a plain call. The engine's dispatcher calls
// on_activated() instead of sending the notifier an event through the application (the
// event's way costs about as much as the protocol client's own work on an answer); any
// other dispatcher sends the event, which reaches on_activated() too.
class Direct_notifier : public QSocketNotifier {
public:
    Direct_notifier(qintptr fd, Type type, QObject* parent)
        : QSocketNotifier(fd, type, parent) {}

    virtual void on_activated() = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::SockAct || e->type() == QEvent::SockClose) {
            on_activated();
            return true;
        }
        return QSocketNotifier::event(e);
    }
};
