/*
 * Repairs an AppConfig in place, in one pass: it raises the revision, swaps the old weather
 * User-Agent, turns weather off without a usable contact, moves a retired Kotel address to the
 * current preset and replaces non-finite floats with defaults.
 */
#include <cmath>

#include "config/app_config.h"
#include "core/log.h"
#include "core/unicode.h"

namespace korvane::config {

namespace {

constexpr std::string_view legacy_weather_user_agent = "Korvane/0.1 (set contact in config.toml)";

// Floats that no check covers: a non-finite value would reach the board unchecked, so it
// gives way to the key's default.
void replace_non_finite(float& value, float fallback, std::string_view key, bool log_change) {
    if (std::isfinite(value)) return;
    value = fallback;
    if (log_change) log::get("korvane::config")->warn("replacing a non-finite setting with its default key={}", key);
}

}  // namespace

void AppConfig::normalize_runtime(bool log_changes) {
    // Only raises the number: 0 or 1 becomes 2, while 3 stays 3.
    if (config_revision < 2) config_revision = 2;

    // This has to come before the next test: the old text itself contains "set contact", so left
    // in place it would switch weather off.
    if (trim(weather.user_agent) == legacy_weather_user_agent) weather.user_agent = default_weather_user_agent;

    if (weather.enabled &&
        (is_blank(weather.user_agent) || weather.user_agent.find("set contact") != std::string::npos)) {
        if (log_changes)
            log::get("korvane::config")
                ->warn("disabling weather until a real operator contact is configured in its User-Agent");
        weather.enabled = false;
    }

    if (web_embed_preset::is_retired_kotel_url(experimental.web_embed_url))
        experimental.apply_preset(WebEmbedPreset::kotel);

    const BrandingConfig branding_defaults;
    // Only NaN and infinities are replaced; an opacity of 1.5 passes through unchanged.
    replace_non_finite(branding.background_opacity, branding_defaults.background_opacity, "branding.background_opacity",
                       log_changes);
    replace_non_finite(branding.logo_opacity, branding_defaults.logo_opacity, "branding.logo_opacity", log_changes);
    replace_non_finite(branding.logo_height, branding_defaults.logo_height, "branding.logo_height", log_changes);
    // While the alert is on, validation refuses a non-finite flash rate instead.
    if (!alerts.sof_zman_ksh_enabled)
        replace_non_finite(alerts.sof_zman_ksh_flash_hz, AlertsConfig{}.sof_zman_ksh_flash_hz,
                           "alerts.sof_zman_ksh_flash_hz", log_changes);
}

}  // namespace korvane::config
