/*
 * Draws one frame of the board into a given ImGui context and works out when the next frame is
 * due. `render` plans the layout, opens one window over the whole display and paints the
 * background, the rows of panels, the status bar and the ticker in it; the countdown and the test
 * banner follow as windows of their own. Scroll and ticker positions live in UiState and move
 * while they are drawn, so `render` compares a copy taken before with the state after. Repaint
 * requests meet in `repaint_after`, where the soonest wins.
 */
#include "ui/board.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/visual.h"
#include "ui/board_layout.h"
#include "ui/measure.h"
#include "ui/panels.h"
#include "ui/rows.h"
#include "ui/theme.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

// NoBringToFrontOnFocus keeps a click on the board from raising it over other windows, and
// NoScrollWithMouse leaves the wheel to the scrolling areas inside.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBringToFrontOnFocus;
// NoInputs lets the mouse reach what lies under an overlay; with NoBackground only what the
// overlay paints itself is seen.
constexpr ImGuiWindowFlags kOverlayFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoBackground;

void paint_texture(const BoardTexture& texture, Rect r, std::uint8_t alpha) {
    if (alpha == 0 || texture.id == nullptr) return;
    // The tint carries the alpha in all four channels, as premultiplied colours need: at 128 both
    // colour and coverage are about halved.
    ImGui::GetWindowDrawList()->AddImage(texture.id, r.min, r.max, {0, 0}, {1, 1},
                                         to_imgui(Rgba{alpha, alpha, alpha, alpha}));
}

