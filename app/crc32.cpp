#include "app/crc32.h"

#include <array>

namespace {

// Slicing by 8: tables[k][b] is the CRC of byte b followed by k zero bytes, so that
// eight bytes are folded in with eight table lookups and no dependency between them.
// Frames of device lists and uploaded files pass through here byte by byte, and the
// plain one-table loop was the largest cost of receiving a long list.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables tables = make_tables();

inline uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t crc32(const void* data, size_t length, uint32_t previous) {
    uint32_t c = ~previous;
    auto p = static_cast<const unsigned char*>(data);
    for (; length >= 8; length -= 8, p += 8) {
        const uint32_t one = le32(p) ^ c;
        const uint32_t two = le32(p + 4);
        c = tables[7][one & 0xFF] ^ tables[6][(one >> 8) & 0xFF] ^ tables[5][(one >> 16) & 0xFF] ^
            tables[4][one >> 24] ^ tables[3][two & 0xFF] ^ tables[2][(two >> 8) & 0xFF] ^
            tables[1][(two >> 16) & 0xFF] ^ tables[0][two >> 24];
    }
    for (; length > 0; --length, ++p)
        c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}
