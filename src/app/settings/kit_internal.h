#pragma once

// What the kit's widget files share: the bound state, the texts as drawn, and the marks of edits
// and presses. For the kit's own files only.

#include <imgui.h>

#include <string>
#include <string_view>

#include "app/settings/kit.h"
#include "app/settings/kit_state.h"

namespace korvane::app::kit::detail {

// The state bound to the current toolkit context. Drawing a kit widget with none bound is a fault
// of the program: it stops with a message.
KitState& state();

// ImGui wants a NUL-terminated identity; identities here are short fixed texts.
std::string hidden_id(std::string_view id);
void unformatted(std::string_view text);
ImFont* bold_font();

// Dark text for the widgets of the simple pages' light fills, else the colours as they are.
class MaybeDark {
public:
    explicit MaybeDark(bool dark) : dark_(dark) {
        if (dark_) ImGui::PushStyleColor(ImGuiCol_Text, colour(kDark));
    }
    ~MaybeDark() {
        if (dark_) ImGui::PopStyleColor();
    }
    MaybeDark(const MaybeDark&) = delete;
    MaybeDark& operator=(const MaybeDark&) = delete;

private:
    bool dark_;
};

ImFont* font_for(const TextLook& look);
float size_of(const TextLook& look);

// A text as the kit hands it to the toolkit: in display order, with the width the toolkit is to
// wrap it at (a text holding Hebrew is wrapped already).
struct Shown {
    std::string text;
    float wrap = 0;
};
Shown shown_text(std::string_view whole, const TextLook& look);
ImVec2 shown_size(const Shown& shown, const TextLook& look);
void draw_shown_at(ImVec2 pos, const Shown& shown, const TextLook& look);

// A widget label that is also its identity: Hebrew is shown in display order under the identity
// of the text as given.
std::string widget_label(std::string_view text);

// Tells the observer of a rectangle that is no toolkit item.
void report_drawn(std::string_view name, ImVec2 min, ImVec2 max);

// Marks this frame's edit or press when there was one; gives back what it was told.
bool noted_edit(bool changed);
bool noted_press(bool clicked);

}  // namespace korvane::app::kit::detail
