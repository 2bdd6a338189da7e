#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/payments.h"
#include "config/presentation_sections.h"
#include "data/display_data.h"
#include "ui/board.h"
#include "ui/toolkit/color.h"
#include "ui/toolkit/layout.h"

// The board's layout decisions as plain values: the rows, the cells and which panel each cell
// shows. `render` draws from them; tests read them without drawing.
namespace korvane::ui {

// The panel a cell shows. Cells whose panel can be replaced get the replacement's kind.
enum class PanelKind : std::uint8_t {
    heritage_date,
    heritage_clock,
    masthead_date,
    masthead_clock,
    masthead_slot,
    hayom_yom_he,
    hayom_yom_en,
    jewish_history,
    jewish_history_disabled,
    live_stream,
    center_lists,
    payment,
    tehillim,
    daily_study,
    yahrzeit,
    daily_thought,
    laws_and_customs,
};

enum class BoardRow : std::uint8_t { header, middle, optional, bottom };

struct Slot {
    BoardRow row = BoardRow::header;
    PanelKind kind = PanelKind::heritage_date;
    Rect rect;
    config::DisplayLanguage language = config::DisplayLanguage::hebrew;  // of the panel's own texts
    // For the live stream: the panel it takes the place of.
    PanelKind replaces = PanelKind::jewish_history;
    bool operator==(const Slot&) const = default;
};

struct BoardLayout {
    Rect board;  // the window less the panel's 4-point margin
    float scale = 1;
    bool optional_row = false;
    bool daily_thought = false;
    bool laws_and_customs = false;
    Rect header, middle, optional, bottom, status_bar, ticker;
    std::optional<Rect> masthead_box;  // the framed box of the modern header
    std::vector<Slot> slots;           // left to right, rows top to bottom
};

// The gaps between cells and between rows (the toolkit's item spacing).
struct Spacing {
    float horizontal = 8;
    float vertical = 5;
};

// s = clamp(min(W / 1280, H / 720), 0.5, 1.45) of the window's size.
float scale_for(ImVec2 window);

// Whether the optional row is shown, and which of its two panels.
struct OptionalRow {
    bool daily_thought = false;
    bool laws_and_customs = false;
    bool shown() const { return daily_thought || laws_and_customs; }
};
OptionalRow optional_row(const data::DisplayData& data);

// The whole layout of a window of `window` points.
BoardLayout plan_board(ImVec2 window, const data::DisplayData& data, const BoardInputs& inputs, Spacing spacing = {});

// The live-stream panel's title, from the preset found in the address.
std::string_view live_stream_title(std::string_view url, config::DisplayLanguage language);

// Overlay and ticker values.
std::string shema_countdown_text(std::int64_t seconds_left, config::DisplayLanguage language);
// Empty when the test clock is not set.
std::string test_banner_text(std::int32_t day_offset, std::optional<std::chrono::seconds> time_override);
// The alpha of a texture painted at an opacity clamped to 0..1 (NaN paints nothing).
std::uint8_t opacity_alpha(float opacity);
// The flash colour at input-clock time `t` for a flash rate (at least 0.2 Hz), premultiplied.
Rgba shema_flash_colour(double t, float flash_hz);
float clamped_scroll_speed(float multiplier);

// 64-bit hash of a ticker text; only equality matters.
std::uint64_t ticker_hash(std::string_view text);
// One frame of the ticker's motion: the new offset of the text's left edge from the bar's left
// edge, and the stored hash updated. A line enters at the right edge and moves left; a
// right-to-left line enters at the left edge and moves right, its first word first.
float advance_ticker(UiState& state, std::string_view text, float bar_width, float text_width, float dt,
                     bool right_to_left = false);
// Where the logo is painted on a bar; none when it is not painted.
std::optional<Rect> ticker_logo_rect(Rect bar, ImVec2 texture_size, const config::BrandingConfig& branding);

}  // namespace korvane::ui
