#include "ui/toolkit/text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/lines.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/glyph_coverage.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/layout_cache.h"
#include "ui/toolkit/pixel_text.h"
#include "ui/toolkit/symbols.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

float row_width(ImFont* f, float size, std::string_view s) {
    if (s.empty()) return 0;
    return f->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

bool is_blank_byte(char c) {
    return c == ' ' || c == '\t';
}

// Splits one paragraph (no line feed) into rows no wider than `wrap` where words allow. Rows
// break only at blanks: ImGui's own wrap also breaks after a quotation mark, which would split
// Hebrew abbreviations such as ז"ל at their gershayim.
void wrap_paragraph(ImFont* f, float scale, std::string_view para, float wrap, std::vector<std::string_view>& rows) {
    if (para.empty()) {
        rows.emplace_back();
        return;
    }
    const float size = scale * f->FontSize;
    const std::size_t n = para.size();
    auto width = [&](std::size_t from, std::size_t to) { return row_width(f, size, para.substr(from, to - from)); };
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start;  // end of the last word that fits on this row
        std::size_t pos = start;
        while (pos < n) {
            std::size_t word_begin = pos;
            while (word_begin < n && is_blank_byte(para[word_begin])) ++word_begin;
            std::size_t word_end = word_begin;
            while (word_end < n && !is_blank_byte(para[word_end])) ++word_end;
            if (word_end == word_begin) break;  // only blanks are left
            if (width(start, word_end) <= wrap) {
                end = pos = word_end;
                continue;
            }
            if (end == start) {
                // A word wider than the row is cut between characters; each row takes at least one.
                std::size_t p = start;
                while (p < word_end) {
                    unsigned int c = 0;
                    const int len = std::max(1, ImTextCharFromUtf8(&c, para.data() + p, para.data() + n));
                    if (p != start && width(start, p + len) > wrap) break;
                    p += static_cast<std::size_t>(len);
                }
                end = p;
            }
            break;
        }
        rows.emplace_back(para.substr(start, end - start));
        start = end;
        while (start < n && is_blank_byte(para[start])) ++start;
    }
}

std::string elide_row(ImFont* f, std::string_view shown, FontRef font, float max_width, bool cut_left);

// The text's characters, and those of the stand-ins it is drawn with, are to be baked.
void note_text_characters(FontLibrary& fonts, std::string_view text) {
    fonts.note_characters(text);
    if (needs_stand_ins(text)) fonts.note_characters(with_bmp_stand_ins(text));
}

// The text less the characters that no font of the family has: left out, as a replacement mark
// in their place reads as a fault.
std::string without_missing_characters(std::string shown, FontFamily family) {
    FontLibrary& fonts = toolkit().fonts;
    std::string kept;
    bool dropped = false;
    for (std::size_t pos = 0; pos < shown.size();) {
        const std::size_t start = pos;
        if (static_cast<unsigned char>(shown[pos]) < 0x80) {
            ++pos;
        } else if (!family_has_character(fonts.definitions(), family, decode_utf8(shown, pos))) {
            if (!dropped) kept.assign(shown, 0, start);
            dropped = true;
            continue;
        }
        if (dropped) kept.append(shown, start, pos - start);
    }
    return dropped ? kept : shown;
}

// The row as it is drawn: invisible marks (needed until the row is ordered) removed, characters
// beyond the Basic Multilingual Plane replaced by their stand-ins, and characters no font of the
// family has left out.
std::string drawable(std::string shown, FontFamily family) {
    if (text::has_invisible_format(shown)) shown = text::remove_invisible_format(shown);
    if (needs_stand_ins(shown)) shown = with_bmp_stand_ins(shown);
    return without_missing_characters(std::move(shown), family);
}

