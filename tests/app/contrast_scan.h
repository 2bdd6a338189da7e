#pragma once

// Reads a frame's draw data the way an eye would: every letter against the fill it was drawn on.
// Fills are the solid rectangles the toolkit draws for windows, frames and buttons; letters are
// the textured quads of the font atlas.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/imgui_compat.h"

namespace korvane::app::testing {

struct Quad {
    ImVec2 min, max;
    ImU32 colour;
    bool glyph;  // a letter of the font atlas, else a solid fill
    std::string list;
    bool outline = false;  // a fill of less than 6 points either way as drawn, before clipping
};

struct PoorContrast {
    std::string list;
    ImVec2 at;
    ImU32 text;
    ImU32 fill;
    double ratio;
};

inline double channel(unsigned value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The relative luminance of an opaque colour.
inline double luminance(ImU32 colour) {
    return 0.2126 * channel((colour >> IM_COL32_R_SHIFT) & 0xFF) +
           0.7152 * channel((colour >> IM_COL32_G_SHIFT) & 0xFF) +
           0.0722 * channel((colour >> IM_COL32_B_SHIFT) & 0xFF);
}

inline double contrast(ImU32 a, ImU32 b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline unsigned alpha_of(ImU32 colour) {
    return (colour >> IM_COL32_A_SHIFT) & 0xFF;
}

// The quads of the draw lists whose window name starts with one of `windows`, in drawing order,
// each cut to the clip rectangle it was drawn in (quads clipped away entirely are left out).
inline std::vector<Quad> quads_of(const ImDrawData& data, const std::vector<std::string_view>& windows) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::vector<Quad> out;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        const std::string_view owner = list->_OwnerName != nullptr ? list->_OwnerName : "";
        if (std::none_of(windows.begin(), windows.end(), [&](std::string_view w) { return owner.starts_with(w); }))
            continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            // Rectangles are two triangles over four vertices: a b c, a c d.
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 3) {
                const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
                const ImDrawVert &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
                if (idx[i + 3] != idx[i] || idx[i + 4] != idx[i + 2]) continue;
                const ImDrawVert& d = v[idx[i + 5]];
                const bool axis_aligned =
                    a.pos.y == b.pos.y && b.pos.x == c.pos.x && c.pos.y == d.pos.y && d.pos.x == a.pos.x;
                if (!axis_aligned || a.col != c.col || a.col != b.col || a.col != d.col) continue;
                const bool solid = a.uv.x == white.x && a.uv.y == white.y && c.uv.x == white.x && c.uv.y == white.y;
                ImVec2 min(std::min(a.pos.x, c.pos.x), std::min(a.pos.y, c.pos.y));
                ImVec2 max(std::max(a.pos.x, c.pos.x), std::max(a.pos.y, c.pos.y));
                const bool outline = max.x - min.x < 6 || max.y - min.y < 6;
                min.x = std::max(min.x, cmd.ClipRect.x);
                min.y = std::max(min.y, cmd.ClipRect.y);
                max.x = std::min(max.x, cmd.ClipRect.z);
                max.y = std::min(max.y, cmd.ClipRect.w);
                if (max.x - min.x < 1 || max.y - min.y < 1) continue;
                out.push_back({min, max, a.col, !solid, std::string(owner), outline});
                i += 3;
            }
        }
    }
    return out;
}

// Letters whose contrast with the fill under them is below `least` (4.5 is the usual bar for
// text; fills of less than 6 points either way as drawn are outlines, not backgrounds, however
// much of a fill a scrolled edge leaves). Letters drawn faded (disabled widgets) are left out.
inline std::vector<PoorContrast> poor_contrast(const std::vector<Quad>& quads, double least,
                                               ImVec2 within_min = {-1e9f, -1e9f}, ImVec2 within_max = {1e9f, 1e9f}) {
    std::vector<PoorContrast> out;
    for (std::size_t g = 0; g < quads.size(); ++g) {
        const Quad& letter = quads[g];
        if (!letter.glyph || alpha_of(letter.colour) < 0xF0) continue;
        const ImVec2 centre((letter.min.x + letter.max.x) / 2, (letter.min.y + letter.max.y) / 2);
        if (centre.x < within_min.x || centre.y < within_min.y || centre.x > within_max.x || centre.y > within_max.y)
            continue;
        for (std::size_t f = g; f-- > 0;) {
            const Quad& fill = quads[f];
            if (fill.glyph || alpha_of(fill.colour) < 0xF0) continue;
            if (fill.outline) continue;
            if (centre.x < fill.min.x || centre.x > fill.max.x || centre.y < fill.min.y || centre.y > fill.max.y)
                continue;
            const double ratio = contrast(letter.colour, fill.colour);
            if (ratio < least) out.push_back({letter.list, centre, letter.colour, fill.colour, ratio});
            break;
        }
    }
    return out;
}

// The scrolling page area inside a settings window: the Owner Center's page or the guided
// setup's step.
inline ImGuiWindow* page_area(std::string_view window) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow != nullptr && std::string_view(w->ParentWindow->Name) == window &&
            (std::string_view(w->Name).find("##owner_page") != std::string_view::npos ||
             std::string_view(w->Name).find("##onboarding_step") != std::string_view::npos))
            return w;
    return nullptr;
}

// Runs `look` once for each screenful of the page area, from its top to its bottom; `frame`
// draws the window once.
template <class Frame, class Look>
void each_screenful(std::string_view window, Frame&& frame, Look&& look) {
    frame();
    frame();
    for (float y = 0;;) {
        look();
        ImGuiWindow* area = page_area(window);
        if (area == nullptr || y >= area->ScrollMax.y) break;
        y = std::min(y + std::max(area->Size.y * 0.8f, 40.0f), area->ScrollMax.y);
        area->ScrollTarget.y = y;
        area->ScrollTargetCenterRatio.y = 0;
        frame();
        frame();
    }
}

inline std::string describe(const PoorContrast& p) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at (%.0f, %.0f): text #%08X on #%08X, %.2f:1", p.list.c_str(), p.at.x, p.at.y,
                  p.text, p.fill, p.ratio);
    return text;
}

}  // namespace korvane::app::testing
