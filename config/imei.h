#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

inline constexpr uint64_t max_imei = 999999999999999ull;

// An IMEI as text: decimal digits with leading zeros to 15. A larger number, which no
// reader or editor lets in, keeps all its digits rather than turning into another device.
// Kept on the stack, so that the journal and the configuration writer format a million
// devices without a heap block each.
class Imei_digits {
public:
    explicit Imei_digits(uint64_t imei);
    const char* data() const { return buf_ + begin_; }
    int size() const { return int(sizeof buf_) - begin_; }

private:
    char buf_[20];
    int begin_;
};

QString imei_text(uint64_t imei);
QByteArray imei_latin1(uint64_t imei);
