#include "ui/toolkit/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <imgui_freetype.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/log.h"
#include "core/unicode.h"
#include "ui/toolkit/imgui_compat.h"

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
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};

// The light hinting snaps outlines to whole pixel rows only: horizontal strokes (hyphens, minus
// signs, underscores) come out as full rows of ink instead of grey smears, and the spacing of
// letters stays that of the font.
constexpr unsigned kBuilderFlags = 0;

// Whole pixels; beyond the largest size a face is drawn scaled up.
constexpr int kSmallestPixels = 4;
constexpr int kLargestPixels = 256;
// A text with many distinct characters (a page of Chinese in a ticker) cannot grow the atlas
// without bound; what is beyond the limit is drawn as U+FFFD until characters no longer drawn
// make room.
constexpr std::size_t kMaxExtraCharacters = 2048;
// A size that has not been drawn for this many frames (about a minute) is left out of the next
// rebuild, and so is a character not seen for as long once new ones need its room. Kept that
// long, what is used now and then is not baked over and over.
constexpr int kKeepFrames = 3600;
static_assert(FontLibrary::kNoteAgainFrames < kKeepFrames);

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

int pixels_for(float points, float pixel_scale) {
    const float pixels = points * pixel_scale;
    if (!(pixels >= static_cast<float>(kSmallestPixels))) return kSmallestPixels;
    if (!(pixels <= static_cast<float>(kLargestPixels))) return kLargestPixels;
    // Rounded down (less a rounding error), so that a face drawn at its own pixels is never wider
    // than the text was measured: a cut text keeps its "…" inside its box.
    return static_cast<int>(std::floor(pixels + 0.01f));
}

std::int64_t current_frame() {
    return frame_number();
}

}  // namespace

std::int64_t frame_number() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return 0;
    // Per thread, as a context is: its count goes on from ImGui's, step by step, so a wrap of
    // ImGui's int is one frame more, not two thousand million fewer.
    thread_local ImGuiContext* counted = nullptr;
    thread_local int last = 0;
    thread_local std::int64_t frames = 0;
    const int now = ImGui::GetFrameCount();
    const std::uint32_t step = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(last);
    // Another context, or one that started again at the address of an old one: the count goes
    // on by one, as differences within one context are all that is asked of it.
    if (context != counted || step > static_cast<std::uint32_t>(INT32_MAX)) {
        counted = context;
        frames += 1;
    } else {
        frames += step;
    }
    last = now;
    return frames;
}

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

// The atlas reads the font file where the definitions keep it. ImGui copies a file it does not own
// into every face (about 1.4 MB each); handed over as its own and then taken back, it is used in
// place. The bytes must outlive the atlas's input data: every build here clears that at its end.
ImFont* add_borrowed_font(ImFontAtlas& atlas, const std::string& bytes, float pixels, ImFontConfig cfg,
                          const ImWchar* ranges) {
    cfg.FontDataOwnedByAtlas = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), pixels,
                                              &cfg, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;  // so the atlas never frees it
    return font;
}

// True when the atlas builder accepts the font on its own.
bool builder_accepts(const FontData& data) {
    ImFontAtlas scratch;
    scratch.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    static const ImWchar basic[] = {0x0020, 0x007E, 0};
    add_borrowed_font(scratch, *data.bytes, 13, ImFontConfig{}, basic);
    return scratch.Build();
}

void add_ranges(std::vector<ImWchar>& ranges, const std::map<ImWchar, std::int64_t>& characters) {
    for (const auto& [c, seen] : characters) {
        if (ranges.back() + 1 == c)
            ranges.back() = c;
        else
            ranges.insert(ranges.end(), {c, c});
    }
}

// The fonts of a family with their files, in the order they are asked for a glyph. A font listed
// twice adds nothing the first time did not.
std::vector<const FontData*> family_fonts(const FontDefinitions& definitions, std::size_t family) {
    std::vector<const FontData*> fonts;
    std::vector<std::string_view> names;
    for (const auto& name : definitions.families[family]) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        const FontData* data = definitions.find(name);
        if (data && data->bytes && !data->bytes->empty()) fonts.push_back(data);
    }
    return fonts;
}

