#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/auto_scroll.h"
#include "ui/rich_text.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"

namespace korvane::ui {

// Styled text broken into rows: pieces of one run each, placed relative to the text's top-left.
struct RichLayout {
    struct Piece {
        std::string text;
        FontRef font;
        Rgba colour;
        ImVec2 pos{0, 0};
    };
    std::vector<Piece> pieces;
    ImVec2 size{0, 0};
};

// Wraps the runs at their width, breaking between words (a word wider than the width is broken
// between characters at the edge) and at line feeds; each row is as high as its tallest font.
RichLayout layout_rich_text(const RichText& text);

// The history page as laid out for the last keys it was shown with.
struct RichHtmlCache {
    std::optional<RichText> laid_out;
    RichLayout layout;
    std::uint64_t source_hash = 0;
    std::uint64_t style_hash = 0;
    std::int32_t width_key = 0;
    std::int32_t size_key = 0;
    std::uint64_t font_generation = 0;
    std::uint64_t builds = 0;      // how often the page was converted, for checks of the cache
    std::int64_t noted_frame = 0;  // when its characters were last asked to stay baked
};

// The page in the area as rich text, converted and laid out again only when its text, the
// colours, the width (to a tenth of a point), the size or the fonts change, and scrolling itself like
// `auto_scrolling_text`. A blank page leaves the cache as it was.
void auto_scrolling_rich_html_cached(Rect area, std::string_view id, const ThemePalette& palette, std::string_view html,
                                     RichHtmlCache& cache, AutoScrollState& state, float size, float dt,
                                     float multiplier);

}  // namespace korvane::ui
