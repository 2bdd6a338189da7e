/*
 * Turns the day's service times and the configured classes into rows of one form: time text,
 * label, time of day and a flag set to false. Service rows keep the order they arrive in, while
 * class rows are parsed from text and then sorted.
 */
#include "data/time_lists.h"

#include <algorithm>

#include "config/clock_time.h"

namespace korvane::data {

std::vector<TimeLabel> tefillah_rows(const std::vector<schedule::ServiceTime>& times,
                                     config::DisplayLanguage language) {
    std::vector<TimeLabel> rows;
    rows.reserve(times.size());
    for (const auto& entry : times) {
        rows.push_back({time_text_hm_ampm(entry.time), std::string(schedule::service_label(entry.kind, language)),
                        entry.time, false});
    }
    return rows;
}

std::vector<TimeLabel> class_rows(const config::ClassesConfig& classes) {
    std::vector<TimeLabel> rows;
    rows.reserve(classes.items.size());
    for (const auto& item : classes.items) {
        // The same parser as validation, so a time that validation accepts is shown.
        if (auto parsed = config::parse_clock_time(item.time)) {
            const TimeOfDay time = parsed->since_midnight();
            rows.push_back({time_text_hm_ampm(time), item.label_he, time, false});
        }
    }
    // The projection compares the time alone, so two classes at 20:00 stay in the order of the
    // configuration.
    std::ranges::stable_sort(rows, {}, &TimeLabel::time);
    return rows;
}

}  // namespace korvane::data
