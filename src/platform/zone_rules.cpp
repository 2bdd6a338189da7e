#include "platform/zone_rules.h"

#include <exception>
#include <string>

#include "core/file.h"

namespace korvane::platform {

namespace {

// Later than any date the board shows: the date library ends the last listed period here.
constexpr date::sys_days open_ended{date::year{9999} / 12 / 31};

}  // namespace

ZoneRules::ZoneRules(const date::time_zone* zone) : zone_(zone) {
    if (zone_ == nullptr) return;
    const auto file = read_file(std::filesystem::path("/usr/share/zoneinfo") / std::string(zone_->name()));
    if (!file) return;
    if (const auto footer = tzif_footer(*file)) rule_ = parse_posix_zone_rule(*footer);
}

std::chrono::seconds ZoneRules::offset_at(date::sys_seconds instant) const {
    if (zone_ == nullptr) return std::chrono::seconds{0};
    try {
        const auto info = zone_->get_info(instant);
        if (rule_ && info.end >= open_ended && instant >= info.begin) return rule_->offset_at(instant);
        return info.offset;
    } catch (const std::exception&) {
        return std::chrono::seconds{0};
    }
}

std::optional<date::sys_seconds> ZoneRules::unique_instant(date::local_seconds local) const {
    // Every offset lies within a day of UTC, and changes are further apart than that: the offsets
    // a day before and a day after are the only candidates, and one that holds at its own instant
    // is a reading of the local time.
    const date::sys_seconds as_utc{local.time_since_epoch()};
    const auto before = offset_at(as_utc - date::days{1});
    const auto after = offset_at(as_utc + date::days{1});
    std::optional<date::sys_seconds> found;
    int readings = 0;
    auto consider = [&](std::chrono::seconds offset) {
        const auto instant = as_utc - offset;
        if (offset_at(instant) != offset) return;
        found = instant;
        ++readings;
    };
    consider(before);
    if (after != before) consider(after);
    if (readings != 1) return std::nullopt;
    return found;
}

}  // namespace korvane::platform
