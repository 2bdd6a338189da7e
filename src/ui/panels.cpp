/*
 * Connects the board's slots to the code that paints them. draw_panel picks a function by the
 * slot's kind; that function unpacks the PanelContext into the palette, data, scale and timing
 * that the lower-level overloads and body functions take, often inside a frame or masthead section
 * whose callback receives the area left for the content. Scroll state lives in ctx.ui_state and is
 * passed by name, so panels given the same member share it. Headings follow either the slot's
 * language or the board's, depending on the panel.
 */
#include "ui/panels.h"

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "text/visual.h"
#include "ui/auto_scroll.h"
#include "ui/measure.h"
#include "ui/panels/clock_date.h"
#include "ui/panels/framed.h"
#include "ui/panels/masthead.h"
#include "ui/panels/payment.h"
#include "ui/panels/text_panels.h"
#include "ui/panels/time_lists.h"
#include "ui/toolkit/text.h"
#include "ui/video/inline_video.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;

// Hebrew is the fallback: any language value other than English selects it.
std::string_view by_language(DisplayLanguage language, std::string_view hebrew, std::string_view english) {
    return language == DisplayLanguage::english ? english : hebrew;
}

// Bundles the frame time, speed and scale in the order ScrollClock expects, so the text panels
// scroll by the same settings.
ScrollClock clock_of(const PanelContext& ctx) {
    return {ctx.dt, ctx.speed, ctx.scale};
}

}  // namespace

// Draws the frame and hands back its body area, for callers that paint their content afterwards
// instead of inside a callback. The inner call has five arguments and so reaches the lower-level
// overload, not this function again.
Rect framed_panel(Rect area, const PanelContext& ctx, std::string_view title) {
    Rect inner;
    framed_panel(area, ctx.palette, ctx.scale, title, [&](Rect body) { inner = body; });
    return inner;
}

// The Hebrew thought is returned even when the language is English; the language decides only
// which notice replaces a blank one. The result is a view into `data` or a literal, so `data` must
// outlive its use.
std::string_view daily_thought_text(const data::DisplayData& data, DisplayLanguage language) {
    if (!is_blank(data.daily_thought_he)) return data.daily_thought_he;
    return by_language(language, "לא נמצאה חשיבה יומית לתאריך זה", "No Daily Thought available for this date.");
}

void heritage_date_panel(Rect area, const PanelContext& ctx) {
    heritage_date_panel(area, ctx.palette, ctx.data, ctx.scale);
}

// Passes the same clock_details_scroll that the masthead clock uses, so both clocks work on one
// scroll state.
void heritage_clock_panel(Rect area, const PanelContext& ctx) {
    heritage_clock_panel(area, ctx.palette, ctx.data, ctx.scale, ctx.ui_state.clock_details_scroll,
                         {ctx.dt, ctx.speed});
}

void masthead_date_section(Rect area, const PanelContext& ctx) {
    masthead_section(area, ctx.palette, true,
                     [&](Rect body) { masthead_date_body(body, ctx.palette, ctx.data, ctx.scale); });
}

// Stacks the caption, the time and the detail lines from the top down, each starting where the
// previous one ended. `y` carries the running position, so a change to one height moves everything
// below it.
void masthead_clock_section(Rect area, const PanelContext& ctx) {
    const ThemePalette& p = ctx.palette;
    masthead_section(area, p, true, [&](Rect body) {
        float y = body.min.y + masthead_caption(body, p, "זמן נוכחי", ctx.scale, HAlign::center);
        // The gap is 4% of the body's height held within 2 to 10 points: a body 200 high gets 8,
        // one 400 high gets 10 instead of 16.
        y += std::clamp(0.04f * body.height(), 2.0f, 10.0f);
        const FontRef time_font{FontFamily::bold, 64 * ctx.scale};
        // The time's height is measured in the font it is drawn with, so the details start
        // directly beneath it at any scale.
        const float h = measure_text(ctx.data.current_time_text, time_font, TextOrder::logical).y;
        label({{body.min.x, y}, {body.max.x, y + h}}, ctx.data.current_time_text,
              {.font = time_font, .colour = p[6], .align = HAlign::center});
        // The details get whatever height is left down to the bottom of the body.
        render_clock_detail_lines({{body.min.x, y + h}, body.max}, ctx, true);
    });
}

void render_clock_detail_lines(Rect area, const PanelContext& ctx, bool show_countdown) {
    render_clock_detail_lines(area, ctx.palette, ctx.data, show_countdown, ctx.scale, ctx.ui_state.clock_details_scroll,
                              {ctx.dt, ctx.speed});
}

