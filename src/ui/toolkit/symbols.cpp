#include "ui/toolkit/symbols.h"

#include <array>
#include <utility>

#include "core/unicode.h"

namespace korvane::ui {

namespace {

// Symbol beyond U+FFFF → its stand-in in U+2600..U+27BF, which every board font has baked.
constexpr std::array<std::pair<char32_t, char32_t>, 2> kStandIns{{
    {U'\U0001F32B', U'\u2630'},  // fog → trigram of three lines
    {U'\U0001F32C', U'\u2652'},  // wind face → two waves
}};

}  // namespace

bool has_astral(std::string_view text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xF8) == 0xF0) return true;
    return false;
}

std::string with_bmp_stand_ins(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (c <= 0xFFFF) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        char32_t shown = U'\uFFFD';
        for (const auto& [symbol, stand_in] : kStandIns)
            if (symbol == c) shown = stand_in;
        append_utf8(out, shown);
    }
    return out;
}

}  // namespace korvane::ui
