/*
 * Formats times of day for the board and builds and marks the rows of its time lists. The text
 * functions share whole seconds since midnight, from which hour, minute and half of the day are
 * derived.
 */
#include "data/display_data.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "config/clock_time.h"

namespace korvane::data {

namespace {

constexpr std::int64_t seconds_of(TimeOfDay time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

std::string hour_minute(std::int64_t s) {
    // 45000 s is hour 12, which the remainder turns into 0 and the next line back into 12, giving
    // "12:30".
    std::int64_t hour = (s / 3600) % 12;
    if (hour == 0) hour = 12;
    return fmt::format("{}:{:02}", hour, (s / 60) % 60);
}

const char* am_pm(std::int64_t s) {
    return s < 43200 ? "am" : "pm";
}

TimeOfDay parse_static(std::string_view hhmm) {
    // The length test keeps hours at two digits: "9:30" aborts.
    auto parsed = hhmm.size() == 5 ? config::parse_clock_time(hhmm) : std::nullopt;
    if (!parsed) {
        std::fputs("static sample times must parse\n", stderr);
        std::abort();
    }
    return parsed->since_midnight();
}

}  // namespace

std::string time_text_hm(TimeOfDay time) {
    return hour_minute(seconds_of(time));
}

std::string time_text_hm_ampm(TimeOfDay time) {
    const auto s = seconds_of(time);
    return fmt::format("{} {}", hour_minute(s), am_pm(s));
}

std::string time_text_hms_ampm(TimeOfDay time) {
    const auto s = seconds_of(time);
    return fmt::format("{}:{:02} {}", hour_minute(s), s % 60, am_pm(s));
}

TimeLabel tl(std::string_view hhmm, std::string_view label) {
    const auto time = parse_static(hhmm);
    return {time_text_hm(time), std::string(label), time, false};
}

TimeLabel tl_ampm(std::string_view hhmm, std::string_view label) {
    const auto time = parse_static(hhmm);
    return {time_text_hm_ampm(time), std::string(label), time, false};
}

void mark_next(std::vector<TimeLabel>& rows, TimeOfDay now) {
    bool marked = false;
    for (auto& row : rows) {
        // Writes each row's flag, so an old mark is cleared. With rows at 7:00, 9:00 and 10:00 and
        // now at 9:00, the second is marked.
        row.is_next = !marked && row.time >= now;
        marked = marked || row.is_next;
    }
}

}  // namespace korvane::data
