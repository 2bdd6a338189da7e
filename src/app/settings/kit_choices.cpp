/*
 * Draws one drop-down over a list of strings and returns the index picked in this frame, or
 * nothing. The current choice is only read, so storing a pick is left to the caller. A closed list
 * reports its id and face and returns early; an open one reports its entries and marks the edit if
 * one was picked.
 */
#include "app/settings/kit.h"
#include "app/settings/kit_internal.h"

// The kit's drop-downs.

namespace korvane::app::kit {

using namespace detail;

std::optional<std::size_t> choose_index(std::string_view id, std::string_view face,
                                        std::span<const std::string> entries, std::optional<std::size_t> current,
                                        const ChoiceLook& look) {
    MaybeDark dark(look.dark);
    std::optional<std::size_t> picked;
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    const std::string face_text(face);
    const bool open = ImGui::BeginCombo(hidden_id(id).c_str(), display_text(face_text).c_str(),
                                        look.tall_list ? ImGuiComboFlags_HeightLargest : 0);
    if (!open) {
        report_seen(id, WidgetKind::choice, look.key);
        report_seen("face: " + face_text);
        outline_if_flagged(look.key);
        return picked;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool selected = current == i;
        if (look.fixed_entries) {
            if (ImGui::Selectable(widget_label(entries[i]).c_str(), selected)) picked = i;
            report_seen(entries[i], WidgetKind::entry, look.key);
        } else {
            // The index is the identity here, so equal or empty entries stay separate rows. The
            // text is then drawn over the unnamed row, from the x saved before it.
            ImGui::PushID(static_cast<int>(i));
            const float x = ImGui::GetCursorPosX();
            if (ImGui::Selectable("##entry", selected)) picked = i;
            report_seen(entries[i], WidgetKind::entry, look.key);
            ImGui::SameLine(x);
            unformatted(display_text(entries[i]));
            ImGui::PopID();
        }
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    noted_edit(picked.has_value());
    return picked;
}

}  // namespace korvane::app::kit
