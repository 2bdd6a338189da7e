// The Advanced sections that say where the board's texts come from: the manual panel texts,
// the per-day override folder, the offline datasets and the weather forecast.

#include <imgui.h>

#include <cstdint>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"

namespace korvane::app {

void ConfigUi::show_advanced_content() {
    auto& content = working_config.content;
    kit::wrapped_label("Bottom status is auto-generated. Use this field for extra notes.");
    kit::text_row("Bottom extra:", content.bottom_status_he, "content.bottom_status_he");
    kit::spacer(6);

    kit::wrapped_label("Mitpalelim (Yahrzeits): edited weekly; shown in two columns.");
    // The board shows two columns and ignores the rest, so the list is kept at exactly two.
    content.mispalelim_he.resize(2);
    if (ImGui::BeginTable("mispalelim", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();
        static constexpr const char* columns[] = {"Left column", "Right column"};
        for (int column = 0; column < 2; ++column) {
            ImGui::TableSetColumnIndex(column);
            ImGui::PushItemWidth(-FLT_MIN);
            kit::text_box_row(columns[column], content.mispalelim_he[static_cast<std::size_t>(column)], 7,
                              "content.mispalelim_he[" + std::to_string(column) + "]");
            ImGui::PopItemWidth();
        }
        ImGui::EndTable();
    }
    kit::spacer(6);

    kit::text_box_row("Shiurei Limud (Hebrew):", content.shiurei_limud_he, 6, "content.shiurei_limud_he");
    kit::spacer(6);
    kit::check("Show Jewish History (left panel)", content.show_jewish_history_panel,
               "content.show_jewish_history_panel");
    kit::text_box_row("Jewish History (Hebrew):", content.jewish_history_he, 5, "content.jewish_history_he");
    kit::spacer(6);
    kit::check("Show Daily Thought panel", content.show_daily_thought_panel, "content.show_daily_thought_panel");
    kit::text_box_row("Daily Thought (Hebrew):", content.daily_thought_he, 5, "content.daily_thought_he");
    kit::spacer(6);
    kit::check("Show Laws and Customs panel", content.show_laws_and_customs_panel,
               "content.show_laws_and_customs_panel");
    kit::text_box_row("Laws and Customs (Hebrew):", content.laws_and_customs_he, 5, "content.laws_and_customs_he");
    kit::spacer(6);
    kit::text_box_row("Hayom Yom (Hebrew):", content.hayom_yom_he, 5, "content.hayom_yom_he");
    kit::spacer(6);
    kit::text_box_row("Hayom Yom (English):", content.hayom_yom_en, 5, "content.hayom_yom_en");
}

void ConfigUi::show_advanced_overrides() {
    kit::check("Enable per-day overrides (dir/YYYY-MM-DD.toml)", working_config.overrides.enabled, "overrides.enabled");
    kit::text_row("Overrides dir:", working_config.overrides.dir, "overrides.dir");
}

void ConfigUi::show_advanced_datasets() {
    auto& datasets = working_config.datasets;
    kit::wrapped_label("Use this to deploy content locally (no runtime scraping).");
    kit::check("Enable Hayom Yom dataset (dir/YYYY-MM-DD.toml)", datasets.hayom_yom_enabled,
               "datasets.hayom_yom_enabled");
    kit::text_row("Hayom Yom dir:", datasets.hayom_yom_dir, "datasets.hayom_yom_dir");
    kit::wrapped_label("Each file may include: hayom_yom_he = \"...\" and/or hayom_yom_en = \"...\".");
    kit::spacer(6);
    kit::check("Enable raw day HTML cache (dir/YYYY-MM-DD.html) for rich formatting", datasets.day_raw_enabled,
               "datasets.day_raw_enabled");
    kit::text_row("Raw day HTML dir:", datasets.day_raw_dir, "datasets.day_raw_dir");
}

void ConfigUi::show_advanced_weather() {
    auto& weather = working_config.weather;
    kit::check("Enable weather ticker", weather.enabled, "weather.enabled");
    kit::number_row("Refresh (minutes):", weather.refresh_minutes, kit::Range<std::uint64_t>{1, 240},
                    "weather.refresh_minutes");
    kit::text_row("User-Agent:", weather.user_agent, "weather.user_agent");
    kit::wrapped_label("Tip: NWS may reject generic User-Agent strings. Include an email or phone number.");
    kit::number_row("Forecast periods:", weather.max_periods, kit::Range<std::uint64_t>{2, 20}, "weather.max_periods");
}

}  // namespace korvane::app