// The longest logical beginning of the paragraph that fits `max_width` with "…" after it, put in
// display order: a name keeps its beginning and gives way at its end (a trailing number, an
// English tail), and the ellipsis stands on the side where the paragraph ends.
std::string cut_paragraph(ImFont* f, FontRef font, std::string_view para, bool right_to_left, bool reorder,
                          float max_width) {
    const float size = font.size;
    const FontFamily family = font.family;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= para.size(); ++i)
        if (i == para.size() || (static_cast<unsigned char>(para[i]) & 0xC0) != 0x80) cuts.push_back(i);
    // The mark keeps the paragraph's direction for a beginning that has lost its first strong letter.
    const std::string_view mark = right_to_left ? "\u200F" : "\u200E";
    std::string logical;
    auto shown = [&](std::size_t k) {
        std::string_view part = para.substr(0, cuts[k]);
        while (!part.empty() && is_blank_byte(part.back())) part.remove_suffix(1);
        logical.clear();
        if (reorder) logical += mark;
        logical += part;
        logical += kEllipsis;
        return drawable(reorder ? text::visual(logical) : logical, family);
    };
    std::size_t lo = 0, hi = cuts.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (row_width(f, size, shown(mid)) <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shown(lo);
}

std::shared_ptr<const TextLayout> build_layout(std::string_view text, FontRef font, TextOrder order, float wrap,
                                               float elide_width) {
    auto out = std::make_shared<TextLayout>();
    out->font = font;
    // Characters are asked for before the face is taken, so that it has them.
    FontLibrary& fonts = toolkit().fonts;
    note_text_characters(fonts, text);
    ImFont* f = fonts.measuring_font(font);
    const float scale = font.size / f->FontSize;
    out->line_height = font.size;
    // As `text::visual` decides: a text without Hebrew is drawn as written.
    const bool reorder = order == TextOrder::logical && text::has_hebrew(text);

    std::vector<std::string_view> rows;
    for (std::string_view para : lines_of(text, LineBreak::lf, LastBreak::starts_line)) {
        rows.clear();
        if (wrap > 0)
            wrap_paragraph(f, scale, para, wrap, rows);
        else
            rows.push_back(para);
        // The direction is the whole paragraph's, found before any row is ordered.
        const text::Paragraph paragraph(para, reorder);
        for (std::string_view r : rows) {
            const std::size_t from = r.empty() ? 0 : static_cast<std::size_t>(r.data() - para.data());
            TextLayout::Row row;
            row.right_to_left = order == TextOrder::logical ? paragraph.right_to_left() : text::has_hebrew(r);
            row.text = drawable(reorder ? paragraph.visual_row(from, from + r.size()) : std::string(r), font.family);
            row.width = row_width(f, font.size, row.text);
            if (elide_width > 0 && row.width > elide_width) {
                row.text = order == TextOrder::logical
                               ? cut_paragraph(f, font, r, row.right_to_left, reorder, elide_width)
                               : elide_row(f, row.text, font, elide_width, row.right_to_left);
                row.width = row_width(f, font.size, row.text);
            }
            out->size.x = std::max(out->size.x, row.width);
            out->rows.push_back(std::move(row));
        }
    }
    out->size.y = out->line_height * static_cast<float>(out->rows.size());
    return out;
}

void append_raw(std::string& key, const void* p, std::size_t n) {
    key.append(static_cast<const char*>(p), n);
}

}  // namespace

void LayoutCache::begin_use(std::int64_t current_frame, std::uint64_t generation) {
    if (generation != font_generation) {
        entries.clear();
        font_generation = generation;
    }
    if (current_frame != frame) {
        frame = current_frame;
        std::erase_if(entries, [&](const auto& e) { return e.second.last_frame < current_frame - 1; });
        std::erase_if(visuals, [&](const auto& e) { return e.second.last_frame < current_frame - 1; });
    }
}

