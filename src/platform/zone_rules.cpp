#include "platform/zone_rules.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/lines.h"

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

std::vector<std::chrono::seconds> ZoneRules::offsets_during(date::year year) const {
    // Twice a day: no zone keeps an offset for less than half a day.
    std::vector<std::chrono::seconds> offsets;
    const date::sys_seconds end{date::sys_days{(year + date::years{1}) / 1 / 1}};
    for (date::sys_seconds t{date::sys_days{year / 1 / 1}}; t < end; t += std::chrono::hours(12)) {
        const auto offset = offset_at(t);
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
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

namespace {

// The names of the database's zones ("Z name ...") and links ("L target name"), from the compact
// form of it that tzdata installs; none when there is no such file.
std::optional<std::set<std::string, std::less<>>> listed_zone_names() {
    const auto file = read_file("/usr/share/zoneinfo/tzdata.zi");
    if (!file) return std::nullopt;
    std::set<std::string, std::less<>> names;
    for (std::string_view line : lines_of(*file, LineBreak::lf, LastBreak::ends_line)) {
        const bool zone = line.starts_with("Z "), link = line.starts_with("L ");
        if (!zone && !link) continue;
        line.remove_prefix(2);
        if (link) line.remove_prefix(std::min(line.size(), line.find(' ') + 1));
        names.emplace(line.substr(0, line.find(' ')));
    }
    if (names.empty()) return std::nullopt;
    return names;
}

}  // namespace

bool is_iana_zone_name(std::string_view name) {
    static const auto names = listed_zone_names();
    if (names) return names->contains(name);
    // Without the list, what the date library finds, less the link that names the system's zone.
    if (name.empty() || name == "localtime") return false;
    try {
        return date::locate_zone(name) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace korvane::platform
