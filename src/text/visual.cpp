#include "text/visual.h"

#include <fribidi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/lines.h"
#include "core/unicode.h"

namespace korvane::text {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The only characters mirrored at right-to-left levels; the painter draws every other glyph as is.
constexpr std::array<std::pair<char32_t, char32_t>, 12> kMirrors{{
    {U'(', U')'},
    {U')', U'('},
    {U'<', U'>'},
    {U'>', U'<'},
    {U'[', U']'},
    {U']', U'['},
    {U'{', U'}'},
    {U'}', U'{'},
    {U'\u00AB', U'\u00BB'},
    {U'\u00BB', U'\u00AB'},
    {U'\u2039', U'\u203A'},
    {U'\u203A', U'\u2039'},
}};

char32_t mirrored(char32_t c) {
    for (auto [from, to] : kMirrors)
        if (from == c) return to;
    return 0;
}

bool is_invisible_format(char32_t c) {
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || c == 0xE0001 ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// Characters whose level rule L1 resets together with white space: besides white space the
// isolates, and (because the analysis keeps them in place) embeddings, overrides and boundary
// neutrals.
bool resets_with_white_space(FriBidiCharType t) {
    switch (t) {
        case FRIBIDI_TYPE_WS:
        case FRIBIDI_TYPE_BN:
        case FRIBIDI_TYPE_LRE:
        case FRIBIDI_TYPE_RLE:
        case FRIBIDI_TYPE_LRO:
        case FRIBIDI_TYPE_RLO:
        case FRIBIDI_TYPE_PDF:
        case FRIBIDI_TYPE_LRI:
        case FRIBIDI_TYPE_RLI:
        case FRIBIDI_TYPE_FSI:
        case FRIBIDI_TYPE_PDI: return true;
        default: return false;
    }
}

bool is_separator(FriBidiCharType t) {
    return t == FRIBIDI_TYPE_SS || t == FRIBIDI_TYPE_BS;
}

// Buffers reused across calls: the function runs for many labels every frame.
struct RowScratch {
    std::vector<FriBidiLevel> levels;
    std::vector<std::uint32_t> order;
};

}  // namespace

// The resolved levels of one paragraph, before the line rules that each row applies itself.
struct Paragraph::Analysis {
    std::vector<FriBidiChar> chars;
    std::vector<std::uint32_t> starts;  // byte offset of each character; one extra at the end
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
    FriBidiLevel first_level = 0;
    std::size_t first_end = 0;  // characters of the first paragraph, its separator included
    bool reordered = false;     // the analysis ran and some character has an odd level
    bool right_to_left = false;

    // Fills the analysis for `line`; leaves `reordered` false when the line stays as written.
    void run(std::string_view line) {
        chars.clear();
        starts.clear();
        reordered = right_to_left = false;
        for (std::size_t pos = 0; pos < line.size();) {
            starts.push_back(static_cast<std::uint32_t>(pos));
            chars.push_back(decode_utf8(line, pos));
        }
        starts.push_back(static_cast<std::uint32_t>(line.size()));
        const auto n = static_cast<FriBidiStrIndex>(chars.size());
        if (n == 0) return;

        types.resize(n);
        brackets.resize(n);
        levels.resize(n);
        fribidi_get_bidi_types(chars.data(), n, types.data());
        fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());

        // A paragraph separator inside the line (a carriage return, U+2029) starts a paragraph
        // whose direction is detected afresh; the line is still reordered as one unit.
        for (FriBidiStrIndex begin = 0; begin < n;) {
            FriBidiStrIndex end = begin;
            while (end < n && types[end] != FRIBIDI_TYPE_BS) ++end;
            if (end < n) ++end;  // the separator belongs to the paragraph it ends
            FriBidiParType direction = FRIBIDI_PAR_ON;
            if (fribidi_get_par_embedding_levels_ex(types.data() + begin, brackets.data() + begin, end - begin,
                                                    &direction, levels.data() + begin) == 0)
                return;  // out of memory inside the library: leave the line as it is
            if (begin == 0) {
                first_level = FRIBIDI_DIR_TO_LEVEL(direction);
                first_end = static_cast<std::size_t>(end);
            }
            begin = end;
        }
        right_to_left = (first_level & 1) != 0;
        reordered = std::any_of(levels.begin(), levels.end(), [](FriBidiLevel l) { return (l & 1) != 0; });
    }

