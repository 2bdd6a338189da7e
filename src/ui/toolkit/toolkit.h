#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>

#include "ui/toolkit/fonts.h"
#include "ui/toolkit/style.h"

namespace korvane::ui {

struct LayoutCache;

// What the toolkit layer keeps beside one ImGui context: its fonts, the cache of laid-out text
// and the two theme styles. User-interface thread only.
struct ToolkitState {
    FontLibrary fonts;
    StyleSlots styles;
    std::unique_ptr<LayoutCache> layouts;
    bool dark_mode = true;  // the board theme's dark flag, for widgets that ask
    // The texts painted since the last reset, for checks of legibility.
    float smallest_painted_size = 0;
    std::uint64_t painted_texts = 0;
    ToolkitState();
    ~ToolkitState();
};

// The state of the current ImGui context, made on first use.
ToolkitState& toolkit();
// Drops the state of a context that is being destroyed.
void forget_toolkit(ImGuiContext* context);

// Call between frames, before NewFrame: applies requested fonts and bakes the sizes and
// characters that the last frames asked for. True when the font atlas was rebuilt, so the
// renderer must upload it again.
bool prepare_frame();
// True when no font rebuild runs or waits: every face asked for so far is baked.
bool fonts_settled();

}  // namespace korvane::ui