namespace {

std::shared_ptr<const TextLayout> cached_layout(std::string_view text, FontRef font, TextOrder order, float wrap_width,
                                                float elide_width) {
    if (!(wrap_width > 0) || std::isinf(wrap_width)) wrap_width = 0;
    if (!(elide_width > 0) || std::isinf(elide_width)) elide_width = 0;
    ToolkitState& t = toolkit();
    LayoutCache& cache = *t.layouts;
    cache.begin_use(frame_number(), t.fonts.generation());

    cache.key.assign(text);
    cache.key.push_back('\0');
    append_raw(cache.key, &font.family, sizeof font.family);
    append_raw(cache.key, &font.size, sizeof font.size);
    append_raw(cache.key, &order, sizeof order);
    append_raw(cache.key, &wrap_width, sizeof wrap_width);
    append_raw(cache.key, &elide_width, sizeof elide_width);

    auto it = cache.entries.find(cache.key);
    if (it != cache.entries.end()) {
        ++cache.stats.hits;
        LayoutCache::Entry& entry = it->second;
        entry.last_frame = cache.frame;
        // A text drawn for days keeps its characters in the atlas.
        if (cache.frame - entry.noted_frame >= FontLibrary::kNoteAgainFrames) {
            note_text_characters(t.fonts, text);
            entry.noted_frame = cache.frame;
        }
        return entry.layout;
    }
    ++cache.stats.misses;
    auto layout = build_layout(text, font, order, wrap_width, elide_width);
    cache.entries.emplace(cache.key, LayoutCache::Entry{layout, cache.frame, cache.frame});
    return layout;
}

}  // namespace

std::shared_ptr<const TextLayout> layout_text(std::string_view text, FontRef font, TextOrder order, float wrap_width) {
    return cached_layout(text, font, order, wrap_width, 0);
}

std::shared_ptr<const TextLayout> layout_text_cut(std::string_view text, FontRef font, TextOrder order,
                                                  float max_width) {
    return cached_layout(text, font, order, 0, std::max(max_width, 0.001f));
}

const std::string& visual_text(std::string_view logical) {
    if (ImGui::GetCurrentContext() == nullptr) {
        // Outside any context (a piece of the board measured on its own) nothing is kept.
        thread_local std::string shown;
        shown = text::visual(logical);
        return shown;
    }
    ToolkitState& t = toolkit();
    LayoutCache& cache = *t.layouts;
    cache.begin_use(frame_number(), t.fonts.generation());
    cache.key.assign(logical);
    auto it = cache.visuals.find(cache.key);
    if (it == cache.visuals.end()) {
        ++cache.stats.reorders;
        it = cache.visuals.emplace(cache.key, LayoutCache::Visual{text::visual(logical), cache.frame}).first;
    }
    it->second.last_frame = cache.frame;
    return it->second.shown;
}

LayoutStats layout_stats() {
    LayoutCache& cache = *toolkit().layouts;
    LayoutStats s = cache.stats;
    s.entries = cache.entries.size();
    return s;
}

ImVec2 measure_text(std::string_view text, FontRef font, TextOrder order) {
    return layout_text(text, font, order)->size;
}

std::string elide(std::string_view shown, FontRef font, float max_width, bool cut_left) {
    return elide_row(toolkit().fonts.measuring_font(font), shown, font, max_width, cut_left);
}

