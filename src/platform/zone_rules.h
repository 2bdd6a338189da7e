#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>
#include <date/tz.h>

#include "platform/posix_zone_rule.h"

namespace korvane::platform {

// The rules of an IANA zone: the date library's listed changes and, after the last of them, the
// daylight-saving rule that the zone's file states (read once, from the system's zoneinfo).
// Every call into the date library is guarded here, so callers never see its exceptions.
class ZoneRules {
public:
    ZoneRules() = default;  // UTC
    explicit ZoneRules(const date::time_zone* zone);

    // The offset east of UTC in force at that instant.
    std::chrono::seconds offset_at(date::sys_seconds instant) const;
    // The zone's abbreviation in force at that instant ("EDT"); "UTC" for UTC.
    std::string abbreviation_at(date::sys_seconds instant) const;
    // The instant of a local time; none when the zone skips that time or has it twice.
    std::optional<date::sys_seconds> unique_instant(date::local_seconds local) const;
    // The instant of a local time, the earlier of the two when the zone has it twice; none when
    // the zone skips it.
    std::optional<date::sys_seconds> earlier_instant(date::local_seconds local) const;

    // The date library's zone; nullptr for UTC.
    const date::time_zone* tz() const { return zone_; }

    // The same zone: the rule after its listed changes comes from the zone itself.
    bool operator==(const ZoneRules& other) const { return zone_ == other.zone_; }

    // The distinct offsets in force at some time of that civil year (UTC), in ascending order.
    std::vector<std::chrono::seconds> offsets_during(date::year year) const;

private:
    const date::time_zone* zone_ = nullptr;
    std::optional<PosixZoneRule> rule_;
};

// Whether the text names a zone or a link of the IANA time-zone database, as the system's copy
// of the database lists them: "Factory" is one, the system's "localtime" link is none.
bool is_iana_zone_name(std::string_view name);

}  // namespace korvane::platform
