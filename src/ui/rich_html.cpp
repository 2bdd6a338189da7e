#include "ui/rich_html.h"

#include <algorithm>
#include <cstring>

#include "core/lines.h"
#include "core/text_hash.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/toolkit/pixel_text.h"
#include "ui/toolkit/symbols.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

constexpr std::size_t kMainText = 7;
constexpr std::size_t kSecondaryText = 8;
constexpr std::size_t kAccent = 9;

bool is_break_space(char c) {
    return c == ' ' || c == '\t';
}

// The bytes [begin, end) of a paragraph that come from one run.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    const RichRun* run = nullptr;
};

// Lays the page out paragraph by paragraph (the runs' text between line feeds): each paragraph
// finds its direction once, is wrapped in logical order between words, and each row is then put
// in display order across its styled pieces and placed on its paragraph's side.
class RowBuilder {
public:
    RowBuilder(float width, bool reorder) : width_(width), reorder_(reorder) {}

    // Part of `run` without line feeds.
    void add(std::string_view text, const RichRun& run) {
        spans_.push_back({paragraph_.size(), paragraph_.size() + text.size(), &run});
        paragraph_ += text;
    }

    // Ends the paragraph; `run` holds the line feed.
    void line_feed(const RichRun& run) {
        finish_paragraph(&run);
        paragraph_.clear();
        spans_.clear();
    }

    RichLayout finish() {
        finish_paragraph(nullptr);
        out_.size = {widest_, y_};
        return std::move(out_);
    }

private:
    float line_height(FontRef font) {
        for (const auto& [ref, h] : heights_)
            if (ref == font) return h;
        const float h = measure_text("Ag", font).y;
        heights_.push_back({font, h});
        return h;
    }

    float width_of(std::size_t begin, std::size_t end) {
        float w = 0;
        for (const Span& span : spans_) {
            const std::size_t b = std::max(begin, span.begin), e = std::min(end, span.end);
            if (b < e) w += text_width_in_font(std::string_view(paragraph_).substr(b, e - b), span.run->font);
        }
        return w;
    }

    // Rows as byte ranges of the paragraph: greedy, breaking only at spaces, which never open or
    // close a row; a word wider than the row is broken at its edge.
    std::vector<std::pair<std::size_t, std::size_t>> wrap() {
        std::vector<std::pair<std::size_t, std::size_t>> rows;
        const std::string_view p = paragraph_;
        std::size_t start = 0, end = 0, pos = 0;
        float x = 0;
        bool open = false;
        while (pos < p.size()) {
            std::size_t word = pos;
            while (word < p.size() && is_break_space(p[word])) ++word;
            std::size_t word_end = word;
            while (word_end < p.size() && !is_break_space(p[word_end])) ++word_end;
            if (word_end == word) break;
            // The spaces before the word count only when the word joins the row.
            const float joined = open ? width_of(end, word_end) : 0;
            if (open && x + joined <= width_) {
                x += joined;
            } else {
                if (open) rows.emplace_back(start, end);
                start = break_long_word(word, word_end, rows);
                x = width_of(start, word_end);
                open = true;
            }
            end = pos = word_end;
        }
        if (open) rows.emplace_back(start, end);
        return rows;
    }

    // A word wider than the row (a web address) is broken between characters at the row's edge:
    // adds the rows it fills whole and returns where its last part begins.
    std::size_t break_long_word(std::size_t word, std::size_t word_end,
                                std::vector<std::pair<std::size_t, std::size_t>>& rows) {
        const std::string_view p = paragraph_;
        while (width_of(word, word_end) > width_) {
            std::vector<std::size_t> cuts;  // character ends after the first character
            for (std::size_t i = word + 1; i <= word_end; ++i)
                if (i == word_end || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) cuts.push_back(i);
            // The most characters that fit, at least one.
            std::size_t lo = 0, hi = cuts.size() - 1;
            while (lo < hi) {
                const std::size_t mid = (lo + hi + 1) / 2;
                if (width_of(word, cuts[mid]) <= width_)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (cuts[lo] >= word_end) break;
            rows.emplace_back(word, cuts[lo]);
            word = cuts[lo];
        }
        return word;
    }

    const Span& span_at(std::size_t byte) const {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), byte,
                                   [](std::size_t b, const Span& s) { return b < s.end; });
        return it == spans_.end() ? spans_.back() : *it;
    }

    void finish_paragraph(const RichRun* ending) {
        const text::Paragraph bidi(paragraph_, reorder_);
        auto rows = wrap();
        if (rows.empty()) rows.emplace_back(0, 0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto [begin, end] = rows[r];
            const bool last = r + 1 == rows.size();
            // As high as its tallest font; the last row also holds the fonts of the runs that
            // reach it without a word, and of the line feed that ends it.
            float height = ending != nullptr && last ? line_height(ending->font) : 0;
            for (const Span& span : spans_)
                if ((span.begin < end && span.end > begin) || (last && span.begin >= begin))
                    height = std::max(height, line_height(span.run->font));
            place_row(bidi, begin, end);
            y_ += height;
        }
    }

    void place_row(const text::Paragraph& bidi, std::size_t begin, std::size_t end) {
        if (begin >= end) return;
        bidi.visual_characters(begin, end, chars_);
        const std::size_t first = out_.pieces.size();
        const RichRun* current = nullptr;
        for (const auto& ch : chars_) {
            const RichRun* run = span_at(ch.begin).run;
            if (current == nullptr || run->font != current->font || run->colour != current->colour) {
                out_.pieces.push_back({{}, run->font, run->colour, {0, y_}});
                current = run;
            }
            std::string& text = out_.pieces.back().text;
            if (ch.mirror != 0)
                append_utf8(text, ch.mirror);
            else
                text.append(paragraph_, ch.begin, ch.end - ch.begin);
        }
        float x = 0;
        for (std::size_t k = first; k < out_.pieces.size(); ++k) {
            auto& piece = out_.pieces[k];
            if (text::has_invisible_format(piece.text)) piece.text = text::remove_invisible_format(piece.text);
            if (needs_stand_ins(piece.text)) piece.text = with_bmp_stand_ins(piece.text);
            piece.pos.x = x;
            x += text_width_in_font(piece.text, piece.font);
        }
        // A right-to-left row ends at the page's right edge.
        if (bidi.right_to_left())
            for (std::size_t k = first; k < out_.pieces.size(); ++k) out_.pieces[k].pos.x += width_ - x;
        auto& pieces = out_.pieces;
        pieces.erase(std::remove_if(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end(),
                                    [](const RichLayout::Piece& piece) { return piece.text.empty(); }),
                     pieces.end());
        widest_ = std::max(widest_, x);
    }

    float width_;
    bool reorder_;
    std::string paragraph_;
    std::vector<Span> spans_;
    std::vector<text::Paragraph::Character> chars_;
    RichLayout out_;
    std::vector<std::pair<FontRef, float>> heights_;
    float y_ = 0;
    float widest_ = 0;
};

