/*
 * Writes a display record as compact JSON text. The record is first copied into an ordered JSON
 * object, with the three time lists going through one shared helper, and that object is then
 * dumped in a single call that also deals with bad UTF-8.
 */
#include "data/display_json.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvane::data {

namespace {

using nlohmann::ordered_json;

ordered_json time_list(const std::vector<TimeLabel>& rows) {
    // Starts as an explicit array, so a list without rows is written as [] and not as null.
    ordered_json list = ordered_json::array();
    for (const auto& row : rows) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(row.time).count();
        // 34205 s becomes "09:30:05"; fractions of a second are already cut off.
        const auto hms = fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
        list.push_back({{"time_text", row.time_text}, {"label", row.label}, {"time", hms}, {"is_next", row.is_next}});
    }
    return list;
}

ordered_json to_json(const DisplayData& d) {
    // Keys come out in the order they are assigned here. A field added to DisplayData needs its
    // own line, since the compiler does not notice a missing one.
    ordered_json j;
    // Without a countdown the key is still written, with the value null.
    j["sof_zman_ksh_countdown"] = d.sof_zman_ksh_countdown ? ordered_json(*d.sof_zman_ksh_countdown) : ordered_json();
    j["current_time_text"] = d.current_time_text;
    j["weekday_en"] = d.weekday_en;
    j["weekday_he"] = d.weekday_he;
    j["shabbos_mevarchim_he"] = d.shabbos_mevarchim_he;
    j["motzaei_shabbat_text"] = d.motzaei_shabbat_text;
    j["candle_lighting_text"] = d.candle_lighting_text;
    j["pirkei_avot_text"] = d.pirkei_avot_text;
    j["upcoming_event_he"] = d.upcoming_event_he;
    j["parsha_he"] = d.parsha_he;
    j["hebrew_date_he"] = d.hebrew_date_he;
    j["civil_date"] = d.civil_date;
    j["holidays_he"] = d.holidays_he;
    j["rosh_chodesh_days_he"] = d.rosh_chodesh_days_he;
    j["zmanim"] = time_list(d.zmanim);
    j["tefillos"] = time_list(d.tefillos);
    j["classes"] = time_list(d.classes);
    j["yom_chabad_he"] = d.yom_chabad_he;
    j["hayom_yom_title_he"] = d.hayom_yom_title_he;
    j["hayom_yom_he"] = d.hayom_yom_he;
    j["hayom_yom_title_en"] = d.hayom_yom_title_en;
    j["hayom_yom_en"] = d.hayom_yom_en;
    j["bottom_status_he"] = d.bottom_status_he;
    j["tehillim_he"] = d.tehillim_he;
    j["shiurei_limud_he"] = d.shiurei_limud_he;
    j["jewish_history_he"] = d.jewish_history_he;
    j["jewish_history_day_raw"] = d.jewish_history_day_raw;
    j["daily_thought_he"] = d.daily_thought_he;
    j["laws_and_customs_he"] = d.laws_and_customs_he;
    j["mispalelim_he"] = d.mispalelim_he;
    j["ticker_text"] = d.ticker_text;
    j["show_jewish_history_panel"] = d.show_jewish_history_panel;
    j["show_daily_thought_panel"] = d.show_daily_thought_panel;
    j["show_laws_and_customs_panel"] = d.show_laws_and_customs_panel;
    return j;
}

}  // namespace

std::string display_data_json(const DisplayData& data) {
    return to_json(data).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace korvane::data
