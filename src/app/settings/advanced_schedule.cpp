// The Advanced sections from which the board's times are computed: the place, the zmanim
// offsets, the tefillah times and the classes.

#include <imgui.h>

#include <cstdint>
#include <string>

#include "app/settings/advanced_rows.h"
#include "app/settings/config_ui.h"
#include "app/settings/owner_look.h"
#include "config/defaults.h"

namespace korvane::app {

void ConfigUi::show_advanced_zip_row() {
    advanced_zip_row(*this, [](std::string zip) {
        return start_zip_lookup(std::move(zip), std::string(config::zip_lookup_origin));
    });
}

void ConfigUi::show_advanced_location() {
    auto& location = working_config.location;
    show_advanced_zip_row();
    if (zip_status) rows::label(*zip_status);
    rows::gap(6);
    rows::text_row("Name:", location.name);
    if (ImGui::IsItemActive()) location_fields_editing = true;
    rows::number_row("Latitude:", location.latitude, rows::DragRange<double>{-90.0, 90.0, 0.0001f},
                     "location.latitude");
    rows::number_row("Longitude:", location.longitude, rows::DragRange<double>{-180.0, 180.0, 0.0001f},
                     "location.longitude");
    rows::number_row("Elevation (m):", location.elevation_meters, rows::DragRange<double>{-500.0, 9000.0, 1.0f},
                     "location.elevation_meters");
    rows::gap(6);
    rows::text_row("Timezone (IANA):", timezone_text, "timezone");
    rows::check_row("Use Israel rules", location.israel);
}

void ConfigUi::show_advanced_zmanim() {
    // Any signed value is accepted here; validation reports what is outside 0 to 300.
    const auto minutes = rows::whole_range<std::int64_t>();
    auto& zmanim = working_config.zmanim;
    rows::number_row("Alos (minutes before sunrise):", zmanim.alos_minutes_before_sunrise, minutes,
                     "zmanim.alos_minutes_before_sunrise");
    rows::number_row("Tefillin (minutes before sunrise):", zmanim.tefillin_minutes_before_sunrise, minutes,
                     "zmanim.tefillin_minutes_before_sunrise");
    rows::number_row("Tzeis (minutes after sunset):", zmanim.tzeis_minutes_after_sunset, minutes,
                     "zmanim.tzeis_minutes_after_sunset");
    rows::number_row("Motzaei Shabbos (minutes after sunset):", zmanim.motzaei_shabbat_minutes_after_sunset, minutes,
                     "zmanim.motzaei_shabbat_minutes_after_sunset");
}

void ConfigUi::show_advanced_tefillos() {
    struct FixedList {
        const char* scope;
        const char* heading;
        std::vector<std::string> config::ServicesConfig::*times;
        const char* key;
    };
    static constexpr FixedList lists[] = {
        {"svc_shacharis", "Shacharis", &config::ServicesConfig::shacharis, "services.shacharis"},
        {"svc_mincha", "Mincha", &config::ServicesConfig::mincha, "services.mincha"},
        {"svc_maariv", "Maariv", &config::ServicesConfig::maariv, "services.maariv"},
    };
    auto& services = working_config.services;
    rows::note("Use 24h format HH:MM (example: 07:45, 17:50).");
    for (const auto& list : lists) {
        ImGui::PushID(list.scope);
        edit_fixed_times(list.heading, services.*(list.times), list.key);
        ImGui::PopID();
    }
    rows::gap(3);
    ImGui::Separator();
    rows::gap(3);
    edit_service_rules(services.rules);
}

void ConfigUi::show_advanced_classes() {
    rows::note("Use 24h format HH:MM. Labels are currently Hebrew-only.");
    ImGui::PushID("classes_editor");
    edit_class_items(working_config.classes.items);
    ImGui::PopID();
}

}  // namespace korvane::app
