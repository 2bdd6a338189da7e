// The Advanced sections from which the board's times are computed: the place, the zmanim
// offsets, the tefillah times and the classes.

#include <imgui.h>

#include <cstdint>
#include <string>

#include "app/settings/advanced_editors.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_range.h"
#include "config/defaults.h"

namespace korvane::app {

void ConfigUi::show_advanced_zip_row() {
    advanced_zip_row(*this, default_zip_lookup(zip_lookup_base));
}

void ConfigUi::show_advanced_location() {
    auto& location = working_config.location;
    show_advanced_zip_row();
    if (zip_status) kit::label(*zip_status);
    kit::spacer(6);
    kit::text_row("Name:", location.name, "location.name");
    if (ImGui::IsItemActive()) location_fields_editing = true;
    kit::number_row("Latitude:", location.latitude, setting_range(&config::LocationConfig::latitude, 0.0001f),
                    "location.latitude");
    kit::number_row("Longitude:", location.longitude, setting_range(&config::LocationConfig::longitude, 0.0001f),
                    "location.longitude");
    kit::number_row("Elevation (m):", location.elevation_meters,
                    setting_range(&config::LocationConfig::elevation_meters, 1.0f), "location.elevation_meters");
    kit::spacer(6);
    kit::text_row("Timezone (IANA):", timezone_text, "timezone");
    kit::check("Use Israel rules", location.israel, "location.israel");
}

void ConfigUi::show_advanced_zmanim() {
    // Any signed value is accepted here; validation reports what is outside 0 to 300.
    const auto minutes = kit::whole_range<std::int64_t>();
    auto& zmanim = working_config.zmanim;
    kit::number_row("Alos (minutes before sunrise):", zmanim.alos_minutes_before_sunrise, minutes,
                    "zmanim.alos_minutes_before_sunrise");
    kit::number_row("Tefillin (minutes before sunrise):", zmanim.tefillin_minutes_before_sunrise, minutes,
                    "zmanim.tefillin_minutes_before_sunrise");
    kit::number_row("Tzeis (minutes after sunset):", zmanim.tzeis_minutes_after_sunset, minutes,
                    "zmanim.tzeis_minutes_after_sunset");
    kit::number_row("Motzaei Shabbos (minutes after sunset):", zmanim.motzaei_shabbat_minutes_after_sunset, minutes,
                    "zmanim.motzaei_shabbat_minutes_after_sunset");
    kit::number_row("Candle lighting (min before sunset):", zmanim.candle_lighting_minutes_before_sunset, minutes,
                    "zmanim.candle_lighting_minutes_before_sunset");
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
    kit::wrapped_label("Use 24h format HH:MM (example: 07:45, 17:50).");
    for (const auto& list : lists) {
        ImGui::PushID(list.scope);
        edit_fixed_times(list.heading, services.*(list.times), list.key);
        ImGui::PopID();
    }
    kit::spacer(3);
    ImGui::Separator();
    kit::spacer(3);
    edit_service_rules(services.rules);
}

void ConfigUi::show_advanced_classes() {
    kit::wrapped_label("Use 24h format HH:MM. Labels are currently Hebrew-only.");
    ImGui::PushID("classes_editor");
    edit_class_items(working_config.classes.items);
    ImGui::PopID();
}

}  // namespace korvane::app