ImFont* add_family(ImFontAtlas& atlas, const FontDefinitions& definitions, std::size_t family, int pixels,
                   const ImWchar* ranges) {
    ImFont* first = nullptr;
    for (const FontData* data : family_fonts(definitions, family)) {
        ImFontConfig cfg;
        cfg.MergeMode = first != nullptr;
        ImFormatString(cfg.Name, IM_ARRAYSIZE(cfg.Name), "%s %dpx", data->name.c_str(), pixels);
        ImFont* f = add_borrowed_font(atlas, *data->bytes, static_cast<float>(pixels), cfg, ranges);
        if (!first) first = f;
    }
    return first;
}

void finish_face(ImFont* f, float pixel_scale) {
    // Format characters that survive into a text (wrapping runs before they are removed) take no
    // room and draw nothing, whatever glyph a font gives them. Faces are measured in points.
    for (auto [first, last] : kInvisible)
        for (unsigned c = first; c <= last; ++c)
            f->AddGlyph(nullptr, static_cast<ImWchar>(c), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    f->BuildLookupTable();
    f->Scale = 1 / pixel_scale;
}

template <typename Faces>
bool build_faces(ImFontAtlas& atlas, const FontDefinitions& definitions,
                 const std::array<std::vector<int>, kFontFamilyCount>& sizes, const ImWchar* ranges, std::int64_t frame,
                 Faces& baked) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = kBuilderFlags;
    // As wide as the glyphs need and no taller: the atlas is kept by the program and the driver.
    atlas.TexDesiredWidth = 0;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        baked[fam].clear();
        for (int pixels : sizes[fam])
            if (ImFont* f = add_family(atlas, definitions, fam, pixels, ranges))
                baked[fam].push_back({pixels, f, frame});
    }
    return atlas.Build() && !baked[0].empty();
}

}  // namespace

// ImGui's FreeType builder, with the flags used here, loads outlines with normal hinting at a size
// asked for as the font's whole height in pixels, gives each character to the first font of the
// family whose character map has it, and rounds the advance up to a whole pixel. A face built for
// measuring needs only the advances: read the same way, without drawing a glyph or packing an
// atlas, it is built several times faster. Each font file is opened once.
struct FontLibrary::AdvanceReader {
    struct Font {
        std::shared_ptr<const std::string> bytes;  // what the face reads
        FT_Face face = nullptr;
        int pixels = 0;
    };
    FT_MemoryRec_ memory{};
    FT_Library library = nullptr;
    std::map<std::string, Font, std::less<>> fonts;

    AdvanceReader() {
        memory.alloc = [](FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); };
        memory.free = [](FT_Memory, void* block) { std::free(block); };
        memory.realloc = [](FT_Memory, long, long size, void* block) {
            return std::realloc(block, static_cast<std::size_t>(size));
        };
        // As the builder makes its library: the default modules, without properties from the
        // environment.
        if (FT_New_Library(&memory, &library) != 0)
            library = nullptr;
        else
            FT_Add_Default_Modules(library);
    }
    ~AdvanceReader() {
        forget();
        if (library != nullptr) FT_Done_Library(library);
    }
    AdvanceReader(const AdvanceReader&) = delete;
    AdvanceReader& operator=(const AdvanceReader&) = delete;

    void forget() {
        for (auto& entry : fonts)
            if (entry.second.face != nullptr) FT_Done_Face(entry.second.face);
        fonts.clear();
    }

    // The font at `pixels`; none when the builder could not open it either.
    FT_Face at(const FontData& data, int pixels) {
        auto [it, added] = fonts.try_emplace(data.name);
        Font& font = it->second;
        if (added || font.bytes != data.bytes) {
            if (font.face != nullptr) FT_Done_Face(font.face);
            font = Font{data.bytes};
            if (library == nullptr ||
                FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.bytes->data()),
                                   static_cast<FT_Long>(data.bytes->size()), 0, &font.face) != 0) {
                font.face = nullptr;
                return nullptr;
            }
            if (FT_Select_Charmap(font.face, FT_ENCODING_UNICODE) != 0) {
                FT_Done_Face(font.face);
                font.face = nullptr;
                return nullptr;
            }
        }
        if (font.face == nullptr) return nullptr;
        if (font.pixels != pixels) {
            FT_Size_RequestRec request{};
            request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
            request.height = static_cast<FT_Long>(pixels) * 64;
            FT_Request_Size(font.face, &request);
            font.pixels = pixels;
        }
        return font.face;
    }
};

