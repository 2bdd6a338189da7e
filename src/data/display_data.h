#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/moment.h"

namespace korvane::data {

// A local time of day: the time since local midnight, in [0, 24 h).
using TimeOfDay = std::chrono::nanoseconds;

using korvane::Moment;

// One row of a time list.
struct TimeLabel {
    std::string time_text;
    std::string label;
    TimeOfDay time{};
    bool is_next = false;
    bool operator==(const TimeLabel&) const = default;
};

// Everything the board shows for one second. Built whole by each call of `get`; a text that
// does not apply on the day is empty.
struct DisplayData {
    std::optional<std::int64_t> sof_zman_ksh_countdown;
    std::string current_time_text;
    std::string weekday_en;
    std::string weekday_he;
    std::string shabbos_mevarchim_he;
    std::string motzaei_shabbat_text;
    std::string candle_lighting_text;
    std::string pirkei_avot_text;
    std::string upcoming_event_he;
    std::string parsha_he;
    std::string hebrew_date_he;
    std::string civil_date;
    std::string holidays_he;
    std::string rosh_chodesh_days_he;
    std::vector<TimeLabel> zmanim;
    std::vector<TimeLabel> tefillos;
    std::vector<TimeLabel> classes;
    std::string yom_chabad_he;
    std::string hayom_yom_title_he;
    std::string hayom_yom_he;
    std::string hayom_yom_title_en;
    std::string hayom_yom_en;
    std::string bottom_status_he;
    std::string tehillim_he;
    std::string shiurei_limud_he;
    std::string jewish_history_he;
    std::string jewish_history_day_raw;
    std::string daily_thought_he;
    std::string laws_and_customs_he;
    std::vector<std::string> mispalelim_he;
    std::string ticker_text;
    bool show_jewish_history_panel = false;
    bool show_daily_thought_panel = false;
    bool show_laws_and_customs_panel = false;
    bool operator==(const DisplayData&) const = default;
};

// The source of the board's data. `get` never fails: problems show inside the record.
class DataProvider {
public:
    virtual ~DataProvider() = default;
    virtual DisplayData get(Moment now, std::string ticker_text) = 0;
    // Takes in what its workers have finished; true when the next `get` of the same second
    // would differ from the last.
    virtual bool poll() { return false; }
};

// Time texts. "h:mm" for the zmanim, "h:mm am" for the tefillah and class lists, "h:mm:ss am"
// for the clock; seconds are truncated, 0 h shows as 12.
std::string time_text_hm(TimeOfDay time);
std::string time_text_hm_ampm(TimeOfDay time);
std::string time_text_hms_ampm(TimeOfDay time);

// Rows of built-in sample data from "HH:MM" texts; a text that does not parse is a programming
// error and aborts the process.
TimeLabel tl(std::string_view hhmm, std::string_view label);
TimeLabel tl_ampm(std::string_view hhmm, std::string_view label);

// Marks the first row, in list order, whose time is at or after `now`; none when all are earlier.
void mark_next(std::vector<TimeLabel>& rows, TimeOfDay now);

}  // namespace korvane::data
