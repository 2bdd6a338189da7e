/*
 * Draws the owner's page for weekly names, ticker text and fallback panels, anew in each frame,
 * with edits going straight into the working configuration. A names entry is one string with a
 * line feed between its rows. The box editor splits it, lets the fields change the pieces and
 * joins them again within the same frame, so no row list is kept between frames. The list of
 * entries must be brought to two before the boxes are drawn, as they are reached by index.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"
#include "core/lines.h"

namespace korvane::app {

namespace {

// One mispalelim box: one text field per line of its entry.
void box_editor(std::string_view title, std::string& entry, float width) {
    using namespace kit;
    // All rows share the key of the whole entry: they are pieces in a local list, with no place of
    // their own in the configuration.
    const std::string key = key_at(entry);
    strong_label(title, kLight);
    std::vector<std::string> rows = split_rows(entry);
    ListAction action;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        // Fields and buttons carry the same labels in each row, so the row number is what tells
        // them apart for ImGui.
        ImGui::PushID(static_cast<int>(j));
        // 32 pixels are left for the remove button: a width of 400 gives a field of 368. The field
        // never goes below 120.
        text_field("row", rows[j],
                   {.width = std::max(width - 32, 120.0f), .hint = "Name or notice", .key = key, .dark = true});
        ImGui::SameLine();
        // Only noted here and applied after the loop, as a removal now would shift the rows still
        // to be drawn.
        if (small_button("x")) action.remove = j;
        hover_tip("Remove row");
        ImGui::PopID();
    }
    apply_list_action(rows, action);
    if (dark_button("+ Add row")) rows.emplace_back();
    // Runs in each frame, edited or not, so splitting and joining must undo each other exactly;
    // otherwise merely showing the page would change the entry.
    entry = join_rows(rows);
}

}  // namespace

std::vector<std::string> split_rows(std::string_view entry) {
    std::vector<std::string> rows;
    // A final line feed starts one more, empty row. Without that, a row just added with the button
    // would be gone in the next frame.
    for (std::string_view row : lines_of(entry, LineBreak::lf, LastBreak::starts_line)) rows.emplace_back(row);
    return rows;
}

std::string join_rows(const std::vector<std::string>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Breaks go between rows only: "a" and an empty row give "a\n", while no rows and one
        // empty row both give an empty string.
        if (i > 0) out += '\n';
        out += rows[i];
    }
    return out;
}

bool hold_two_entries(std::vector<std::string>& entries) {
    if (entries.size() == 2) return false;
    // Entries past the second are dropped and absent ones become empty strings; the result tells
    // the caller whether the document changed.
    entries.resize(2);
    return true;
}

void manual_content_editor(std::string_view label, config::ContentConfig& content,
                           std::string config::ContentConfig::*member) {
    using namespace kit;
    std::string& text = content.*member;
    const std::string key = key_of(content, member);
    gap(8);
    strong_label(label, kDark);
    // Four lines of text plus the padding above and below: a line height of 16 and a padding of 3
    // give 70.
    const float rows = 4 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    text_box(label, text, ImVec2(ImGui::GetContentRegionAvail().x, rows), {.key = key, .dark = true});
}

void ConfigUi::show_owner_weekly_content() {
    using namespace kit;
    using config::ContentConfig;
    const EditedDocument document(working_config);
    owner_page_heading("Weekly names and notices",
                       "This is the content owners are most likely to update during the week.");
    config::ContentConfig& content = working_config.content;
    if (hold_two_entries(content.mispalelim_he)) mark_edit();

    section_card("Mispallelim / yahrzeits", [&] {
        wrapped_label("Enter one person or notice per row. The two groups match the two board boxes.");
        const auto box = [&](const char* identity, std::string_view title, std::size_t n, float width) {
            ImGui::PushID(identity);
            // The group makes the whole box one item, so that SameLine can put the second box
            // beside it.
            ImGui::BeginGroup();
            box_editor(title, content.mispalelim_he[n], width);
            ImGui::EndGroup();
            ImGui::PopID();
        };
        const float w = ImGui::GetContentRegionAvail().x;
        if (w < 640) {
            box("weekly_names_left", "First box", 0, w);
            box("weekly_names_right", "Second box", 1, w);
        } else {
            // Two equal columns; groups keep the boxes' identities as they are when stacked.
            const float spacing = ImGui::GetStyle().ItemSpacing.x;
            // With 808 available and a spacing of 8, each column is 400 wide.
            const float column = (w - spacing) / 2;
            const float left = ImGui::GetCursorScreenPos().x;
            box("weekly_names_left", "First box", 0, column);
            ImGui::SameLine();
            // The second column starts at its computed place, not where the first group happens to
            // end, since a group is as wide as its contents.
            ImGui::SetCursorScreenPos(ImVec2(left + column + spacing, ImGui::GetCursorScreenPos().y));
            box("weekly_names_right", "Second box", 1, column);
        }
    });

    section_card("Ticker and bottom notice", [&] {
        label("Scrolling ticker text");
        const float two_rows = 2 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
        text_box("ticker_text", working_config.ticker_text, ImVec2(ImGui::CalcItemWidth(), two_rows),
                 {.hint = "Announcement or community message",
                  .key = key_of(working_config, &config::AppConfig::ticker_text),
                  .dark = true});
        gap(6);
        label("Extra note on the bottom status line");
        text_field("bottom_status", content, &ContentConfig::bottom_status_he,
                   {.width = ImGui::GetContentRegionAvail().x, .dark = true});
        small_label("Seasonal prayer text is generated automatically; use this only for an additional note.");
    });

    if (header_section("Manual fallback content", false)) {
        DarkTextScope dark;  // on the window's own light fill
        wrapped_label(
            "Normally these panels are populated by the offline daily dataset. Text entered here is used only when "
            "daily data is unavailable.");
        manual_content_editor("Daily learning (Hebrew)", content, &ContentConfig::shiurei_limud_he);
        manual_content_editor("Jewish History (Hebrew)", content, &ContentConfig::jewish_history_he);
        manual_content_editor("Hayom Yom (Hebrew)", content, &ContentConfig::hayom_yom_he);
        manual_content_editor("Hayom Yom (English)", content, &ContentConfig::hayom_yom_en);
    }
}

}  // namespace korvane::app
