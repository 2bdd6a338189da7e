/*
 * Reads an hour and a minute with one cursor that moves forward through the trimmed text: each
 * number leaves it on the next unread character, and the caller checks what stands there.
 */
#include "config/clock_time.h"

#include "core/unicode.h"

namespace korvane::config {

namespace {

// One or two ASCII digits at `pos`, as the date library's %H and %M read them.
std::optional<unsigned> read_number(std::string_view text, std::size_t& pos) {
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && digits < 2 && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ClockTime> parse_clock_time(std::string_view text) {
    const std::string_view t = trim(text);
    std::size_t pos = 0;
    const auto hour = read_number(t, pos);
    if (!hour || *hour > 23 || pos >= t.size() || t[pos] != ':') return std::nullopt;
    ++pos;
    const auto minute = read_number(t, pos);
    // "7:5" reads as 07:05, while "12:345" stops after 34 and is refused for the 5 left over.
    if (!minute || *minute > 59 || pos != t.size()) return std::nullopt;
    return ClockTime{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute)};
}

}  // namespace korvane::config
