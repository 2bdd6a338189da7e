#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/display_data.h"
#include "ui/scroll_state.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"

// The clock and date panels of the heritage header, and the date and clock pieces that the modern
// masthead shares with them.
namespace korvane::ui {

// One line under the clock: text in display order, drawn strong.
struct DetailLine {
    std::string text;
    Rgba colour;
    float size = 0;
    bool operator==(const DetailLine&) const = default;
};

// The Shema countdown line for `seconds` left, in logical order: minutes and seconds each padded
// to two digits, negative parts shown as 0.
std::string countdown_line_text(std::int64_t seconds);

// The detail lines of the day in drawing order: the Hebrew weekday always, the countdown when
// asked for and running, then the Shabbos lines and the coming event when they are not blank.
std::vector<DetailLine> clock_detail_lines(const data::DisplayData& data, const ThemePalette& palette,
                                           bool show_countdown, float scale);

// How `lines` rows share an area of `available` points: the gap between rows, and each row's size.
struct DetailRows {
    float gap = 0;
    float row_height = 0;
    float row_width = 0;
};
DetailRows detail_rows(ImVec2 available, std::size_t lines, float scale);
// The size a line is drawn at in a row of `row_height`: its own size, held to 0.78 of the row,
// never below the legible size.
float detail_font_size(float line_size, float row_height, float scale);

// The lines in rows that share the area; rows that a legible font does not fit grow, and the
// lines then scroll themselves.
void render_clock_detail_lines(Rect area, const ThemePalette& palette, const data::DisplayData& data,
                               bool show_countdown, float scale, AutoScrollState& scroll, ScrollPace pace);

// The shape of the decorative clock in the panel rectangle (the area less 3 points a side).
struct ClockShape {
    Rect panel;
    float roof = 0;       // g
    float band = 0;       // b
    float peak_in = 0;    // o, the distance of a peak from its side
    float peak_half = 0;  // t, half the base of a peak
    ImVec2 time_centre{0, 0};
    float time_size = 0;
    Rect details;  // where the detail lines go
};
ClockShape clock_shape(Rect area, float scale);
void heritage_clock_panel(Rect area, const ThemePalette& palette, const data::DisplayData& data, float scale,
                          AutoScrollState& details_scroll, ScrollPace pace);

// The day's holidays and weekly portion, trimmed, joined by " • " when both are there.
std::string date_heading_he(const data::DisplayData& data);

// The rows of the heritage date body in an area of `available` points; `heading` is the heading
// line already in display order.
struct DateBodySizes {
    float gap = 0;
    float row_height = 0;
    float heading = 0;
    float hebrew_date = 0;
    float civil_date = 0;
};
DateBodySizes date_body_sizes(ImVec2 available, std::string_view heading, float scale);
void heritage_date_panel_body(Rect area, const data::DisplayData& data, const ThemePalette& palette, float scale);
// The framed date panel, titled with the English weekday.
void heritage_date_panel(Rect area, const ThemePalette& palette, const data::DisplayData& data, float scale);

// The weekday in capitals, the heading line, the Hebrew date and the civil date, stacked and
// centred: the body of the masthead's date section.
void masthead_date_body(Rect area, const ThemePalette& palette, const data::DisplayData& data, float scale);
// The masthead's weekday: ASCII letters in capitals.
std::string upper_weekday(std::string_view weekday);

}  // namespace korvane::ui
