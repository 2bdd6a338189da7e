#include "ui/toolkit/fonts.h"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/unicode.h"

namespace korvane::ui {

namespace {

constexpr ImWchar kBaseRanges[] = {
    0x0020, 0x007E,  // Basic Latin
    0x00A0, 0x017F,  // Latin-1 (° ×), Latin Extended-A
    0x0590, 0x05FF,  // Hebrew
    0x2000, 0x206F,  // General Punctuation (• … ‒)
    0x20AA, 0x20AA,  // ₪
    0x20AC, 0x20AC,  // €
    0xFB1D, 0xFB4F,  // Hebrew presentation forms
    0xFFFD, 0xFFFD,  // drawn for characters no font has
    0,
};

constexpr std::pair<unsigned, unsigned> kInvisible[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF},
};

// The light hinting snaps outlines to whole pixel rows only: horizontal strokes (hyphens, minus
// signs, underscores) come out as full rows of ink instead of grey smears, and the spacing of
// letters stays that of the font.
constexpr unsigned kBuilderFlags = 0;

// Whole pixels; beyond the largest size a face is drawn scaled up.
constexpr int kSmallestPixels = 4;
constexpr int kLargestPixels = 256;
// A text with many distinct characters (a page of Chinese in a ticker) cannot grow the atlas
// without bound; what is beyond the limit is drawn as U+FFFD.
constexpr std::size_t kMaxExtraCharacters = 2048;
// A size that has not been drawn for this many frames (about a minute) is left out of the next
// rebuild. Kept that long, a size that is used now and then is not baked over and over.
constexpr int kKeepFrames = 3600;

bool in_base_ranges(unsigned c) {
    for (const ImWchar* r = kBaseRanges; r[0] != 0; r += 2)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

bool invisible(unsigned c) {
    for (auto [first, last] : kInvisible)
        if (c >= first && c <= last) return true;
    return false;
}

int current_frame() {
    return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : 0;
}

}  // namespace

const ImWchar* base_glyph_ranges() {
    return kBaseRanges;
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

namespace {

bool same_fonts(const FontDefinitions& a, const FontDefinitions& b) {
    if (a.families != b.families || a.fonts.size() != b.fonts.size()) return false;
    for (std::size_t i = 0; i < a.fonts.size(); ++i) {
        const FontData &x = a.fonts[i], &y = b.fonts[i];
        if (x.name != y.name || !x.bytes != !y.bytes) return false;
        if (x.bytes && x.bytes != y.bytes && *x.bytes != *y.bytes) return false;
    }
    return true;
}

}  // namespace

void FontLibrary::request(FontDefinitions definitions) {
    // Every change of the configuration asks again, and a rebuild holds the frame for a long
    // moment: the fonts in force, asked for again, stay as they are.
    if (!fallback_only_ && !current_.fonts.empty() && same_fonts(definitions, current_)) {
        pending_.reset();
        return;
    }
    pending_ = std::make_unique<FontDefinitions>(std::move(definitions));
}

bool FontLibrary::rebuild_requested() const {
    if (pending_) return true;
    // Without definitions there is nothing to bake; ImGui's own font stays.
    if (fallback_only_ || current_.fonts.empty()) return false;
    if (characters_added_) return true;
    return std::any_of(wanted_.begin(), wanted_.end(), [](const auto& w) { return !w.empty(); });
}

int FontLibrary::pixel_size(float points) const {
    const float pixels = points * pixel_scale_;
    if (!(pixels >= static_cast<float>(kSmallestPixels))) return kSmallestPixels;
    if (!(pixels <= static_cast<float>(kLargestPixels))) return kLargestPixels;
    return static_cast<int>(std::lround(pixels));
}

ImFont* FontLibrary::font(FontRef ref) {
    const auto fam = static_cast<std::size_t>(ref.family);
    const int pixels = pixel_size(ref.size);
    auto& list = baked_[fam];
    auto it = std::lower_bound(list.begin(), list.end(), pixels, [](const Face& f, int p) { return f.pixels < p; });
    if (it != list.end() && it->pixels == pixels) {
        it->last_drawn_frame = current_frame();
        return it->font;
    }
    if (!fallback_only_) wanted_[fam].insert(pixels);
    return nearest_baked(ref);
}

ImFont* FontLibrary::measuring_font(FontRef ref) {
    const auto fam = static_cast<std::size_t>(ref.family);
    const int pixels = pixel_size(ref.size);
    const auto& list = baked_[fam];
    auto it = std::lower_bound(list.begin(), list.end(), pixels, [](const Face& f, int p) { return f.pixels < p; });
    if (it != list.end() && it->pixels == pixels) return it->font;
    if (fallback_only_ || current_.families[fam].empty()) return nearest_baked(ref);
    auto& faces = metrics_[fam];
    if (auto found = faces.find(pixels); found != faces.end())
        return found->second.font != nullptr ? found->second.font : nearest_baked(ref);
    MetricsFace face;
    face.atlas = std::make_unique<ImFontAtlas>();
    face.atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    face.atlas->FontBuilderFlags = kBuilderFlags;
    make_ranges(face.ranges);
    face.font = add_family(*face.atlas, fam, pixels, face.ranges.data());
    if (face.font == nullptr || !face.atlas->Build()) {
        // Remembered, so a font the builder refuses is not tried again at every measure.
        faces.emplace(pixels, MetricsFace{});
        return nearest_baked(ref);
    }
    face.atlas->ClearTexData();
    finish_face(face.font);
    ImFont* font = face.font;
    faces.emplace(pixels, std::move(face));
    return font;
}

ImFont* FontLibrary::nearest_baked(FontRef ref) const {
    const auto* list = &baked_[static_cast<std::size_t>(ref.family)];
    if (list->empty()) list = &baked_[0];
    if (list->empty()) return ImGui::GetFont();
    const int pixels = pixel_size(ref.size);
    // The closest size; between two, the larger, which loses less when scaled.
    auto it = std::lower_bound(list->begin(), list->end(), pixels, [](const Face& f, int p) { return f.pixels < p; });
    if (it == list->end()) return list->back().font;
    if (it == list->begin() || it->pixels - pixels <= pixels - std::prev(it)->pixels) return it->font;
    return std::prev(it)->font;
}

void FontLibrary::note_characters(std::string_view text) {
    if (extra_characters_.size() >= kMaxExtraCharacters) return;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = decode_utf8(text, pos);
        // ImWchar holds the Basic Multilingual Plane only.
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || in_base_ranges(c) || invisible(c)) continue;
        if (!extra_characters_.insert(static_cast<ImWchar>(c)).second) continue;
        characters_added_ = true;
        // Faces built for measuring lack the new character; the next measure builds them again.
        for (auto& faces : metrics_) faces.clear();
        if (extra_characters_.size() >= kMaxExtraCharacters) return;
    }
}

