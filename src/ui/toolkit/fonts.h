#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/channel.h"

namespace korvane::ui {

// The current context's frame number in a count of our own: ImGui's int wraps after about 417
// days at 60 frames a second, which would make every cached text and face look new or ancient.
// 0 without a context.
std::int64_t frame_number();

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

// The size of ImGui's own widgets (the settings window, System Status), always baked.
inline constexpr float kDefaultFontSize = 13;

// The code points baked for every font whatever the texts hold: Latin, Hebrew and its
// presentation forms, General Punctuation, the shekel and euro signs, U+FFFD. Other characters
// are baked once a text that is laid out holds them.
const ImWchar* base_glyph_ranges();

// The fonts of one ImGui context. Each face is baked at the size it is drawn at, in whole pixels
// (points times the display's pixel scale); a size or character seen for the first time is drawn
// from the nearest baked face until the atlas is rebuilt, between frames, because ImGui's atlas
// cannot change inside a frame.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();  // waits for a rebuild in progress
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // A rebuild takes from tens to hundreds of milliseconds. In the background it runs on a
    // worker while the frames go on with the faces baked so far, and the new atlas takes the old
    // one's place at the start of the first frame after it is done; otherwise it runs at the
    // start of the next frame (the default, for tests that count frames).
    void build_in_background(bool on) { background_ = on; }
    // True while a rebuild runs on the worker.
    bool building() const { return job_.has_value(); }
    // Waits until a rebuild in progress is done (it is installed at the next frame's start).
    void wait() const;
    // Tests only: runs on the worker before each background rebuild.
    void set_build_hook(std::function<void()> hook) { build_hook_ = std::move(hook); }

    void request(FontDefinitions definitions);
    // True when new definitions, sizes or characters wait for the next rebuild.
    bool rebuild_requested() const;
    // Rebuilds the atlas when something waits or the pixel scale changed, or, in the background,
    // starts the rebuild or installs the finished one; true when `atlas` holds new fonts (the
    // renderer must then upload its texture).
    bool rebuild_if_requested(ImFontAtlas& atlas, float pixel_scale = 1);

    // The face to draw `ref` with; asks for its size to be baked when it is not, and until then
    // gives the nearest baked face.
    ImFont* font(FontRef ref);
    // The face to measure `ref` with, asking for no bake (sizes that are only tried stay out of
    // the atlas). Its metrics are those of the face baked at that size, from the first use: an
    // unbaked size is measured with a face built for its metrics alone.
    ImFont* measuring_font(FontRef ref);
    // Asks for the characters of a text to be baked; the ones the base ranges hold cost nothing.
    // A text still drawn is noted again now and then (at least every `kNoteAgainFrames`), so
    // that its characters stay baked.
    void note_characters(std::string_view text);
    static constexpr int kNoteAgainFrames = 600;

    const FontDefinitions& definitions() const { return current_; }
    // The pixel sizes baked for a family, smallest first.
    std::vector<int> baked_pixel_sizes(FontFamily family) const;
    // Counts rebuilds, so caches of laid-out text know when to drop their entries.
    std::uint64_t generation() const { return generation_; }
    // Counts the faces built for measuring.
    std::uint64_t measuring_faces_built() const { return measuring_faces_built_; }

private:
    struct Face {
        int pixels = 0;
        ImFont* font = nullptr;
        std::int64_t last_drawn_frame = 0;
    };
    // A face of one size for measuring: the advances of the face baked at that size.
    struct MetricsFace {
        std::unique_ptr<ImFontAtlas> atlas;  // holds the face, and no pixels
        ImFont* font = nullptr;
        std::size_t characters = 0;  // how many of the measured characters, in their order, it holds
    };
    using Faces = std::array<std::vector<Face>, kFontFamilyCount>;
    // One rebuild: what it is built from, and what it made. It touches nothing of the library
    // while it runs, so that it can run on a worker.
    struct Build {
        FontDefinitions definitions;
        std::array<std::vector<int>, kFontFamilyCount> sizes;
        std::vector<ImWchar> ranges;
        float pixel_scale = 1;
        std::int64_t frame = 0;
        std::unique_ptr<ImFontAtlas> atlas;
        Faces baked;
        bool fallback_only = false;
        bool new_fonts = false;  // other fonts or another scale than the faces built for measuring
    };
    static void run(Build& build);
    void install(ImFontAtlas& atlas, Build& build);
    void make_ranges(std::vector<ImWchar>& ranges) const;
    bool add_measured_characters(std::size_t family, int pixels, MetricsFace& face);
    // Gives `face` the glyphs of `characters` the family's fonts have, with their advances only.
    bool add_advances(std::size_t family, int pixels, ImFont& face, const std::vector<ImWchar>& characters);
    ImFont* nearest_baked(FontRef ref) const;
    // Leaves out the characters not seen for a while; true when one was.
    bool forget_unseen_characters(std::int64_t frame);
    int pixel_size(float points) const;

    FontDefinitions current_;
    std::unique_ptr<FontDefinitions> pending_;
    std::array<std::vector<Face>, kFontFamilyCount> baked_;  // by size, smallest first
    std::array<std::set<int>, kFontFamilyCount> wanted_;
    std::array<std::map<int, MetricsFace>, kFontFamilyCount> metrics_;
    // The characters beyond the base ranges that the atlas bakes, with the frame in which a text
    // holding them was last laid out or drawn. Those not seen for a while make room for new ones.
    std::map<ImWchar, std::int64_t> extra_characters_;
    std::int64_t next_eviction_frame_ = 0;  // no character can be left out before this frame
    // The characters beyond Basic Latin that the texts measured so far hold and the atlas bakes:
    // a face built for measuring needs no more. Each face holds a first part of their order.
    std::set<ImWchar> measured_characters_;
    std::vector<ImWchar> measured_order_;
    std::uint64_t measuring_faces_built_ = 0;
    // Reads the advances of ImGui's FreeType builder without drawing a glyph, for the faces built
    // for measuring.
    struct AdvanceReader;
    std::unique_ptr<AdvanceReader> advances_;
    bool characters_added_ = false;
    float pixel_scale_ = 1;
    bool fallback_only_ = false;  // no board font could be built: nothing more to bake
    std::uint64_t generation_ = 0;
    bool background_ = false;
    std::function<void()> build_hook_;
    std::optional<OneshotReceiver<Result<std::unique_ptr<Build>>>> job_;
};

}  // namespace korvane::ui
