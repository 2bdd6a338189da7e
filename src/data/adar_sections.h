#pragma once

// In Adar of a 12-month year a day's Hayom Yom text can carry the Adar I entry and, after an
// Adar II header, the same day's Adar II entry; the board shows both under headings.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::data {

struct NonLeapAdarSections {
    std::string he_adar1;
    std::string he_adar2;
    std::string en_adar2;
    bool operator==(const NonLeapAdarSections&) const = default;
};

// A Hebrew day line ("יום ") that names Adar II.
bool is_he_adar2_header(std::string_view line);

// The three entries of a raw Hebrew text of the two-entry shape; none otherwise.
std::optional<NonLeapAdarSections> parse_non_leap_adar_dual_sections(std::string_view raw_he);

struct HayomYomTexts {
    std::string he;
    std::string en;
    bool operator==(const HayomYomTexts&) const = default;
};

// The shown Hayom Yom texts from the chosen raw texts: the normal clean-up, and on a day of
// Adar in a 12-month year the two-section forms where both sections have text.
HayomYomTexts compose_hayom_yom(std::string_view raw_he, std::string_view raw_en, bool non_leap_adar);

}  // namespace korvane::data