namespace {

std::string elide_row(ImFont* f, std::string_view shown, FontRef font, float max_width, bool cut_left) {
    if (row_width(f, font.size, shown) <= max_width) return std::string(shown);
    const float budget = max_width - row_width(f, font.size, kEllipsis);
    // Character boundaries, so the cut never splits a UTF-8 sequence.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= shown.size(); ++i)
        if (i == shown.size() || (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80) cuts.push_back(i);
    auto kept = [&](std::size_t k) {
        return cut_left ? shown.substr(cuts[cuts.size() - 1 - k]) : shown.substr(0, cuts[k]);
    };
    // The most characters that still fit beside the ellipsis.
    std::size_t lo = 0, hi = cuts.size() - 1;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (row_width(f, font.size, kept(mid)) <= budget)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string_view part = kept(lo);
    if (cut_left) {
        while (!part.empty() && is_blank_byte(part.front())) part.remove_prefix(1);
        return std::string(kEllipsis) + std::string(part);
    }
    while (!part.empty() && is_blank_byte(part.back())) part.remove_suffix(1);
    return std::string(part) + std::string(kEllipsis);
}

}  // namespace

PaintedTextStats painted_text_stats() {
    const ToolkitState& t = toolkit();
    return {t.painted_texts > 0 ? t.smallest_painted_size : 0, t.painted_texts};
}

void reset_painted_text_stats() {
    ToolkitState& t = toolkit();
    t.painted_texts = 0;
    t.smallest_painted_size = 0;
}

void note_painted_text(float size) {
    ToolkitState& t = toolkit();
    t.smallest_painted_size = t.painted_texts == 0 ? size : std::min(t.smallest_painted_size, size);
    ++t.painted_texts;
}

namespace {

float pixel_scale() {
    const float k = ImGui::GetIO().DisplayFramebufferScale.x;
    return k > 0 && std::isfinite(k) ? k : 1.0f;
}

}  // namespace

float drawn_text_size(const ImFont* f, float size) {
    const float k = pixel_scale();
    const float pixels = size * k;
    return f->FontSize <= pixels + 0.01f && f->FontSize > pixels - 1.0f ? f->FontSize / k : size;
}

void add_text_on_pixels(ImDrawList* dl, ImFont* f, float size, ImVec2 pos, ImU32 colour, std::string_view text,
                        const ImVec4& clip) {
    const float k = pixel_scale();
    const int first = dl->VtxBuffer.Size;
    dl->AddText(f, drawn_text_size(f, size), pos, colour, text.data(), text.data() + text.size(), 0.0f, &clip);
    // Each glyph is a quad of four vertices, its top left first: moved onto whole pixels, its
    // texels land on pixels instead of being shared out between two rows or columns.
    for (int i = first; i + 4 <= dl->VtxBuffer.Size; i += 4) {
        ImDrawVert* v = dl->VtxBuffer.Data + i;
        const float dx = std::round(v[0].pos.x * k) / k - v[0].pos.x;
        const float dy = std::round(v[0].pos.y * k) / k - v[0].pos.y;
        for (int j = 0; j < 4; ++j) {
            v[j].pos.x += dx;
            v[j].pos.y += dy;
        }
    }
}

Rect paint_layout(const TextLayout& layout, ImVec2 pos, float width, Rgba colour, HAlign align) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* f = toolkit().fonts.font(layout.font);
    const ImVec4 clip(dl->GetClipRectMin().x, dl->GetClipRectMin().y, dl->GetClipRectMax().x, dl->GetClipRectMax().y);
    // A face drawn at its own pixel size is a little narrower or wider than measured.
    const float drawn = drawn_text_size(f, layout.font.size) / layout.font.size;
    Rect painted{{FLT_MAX, pos.y}, {-FLT_MAX, pos.y + layout.size.y}};
    float y = pos.y;
    for (const auto& row : layout.rows) {
        float x = pos.x;
        const float row_width = row.width * drawn;
        const bool right = align == HAlign::right || (align == HAlign::start && row.right_to_left);
        if (align == HAlign::center) x += (width - row_width) * 0.5f;
        if (right) x += width - row_width;
        const bool visible = y < clip.w && y + layout.line_height > clip.y && x < clip.z && x + row_width > clip.x;
        if (!row.text.empty() && colour.a > 0 && visible) {
            add_text_on_pixels(dl, f, layout.font.size, {x, y}, to_imgui(colour), row.text, clip);
            note_painted_text(layout.font.size);
        }
        painted.min.x = std::min(painted.min.x, x);
        painted.max.x = std::max(painted.max.x, x + row_width);
        y += layout.line_height;
    }
    if (painted.min.x > painted.max.x) painted.min.x = painted.max.x = pos.x;
    return painted;
}

Rect label(Rect area, std::string_view text, const TextStyle& style) {
    const float wrap = style.overflow == Overflow::wrap ? std::max(area.width(), 1.0f) : 0.0f;
    auto layout = layout_text(text, style.font, style.order, wrap);
    // Only a label that does not fit gets (and caches) its cut form.
    if (style.overflow == Overflow::elide && layout->size.x > area.width())
        layout = cached_layout(text, style.font, style.order, 0, std::max(area.width(), 0.001f));
    float y = area.min.y;
    if (style.valign == VAlign::center) y += (area.height() - layout->size.y) * 0.5f;
    if (style.valign == VAlign::bottom) y += area.height() - layout->size.y;
    push_clip(area);
    Rect painted = paint_layout(*layout, {area.min.x, y}, area.width(), style.colour, style.align);
    pop_clip();
    return painted;
}

}  // namespace korvane::ui
