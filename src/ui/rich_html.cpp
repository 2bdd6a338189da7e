#include "ui/rich_html.h"

#include <algorithm>
#include <cstring>

#include "core/unicode.h"
#include "ui/measure.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

constexpr std::size_t kMainText = 7;
constexpr std::size_t kSecondaryText = 8;
constexpr std::size_t kAccent = 9;

bool is_break_space(char c) {
    return c == ' ' || c == '\t';
}

class RowBuilder {
public:
    explicit RowBuilder(float width) : width_(width) {}

    // A piece of `run` without line feeds: words and the spaces between them.
    void add(std::string_view text, const RichRun& run) {
        const float space = text_width_in_font(" ", run.font);
        std::size_t i = 0;
        while (i < text.size()) {
            if (is_break_space(text[i])) {
                // Spaces are kept as written but never open a row.
                std::size_t j = i;
                while (j < text.size() && is_break_space(text[j])) ++j;
                if (x_ > 0) place(std::string(j - i, ' '), run, space * static_cast<float>(j - i));
                i = j;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && !is_break_space(text[j])) ++j;
            const std::string_view word = text.substr(i, j - i);
            const float w = text_width_in_font(word, run.font);
            if (x_ > 0 && x_ + w > width_) {
                trim_trailing_spaces();
                new_row();
            }
            place(std::string(word), run, w);
            i = j;
        }
        note_font(run.font);
    }

    void line_feed(const RichRun& run) {
        note_font(run.font);
        new_row();
    }

    RichLayout finish() {
        if (row_start_ < out_.pieces.size() || row_height_ > 0) close_row();
        out_.size = {widest_, y_};
        return std::move(out_);
    }

private:
    void note_font(FontRef font) { row_height_ = std::max(row_height_, line_height(font)); }

    float line_height(FontRef font) {
        for (const auto& [ref, h] : heights_)
            if (ref == font) return h;
        const float h = measure_text("Ag", font).y;
        heights_.push_back({font, h});
        return h;
    }

    void place(std::string text, const RichRun& run, float w) {
        note_font(run.font);
        auto& pieces = out_.pieces;
        if (pieces.size() > row_start_ && pieces.back().font == run.font && pieces.back().colour == run.colour)
            pieces.back().text += text;
        else
            pieces.push_back({std::move(text), run.font, run.colour, {x_, 0}});
        x_ += w;
    }

    void trim_trailing_spaces() {
        auto& pieces = out_.pieces;
        while (pieces.size() > row_start_) {
            auto& last = pieces.back();
            const std::size_t keep = last.text.find_last_not_of(' ');
            const std::size_t dropped = keep == std::string::npos ? last.text.size() : last.text.size() - keep - 1;
            x_ -= text_width_in_font(" ", last.font) * static_cast<float>(dropped);
            if (keep == std::string::npos) {
                pieces.pop_back();
                continue;
            }
            last.text.resize(keep + 1);
            break;
        }
        x_ = std::max(x_, 0.0f);
    }

    void close_row() {
        for (std::size_t k = row_start_; k < out_.pieces.size(); ++k) out_.pieces[k].pos.y = y_;
        widest_ = std::max(widest_, x_);
        y_ += row_height_;
    }

    void new_row() {
        close_row();
        row_start_ = out_.pieces.size();
        row_height_ = 0;
        x_ = 0;
    }

    float width_;
    RichLayout out_;
    std::vector<std::pair<FontRef, float>> heights_;
    std::size_t row_start_ = 0;
    float row_height_ = 0;
    float x_ = 0;
    float y_ = 0;
    float widest_ = 0;
};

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
    RowBuilder rows(text.wrap_width);
    for (const auto& run : text.runs) {
        std::string_view rest = run.text;
        while (true) {
            const std::size_t nl = rest.find('\n');
            std::string_view part = rest.substr(0, nl);
            if (part.ends_with('\r')) part.remove_suffix(1);
            rows.add(part, run);
            if (nl == std::string_view::npos) break;
            rows.line_feed(run);
            rest.remove_prefix(nl + 1);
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
        if (!cache.laid_out || source != cache.source_hash || style != cache.style_hash || w != cache.width_key ||
            s != cache.size_key) {
            cache.source_hash = source;
            cache.style_hash = style;
            cache.width_key = w;
            cache.size_key = s;
            cache.laid_out =
                layout_job_from_simple_html(page, std::max(width, 40.0f), size, palette[kMainText], palette[kAccent]);
            cache.layout = layout_rich_text(*cache.laid_out);
            ++cache.builds;
        }
    }
    if (!cache.laid_out) return;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(area.min, area.max, true);
    const ImVec4 clip(area.min.x, area.min.y, area.max.x, area.max.y);
    const ImVec2 origin{area.min.x, area.min.y - state.offset};
    for (const auto& piece : cache.layout.pieces) {
        const float y = origin.y + piece.pos.y;
        if (y > area.max.y || y + piece.font.size * 2 < area.min.y || piece.text.empty() || piece.colour.a == 0)
            continue;
        ImFont* f = toolkit().fonts.font(piece.font);
        dl->AddText(f, piece.font.size, {origin.x + piece.pos.x, y}, to_imgui(piece.colour), piece.text.data(),
                    piece.text.data() + piece.text.size(), 0.0f, &clip);
    }
    dl->PopClipRect();

    const float visible = std::max(area.height(), 0.0f);
    const float max_scroll = std::max(cache.layout.size.y - visible, 0.0f);
    float shown = state.offset;
    if (ImGui::IsMouseHoveringRect(area.min, area.max))
        shown = wheel_scrolled_offset(shown, ImGui::GetIO().MouseWheel, font_line_height(size), visible);
    advance_auto_scroll(state, max_scroll, shown, dt, multiplier);
}

}  // namespace korvane::ui
