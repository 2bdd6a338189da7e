#pragma once

// Hebrew dates of the board's civil days, Hebrew numerals and the month names.

#include <cstdint>
#include <string>
#include <string_view>

#include <date/date.h>
#include <date/tz.h>

#include "platform/hebrew_calendar.h"

namespace korvane::data {

// The Hebrew numeral of n with geresh (one letter) or gershayim (before the last letter):
// 5 → ה׳, 24 → כ״ד, 786 → תשפ״ו. A number ending in 15 or 16 ends in ט״ו or ט״ז (715 → תשט״ו).
// 0 gives an empty text.
std::string hebrew_number(std::uint16_t n);

// The month's name in the Hebrew date text ("אדר א׳", "אדר ב׳", ...).
std::string_view hebrew_month_name(platform::HebrewMonth month);

// The month's name in announcements: Adar I of a 13-month year is "אדר", otherwise as
// hebrew_month_name. `year` is the Hebrew year the month belongs to; below 3764 the plain
// names are used.
std::string_view month_announcement_name(platform::HebrewMonth month, std::uint16_t year);

// The Hebrew date that the board shows for a local civil date all day long (the Hebrew date at
// its local noon). The civil date is converted directly, so the zone (nullptr for the system's
// zone) does not change the answer. A date outside civil years 1 to 9999 is an internal limit:
// the process ends with "supported date range".
platform::HebrewDate hebrew_date_for_local_date(date::local_days local_date, const date::time_zone* zone);

// The local civil date whose Hebrew date is `hebrew`. A day past the end of its month (the 30th
// of a 29-day month) gives the day after the month's last day. Outside the supported range the
// process ends with "supported date range".
date::local_days local_noon_civil_date_for_hebrew_date(const platform::HebrewDate& hebrew, const date::time_zone* zone);

// "ט״ו שבט תשפ״ו": day, month name and the year within its thousand.
std::string hebrew_date_text(const platform::HebrewDate& hebrew);
std::string hebrew_date_text(date::local_days local_date, const date::time_zone* zone);

}  // namespace korvane::data
