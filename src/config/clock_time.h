#pragma once

// The one reading of a configured "HH:MM" time, shared by validation and the day data, so a
// time that validation accepts is a time the board shows.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::config {

struct ClockTime {
    std::uint8_t hour = 0;    // 0..23
    std::uint8_t minute = 0;  // 0..59
    std::chrono::minutes since_midnight() const { return std::chrono::minutes(hour * 60 + minute); }
    auto operator<=>(const ClockTime&) const = default;
};

// A 24-hour "%H:%M" time once Unicode white space is trimmed from both ends: one or two digits
// of hour, a colon, one or two digits of minute, nothing else (no seconds, no AM/PM).
std::optional<ClockTime> parse_clock_time(std::string_view text);

}  // namespace korvane::config
