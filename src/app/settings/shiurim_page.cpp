/*
 * Draws the list of recurring classes as cards in display order, each with a time, a Hebrew title
 * and buttons to move or remove it. The fields write into the working copy at once, while a move
 * or removal is noted and applied after all cards are drawn. New entries are appended last,
 * already filled in.
 */
#include <imgui.h>

#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {

config::ClassItem new_class_item() {
    return {"19:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"};
}

void ConfigUi::show_owner_shiurim() {
    using namespace kit;
    // Lets the fields tell one list entry from another by where it lies, so it must outlive the
    // loop.
    const EditedDocument document(working_config);
    owner_page_heading("Shiurim",
                       "Add the recurring classes shown in the Shiurim panel and arrange them in display order.");
    std::vector<config::ClassItem>& items = working_config.classes.items;
    ListAction action;
    for (std::size_t i = 0; i < items.size(); ++i) {
        config::ClassItem& item = items[i];
        ImGui::PushID("owner_shiur");
        ImGui::PushID(static_cast<int>(i));
        section_card("Shiur " + std::to_string(i + 1), [&] {
            ImGui::AlignTextToFramePadding();
            label("Time");
            same_line_if_fits(190);
            clock_time("time", item.time, key_of(item, &config::ClassItem::time));
            same_line_if_fits(1);
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            same_line_if_fits(ImGui::CalcTextSize("Hebrew title").x);
            label("Hebrew title");
            same_line_if_fits(240);
            text_field("label_he", item, &config::ClassItem::label_he,
                       {.width = 240,
                        .hint = "\u05DC\u05D3\u05D5\u05D2\u05DE\u05D4: \u05D7\u05E1\u05D9\u05D3\u05D5\u05EA",
                        .dark = true});

            // Disabled on the first card, where `i - 1` would wrap round.
            if (dark_button("Move up", i > 0)) action.swap = {i, i - 1};
            ImGui::SameLine();
            // With three entries the last card has 2 + 1 < 3, which is false, so the swap never
            // reaches past the end.
            if (dark_button("Move down", i + 1 < items.size())) action.swap = {i, i + 1};
            ImGui::SameLine();
            if (dark_button("Remove")) action.remove = i;
        });
        ImGui::PopID();
        ImGui::PopID();
    }
    // Waits until here because `item` refers into the list and the cards are numbered by position.
    apply_list_action(items, action);
    if (dark_button("+ Add shiur")) items.push_back(new_class_item());
}

}  // namespace korvane::app
