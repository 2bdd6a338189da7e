#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/color.h"
#include "ui/toolkit/fonts.h"

namespace korvane::ui {

// One styled run of text; line feeds inside it break the line.
struct RichRun {
    std::string text;
    FontRef font;
    Rgba colour;
    bool operator==(const RichRun&) const = default;
};

// Styled text wrapped at `wrap_width`, left-aligned, with no limit on its rows.
struct RichText {
    std::vector<RichRun> runs;
    float wrap_width = 0;
    bool operator==(const RichText&) const = default;
};

// Text with the entities the history pages use decoded, in one pass so that a decoded "&" never
// starts another entity ("&amp;lt;" reads "&lt;"). Any other entity stays as written.
std::string decode_html_entities(std::string_view text);

// Bold/italic/link depths while one page is read.
struct HtmlStyleDepths {
    unsigned bold = 0;
    unsigned italic = 0;
    unsigned link = 0;
};

// Appends `pending` (entities decoded) as one run styled by the depths; nothing when empty.
// Bold and italic both take the bold family, as there is no italic face.
void append_html_run(RichText& out, std::string_view pending, const HtmlStyleDepths& depths, float size, Rgba main,
                     Rgba accent);

// The simple HTML of a history page as styled text: b/strong and i/em in the bold family, links in
// the accent colour, p/br/div as line breaks, every other tag dropped with its content kept.
RichText layout_job_from_simple_html(std::string_view html, float wrap_width, float size, Rgba main, Rgba accent);

// `value` × 10 rounded to the nearest integer, halves away from zero: the tenth-of-a-point cache
// keys of widths and sizes. Out-of-range values saturate.
std::int32_t tenths_key(float value);

}  // namespace korvane::ui
