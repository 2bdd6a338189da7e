/*
 * Computes where everything on the board goes and which panel each cell shows, along with the
 * texts, colours and positions of the overlays and the ticker. plan_board cuts the window into
 * rows, then each row into cells, and lets the payment and live-stream settings swap the panel of
 * some cells. Its slots are appended row by row from the top, so their order carries meaning. The
 * remaining functions turn single settings into values fit for drawing, clamping or replacing
 * numbers that are out of range. Only advance_ticker carries state from frame to frame, in the
 * ticker fields of UiState.
 */
#include "ui/board_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text_hash.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/theme.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;
using config::PaymentReplacePanel;
using config::WebEmbedReplacePanel;

// The two bar heights are for scale 1 and plan_board multiplies them by the scale; the board
// margin is used unscaled.
constexpr float kStatusBarHeight = 42;
constexpr float kTickerHeight = 26;
constexpr float kBoardMargin = 4;

// Fractions of G = board height less the status bar and the ticker.
struct RowFractions {
    float header, middle, optional;
};

RowFractions row_fractions(float s, bool optional) {
    if (!optional) return {0.27f, s <= 0.6f ? 0.38f : (s < 1 ? 0.40f : 0.43f), 0};
    return {0.25f, s <= 0.6f ? 0.35f : (s < 1 ? 0.34f : 0.36f), s <= 0.6f ? 0.15f : 0.16f};
}

bool donation_replaces(const config::PaymentsConfig& p, PaymentReplacePanel panel) {
    return p.enabled && p.replace == panel;
}

bool stream_replaces(const config::ExperimentalConfig& e, WebEmbedReplacePanel panel) {
    return e.web_embed_enabled && e.web_embed_replace == panel;
}

struct StreamTitle {
    config::WebEmbedPreset preset;
    std::string_view hebrew, english;
};
// The custom entry has to stay at index 2, because live_stream_title falls back to that index when
// no preset matches.
constexpr std::array<StreamTitle, 3> kStreamTitles{{
    {config::WebEmbedPreset::live_770, "770 חי", "770 LIVE"},
    {config::WebEmbedPreset::kotel, "הכותל חי", "KOTEL LIVE"},
    {config::WebEmbedPreset::custom, "שידור חי", "LIVE STREAM"},
}};

// Needs at least as many kinds as sizes, since kinds is indexed by cell without a check. New slots
// keep the default `replaces`, so a caller that needs another value sets it after this call.
void add_cells(BoardLayout& out, BoardRow row, Rect area, std::span<const CellSize> sizes,
               std::span<const PanelKind> kinds, float gap, DisplayLanguage language) {
    auto rects = split_strip(area, Axis::horizontal, sizes, gap);
    for (std::size_t i = 0; i < rects.size(); ++i)
        out.slots.push_back({.row = row, .kind = kinds[i], .rect = rects[i], .language = language});
}

}  // namespace

float scale_for(ImVec2 window) {
    return board_scale(window);
}

// The flag alone is not enough for Laws and Customs: its Hebrew text must also be non-blank,
// whatever the display language.
OptionalRow optional_row(const data::DisplayData& data) {
    return {.daily_thought = data.show_daily_thought_panel,
            .laws_and_customs = data.show_laws_and_customs_panel && !is_blank(data.laws_and_customs_he)};
}

