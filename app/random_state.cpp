#include "app/random_state.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>

namespace {

// Nonce key and initial state: any fixed values serve; they only decide which
// nonces are drawn, never whether a file can be read.
constexpr uint32_t nonce_key[4] = {0x6B1E29D3u, 0x0F47A58Cu, 0xC2935E71u, 0x58D0B6E4u};
constexpr uint64_t initial_state = 0x3C91E5A7D2046B18ull;

uint64_t start_state() {
    // The timing of events makes nonces differ from run to run; the operating
    // system's random source is mixed in as well, so that two runs with the same
    // clock never draw the same nonce under one password.
    return initial_state ^ QRandomGenerator::system()->generate64();
}

std::atomic<uint64_t>& state() {
    static std::atomic<uint64_t> s{start_state()};
    return s;
}

uint64_t encrypt(uint64_t block) {
    uint32_t a = uint32_t(block), b = uint32_t(block >> 32);
    tea_encrypt(nonce_key, a, b);
    return uint64_t(a) | uint64_t(b) << 32;
}

uint64_t stirred(uint64_t s, uint16_t code) {
    const uint64_t t = uint64_t(QDateTime::currentMSecsSinceEpoch());
    return encrypt(s ^ t) ^ code; // the code goes into the low word only
}

} // namespace

void tea_encrypt(const uint32_t key[4], uint32_t& a, uint32_t& b) {
    uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += 0x9E3779B9u;
        b += ((a >> 5) + key[2]) ^ ((a << 4) + key[3]) ^ (sum + a);
        a += ((b >> 5) + key[0]) ^ ((b << 4) + key[1]) ^ (sum + b);
    }
}

void stir_random_state(uint16_t event_code) {
    auto& s = state();
    uint64_t old = s.load();
    while (!s.compare_exchange_weak(old, stirred(old, event_code))) {
    }
}

Nonce make_nonce() {
    auto& s = state();
    uint64_t old = s.load();
    uint64_t nonce, next;
    do {
        const uint64_t st = stirred(old, 0x1A01);
        nonce = encrypt(st);
        next = st ^ nonce;
    } while (!s.compare_exchange_weak(old, next));
    return {uint32_t(nonce), uint32_t(nonce >> 32)};
}
