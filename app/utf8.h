#pragma once

#include <cstdint>

// One UTF-8 sequence read by its structure alone: a lead byte 0xC0..0xF7 and as
// many continuation bytes (0x80..0xBF) as it announces. Overlong forms, surrogates
// and which characters are welcome are left to the caller: the log's printable
// test, the configuration file's loose check and the scanner's strict one.
struct Utf8_sequence {
    enum Status {
        ascii,              // one byte below 0x80 (the zero byte included)
        complete,           // a lead byte and its continuation bytes
        stray_continuation, // a continuation byte where a character starts
        bad_lead,           // a byte above 0xF7
        bad_continuation,   // a lead byte followed by something else after `good` bytes
        cut                 // the data ended after `good` bytes of the sequence
    };
    Status status;
    int length;          // ascii 1, complete 2..4, otherwise the announced length or 1
    int good;            // bytes of the sequence that were right
    uint32_t code_point; // for ascii and complete
};

// Reads the sequence at p, with `available` bytes (at least 1) in the data. In a
// zero-terminated text pass any large number: the zero byte is no continuation.
Utf8_sequence read_utf8(const unsigned char* p, int64_t available);
