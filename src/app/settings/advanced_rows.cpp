/*
 * Draws labelled setting rows directly with ImGui and builds the fixed-time, class, ZIP and font
 * editors from them. Values are edited in place, and the field helpers return whether the widget
 * changed them on this frame. A field may be given its config key, which is used to outline it
 * when that key is flagged. The label text usually doubles as the widget's id, so repeated rows
 * need an id scope around them.
 */
#include "app/settings/advanced_rows.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/settings/config_ui.h"
#include "app/settings/drag_types.h"
#include "app/settings/owner_widgets.h"
#include "app/settings/page_edits.h"

namespace korvane::app {
namespace rows {
namespace {

// Widget identities come from the fixed label text, never from what the owner typed.
std::string hidden_id(std::string_view label) {
    // ImGui does not display what follows ##, yet uses it for the id, so a label drawn separately
    // does not appear twice.
    return "##" + std::string(label);
}

}  // namespace

template <class T>
bool number_field(std::string_view label_text, T& value, const DragRange<T>& range, float width, std::string_view key) {
    // A stored value outside the range is corrected just by being drawn. The return value does not
    // report this, only what happens in the widget.
    value = clamped(value, range);
    ImGui::TextUnformatted(label_text.data(), label_text.data() + label_text.size());
    ImGui::SameLine();
    if (width > 0) ImGui::SetNextItemWidth(width);
    // Fine drags need as many decimals as one step of the pointer moves, or the shown value
    // would stand still while the stored one changes (0.0001 as a float is a hair below it, hence
    // the tolerance).
    char format[16] = "";
    if constexpr (std::is_floating_point_v<T>) {
        int decimals = 3;
        // A speed of 0.0005 has -log10 of about 3.3, so four decimals and the format "%.4f"; 0.1
        // needs one and is raised to three. A speed of zero has no logarithm and keeps three.
        // Integers leave the format empty and get ImGui's default for their type.
        if (range.speed > 0) decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(range.speed) - 1e-6)), 3, 9);
        std::snprintf(format, sizeof format, "%%.%df", decimals);
    }
    // A missing bound becomes a null pointer, which ImGui takes as no limit on that side.
    // AlwaysClamp, which also holds typed numbers to the range, is set only when both bounds
    // exist.
    const T* min = range.min ? &*range.min : nullptr;
    const T* max = range.max ? &*range.max : nullptr;
    bool changed = ImGui::DragScalar(hidden_id(label_text).c_str(), imgui_data_type<T>(), &value, range.speed, min, max,
                                     format[0] ? format : nullptr, min && max ? ImGuiSliderFlags_AlwaysClamp : 0);
    // Runs after the widget, when a typed number is already in value; zero stands in for a missing
    // lower bound. A correction made here counts as a change.
    if (settle_typed_negative(value, range.min.value_or(T{}))) changed = true;
    owner::outline_if_flagged(key);
    return changed;
}

// The template's body is in this source file, so a number type used elsewhere needs its line here
// or it will not link.
template bool number_field(std::string_view, std::int64_t&, const DragRange<std::int64_t>&, float, std::string_view);
template bool number_field(std::string_view, std::uint64_t&, const DragRange<std::uint64_t>&, float, std::string_view);
template bool number_field(std::string_view, std::uint32_t&, const DragRange<std::uint32_t>&, float, std::string_view);
template bool number_field(std::string_view, std::uint8_t&, const DragRange<std::uint8_t>&, float, std::string_view);
template bool number_field(std::string_view, float&, const DragRange<float>&, float, std::string_view);
template bool number_field(std::string_view, double&, const DragRange<double>&, float, std::string_view);

bool text_field(std::string_view id, std::string& text, float width, std::string_view key) {
    // A width of zero leaves the field at ImGui's current default width.
    if (width > 0) ImGui::SetNextItemWidth(width);
    const std::string label_id = hidden_id(id);
    // This goes around the input: made with the same id before it, finished with the edited text
    // after it. Keep both the order and the id.
    owner::ReadingOrderField order(label_id.c_str(), text);
    const bool changed = ImGui::InputText(label_id.c_str(), &text);
    owner::outline_if_flagged(key);
    order.finish(text);
    return changed;
}

bool text_row(std::string_view label_text, std::string& text, std::string_view key) {
    label(label_text);
    ImGui::SameLine();
    return text_field(label_text, text, 0, key);
}

bool text_box(std::string_view label_text, std::string& text, int lines) {
    label(label_text);
    // Padding counts twice, for top and bottom: four lines of 16 with a padding of 3 make 4*16 +
    // 2*3 = 70.
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(lines) + ImGui::GetStyle().FramePadding.y * 2;
    return ImGui::InputTextMultiline(hidden_id(label_text).c_str(), &text, {0, height});
}