bool holds_hebrew(const RichText& text) {
    return std::any_of(text.runs.begin(), text.runs.end(), [](const RichRun& r) { return text::has_hebrew(r.text); });
}

std::uint64_t colours_hash(const ThemePalette& palette) {
    std::string bytes;
    for (std::size_t k : {kMainText, kSecondaryText, kAccent}) {
        const Rgba c = palette[k];
        bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    }
    return text_hash(bytes);
}

}  // namespace

RichLayout layout_rich_text(const RichText& text) {
    RowBuilder rows(text.wrap_width, holds_hebrew(text));
    for (const auto& run : text.runs) {
        bool first = true;
        for (std::string_view part : lines_of(run.text, LineBreak::crlf, LastBreak::starts_line)) {
            if (!first) rows.line_feed(run);
            first = false;
            rows.add(part, run);
        }
    }
    return rows.finish();
}

void auto_scrolling_rich_html_cached(Rect area, std::string_view id, const ThemePalette& palette, std::string_view html,
                                     RichHtmlCache& cache, AutoScrollState& state, float size, float dt,
                                     float multiplier) {
    (void)id;
    const std::string_view page = trim(html);
    const float width = std::max(area.width(), 0.0f);
    if (!page.empty()) {
        const std::uint64_t source = text_hash(page);
        const std::uint64_t style = colours_hash(palette);
        const std::int32_t w = tenths_key(width);
        const std::int32_t s = tenths_key(size);
        // The first frames measure with the faces baked so far.
        const std::uint64_t fonts = toolkit().fonts.generation();
        if (!cache.laid_out || source != cache.source_hash || style != cache.style_hash || w != cache.width_key ||
            s != cache.size_key || fonts != cache.font_generation) {
            cache.source_hash = source;
            cache.style_hash = style;
            cache.width_key = w;
            cache.size_key = s;
            cache.font_generation = fonts;
            cache.laid_out =
                layout_job_from_simple_html(page, std::max(width, 40.0f), size, palette[kMainText], palette[kAccent]);
            cache.layout = layout_rich_text(*cache.laid_out);
            cache.noted_frame = frame_number();
            ++cache.builds;
        }
    }
    if (!cache.laid_out) return;
    // The pieces are drawn without the layout cache, which keeps the characters of the texts it
    // serves in the atlas: a page shown for days asks for its own.
    if (frame_number() - cache.noted_frame >= FontLibrary::kNoteAgainFrames) {
        for (const auto& piece : cache.layout.pieces) toolkit().fonts.note_characters(piece.text);
        cache.noted_frame = frame_number();
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    push_clip(area);
    const ImVec4 clip(dl->GetClipRectMin().x, dl->GetClipRectMin().y, dl->GetClipRectMax().x, dl->GetClipRectMax().y);
    const ImVec2 origin{area.min.x, area.min.y - state.offset};
    for (const auto& piece : cache.layout.pieces) {
        const float y = origin.y + piece.pos.y;
        if (y > area.max.y || y + piece.font.size * 2 < area.min.y || piece.text.empty() || piece.colour.a == 0)
            continue;
        ImFont* f = toolkit().fonts.font(piece.font);
        add_text_on_pixels(dl, f, piece.font.size, {origin.x + piece.pos.x, y}, to_imgui(piece.colour), piece.text,
                           clip);
        note_painted_text(piece.font.size);
    }
    pop_clip();

    scroll_area(state, area, cache.layout.size.y, font_line_height(size), dt, multiplier);
}

}  // namespace korvane::ui
