#pragma once

#include <cstdint>

// The TEA block function shared by the random state and the protected file:
// 32 cycles on (a, b), a being the low word of the 64-bit block.
void tea_encrypt(const uint32_t key[4], uint32_t& a, uint32_t& b);

struct Nonce {
    uint32_t low;
    uint32_t high;
};

// The process-wide random state, stirred with the time at user commands,
// cancels and socket events; safe to call from any thread.
void stir_random_state(uint16_t event_code);
// Stirs with 0x1A01, draws a nonce and folds it back into the state, so two
// nonces drawn in the same millisecond differ.
Nonce make_nonce();