BoardLayout plan_board(ImVec2 window, const data::DisplayData& data, const BoardInputs& inputs, Spacing spacing) {
    BoardLayout out;
    out.scale = scale_for(window);
    out.board = inset({{0, 0}, window}, Margins::uniform(kBoardMargin));
    const OptionalRow opt = optional_row(data);
    out.optional_row = opt.shown();
    out.daily_thought = opt.daily_thought;
    out.laws_and_customs = opt.laws_and_customs;

    const float s = out.scale;
    const float status = kStatusBarHeight * s, ticker = kTickerHeight * s;
    // The floor of 1 keeps the row heights positive in a tiny window. A 1280 x 720 window has
    // scale 1 and a board height of 712, so g = 712 - 42 - 26 = 644 and the header gets 0.27 *
    // 644, about 174.
    const float g = std::max(out.board.height() - status - ticker, 1.0f);
    const RowFractions f = row_fractions(s, out.optional_row);
    std::vector<CellSize> rows{CellSize::exact(f.header * g), CellSize::exact(f.middle * g)};
    if (out.optional_row) rows.push_back(CellSize::exact(f.optional * g));
    rows.insert(rows.end(), {CellSize::remainder(), CellSize::exact(status), CellSize::exact(ticker)});
    auto r = split_strip(out.board, Axis::vertical, rows, spacing.vertical);
    // The rectangles are read back in the order the sizes were pushed, and the optional row takes
    // an index only if it was pushed. Change both sequences together.
    std::size_t i = 0;
    out.header = r[i++];
    out.middle = r[i++];
    if (out.optional_row) out.optional = r[i++];
    out.bottom = r[i++];
    out.status_bar = r[i++];
    out.ticker = r[i++];

    const ThemePalette p = palette(inputs.theme);
    const auto& pay = inputs.payments;
    const auto& exp = inputs.experimental;
    const DisplayLanguage lang = inputs.language;
    const float gap = spacing.horizontal;

    // Header row.
    if (p.heritage) {
        const CellSize sizes[] = {CellSize::fraction(0.30f), CellSize::remainder(), CellSize::fraction(0.23f)};
        PanelKind right = PanelKind::hayom_yom_he;
        // A donation wins when both it and the stream are aimed at this panel.
        if (donation_replaces(pay, PaymentReplacePanel::hayom_yom_hebrew))
            right = PanelKind::payment;
        else if (stream_replaces(exp, WebEmbedReplacePanel::hayom_yom_hebrew))
            right = PanelKind::live_stream;
        const PanelKind kinds[] = {PanelKind::heritage_date, PanelKind::heritage_clock, right};
        add_cells(out, BoardRow::header, out.header, sizes, kinds, gap, lang);
        // add_cells has just appended the right cell last, so back() is that cell.
        out.slots.back().replaces = PanelKind::hayom_yom_he;
    } else {
        Rect box = inset(out.header, Margins::uniform(3));
        out.masthead_box = box;
        const CellSize sizes[] = {CellSize::fraction(0.24f), CellSize::remainder(), CellSize::fraction(0.27f)};
        // The right cell stays masthead_slot whatever the payment and stream settings say; the
        // choice is not resolved in this layout.
        const PanelKind kinds[] = {PanelKind::masthead_date, PanelKind::masthead_clock, PanelKind::masthead_slot};
        add_cells(out, BoardRow::header, box, sizes, kinds, gap, lang);
    }

    // Middle row: the configurable slot, the lists, the English Hayom Yom panel.
    {
        // The order of the tests matters: a donation shows even when the history panel is switched
        // off, while a stream aimed at a switched-off panel gives way to the disabled kind.
        PanelKind left = PanelKind::jewish_history;
        if (donation_replaces(pay, PaymentReplacePanel::jewish_history))
            left = PanelKind::payment;
        else if (!data.show_jewish_history_panel)
            left = PanelKind::jewish_history_disabled;
        else if (stream_replaces(exp, WebEmbedReplacePanel::jewish_history))
            left = PanelKind::live_stream;
        PanelKind right = PanelKind::hayom_yom_en;
        if (donation_replaces(pay, PaymentReplacePanel::hayom_yom_english))
            right = PanelKind::payment;
        else if (stream_replaces(exp, WebEmbedReplacePanel::hayom_yom_english))
            right = PanelKind::live_stream;
        const CellSize sizes[] = {CellSize::fraction(0.25f), CellSize::remainder(), CellSize::fraction(0.25f)};
        const PanelKind kinds[] = {left, PanelKind::center_lists, right};
        // Taken before add_cells because the header's slots are already in the list; first is then
        // the left cell and first + 2 the right one.
        const std::size_t first = out.slots.size();
        add_cells(out, BoardRow::middle, out.middle, sizes, kinds, gap, lang);
        out.slots[first].replaces = PanelKind::jewish_history;
        out.slots[first + 2].replaces = PanelKind::hayom_yom_en;
        // The English panel's replacements, donation or live stream, always speak English.
        if (right != PanelKind::hayom_yom_en) out.slots[first + 2].language = DisplayLanguage::english;
    }

    // Optional row: one equal cell per shown panel, Daily Thought first.
    if (out.optional_row) {
        std::vector<PanelKind> kinds;
        if (opt.daily_thought) kinds.push_back(PanelKind::daily_thought);
        if (opt.laws_and_customs) kinds.push_back(PanelKind::laws_and_customs);
        // The row exists only if at least one of the two flags is set, so the divisor is 1 or 2
        // and never zero.
        const float share = 1.0f / static_cast<float>(kinds.size());
        std::vector<CellSize> sizes(kinds.size(), CellSize::fraction(share));
        add_cells(out, BoardRow::optional, out.optional, sizes, kinds, gap, lang);
    }

    // Bottom row.
    {
        // Only donations can take over a bottom cell; the stream settings are not consulted here.
        auto pick = [&](PaymentReplacePanel panel, PanelKind own) {
            return donation_replaces(pay, panel) ? PanelKind::payment : own;
        };
        const CellSize sizes[] = {CellSize::fraction(0.20f), CellSize::remainder(), CellSize::fraction(0.24f)};
        const PanelKind kinds[] = {pick(PaymentReplacePanel::tehillim, PanelKind::tehillim),
                                   pick(PaymentReplacePanel::daily_study, PanelKind::daily_study),
                                   pick(PaymentReplacePanel::mispalelim, PanelKind::yahrzeit)};
        add_cells(out, BoardRow::bottom, out.bottom, sizes, kinds, gap, lang);
    }
    return out;
}

