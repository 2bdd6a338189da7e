#include <algorithm>

#include "app/settings/kit.h"
#include "app/settings/kit_internal.h"
#include "ui/toolkit/imgui_compat.h"

// The kit's buttons: the toolkit's own in the kit's colours, and the drawn ones (tabs, Home
// cards, the bottom bar) whose labels may span lines.

namespace korvane::app::kit {

using namespace detail;

namespace {

ImVec2 shown_button_size(const Shown& label, const ButtonLook& look) {
    const ImVec2 text = shown_size(label, look.label);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    return ImVec2(std::max(text.x + 2 * padding.x, look.min_size.x), std::max(text.y + 2 * padding.y, look.min_size.y));
}

// A drawn button over a label already in display order, reported as `name`.
bool shown_button(std::string_view id, const Shown& label, std::string_view name, const ButtonLook& look,
                  bool enabled) {
    const ImVec2 size = shown_button_size(label, look);
    if (!enabled) ImGui::BeginDisabled();
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(colour(look.fill)));
    if (look.outline != 0) draw->AddRect(min, max, ImGui::GetColorU32(colour(look.outline)), 0, 0, look.outline_width);
    const ImVec2 text = shown_size(label, look.label);
    const float x = look.left_aligned ? min.x + ImGui::GetStyle().FramePadding.x : (min.x + max.x - text.x) / 2;
    draw_shown_at(ImVec2(x, (min.y + max.y - text.y) / 2), label, look.label);
    // Painted by hand, so the keyboard's focus is drawn here as the toolkit draws it on its own.
    ImGui::RenderNavHighlight(ImRect(min, max), ImGui::GetItemID());
    if (!enabled) ImGui::EndDisabled();
    report_seen(name, WidgetKind::button);
    return noted_press(clicked && enabled);
}

}  // namespace

ImVec2 button_size(std::string_view label, const ButtonLook& look) {
    return shown_button_size(shown_text(label, look.label), look);
}

bool drawn_button(std::string_view id, std::string_view label, const ButtonLook& look, bool enabled) {
    return shown_button(id, shown_text(label, look.label), label, look, enabled);
}

bool action_card(std::string_view title, std::string_view subtitle) {
    const ButtonLook look{
        .label = {.size = 15, .colour = kLight},
        .fill = kDark,
        .outline = kOutlineGrey,
        .min_size = {std::max(ImGui::GetContentRegionAvail().x - 4, 240.0f), 50},
        .left_aligned = true,
    };
    std::string name(title);
    name += '\n';
    name += subtitle;
    name += "    >";
    // Title and subtitle are each put in display order; the mark stays at the right of the row.
    Shown label{display_text(label_cut(title)) + '\n' + display_text(label_cut(subtitle)) + "    >"};
    return shown_button(title, label, name, look, true);
}

float button_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

bool button(std::string_view text, bool enabled, ImVec2 size) {
    if (!enabled) ImGui::BeginDisabled();
    const std::string id = widget_label(text);  // fixed button texts only: never configured text
    const bool clicked = ImGui::Button(id.c_str(), size);
    if (!enabled) ImGui::EndDisabled();
    report_seen(text, WidgetKind::button);
    return noted_press(clicked && enabled);
}

bool dark_button(std::string_view text, bool enabled, ImVec2 size) {
    DarkTextScope dark;
    return button(text, enabled, size);
}

bool small_button(std::string_view text) {
    DarkTextScope dark;
    const std::string id = widget_label(text);  // fixed button texts only
    const bool clicked = ImGui::SmallButton(id.c_str());
    report_seen(text, WidgetKind::button);
    return noted_press(clicked);
}

bool coloured_button(std::string_view text, const ButtonColours& look, bool enabled) {
    ImFont* bold = look.strong ? bold_font() : nullptr;
    if (bold != nullptr) ImGui::PushFont(bold);
    // Light labels sit on dark fills in every state, dark ones on gold and light fills.
    const bool light_label = look.label == kLight;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(look.label));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(look.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(light_label ? kDarkHovered : kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(light_label ? kDarkPressed : kGold));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(look.outline));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.outline != 0 ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    const std::string shown = widget_label(text);  // fixed button texts only
    const ImVec2 fit = ImGui::CalcTextSize(shown.c_str(), nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(fit.x + 2 * pad.x, look.min_size.x), std::max(fit.y + 2 * pad.y, look.min_size.y));
    const bool clicked = button(text, enabled, size);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    if (bold != nullptr) ImGui::PopFont();
    return clicked;
}

void hover_tip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    DarkTextScope dark;
    tooltip(text);
}

}  // namespace korvane::app::kit
