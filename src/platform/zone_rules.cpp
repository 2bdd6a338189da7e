#include "platform/zone_rules.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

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

std::string ZoneRules::abbreviation_at(date::sys_seconds instant) const {
    if (zone_ == nullptr) return "UTC";
    try {
        const auto info = zone_->get_info(instant);
        if (rule_ && info.end >= open_ended && instant >= info.begin) {
            const bool daylight = rule_->daylight_offset && rule_->offset_at(instant) == *rule_->daylight_offset &&
                                  *rule_->daylight_offset != rule_->standard_offset;
            return daylight ? rule_->daylight_name : rule_->standard_name;
        }
        return info.abbrev;
    } catch (const std::exception&) {
        return "UTC";
    }
}

namespace {

// Every offset lies within a day of UTC, and changes are further apart than that: the offsets a
// day before and a day after are the only candidates, and one that holds at its own instant is a
// reading of the local time. The readings, earlier first.
template <class OffsetAt>
std::vector<date::sys_seconds> readings_of(date::local_seconds local, const OffsetAt& offset_at) {
    const date::sys_seconds as_utc{local.time_since_epoch()};
    const auto before = offset_at(as_utc - date::days{1});
    const auto after = offset_at(as_utc + date::days{1});
    std::vector<date::sys_seconds> found;
    auto consider = [&](std::chrono::seconds offset) {
        const auto instant = as_utc - offset;
        if (offset_at(instant) == offset) found.push_back(instant);
    };
    consider(before);
    if (after != before) consider(after);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::optional<date::sys_seconds> ZoneRules::unique_instant(date::local_seconds local) const {
    const auto found = readings_of(local, [this](date::sys_seconds at) { return offset_at(at); });
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

std::optional<date::sys_seconds> ZoneRules::earlier_instant(date::local_seconds local) const {
    const auto found = readings_of(local, [this](date::sys_seconds at) { return offset_at(at); });
    if (found.empty()) return std::nullopt;
    return found.front();
}

}  // namespace korvane::platform
