/*
 * Justifies text by padding with whole space characters, so the result is a plain string that an
 * ordinary label can draw. Source lines are split into words that gather until a blank line or the
 * end of the text, and each gathered paragraph is then broken, padded and appended to the output.
 * Word widths come from a callback, which keeps the algorithm independent of fonts; the block
 * function supplies real font measurements, and the cache avoids repeating the work while its
 * inputs stay the same.
 */
#include "ui/justify.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/lines.h"
#include "core/text_hash.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/rich_text.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Appends to `words` without clearing it, which is how the words of several source lines join into
// one paragraph. The views point into `line`, so the text behind it must outlive them.
void split_words(std::string_view line, std::vector<std::string_view>& words) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_ascii_space(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_ascii_space(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
}

struct Word {
    std::string_view text;
    float width = 0;
};

// Keeps a row whose own first letter is right-to-left in its left-to-right paragraph: each line
// of the result is read as a paragraph of its own.
constexpr std::string_view kLeftToRightMark = "\u200E";

// Writes the gathered words to `out` as one paragraph and empties `pending` on each path, ready
// for the next one. It adds no line feed after the paragraph; the caller places the separator.
void flush(std::vector<std::string_view>& pending, std::string& out, float target, float space,
           const std::function<float(std::string_view)>& word_width) {
    if (pending.empty()) return;
    std::string joined;
    for (std::string_view w : pending) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    // A right-to-left paragraph is not broken here: laid out as one line, it is wrapped and
    // ordered with its own direction.
    if (text::Paragraph(joined).right_to_left()) {
        out += joined;
        pending.clear();
        return;
    }
    std::vector<std::vector<Word>> lines;
    float line_width = 0;
    for (std::string_view w : pending) {
        const float width = word_width(w);
        // The first word opens a line whatever its width, so a word wider than the target gets a
        // line of its own that overruns it instead of being split.
        if (lines.empty() || line_width + space + width > target) {
            lines.push_back({{w, width}});
            line_width = width;
        } else {
            lines.back().push_back({w, width});
            line_width += space + width;
        }
    }
    std::string row;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        if (li > 0) out += '\n';
        const auto& line = lines[li];
        row.clear();
        const bool last = li + 1 == lines.size();
        // A line of one word has no gaps, and the padding below divides by the number of gaps, so
        // such lines take this branch along with the paragraph's last line.
        if (last || line.size() < 2) {
            for (std::size_t k = 0; k < line.size(); ++k) {
                if (k > 0) row += ' ';
                row += line[k].text;
            }
        } else {
            float sum = 0;
            for (const auto& w : line) sum += w.width;
            const long gaps = static_cast<long>(line.size()) - 1;
            // With a target of 300, four words totalling 250 and a space of 5, the three gaps
            // already use 15, which leaves a room of 35 and so 7 extra spaces.
            const float room = std::max(target - (sum + space * static_cast<float>(gaps)), 0.0f);
            long extra = static_cast<long>(std::floor(room / space));
            // The cap keeps a line with few words from being torn wide apart; a line that reaches
            // it stays short of the target.
            extra = std::clamp(extra, 0L, 8 * gaps);
            for (std::size_t k = 0; k < line.size(); ++k) {
                if (k > 0) {
                    const long g = static_cast<long>(k) - 1;
                    // The remainder goes to the leftmost gaps, one space each: 7 extra over 3 gaps
                    // gives 4, 3 and 3 spaces.
                    const long spaces = 1 + extra / gaps + (g < extra % gaps ? 1 : 0);
                    row.append(static_cast<std::size_t>(spaces), ' ');
                }
                row += line[k].text;
            }
        }
        if (text::Paragraph(row).right_to_left()) out += kLeftToRightMark;
        out += row;
    }
    pending.clear();
}

}  // namespace

std::string justify_words(std::string_view text, float target_width, float space_width,
                          const std::function<float(std::string_view)>& word_width) {
    // The floor of 1 keeps the division by the space width in flush from dividing by zero when a
    // font reports no width.
    const float space = std::max(space_width, 1.0f);
    std::vector<std::string_view> pending;
    std::string out;
    for (std::string_view line : lines_of(text, LineBreak::crlf, LastBreak::starts_line)) {
        if (!is_blank(line)) {
            split_words(line, pending);
            continue;
        }
        flush(pending, out, target_width, space, word_width);
        // Tops the output up to two line feeds and no further, so a run of blank lines still gives
        // one empty line between paragraphs. Line feeds at either end are trimmed after the loop.
        if (out.empty())
            out += '\n';
        else if (!out.ends_with("\n\n"))
            out += out.ends_with('\n') ? "\n" : "\n\n";
    }
    flush(pending, out, target_width, space, word_width);
    const std::size_t first = out.find_first_not_of('\n');
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of('\n');
    return out.substr(first, last - first + 1);
}

std::string justify_ltr_block(Rect area, std::string_view text, float size) {
    const FontRef font{FontFamily::proportional, size};
    const float target = std::max(area.width() - 6.0f, 40.0f);
    return justify_words(text, target, space_width(font),
                         [&](std::string_view word) { return text_width_in_font(word, font); });
}

// The keys are compared before any word is measured, so an unchanged call costs one hash of the
// text. The text is recognised by its hash alone, and `filled` forces the first call to compute
// even if the initial zero keys happen to match.
bool JustifyCache::update(Rect area, std::string_view text, float size) {
    const std::uint64_t hash = text_hash(text);
    const std::int32_t w = tenths_key(area.width());
    const std::int32_t s = tenths_key(size);
    const std::uint64_t fonts = toolkit().fonts.generation();
    if (filled && hash == source_hash && w == width_key && s == size_key && fonts == font_generation) return false;
    source_hash = hash;
    width_key = w;
    size_key = s;
    font_generation = fonts;
    filled = true;
    justified = justify_ltr_block(area, text, size);
    return true;
}

}  // namespace korvane::ui
