#pragma once

// Clean-up of the Hayom Yom texts copied from published pages: study-portion headers, weekday
// lines, footnotes, reference numbers and special characters. Pure functions.

#include <string>
#include <string_view>

namespace korvane::data {

// English: drops a preamble of at least two of the headers "Torah lessons:", "Tehillim:",
// "Tanya:" and a weekday line after them, then `strip_hayom_yom_footnotes_en`.
std::string strip_hayom_yom_preamble_en(std::string_view text);

// English: cuts at a footnotes heading, removes reference numbers and a footnote list, and
// normalizes special characters.
std::string strip_hayom_yom_footnotes_en(std::string_view text);

// Hebrew: finds the Hebrew day line, drops the headers and English page furniture.
std::string strip_hayom_yom_preamble_he(std::string_view text);

// Removes invisible characters and maps no-break spaces to spaces and dashes to "-".
std::string normalize_text_chars(std::string_view text);

}  // namespace korvane::data
