/*
 * Paints the text bodies of the board: daily readings, history, Tehillim, study and the yahrzeit
 * columns. Most bodies pick an alignment and a font size and hand the text to an auto-scrolling
 * painter together with the caller's scroll state. Text that reads as English is justified for the
 * body's width first, while other text is mostly right-aligned. The yahrzeit boxes lay out their
 * own rows instead, sharing one font size across both columns and advancing their scroll after
 * painting.
 */
#include "ui/panels/text_panels.h"

#include <algorithm>

#include "core/lines.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/auto_scroll.h"
#include "ui/justify.h"
#include "ui/measure.h"
#include "ui/rich_html.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;

constexpr std::size_t kMainText = 7;
constexpr std::size_t kSecondaryText = 8;
constexpr std::size_t kPanelFill = 1;
constexpr std::size_t kOutline = 2;
// A Tehillim text this short (11 Hebrew letters) and on one line is shown big and still.
constexpr std::size_t kShortTehillimBytes = 22;

std::string_view by_language(DisplayLanguage language, std::string_view hebrew, std::string_view english) {
    return language == DisplayLanguage::english ? english : hebrew;
}

bool has_ascii_letter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

void one_line(Rect body, std::string_view logical, float size, Rgba colour) {
    label(body, logical,
          {.font = {FontFamily::proportional, size},
           .colour = colour,
           .align = HAlign::center,
           .valign = VAlign::center,
           .overflow = Overflow::elide});
}

}  // namespace

bool reads_as_english(std::string_view text) {
    // One Hebrew letter is enough to rule English out, and digits alone do not count as English:
    // "Page 12" passes, "12:30" does not.
    return !text::has_hebrew(text) && has_ascii_letter(text);
}

void hayom_yom_he_body(Rect body, const ThemePalette& palette, std::string_view text, AutoScrollState& scroll,
                       const ScrollClock& clock) {
    auto_scrolling_text(body, "hayom_yom_he", palette, text, HAlign::right, scroll, 19 * clock.scale, clock.dt,
                        clock.speed);
}

void hayom_yom_en_body(Rect body, const ThemePalette& palette, std::string_view text, JustifyCache& justify,
                       AutoScrollState& scroll, const ScrollClock& clock) {
    const float size = 18 * clock.scale;
    // The update has to come before the drawing call, which reads `justify.justified`. Both get
    // the same size, since the spacing worked out for one font size would not fit another.
    justify.update(body, text, size);
    auto_scrolling_text(body, "hayom_yom_en", palette, justify.justified, HAlign::start, scroll, size, clock.dt,
                        clock.speed);
}

void jewish_history_body(Rect body, const ThemePalette& palette, const data::DisplayData& data, UiState& state,
                         DisplayLanguage language, const ScrollClock& clock) {
    const float size = 18 * clock.scale;
    const std::string_view id = "jewish_history_left";
    // The raw HTML has priority over the plain text. Trimming serves only the blank test; the
    // painter gets the string unchanged.
    if (!trim(data.jewish_history_day_raw).empty()) {
        auto_scrolling_rich_html_cached(body, id, palette, data.jewish_history_day_raw, state.history_rich_cache,
                                        state.jewish_history_scroll, size, clock.dt, clock.speed);
        return;
    }
    std::string_view text = trim(data.jewish_history_he);
    // The fallback sentence goes through the same script test as real text, so the English one is
    // justified and the Hebrew one right-aligned.
    if (text.empty())
        text = trim(by_language(language, "לא נמצאה היסטוריה לתאריך זה", "No Jewish History available for this date."));
    if (text.empty()) return;
    if (reads_as_english(text)) {
        state.jewish_history_justify.update(body, text, size);
        auto_scrolling_text(body, id, palette, state.jewish_history_justify.justified, HAlign::start,
                            state.jewish_history_scroll, size, clock.dt, clock.speed);
        return;
    }
    auto_scrolling_text(body, id, palette, text, HAlign::right, state.jewish_history_scroll, size, clock.dt,
                        clock.speed);
}

