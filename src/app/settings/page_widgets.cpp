/*
 * Wraps ImGui's text, button, input and drag calls for the owner pages, with the colours and fonts
 * they need set around each call and restored before it returns. The text helpers all end in
 * label, which does the cutting and drawing. Fields edit the caller's value in place and report a
 * change in the same frame. Where a field has a configuration key, its outline is drawn straight
 * after the widget, because that step works on the last item drawn.
 */
#include "app/settings/page_widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>

#include "app/settings/drag_types.h"
#include "app/settings/owner_look.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app::pages {

namespace {

// Together with end_of this gives ImGui a pointer range, since a string_view need not end in a
// NUL.
const char* begin_of(std::string_view text) {
    return text.data();
}
const char* end_of(std::string_view text) {
    return text.data() + text.size();
}

// ImGui wants a NUL-terminated identity; labels here are short fixed texts.
std::string hidden_label(std::string_view id) {
    // ImGui shows nothing from "##" on but still hashes it, so "zip" becomes the invisible
    // identity "##zip". Two fields with the same id in one identity scope would clash.
    std::string out = "##";
    out += id;
    return out;
}

}  // namespace

void label(std::string_view text) {
    // The cut copy is kept in a local because the draw call reads it through raw pointers.
    const std::string shown = owner::label_cut(text);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

void coloured_label(std::string_view text, std::uint32_t rgba) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(rgba));
    label(text);
    ImGui::PopStyleColor();
}

void strong_label(std::string_view text, std::optional<std::uint32_t> rgba) {
    // The font may be null; the text is then drawn in the current font, and the pop is skipped
    // along with the push.
    ImFont* bold = ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::bold, ImGui::GetFontSize()});
    if (bold != nullptr) ImGui::PushFont(bold);
    coloured_label(text, rgba.value_or(kLight));
    if (bold != nullptr) ImGui::PopFont();
}

void small_label(std::string_view text) {
    // Two points below the current size but never under 8: 16 gives 14, and 9 gives 8.
    const float size = std::max(ImGui::GetFontSize() - 2.0f, 8.0f);
    ImFont* small = ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::proportional, size});
    if (small != nullptr) ImGui::PushFont(small);
    // A wrap position of 0 wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0);
    label(text);
    ImGui::PopTextWrapPos();
    if (small != nullptr) ImGui::PopFont();
}

void wrapped_label(std::string_view text) {
    ImGui::PushTextWrapPos(0);
    label(text);
    ImGui::PopTextWrapPos();
}

// Call it after one item and just before the next, since it reads the last item's rectangle. If
// that item ends at 200 with a spacing of 8, a width of 90 reaches 298 and stays on the row when
// the edge is at 300. Otherwise nothing is done, as ImGui has already moved to a new line.
void same_line_if_fits(float width) {
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    if (x + width <= right) ImGui::SameLine();
}

float button_width(std::string_view text) {
    // The true flag leaves out text after "##", as the button itself does, so the width agrees
    // with what is drawn.
    return ImGui::CalcTextSize(begin_of(text), end_of(text), true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

bool dark_button(std::string_view text, bool enabled, ImVec2 size) {
    DarkTextScope dark;
    if (!enabled) ImGui::BeginDisabled();
    const std::string id(text);  // fixed button texts only: never configured text
    const bool clicked = ImGui::Button(id.c_str(), size);
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

bool dark_input(std::string_view id, std::string& text, std::string_view hint, float width, std::string_view key) {
    DarkTextScope dark;
    if (width > 0) ImGui::SetNextItemWidth(width);
    const std::string hint_text(hint);
    const std::string label = hidden_label(id);
    // Created before the widget and finished after it. The outline comes before finish, which may
    // draw a preview line and so change which item is the last one.
    owner::ReadingOrderField order(label.c_str(), text);
    const bool changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &text);
    owner::outline_if_flagged(key);
    order.finish(text);
    return changed;
}

bool dark_multiline(std::string_view id, std::string& text, ImVec2 size, std::string_view hint) {
    DarkTextScope dark;
    // ImGui 1.86 has no hint on multi-line fields; the hint is drawn over an empty one.
    const bool changed = ImGui::InputTextMultiline(hidden_label(id).c_str(), &text, size);
    // The hint disappears as soon as the field is active, even before anything is typed. It goes
    // straight to the draw list, so it takes no layout space.
    if (text.empty() && !hint.empty() && !ImGui::IsItemActive()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), begin_of(hint), end_of(hint));
    }
    return changed;
}

