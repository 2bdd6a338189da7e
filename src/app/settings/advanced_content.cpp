// The Advanced sections that say where the board's texts come from: the manual panel texts,
// the per-day override folder, the offline datasets and the weather forecast.

#include <imgui.h>

#include <cstdint>

#include "app/settings/advanced_rows.h"
#include "app/settings/config_ui.h"

namespace korvane::app {

void ConfigUi::show_advanced_content() {
    auto& content = working_config.content;
    rows::note("Bottom status is auto-generated. Use this field for extra notes.");
    rows::text_row("Bottom extra:", content.bottom_status_he);
    rows::gap(6);

    rows::note("Mitpalelim (Yahrzeits): edited weekly; shown in two columns.");
    // The board shows two columns and ignores the rest, so the list is kept at exactly two.
    content.mispalelim_he.resize(2);
    if (ImGui::BeginTable("mispalelim", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();
        static constexpr const char* columns[] = {"Left column", "Right column"};
        for (int column = 0; column < 2; ++column) {
            ImGui::TableSetColumnIndex(column);
            ImGui::PushItemWidth(-FLT_MIN);
            rows::text_box(columns[column], content.mispalelim_he[static_cast<std::size_t>(column)], 7);
            ImGui::PopItemWidth();
        }
        ImGui::EndTable();
    }
    rows::gap(6);

    rows::text_box("Shiurei Limud (Hebrew):", content.shiurei_limud_he, 6);
    rows::gap(6);
    rows::check_row("Show Jewish History (left panel)", content.show_jewish_history_panel);
    rows::text_box("Jewish History (Hebrew):", content.jewish_history_he, 5);
    rows::gap(6);
    rows::check_row("Show Daily Thought panel", content.show_daily_thought_panel);
    rows::text_box("Daily Thought (Hebrew):", content.daily_thought_he, 5);
    rows::gap(6);
    rows::check_row("Show Laws and Customs panel", content.show_laws_and_customs_panel);
    rows::text_box("Laws and Customs (Hebrew):", content.laws_and_customs_he, 5);
    rows::gap(6);
    rows::text_box("Hayom Yom (Hebrew):", content.hayom_yom_he, 5);
    rows::gap(6);
    rows::text_box("Hayom Yom (English):", content.hayom_yom_en, 5);
}

void ConfigUi::show_advanced_overrides() {
    rows::check_row("Enable per-day overrides (dir/YYYY-MM-DD.toml)", working_config.overrides.enabled);
    rows::text_row("Overrides dir:", working_config.overrides.dir, "overrides.dir");
}

void ConfigUi::show_advanced_datasets() {
    auto& datasets = working_config.datasets;
    rows::note("Use this to deploy content locally (no runtime scraping).");
    rows::check_row("Enable Hayom Yom dataset (dir/YYYY-MM-DD.toml)", datasets.hayom_yom_enabled);
    rows::text_row("Hayom Yom dir:", datasets.hayom_yom_dir, "datasets.hayom_yom_dir");
    rows::note("Each file may include: hayom_yom_he = \"...\" and/or hayom_yom_en = \"...\".");
    rows::gap(6);
    rows::check_row("Enable raw day HTML cache (dir/YYYY-MM-DD.html) for rich formatting", datasets.day_raw_enabled);
    rows::text_row("Raw day HTML dir:", datasets.day_raw_dir, "datasets.day_raw_dir");
}

void ConfigUi::show_advanced_weather() {
    auto& weather = working_config.weather;
    rows::check_row("Enable weather ticker", weather.enabled);
    rows::number_row("Refresh (minutes):", weather.refresh_minutes, rows::DragRange<std::uint64_t>{1, 240},
                     "weather.refresh_minutes");
    rows::text_row("User-Agent:", weather.user_agent, "weather.user_agent");
    rows::note("Tip: NWS may reject generic User-Agent strings. Include an email or phone number.");
    rows::number_row("Forecast periods:", weather.max_periods, rows::DragRange<std::uint64_t>{2, 20},
                     "weather.max_periods");
}

}  // namespace korvane::app
