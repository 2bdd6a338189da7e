/*
 * Holds small helpers for UTF-8 text: trimming, blank and letter tests, ASCII lowercasing, literal
 * replacement and a score that weighs Hebrew against Latin letters. The trimming functions return
 * views into the caller's text, which must outlive them, while the functions that change
 * characters return new strings.
 */
#include "data/text_lines.h"

#include <array>

#include "core/unicode.h"

namespace korvane::data::detail {

std::string_view trim_start(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        // `next` moves past a whole character, and `start` follows only if it was white space, so
        // the text is never cut inside a character.
        if (!is_white_space(decode_utf8(text, next))) break;
        start = next;
    }
    return text.substr(start);
}

std::string_view trim_with_bom(std::string_view text) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    // A mark can hide white space and white space can hide a mark, so both are stripped until a
    // pass removes nothing.
    for (;;) {
        std::string_view before = text;
        text = trim(text);
        while (text.starts_with(bom)) text.remove_prefix(bom.size());
        while (text.ends_with(bom)) text.remove_suffix(bom.size());
        if (text.size() == before.size()) return text;
    }
}

bool is_blank_line(std::string_view line) {
    return is_blank(line);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters are outside A to Z, so Hebrew text and the length stay
    // unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_ascii_letter(std::string_view text) {
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search resumes after the match in the source, so inserted text is not searched again
        // and "&" can become "&amp;". `from` must not be empty, or the position would not advance.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::int32_t script_balance(std::string_view text) {
    std::int32_t sum = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = decode_utf8(text, pos);
        // The Hebrew block, including its vowel points, and the Hebrew presentation forms. Three
        // such characters balance two Latin letters: 6 - 6 = 0.
        if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) {
            sum += 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            sum -= 3;
        }
    }
    return sum;
}

bool begins_with_weekday(std::string_view text) {
    // The trailing space demands a whole word, so "Mondays" does not match.
    static constexpr std::array<std::string_view, 7> names{"Sunday ",   "Monday ", "Tuesday ", "Wednesday ",
                                                           "Thursday ", "Friday ", "Saturday "};
    for (auto name : names)
        if (text.starts_with(name)) return true;
    return false;
}

}  // namespace korvane::data::detail