// A floating area of exactly `box`, above the board, in which `draw` paints.
template <class Draw>
void overlay(const char* id, Rect box, Draw&& draw) {
    ImGui::SetNextWindowPos(box.min);
    ImGui::SetNextWindowSize({box.width(), box.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // ImGui would otherwise enlarge a small box to the style's minimum window size.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    if (ImGui::Begin(id, nullptr, kOverlayFlags)) draw();
    ImGui::End();
    ImGui::PopStyleVar(3);
}

void shema_countdown_overlay(ImVec2 window, std::string_view text) {
    const FontRef font{FontFamily::bold, 28};
    const ImVec2 size = measure_text(text, font, TextOrder::display);
    const FrameStyle box_style{.fill = premultiplied(180, 0, 0, 210),
                               .stroke = kWhite,
                               .stroke_width = 2.0f,
                               .rounding = 10,
                               .inner = {14, 14, 10, 10}};
    // The additions are the inner margins of `box_style`, 14 + 14 and 10 + 10: a text of 200 by 34
    // gets a box of 228 by 54, from 386 to 614 in a window 1000 wide.
    const float w = size.x + 28, h = size.y + 20;
    const Rect box{{window.x * 0.5f - w * 0.5f, 18}, {window.x * 0.5f + w * 0.5f, 18 + h}};
    overlay("##shema_countdown", box, [&] {
        Rect inside = frame(box, box_style);
        label(inside, text, {.font = font, .colour = kWhite, .order = TextOrder::display});
    });
}

void test_banner_overlay(const ThemePalette& p, std::string_view text) {
    constexpr std::string_view hint = "Settings -> Testing can change day/time";
    const float s = board_scale();
    const FontRef title_font{FontFamily::bold, legible_size(16, s)},
        hint_font{FontFamily::proportional, legible_size(12, s)};
    const ImVec2 a = measure_text(text, title_font), b = measure_text(hint, hint_font);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // The inner margins again, here 10 + 10 and 6 + 6. With lines of 20 and 15 and a spacing of 4
    // the box is 51 high; inside it the title takes 0 to 20 and the hint 24 to 39.
    const float w = std::max(a.x, b.x) + 20, h = a.y + spacing + b.y + 12;
    const Rect box{{10, 10}, {10 + w, 10 + h}};
    overlay("##test_banner", box, [&] {
        Rect inside =
            frame(box, {.fill = faded(p[1], 0.85f), .stroke = p[2], .stroke_width = 1.0f, .inner = {10, 10, 6, 6}});
        label({inside.min, {inside.max.x, inside.min.y + a.y}}, text, {.font = title_font, .colour = p[9]});
        const float y = inside.min.y + a.y + spacing;
        label({{inside.min.x, y}, {inside.max.x, y + b.y}}, hint, {.font = hint_font, .colour = p[8]});
    });
}

// Each panel is clipped to its slot, so one that draws too much cannot cover its neighbour.
void draw_row(const BoardLayout& layout, const PanelContext& ctx, BoardRow row) {
    for (const Slot& slot : layout.slots)
        if (slot.row == row) clipped(slot.rect, [&](Rect) { draw_panel(slot, ctx); });
}

}  // namespace

void header_row(const BoardLayout& layout, const PanelContext& ctx) {
    const ThemePalette& p = ctx.palette;
    // Painted first so that the header's panels lie on top of it.
    if (layout.masthead_box)
        frame(*layout.masthead_box, {.fill = p[5], .stroke = faded(p[9], 0.65f), .stroke_width = 1.5f, .rounding = 12});
    draw_row(layout, ctx, BoardRow::header);
}

void middle_row(const BoardLayout& layout, const PanelContext& ctx) {
    draw_row(layout, ctx, BoardRow::middle);
}

void optional_panels_row(const BoardLayout& layout, const PanelContext& ctx) {
    draw_row(layout, ctx, BoardRow::optional);
}

void bottom_row(const BoardLayout& layout, const PanelContext& ctx) {
    draw_row(layout, ctx, BoardRow::bottom);
}

// Tries sizes one point apart down to 60% of the first; at a scale of 1 these are 24, 23 and so on
// to 15, then 14.4. std::max returns `smallest` itself, so the exact comparison ends the loop. A
// line that does not fit even there is cut to the width; its height is not checked again, and
// `status_bar` clips what sticks out.
std::shared_ptr<const TextLayout> fit_status_line(Rect area, std::string_view text, float s) {
    const float start = 24 * s, smallest = 0.6f * start;
    for (float size = start;; size = std::max(size - 1, smallest)) {
        auto layout = layout_text(text, {FontFamily::bold, size}, TextOrder::logical);
        if (layout->size.x <= area.width() && layout->size.y <= area.height()) return layout;
        if (size == smallest) break;
    }
    return layout_text_cut(text, {FontFamily::bold, smallest}, TextOrder::logical, area.width());
}

void status_bar(Rect row, const ThemePalette& p, const data::DisplayData& data, float s) {
    Rect inside = frame(row, {.fill = p[1],
                              .stroke = p[2],
                              .stroke_width = 1.25f,
                              .rounding = p.heritage ? 0.0f : 8.0f,
                              .inner = {12, 12, 6, 6},
                              .outer = {3, 3, 2, 2}});
    // One row, centred both ways: a row of half-cut lines reads worse than a smaller one.
    auto layout = fit_status_line(inside, data.bottom_status_he, s);
    push_clip(inside);
    paint_layout(*layout, {inside.min.x, inside.center().y - layout->size.y * 0.5f}, inside.width(), p[7],
                 HAlign::center);
    pop_clip();
}

void ticker(Rect bar, const ThemePalette& p, UiState& state, const std::string& text, const BoardTexture* logo,
            const config::BrandingConfig& branding, float dt, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(bar.min, bar.max, to_imgui(p[12]), p.heritage ? 0.0f : 6.0f);
    // Drawn before the text, which therefore passes over the logo.
    if (logo) {
        if (auto r = ticker_logo_rect(bar, logo->size, branding))
            paint_texture(*logo, *r, opacity_alpha(branding.logo_opacity));
    }
    const Rgba colour = p.dark ? p[8] : p[4];
    // The ticker is one line: the line feeds of a configured, a day file's or a forecast's text
    // are spaces (a carriage return and line feed one space).
    std::string one_line;
    const bool has_breaks = text.find_first_of("\r\n") != std::string::npos;
    if (has_breaks) {
        one_line.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Of a pair only the line feed is turned into a space, so "a\r\nb" becomes "a b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            one_line.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
        }
    }
    const std::string& line = has_breaks ? one_line : text;
    // The line is reordered for display like every other Hebrew text; a right-to-left line moves
    // to the right, so that its first word enters first.
    auto layout = layout_text(line, {FontFamily::proportional, 15 * s}, TextOrder::logical);
    const bool right_to_left = !layout->rows.empty() && layout->rows.front().right_to_left;
    // An empty ticker stands still: nothing on it would move, and a still board needs no frames.
    const float offset =
        advance_ticker(state, line, bar.width(), layout->size.x, layout->empty() ? 0.0f : dt, right_to_left);
    // The offset counts from the bar's left edge and nothing is clipped here; `render` calls this
    // within the ticker's clip.
    if (!layout->empty())
        paint_layout(*layout, {bar.min.x + offset, bar.center().y - layout->size.y * 0.5f}, layout->size.x, colour);
}

