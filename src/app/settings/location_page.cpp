#include <imgui.h>

#include <string>
#include <utility>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"
#include "config/defaults.h"

namespace korvane::app {

void request_zip_lookup(ConfigUi& ui, const ZipLookupStarter& start) {
    const std::optional<std::string> zip = normalize_us_zip(ui.working_config.location.zip_code);
    if (!zip) {
        ui.zip_status = "Enter a valid 5-digit US ZIP code.";
        return;
    }
    ui.zip_lookup_pending = true;
    ui.name_at_zip_request = ui.working_config.location.name;
    ui.zip_status = "Looking up ZIP...";
    // A receiver held before is dropped: its answer no longer matters.
    ui.zip_lookup_rx = start(*zip);
}

ZipLookupStarter default_zip_lookup(std::string base) {
    return [base = std::move(base)](std::string zip) { return start_zip_lookup(std::move(zip), base); };
}

void draw_location_page(ConfigUi& ui, const ZipLookupStarter& start) {
    using namespace kit;
    using config::LocationConfig;
    using config::WeatherConfig;
    const EditedDocument document(ui.working_config);
    owner_page_heading("Location and weather",
                       "A correct location controls zmanim, candle lighting, Shabbos ending, and the forecast.");
    config::LocationConfig& location = ui.working_config.location;
    config::WeatherConfig& weather = ui.working_config.weather;

    section_card("Find your location", [&] {
        label("US ZIP code");
        text_field("zip_code", location, &LocationConfig::zip_code, {.width = 120, .hint = "e.g. 11213", .dark = true});
        if (ImGui::IsItemActive()) ui.location_fields_editing = true;
        const std::string_view button = ui.zip_lookup_pending ? "Looking up..." : "Find location";
        same_line_if_fits(button_width(button));
        // One identity for both texts, so the button stays the same widget while it waits.
        ImGui::PushID("find_location");
        const bool clicked = dark_button(std::string(button) + "###find", !ui.zip_lookup_pending);
        ImGui::PopID();
        if (clicked) request_zip_lookup(ui, start);
        if (ui.zip_status) wrapped_label(*ui.zip_status);
        gap(8);
        label("Location shown on the board");
        text_field("location_name", location, &LocationConfig::name, {.width = 360, .dark = true});
        if (ImGui::IsItemActive()) ui.location_fields_editing = true;
        check("Use Israel calendar rules", location, &LocationConfig::israel);
        // What the board will compute with, whether or not the coordinates below were opened.
        gap(6);
        for (const auto& [name, value] : ui.shown_state.place) {
            strong_label(name);
            ImGui::SameLine();
            wrapped_label(value);
        }
    });

    section_card("Weather", [&] {
        check("Show weather in the ticker", weather, &WeatherConfig::enabled);
        if (!weather.enabled) return;
        ImGui::AlignTextToFramePadding();
        label("Refresh every");
        ImGui::SameLine();
        number(
            "refresh_minutes", weather, &WeatherConfig::refresh_minutes,
            {.width = 130, .format = "%llu minutes", .dark = true, .offered = config::location_page_refresh_minutes});
        same_line_if_fits(ImGui::CalcTextSize("Forecast length").x + 130);
        label("Forecast length");
        ImGui::SameLine();
        number("max_periods", weather, &WeatherConfig::max_periods,
               {.width = 130, .format = "%llu periods", .dark = true, .offered = config::offered_forecast_periods});
        if (weather.user_agent.find("set contact") != std::string::npos)
            label("Weather requires operator contact information in Advanced settings.", kErrorRed);
    });

    // After a failed lookup the place is typed by hand: its fields open at once.
    const bool opening = std::exchange(ui.open_coordinates, false);
    if (opening) ImGui::SetNextItemOpen(true);
    const std::string location_keys = config::key_path(&config::AppConfig::location) + ".";
    const std::string timezone_key = config::key_path(&config::AppConfig::timezone);
    if (header_section("Precise coordinates and timezone", false, {location_keys, timezone_key})) {
        DarkTextScope dark;  // on the window's own light fill
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
        if (ImGui::BeginTable("##coordinates", 2, ImGuiTableFlags_SizingFixedFit)) {
            const auto row = [](std::string_view name) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                label(name);
                ImGui::TableNextColumn();
            };
            // Fixed widths: a fit-to-content column has no width of its own to give its fields.
            const auto coordinate = [](const char* format, float speed) {
                return NumberLook<double>{.width = 160, .format = format, .speed = speed, .dark = true};
            };
            row("Latitude");
            number("latitude", location, &LocationConfig::latitude, coordinate("%.4f", 0.0001f));
            row("Longitude");
            number("longitude", location, &LocationConfig::longitude, coordinate("%.4f", 0.0001f));
            row("Elevation (meters)");
            number("elevation", location, &LocationConfig::elevation_meters, coordinate("%.0f", 1.0f));
            row("Timezone");
            // Typed beside the document, which holds the zone only when it is not blank.
            text_field("timezone", ui.timezone_text, {.width = 280, .key = timezone_key, .dark = true});
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        // Opened for a failed lookup: its last row comes into view, where the owner types next.
        if (opening) ImGui::SetScrollHereY(1.0f);
    }
}

void ConfigUi::show_owner_location() {
    draw_location_page(*this, default_zip_lookup(zip_lookup_base));
}

}  // namespace korvane::app