// Chooses one of three contents for the same place. Payments are tested first, so they win when
// both they and the web embed are set to replace the Hebrew text; each needs its enabled flag as
// well as its replace setting. With neither chosen, the Hebrew text is shown.
void masthead_slot_section(Rect area, const PanelContext& ctx) {
    const auto& pay = ctx.inputs.payments;
    const auto& exp = ctx.inputs.experimental;
    if (pay.enabled && pay.replace == config::PaymentReplacePanel::hayom_yom_hebrew) {
        // payment_panel draws its own frame with a heading, so here that frame sits inside the
        // masthead section.
        masthead_section(area, ctx.palette, false, [&](Rect body) { payment_panel(body, ctx, ctx.inputs.language); });
        return;
    }
    if (exp.web_embed_enabled && exp.web_embed_replace == config::WebEmbedReplacePanel::hayom_yom_hebrew) {
        // Inside the section's padding, as every other body of the masthead.
        masthead_section(area, ctx.palette, false, [&](Rect body) {
            // web_embed_panel takes its language from a slot, so one is built here with the
            // board's language and the section's body as its area.
            Slot stream{.row = BoardRow::header,
                        .kind = PanelKind::live_stream,
                        .rect = body,
                        .language = ctx.inputs.language,
                        .replaces = PanelKind::hayom_yom_he};
            web_embed_panel(body, ctx, stream);
        });
        return;
    }
    masthead_section(area, ctx.palette, false, [&](Rect body) {
        const float s = ctx.scale;
        // The text starts 17 scaled points below the caption. In a short body that can pass the
        // bottom edge, so the top is held at body.max.y below: with a body from 100 to 130, a
        // caption height of 20 and scale 1, the start of 137 becomes 130 and the area is empty,
        // not inverted.
        const float top = body.min.y + masthead_caption(body, ctx.palette, ctx.data.hayom_yom_title_he, s) + 17 * s;
        auto_scrolling_text({{body.min.x, std::min(top, body.max.y)}, body.max}, "hayom_yom_he",
                            masthead_text_palette(ctx.palette), ctx.data.hayom_yom_he, HAlign::right,
                            ctx.ui_state.hayom_yom_he_scroll, 18 * s, ctx.dt, ctx.speed);
    });
}

// Shares hayom_yom_he_scroll with the masthead slot, which shows the same text in its own style.
void heritage_hayom_yom_he_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx.palette, ctx.scale, ctx.data.hayom_yom_title_he, [&](Rect body) {
        hayom_yom_he_body(body, ctx.palette, ctx.data.hayom_yom_he, ctx.ui_state.hayom_yom_he_scroll, clock_of(ctx));
    });
}

// Besides the scroll state, this panel hands over hayom_yom_en_justify from ctx.ui_state, so the
// state for the justified text outlasts the single draw.
void hayom_yom_en_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx.palette, ctx.scale, ctx.data.hayom_yom_title_en, [&](Rect body) {
        hayom_yom_en_body(body, ctx.palette, ctx.data.hayom_yom_en, ctx.ui_state.hayom_yom_en_justify,
                          ctx.ui_state.hayom_yom_en_scroll, clock_of(ctx));
    });
}

// The whole ui_state is passed here, not one scroll member, so the body function itself picks the
// state it works with.
void left_info_panel(Rect area, const PanelContext& ctx) {
    const DisplayLanguage lang = ctx.inputs.language;
    framed_panel(area, ctx.palette, ctx.scale, by_language(lang, "יהדות בהיסטוריה", "Jewish History"), [&](Rect body) {
        jewish_history_body(body, ctx.palette, ctx.data, ctx.ui_state, lang, clock_of(ctx));
    });
}

// Draws a frame with the given title and, in place of content, a notice that the panel is
// disabled. The notice is 14 points and is not multiplied by the scale; legible_size raises it
// once 11 times the scale is more, so it stays 14 at scale 1 and becomes 15.95 at scale 1.45.
void headed_panel(Rect area, const PanelContext& ctx, std::string_view title, DisplayLanguage language) {
    Rect body = framed_panel(area, ctx, title);
    label(body, by_language(language, "מושבת בהגדרות", "Disabled in settings"),
          {.font = {FontFamily::proportional, legible_size(14, ctx.scale)},
           .colour = ctx.palette[8],
           .align = HAlign::start,
           .overflow = Overflow::wrap});
}

// Of the slot, only the language is read, for the title and the `english` flag; the area comes
// from `area`, which lets the masthead pass its section's body. The address and playback settings
// come from the experimental inputs.
void web_embed_panel(Rect area, const PanelContext& ctx, const Slot& slot) {
    const auto& exp = ctx.inputs.experimental;
    const WebEmbedRequest request{.title = live_stream_title(exp.web_embed_url, slot.language),
                                  .address = exp.web_embed_url,
                                  .kind = exp.web_embed_kind,
                                  .autoplay = exp.web_embed_autoplay,
                                  .muted = exp.web_embed_muted,
                                  .english = slot.language == DisplayLanguage::english};
    web_embed_panel(area, ctx.palette, ctx.scale, ctx.ui_state.inline_video, request, exp);
}