template <typename T>
bool drag_value(std::string_view id, T& value, T min, T max, float speed, const char* format, std::string_view key) {
    // Taken before the clamp, so pulling in a stored value counts as a change: 200 with a maximum
    // of 120 becomes 120 and returns true without any input. min must not exceed max, as
    // std::clamp requires.
    const T before = value;
    value = std::clamp(value, min, max);
    ImGui::DragScalar(hidden_label(id).c_str(), imgui_data_type<T>(), &value, speed, &min, &max, format,
                      ImGuiSliderFlags_AlwaysClamp);
    // Runs before the comparison below, so its effect on the value is part of the result.
    settle_typed_negative(value, min);
    owner::outline_if_flagged(key);
    return value != before;
}

template <typename T>
bool dark_drag(std::string_view id, T& value, T min, T max, float speed, const char* format, std::string_view key) {
    DarkTextScope dark;
    return drag_value(id, value, min, max, speed, format, key);
}

bool dark_drag_free(std::string_view id, double& value, float speed, const char* format, std::string_view key) {
    DarkTextScope dark;
    // Null bounds leave the value unlimited, and nothing is clamped, so ImGui's own result is
    // enough to tell a change.
    const bool changed =
        ImGui::DragScalar(hidden_label(id).c_str(), ImGuiDataType_Double, &value, speed, nullptr, nullptr, format);
    owner::outline_if_flagged(key);
    return changed;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here; a further type needs its own line.
#define KORVANE_DRAG_TYPES(T)                                                                      \
    template bool drag_value<T>(std::string_view, T&, T, T, float, const char*, std::string_view); \
    template bool dark_drag<T>(std::string_view, T&, T, T, float, const char*, std::string_view);
KORVANE_DRAG_TYPES(std::int64_t)
KORVANE_DRAG_TYPES(std::uint64_t)
KORVANE_DRAG_TYPES(std::uint32_t)
KORVANE_DRAG_TYPES(std::int32_t)
#undef KORVANE_DRAG_TYPES

bool styled_button(std::string_view text, const BarButton& look, bool enabled) {
    // Pushed before the label is measured, so that the size below fits the bold glyphs.
    ImFont* bold =
        look.strong ? ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::bold, ImGui::GetFontSize()}) : nullptr;
    if (bold != nullptr) ImGui::PushFont(bold);
    // Light labels sit on dark fills in every state, dark ones on gold and light fills.
    const bool light_label = look.label == kLight;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(look.label));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(look.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(light_label ? owner::kDarkHovered : owner::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(light_label ? owner::kDarkPressed : kGold));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(look.outline));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.outline != 0 ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    if (!enabled) ImGui::BeginDisabled();
    const std::string id(text);  // fixed button texts only
    const ImVec2 fit = ImGui::CalcTextSize(id.c_str(), nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Each axis takes the larger of the padded label and the minimum. A label of 80 by 16 with
    // padding 8 and 4 needs 96 by 24, so a minimum of 120 by 0 gives 120 by 24.
    const ImVec2 size(std::max(fit.x + 2 * pad.x, look.min_size.x), std::max(fit.y + 2 * pad.y, look.min_size.y));
    const bool clicked = ImGui::Button(id.c_str(), size);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    if (bold != nullptr) ImGui::PopFont();
    return clicked && enabled;
}

}  // namespace korvane::app::pages
