/*
 * Turns bytes into 64-bit hashes by two independent routes, neither of which keeps anything
 * between calls. The first folds in one byte at a time and takes its running value as an argument,
 * so a caller can chain several texts. The second keeps four words of state on the stack, absorbs
 * eight bytes per step and ends with three extra rounds.
 */
#include "core/text_hash.h"

#include <bit>
#include <cstddef>

namespace korvane {

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash) {
    // Read as unsigned: a signed char of 0x80 or more would sign-extend and flip the upper 56 bits
    // of the hash.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

namespace {

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
    SipState s;
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // Assembles the word little-endian on any host: the highest-indexed byte goes in first and
        // ends on top.
        for (int b = 7; b >= 0; --b) m = (m << 8) | static_cast<std::uint8_t>(bytes[i + b]);
        s.compress(m);
    }
    // The closing word holds the length modulo 256 on top and the 0 to 7 leftover bytes below, so
    // "abc" gives 0x0300000000636261. It is absorbed even when nothing is left over.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
    for (std::size_t i = whole; i < bytes.size(); ++i)
        last |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * (i - whole));
    s.compress(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace korvane
