/*
 * Tells whether some font of a family has a character, by asking each font file's own character
 * map through stb_truetype and remembering the answers. family_has_character walks the family's
 * names in order, takes each font's cached reader from coverage_of and stops at the first font
 * that has the character. The readers sit in one static map that every caller shares, so
 * coverage_of and font_has rely on the lock family_has_character holds.
 */
#include "ui/toolkit/glyph_coverage.h"

#include <stb_truetype.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace korvane::ui {

namespace {

// One font file's character map, asked once per code point of the Basic Multilingual Plane.
struct Coverage {
    std::shared_ptr<const std::string> bytes;  // kept alive for the reader
    stbtt_fontinfo info{};
    bool readable = false;
    std::vector<std::uint8_t> known = std::vector<std::uint8_t>(0x10000, 0);  // 0 not asked, 1 has, 2 lacks
};

bool font_has(Coverage& font, char32_t c) {
    if (!font.readable) return true;
    // The table ends at 0xFFFF, so the caller must turn larger code points away first.
    std::uint8_t& state = font.known[c];
    if (state == 0) state = stbtt_FindGlyphIndex(&font.info, static_cast<int>(c)) != 0 ? 1 : 2;
    return state == 1;
}

Coverage& coverage_of(const std::shared_ptr<const std::string>& bytes) {
    // The sweep runs only when a font not yet in the map arrives; a use count of 1 means the map's
    // own reference is the last.
    static std::map<const std::string*, std::unique_ptr<Coverage>> fonts;
    // A font that no definitions hold any longer is let go.
    if (!fonts.contains(bytes.get()))
        std::erase_if(fonts, [](const auto& kept) { return kept.second->bytes.use_count() == 1; });
    auto& entry = fonts[bytes.get()];
    if (!entry || entry->bytes != bytes) {
        entry = std::make_unique<Coverage>();
        entry->bytes = bytes;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
        const int offset = stbtt_GetFontOffsetForIndex(data, 0);
        entry->readable = offset >= 0 && stbtt_InitFont(&entry->info, data, offset) != 0;
    }
    return *entry;
}

}  // namespace

bool family_has_character(const FontDefinitions& definitions, FontFamily family, char32_t c) {
    if (c > 0xFFFF) return false;
    static std::mutex lock;
    std::lock_guard held(lock);
    bool any = false;
    std::vector<std::string_view> seen;
    for (const auto& name : definitions.family(family)) {
        if (std::ranges::find(seen, name) != seen.end()) continue;
        seen.push_back(name);
        const FontData* data = definitions.find(name);
        if (data == nullptr || !data->bytes || data->bytes->empty()) continue;
        any = true;
        if (font_has(coverage_of(data->bytes), c)) return true;
    }
    // Still false here when no name led to a font with bytes, which makes the answer true.
    return !any;
}

}  // namespace korvane::ui
