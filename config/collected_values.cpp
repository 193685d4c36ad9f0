/*
 * Packs the values read from one device into a single QByteArray, each behind a length prefix: one
 * byte for lengths below 0xFF, otherwise 0xFF followed by four little-endian bytes. next() is the
 * only decoder of a prefix. size, value, to_vector, for_each and set all walk from the start, so
 * reaching value i reads the i prefixes before it.
 */
#include "config/collected_values.h"

#include <QtEndian>

#include <cstring>

namespace {
// A length of exactly 255 also takes the long form, since a one-byte 255 would read as this
// marker.
constexpr unsigned char long_value = 0xFF;
}

Collected_values::Collected_values(std::initializer_list<QByteArray> values) {
    for (const QByteArray& v : values)
        append(v);
}

// at must be the start of a value. Example: the bytes 03 'a' 'b' 'c' at 0 give begin 1 and length
// 3, and the call returns 4.
int Collected_values::next(int at, int& begin, int& length) const {
    const auto* p = reinterpret_cast<const unsigned char*>(packed_.constData());
    if (p[at] != long_value) {
        begin = at + 1;
        length = p[at];
    } else {
        begin = at + 5;
        length = int(qFromLittleEndian<quint32>(p + at + 1));
    }
    return begin + length;
}

int Collected_values::size() const {
    int n = 0;
    int begin = 0;
    int length = 0;
    for (int at = 0; at < packed_.size(); at = next(at, begin, length))
        ++n;
    return n;
}

QByteArray Collected_values::value(int i) const {
    int begin = 0;
    int length = 0;
    for (int at = 0, k = 0; at < packed_.size(); ++k) {
        at = next(at, begin, length);
        if (k == i)
            return packed_.mid(begin, length);
    }
    // An index that is negative or past the last value gives an empty array, the same as a stored
    // empty value.
    return QByteArray();
}

QVector<QByteArray> Collected_values::to_vector() const {
    QVector<QByteArray> out;
    int begin = 0;
    int length = 0;
    for (int at = 0; at < packed_.size();) {
        at = next(at, begin, length);
        out.append(packed_.mid(begin, length));
    }
    return out;
}

void Collected_values::append(const char* data, int n) {
    const int at = int(packed_.size());
    // Example: n = 300 writes 0xFF, then 300 in four little-endian bytes, then the 300 data bytes,
    // 305 bytes in all.
    const int head = n < long_value ? 1 : 5;
    packed_.resize(at + head + n);
    char* p = packed_.data() + at;
    if (head == 1) {
        p[0] = char(n);
    } else {
        p[0] = char(long_value);
        qToLittleEndian<quint32>(quint32(n), p + 1);
    }
    // With n = 0 nothing is copied, so data may be null, as in set's padding with append(nullptr,
    // 0).
    if (n)
        std::memcpy(p + head, data, size_t(n));
}

void Collected_values::set(int i, const char* data, int n) {
    // Values arrive in order: the one at i usually goes at the end.
    int count = 0;
    int begin = 0;
    int length = 0;
    // Counts values until one past index i, or until the end. Afterwards, count <= i means index i
    // is not yet stored.
    for (int at = 0; at < int(packed_.size()) && count <= i; ++count)
        at = next(at, begin, length);
    if (count <= i) {
        // Example: with 2 values, set(4, ...) appends empty values at 2 and 3, then the new one at
        // 4.
        for (; count < i; ++count)
            append(nullptr, 0);
        append(data, n);
        return;
    }
    // An existing value's prefix and bytes can change length, shifting everything after it, so the
    // block is rebuilt. The reserve covers the old block plus the new value and its longest
    // prefix.
    const QVector<QByteArray> old = to_vector();
    Collected_values out;
    out.reserve(int(packed_.size()) + n + 5);
    for (int k = 0; k < old.size(); ++k) {
        if (k == i)
            out.append(data, n);
        else
            out.append(old[k]);
    }
    swap(out);
}
