#pragma once

#include <string>

#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/panels.h"
#include "ui/theme.h"

// The board's rows, top to bottom. Each draws the cells that the layout gives its row.
namespace korvane::ui {

void header_row(const BoardLayout& layout, const PanelContext& ctx);
void middle_row(const BoardLayout& layout, const PanelContext& ctx);
void optional_panels_row(const BoardLayout& layout, const PanelContext& ctx);
void bottom_row(const BoardLayout& layout, const PanelContext& ctx);
void status_bar(Rect row, const ThemePalette& palette, const data::DisplayData& data, float scale);
void ticker(Rect bar, const ThemePalette& palette, UiState& state, const std::string& text, const BoardTexture* logo,
            const config::BrandingConfig& branding, float dt, float scale);

}  // namespace korvane::ui