std::vector<int> FontLibrary::baked_pixel_sizes(FontFamily family) const {
    std::vector<int> sizes;
    for (const Face& f : baked_[static_cast<std::size_t>(family)]) sizes.push_back(f.pixels);
    return sizes;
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

void FontLibrary::make_ranges(std::vector<ImWchar>& ranges) const {
    ranges.assign(kBaseRanges, kBaseRanges + std::size(kBaseRanges) - 1);
    for (ImWchar c : extra_characters_) {
        if (ranges.back() + 1 == c)
            ranges.back() = c;
        else
            ranges.insert(ranges.end(), {c, c});
    }
    ranges.push_back(0);
}

ImFont* FontLibrary::add_family(ImFontAtlas& atlas, std::size_t family, int pixels, const ImWchar* ranges) const {
    ImFont* first = nullptr;
    std::vector<std::string_view> merged;
    for (const auto& name : current_.families[family]) {
        // A font listed twice adds nothing the first time did not.
        if (std::find(merged.begin(), merged.end(), name) != merged.end()) continue;
        merged.push_back(name);
        const FontData* data = current_.find(name);
        if (!data || !data->bytes || data->bytes->empty()) continue;
        ImFontConfig cfg;
        cfg.MergeMode = first != nullptr;
        cfg.FontDataOwnedByAtlas = false;  // the bytes stay in current_
        ImFormatString(cfg.Name, IM_ARRAYSIZE(cfg.Name), "%s %dpx", name.c_str(), pixels);
        ImFont* f =
            atlas.AddFontFromMemoryTTF(const_cast<char*>(data->bytes->data()), static_cast<int>(data->bytes->size()),
                                       static_cast<float>(pixels), &cfg, ranges);
        if (!first) first = f;
    }
    return first;
}

void FontLibrary::finish_face(ImFont* f) const {
    // Format characters that survive into a text (wrapping runs before they are removed) take no
    // room and draw nothing, whatever glyph a font gives them. Faces are measured in points.
    for (auto [first, last] : kInvisible)
        for (unsigned c = first; c <= last; ++c)
            f->AddGlyph(nullptr, static_cast<ImWchar>(c), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    f->BuildLookupTable();
    f->Scale = 1 / pixel_scale_;
}

bool FontLibrary::build(ImFontAtlas& atlas, const std::array<std::vector<int>, kFontFamilyCount>& sizes) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = kBuilderFlags;
    // As wide as the glyphs need and no taller: the atlas is kept by the program and the driver.
    atlas.TexDesiredWidth = 0;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    make_ranges(ranges_);
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        baked_[fam].clear();
        for (int pixels : sizes[fam])
            if (ImFont* f = add_family(atlas, fam, pixels, ranges_.data()))
                baked_[fam].push_back({pixels, f, current_frame()});
    }
    return atlas.Build() && !baked_[0].empty();
}

