#include "ui/toolkit/symbols.h"

#include <array>
#include <utility>

#include "core/unicode.h"

namespace korvane::ui {

namespace {

// Symbol no board font draws → its stand-in in U+2600..U+27BF, which DejaVu Sans has and every
// board face is given.
constexpr std::array<std::pair<char32_t, char32_t>, 3> kStandIns{{
    {U'\u26C5', U'\u2601'},      // sun behind a cloud → cloud
    {U'\U0001F32B', U'\u2630'},  // fog → trigram of three lines
    {U'\U0001F32C', U'\u2652'},  // wind face → two waves
}};

char32_t stand_in_for(char32_t c) {
    for (const auto& [symbol, stand_in] : kStandIns)
        if (symbol == c) return stand_in;
    return 0;
}

}  // namespace

bool needs_stand_ins(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xF8) == 0xF0) return true;
        // The symbols of the Basic Multilingual Plane in the table lie in U+2600..U+27BF (E2 98..9E).
        if (byte == 0xE2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x98 && next <= 0x9E) {
                std::size_t pos = i;
                if (stand_in_for(decode_utf8(text, pos)) != 0) return true;
            }
        }
    }
    return false;
}

std::string with_bmp_stand_ins(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        const char32_t stand_in = stand_in_for(c);
        if (stand_in != 0) {
            append_utf8(out, stand_in);
        } else if (c <= 0xFFFF) {
            out.append(text.substr(start, pos - start));
        }
        // Any other character beyond U+FFFF (an emoji, the two letters of a flag) is left out: a
        // replacement mark in its place reads as a fault.
    }
    return out;
}

}  // namespace korvane::ui
