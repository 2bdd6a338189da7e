#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/settings/owner_widgets.h"

// Small drawing helpers of the simple owner pages. Every text is drawn unformatted and every
// widget label is a fixed "##" identity, so configured text never reaches ImGui as a format or
// an identity.
namespace korvane::app::pages {

using owner::kDark;
using owner::kErrorRed;
using owner::kGold;
using owner::kLight;

using owner::colour;
using owner::framed;
using owner::FrameLook;
using owner::gap;

void label(std::string_view text);
void coloured_label(std::string_view text, std::uint32_t rgba);
// Strong text, light unless given a colour: the cards it sits on are dark, where the owner
// palette's dark strong colour would not show.
void strong_label(std::string_view text, std::optional<std::uint32_t> rgba = std::nullopt);
void small_label(std::string_view text);
void wrapped_label(std::string_view text);

// Continues the current row with an item `width` wide when it still fits, else starts a new one.
void same_line_if_fits(float width);
float button_width(std::string_view text);

// Widgets in the dark-text scope of the simple pages. `id` is the widget's identity.
bool dark_button(std::string_view text, bool enabled = true, ImVec2 size = {0, 0});
// `key`, when given, is the configuration key the field edits: it is outlined while flagged.
bool dark_input(std::string_view id, std::string& text, std::string_view hint, float width, std::string_view key = {});
bool dark_multiline(std::string_view id, std::string& text, ImVec2 size, std::string_view hint = {});

// Drag values pulled into [min, max] as they are shown; the pulled value is stored. True when
// the value changed. `drag_value` takes the colours of the area it is drawn in.
template <typename T>
bool drag_value(std::string_view id, T& value, T min, T max, float speed, const char* format,
                std::string_view key = {});
template <typename T>
bool dark_drag(std::string_view id, T& value, T min, T max, float speed, const char* format, std::string_view key = {});
bool dark_drag_free(std::string_view id, double& value, float speed, const char* format, std::string_view key = {});

// One choice of a drop-down: the value and its label.
template <typename E>
struct Choice {
    E value;
    std::string_view label;
};
// A drop-down whose closed text is the current value's label; choosing one stores it.
template <typename E>
bool choice_combo(const char* id, E& value, std::span<const Choice<E>> choices, float width = 0) {
    std::string_view current;
    for (const Choice<E>& c : choices)
        if (c.value == value) current = c.label;
    const std::string preview(current);
    if (width > 0) ImGui::SetNextItemWidth(width);
    bool changed = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        for (const Choice<E>& c : choices) {
            const std::string text(c.label);
            if (ImGui::Selectable(text.c_str(), c.value == value) && c.value != value) {
                value = c.value;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// A button of the guided setup's bar: its own label colour, fill and outline (0: none).
struct BarButton {
    std::uint32_t label = kLight;
    std::uint32_t fill = 0x3D3229FF;
    std::uint32_t outline = 0;
    ImVec2 min_size{0, 0};
    bool strong = false;
};
bool styled_button(std::string_view text, const BarButton& look, bool enabled = true);

}  // namespace korvane::app::pages