FontLibrary::FontLibrary() : advances_(std::make_unique<AdvanceReader>()) {}

bool FontLibrary::add_advances(std::size_t fam, int pixels, ImFont& into, const std::vector<ImWchar>& characters) {
    std::vector<FT_Face> faces;
    for (const FontData* data : family_fonts(current_, fam)) {
        FT_Face face = advances_->at(*data, pixels);
        if (face == nullptr) return false;
        faces.push_back(face);
    }
    if (faces.empty()) return false;
    for (ImWchar c : characters)
        for (FT_Face face : faces) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (index == 0) continue;
            // The first font with the character has it, also when its glyph does not load.
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0) {
                const FT_Pos advance = (face->glyph->advance.x + 63) & -64;
                into.AddGlyph(nullptr, c, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<float>(advance) / 64.0f);
            }
            break;
        }
    return true;
}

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
    return pixels_for(points, pixel_scale_);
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
    if (auto found = faces.find(pixels); found != faces.end()) {
        MetricsFace& known = found->second;
        if (known.font == nullptr) return nearest_baked(ref);
        if (known.characters == measured_order_.size() || add_measured_characters(fam, pixels, known))
            return known.font;
        faces.erase(found);  // built again below, with every character
    }
    ++measuring_faces_built_;
    MetricsFace face;
    face.atlas = std::make_unique<ImFontAtlas>();
    face.font = IM_NEW(ImFont);
    face.atlas->Fonts.push_back(face.font);
    face.font->ContainerAtlas = face.atlas.get();
    face.font->FontSize = static_cast<float>(pixels);
    // Basic Latin, the characters measured so far, and those that stand in for missing ones and
    // cut texts short.
    std::vector<ImWchar> characters;
    for (ImWchar c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
    characters.insert(characters.end(), measured_order_.begin(), measured_order_.end());
    characters.insert(characters.end(), {0x2026, 0xFFFD});
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    face.characters = measured_order_.size();
    if (!add_advances(fam, pixels, *face.font, characters)) {
        // Remembered, so a font that cannot be read is not tried again at every measure.
        faces.emplace(pixels, MetricsFace{});
        return nearest_baked(ref);
    }
    finish_face(face.font, pixel_scale_);
    ImFont* font = face.font;
    faces.emplace(pixels, std::move(face));
    return font;
}

// The characters measured since the face was built are added to it.
bool FontLibrary::add_measured_characters(std::size_t fam, int pixels, MetricsFace& face) {
    std::vector<ImWchar> fresh;
    for (std::size_t i = face.characters; i < measured_order_.size(); ++i)
        if (face.font->FindGlyphNoFallback(measured_order_[i]) == nullptr) fresh.push_back(measured_order_[i]);
    face.characters = measured_order_.size();
    if (fresh.empty()) return true;
    ImFont& into = *face.font;
    // The lookup table's rebuild adds the tab again, as the last glyph.
    if (!into.Glyphs.empty() && into.Glyphs.back().Codepoint == '\t') into.Glyphs.pop_back();
    const bool added = add_advances(fam, pixels, into, fresh);
    into.BuildLookupTable();
    return added;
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
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = decode_utf8(text, pos);
        // ImWchar holds the Basic Multilingual Plane only.
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || invisible(c)) continue;
        const auto wc = static_cast<ImWchar>(c);
        if (!in_base_ranges(c)) {
            const std::int64_t frame = current_frame();
            if (auto known = extra_characters_.find(wc); known != extra_characters_.end()) {
                known->second = frame;
            } else {
                if (extra_characters_.size() >= kMaxExtraCharacters && !forget_unseen_characters(frame)) continue;
                extra_characters_.emplace(wc, frame);
                characters_added_ = true;
            }
        }
        // Faces built for measuring lack the new character; the next measure adds it.
        if (measured_characters_.insert(wc).second) measured_order_.push_back(wc);
    }
}

