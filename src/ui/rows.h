#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"

// The board's rows, top to bottom. Each draws the cells that the layout gives its row.
namespace korvane::ui {

void header_row(const BoardLayout& layout, const PanelContext& ctx);
void middle_row(const BoardLayout& layout, const PanelContext& ctx);
void optional_panels_row(const BoardLayout& layout, const PanelContext& ctx);
void bottom_row(const BoardLayout& layout, const PanelContext& ctx);
// The status line laid out for the area inside the status bar: one row per line at 24 × s points,
// stepped down a point at a time to 0.6 of that until it fits, then cut with "…" where its
// paragraph ends.
std::shared_ptr<const TextLayout> fit_status_line(Rect area, std::string_view text, float scale);
void status_bar(Rect row, const ThemePalette& palette, const data::DisplayData& data, float scale);
void ticker(Rect bar, const ThemePalette& palette, UiState& state, const std::string& text, const BoardTexture* logo,
            const config::BrandingConfig& branding, float dt, float scale);

}  // namespace korvane::ui
