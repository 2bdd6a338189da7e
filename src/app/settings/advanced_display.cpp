// The Advanced sections that shape how the board looks and behaves: language, theme and font,
// the Shema alert, the embedded stream and the decoder's limits, and the remaining root keys.

#include <imgui.h>

#include <array>
#include <cstdint>

#include "app/settings/advanced_editors.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/setting_range.h"
#include "platform/file_dialog.h"

namespace korvane::app {
namespace {

using config::DisplayLanguage;
using config::FontPreset;
using config::ThemePreset;
using config::WebEmbedKind;
using config::WebEmbedPreset;
using config::WebEmbedReplacePanel;

constexpr std::array<kit::Choice<DisplayLanguage>, 2> language_choices{{
    {DisplayLanguage::hebrew, "Hebrew"},
    {DisplayLanguage::english, "English"},
}};

constexpr std::array<kit::Choice<ThemePreset>, 6> theme_choices{{
    {ThemePreset::heritage, "Heritage Board"},
    {ThemePreset::classic_dark, "Classic Dark"},
    {ThemePreset::steel_blue, "Steel Blue"},
    {ThemePreset::forest, "Forest"},
    {ThemePreset::high_contrast, "High Contrast"},
    {ThemePreset::paper_light, "Paper Light"},
}};

constexpr std::array<kit::Choice<FontPreset>, 4> font_choices{{
    {FontPreset::noto_sans_hebrew, "Noto Sans Hebrew (built-in)"},
    {FontPreset::david_libre, "Culmus David (built-in)"},
    {FontPreset::original_david, "Original app font (David.ttf)"},
    {FontPreset::custom, "Custom font file\u2026"},
}};

constexpr std::array<kit::Choice<WebEmbedPreset>, 3> preset_choices{{
    {WebEmbedPreset::live_770, "770 LIVE"},
    {WebEmbedPreset::kotel, "Kotel"},
    {WebEmbedPreset::custom, "Custom URL"},
}};

constexpr std::array<kit::Choice<WebEmbedKind>, 2> kind_choices{{
    {WebEmbedKind::streamvu_direct_hls, "Direct HLS (StreamVu/YouTube)"},
    {WebEmbedKind::iframe, "iframe"},
}};

constexpr std::array<kit::Choice<WebEmbedReplacePanel>, 3> replace_choices{{
    {WebEmbedReplacePanel::jewish_history, "Replace: Jewish History"},
    {WebEmbedReplacePanel::hayom_yom_hebrew, "Replace: Hayom Yom (Hebrew)"},
    {WebEmbedReplacePanel::hayom_yom_english, "Replace: Hayom Yom (English)"},
}};

// Two number fields share a row, so they are narrower than the default.
constexpr float paired_field_width = 110;

}  // namespace

void ConfigUi::show_advanced_ui() {
    auto& ui = working_config.ui;
    kit::choice<DisplayLanguage>("language", ui.language, language_choices, {.key = "ui.language"});
    kit::choice<ThemePreset>("theme", ui.theme, theme_choices, {.key = "ui.theme"});
    kit::spacer(6);
    kit::choice<FontPreset>("font_preset", ui.font.preset, font_choices, {.key = "ui.font.preset"});
    if (ui.font.preset == FontPreset::original_david) {
        kit::wrapped_label(
            "To match the original app, add `assets/fonts/David.ttf` (not shipped). If missing, we fall back "
            "to Culmus David.");
    } else if (ui.font.preset == FontPreset::custom) {
        font_file_row(ui.font.custom_path, path_refusal, [] { return platform::pick_file({"Font", {"ttf", "otf"}}); });
    }
    kit::spacer(6);
    kit::number_row("Scroll speed:", ui.scroll_speed_multiplier,
                    setting_range(&config::UiConfig::scroll_speed_multiplier, 0.05f), "ui.scroll_speed_multiplier");
    ImGui::SameLine();
    kit::label("(1.0 = old speed, 0.5 = half speed)");
}

void ConfigUi::show_advanced_alerts() {
    // The rows stay live while the alert is off; validation bounds them only while it is on.
    auto& alerts = working_config.alerts;
    kit::check("Sof Zman Krias Shema alert", alerts.sof_zman_ksh_enabled, "alerts.sof_zman_ksh_enabled");
    kit::number_row("Lead seconds:", alerts.sof_zman_ksh_lead_seconds, kit::whole_range<std::uint64_t>(),
                    "alerts.sof_zman_ksh_lead_seconds");
    kit::number_row("Flash Hz:", alerts.sof_zman_ksh_flash_hz, kit::Range<float>{}, "alerts.sof_zman_ksh_flash_hz");
    kit::check("Sound enabled", alerts.sof_zman_ksh_sound_enabled, "alerts.sof_zman_ksh_sound_enabled");
    kit::number_row("Sound seconds:", alerts.sof_zman_ksh_sound_seconds, kit::whole_range<std::uint64_t>(),
                    "alerts.sof_zman_ksh_sound_seconds");
    kit::wrapped_label("Note: browsers may require a tap/click before sound can play.");
}

void ConfigUi::show_advanced_experimental() {
    auto& embed = working_config.experimental;
    kit::wrapped_label(
        "These features are experimental. On Ubuntu/native builds, inline panel video requires ffmpeg (and "
        "yt-dlp for YouTube links).");
    kit::check("Embed a live stream in a panel", embed.web_embed_enabled, "experimental.web_embed_enabled");

    // The preset shown is always the one the address names.
    embed.web_embed_preset = config::web_embed_preset::detect_from_url(embed.web_embed_url);
    WebEmbedPreset picked = embed.web_embed_preset;
    if (kit::choice<WebEmbedPreset>("web_embed_preset", picked, preset_choices,
                                    {.key = "experimental.web_embed_preset"}, "Preset: ") &&
        picked != embed.web_embed_preset)
        embed.apply_preset(picked);  // custom keeps the address; a named stream brings its own

    kit::label("Embed URL:");
    ImGui::SameLine();
    if (kit::text_field("web_embed_url", embed.web_embed_url, {.key = "experimental.web_embed_url"}))
        embed.web_embed_preset = config::web_embed_preset::detect_from_url(embed.web_embed_url);

    kit::choice<WebEmbedKind>("web_embed_kind", embed.web_embed_kind, kind_choices,
                              {.key = "experimental.web_embed_kind"}, "Mode: ");
    kit::check("Autoplay (best-effort)", embed.web_embed_autoplay, "experimental.web_embed_autoplay");
    ImGui::SameLine();
    kit::check("Muted (recommended)", embed.web_embed_muted, "experimental.web_embed_muted");
    kit::choice<WebEmbedReplacePanel>("web_embed_replace", embed.web_embed_replace, replace_choices,
                                      {.key = "experimental.web_embed_replace"});
    kit::spacer(8);

    kit::wrapped_label("Native inline video caps (Ubuntu/Linux):");
    kit::number_row("FPS:", embed.native_inline_fps, kit::Range<std::uint32_t>{1, 30}, "experimental.native_inline_fps",
                    paired_field_width);
    ImGui::SameLine();
    kit::number_row("Max width:", embed.native_inline_max_width, kit::Range<std::uint32_t>{320, 1920},
                    "experimental.native_inline_max_width", paired_field_width);
    kit::number_row("JPEG quality (q:v):", embed.native_inline_jpeg_quality, kit::Range<std::uint8_t>{2, 31},
                    "experimental.native_inline_jpeg_quality", paired_field_width);
    ImGui::SameLine();
    kit::number_row("Queue:", embed.native_inline_queue, kit::Range<std::uint64_t>{1, 8},
                    "experimental.native_inline_queue", paired_field_width);
    kit::number_row("Repaint ms:", embed.native_inline_repaint_ms, kit::Range<std::uint64_t>{16, 500},
                    "experimental.native_inline_repaint_ms", paired_field_width);
    kit::wrapped_label("Note: Linux ARM applies additional safety clamps to reduce long-run memory pressure.");
    kit::wrapped_label("Tip: if audio doesn't play in a browser, tap/click once to allow audio.");
}

void ConfigUi::show_advanced_other() {
    kit::check("Fullscreen", working_config.fullscreen, "fullscreen");
    kit::check("Use sample data (debug)", working_config.sample_mode, "sample_mode");
    kit::wrapped_label("External display routing is controlled by the operating system.");
    kit::text_row("Ticker:", working_config.ticker_text, "ticker_text");
}

}  // namespace korvane::app
