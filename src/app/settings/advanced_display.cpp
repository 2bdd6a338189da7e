// The Advanced sections that shape how the board looks and behaves: language, theme and font,
// the Shema alert, the embedded stream and the decoder's limits, and the remaining root keys.

#include <imgui.h>

#include <array>
#include <cstdint>

#include "app/settings/advanced_editors.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/setting_rows.h"
#include "platform/file_dialog.h"

namespace korvane::app {
namespace {

using config::DisplayLanguage;
using config::FontPreset;
using config::ThemePreset;
using config::WebEmbedKind;
using config::WebEmbedPreset;
using config::WebEmbedReplacePanel;

// The size is written out in this table and the ones below, so it has to change together with the
// rows: too small does not compile, while too large compiles and leaves default-made entries at
// the end.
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

// The last two presets need something the board does not ship, and `show_advanced_ui` draws an
// extra row for each of them: a hint for the original font, a file row for a custom one.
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
    using config::UiConfig;
    auto& ui = working_config.ui;
    kit::choice<DisplayLanguage>("language", ui, &UiConfig::language, language_choices);
    kit::choice<ThemePreset>("theme", ui, &UiConfig::theme, theme_choices);
    kit::spacer(6);
    kit::choice<FontPreset>("font_preset", ui.font, &config::FontConfig::preset, font_choices);
    // Read after the choice row has had its turn, so a font picked in this frame brings up its
    // hint or file row at once. The two built-in fonts need neither.
    if (ui.font.preset == FontPreset::original_david) {
        kit::wrapped_label(
            "To match the original app, add `assets/fonts/David.ttf` (not shipped). If missing, we fall back "
            "to Culmus David.");
    } else if (ui.font.preset == FontPreset::custom) {
        // The dialog is handed over as a function and not opened here: this code runs each time
        // the section is drawn, so a direct call would ask for a file every time.
        font_file_row(ui.font, path_refusal, [] { return platform::pick_file({"Font", {"ttf", "otf"}}); });
    }
    kit::spacer(6);
    kit::number_row("Scroll speed:", ui, &UiConfig::scroll_speed_multiplier, {.speed = 0.05f});
    ImGui::SameLine();
    kit::label("(1.0 = old speed, 0.5 = half speed)");
}

void ConfigUi::show_advanced_alerts() {
    // The rows stay live while the alert is off; validation bounds them only while it is on.
    using config::AlertsConfig;
    auto& alerts = working_config.alerts;
    kit::check("Sof Zman Krias Shema alert", alerts, &AlertsConfig::sof_zman_ksh_enabled);
    // The alert's two durations are edited as whole seconds; the flash rate between them is a
    // frequency and does not carry that flag.
    kit::number_row("Lead seconds:", alerts, &AlertsConfig::sof_zman_ksh_lead_seconds, {.whole = true});
    kit::number_row("Flash Hz:", alerts, &AlertsConfig::sof_zman_ksh_flash_hz, {.open = true});
    kit::check("Sound enabled", alerts, &AlertsConfig::sof_zman_ksh_sound_enabled);
    kit::number_row("Sound seconds:", alerts, &AlertsConfig::sof_zman_ksh_sound_seconds, {.whole = true});
    kit::wrapped_label("Note: browsers may require a tap/click before sound can play.");
}

// The preset and the address describe one stream and are kept in step in three places: a mismatch
// found on entry is settled in favour of the address, a newly picked preset is applied through
// `apply_preset`, and a typed address has its preset detected again. Code added here that changes
// the address has to update the preset too.
void ConfigUi::show_advanced_experimental() {
    using config::ExperimentalConfig;
    auto& embed = working_config.experimental;
    kit::wrapped_label(
        "These features are experimental. On Ubuntu/native builds, inline panel video requires ffmpeg (and "
        "yt-dlp for YouTube links).");
    kit::check("Embed a live stream in a panel", embed, &ExperimentalConfig::web_embed_enabled);

    // The preset shown is always the one the address names.
    const WebEmbedPreset named = config::web_embed_preset::detect_from_url(embed.web_embed_url);
    // Compared before writing, because the section is drawn again and again and an unconditional
    // `mark_edit` would report an edit every time. The assignment bypasses the kit's rows, so the
    // edit has to be marked by hand. A document with the Kotel preset but the address of 770 LIVE
    // is thus corrected, and counts as edited, as soon as the section is shown.
    if (named != embed.web_embed_preset) {
        embed.web_embed_preset = named;
        kit::mark_edit();
    }
    // The choice works on a copy so that the old preset is still there to compare with. Bound to
    // `embed` directly, it would already have overwritten that preset, the comparison below would
    // find both equal, and `apply_preset` would not run, leaving the old address under the new
    // preset.
    WebEmbedPreset picked = embed.web_embed_preset;
    // The copy is a local variable, so the key of the real field is passed explicitly. Picking the
    // preset that is already set changes nothing.
    if (kit::choice<WebEmbedPreset>("web_embed_preset", picked, preset_choices,
                                    {.key = kit::key_of(embed, &ExperimentalConfig::web_embed_preset)}, "Preset: ") &&
        picked != embed.web_embed_preset)
        embed.apply_preset(picked);  // custom keeps the address; a named stream brings its own

    kit::label("Embed URL:");
    ImGui::SameLine();
    // Drawn after the preset row, so the field shows the address that a preset picked in this
    // frame has brought. When the text changes, the preset is detected at once and the document
    // does not hold a mismatched pair until the next frame; the preset row, already drawn, follows
    // in that frame.
    if (kit::text_field("web_embed_url", embed, &ExperimentalConfig::web_embed_url))
        embed.web_embed_preset = config::web_embed_preset::detect_from_url(embed.web_embed_url);

    // The empty braces keep the default options and are there only to reach the prefix argument
    // after them.
    kit::choice<WebEmbedKind>("web_embed_kind", embed, &ExperimentalConfig::web_embed_kind, kind_choices, {}, "Mode: ");
    kit::check("Autoplay (best-effort)", embed, &ExperimentalConfig::web_embed_autoplay);
    ImGui::SameLine();
    kit::check("Muted (recommended)", embed, &ExperimentalConfig::web_embed_muted);
    kit::choice<WebEmbedReplacePanel>("web_embed_replace", embed, &ExperimentalConfig::web_embed_replace,
                                      replace_choices);
    kit::spacer(8);

    kit::wrapped_label("Native inline video caps (Ubuntu/Linux):");
    // The caps are laid out two to a row: FPS with the width, JPEG quality with the queue. Each
    // SameLine acts on the item before it, so it has to stay between the two fields of its pair.
    // The repaint interval has no partner but keeps the paired width, in line with the fields
    // above.
    kit::number_row("FPS:", embed, &ExperimentalConfig::native_inline_fps, {.width = paired_field_width});
    ImGui::SameLine();
    kit::number_row("Max width:", embed, &ExperimentalConfig::native_inline_max_width, {.width = paired_field_width});
    kit::number_row("JPEG quality (q:v):", embed, &ExperimentalConfig::native_inline_jpeg_quality,
                    {.width = paired_field_width});
    ImGui::SameLine();
    kit::number_row("Queue:", embed, &ExperimentalConfig::native_inline_queue, {.width = paired_field_width});
    kit::number_row("Repaint ms:", embed, &ExperimentalConfig::native_inline_repaint_ms, {.width = paired_field_width});
    kit::wrapped_label("Note: Linux ARM applies additional safety clamps to reduce long-run memory pressure.");
    kit::wrapped_label("Tip: if audio doesn't play in a browser, tap/click once to allow audio.");
}

// These keys sit at the root of the document, so the rows are bound to `working_config` itself and
// not to one of its sections.
void ConfigUi::show_advanced_other() {
    using config::AppConfig;
    kit::check("Fullscreen", working_config, &AppConfig::fullscreen);
    kit::check("Use sample data (debug)", working_config, &AppConfig::sample_mode);
    kit::wrapped_label("External display routing is controlled by the operating system.");
    kit::text_row("Ticker:", working_config, &AppConfig::ticker_text);
}

}  // namespace korvane::app
