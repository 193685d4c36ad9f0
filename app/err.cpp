/*
 * Implements Err, which logs its message when it is made, and Debug, which builds that message
 * from a module.place code.
 */
#include "app/err.h"

#include "app/log.h"

#include <QCoreApplication>

const char err_what_text[] = "Error (class Err).";

Err::Err(const QString& message)
    : msg(message) {
    log_msg(msg);
}

Err::~Err() = default;

const char* Err::what() const noexcept {
    return err_what_text;
}

bool is_err(const std::exception& e) {
    // By type: the text of what() is a constant, not an identity.
    return dynamic_cast<const Err*>(&e) != nullptr;
}

QString unexpected_error_text(uint16_t code) {
    // The high byte is the module and the low byte the place: code 0x0103 reads as "1.3".
    return QCoreApplication::translate("log", "Неожиданная ошибка №%1.%2.")
        .arg(unsigned(code >> 8))
        .arg(unsigned(code & 0xFF));
}

Debug::Debug(uint16_t code)
    : Err(unexpected_error_text(code))
    , err_code(code) {}

Debug::~Debug() = default;
