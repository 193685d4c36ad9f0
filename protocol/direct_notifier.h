#pragma once

#include <QEvent>
#include <QSocketNotifier>

// A socket notifier whose activation is a plain call of a function with a context (its
// owner). The engine's dispatcher keeps the function and the context beside the descriptor
// and calls them instead of sending the notifier an event through the application (the
// event's way costs about as much as the protocol client's own work on an answer, and over
// thousands of connections even reading the notifier object misses the caches); any other
// dispatcher sends the event, which reaches the same call.
class Direct_notifier : public QSocketNotifier {
public:
    using Call = void (*)(void* context);

    Direct_notifier(qintptr fd, Type type, QObject* parent, Call call, void* context)
        : QSocketNotifier(fd, type, parent)
        , call_(call)
        , context_(context) {}

    Call call() const { return call_; }
    // Only while disabled: a dispatcher takes the call again when the notifier is enabled.
    void set_call(Call call) { call_ = call; }
    void* context() const { return context_; }
    void on_activated() { call_(context_); }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::SockAct || e->type() == QEvent::SockClose) {
            on_activated();
            return true;
        }
        return QSocketNotifier::event(e);
    }

private:
    Call call_;
    void* context_;
};
