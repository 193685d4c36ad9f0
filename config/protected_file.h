#pragma once

#include "app/random_state.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The protected configuration file: the configuration text compressed with LZMA
// and encrypted under a key derived from a password.
//
//   offset  size  field                                        encrypted
//        0     2  magic 0x97 0xA1                              no
//        2     8  nonce, two 32-bit words, low word first      no
//       10     8  check value (MAC of bytes 18..end)           yes
//       18     3  length of the uncompressed text              yes
//       21     5  LZMA property header                         yes
//       26     n  raw LZMA stream with end marker              yes
//
// 0x97 is a UTF-8 continuation byte, so no UTF-8 text begins like a protected file.

inline constexpr int container_header_size = 26;
inline constexpr int container_nonce_offset = 2;
inline constexpr int container_mac_offset = 10;
inline constexpr int container_length_offset = 18;
inline constexpr int container_props_offset = 21;
inline constexpr int container_magic_0 = 0x97;
inline constexpr int container_magic_1 = 0xA1;
// The length field is 24 bits wide.
inline constexpr int max_protected_text_size = 16777215;

using Tea_key = std::array<uint32_t, 4>;

// A 64-bit value as two 32-bit words: a MAC state, an initial value, a nonce.
struct Block64 {
    uint32_t low = 0;
    uint32_t high = 0;
    friend bool operator==(Block64 x, Block64 y) { return x.low == y.low && x.high == y.high; }
    friend bool operator!=(Block64 x, Block64 y) { return !(x == y); }
};

// Chaining check value over the bytes: every 8-byte block (two little-endian
// words) is XORed into the state and the state is enciphered with TEA; 1..7
// remaining bytes count as one little-endian number, zero-extended. Zero bytes
// give the initial value.
Block64 container_mac(const Tea_key& key, const uint8_t* data, size_t length, Block64 initial);

// Output feedback: the keystream is E(nonce), E(E(nonce)), ... taken as
// little-endian words; a final partial block uses the low bytes of the next
// keystream block. Encryption and decryption are the same operation.
void container_ofb(const Tea_key& key, uint8_t* data, size_t length, Block64 nonce);

// The file key of a password (encoded as UTF-8): MAC under the built-in key A
// and initial value A gives words 0 and 1, under key B and value B words 2 and 3.
Tea_key derive_container_key(const QString& password);

// Does the file start with the magic of a protected file?
bool has_container_magic(const QByteArray& file_bytes);

// Builds a whole protected file from the UTF-8 text under the password and nonce.
// Throws Err for a text longer than max_protected_text_size or when LZMA fails
// (messages of the "write" context). Deterministic: the same input gives the same bytes.
QByteArray encrypt_container(const QByteArray& text_utf8, const QString& password, Nonce nonce);

enum class Decrypt_result { ok, wrong_password };

// Opens a protected file (at least container_header_size bytes, starting with the
// magic). A check value that does not fit, whether from a wrong password or from
// damage anywhere from offset 2, is wrong_password. A container that passes the
// check but does not decompress to exactly its stated length throws Err (context
// "decrypt").
Decrypt_result decrypt_container(const QByteArray& file_bytes, const QString& password, QByteArray& text_out);

// Names of the LZMA SDK's result codes and decoder statuses shown inside messages:
// "OK", "ERROR_DATA", ..., "UNKNOWN_ERROR(%1)"; "STATUS_NOT_SPECIFIED", ...,
// "UNKNOWN_STATUS(%1)".
QString lzma_result_name(int result);
QString lzma_status_name(int status);