    std::size_t index_of(std::size_t byte) const {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin());
    }

    // Rules L1 and L2 over the characters [b, e): `s.order` holds their indices left to right
    // and `s.levels` their levels after L1. False when the row stays as written.
    bool order_row(std::size_t b, std::size_t e, RowScratch& s) const {
        if (!reordered || b >= e) return false;
        if (std::none_of(levels.begin() + b, levels.begin() + e, [](FriBidiLevel l) { return (l & 1) != 0; }))
            return false;
        s.levels.assign(levels.begin() + b, levels.begin() + e);
        // L1 over the part of the row in the first paragraph: separators, the white space before
        // them and the white space at the row's end take the paragraph level.
        const std::size_t l1_end = std::min(e, first_end);
        bool trailing = true;
        for (std::size_t i = l1_end; i-- > b;) {
            const FriBidiCharType t = types[i];
            if (is_separator(t)) {
                s.levels[i - b] = first_level;
                trailing = true;
            } else if (trailing && resets_with_white_space(t)) {
                s.levels[i - b] = first_level;
            } else {
                trailing = false;
            }
        }
        // L2: from the highest level down to the lowest odd one, reverse every run at or above it.
        const std::size_t n = e - b;
        s.order.resize(n);
        for (std::size_t i = 0; i < n; ++i) s.order[i] = static_cast<std::uint32_t>(i);
        FriBidiLevel highest = 0;
        FriBidiLevel lowest_odd = 127;
        for (FriBidiLevel l : s.levels) {
            highest = std::max(highest, l);
            if (l & 1) lowest_odd = std::min(lowest_odd, l);
        }
        for (int level = highest; level >= lowest_odd; --level) {
            for (std::size_t i = 0; i < n;) {
                if (s.levels[s.order[i]] < level) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < n && s.levels[s.order[j]] >= level) ++j;
                std::reverse(s.order.begin() + i, s.order.begin() + j);
                i = j;
            }
        }
        return true;
    }

    // Appends the row of bytes [begin, end) of `line` in display order.
    void append_row(std::string_view line, std::size_t begin, std::size_t end, std::string& out, RowScratch& s) const {
        const std::size_t b = index_of(begin), e = index_of(end);
        if (!order_row(b, e, s)) {
            out.append(line.substr(begin, end - begin));
            return;
        }
        for (std::uint32_t k : s.order) {
            const std::size_t index = b + k;
            if (s.levels[k] & 1) {
                if (char32_t m = mirrored(chars[index])) {
                    append_utf8(out, m);
                    continue;
                }
            }
            // The original bytes, so that bytes which are not valid UTF-8 survive unchanged.
            out.append(line.substr(starts[index], starts[index + 1] - starts[index]));
        }
    }
};

namespace {}  // namespace

bool has_hebrew(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        unsigned char b = p[i];
        if (b < 0xD6) continue;
        unsigned char b1 = p[i + 1];
        if (!is_continuation(b1)) continue;
        if (b == 0xD7 || (b == 0xD6 && b1 >= 0x90)) return true;  // U+0590..U+05FF
        if (b == 0xEF && i + 2 < n && is_continuation(p[i + 2])) {
            unsigned char b2 = p[i + 2];
            if ((b1 == 0xAC && b2 >= 0x9D) || (b1 == 0xAD && b2 <= 0x8F)) return true;  // U+FB1D..U+FB4F
        }
    }
    return false;
}

std::string visual(std::string_view logical) {
    if (!has_hebrew(logical)) return std::string(logical);
    thread_local Paragraph::Analysis analysis;
    thread_local RowScratch scratch;
    std::string out;
    out.reserve(logical.size());
    bool first = true;
    for (std::string_view line : lines_of(logical, LineBreak::lf, LastBreak::starts_line)) {
        if (!first) out.push_back('\n');
        first = false;
        analysis.run(line);
        analysis.append_row(line, 0, line.size(), out, scratch);
    }
    return out;
}

Paragraph::Paragraph(std::string_view logical) : Paragraph(logical, has_hebrew(logical)) {}

Paragraph::Paragraph(std::string_view logical, bool analyse) : text_(logical) {
    if (!analyse) return;
    analysis_ = std::make_unique<Analysis>();
    analysis_->run(text_);
}

Paragraph::~Paragraph() = default;
Paragraph::Paragraph(Paragraph&&) noexcept = default;
Paragraph& Paragraph::operator=(Paragraph&&) noexcept = default;

bool Paragraph::right_to_left() const {
    return analysis_ && analysis_->right_to_left;
}

std::string Paragraph::visual_row(std::size_t begin, std::size_t end) const {
    end = std::min(end, text_.size());
    begin = std::min(begin, end);
    if (!analysis_) return text_.substr(begin, end - begin);
    thread_local RowScratch scratch;
    std::string out;
    out.reserve(end - begin);
    analysis_->append_row(text_, begin, end, out, scratch);
    return out;
}

void Paragraph::visual_characters(std::size_t begin, std::size_t end, std::vector<Character>& out) const {
    out.clear();
    end = std::min(end, text_.size());
    begin = std::min(begin, end);
    thread_local RowScratch scratch;
    auto in_order = [&](std::size_t from, std::size_t to) {
        for (std::size_t pos = from; pos < to;) {
            const std::size_t start = pos;
            decode_utf8(text_, pos);
            out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos), 0});
        }
    };
    if (!analysis_) return in_order(begin, end);
    const Analysis& a = *analysis_;
    const std::size_t b = a.index_of(begin), e = a.index_of(end);
    if (!a.order_row(b, e, scratch)) return in_order(begin, end);
    for (std::uint32_t k : scratch.order) {
        const std::size_t index = b + k;
        const char32_t m = (scratch.levels[k] & 1) ? mirrored(a.chars[index]) : 0;
        out.push_back({a.starts[index], a.starts[index + 1], m});
    }
}

bool has_invisible_format(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0xC2) {
            ++pos;
            continue;
        }
        if (is_invisible_format(decode_utf8(text, pos))) return true;
    }
    return false;
}

std::string remove_invisible_format(std::string_view text) {
    if (!has_invisible_format(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        if (!is_invisible_format(decode_utf8(text, pos))) out.append(text.substr(start, pos - start));
    }
    return out;
}

}  // namespace korvane::text
