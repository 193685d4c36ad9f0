#pragma once

#include "app/err.h"
#include "app/log.h"
#include "ui/message_boxes.h"

#include <QWidget>

#include <cstdint>
#include <exception>

// What a window's command shows for an exception that is not an Err.
enum class Other_exception {
    unexpected, // the unexpected-error box with the command's code
    text        // its what() text in the error box
};

// No code: an exception that is not a std::exception is not caught here.
inline constexpr uint16_t no_code = 0;

// Runs one command of a window (a button or menu handler). An Err is shown in the
// error box (it was logged when it was made); any other std::exception is logged
// and shown as `other` says; anything else is the unexpected error of `code`.
// Returns whether the command ended without an exception.
template <typename F>
bool guarded_call(QWidget* parent, uint16_t code, Other_exception other, F&& command) {
    try {
        command();
        return true;
    } catch (const Err& e) {
        error_box(e.message(), parent);
    } catch (const std::exception& e) {
        if (other == Other_exception::text) {
            exception_box(e, parent);
        } else {
            log_exception(e);
            unexpected_error_box(code, parent);
        }
    } catch (...) {
        if (code == no_code)
            throw;
        unexpected_error_box(code, parent);
    }
    return false;
}
