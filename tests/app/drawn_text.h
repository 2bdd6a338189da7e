#pragma once

// Reads back the letters a frame drew: every textured quad of the font atlas is named by the
// character whose glyph it shows, so a test sees the order in which letters stand on screen, not
// the text a widget was given.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app::testing {

struct DrawnLetter {
    char32_t c = 0;
    float left = 0;
    float line_top = 0;  // the top of the line the glyph stands on, whatever the glyph's own height
};

// The visible letters drawn in the windows whose names start with `window` (their child areas
// included), as far as each one is inside its clip rectangle.
inline std::vector<DrawnLetter> drawn_letters(const ImDrawData& data, std::string_view window) {
    struct Glyph {
        char32_t c;
        float y0, y1;
    };
    std::map<std::pair<float, float>, Glyph> by_uv;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) by_uv.emplace(std::pair{g.U0, g.V0}, Glyph{g.Codepoint, g.Y0, g.Y1});
    std::vector<DrawnLetter> out;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        if (list->_OwnerName == nullptr || !std::string_view(list->_OwnerName).starts_with(window)) continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
            // A glyph is two triangles a b c, a c d with a at its top left.
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 3) {
                const ImDrawVert &a = v[idx[i]], &c = v[idx[i + 2]];
                if (idx[i + 3] != idx[i] || idx[i + 4] != idx[i + 2]) continue;
                const auto found = by_uv.find({a.uv.x, a.uv.y});
                if (found == by_uv.end() || ((a.col >> IM_COL32_A_SHIFT) & 0xFF) == 0) continue;
                i += 3;
                const ImVec2 centre((a.pos.x + c.pos.x) / 2, (a.pos.y + c.pos.y) / 2);
                if (centre.x < cmd.ClipRect.x || centre.x > cmd.ClipRect.z || centre.y < cmd.ClipRect.y ||
                    centre.y > cmd.ClipRect.w)
                    continue;
                const Glyph& g = found->second;
                const float scale = g.y1 > g.y0 ? (c.pos.y - a.pos.y) / (g.y1 - g.y0) : 1.0f;
                out.push_back({g.c, a.pos.x, a.pos.y - g.y0 * scale});
            }
        }
    }
    return out;
}

// The letters whose middle lies in [min, max], one UTF-8 text per line from top to bottom, each
// read from left to right. Blanks draw nothing, so they are not in it.
inline std::vector<std::string> drawn_rows(const std::vector<DrawnLetter>& letters, ImVec2 min, ImVec2 max) {
    std::vector<DrawnLetter> inside;
    for (const DrawnLetter& l : letters)
        if (l.left >= min.x - 1 && l.left <= max.x && l.line_top >= min.y - 4 && l.line_top <= max.y)
            inside.push_back(l);
    std::ranges::sort(inside, [](const DrawnLetter& a, const DrawnLetter& b) {
        if (std::fabs(a.line_top - b.line_top) > 2) return a.line_top < b.line_top;
        return a.left < b.left;
    });
    std::vector<std::string> rows;
    float top = -1e9f;
    for (const DrawnLetter& l : inside) {
        if (rows.empty() || std::fabs(l.line_top - top) > 2) {
            rows.emplace_back();
            top = l.line_top;
        }
        append_utf8(rows.back(), l.c);
    }
    return rows;
}

// `text` without its blanks, as `drawn_rows` gives it.
inline std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') out += c;
    return out;
}

}  // namespace korvane::app::testing
