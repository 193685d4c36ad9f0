#pragma once

#include <QByteArray>
#include <QVector>

#include <initializer_list>

// The values a collection read from one device, in the order of the sensor list: held in one
// block, each value behind its length (one byte, or 0xFF and four bytes for a value of 255
// bytes or more; a device answers with at most 255), so that a million devices' values cost
// a heap block each instead of one per value and one for the list.
class Collected_values {
public:
    Collected_values() = default;
    Collected_values(std::initializer_list<QByteArray> values);

    int size() const;
    bool isEmpty() const { return packed_.isEmpty(); }
    // The value at i; an empty one past the end.
    QByteArray value(int i) const;
    QByteArray operator[](int i) const { return value(i); }
    QVector<QByteArray> to_vector() const;
    // Calls f(data, length) for each value in order.
    template <class F>
    void for_each(F f) const {
        int begin = 0;
        int length = 0;
        for (int at = 0; at < int(packed_.size());) {
            at = next(at, begin, length);
            f(packed_.constData() + begin, length);
        }
    }

    void append(const char* data, int n);
    void append(const QByteArray& v) { append(v.constData(), int(v.size())); }
    Collected_values& operator<<(const QByteArray& v) {
        append(v);
        return *this;
    }
    // Sets the value at i; the values before it that are missing become empty.
    void set(int i, const char* data, int n);
    void set(int i, const QByteArray& v) { set(i, v.constData(), int(v.size())); }
    void clear() { packed_.clear(); }
    // Room for `bytes` bytes of values and their lengths, so that a collection's values
    // arrive without growing the block.
    void reserve(int bytes) { packed_.reserve(bytes); }
    void swap(Collected_values& other) noexcept { packed_.swap(other.packed_); }

    bool operator==(const Collected_values& o) const { return packed_ == o.packed_; }
    bool operator!=(const Collected_values& o) const { return packed_ != o.packed_; }

private:
    // Where the value after the one at `at` begins; sets `begin` and `length` of the one at `at`.
    int next(int at, int& begin, int& length) const;

    QByteArray packed_;
};
