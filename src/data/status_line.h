#pragma once

// The status bar line: the prayer insertions of the season, the owner's status text and the
// molad line before Rosh Chodesh.

#include <string>
#include <string_view>

#include <date/date.h>

#include "platform/hebrew_calendar.h"

namespace korvane::data {

// base and extra trimmed of Unicode white space and joined with " • "; a part that is empty
// after trimming is left out with its separator.
std::string append_status(std::string_view base, std::string_view extra);

// The second blessing's phrase, the rain request and, on days without Tachanun, the note that it
// is not said, joined with " • ". `today` is the Hebrew date of `local_date`.
std::string seasonal_insertions_he(date::year_month_day local_date, const platform::HebrewDate& today, bool israel);

// The owner's status text split at "•", trimmed, without empty pieces and without pieces that
// restate an insertion, the molad or Tachanun (the board writes those itself).
std::string owner_status_he(std::string_view source);

// The whole line: the seasonal insertions, the owner's pieces, then the molad line.
std::string bottom_status_he(date::year_month_day local_date, const platform::HebrewDate& today, bool israel,
                             std::string_view owner_source, std::string_view molad_line);

}  // namespace korvane::data
