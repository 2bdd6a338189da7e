#include "ui/toolkit/toolkit.h"

#include <unordered_map>

#include "ui/toolkit/layout_cache.h"

namespace korvane::ui {

namespace {

// One state per context; ImGui contexts live on the user-interface thread only.
std::unordered_map<ImGuiContext*, std::unique_ptr<ToolkitState>>& registry() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<ToolkitState>> states;
    return states;
}

}  // namespace

ToolkitState::ToolkitState() : layouts(std::make_unique<LayoutCache>()) {}
ToolkitState::~ToolkitState() = default;

ToolkitState& toolkit() {
    auto& slot = registry()[ImGui::GetCurrentContext()];
    if (!slot) slot = std::make_unique<ToolkitState>();
    return *slot;
}

void forget_toolkit(ImGuiContext* context) {
    // A font rebuild on a worker counts its allocations in whichever context is current, so no
    // context may go while one runs.
    for (auto& [other, state] : registry()) state->fonts.wait();
    registry().erase(context);
}

bool prepare_frame() {
    ToolkitState& t = toolkit();
    ImGuiIO& io = ImGui::GetIO();
    // Glyphs are baked in the framebuffer's pixels, which a display scale makes more than points.
    return t.fonts.rebuild_if_requested(*io.Fonts, io.DisplayFramebufferScale.x);
}

bool fonts_settled() {
    const FontLibrary& fonts = toolkit().fonts;
    return !fonts.building() && !fonts.rebuild_requested();
}

}  // namespace korvane::ui
