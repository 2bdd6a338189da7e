#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>
#include <date/tz.h>

#include "data/display_data.h"
#include "platform/zone_rules.h"

namespace korvane::data {

// A local date and time of day, as the board's zone sees one moment.
struct LocalMoment {
    date::year_month_day date;
    date::weekday weekday;
    TimeOfDay time_of_day{};
};

// The board's zone: an IANA zone of the date library with its file's rule after the last listed
// change, or UTC when no zone could be had at all. Callers never see the library's exceptions.
class Zone {
public:
    Zone() = default;
    // Reads the zone's file once for the daylight-saving rule beyond its last listed change.
    explicit Zone(const date::time_zone* zone);

    // The zone of that name; none when the name is no IANA zone.
    static std::optional<Zone> named(std::string_view name);
    // The system's local zone. The date library reads /etc/localtime and ignores TZ, so TZ is
    // tried first (tests set it); UTC when neither gives a zone.
    static Zone system_local();
    // The configured zone when it names one, else the system's local zone.
    static Zone configured_or_local(const std::optional<std::string>& name);

    // The offset east of UTC in force at that instant.
    std::chrono::seconds offset_at(std::chrono::sys_seconds instant) const { return rules_.offset_at(instant); }
    // The instant of a local time, the earlier of two; none in a gap the zone skips.
    std::optional<std::chrono::sys_seconds> earlier_instant(date::local_seconds local) const {
        return rules_.earlier_instant(local);
    }
    // The rules themselves, for those that write a time of the zone elsewhere.
    const platform::ZoneRules& rules() const { return rules_; }
    std::string name() const;
    // The date library's zone; nullptr when none could be had (then UTC).
    const date::time_zone* tz() const { return rules_.tz(); }

    // Local date-time of a UTC moment, with the offset in force at that very moment.
    date::local_time<std::chrono::microseconds> to_local(Moment moment) const;
    LocalMoment split(Moment moment) const;

private:
    platform::ZoneRules rules_;
};

// Splits a local date-time into its date, weekday and time of day.
LocalMoment split_local(date::local_time<std::chrono::microseconds> local);

// "Monday" ... "Sunday" and their Hebrew names.
std::string_view weekday_name_en(date::weekday day);
std::string_view weekday_name_he(date::weekday day);
// "February 12, 2026".
std::string civil_date_text(date::year_month_day day);

}  // namespace korvane::data
