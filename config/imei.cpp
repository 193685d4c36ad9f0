/*
 * Writes an IMEI's decimal digits right to left into a stack buffer, then pads with zeros to
 * fifteen.
 */
#include "config/imei.h"

Imei_digits::Imei_digits(uint64_t imei) {
    begin_ = int(sizeof buf_);
    do {
        buf_[--begin_] = char('0' + imei % 10);
        imei /= 10;
    } while (imei);
    // Example: 42 gives 13 zeros, then "42".
    while (begin_ > int(sizeof buf_) - 15)
        buf_[--begin_] = '0';
}

QString imei_text(uint64_t imei) {
    const Imei_digits d(imei);
    return QString::fromLatin1(d.data(), d.size());
}

QByteArray imei_latin1(uint64_t imei) {
    const Imei_digits d(imei);
    return QByteArray(d.data(), d.size());
}
