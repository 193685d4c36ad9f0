#pragma once

#include "app/err.h"
#include "app/log.h"
#include "ui/message_boxes.h"

#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <new>

// Reads one field of a dialog; when the reading throws, the field gets the focus
// with its text selected before the error goes on, so that the user sees what
// to mend once the message is closed.
template <typename F>
auto read_field(QWidget* field, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        throw;
    }
}

// Runs a dialog's OK: an Err is shown as it is, a lack of memory with the
// command's own text, anything else as an unexpected error with the dialog's
// code. Returns false when something was shown.
template <typename F>
bool run_dialog_command(uint16_t code, const QString& out_of_memory, QWidget* parent, F&& command) {
    try {
        command();
        return true;
    } catch (const std::bad_alloc&) {
        error_box(out_of_memory, parent);
    } catch (const std::exception& e) {
        if (is_err(e)) {
            error_box(static_cast<const Err&>(e).message(), parent);
        } else {
            log_exception(e);
            unexpected_error_box(code, parent);
        }
    } catch (...) {
        unexpected_error_box(code, parent);
    }
    return false;
}
