#pragma once

#include <string_view>

#include "config/presentation_sections.h"
#include "data/display_data.h"
#include "ui/board.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"

// The bodies of the daily-text panels, each filling the body area of its framed panel.
namespace korvane::ui {

// The frame time and speed handed through to the scrolling areas, with the board scale.
struct ScrollClock {
    float dt = 0;
    float speed = 1;
    float scale = 1;
};

void hayom_yom_he_body(Rect body, const ThemePalette& palette, std::string_view text, AutoScrollState& scroll,
                       const ScrollClock& clock);
void hayom_yom_en_body(Rect body, const ThemePalette& palette, std::string_view text, JustifyCache& justify,
                       AutoScrollState& scroll, const ScrollClock& clock);
// The history page when the day has one, else the configured text or the empty-day message.
void jewish_history_body(Rect body, const ThemePalette& palette, const data::DisplayData& data, UiState& state,
                         config::DisplayLanguage language, const ScrollClock& clock);
void tehillim_body(Rect body, const ThemePalette& palette, std::string_view tehillim, AutoScrollState& scroll,
                   const ScrollClock& clock);
void shiurei_limud_body(Rect body, const ThemePalette& palette, std::string_view text, AutoScrollState& scroll,
                        const ScrollClock& clock);
void mispalelim_body(Rect body, const ThemePalette& palette, const std::vector<std::string>& columns, UiState& state,
                     config::DisplayLanguage language, const ScrollClock& clock);
// One yahrzeit column: an entry a line, each on one row of its own at `size` (0: the size that
// fits the column's widest entry), the entries set apart, scrolling when they overflow the box.
void mispalelim_box(Rect area, const ThemePalette& palette, std::string_view id, std::string_view text,
                    AutoScrollState& scroll, const ScrollClock& clock, float size = 0);
void optional_text_body(Rect body, const ThemePalette& palette, config::DisplayLanguage language, std::string_view text,
                        std::string_view id, AutoScrollState& scroll, const ScrollClock& clock);

// Texts with any ASCII letter and no Hebrew one are justified as English.
bool reads_as_english(std::string_view text);

}  // namespace korvane::ui
