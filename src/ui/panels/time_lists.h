#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "config/presentation_sections.h"
#include "data/display_data.h"
#include "ui/scroll_state.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"

// The schedule column: the zmanim, the tefillos and the classes of the day, each row a time and a
// name, the next row marked.
namespace korvane::ui {

enum class TimeList { zmanim, tefillos, classes };
std::string_view time_list_title(TimeList list, config::DisplayLanguage language);
std::string_view schedule_title(config::DisplayLanguage language);

// The palette the modern column lends its title and sections: colours 1, 2, 7 and 8 replaced.
ThemePalette schedule_palette(const ThemePalette& palette);

// Where a list's rows go, before any scrolling. The rows share the height and one font size
// serves the whole list; a list whose rows would need a font below the legible size keeps that
// size, and its rows then reach past the area, which scrolls.
struct ListLayout {
    float row_height = 0;
    float gap = 0;
    float font_size = 0;
    float time_right = 0;   // the right edge of the time column
    float label_left = 0;   // where a left-aligned name starts
    float label_right = 0;  // where a right-aligned (Hebrew) name ends
    float content_height = 0;
    std::vector<Rect> rows;
};
// Measures with the current context's fonts. An empty list gets no rows.
ListLayout plan_list_body(Rect area, std::span<const data::TimeLabel> rows, float scale);

// True for the names that are painted in display order at the right edge.
bool right_aligned_label(std::string_view label);

// Draws the rows; a list taller than the area scrolls itself as the text panels do.
void list_body(Rect area, const ThemePalette& palette, std::span<const data::TimeLabel> rows, float scale,
               AutoScrollState& scroll, ScrollPace pace);
void heritage_list_panel(Rect area, const ThemePalette& palette, std::string_view title,
                         std::span<const data::TimeLabel> rows, float scale, AutoScrollState& scroll, ScrollPace pace);
void schedule_section(Rect area, const ThemePalette& palette, std::string_view title,
                      std::span<const data::TimeLabel> rows, float scale, AutoScrollState& scroll, ScrollPace pace);
// The modern column's title line: a dot, the title and a faint rule over the rest of the width.
void command_center_title(Rect area, const ThemePalette& palette, std::string_view text, float scale);
void center_lists_panel(Rect area, const ThemePalette& palette, const data::DisplayData& data,
                        config::DisplayLanguage language, float scale, ListScrolls& scrolls, ScrollPace pace);

}  // namespace korvane::ui