bool FontLibrary::forget_unseen_characters(std::int64_t frame) {
    if (frame < next_eviction_frame_) return false;
    std::vector<ImWchar> forgotten;
    std::int64_t oldest = frame;
    for (auto it = extra_characters_.begin(); it != extra_characters_.end();) {
        if (frame - it->second >= kKeepFrames) {
            forgotten.push_back(it->first);
            it = extra_characters_.erase(it);
        } else {
            oldest = std::min(oldest, it->second);
            ++it;
        }
    }
    // Until the oldest character kept is old enough, a scan would find nothing.
    next_eviction_frame_ = forgotten.empty() ? oldest + kKeepFrames : 0;
    if (forgotten.empty()) return false;
    // The next rebuild leaves them out. The faces built for measuring forget them too: they are
    // built again, for the characters measured from now on.
    for (ImWchar c : forgotten) measured_characters_.erase(c);
    std::erase_if(measured_order_, [&](ImWchar c) { return !measured_characters_.contains(c); });
    for (auto& faces : metrics_) faces.clear();
    characters_added_ = true;
    return true;
}

std::vector<int> FontLibrary::baked_pixel_sizes(FontFamily family) const {
    std::vector<int> sizes;
    for (const Face& f : baked_[static_cast<std::size_t>(family)]) sizes.push_back(f.pixels);
    return sizes;
}

void FontLibrary::make_ranges(std::vector<ImWchar>& ranges) const {
    ranges.assign(kBaseRanges, kBaseRanges + std::size(kBaseRanges) - 1);
    add_ranges(ranges, extra_characters_);
    ranges.push_back(0);
}

// Touches only `b`: ImGui's atlas code keeps no state of its own between calls, and the fonts'
// bytes are shared read-only. (Its allocator counts allocations in the current context's
// statistics without a lock; the board never reads that count, and no context is destroyed while
// a build runs.)
void FontLibrary::run(Build& b) {
    b.atlas = std::make_unique<ImFontAtlas>();
    ImFontAtlas& atlas = *b.atlas;
    auto logger = log::get("korvane::ui");
    if (!build_faces(atlas, b.definitions, b.sizes, b.ranges.data(), b.frame, b.baked)) {
        // A font the builder refuses must not cost the board its other fonts: drop it and retry.
        for (auto& f : b.definitions.fonts) {
            if (!f.bytes || f.bytes->empty() || builder_accepts(f)) continue;
            logger->warn("font {} cannot be used; leaving it out", f.name);
            f.bytes.reset();
        }
        if (!build_faces(atlas, b.definitions, b.sizes, b.ranges.data(), b.frame, b.baked)) {
            logger->warn("no board font could be loaded; using the built-in font");
            atlas.Clear();
            atlas.FontBuilderIO = nullptr;
            ImFont* fallback = atlas.AddFontDefault();
            atlas.Build();
            for (auto& faces : b.baked)
                faces.assign(1, {pixels_for(kDefaultFontSize, b.pixel_scale), fallback, b.frame});
            b.fallback_only = true;
        }
    }
    for (auto& faces : b.baked)
        for (Face& face : faces) finish_face(face.font, b.pixel_scale);
    // Only the build reads the font files, and the definitions holding them may go before the atlas.
    atlas.ClearInputData();
}