bool check_row(std::string_view label_text, bool& value) {
    // The checkbox draws its own caption, so the label is passed without the hiding prefix and
    // serves as both caption and id.
    return ImGui::Checkbox(std::string(label_text).c_str(), &value);
}

void note(std::string_view text) {
    // Zero wraps at the right edge of the window's content. The push has to be matched by the pop,
    // or later text would wrap as well.
    ImGui::PushTextWrapPos(0.0f);
    label(text);
    ImGui::PopTextWrapPos();
}

void label(std::string_view text) {
    const std::string shown = owner::label_cut(text);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

void gap(float points) {
    ImGui::Dummy({0, points});
}

namespace detail {

// Gives an index only on the frame an entry is clicked, even if it was the current one already;
// otherwise the result is empty. An empty current matches no entry, so nothing is marked. EndCombo
// belongs inside the branch, as it may be called only when BeginCombo returned true.
std::optional<std::size_t> choice_index(std::string_view id, const std::string& face,
                                        std::span<const std::string_view> labels, std::optional<std::size_t> current) {
    std::optional<std::size_t> picked;
    if (ImGui::BeginCombo(hidden_id(id).c_str(), face.c_str())) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (ImGui::Selectable(std::string(labels[i]).c_str(), current == i)) picked = i;
            if (current == i) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return picked;
}

}  // namespace detail
}  // namespace rows

namespace {

// Rows are drawn from the list itself, so a Remove waits until the last row is drawn.
template <class T>
void remove_requested(std::vector<T>& list, std::optional<std::size_t> index) {
    if (index && *index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
}

}  // namespace

void edit_fixed_times(std::string_view heading, std::vector<std::string>& times, std::string_view key) {
    rows::label(heading);
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < times.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // Keys count from zero: with the key "times", the second row is "times[1]".
        rows::text_field("time", times[i], 0, std::string(key) + "[" + std::to_string(i) + "]");
        ImGui::SameLine();
        if (ImGui::Button("Remove")) remove = i;
        ImGui::PopID();
    }
    remove_requested(times, remove);
    // Added after the loop, so the new row first appears on the next frame.
    if (ImGui::Button("Add time")) times.emplace_back("00:00");
    rows::gap(6);
}

void edit_class_items(std::vector<config::ClassItem>& items) {
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        rows::label("Time:");
        ImGui::SameLine();
        // The key has to name the row's present position, so it is built anew on each frame and
        // follows the rows when one is removed.
        rows::text_field("time", items[i].time, 90, "classes.items[" + std::to_string(i) + "].time");
        ImGui::SameLine();
        rows::label("Label:");
        ImGui::SameLine();
        rows::text_field("label", items[i].label_he, 260);
        ImGui::SameLine();
        if (ImGui::Button("Remove")) remove = i;
        ImGui::PopID();
    }
    remove_requested(items, remove);
    if (ImGui::Button("Add class")) items.push_back({"00:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"});
}

void advanced_zip_row(ConfigUi& ui, const ZipLookupStarter& start) {
    rows::label("ZIP (US):");
    ImGui::SameLine();
    rows::text_field("zip", ui.working_config.location.zip_code);
    // Has to follow the field directly, before another widget becomes the last item.
    if (ImGui::IsItemActive()) ui.location_fields_editing = true;
    ImGui::SameLine();
    const bool pending = ui.zip_lookup_pending;
    ImGui::BeginDisabled(pending);
    // The toolkit still lets keyboard navigation press a disabled button.
    const bool clicked = ImGui::Button("Lookup") && !pending;
    // Closed before the early return below, so the disabled state cannot spill over to later
    // widgets.
    ImGui::EndDisabled();
    if (!clicked) return;
    auto zip = normalize_us_zip(ui.working_config.location.zip_code);
    if (!zip) {
        ui.zip_status = "Enter a 5-digit US ZIP (e.g. 11213)";
        // A refused code returns before any lookup state is touched, so the button stays usable.
        return;
    }
    ui.zip_lookup_pending = true;
    ui.zip_status = "Looking up ZIP...";
    // Dropping an older receiver first means its answer can never be read.
    ui.zip_lookup_rx.reset();
    ui.zip_lookup_rx = start(*zip);
}

void font_file_row(std::string& custom_path, std::optional<PathRefusal>& refusal, const FilePicker& pick) {
    rows::label("Font file (.ttf/.otf):");
    ImGui::SameLine();
    rows::text_field("font_file", custom_path);
    ImGui::SameLine();
    // Without a chosen file nothing is written.
    if (ImGui::Button("Browse\u2026"))
        if (auto chosen = pick()) take_chosen_path(std::move(*chosen), custom_path, "font_file", refusal);
    // Drawn on each frame, not just after Browse, so a stored refusal stays in view.
    show_path_refusal("font_file", refusal);
}

}  // namespace korvane::app