namespace {

// What moves on the board from one frame to the next, on its own.
struct Motion {
    // An area that scrolls by itself needs an entry in `scrolls`, filled in by `motion_of`; the
    // movement of one left out goes unnoticed in `request_motion_repaint`. The order is free as
    // long as both copies share it.
    std::uint64_t ticker_text_hash = 0;
    float ticker_offset = 0;
    std::array<AutoScrollState, 13> scrolls;
    bool operator==(const Motion&) const = default;
};

Motion motion_of(const UiState& s) {
    return {s.ticker_text_hash,
            s.ticker_offset,
            {s.hayom_yom_he_scroll, s.hayom_yom_en_scroll, s.tehillim_scroll, s.shiurei_limud_scroll,
             s.daily_thought_scroll, s.jewish_history_scroll, s.laws_and_customs_scroll, s.mispalelim_left_scroll,
             s.mispalelim_right_scroll, s.list_scrolls.zmanim, s.list_scrolls.tefillos, s.list_scrolls.classes,
             s.clock_details_scroll}};
}

// The frame rate while a text or the ticker moves; a scroll in its pause shows nothing new until
// the pause has run out, which the time step of the frame then due takes it to.
void request_motion_repaint(UiState& state, const Motion& before, const Motion& after) {
    if (before.ticker_text_hash != after.ticker_text_hash || before.ticker_offset != after.ticker_offset) {
        request_repaint(state, kMovingRepaint);
        return;
    }
    for (std::size_t i = 0; i < after.scrolls.size(); ++i) {
        const AutoScrollState& was = before.scrolls[i];
        const AutoScrollState& is = after.scrolls[i];
        if (was == is) continue;
        // In the frame that reaches a stop the offset still changes, so the moving rate is
        // requested; from the next one on only the pause shrinks and the long wait applies. A
        // pause that has just run out counts as movement, since the offset moves next.
        if (was.offset != is.offset || was.at_end != is.at_end || !(is.pause > 0)) {
            request_repaint(state, kMovingRepaint);
            return;
        }
        // Rounded up, so that the frame does not come before the pause is over: 2.5004 s becomes
        // 2501 ms. The loop goes on because another area may need a frame sooner.
        request_repaint(state, std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<float>(is.pause)));
    }
}

}  // namespace

void request_repaint(UiState& state, std::chrono::milliseconds after) {
    after = std::max(after, std::chrono::milliseconds{0});
    // With 3000 ms already wanted, a request for 40 ms leaves 40 and one for 5000 ms changes
    // nothing.
    state.repaint_after = state.repaint_after ? std::min(*state.repaint_after, after) : after;
}

