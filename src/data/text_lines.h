#pragma once

// Line and character helpers shared by the daily-text clean-ups. Texts are UTF-8; "white space"
// is Unicode White_Space throughout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::data::detail {

// Unicode White_Space and decimal digits written out for RE2, whose \s and \d are ASCII-only.
inline constexpr std::string_view re_space =
    R"([\t\n\x0B\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])";
inline constexpr std::string_view re_digit = R"(\p{Nd})";

template <class It>
std::string join_lines(It first, It last) {
    std::string out;
    for (It it = first; it != last; ++it) {
        if (it != first) out += '\n';
        out += *it;
    }
    return out;
}

std::string_view trim_start(std::string_view text);

// Trims white space and U+FEFF from both ends.
std::string_view trim_with_bom(std::string_view text);

// Whether the line, leading white space removed, begins with `prefix` (exact bytes).
inline bool line_begins(std::string_view line, std::string_view prefix) {
    return trim_start(line).starts_with(prefix);
}

bool is_blank_line(std::string_view line);

std::string ascii_lower(std::string_view text);
bool has_ascii_letter(std::string_view text);

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// 2 points per Hebrew character (U+0590..U+05FF, U+FB1D..U+FB4F), minus 3 per ASCII letter.
std::int32_t script_balance(std::string_view text);

// A day line or weekday line: one of the English weekday names followed by a space.
bool begins_with_weekday(std::string_view text);

}  // namespace korvane::data::detail
