#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/toolkit/layout.h"

namespace korvane::ui {

// Breaks English text into justified lines for a left-aligned label: paragraphs (separated by
// blank lines) are broken greedily at `target_width`, and every line but a paragraph's last is
// padded with extra spaces between its words (at most 8 per gap). Paragraphs are separated by
// one empty line; leading and trailing line feeds are dropped. A line that would read from the
// right on its own (it begins with a Hebrew word) starts with a left-to-right mark, so it stays in
// its paragraph's direction; a right-to-left paragraph is left as one unbroken line.
std::string justify_words(std::string_view text, float target_width, float space_width,
                          const std::function<float(std::string_view)>& word_width);

// The text justified for the area's width less 6 points (at least 40), in the proportional family
// at `size`, measured with the current context's fonts.
std::string justify_ltr_block(Rect area, std::string_view text, float size);

// The last justified text, recomputed only when the text, the width (to a tenth of a point), the
// size or the fonts (a rebuild of the atlas) change: the first frames measure with the faces baked
// so far.
struct JustifyCache {
    std::string justified;
    std::uint64_t source_hash = 0;
    std::int32_t width_key = 0;
    std::int32_t size_key = 0;
    std::uint64_t font_generation = 0;
    bool filled = false;

    // Returns true when it recomputed.
    bool update(Rect area, std::string_view text, float size);
};

}  // namespace korvane::ui