std::string_view live_stream_title(std::string_view url, DisplayLanguage language) {
    const auto preset = config::web_embed_preset::detect_from_url(url);
    for (const auto& t : kStreamTitles)
        if (t.preset == preset) return language == DisplayLanguage::english ? t.english : t.hebrew;
    return language == DisplayLanguage::english ? kStreamTitles[2].english : kStreamTitles[2].hebrew;
}

std::string shema_countdown_text(std::int64_t n, DisplayLanguage language) {
    // Both parts are clamped because a negative n gives a negative remainder: -5 prints 00:00, and
    // 125 prints 02:05. Minutes are not folded into hours, so 7500 prints 125:00.
    const std::int64_t m = std::max<std::int64_t>(n / 60, 0), r = std::max<std::int64_t>(n % 60, 0);
    if (language == DisplayLanguage::english) return fmt::format("Sof Zman Krias Shema in {:02}:{:02}", m, r);
    return text::visual(fmt::format("סוף זמן ק\"ש בעוד {:02}:{:02}", m, r));
}

// Three days ahead with an override of 3661 seconds gives "TEST: +3d 01:01:01". A negative offset
// brings its own minus sign, and an override of midnight still prints because presence is tested,
// not the value.
std::string test_banner_text(std::int32_t day_offset, std::optional<std::chrono::seconds> time_override) {
    if (day_offset == 0 && !time_override) return {};
    std::string out = "TEST:";
    if (day_offset > 0) out += fmt::format(" +{}d", day_offset);
    if (day_offset < 0) out += fmt::format(" {}d", day_offset);
    if (time_override) {
        const std::int64_t t = time_override->count();
        out += fmt::format(" {:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
    }
    return out;
}

std::uint8_t opacity_alpha(float opacity) {
    // Written as a negated comparison so that NaN also ends here, before the cast to an integer.
    // Fractions are cut off, so 0.5 gives 127.
    if (!(opacity > 0)) return 0;
    return static_cast<std::uint8_t>(std::min(std::trunc(std::min(opacity, 1.0f) * 255.0f), 255.0f));
}

Rgba shema_flash_colour(double t, float flash_hz) {
    // A NaN rate fails the comparison and becomes 0.2 as well. Each colour lasts 1 / f seconds, so
    // 5 seconds at the slowest rate; at 1 Hz, t = 3.4 gives k = 3, which is odd and shows white.
    const double f = flash_hz >= 0.2f ? static_cast<double>(flash_hz) : 0.2;
    double k = std::trunc(t * f);
    if (!std::isfinite(k)) k = 0;
    // Parity is taken in floating point, so a large count is never converted to an integer that
    // could overflow.
    const bool odd = std::fmod(std::fabs(k), 2.0) == 1.0;
    return odd ? premultiplied(255, 255, 255, 35) : premultiplied(220, 0, 0, 55);
}

float clamped_scroll_speed(float multiplier) {
    // std::clamp would hand NaN straight back, so it is caught first.
    if (std::isnan(multiplier)) return 0.1f;
    return std::clamp(multiplier, 0.1f, 3.0f);
}

std::uint64_t ticker_hash(std::string_view text) {
    // The text's hash is fed into a second hash over the single byte 0xFF, which never occurs in
    // valid UTF-8.
    return fnv1a("\xFF", fnv1a(text));
}

// Call once per frame, as each call moves the text by 90 units per second times dt. With a bar of
// 1000, a text of 300 and dt = 0.1, a new left-moving line goes from 1000 to 991 and re-enters
// once below -300; a right-moving one goes from -300 to -291 and re-enters once past 1000. Only a
// changed text restarts the motion, not a changed bar width.
float advance_ticker(UiState& state, std::string_view text, float bar_width, float text_width, float dt,
                     bool right_to_left) {
    const float entry = right_to_left ? -text_width : bar_width;
    const std::uint64_t h = ticker_hash(text);
    if (h != state.ticker_text_hash) {
        state.ticker_text_hash = h;
        state.ticker_offset = entry;
    }
    float offset = state.ticker_offset;
    if (right_to_left) {
        offset += 90.0f * dt;
        if (offset > bar_width) offset = entry;  // its left end has left the bar on the right
    } else {
        if (offset == 0.0f) offset = bar_width;
        offset -= 90.0f * dt;
        if (text_width + offset < 0) offset = bar_width;
    }
    state.ticker_offset = offset;
    return offset;
}

std::optional<Rect> ticker_logo_rect(Rect bar, ImVec2 texture_size, const config::BrandingConfig& branding) {
    // Leaves 2 points free above and below the logo.
    const float available = std::max(bar.height() - 4, 0.0f);
    float height = branding.logo_height;
    if (!(height > 0)) height = 0;
    height = std::min(height, available);
    if (!(height > 0) || !(branding.logo_opacity > 0)) return std::nullopt;
    // Keeps the picture's proportions: a 200 x 100 texture limited to a height of 22 becomes 44
    // wide. Without a positive texture height the logo is laid out as a square.
    const float width = texture_size.y > 0 ? texture_size.x * (height / texture_size.y) : height;
    // The centre is the default, and left and right override it with a 2-point gap to the bar's
    // end.
    float cx = bar.center().x;
    if (branding.logo_position == config::LogoPosition::left) cx = bar.min.x + 2 + width * 0.5f;
    if (branding.logo_position == config::LogoPosition::right) cx = bar.max.x - 2 - width * 0.5f;
    const float cy = bar.center().y;
    return Rect{{cx - width * 0.5f, cy - height * 0.5f}, {cx + width * 0.5f, cy + height * 0.5f}};
}

}  // namespace korvane::ui
