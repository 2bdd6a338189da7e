/*
 * Finds the board's time zone and turns UTC moments into local dates, weekdays and times of day,
 * with the names to print them. Lookups go through locate, which turns the library's exceptions
 * into a null pointer, so a failed name leads on to the next choice: configured name, TZ, system
 * zone, UTC. Conversion goes from to_local, which applies the offset, to split_local, which cuts
 * the result at midnight.
 */
#include "data/zone.h"

#include <array>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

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
// Starts at January = 0, whereas the library's months start at 1, hence the subtraction in
// civil_date_text.
constexpr std::array<std::string_view, 12> month_en = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};

}  // namespace

Zone::Zone(const date::time_zone* zone) : rules_(zone) {}

std::optional<Zone> Zone::named(std::string_view name) {
    if (const auto* zone = locate(name)) return Zone(zone);
    return std::nullopt;
}

Zone Zone::system_local() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view name = tz;
        // TZ may carry a leading colon, as in ":Europe/London"; the zone database knows the name
        // without it.
        if (name.starts_with(':')) name.remove_prefix(1);
        if (const auto* zone = locate(name)) return Zone(zone);
    }
    try {
        return Zone(date::current_zone());
    } catch (const std::exception&) {
        // If even UTC cannot be located the zone holds a null pointer, which name() reports as
        // "UTC".
        return Zone(locate("UTC"));
    }
}

Zone Zone::configured_or_local(const std::optional<std::string>& name) {
    if (name) {
        if (auto zone = named(*name)) return *zone;
    }
    return system_local();
}

std::string Zone::name() const {
    return tz() ? std::string(tz()->name()) : std::string("UTC");
}

date::local_time<std::chrono::microseconds> Zone::to_local(Moment moment) const {
    // The offset is looked up by whole second, rounded down so that moments before 1970 do not
    // slip into the next second. The fraction survives because the offset is added to the full
    // moment.
    const auto offset = offset_at(std::chrono::floor<std::chrono::seconds>(moment));
    return date::local_time<std::chrono::microseconds>{moment.time_since_epoch() + offset};
}

LocalMoment Zone::split(Moment moment) const {
    return split_local(to_local(moment));
}

LocalMoment split_local(date::local_time<std::chrono::microseconds> local) {
    // Rounding down, not toward zero, keeps the time of day from 0 up to but not including 24
    // hours, also before 1970.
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
    // The date must have a valid month, as month 0 would index outside the table. Years are padded
    // to four digits: 987 prints as 0987.
    return fmt::format("{} {}, {:04}", month_en[static_cast<unsigned>(day.month()) - 1],
                       static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
}

}  // namespace korvane::data
