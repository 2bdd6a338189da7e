#include "ui/panels.h"

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;

std::string_view by_language(DisplayLanguage language, std::string_view hebrew, std::string_view english) {
    return language == DisplayLanguage::english ? english : hebrew;
}

}  // namespace

Rect framed_panel(Rect area, const PanelContext& ctx, std::string_view title) {
    const ThemePalette& p = ctx.palette;
    const float s = ctx.scale;
    const float rounding = p.heritage ? 0.0f : 10.0f;
    // The body frame has the panel's own fill, so the panel's fill serves for both.
    Rect inside = frame(area, {.fill = p[1], .rounding = rounding, .outer = Margins::uniform(3)});
    if (!title.empty()) {
        const float heading = (p.heritage ? 34.0f : 38.0f) * s;
        const CellSize cells[] = {CellSize::exact(heading), CellSize::remainder()};
        auto parts = split_strip(inside, Axis::vertical, cells, 0);
        if (p.heritage) {
            Rect band = frame(parts[0], {.fill = p[3], .inner = Margins::symmetric(8, 3)});
            label(band, title,
                  {.font = {FontFamily::proportional, 19 * s},
                   .colour = p[4],
                   .align = HAlign::center,
                   .valign = VAlign::center,
                   .overflow = Overflow::elide});
        } else {
            clipped(parts[0], [&](Rect r) { paint_section_heading(r, title, p.dark ? p[7] : p[3], 17); });
        }
        inside = parts[1];
    }
    // The outline goes over the heading band, so the band never hides it.
    frame(area, {.stroke = p[2],
                 .stroke_width = p.heritage ? 2.0f : 1.25f,
                 .rounding = rounding,
                 .outer = Margins::uniform(3)});
    const Margins body_margin = p.heritage ? Margins::symmetric(scaled_margin(11 * s), scaled_margin(8 * s))
                                           : Margins::symmetric(scaled_margin(12 * s), scaled_margin(9 * s));
    return inset(inside, body_margin);
}

std::string_view daily_thought_text(const data::DisplayData& data, DisplayLanguage language) {
    if (!is_blank(data.daily_thought_he)) return data.daily_thought_he;
    return by_language(language, "לא נמצאה חשיבה יומית לתאריך זה", "No Daily Thought available for this date.");
}

void heritage_date_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, ctx.data.weekday_en);
}

void heritage_clock_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, {});
}

void masthead_date_section(Rect area, const PanelContext& ctx) {
    // The divider at the section's right edge.
    const float x = area.max.x - 1;
    ImGui::GetWindowDrawList()->AddLine({x, area.min.y + 18}, {x, area.max.y - 18},
                                        to_imgui(faded(ctx.palette[6], 0.2f)), 1.0f);
}

namespace {

// The masthead's title line, centred; returns the rectangle it took.
Rect masthead_label(Rect area, const PanelContext& ctx, std::string_view title) {
    const FontRef font{FontFamily::bold, 14 * ctx.scale};
    const float h = measure_text(title, font, TextOrder::logical).y;
    Rect line{area.min, {area.max.x, area.min.y + h}};
    label(line, title, {.font = font, .colour = ctx.palette[9], .align = HAlign::center});
    return line;
}

}  // namespace

void masthead_clock_section(Rect area, const PanelContext& ctx) {
    const ThemePalette& p = ctx.palette;
    float y = masthead_label(area, ctx, "זמן נוכחי").max.y;
    y += std::round(std::clamp(0.04f * area.height(), 2.0f, 10.0f) * 32.0f) / 32.0f;
    const FontRef time_font{FontFamily::bold, 64 * ctx.scale};
    const float h = measure_text(ctx.data.current_time_text, time_font, TextOrder::logical).y;
    label({{area.min.x, y}, {area.max.x, y + h}}, ctx.data.current_time_text,
          {.font = time_font, .colour = p[6], .align = HAlign::center});
    render_clock_detail_lines({{area.min.x, y + h}, area.max}, ctx, true);
}

