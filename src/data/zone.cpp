#include "data/zone.h"

#include <array>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "core/file.h"

namespace korvane::data {

namespace {

const date::time_zone* locate(std::string_view name) {
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Indexed by the weekday's C encoding (Sunday = 0).
constexpr std::array<std::string_view, 7> weekday_en = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> weekday_he = {"ראשון", "שני", "שלישי", "רביעי", "חמישי", "שישי", "שבת"};
constexpr std::array<std::string_view, 12> month_en = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};

// Later than any date the board shows: the date library ends the last listed period here.
constexpr date::sys_days open_ended{date::year{9999} / 12 / 31};

}  // namespace

Zone::Zone(const date::time_zone* zone) : zone_(zone) {
    if (zone_ == nullptr) return;
    const auto file = read_file(std::filesystem::path("/usr/share/zoneinfo") / std::string(zone_->name()));
    if (!file) return;
    if (const auto footer = tzif_footer(*file)) rule_ = parse_posix_zone_rule(*footer);
}

std::optional<Zone> Zone::named(std::string_view name) {
    if (const auto* zone = locate(name)) return Zone(zone);
    return std::nullopt;
}

Zone Zone::system_local() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view name = tz;
        if (name.starts_with(':')) name.remove_prefix(1);
        if (const auto* zone = locate(name)) return Zone(zone);
    }
    try {
        return Zone(date::current_zone());
    } catch (const std::exception&) {
        return Zone(locate("UTC"));
    }
}

Zone Zone::configured_or_local(const std::optional<std::string>& name) {
    if (name) {
        if (auto zone = named(*name)) return *zone;
    }
    return system_local();
}

std::chrono::seconds Zone::offset_at(std::chrono::sys_seconds instant) const {
    if (zone_ == nullptr) return std::chrono::seconds{0};
    try {
        const auto info = zone_->get_info(instant);
        if (rule_ && info.end >= open_ended && instant >= info.begin) return rule_->offset_at(instant);
        return info.offset;
    } catch (const std::exception&) {
        return std::chrono::seconds{0};
    }
}

std::string Zone::name() const {
    return zone_ ? std::string(zone_->name()) : std::string("UTC");
}

date::local_time<std::chrono::microseconds> Zone::to_local(Moment moment) const {
    const auto offset = offset_at(std::chrono::floor<std::chrono::seconds>(moment));
    return date::local_time<std::chrono::microseconds>{moment.time_since_epoch() + offset};
}

LocalMoment Zone::split(Moment moment) const {
    return split_local(to_local(moment));
}

LocalMoment split_local(date::local_time<std::chrono::microseconds> local) {
    const auto day = date::floor<date::days>(local);
    return {date::year_month_day{day}, date::weekday{day}, local - day};
}

std::string_view weekday_name_en(date::weekday day) {
    return weekday_en[day.c_encoding()];
}
std::string_view weekday_name_he(date::weekday day) {
    return weekday_he[day.c_encoding()];
}

std::string civil_date_text(date::year_month_day day) {
    return fmt::format("{} {}, {:04}", month_en[static_cast<unsigned>(day.month()) - 1],
                       static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
}

}  // namespace korvane::data
