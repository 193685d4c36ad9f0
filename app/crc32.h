#pragma once

#include <cstddef>
#include <cstdint>

// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and final
// complement 0xFFFFFFFF), one implementation for protocol frames and uploaded files.
// Chaining: crc32(b, nb, crc32(a, na)) == crc32 of a followed by b. Empty input gives 0.
uint32_t crc32(const void* data, size_t length, uint32_t previous = 0);
