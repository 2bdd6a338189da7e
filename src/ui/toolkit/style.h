#pragma once

#include <optional>

#include <imgui.h>

namespace korvane::ui {

enum class Theme { dark, light };
// Which style the toolkit draws with: a fixed one, or the system's choice.
enum class ThemePreference { dark, light, system };

// ImGui keeps one style; the toolkit keeps one per theme and draws with the one of the theme in use.
struct StyleSlots {
    ImGuiStyle dark;
    ImGuiStyle light;
    ThemePreference preference = ThemePreference::system;
    std::optional<Theme> system_theme;  // none until the system reports one
    Theme fallback = Theme::dark;

    StyleSlots();
    Theme active() const;
    ImGuiStyle& slot(Theme t) { return t == Theme::dark ? dark : light; }
};

// Stores `style` in the slot of the theme in use and makes it ImGui's current style; the other
// slot is left as it was.
void hand_over_style(StyleSlots& slots, const ImGuiStyle& style);

}  // namespace korvane::ui
