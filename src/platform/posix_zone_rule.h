#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

namespace korvane::platform {

// The daylight-saving rule that a zone file states in its closing POSIX TZ string
// ("EST5EDT,M3.2.0,M11.1.0"). The date library's reader of the system's zone files keeps the
// offset of the last listed transition for ever (the files list them up to 2037), so instants
// after that transition take their offset from this rule instead.
struct PosixZoneRule {
    // One change of the rule: the month form Mm.w.d, the Julian form Jn (1 to 365, no 29 February)
    // or the zero-based day of the year n (0 to 365), at a local time that may be negative or
    // beyond 24 hours.
    struct Change {
        enum class Form { month_week_day, julian, zero_based } form = Form::month_week_day;
        unsigned month = 1;    // 1 to 12
        unsigned week = 1;     // 1 to 5, 5 meaning the last
        unsigned weekday = 0;  // 0 (Sunday) to 6
        unsigned day = 0;
        std::chrono::seconds time{7200};
    };

    std::string standard_name;                            // "EST"
    std::string daylight_name;                            // "EDT"; empty without daylight saving
    std::chrono::seconds standard_offset{};               // east of UTC
    std::optional<std::chrono::seconds> daylight_offset;  // none: no daylight saving
    Change start;                                         // daylight saving begins, in local standard time
    Change end;                                           // daylight saving ends, in local daylight time

    // The offset east of UTC that the rule gives at that instant.
    std::chrono::seconds offset_at(date::sys_seconds instant) const;
};

// Parses a POSIX TZ string; none when it is not one.
std::optional<PosixZoneRule> parse_posix_zone_rule(std::string_view text);

// The closing TZ string of a TZif file of version 2 or later; none for any other content.
std::optional<std::string_view> tzif_footer(std::string_view file);

}  // namespace korvane::platform