bool FontLibrary::rebuild_if_requested(ImFontAtlas& atlas, float pixel_scale) {
    if (!(pixel_scale > 0) || !std::isfinite(pixel_scale)) pixel_scale = 1;
    const bool rescaled = pixel_scale != pixel_scale_ && (pending_ || !current_.fonts.empty());
    if (!rebuild_requested() && !rescaled) return false;
    if (pending_) {
        current_ = std::move(*pending_);
        pending_.reset();
        fallback_only_ = false;
    }
    pixel_scale_ = pixel_scale;
    ++generation_;

    // The sizes to bake: the default, those drawn lately and those newly asked for. At a new
    // pixel scale the old sizes mean nothing and the frames ask again.
    std::array<std::vector<int>, kFontFamilyCount> sizes;
    const int frame = current_frame();
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        std::set<int> keep = rescaled ? std::set<int>{} : wanted_[fam];
        if (!rescaled)
            for (const Face& f : baked_[fam])
                if (frame - f.last_drawn_frame < kKeepFrames) keep.insert(f.pixels);
        if (fam == static_cast<std::size_t>(FontFamily::proportional)) keep.insert(pixel_size(kDefaultFontSize));
        sizes[fam].assign(keep.begin(), keep.end());
        wanted_[fam].clear();
    }
    characters_added_ = false;
    // When each kept size was last drawn survives the rebuild.
    std::array<std::vector<Face>, kFontFamilyCount> before = baked_;

    auto logger = log::get("korvane::ui");
    if (!build(atlas, sizes)) {
        // A font the builder refuses must not cost the board its other fonts: drop it and retry.
        for (auto& f : current_.fonts) {
            if (!f.bytes || f.bytes->empty() || builder_accepts(f)) continue;
            logger->warn("font {} cannot be used; leaving it out", f.name);
            f.bytes.reset();
        }
        if (!build(atlas, sizes)) {
            logger->warn("no board font could be loaded; using the built-in font");
            atlas.Clear();
            atlas.FontBuilderIO = nullptr;
            ImFont* fallback = atlas.AddFontDefault();
            atlas.Build();
            for (auto& b : baked_) b.assign(1, {pixel_size(kDefaultFontSize), fallback, frame});
            fallback_only_ = true;
        }
    }
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam)
        for (Face& f : baked_[fam])
            for (const Face& old : before[fam])
                if (old.pixels == f.pixels) f.last_drawn_frame = old.last_drawn_frame;
    for (auto& b : baked_)
        for (Face& face : b) finish_face(face.font);
    // Faces built for measuring were built with the old fonts, characters or scale.
    for (auto& faces : metrics_) faces.clear();
    ImGuiIO& io = ImGui::GetIO();
    io.FontDefault = font({FontFamily::proportional, kDefaultFontSize});
    wanted_[0].clear();
    return true;
}

}  // namespace korvane::ui