void FontLibrary::install(ImFontAtlas& atlas, Build& b) {
    compat::trade_atlases(atlas, *b.atlas);
    b.atlas.reset();  // the old fonts
    // Faces built for measuring were built from the fonts and scale of the running atlas: a
    // rebuild that only adds sizes or characters leaves them right.
    const bool new_fonts = b.new_fonts || !same_fonts(current_, b.definitions);
    current_ = std::move(b.definitions);  // less any font the builder refused
    fallback_only_ = b.fallback_only;
    // When each kept size was last drawn survives the rebuild; sizes asked for while it ran and
    // now baked are not asked for again.
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        for (Face& f : b.baked[fam]) {
            for (const Face& old : baked_[fam])
                if (old.pixels == f.pixels) f.last_drawn_frame = std::max(f.last_drawn_frame, old.last_drawn_frame);
            wanted_[fam].erase(f.pixels);
        }
        if (fallback_only_) wanted_[fam].clear();
    }
    baked_ = std::move(b.baked);
    ++generation_;
    if (new_fonts) {
        for (auto& faces : metrics_) faces.clear();
        advances_->forget();
    }
    ImGui::GetIO().FontDefault = font({FontFamily::proportional, kDefaultFontSize});
}

FontLibrary::~FontLibrary() {
    wait();
    // A finished atlas not installed yet is freed here, not by the worker's last reference.
    if (job_) (void)job_->try_recv();
}

void FontLibrary::wait() const {
    if (job_) job_->wait();
}

bool FontLibrary::rebuild_if_requested(ImFontAtlas& atlas, float pixel_scale) {
    if (job_) {
        auto done = job_->try_recv();
        if (done.status == RecvStatus::empty) return false;
        job_.reset();
        // A failed build was logged by its worker: the faces in use stay, and what was asked for
        // is asked for again by the next frames.
        if (done.status != RecvStatus::ready || !*done.value) return false;
        install(atlas, ***done.value);
        return true;
    }

    if (!(pixel_scale > 0) || !std::isfinite(pixel_scale)) pixel_scale = 1;
    const bool rescaled = pixel_scale != pixel_scale_ && (pending_ || !current_.fonts.empty());
    if (!rebuild_requested() && !rescaled) return false;
    const bool new_fonts = rescaled || (pending_ && !same_fonts(*pending_, current_));
    if (pending_) {
        current_ = std::move(*pending_);
        pending_.reset();
        fallback_only_ = false;
    }
    pixel_scale_ = pixel_scale;

    auto b = std::make_unique<Build>();
    b->definitions = current_;
    b->pixel_scale = pixel_scale;
    b->new_fonts = new_fonts;
    b->frame = current_frame();
    // The sizes to bake: the default, those drawn lately and those newly asked for. At a new
    // pixel scale the old sizes mean nothing and the frames ask again.
    for (std::size_t fam = 0; fam < kFontFamilyCount; ++fam) {
        std::set<int> keep = rescaled ? std::set<int>{} : wanted_[fam];
        if (!rescaled)
            for (const Face& f : baked_[fam])
                if (b->frame - f.last_drawn_frame < kKeepFrames) keep.insert(f.pixels);
        if (fam == static_cast<std::size_t>(FontFamily::proportional)) keep.insert(pixel_size(kDefaultFontSize));
        b->sizes[fam].assign(keep.begin(), keep.end());
        wanted_[fam].clear();
    }
    characters_added_ = false;
    make_ranges(b->ranges);

    if (!background_) {
        run(*b);
        install(atlas, *b);
        return true;
    }
    job_ = spawn_job("font rebuild", "korvane::ui", [b = std::move(b), hook = build_hook_]() mutable {
        if (hook) hook();
        run(*b);
        return std::move(b);
    });
    return false;
}

}  // namespace korvane::ui
