#include "data/adar_sections.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "core/lines.h"
#include "core/unicode.h"
#include "data/hayom_yom_text.h"
#include "data/text_lines.h"

namespace korvane::data {

namespace {

using detail::line_begins;

bool is_en_adar2_header(std::string_view line) {
    static constexpr std::array<std::string_view, 8> days{"Sunday ",   "Monday ", "Tuesday ",  "Wednesday ",
                                                          "Thursday ", "Friday ", "Saturday ", "Shabbat "};
    static constexpr std::array<std::string_view, 3> names{"Adar Sheini", "Adar Sheni", "Adar II"};
    bool day = false;
    for (auto d : days) day = day || line_begins(line, d);
    // Both tests are needed: a line of prose may mention the month without opening with a weekday.
    if (!day) return false;
    for (auto n : names)
        if (line.find(n) != std::string_view::npos) return true;
    return false;
}

bool is_stop_line(std::string_view line) {
    std::string_view t = detail::trim_start(line);
    // Any Hebrew day line stops the English entry, not only one that names Adar II.
    return t.starts_with("Compiled and arranged by") || t == "FOOTNOTES" || t.starts_with("יום ");
}

template <class It>
std::string joined_trimmed(It first, It last) {
    return std::string(trim(detail::join_lines(first, last)));
}

}  // namespace

bool is_he_adar2_header(std::string_view line) {
    return line_begins(line, "יום ") &&
           (line.find("אדר שני") != std::string_view::npos || line.find("אדר ב") != std::string_view::npos);
}

std::optional<NonLeapAdarSections> parse_non_leap_adar_dual_sections(std::string_view raw_he) {
    auto lines = split_lines(raw_he);
    std::optional<std::size_t> e, h;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The first English header wins but the last Hebrew one, since `h` is overwritten on each
        // match.
        if (!e && is_en_adar2_header(lines[k])) e = k;
        if (is_he_adar2_header(lines[k])) h = k;
    }
    if (!e || !h || *e == 0 || *h <= *e) return std::nullopt;
    auto at = [&](std::size_t k) { return lines.begin() + static_cast<long>(k); };

    NonLeapAdarSections s;
    s.he_adar1 = joined_trimmed(lines.begin(), at(*e));
    if (s.he_adar1.empty()) return std::nullopt;
    if (is_stop_line(lines[*e + 1])) return std::nullopt;
    std::size_t end = *h;
    for (std::size_t k = *e + 2; k < lines.size(); ++k) {
        if (is_stop_line(lines[k])) {
            end = k;
            break;
        }
    }
    if (*h + 1 >= lines.size()) return std::nullopt;
    s.en_adar2 = joined_trimmed(at(*e + 1), at(end));
    s.he_adar2 = joined_trimmed(at(*h + 1), lines.end());
    if (s.en_adar2.empty() || s.he_adar2.empty()) return std::nullopt;
    return s;
}

HayomYomTexts compose_hayom_yom(std::string_view raw_he, std::string_view raw_en, bool non_leap_adar) {
    HayomYomTexts out{strip_hayom_yom_preamble_he(raw_he), strip_hayom_yom_preamble_en(raw_en)};
    if (!non_leap_adar) return out;
    auto sections = parse_non_leap_adar_dual_sections(raw_he);
    if (!sections) return out;

    std::string a = strip_hayom_yom_preamble_he(sections->he_adar1);
    std::string b = strip_hayom_yom_preamble_he(sections->he_adar2);
    if (!a.empty() && !b.empty()) out.he = fmt::format("אדר א׳:\n{}\n\nאדר ב׳:\n{}", a, b);
    const std::string& c = out.en;
    // The Adar II English comes from the Hebrew raw text, while the Adar I English is the separate
    // English text. `c` refers to `out.en` itself, which is fine because the new string is
    // complete before it is assigned.
    std::string d = strip_hayom_yom_preamble_en(sections->en_adar2);
    if (!c.empty() && !d.empty()) out.en = fmt::format("Adar I:\n{}\n\nAdar II:\n{}", c, d);
    return out;
}

}  // namespace korvane::data
