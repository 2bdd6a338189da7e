#pragma once

#include <string_view>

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

// The offset after a wheel turn over an area: ImGui's step of 5 lines, at most 0.67 of the area.
float wheel_scrolled_offset(float offset, float wheel, float line_height, float visible_height);

// A plain text (Hebrew already in display order) wrapped to the area in the proportional family
// at `size`, in the palette's main text colour, scrolling itself when it overflows. A blank text
// draws nothing and leaves the state as it was.
void auto_scrolling_text(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                         HAlign align, AutoScrollState& state, float size, float dt, float multiplier);

}  // namespace korvane::ui
