/*
 * Draws editors that write straight into the data passed in, frame by frame: two lists, a ZIP
 * field and a font path. A list is never resized while its rows are being drawn; removing and
 * adding wait until the loop is over. The ZIP row starts a lookup and leaves the pending flag, the
 * status text and the receiver in ConfigUi.
 */
#include "app/settings/advanced_editors.h"

#include <imgui.h>

#include <algorithm>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"

namespace korvane::app {

namespace {

// Rows are drawn from the list itself, so a Remove waits until the last row is drawn.
template <class T>
void remove_requested(std::vector<T>& list, std::optional<std::size_t> index) {
    // An empty index means no Remove was pressed this frame, and the range test keeps erase away
    // from end().
    if (index && *index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
}

}  // namespace

void edit_fixed_times(std::string_view heading, std::vector<std::string>& times) {
    kit::label(heading);
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The rows share the widget names "time" and "Remove", so the row number is what keeps
        // their ids apart.
        ImGui::PushID(static_cast<int>(i));
        kit::text_field("time", times[i], {.key = kit::key_at(times[i])});
        ImGui::SameLine();
        if (kit::button("Remove")) remove = i;
        ImGui::PopID();
    }
    remove_requested(times, remove);
    if (kit::button("Add time")) times.emplace_back("00:00");
    kit::spacer(6);
}

void edit_class_items(std::vector<config::ClassItem>& items) {
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        kit::label("Time:");
        ImGui::SameLine();
        kit::text_field("time", items[i], &config::ClassItem::time, {.width = 90});
        ImGui::SameLine();
        kit::label("Label:");
        ImGui::SameLine();
        kit::text_field("label", items[i], &config::ClassItem::label_he, {.width = 260});
        ImGui::SameLine();
        if (kit::button("Remove")) remove = i;
        ImGui::PopID();
    }
    remove_requested(items, remove);
    if (kit::button("Add class")) items.push_back({"00:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"});
}

void advanced_zip_row(ConfigUi& ui, const ZipLookupStarter& start) {
    kit::label("ZIP (US):");
    ImGui::SameLine();
    kit::text_field("zip", ui.working_config.location, &config::LocationConfig::zip_code);
    // IsItemActive asks about the last item submitted, so this test has to stay right behind the
    // ZIP field.
    if (ImGui::IsItemActive()) ui.location_fields_editing = true;
    ImGui::SameLine();
    // The toolkit still lets keyboard navigation press a disabled button; the kit's button does not.
    const bool clicked = kit::button("Lookup", !ui.zip_lookup_pending);
    if (!clicked) return;
    // The lookup gets the normalized code, while the typed text stays in the config as it is.
    auto zip = normalize_us_zip(ui.working_config.location.zip_code);
    if (!zip) {
        ui.zip_status = "Enter a 5-digit US ZIP (e.g. 11213)";
        return;
    }
    ui.zip_lookup_pending = true;
    // Keeps the name as it stood at the press, so a later edit to it can be told apart.
    ui.name_at_zip_request = ui.working_config.location.name;
    ui.zip_status = "Looking up ZIP...";
    // Dropping an older receiver first means its answer can never be read.
    ui.zip_lookup_rx.reset();
    ui.zip_lookup_rx = start(*zip);
}

void font_file_row(config::FontConfig& font, std::optional<PathRefusal>& refusal, const FilePicker& pick) {
    std::string& custom_path = font.custom_path;
    kit::label("Font file (.ttf/.otf):");
    ImGui::SameLine();
    kit::text_field("font_file", font, &config::FontConfig::custom_path);
    ImGui::SameLine();
    // The picker runs on the frame of the press; an empty answer leaves path and refusal alone.
    if (kit::button("Browse\u2026"))
        if (auto chosen = pick()) take_chosen_path(std::move(*chosen), custom_path, "font_file", refusal);
    show_path_refusal("font_file", refusal);
}

}  // namespace korvane::app
