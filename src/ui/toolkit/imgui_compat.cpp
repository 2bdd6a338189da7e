/*
 * Reaches into ImGui's internal structures for what its public calls don't offer: trading the
 * contents of two font atlases, reading the text typed into a number widget, and adjusting the
 * current window's layout. The layout functions act on whichever window is current, so
 * narrow_work_right and restore_work_right must be called with the same one.
 */
#include "ui/toolkit/imgui_compat.h"

#include <algorithm>
#include <utility>

namespace korvane::ui::compat {

// Both atlas objects keep their addresses and only their contents move, so a pointer held to
// either atlas stays valid.
void trade_atlases(ImFontAtlas& a, ImFontAtlas& b) {
    std::swap(a.Flags, b.Flags);
    std::swap(a.TexID, b.TexID);
    std::swap(a.TexDesiredWidth, b.TexDesiredWidth);
    std::swap(a.TexGlyphPadding, b.TexGlyphPadding);
    std::swap(a.TexReady, b.TexReady);
    std::swap(a.TexPixelsUseColors, b.TexPixelsUseColors);
    std::swap(a.TexPixelsAlpha8, b.TexPixelsAlpha8);
    std::swap(a.TexPixelsRGBA32, b.TexPixelsRGBA32);
    std::swap(a.TexWidth, b.TexWidth);
    std::swap(a.TexHeight, b.TexHeight);
    std::swap(a.TexUvScale, b.TexUvScale);
    std::swap(a.TexUvWhitePixel, b.TexUvWhitePixel);
    a.Fonts.swap(b.Fonts);
    a.CustomRects.swap(b.CustomRects);
    a.ConfigData.swap(b.ConfigData);  // the fonts point into its buffer, which moves with it
    std::swap(a.TexUvLines, b.TexUvLines);
    std::swap(a.FontBuilderIO, b.FontBuilderIO);
    std::swap(a.FontBuilderFlags, b.FontBuilderFlags);
    std::swap(a.PackIdMouseCursors, b.PackIdMouseCursors);
    std::swap(a.PackIdLines, b.PackIdLines);
    // Each font still points back to the atlas it came from, so both lists need correcting.
    for (ImFont* f : a.Fonts) f->ContainerAtlas = &a;
    for (ImFont* f : b.Fonts) f->ContainerAtlas = &b;
}

std::optional<TypedNumber> typed_into_last_item() {
    const ImGuiID id = ImGui::GetItemID();
    // The frame in which editing ends counts too, so the final text can still be read then.
    if (id == 0 || !(ImGui::TempInputIsActive(id) || ImGui::IsItemDeactivated())) return std::nullopt;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr) return std::nullopt;
    TypedNumber typed;
    for (int i = 0; i < state->CurLenW && i < state->TextW.Size; ++i)
        typed.text.push_back(static_cast<char>(state->TextW[i] & 0x7F));
    // The buffer's size includes the closing zero: size 6 gives five characters, and an empty
    // buffer gives none rather than -1.
    typed.initial.assign(state->InitialTextA.Data,
                         state->InitialTextA.Data + std::max(state->InitialTextA.Size - 1, 0));
    return typed;
}

void lengthen_last_line(float by) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += by;
    // SameLine takes its line height from here, so an item added to the line sees the added
    // height.
    window->DC.PrevLineSize.y += by;
    // The cursor already stands one item spacing below the line: moved from 100 to 106 with a
    // spacing of 4, the content reaches at least 102.
    window->DC.CursorMaxPos.y =
        std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

WorkRight narrow_work_right(float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const WorkRight saved{window->WorkRect.Max.x, window->ContentRegionRect.Max.x};
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x = right;
    return saved;
}

void restore_work_right(const WorkRight& saved) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = saved.work;
    window->ContentRegionRect.Max.x = saved.content;
}

}  // namespace korvane::ui::compat