void center_lists_panel(Rect area, const PanelContext& ctx) {
    center_lists_panel(area, ctx.palette, ctx.data, ctx.inputs.language, ctx.scale, ctx.ui_state.list_scrolls,
                       {ctx.dt, ctx.speed});
}

// The language is a parameter because the callers differ: draw_panel passes the slot's language
// and the masthead slot passes the board's.
void payment_panel(Rect area, const PanelContext& ctx, DisplayLanguage language) {
    const auto& payments = ctx.inputs.payments;
    // The input clock, the same one the payment impressions count by.
    const auto method = payment_method_shown(payments, ctx.textures, ImGui::GetTime());
    // The next method shows on time even when nothing else on the board changes.
    if (payment_textures_loaded(ctx.textures) > 1) request_repaint(ctx.ui_state, kPaymentRotationRepaint);
    // The method was picked once, before the frame, and the callback draws that same choice.
    framed_panel(area, ctx.palette, ctx.scale, by_language(language, "תרומות", "DONATIONS"), [&](Rect body) {
        payment_panel_body(body, method, language, payments, ctx.textures, ctx.palette, ctx.scale);
    });
}

// The heading follows the board's language, while the body is given the Hebrew text whichever
// language is set.
void tehillim_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx.palette, ctx.scale, by_language(ctx.inputs.language, "תהילים", "Tehillim"), [&](Rect body) {
        tehillim_body(body, ctx.palette, ctx.data.tehillim_he, ctx.ui_state.tehillim_scroll, clock_of(ctx));
    });
}

void shiurei_limud_panel(Rect area, const PanelContext& ctx) {
    framed_panel(area, ctx.palette, ctx.scale, by_language(ctx.inputs.language, "שיעורי לימוד", "Daily Study"),
                 [&](Rect body) {
                     shiurei_limud_body(body, ctx.palette, ctx.data.shiurei_limud_he, ctx.ui_state.shiurei_limud_scroll,
                                        clock_of(ctx));
                 });
}

void mispalelim_panel(Rect area, const PanelContext& ctx) {
    const DisplayLanguage lang = ctx.inputs.language;
    framed_panel(area, ctx.palette, ctx.scale, by_language(lang, "ימי המתפללים", "Yahrzeits"), [&](Rect body) {
        mispalelim_body(body, ctx.palette, ctx.data.mispalelim_he, ctx.ui_state, lang, clock_of(ctx));
    });
}

// The caller supplies the title already in the right language, along with an id and a scroll
// state. Each text needs its own pair, or two panels would move each other's position; the body
// still receives the board's language from ctx.inputs.
void optional_text_panel(Rect area, const PanelContext& ctx, std::string_view title, std::string_view text,
                         std::string_view id, AutoScrollState& scroll) {
    framed_panel(area, ctx.palette, ctx.scale, title, [&](Rect body) {
        optional_text_body(body, ctx.palette, ctx.inputs.language, text, id, scroll, clock_of(ctx));
    });
}

// The slot's language reaches the disabled notice, the live stream, the payment panel and the two
// optional text panels; the other panels take theirs from the context or need none. There is no
// default case, so a kind added to PanelKind draws nothing until it gets a case here.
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
        // Uses the same heading as the enabled history panel, so the slot keeps its title while
        // the body says it is switched off.
        case PanelKind::jewish_history_disabled:
            return headed_panel(r, ctx, by_language(lang, "יהדות בהיסטוריה", "Jewish History"), lang);
        case PanelKind::live_stream: return web_embed_panel(r, ctx, slot);
        case PanelKind::center_lists: return center_lists_panel(r, ctx);
        case PanelKind::payment: return payment_panel(r, ctx, lang);
        case PanelKind::tehillim: return tehillim_panel(r, ctx);
        case PanelKind::daily_study: return shiurei_limud_panel(r, ctx);
        case PanelKind::yahrzeit: return mispalelim_panel(r, ctx);
        // daily_thought_text has already replaced a blank thought with a notice, whereas the laws
        // and customs text below is passed on as it is, blank or not.
        case PanelKind::daily_thought:
            return optional_text_panel(r, ctx, by_language(lang, "חשיבה יומית", "Daily Thought"),
                                       daily_thought_text(ctx.data, lang), "daily_thought", st.daily_thought_scroll);
        case PanelKind::laws_and_customs:
            return optional_text_panel(r, ctx, by_language(lang, "הלכות ומנהגים", "Laws and Customs"),
                                       ctx.data.laws_and_customs_he, "laws_and_customs", st.laws_and_customs_scroll);
    }
}

}  // namespace korvane::ui
