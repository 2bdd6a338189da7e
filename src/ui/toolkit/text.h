#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/color.h"
#include "ui/toolkit/fonts.h"
#include "ui/toolkit/layout.h"

namespace korvane::ui {

// Text given in logical order is wrapped first and each row is then put in display order;
// text already in display order is only cleaned of invisible format characters.
enum class TextOrder { logical, display };

// `start` is the side where a row's paragraph begins: the right for a right-to-left paragraph,
// the left for any other.
enum class HAlign { left, center, right, start };
enum class VAlign { top, center, bottom };
// What a label does with text wider than its area: clip it, wrap it onto more rows, or cut it
// with "…" (on the left for Hebrew, whose display order starts at the right).
enum class Overflow { clip, wrap, elide };

// Laid-out text: rows in display order, ready to paint left to right.
struct TextLayout {
    struct Row {
        std::string text;
        float width = 0;
        // The row's paragraph reads from the right (text given in display order: the row holds
        // Hebrew).
        bool right_to_left = false;
    };
    std::vector<Row> rows;
    FontRef font;
    float line_height = 0;
    ImVec2 size{0, 0};  // widest row by the rows' total height
    bool empty() const { return rows.empty() || (rows.size() == 1 && rows[0].text.empty()); }
};

struct LayoutStats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::size_t entries = 0;
    std::uint64_t reorders = 0;  // texts put in display order by `visual_text`
};

// Lays text out with the current context's fonts. Each paragraph (the text between line feeds)
// finds its direction once, is wrapped in logical order and then has each row put in display
// order with the paragraph's levels. `wrap_width` <= 0 or infinite means one row per line.
// Results are cached by text, font, size, order and width; an entry that was not used in the
// previous frame is dropped, and a font rebuild empties the cache.
std::shared_ptr<const TextLayout> layout_text(std::string_view text, FontRef font, TextOrder order = TextOrder::logical,
                                              float wrap_width = 0);
// One row per line, each row wider than `max_width` cut with "…" where its paragraph ends: on the
// left of a right-to-left row, on the right of any other.
std::shared_ptr<const TextLayout> layout_text_cut(std::string_view text, FontRef font, TextOrder order,
                                                  float max_width);
LayoutStats layout_stats();

// The text in display order, as text::visual gives it. The board reorders the same texts every
// frame: the result is kept while it is asked for in every frame, as layouts are. Without an
// ImGui context it is only valid until the next call.
const std::string& visual_text(std::string_view logical);

// The size of text laid out on one line per line feed, without wrapping.
ImVec2 measure_text(std::string_view text, FontRef font, TextOrder order = TextOrder::display);

struct TextStyle {
    FontRef font;
    Rgba colour = kWhite;
    HAlign align = HAlign::left;
    VAlign valign = VAlign::top;
    Overflow overflow = Overflow::clip;
    TextOrder order = TextOrder::logical;
};

// Paints a laid-out text with its top-left corner at `pos`, each row aligned within `width`.
// Returns the painted rectangle. User text never reaches ImGui as a format string.
// Every painted text counts in `painted_text_stats`.
Rect paint_layout(const TextLayout& layout, ImVec2 pos, float width, Rgba colour, HAlign align = HAlign::left);

// Lays the text out for the area and paints it there, clipped to the area. Returns the rectangle
// the text occupies (its height may exceed the area when wrapped).
Rect label(Rect area, std::string_view text, const TextStyle& style);

// The smallest font size of the texts painted into the current context since the last reset, and
// how many were painted; a text wholly outside its clip rectangle is not painted.
struct PaintedTextStats {
    float smallest_size = 0;  // 0 when nothing was painted
    std::uint64_t texts = 0;
};
PaintedTextStats painted_text_stats();
void reset_painted_text_stats();
// Counts one text painted at `size` by a painter of its own.
void note_painted_text(float size);

// The one-row text cut to fit `max_width` with "…"; on the left when `cut_left`.
std::string elide(std::string_view display_text, FontRef font, float max_width, bool cut_left);

}  // namespace korvane::ui
