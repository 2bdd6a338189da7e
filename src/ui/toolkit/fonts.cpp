#include "ui/toolkit/fonts.h"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>

#include "core/log.h"

namespace korvane::ui {

namespace {

constexpr ImWchar kRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 (° ×)
    0x0100, 0x017F,  // Latin Extended-A
    0x0590, 0x05FF,  // Hebrew
    0x2000, 0x206F,  // General Punctuation (• … ‒)
    0x20AA, 0x20AA,  // ₪
    0x20AC, 0x20AC,  // €
    0x2600, 0x27BF,  // Miscellaneous Symbols, Dingbats: the weather stand-ins
    0xFB1D, 0xFB4F,  // Hebrew presentation forms
    0xFFFD, 0xFFFD,  // drawn for characters no font has
    0,
};

constexpr std::pair<unsigned, unsigned> kInvisible[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF},
};

// The board's sizes at scale 0.5 to 1.45 run from about 6 to 93 points.
constexpr float kProportionalSizes[] = {13, 18, 24, 32, 44, 60, 84};
constexpr float kMonospaceSizes[] = {13, 18, 24, 32};

}  // namespace

const ImWchar* board_glyph_ranges() {
    return kRanges;
}

std::span<const float> baked_sizes(FontFamily family) {
    if (family == FontFamily::monospace) return kMonospaceSizes;
    return kProportionalSizes;
}

const FontData* FontDefinitions::find(std::string_view name) const {
    for (const auto& f : fonts)
        if (f.name == name) return &f;
    return nullptr;
}

void FontDefinitions::add(std::string name, std::shared_ptr<const std::string> bytes) {
    for (auto& f : fonts)
        if (f.name == name) {
            f.bytes = std::move(bytes);
            return;
        }
    fonts.push_back({std::move(name), std::move(bytes)});
}

void FontLibrary::request(FontDefinitions definitions) {
    pending_ = std::make_unique<FontDefinitions>(std::move(definitions));
}

namespace {

// True when the atlas builder accepts the font on its own.
bool builder_accepts(const FontData& data) {
    ImFontAtlas scratch;
    scratch.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    static const ImWchar basic[] = {0x0020, 0x007E, 0};
    scratch.AddFontFromMemoryTTF(const_cast<char*>(data.bytes->data()), static_cast<int>(data.bytes->size()), 13, &cfg,
                                 basic);
    return scratch.Build();
}

}  // namespace

bool FontLibrary::build(ImFontAtlas& atlas) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.TexDesiredWidth = 4096;
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        baked_[fam].clear();
        const auto& names = current_.families[fam];
        for (float size : baked_sizes(static_cast<FontFamily>(fam))) {
            ImFont* first = nullptr;
            std::vector<std::string_view> merged;
            for (const auto& name : names) {
                // A font listed twice adds nothing the first time did not.
                if (std::find(merged.begin(), merged.end(), name) != merged.end()) continue;
                merged.push_back(name);
                const FontData* data = current_.find(name);
                if (!data || !data->bytes || data->bytes->empty()) continue;
                ImFontConfig cfg;
                cfg.MergeMode = first != nullptr;
                cfg.FontDataOwnedByAtlas = false;  // the bytes stay in current_
                ImFormatString(cfg.Name, IM_ARRAYSIZE(cfg.Name), "%s %.0f", name.c_str(), size);
                ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<char*>(data->bytes->data()),
                                                       static_cast<int>(data->bytes->size()), size, &cfg, kRanges);
                if (!first) first = f;
            }
            if (first) baked_[fam].emplace_back(size, first);
        }
    }
    return atlas.Build() && !baked_[0].empty();
}

bool FontLibrary::rebuild_if_requested(ImFontAtlas& atlas) {
    if (!pending_) return false;
    current_ = std::move(*pending_);
    pending_.reset();
    ++generation_;

    auto logger = log::get("korvane::ui");
    if (!build(atlas)) {
        // A font the builder refuses must not cost the board its other fonts: drop it and retry.
        for (auto& f : current_.fonts) {
            if (!f.bytes || f.bytes->empty() || builder_accepts(f)) continue;
            logger->warn("font {} cannot be used; leaving it out", f.name);
            f.bytes.reset();
        }
        if (!build(atlas)) {
            logger->warn("no board font could be loaded; using the built-in font");
            atlas.Clear();
            atlas.FontBuilderIO = nullptr;
            ImFont* fallback = atlas.AddFontDefault();
            atlas.Build();
            for (auto& b : baked_) b.assign(1, {13.0f, fallback});
        }
    }
    for (auto& b : baked_)
        if (b.empty()) b = baked_[0];
    // Format characters that survive into a text (wrapping runs before they are removed) take no
    // room and draw nothing, whatever glyph a font gives them.
    for (auto& b : baked_)
        for (auto& [size, f] : b) {
            for (auto [first, last] : kInvisible)
                for (unsigned c = first; c <= last; ++c)
                    f->AddGlyph(nullptr, static_cast<ImWchar>(c), 0, 0, 0, 0, 0, 0, 0, 0, 0);
            f->BuildLookupTable();
        }
    ImGui::GetIO().FontDefault = baked_[0].front().second;
    return true;
}

ImFont* FontLibrary::font(FontRef ref) const {
    const auto& list = baked_[static_cast<std::size_t>(ref.family)];
    if (list.empty()) return ImGui::GetFont();
    for (const auto& [size, f] : list)
        if (size >= ref.size) return f;
    return list.back().second;
}

}  // namespace korvane::ui
