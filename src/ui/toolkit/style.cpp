/*
 * Chooses between two stored ImGui styles by preference and system theme, and writes a handed-over
 * style to the chosen slot.
 */
#include "ui/toolkit/style.h"

namespace korvane::ui {

StyleSlots::StyleSlots() {
    ImGui::StyleColorsDark(&dark);
    ImGui::StyleColorsLight(&light);
}

Theme StyleSlots::active() const {
    switch (preference) {
        case ThemePreference::dark: return Theme::dark;
        case ThemePreference::light: return Theme::light;
        case ThemePreference::system: return system_theme.value_or(fallback);
    }
    return fallback;
}

void hand_over_style(StyleSlots& slots, const ImGuiStyle& style) {
    ImGuiStyle& target = slots.slot(slots.active());
    target = style;
    // This is a copy: later edits to ImGui's style don't reach the slot.
    ImGui::GetStyle() = target;
}

}  // namespace korvane::ui
