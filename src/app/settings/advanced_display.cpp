// The Advanced sections that shape how the board looks and behaves: language, theme and font,
// the Shema alert, the embedded stream and the decoder's limits, and the remaining root keys.

#include <imgui.h>

#include <array>
#include <cstdint>

#include "app/settings/advanced_rows.h"
#include "app/settings/config_ui.h"
#include "platform/file_dialog.h"

namespace korvane::app {
namespace {

using config::DisplayLanguage;
using config::FontPreset;
using config::ThemePreset;
using config::WebEmbedKind;
using config::WebEmbedPreset;
using config::WebEmbedReplacePanel;

constexpr std::array<rows::ChoiceEntry<DisplayLanguage>, 2> language_choices{{
    {DisplayLanguage::hebrew, "Hebrew"},
    {DisplayLanguage::english, "English"},
}};

constexpr std::array<rows::ChoiceEntry<ThemePreset>, 6> theme_choices{{
    {ThemePreset::heritage, "Heritage Board"},
    {ThemePreset::classic_dark, "Classic Dark"},
    {ThemePreset::steel_blue, "Steel Blue"},
    {ThemePreset::forest, "Forest"},
    {ThemePreset::high_contrast, "High Contrast"},
    {ThemePreset::paper_light, "Paper Light"},
}};

constexpr std::array<rows::ChoiceEntry<FontPreset>, 4> font_choices{{
    {FontPreset::noto_sans_hebrew, "Noto Sans Hebrew (built-in)"},
    {FontPreset::david_libre, "Culmus David (built-in)"},
    {FontPreset::original_david, "Original app font (David.ttf)"},
    {FontPreset::custom, "Custom font file\u2026"},
}};

constexpr std::array<rows::ChoiceEntry<WebEmbedPreset>, 3> preset_choices{{
    {WebEmbedPreset::live_770, "770 LIVE"},
    {WebEmbedPreset::kotel, "Kotel"},
    {WebEmbedPreset::custom, "Custom URL"},
}};

constexpr std::array<rows::ChoiceEntry<WebEmbedKind>, 2> kind_choices{{
    {WebEmbedKind::streamvu_direct_hls, "Direct HLS (StreamVu/YouTube)"},
    {WebEmbedKind::iframe, "iframe"},
}};

constexpr std::array<rows::ChoiceEntry<WebEmbedReplacePanel>, 3> replace_choices{{
    {WebEmbedReplacePanel::jewish_history, "Replace: Jewish History"},
    {WebEmbedReplacePanel::hayom_yom_hebrew, "Replace: Hayom Yom (Hebrew)"},
    {WebEmbedReplacePanel::hayom_yom_english, "Replace: Hayom Yom (English)"},
}};

// Two number fields share a row, so they are narrower than the default.
constexpr float paired_field_width = 110;

}  // namespace

void ConfigUi::show_advanced_ui() {
    auto& ui = working_config.ui;
    rows::choice<DisplayLanguage>("language", "", language_choices, ui.language);
    rows::choice<ThemePreset>("theme", "", theme_choices, ui.theme);
    rows::gap(6);
    rows::choice<FontPreset>("font_preset", "", font_choices, ui.font.preset);
    if (ui.font.preset == FontPreset::original_david) {
        rows::note(
            "To match the original app, add `assets/fonts/David.ttf` (not shipped). If missing, we fall back "
            "to Culmus David.");
    } else if (ui.font.preset == FontPreset::custom) {
        font_file_row(ui.font.custom_path, path_refusal, [] { return platform::pick_file({"Font", {"ttf", "otf"}}); });
    }
    rows::gap(6);
    rows::number_field("Scroll speed:", ui.scroll_speed_multiplier, rows::DragRange<float>{0.1f, 3.0f, 0.05f}, 0,
                       "ui.scroll_speed_multiplier");
    ImGui::SameLine();
    rows::label("(1.0 = old speed, 0.5 = half speed)");
}

void ConfigUi::show_advanced_alerts() {
    // The rows stay live while the alert is off; validation bounds them only while it is on.
    auto& alerts = working_config.alerts;
    rows::check_row("Sof Zman Krias Shema alert", alerts.sof_zman_ksh_enabled);
    rows::number_row("Lead seconds:", alerts.sof_zman_ksh_lead_seconds, rows::whole_range<std::uint64_t>(),
                     "alerts.sof_zman_ksh_lead_seconds");
    rows::number_row("Flash Hz:", alerts.sof_zman_ksh_flash_hz, rows::DragRange<float>{},
                     "alerts.sof_zman_ksh_flash_hz");
    rows::check_row("Sound enabled", alerts.sof_zman_ksh_sound_enabled);
    rows::number_row("Sound seconds:", alerts.sof_zman_ksh_sound_seconds, rows::whole_range<std::uint64_t>(),
                     "alerts.sof_zman_ksh_sound_seconds");
    rows::note("Note: browsers may require a tap/click before sound can play.");
}

void ConfigUi::show_advanced_experimental() {
    auto& embed = working_config.experimental;
    rows::note(
        "These features are experimental. On Ubuntu/native builds, inline panel video requires ffmpeg (and "
        "yt-dlp for YouTube links).");
    rows::check_row("Embed a live stream in a panel", embed.web_embed_enabled);

    // The preset shown is always the one the address names.
    embed.web_embed_preset = config::web_embed_preset::detect_from_url(embed.web_embed_url);
    WebEmbedPreset picked = embed.web_embed_preset;
    if (rows::choice<WebEmbedPreset>("web_embed_preset", "Preset: ", preset_choices, picked) &&
        picked != embed.web_embed_preset)
        embed.apply_preset(picked);  // custom keeps the address; a named stream brings its own

    rows::label("Embed URL:");
    ImGui::SameLine();
    if (rows::text_field("web_embed_url", embed.web_embed_url, 0, "experimental.web_embed_url"))
        embed.web_embed_preset = config::web_embed_preset::detect_from_url(embed.web_embed_url);

    rows::choice<WebEmbedKind>("web_embed_kind", "Mode: ", kind_choices, embed.web_embed_kind);
    rows::check_row("Autoplay (best-effort)", embed.web_embed_autoplay);
    ImGui::SameLine();
    rows::check_row("Muted (recommended)", embed.web_embed_muted);
    rows::choice<WebEmbedReplacePanel>("web_embed_replace", "", replace_choices, embed.web_embed_replace);
    rows::gap(8);

    rows::note("Native inline video caps (Ubuntu/Linux):");
    rows::number_field("FPS:", embed.native_inline_fps, rows::DragRange<std::uint32_t>{1, 30}, paired_field_width);
    ImGui::SameLine();
    rows::number_field("Max width:", embed.native_inline_max_width, rows::DragRange<std::uint32_t>{320, 1920},
                       paired_field_width);
    rows::number_field("JPEG quality (q:v):", embed.native_inline_jpeg_quality, rows::DragRange<std::uint8_t>{2, 31},
                       paired_field_width);
    ImGui::SameLine();
    rows::number_field("Queue:", embed.native_inline_queue, rows::DragRange<std::uint64_t>{1, 8}, paired_field_width);
    rows::number_field("Repaint ms:", embed.native_inline_repaint_ms, rows::DragRange<std::uint64_t>{16, 500},
                       paired_field_width);
    rows::note("Note: Linux ARM applies additional safety clamps to reduce long-run memory pressure.");
    rows::note("Tip: if audio doesn't play in a browser, tap/click once to allow audio.");
}

void ConfigUi::show_advanced_other() {
    rows::check_row("Fullscreen", working_config.fullscreen);
    rows::check_row("Use sample data (debug)", working_config.sample_mode);
    rows::note("External display routing is controlled by the operating system.");
    rows::text_row("Ticker:", working_config.ticker_text);
}

}  // namespace korvane::app
