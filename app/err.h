#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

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

// What a check of a user's input gives: its value, or the message the user reads of why
// there is none (the one result type for checks that do not throw).
template <typename T>
class Err_or {
public:
    Err_or(T value)
        : value_(std::move(value)) {}
    static Err_or failure(QString message) {
        Err_or r;
        r.error_ = std::move(message);
        return r;
    }
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    const QString& error() const { return error_; }

private:
    Err_or() = default;
    std::optional<T> value_;
    QString error_;
};

// A check that gives no value: success (the default), or the message of why not.
template <>
class Err_or<void> {
public:
    Err_or() = default;
    static Err_or failure(QString message) {
        Err_or r;
        r.failed_ = true;
        r.error_ = std::move(message);
        return r;
    }
    explicit operator bool() const { return !failed_; }
    const QString& error() const { return error_; }

private:
    bool failed_ = false;
    QString error_;
};
