#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/scroll_state.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

inline constexpr float kAutoScrollPause = 4.0f;
inline constexpr float kAutoScrollSpeed = 22.0f;  // points per second at multiplier 1

// One frame of scrolling after the area was shown: `max_scroll` is how far the content overflows
// the area, `shown_offset` the offset the area ended the frame with (moved by hand, perhaps).
void advance_auto_scroll(AutoScrollState& state, float max_scroll, float shown_offset, float dt, float multiplier);

// A list's rows stay whole on screen this long at each stop while it scrolls.
inline constexpr float kRowScrollPause = 3.0f;

// As `advance_auto_scroll`, for content made of rows `pitch` points apart: the scroll also stops
// for `kRowScrollPause` at each row's top, so every row is once whole on screen for that long
// (the last rows at the end, where it waits as a text does).
void advance_row_scroll(AutoScrollState& state, float max_scroll, float shown_offset, float pitch, float dt,
                        float multiplier);

// The offset after a wheel turn over an area: ImGui's step of 5 lines, at most 0.67 of the area.
float wheel_scrolled_offset(float offset, float wheel, float line_height, float visible_height);

// One frame of scrolling for an area drawn this frame with `content_height` of content: a wheel
// turn over the area moves it by lines of `wheel_line`, then the automatic scroll goes on.
void scroll_area(AutoScrollState& state, Rect area, float content_height, float wheel_line, float dt, float multiplier);

// The same for an area of rows `pitch` points apart, stopping at each row (`advance_row_scroll`).
void scroll_rows(AutoScrollState& state, Rect area, float content_height, float pitch, float dt, float multiplier);

// A plain text in reading order, wrapped to the area in the proportional family
// at `size`, in the palette's main text colour, scrolling itself when it overflows. A blank text
// draws nothing and leaves the state as it was.
void auto_scrolling_text(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                         HAlign align, AutoScrollState& state, float size, float dt, float multiplier);

// One row of the daily study: the text before the first colon and the text after it, trimmed; a
// line without a colon is all value.
struct StudyRow {
    std::string label;
    std::string value;
    bool operator==(const StudyRow&) const = default;
};
std::vector<StudyRow> study_rows(std::string_view text);

// The font sizes and columns that fit `rows` rows into an area, from a base size. The fonts never
// shrink below `smallest`; rows that would need smaller ones grow to hold them and reach past
// the area (`content_height` is then taller than it).
struct StudyFit {
    float gap = 0;
    float row_height = 0;
    float label_size = 0;
    float value_size = 0;
    float label_width = 0;
    float value_width = 0;
    float content_height = 0;
    int passes = 0;
};
// `line_height(size)` and `widest_label(size)` measure with the board's fonts; kept apart for tests.
StudyFit fit_study_rows(std::size_t rows, float base, float width, float height, float smallest,
                        const std::function<float(float)>& line_height,
                        const std::function<float(float)>& widest_label);

// The daily study lines as label and value rows fitted into the area by shrinking the fonts, the
// value on the left and the label on the right. Rows that cannot be shrunk to fit at a legible
// size scroll like a text; otherwise the state is reset while there is text.
void auto_scrolling_daily_study(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                                AutoScrollState& state, float base_size, float scale, float dt, float multiplier);

}  // namespace korvane::ui
