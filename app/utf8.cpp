/*
 * Decodes the structure of one UTF-8 sequence, reporting its status, length, count of valid bytes
 * and code point.
 */
#include "app/utf8.h"

Utf8_sequence read_utf8(const unsigned char* p, int64_t available) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return {Utf8_sequence::ascii, 1, 1, c};
    if (c < 0xC0)
        return {Utf8_sequence::stray_continuation, 1, 0, 0};
    if (c > 0xF7)
        return {Utf8_sequence::bad_lead, 1, 0, 0};
    const int length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    uint32_t cp = c & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        // Availability is checked before each continuation byte, so a sequence at the end of the
        // data is reported cut without reading past it.
        if (i >= available)
            return {Utf8_sequence::cut, length, i, 0};
        if ((p[i] & 0xC0) != 0x80)
            return {Utf8_sequence::bad_continuation, length, i, 0};
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    return {Utf8_sequence::complete, length, length, cp};
}
