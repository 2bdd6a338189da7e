#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/display_data.h"
#include "data/zone.h"

namespace korvane::app {

// The one seam for "now": the real clocks in the board, fixed or stepped ones in tests.
struct Clocks {
    std::function<std::chrono::system_clock::time_point()> utc;
    std::function<std::chrono::steady_clock::time_point()> steady;

    static Clocks system();
};

// Shows the board for another day or time of day without touching the system clock. Never saved.
struct TestClock {
    std::int32_t day_offset = 0;                   // days added to the date; 0 = the real date
    std::optional<data::TimeOfDay> time_override;  // replaces the time of day
    std::string time_text;                         // the settings window's Testing entry

    bool active() const { return day_offset != 0 || time_override.has_value(); }
    // Moves the offset by whole days, saturating at the 32-bit limits.
    void shift_days(std::int64_t days);
    // Back to the real date and time, the Testing entry emptied.
    void reset();
    bool operator==(const TestClock&) const = default;
};

// The moment the board shows for the real UTC time `real`. A time override is resolved in `zone`:
// a repeated local time takes the earlier instant, a skipped one is read one hour later. The
// result stays inside the civil years 1 to 9999.
data::Moment display_moment(std::chrono::system_clock::time_point real, const TestClock& clock, const data::Zone& zone);

// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped (rounded towards the past).
std::int64_t display_second(data::Moment moment);

// The time of the latest-Shema row among the zmanim, or nothing when the list is not the zmanim rows.
std::optional<data::TimeOfDay> shema_row_time(const data::DisplayData& data);

}  // namespace korvane::app