void render_clock_detail_lines(Rect, const PanelContext&, bool) {}

void masthead_slot_section(Rect, const PanelContext&) {}

void heritage_hayom_yom_he_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, ctx.data.hayom_yom_title_he);
}

void hayom_yom_en_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, ctx.data.hayom_yom_title_en);
}

void left_info_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, by_language(ctx.inputs.language, "יהדות בהיסטוריה", "Jewish History"));
}

void headed_panel(Rect area, const PanelContext& ctx, std::string_view title, DisplayLanguage language) {
    Rect body = framed_panel(area, ctx, title);
    label(body, by_language(language, "מושבת בהגדרות", "Disabled in settings"),
          {.font = {FontFamily::proportional, 14}, .colour = ctx.palette[8], .overflow = Overflow::wrap});
}

void web_embed_panel(Rect area, const PanelContext& ctx, const Slot& slot) {
    // Until the inline video exists, the slot keeps the panel the stream would replace.
    Slot replaced = slot;
    replaced.kind = slot.replaces == PanelKind::live_stream ? PanelKind::jewish_history : slot.replaces;
    replaced.rect = area;
    draw_panel(replaced, ctx);
}

void center_lists_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, {});
}

void payment_panel(Rect area, const PanelContext& ctx, DisplayLanguage language) {
    framed_panel(area, ctx, by_language(language, "תרומות", "DONATIONS"));
}

void tehillim_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, by_language(ctx.inputs.language, "תהילים", "Tehillim"));
}

void shiurei_limud_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, by_language(ctx.inputs.language, "שיעורי לימוד", "Daily Study"));
}

void mispalelim_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx, by_language(ctx.inputs.language, "ימי המתפללים", "Yahrzeits"));
}

void optional_text_panel(Rect area, const PanelContext& ctx, std::string_view title, std::string_view, std::string_view,
                         AutoScrollState&) {
    framed_panel(area, ctx, title);
}

void draw_panel(const Slot& slot, const PanelContext& ctx) {
    const Rect r = slot.rect;
    const DisplayLanguage lang = slot.language;
    UiState& st = ctx.ui_state;
    switch (slot.kind) {
        case PanelKind::heritage_date: return heritage_date_panel(r, ctx);
        case PanelKind::heritage_clock: return heritage_clock_panel(r, ctx);
        case PanelKind::masthead_date: return masthead_date_section(r, ctx);
        case PanelKind::masthead_clock: return masthead_clock_section(r, ctx);
        case PanelKind::masthead_slot: return masthead_slot_section(r, ctx);
        case PanelKind::hayom_yom_he: return heritage_hayom_yom_he_panel(r, ctx);
        case PanelKind::hayom_yom_en: return hayom_yom_en_panel(r, ctx);
        case PanelKind::jewish_history: return left_info_panel(r, ctx);
        case PanelKind::jewish_history_disabled:
            return headed_panel(r, ctx, by_language(lang, "יהדות בהיסטוריה", "Jewish History"), lang);
        case PanelKind::live_stream: return web_embed_panel(r, ctx, slot);
        case PanelKind::center_lists: return center_lists_panel(r, ctx);
        case PanelKind::payment: return payment_panel(r, ctx, lang);
        case PanelKind::tehillim: return tehillim_panel(r, ctx);
        case PanelKind::daily_study: return shiurei_limud_panel(r, ctx);
        case PanelKind::yahrzeit: return mispalelim_panel(r, ctx);
        case PanelKind::daily_thought:
            return optional_text_panel(r, ctx, by_language(lang, "חשיבה יומית", "Daily Thought"),
                                       daily_thought_text(ctx.data, lang), "daily_thought", st.daily_thought_scroll);
        case PanelKind::laws_and_customs:
            return optional_text_panel(r, ctx, by_language(lang, "הלכות ומנהגים", "Laws and Customs"),
                                       ctx.data.laws_and_customs_he, "laws_and_customs", st.laws_and_customs_scroll);
    }
}

}  // namespace korvane::ui