void tehillim_body(Rect body, const ThemePalette& palette, std::string_view tehillim, AutoScrollState& scroll,
                   const ScrollClock& clock) {
    const std::string_view t = trim(tehillim);
    // The limit counts UTF-8 bytes: a Hebrew letter or vowel point takes two and a space one, so
    // pointed text reaches it with fewer letters. The line break is looked for after trimming, so
    // one at the very end does not matter.
    if (!t.empty() && t.size() <= kShortTehillimBytes && t.find('\n') == std::string_view::npos) {
        one_line(body, t, 46 * clock.scale, palette[kMainText]);
        return;
    }
    auto_scrolling_text(body, "tehillim", palette, tehillim, HAlign::right, scroll, 20 * clock.scale, clock.dt,
                        clock.speed);
}

void shiurei_limud_body(Rect body, const ThemePalette& palette, std::string_view text, AutoScrollState& scroll,
                        const ScrollClock& clock) {
    const float s = clock.scale;
    // The base size changes at scale 1 instead of shrinking evenly: scale 1 gives 18, while 0.9
    // gives 12.6.
    auto_scrolling_daily_study(body, "shiurei_limud", palette, text, scroll, s < 1 ? 14 * s : 18 * s, s, clock.dt,
                               clock.speed);
}

namespace {

// The entries of a yahrzeit column, one a line, trimmed; a blank line inside the column stays as
// an empty row.
std::vector<std::string_view> yahrzeit_entries(std::string_view text) {
    // The entries are views into `text`, so the string behind it must outlive them.
    std::vector<std::string_view> entries;
    text = trim(text);
    // Without this a blank column could yield one empty entry and no longer look empty to
    // `mispalelim_box`.
    if (text.empty()) return entries;
    for (std::string_view line : lines_of(text, LineBreak::lf, LastBreak::starts_line)) entries.push_back(trim(line));
    return entries;
}

constexpr float kYahrzeitSize = 18;
constexpr float kYahrzeitInner = 10;
// The space between two entries, as a share of the font size: a row of its own reads as a name
// of its own.
constexpr float kYahrzeitGap = 0.45f;

// One size for both columns: 18 × s, or smaller so that the widest entry fits its box on one row,
// never below the legible size.
float yahrzeit_size(std::initializer_list<std::string_view> columns, float width, float s) {
    const float floor = smallest_legible_size(s);
    float size = kYahrzeitSize * s;
    // Glyph widths need not shrink exactly in step with the font size, so a second round measures
    // the reduced size and corrects it. With a widest entry of 240 in 200 points, 18 becomes 15 in
    // the first round. Two rounds bound the work per frame.
    for (int round = 0; round < 2 && size > floor; ++round) {
        float widest = 0;
        for (std::string_view column : columns)
            for (std::string_view entry : yahrzeit_entries(column))
                widest = std::max(widest, measure_text(entry, {FontFamily::proportional, size}, TextOrder::logical).x);
        if (widest <= width) break;
        size = std::max(size * width / widest, floor);
    }
    return size;
}

}  // namespace

