#pragma once

// Friday's candle lighting, Saturday's end of Shabbos and the chapters of Pirkei Avot read on the
// coming Shabbos.

#include <cstdint>
#include <optional>
#include <string>

#include <date/date.h>

namespace korvane::data {

struct ShabbosTimes {
    std::string candle_lighting_text;  // Fridays only
    std::string motzaei_shabbat_text;  // Saturdays only

    bool operator==(const ShabbosTimes&) const = default;
};

// `local_sunset` is the sunset of the day in local time (its UTC instant plus the offset in force
// then); without it both lines are empty.
ShabbosTimes shabbos_times(date::year_month_day local_date, std::optional<date::local_seconds> local_sunset,
                           std::int64_t candle_lighting_minutes_before_sunset,
                           std::int64_t motzaei_shabbat_minutes_after_sunset, bool english);

// The chapters read on the coming Shabbos between Pesach and Rosh Hashana; empty otherwise.
std::string pirkei_avot_text(date::year_month_day local_date, bool israel, bool english);

}  // namespace korvane::data
