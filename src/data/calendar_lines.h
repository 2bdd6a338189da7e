#pragma once

// The board's lines from the Hebrew calendar: the weekly portion, the festival line, Rosh Chodesh
// and Shabbos Mevarchim with the molad, and the coming holiday or fast. Pure functions of the
// local date, the board's zone and the Israel flag.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "data/zone.h"
#include "platform/hebrew_calendar.h"

namespace korvane::data {

// Years before this have no holiday lists, month lengths or molad on the board.
inline constexpr std::uint16_t min_calendar_year = 3764;

struct CalendarLines {
    std::string parsha_he;
    std::string holidays_he;
    std::string rosh_chodesh_days_he;
    std::string shabbos_mevarchim_he;
    std::string molad_he;  // placed in the status line
    std::string upcoming_event_he;

    bool operator==(const CalendarLines&) const = default;
};

CalendarLines calendar_lines(date::year_month_day local_date, const Zone& zone, bool israel);

// The coming Saturday: the day itself when it is a Saturday.
date::sys_days reading_day(date::sys_days day);

}  // namespace korvane::data
