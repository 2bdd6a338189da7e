/*
 * Reduces copied Hayom Yom texts to their body, working line by line on views into the text. The
 * English preamble step passes each text that is not empty on to the footnote step, which ends by
 * normalizing characters. The Hebrew step stands apart: it picks a starting line by weighing
 * scripts, drops headers and English lines, and does not normalize characters. Both preamble steps
 * want two study headers before they cut, so a single matching line does not cost any text.
 */
#include "data/hayom_yom_text.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/lines.h"
#include "core/unicode.h"
#include "data/fixed_regex.h"
#include "data/text_lines.h"

namespace korvane::data {

namespace {

using detail::is_blank_line;
using detail::line_begins;

const RE2& footnotes_heading() {
    static const auto re = detail::compile_fixed_regex(
        fmt::format("(?im)^{0}*(FOOTNOTES|Footnotes|הערות){0}*$", detail::re_space), "valid hayom yom regex");
    return *re;
}

// Reference numbers: 1 to 3 digits not starting with 0, after a letter, a quote or bracket, or
// punctuation, and before white space, punctuation or the end of the text.
const std::array<const RE2*, 3>& reference_numbers() {
    static const std::string number = fmt::format("([1-9]{}{{0,2}})", detail::re_digit);
    // Takes the outer brackets off the white-space class, so that its content can stand inside the
    // larger classes below.
    static const std::string space = std::string(detail::re_space.substr(1, detail::re_space.size() - 2));
    // Group 1 is the character before the number and group 3 the one after it; the replacement
    // keeps these two. "word12." becomes "word.", while "page 12." stays, because a space stands
    // before the number.
    static const auto after_letter = detail::compile_fixed_regex(
        fmt::format(R"(([A-Za-z]){}([{}.,;:!?"'”“’)\]]|$))", number, space), "valid hayom yom regex");
    static const auto after_quote = detail::compile_fixed_regex(
        fmt::format(R"((["'”“’)\]]){}([{}.,;:!?]|$))", number, space), "valid hayom yom regex");
    static const auto after_punct = detail::compile_fixed_regex(
        fmt::format(R"(([.,;:!?]){}([{}.,;:!?"'”“’)\]]|$))", number, space), "valid hayom yom regex");
    // Plain pointers into the static objects above, which keep ownership and live as long as this
    // array.
    static const std::array<const RE2*, 3> all{after_letter.get(), after_quote.get(), after_punct.get()};
    return all;
}

// The second character has to end the number, so "12." is not taken for item 1.
bool begins_footnote_item(std::string_view line, char digit) {
    std::string_view t = detail::trim_start(line);
    return t.size() >= 2 && t[0] == digit && (t[1] == '.' || t[1] == ')' || t[1] == ' ');
}

// Tested on each remaining line of a Hebrew text, wherever it stands, and not just at the top.
bool is_english_preamble_line(std::string_view line) {
    static constexpr std::array<std::string_view, 4> prefixes{"Compiled and arranged by",
                                                              "Torah lessons:", "Tehillim:", "Tanya:"};
    std::string_view t = trim(line);
    if (t == "FOOTNOTES") return true;
    for (auto p : prefixes)
        if (t.starts_with(p)) return true;
    return detail::begins_with_weekday(t);
}

// Counts the English study headers that follow one another from line `i`, moving `i` past them.
int count_english_headers(const std::vector<std::string_view>& lines, std::size_t& i) {
    // Each header may be missing, but the order is fixed and a blank line ends the run: "Tanya:"
    // followed by "Tehillim:" counts as 1.
    static constexpr std::array<std::string_view, 3> headers{"Torah lessons:", "Tehillim:", "Tanya:"};
    int n = 0;
    for (auto header : headers) {
        if (i < lines.size() && line_begins(lines[i], header)) {
            ++n;
            ++i;
        }
    }
    return n;
}

}  // namespace

std::string normalize_text_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = decode_utf8(text, pos);
        switch (c) {
            case 0x0000:
            case 0x200B:
            case 0xFEFF: break;
            case 0x00A0:
            case 0x202F: out += ' '; break;
            case 0x00AD:
            case 0x2010:
            case 0x2011:
            case 0x2012:
            case 0x2013:
            case 0x2014:
            case 0x2212: out += '-'; break;
            // Copies the source bytes of the character rather than encoding it anew.
            default: out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

std::string strip_hayom_yom_footnotes_en(std::string_view input) {
    std::string text(input);
    re2::StringPiece match;
    if (footnotes_heading().Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) {
        // The match points into text, so the difference is the heading's offset; text must not
        // change between the match and this line.
        text.resize(static_cast<std::size_t>(match.data() - text.data()));
    }
    // Each pattern works on the result of the one before. "word1,2 next" first becomes "word,2
    // next" and then, through the punctuation pattern, "word, next".
    for (const RE2* re : reference_numbers()) RE2::GlobalReplace(&text, *re, "\\1\\3");

    auto lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (!begins_footnote_item(lines[k], '1')) continue;
        std::size_t next = k + 1;
        while (next < lines.size() && is_blank_line(lines[next])) ++next;
        // One numbered line alone may be body text; only an item 1 whose next line with content is
        // an item 2 counts as a footnote list.
        if (next < lines.size() && begins_footnote_item(lines[next], '2')) {
            // This replaces the text that the views in lines point into, so the loop has to end
            // right after it.
            text = std::string(trim(detail::join_lines(lines.begin(), lines.begin() + static_cast<long>(k))));
            break;
        }
    }
    return normalize_text_chars(text);
}

std::string strip_hayom_yom_preamble_en(std::string_view input) {
    std::string_view trimmed = detail::trim_with_bom(input);
    if (trimmed.empty()) return {};
    auto lines = split_lines(trimmed);
    std::size_t i = 0;
    while (i < lines.size() && is_blank_line(lines[i])) ++i;
    if (i == lines.size()) return strip_hayom_yom_footnotes_en(trimmed);
    // The index may already be past a lone header, but the whole trimmed text is passed on, so
    // that header stays.
    if (count_english_headers(lines, i) < 2) return strip_hayom_yom_footnotes_en(trimmed);

    while (i < lines.size() && is_blank_line(lines[i])) ++i;
    std::string rest(trim(detail::join_lines(lines.begin() + static_cast<long>(i), lines.end())));
    auto rest_lines = split_lines(rest);
    if (!rest_lines.empty() && detail::begins_with_weekday(rest_lines.front())) {
        // The right side builds its own string before the assignment, so the views into rest are
        // still valid while they are joined.
        rest = std::string(trim(detail::join_lines(rest_lines.begin() + 1, rest_lines.end())));
    }
    return strip_hayom_yom_footnotes_en(rest);
}

std::string strip_hayom_yom_preamble_he(std::string_view input) {
    std::string_view trimmed = detail::trim_with_bom(input);
    if (trimmed.empty()) return {};
    auto all = split_lines(trimmed);

    // The start moves to a Hebrew day line only when the lines above it weigh more Latin than
    // Hebrew: of the suffixes that begin at a day line, the heaviest wins, the earlier on a tie.
    std::vector<std::int64_t> suffix(all.size() + 1, 0);
    // suffix[k] is the balance of line k and all lines below it, summed from the end; the extra
    // last entry is the 0 it starts from. Line balances of -30, 5 and 40 give 15, 45 and 40, so a
    // day line at index 1 beats a whole text of 15.
    for (std::size_t k = all.size(); k-- > 0;) suffix[k] = suffix[k + 1] + detail::script_balance(all[k]);
    std::int64_t best = detail::script_balance(trimmed);
    std::size_t start = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (line_begins(all[k], "יום ") && suffix[k] > best) {
            best = suffix[k];
            start = k;
        }
    }
    std::vector<std::string_view> lines(all.begin() + static_cast<long>(start), all.end());

    // Stays the full list unless two headers are found, so a day line that j passes over is
    // otherwise kept.
    std::vector<std::string_view> kept = lines;
    std::size_t j = 0;
    while (j < lines.size() && is_blank_line(lines[j])) ++j;
    if (j < lines.size()) {
        if (line_begins(lines[j], "יום ")) {
            ++j;
            while (j < lines.size() && is_blank_line(lines[j])) ++j;
        }
        int n = 0;
        // The Hebrew headers count only as an unbroken run from the first one, unlike the English
        // ones.
        if (j < lines.size() && line_begins(lines[j], "שיעורים")) {
            n = 1;
            ++j;
            if (j < lines.size() && (line_begins(lines[j], "תהלים") || line_begins(lines[j], "תהילים"))) {
                n = 2;
                ++j;
                if (j < lines.size() && line_begins(lines[j], "תניא")) {
                    n = 3;
                    ++j;
                }
            }
        }
        // Both languages add up: the first Hebrew header followed by "Tehillim:" gives 2, which is
        // enough to cut.
        n += count_english_headers(lines, j);
        if (n >= 2) {
            while (j < lines.size() && is_blank_line(lines[j])) ++j;
            kept.assign(lines.begin() + static_cast<long>(j), lines.end());
        }
    }

    std::vector<std::string_view> body;
    for (auto line : kept)
        if (!is_english_preamble_line(line)) body.push_back(line);
    std::string result(trim(detail::join_lines(body.begin(), body.end())));

    // If Latin still outweighs Hebrew, each line with an ASCII letter goes, including any Hebrew
    // in it, and the result may end up empty.
    if (!result.empty() && detail::script_balance(result) < 0) {
        auto result_lines = split_lines(result);
        std::vector<std::string_view> hebrew;
        for (auto line : result_lines)
            if (!detail::has_ascii_letter(line)) hebrew.push_back(line);
        result = std::string(trim(detail::join_lines(hebrew.begin(), hebrew.end())));
    }
    return result;
}

}  // namespace korvane::data
