// The Advanced sections that say where the board's texts come from: the manual panel texts,
// the per-day override folder, the offline datasets and the weather forecast.

#include <imgui.h>

#include <cstdint>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"

namespace korvane::app {

// The rows are bound to members of `working_config.content` and write there directly, so the
// section has no apply step at its end. The panel switches do not gate the text boxes under them:
// a text can be prepared while its panel is off.
void ConfigUi::show_advanced_content() {
    // Named so that it lives until the function returns. An unnamed temporary would be destroyed
    // at the semicolon, before the first row is drawn.
    const kit::EditedDocument document(working_config);
    using config::ContentConfig;
    auto& content = working_config.content;
    kit::wrapped_label("Bottom status is auto-generated. Use this field for extra notes.");
    kit::text_row("Bottom extra:", content, &ContentConfig::bottom_status_he);
    kit::spacer(6);

    kit::wrapped_label("Mitpalelim (Yahrzeits): edited weekly; shown in two columns.");
    // The board shows two columns and ignores the rest, so the list is kept at exactly two.
    if (hold_two_entries(content.mispalelim_he)) kit::mark_edit();
    // BeginTable returns false when the table is clipped, and then no cell may be submitted and
    // EndTable must not be called, so both stay inside the branch.
    if (ImGui::BeginTable("mispalelim", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();
        static constexpr const char* columns[] = {"Left column", "Right column"};
        // Column 0 edits entry 0 and column 1 edits entry 1. The unchecked indexing relies on the
        // list having been brought to two entries just above.
        for (int column = 0; column < 2; ++column) {
            ImGui::TableSetColumnIndex(column);
            // A tiny negative width stretches the box to the right edge of its cell, where zero
            // would select the default width. The pop after the box has to match this push.
            ImGui::PushItemWidth(-FLT_MIN);
            std::string& entry = content.mispalelim_he[static_cast<std::size_t>(column)];
            // A list element has no member pointer to name it, unlike the fields of the other
            // rows, so its key is taken from the entry itself.
            kit::text_box_row(columns[column], entry, 7, kit::key_at(entry));
            ImGui::PopItemWidth();
        }
        ImGui::EndTable();
    }
    kit::spacer(6);

    kit::text_box_row("Shiurei Limud (Hebrew):", content, &ContentConfig::shiurei_limud_he, 6);
    kit::spacer(6);
    kit::check("Show Jewish History (left panel)", content, &ContentConfig::show_jewish_history_panel);
    kit::text_box_row("Jewish History (Hebrew):", content, &ContentConfig::jewish_history_he, 5);
    kit::spacer(6);
    kit::check("Show Daily Thought panel", content, &ContentConfig::show_daily_thought_panel);
    kit::text_box_row("Daily Thought (Hebrew):", content, &ContentConfig::daily_thought_he, 5);
    kit::spacer(6);
    kit::check("Show Laws and Customs panel", content, &ContentConfig::show_laws_and_customs_panel);
    kit::text_box_row("Laws and Customs (Hebrew):", content, &ContentConfig::laws_and_customs_he, 5);
    kit::spacer(6);
    kit::text_box_row("Hayom Yom (Hebrew):", content, &ContentConfig::hayom_yom_he, 5);
    kit::spacer(6);
    kit::text_box_row("Hayom Yom (English):", content, &ContentConfig::hayom_yom_en, 5);
}

void ConfigUi::show_advanced_overrides() {
    using config::OverridesConfig;
    kit::check("Enable per-day overrides (dir/YYYY-MM-DD.toml)", working_config.overrides, &OverridesConfig::enabled);
    kit::text_row("Overrides dir:", working_config.overrides, &OverridesConfig::dir);
}

// The two datasets are independent: each has its own switch and folder, and both folders stay
// editable while their switches are off.
void ConfigUi::show_advanced_datasets() {
    using config::DatasetsConfig;
    auto& datasets = working_config.datasets;
    kit::wrapped_label("Use this to deploy content locally (no runtime scraping).");
    kit::check("Enable Hayom Yom dataset (dir/YYYY-MM-DD.toml)", datasets, &DatasetsConfig::hayom_yom_enabled);
    kit::text_row("Hayom Yom dir:", datasets, &DatasetsConfig::hayom_yom_dir);
    kit::wrapped_label("Each file may include: hayom_yom_he = \"...\" and/or hayom_yom_en = \"...\".");
    kit::spacer(6);
    kit::check("Enable raw day HTML cache (dir/YYYY-MM-DD.html) for rich formatting", datasets,
               &DatasetsConfig::day_raw_enabled);
    kit::text_row("Raw day HTML dir:", datasets, &DatasetsConfig::day_raw_dir);
}

void ConfigUi::show_advanced_weather() {
    using config::WeatherConfig;
    auto& weather = working_config.weather;
    kit::check("Enable weather ticker", weather, &WeatherConfig::enabled);
    // What the row offers comes from a constant in `config`, as for the forecast periods below, so
    // a different choice of values is made there and not here.
    kit::number_row("Refresh (minutes):", weather, &WeatherConfig::refresh_minutes,
                    {.offered = config::advanced_page_refresh_minutes});
    kit::text_row("User-Agent:", weather, &WeatherConfig::user_agent);
    kit::wrapped_label("Tip: NWS may reject generic User-Agent strings. Include an email or phone number.");
    kit::number_row("Forecast periods:", weather, &WeatherConfig::max_periods,
                    {.offered = config::offered_forecast_periods});
}

}  // namespace korvane::app