void mispalelim_box(Rect area, const ThemePalette& palette, std::string_view id, std::string_view text,
                    AutoScrollState& scroll, const ScrollClock& clock, float size) {
    (void)id;
    const Rect inner = frame(area, {.fill = palette[kPanelFill],
                                    .stroke = palette[kOutline],
                                    .stroke_width = 1.0f,
                                    .rounding = 6,
                                    .inner = Margins::uniform(kYahrzeitInner)});
    const auto entries = yahrzeit_entries(text);
    // The frame is already painted here, so a column without entries still shows its box.
    if (entries.empty()) return;
    // A size that is not positive asks the box to fit its own entries; `mispalelim_body` passes a
    // shared one instead.
    if (!(size > 0)) size = yahrzeit_size({text}, inner.width(), clock.scale);
    const FontRef font{FontFamily::proportional, size};
    const float width = std::max(inner.width(), 1.0f);
    // The pitch is the font size plus the gap: 29 points for a size of 20.
    const float pitch = size * (1 + kYahrzeitGap);
    push_clip(inner);
    float y = inner.min.y - scroll.offset;
    for (std::string_view entry : entries) {
        // Each entry on one row, whole: one too long for the box at the legible size ends with "…".
        auto layout = layout_text(entry, font, TextOrder::logical);
        // The cut layout is made only for an entry that is too wide, so the others are laid out
        // once.
        if (layout->size.x > width) layout = layout_text_cut(entry, font, TextOrder::logical, width);
        // A row that is partly inside is still painted and the clip trims it, so names slide past
        // the edges instead of popping in and out.
        if (y + pitch > inner.min.y && y < inner.max.y)
            paint_layout(*layout, {inner.min.x, y}, width, palette[kMainText], HAlign::center);
        y += pitch;
    }
    pop_clip();
    // The last entry has no gap after it: three entries at size 20 make 87 - 9 = 78 points.
    // Counting that gap would let the list scroll past its end.
    const float content = pitch * static_cast<float>(entries.size()) - size * kYahrzeitGap;
    // Scrolling advances after painting, so all rows of a frame share one offset.
    scroll_rows(scroll, inner, content, pitch, clock.dt, clock.speed);
}

void mispalelim_body(Rect body, const ThemePalette& palette, const std::vector<std::string>& columns, UiState& state,
                     DisplayLanguage language, const ScrollClock& clock) {
    // Missing columns read as empty, so a vector of any length works; entries after the second are
    // ignored.
    const std::string_view left = columns.size() > 0 ? std::string_view(columns[0]) : std::string_view();
    const std::string_view right = columns.size() > 1 ? std::string_view(columns[1]) : std::string_view();
    // The message appears only when both columns are blank; with one filled, the other is drawn as
    // an empty box.
    if (trim(left).empty() && trim(right).empty()) {
        one_line(body, by_language(language, "אין יארצייטן רשומים", "No yahrzeits listed"), 20 * clock.scale,
                 palette[kSecondaryText]);
        return;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float half = body.width() * 0.5f;
    const Rect left_cell{body.min, {body.min.x + half, body.max.y}};
    // The spacing comes out of the right cell alone, and the limit keeps its left edge inside the
    // body when the spacing exceeds half the width.
    const Rect right_cell{{std::min(body.min.x + half + spacing, body.max.x), body.min.y}, body.max};
    // The narrower cell decides, so the shared size suits both: 408 points with a spacing of 8
    // give cells of 204 and 196, hence 176 inside the padding.
    const float inner_width = std::min(left_cell.width(), right_cell.width()) - 2 * kYahrzeitInner;
    const float size = yahrzeit_size({left, right}, std::max(inner_width, 1.0f), clock.scale);
    mispalelim_box(left_cell, palette, "mispalelim_left", left, state.mispalelim_left_scroll, clock, size);
    mispalelim_box(right_cell, palette, "mispalelim_right", right, state.mispalelim_right_scroll, clock, size);
}

void optional_text_body(Rect body, const ThemePalette& palette, DisplayLanguage language, std::string_view text,
                        std::string_view id, AutoScrollState& scroll, const ScrollClock& clock) {
    const std::string_view t = trim(text);
    // Blank text paints nothing and leaves the scroll state as it was.
    if (t.empty()) return;
    const float size = 18 * clock.scale;
    // The script of the text decides before the display language does, so English text is
    // justified even on a Hebrew board. The temporary string from `justify_ltr_block` lives until
    // the painting call has returned.
    if (reads_as_english(t)) {
        // Short daily texts are justified afresh each frame; they are a few lines at most.
        auto_scrolling_text(body, id, palette, justify_ltr_block(body, t, size), HAlign::start, scroll, size, clock.dt,
                            clock.speed);
        return;
    }
    // The display language matters only for text that does not read as English: Hebrew or bare
    // digits start at the left on an English board and align right otherwise.
    auto_scrolling_text(body, id, palette, t, language == DisplayLanguage::english ? HAlign::start : HAlign::right,
                        scroll, size, clock.dt, clock.speed);
}

}  // namespace korvane::ui
