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
#include "app/settings/setting_rows.h"
#include "config/defaults.h"

namespace korvane::app {

// The starter is made afresh from `zip_lookup_base` on each call, so a changed base applies from
// the next draw.
void ConfigUi::show_advanced_zip_row() {
    advanced_zip_row(*this, default_zip_lookup(zip_lookup_base));
}

void ConfigUi::show_advanced_location() {
    // Declared ahead of the rows, so it lives until the whole body has been drawn.
    const kit::EditedDocument document(working_config);
    auto& location = working_config.location;
    show_advanced_zip_row();
    if (zip_status) kit::label(*zip_status);
    kit::spacer(6);
    using config::LocationConfig;
    kit::text_row("Name:", location, &LocationConfig::name);
    // `IsItemActive` asks about the item drawn last, so this must stay directly under the name
    // row. `collect_job_answers` reads and clears the flag on a later frame and leaves a ZIP
    // answer waiting while it is set; without it an answer could replace the name under the
    // owner's cursor.
    if (ImGui::IsItemActive()) location_fields_editing = true;
    // The step of 0.0001 is one unit in the last of the four decimals that `place_summary` prints
    // for a coordinate. Elevation moves in whole metres instead.
    kit::number_row("Latitude:", location, &LocationConfig::latitude, {.speed = 0.0001f});
    kit::number_row("Longitude:", location, &LocationConfig::longitude, {.speed = 0.0001f});
    kit::number_row("Elevation (m):", location, &LocationConfig::elevation_meters, {.speed = 1.0f});
    kit::spacer(6);
    // The zone is typed as text beside the document, which holds it only when it is not blank.
    kit::text_row("Timezone (IANA):", timezone_text, config::key_path(&config::AppConfig::timezone));
    kit::check("Use Israel rules", location, &LocationConfig::israel);
}

void ConfigUi::show_advanced_zmanim() {
    const kit::EditedDocument document(working_config);
    // Any signed value is accepted here; validation reports what is outside its bounds.
    const kit::NumberLook<std::int64_t> minutes{.whole = true};
    auto& zmanim = working_config.zmanim;
    using config::ZmanimConfig;
    kit::number_row("Alos (minutes before sunrise):", zmanim, &ZmanimConfig::alos_minutes_before_sunrise, minutes);
    kit::number_row("Tefillin (minutes before sunrise):", zmanim, &ZmanimConfig::tefillin_minutes_before_sunrise,
                    minutes);
    kit::number_row("Tzeis (minutes after sunset):", zmanim, &ZmanimConfig::tzeis_minutes_after_sunset, minutes);
    kit::number_row("Motzaei Shabbos (minutes after sunset):", zmanim,
                    &ZmanimConfig::motzaei_shabbat_minutes_after_sunset, minutes);
    kit::number_row("Candle lighting (min before sunset):", zmanim,
                    &ZmanimConfig::candle_lighting_minutes_before_sunset, minutes);
}

void ConfigUi::show_advanced_tefillos() {
    const kit::EditedDocument document(working_config);
    // One fixed-times list as data, so that the three services share a single drawing loop.
    struct FixedList {
        // Pushed as an ImGui ID around the list. The lists repeat the same button texts, and
        // without separate scopes their widgets would share IDs.
        const char* scope;
        const char* heading;
        // A pointer to member rather than to a vector: the table can be a compile-time constant
        // and is applied to the working copy's `services` at draw time.
        std::vector<std::string> config::ServicesConfig::*times;
    };
    static constexpr FixedList lists[] = {
        {"svc_shacharis", "Shacharis", &config::ServicesConfig::shacharis},
        {"svc_mincha", "Mincha", &config::ServicesConfig::mincha},
        {"svc_maariv", "Maariv", &config::ServicesConfig::maariv},
    };
    auto& services = working_config.services;
    kit::wrapped_label("Use 24h format HH:MM (example: 07:45, 17:50).");
    for (const auto& list : lists) {
        ImGui::PushID(list.scope);
        edit_fixed_times(list.heading, services.*(list.times));
        ImGui::PopID();
    }
    kit::spacer(3);
    ImGui::Separator();
    kit::spacer(3);
    // The rules are drawn once for all services, outside the per-list ID scopes.
    edit_service_rules(services.rules);
}

void ConfigUi::show_advanced_classes() {
    const kit::EditedDocument document(working_config);
    kit::wrapped_label("Use 24h format HH:MM. Labels are currently Hebrew-only.");
    // Keeps the IDs of the class rows apart from other editors in the same window.
    ImGui::PushID("classes_editor");
    edit_class_items(working_config.classes.items);
    ImGui::PopID();
}

}  // namespace korvane::app
