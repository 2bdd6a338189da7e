#pragma once

#include <cstdint>
#include <string_view>

// Stable 64-bit hashes of text bytes, for keys kept in memory or in texture names. A hash of a
// string as a key covers its bytes followed by one 0xFF byte (no UTF-8 text holds that byte), so
// that the ends of two texts one after the other cannot be moved.
namespace korvane {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;

// FNV-1a over the bytes, continuing from `hash`.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aOffsetBasis);

// FNV-1a of the bytes alone.
inline std::uint64_t text_hash(std::string_view text) {
    return fnv1a(text);
}

// SipHash-1-3 with both keys 0.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace korvane
