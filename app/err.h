#pragma once

#include <QString>

#include <cstdint>
#include <exception>

// The one exception type of the program: a message meant for the user.
// Every Err is written to the log when it is made, so the log keeps a trace even
// of failures that are later caught and shown, or swallowed.
class Err : public std::exception {
public:
    explicit Err(const QString& message);
    ~Err() override;
    // The same text for every instance, err_what_text. Handlers tell an Err from
    // any other std::exception by catching `const Err&` first.
    const char* what() const noexcept override;

    const QString& message() const { return msg; }

private:
    QString msg;
};

extern const char err_what_text[];

// Is this exception an Err (or a Debug)? For code that holds a std::exception
// already; a handler catches `const Err&` first instead.
bool is_err(const std::exception& e);

// An internal inconsistency, identified by a 16-bit code: high byte the module,
// low byte the place in it. Its message is the unexpected-error text.
class Debug : public Err {
public:
    explicit Debug(uint16_t code);
    ~Debug() override;
    uint16_t code() const { return err_code; }

private:
    uint16_t err_code;
};

// "Неожиданная ошибка №%1.%2." for a code (module.place in decimal).
QString unexpected_error_text(uint16_t code);