void render(ImGuiContext* context, const data::DisplayData& data, UiState& ui_state, const BoardTextures& textures,
            const BoardInputs& inputs, float dt) {
    // The caller's context is put back at the end, on the one path out of the function.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    // Cleared before anything is drawn, because requests are gathered from here on; a value left
    // from the last frame would win over later ones.
    ui_state.repaint_after.reset();
    // Must come before the drawing, which moves the scrolls and the ticker in place.
    const Motion before = motion_of(ui_state);
    const ImVec2 window = ImGui::GetIO().DisplaySize;
    const ThemePalette p = palette(inputs.theme);
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const BoardLayout layout = plan_board(window, data, inputs, {spacing.x, spacing.y});
    const PanelContext ctx{.palette = p,
                           .data = data,
                           .ui_state = ui_state,
                           .inputs = inputs,
                           .textures = textures,
                           .dt = dt >= 0 ? dt : 0.0f,  // also for NaN
                           .speed = clamped_scroll_speed(inputs.scroll_speed_multiplier),
                           .scale = layout.scale};

    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(window);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    // Every drawn region is first cleared to the style's window colour: where that is the board's
    // own opaque background, the window's fill would paint each drawn pixel a second time.
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const ImVec4 background = to_imvec4(p[0]);
    // Exact equality is needed: with any difference the clear colour would show in place of the
    // theme's, and a translucent background would not be blended at all.
    const bool cleared_to_background = p[0].a == 255 && clear.x == background.x && clear.y == background.y &&
                                       clear.z == background.z && clear.w == background.w;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(p[0]));
    ImGui::Begin("##korvane_board", nullptr,
                 kPanelFlags | (cleared_to_background ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None));
    // The board is the background of everything else the program shows.
    ImGuiWindow* board_window = ImGui::GetCurrentWindow();
    // ImGui keeps its windows from back to front, so the first one is the rearmost; the move is
    // skipped when the board is already there.
    if (!ImGui::GetCurrentContext()->Windows.empty() && ImGui::GetCurrentContext()->Windows.front() != board_window)
        ImGui::BringWindowToDisplayBack(board_window);
    // Begin has read these values; popping them now keeps them from windows opened later in the
    // frame.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    if (textures.background)
        paint_texture(*textures.background, layout.board, opacity_alpha(inputs.branding.background_opacity));
    // The flash lies over the background image and under the panels. It changes with time and not
    // with anything in `Motion`, so it asks for its own frames. The countdown box further down
    // appears even with this alert switched off.
    if (inputs.alerts.sof_zman_ksh_enabled && data.sof_zman_ksh_countdown) {
        dl->AddRectFilled(layout.board.min, layout.board.max,
                          to_imgui(shema_flash_colour(ImGui::GetTime(), inputs.alerts.sof_zman_ksh_flash_hz)));
        request_repaint(ui_state, kMovingRepaint);
    }

    clipped(layout.header, [&](Rect) { header_row(layout, ctx); });
    clipped(layout.middle, [&](Rect) { middle_row(layout, ctx); });
    if (layout.optional_row) clipped(layout.optional, [&](Rect) { optional_panels_row(layout, ctx); });
    clipped(layout.bottom, [&](Rect) { bottom_row(layout, ctx); });
    clipped(layout.status_bar, [&](Rect r) { status_bar(r, p, data, layout.scale); });
    // The ticker gets `ctx.dt` because the plain `dt` may be negative or NaN.
    clipped(layout.ticker, [&](Rect r) {
        ticker(r, p, ui_state, data.ticker_text, textures.logo, inputs.branding, ctx.dt, layout.scale);
    });
    ImGui::End();

    // Floating areas above the board.
    if (data.sof_zman_ksh_countdown)
        shema_countdown_overlay(window, shema_countdown_text(*data.sof_zman_ksh_countdown, inputs.language));
    const std::string banner = test_banner_text(inputs.test_day_offset, inputs.test_time_override);
    if (!banner.empty()) test_banner_overlay(p, banner);

    // Has to follow the drawing, so that the moves made during this frame are seen.
    request_motion_repaint(ui_state, before, motion_of(ui_state));
    if (ui_state.inline_video.drawn && ui_state.inline_video.repaint_after)
        request_repaint(ui_state, *ui_state.inline_video.repaint_after);

    ImGui::SetCurrentContext(previous);
}

}  // namespace korvane::ui
