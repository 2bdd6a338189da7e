#pragma once

#include <string_view>

#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/theme.h"

// One drawing function per panel kind, each painting into the rectangle of its cell. Panels that
// are not built yet draw their framed, empty panel with its title.
namespace korvane::ui {

// What every panel of the frame may read; borrowed for the frame.
struct PanelContext {
    const ThemePalette& palette;
    const data::DisplayData& data;
    UiState& ui_state;
    const BoardInputs& inputs;
    const BoardTextures& textures;
    float dt = 0;
    float speed = 0.5f;  // the scroll speed multiplier, already clamped
    float scale = 1;
};

void draw_panel(const Slot& slot, const PanelContext& ctx);

void heritage_date_panel(Rect area, const PanelContext& ctx);
void heritage_clock_panel(Rect area, const PanelContext& ctx);
void masthead_date_section(Rect area, const PanelContext& ctx);
void masthead_clock_section(Rect area, const PanelContext& ctx);
void masthead_slot_section(Rect area, const PanelContext& ctx);
void heritage_hayom_yom_he_panel(Rect area, const PanelContext& ctx);
void hayom_yom_en_panel(Rect area, const PanelContext& ctx);
void left_info_panel(Rect area, const PanelContext& ctx);
void headed_panel(Rect area, const PanelContext& ctx, std::string_view title, config::DisplayLanguage language);
void web_embed_panel(Rect area, const PanelContext& ctx, const Slot& slot);
void center_lists_panel(Rect area, const PanelContext& ctx);
void payment_panel(Rect area, const PanelContext& ctx, config::DisplayLanguage language);
void tehillim_panel(Rect area, const PanelContext& ctx);
void shiurei_limud_panel(Rect area, const PanelContext& ctx);
void mispalelim_panel(Rect area, const PanelContext& ctx);
void optional_text_panel(Rect area, const PanelContext& ctx, std::string_view title, std::string_view text,
                         std::string_view id, AutoScrollState& scroll);

// The titled frame that every framed panel draws; returns the body's rectangle.
Rect framed_panel(Rect area, const PanelContext& ctx, std::string_view title);

// The Daily Thought panel's text: the day's text, or the not-available sentence when it is blank.
std::string_view daily_thought_text(const data::DisplayData& data, config::DisplayLanguage language);

// The lines under the masthead's big time; the clock panels' own Part fills them in.
void render_clock_detail_lines(Rect area, const PanelContext& ctx, bool show_countdown);

}  // namespace korvane::ui
