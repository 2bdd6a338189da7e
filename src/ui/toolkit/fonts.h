#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

namespace korvane::ui {

enum class FontFamily : std::uint8_t { proportional, monospace, bold };
inline constexpr std::size_t kFontFamilyCount = 3;

struct FontRef {
    FontFamily family = FontFamily::proportional;
    float size = 16;
    bool operator==(const FontRef&) const = default;
};

// One font file's bytes under the name the family lists use.
struct FontData {
    std::string name;
    std::shared_ptr<const std::string> bytes;
};

// What the atlas is built from: the fonts by name and, per family, the names in the order in
// which they are asked for a glyph (the first font that has it wins).
struct FontDefinitions {
    std::vector<FontData> fonts;
    std::array<std::vector<std::string>, kFontFamilyCount> families;

    const FontData* find(std::string_view name) const;
    void add(std::string name, std::shared_ptr<const std::string> bytes);  // replaces a font of that name
    std::vector<std::string>& family(FontFamily f) { return families[static_cast<std::size_t>(f)]; }
    const std::vector<std::string>& family(FontFamily f) const { return families[static_cast<std::size_t>(f)]; }
};

// The code points baked for every font: Latin, Hebrew and its presentation forms, General
// Punctuation, the weather stand-in symbols (U+2600..U+27BF), the shekel and euro signs, U+FFFD.
const ImWchar* board_glyph_ranges();

// The sizes baked into the atlas per family; text at another size is drawn from the next larger
// baked size, scaled down.
std::span<const float> baked_sizes(FontFamily family);

// The fonts of one ImGui context. New definitions wait until `rebuild_if_requested` runs between
// frames, because ImGui's atlas cannot change inside a frame.
class FontLibrary {
public:
    void request(FontDefinitions definitions);
    bool rebuild_requested() const { return pending_ != nullptr; }
    // Rebuilds the atlas of `atlas` when new definitions wait; true when it did (the renderer
    // must then upload the new atlas texture).
    bool rebuild_if_requested(ImFontAtlas& atlas);

    ImFont* font(FontRef ref) const;
    const FontDefinitions& definitions() const { return current_; }
    // Counts rebuilds, so caches of laid-out text know when to drop their entries.
    std::uint64_t generation() const { return generation_; }

private:
    bool build(ImFontAtlas& atlas);

    FontDefinitions current_;
    std::unique_ptr<FontDefinitions> pending_;
    std::array<std::vector<std::pair<float, ImFont*>>, kFontFamilyCount> baked_;
    std::uint64_t generation_ = 0;
};

}  // namespace korvane::ui
