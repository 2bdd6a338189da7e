#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <date/tz.h>

#include "config/app_config.h"
#include "config/clock_time.h"
#include "config/defaults.h"
#include "config/https_origin.h"
#include "core/unicode.h"
#include "platform/zone_rules.h"

namespace korvane::config {

namespace {

// The offsets of a zone during a year, looked up once: the settings window validates on every
// frame, and the zone's rules are read from its file. Empty when the date library has no such
// zone (then the board runs on the computer's own zone, which is not checked).
std::vector<std::chrono::seconds> zone_offsets_during(const std::string& name, date::year year) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::vector<std::chrono::seconds>> known;
    const std::lock_guard lock(mutex);
    const auto key = std::make_pair(name, static_cast<int>(year));
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::vector<std::chrono::seconds> offsets;
    try {
        offsets = platform::ZoneRules(date::locate_zone(name)).offsets_during(year);
    } catch (const std::exception&) {
        // no zone of the library's
    }
    if (known.size() >= 64) known.clear();  // names typed one letter at a time
    known.emplace(key, offsets);
    return offsets;
}

// Hours between the longitude's solar time and the nearest of the zone's offsets, round the date
// line; none when the zone has no offsets to compare.
std::optional<double> hours_from_zone(const std::string& zone, double longitude, date::year year) {
    std::optional<double> nearest;
    const double solar = longitude / 15;
    for (const auto offset : zone_offsets_during(zone, year)) {
        const double apart = std::fabs(std::remainder(static_cast<double>(offset.count()) / 3600 - solar, 24.0));
        if (!nearest || apart < *nearest) nearest = apart;
    }
    return nearest;
}

constexpr double most_hours_from_zone = 3.5;

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// C0 controls, DEL and C1 controls. The credential goes into a request header exactly as
// stored, where a line break would end the header.
bool has_control_character(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) decode_utf8(text, pos);
    return count;
}

struct OffsetCheck {
    std::int64_t ZmanimConfig::*member;
    std::string_view name;
};
constexpr OffsetCheck offset_checks[] = {
    {&ZmanimConfig::alos_minutes_before_sunrise, "Alos offset"},
    {&ZmanimConfig::tefillin_minutes_before_sunrise, "Tefillin offset"},
    {&ZmanimConfig::tzeis_minutes_after_sunset, "Tzeis offset"},
    {&ZmanimConfig::motzaei_shabbat_minutes_after_sunset, "Motzaei Shabbos offset"},
    {&ZmanimConfig::candle_lighting_minutes_before_sunset, "Candle-lighting offset"},
};

struct FixedTimesCheck {
    std::vector<std::string> ServicesConfig::*member;
    std::string_view name;
};
constexpr FixedTimesCheck fixed_time_checks[] = {
    {&ServicesConfig::shacharis, "Shacharis"},
    {&ServicesConfig::mincha, "Mincha"},
    {&ServicesConfig::maariv, "Maariv"},
};

// Every address the document holds: the image sources, the payment links and the web addresses
// of its services, in document order. A browser's URL parser drops or stops at a control
// character where ours does not, so a link checked as one host would open another.
std::vector<std::pair<std::string, std::string_view>> addresses_of(const AppConfig& config) {
    std::vector<std::pair<std::string, std::string_view>> out;
    if (config.branding.background_image) out.emplace_back("Background image", *config.branding.background_image);
    if (config.branding.logo_image) out.emplace_back("Logo image", *config.branding.logo_image);
    out.emplace_back("Payment gateway URL", config.payments.gateway_base_url);
    for (const auto& info : payment_methods) {
        const PaymentAccountConfig& account = config.payments.*(info.account);
        out.emplace_back(std::string(info.label) + " payment URL", account.payment_url);
        out.emplace_back(std::string(info.label) + " QR image", account.qr_image);
    }
    out.emplace_back("Remote management service", config.remote_management.service_url);
    out.emplace_back("Live stream URL", config.experimental.web_embed_url);
    return out;
}

constexpr std::string_view identifier_ending = " must contain 1-64 letters, numbers, hyphens, or underscores.";

}  // namespace

std::vector<std::string> AppConfig::validation_errors() const {
    return validation_errors(std::chrono::floor<date::days>(std::chrono::system_clock::now()));
}

std::vector<std::string> AppConfig::validation_errors(std::chrono::sys_days today) const {
    std::vector<std::string> errors;
    const auto add = [&](std::string message) { errors.push_back(std::move(message)); };

    if (!std::isfinite(location.latitude) || std::fabs(location.latitude) > 90)
        add("Latitude must be between -90 and 90.");
    if (!std::isfinite(location.longitude) || std::fabs(location.longitude) > 180)
        add("Longitude must be between -180 and 180.");
    if (!std::isfinite(location.elevation_meters) || location.elevation_meters < -500 ||
        location.elevation_meters > 9000)
        add("Elevation must be between -500 and 9000 meters.");
    const bool zone_named = timezone && platform::is_iana_zone_name(*timezone);
    if (timezone && !zone_named) add("Invalid timezone: " + in_quotes(*timezone) + " (example: America/New_York).");
    if (zone_named && std::isfinite(location.longitude) && std::fabs(location.longitude) <= 180) {
        const auto hours = hours_from_zone(*timezone, location.longitude, date::year_month_day{today}.year());
        if (hours && *hours > most_hours_from_zone)
            add("Location: the coordinates lie " + std::to_string(std::lround(*hours)) + " hours from the time zone " +
                *timezone + "; check the place and the time zone.");
    }

    for (const auto& check : offset_checks) {
        const std::int64_t minutes = zmanim.*(check.member);
        if (minutes < 0 || minutes > 300) add(std::string(check.name) + " must be between 0 and 300 minutes.");
    }

    for (const auto& check : fixed_time_checks)
        for (const auto& entry : services.*(check.member))
            if (!parse_clock_time(entry))
                add(std::string(check.name) + " time " + in_quotes(entry) + " must use HH:MM (24-hour).");
    for (const auto& item : classes.items)
        if (!parse_clock_time(item.time))
            add("Shiur time " + in_quotes(item.time) + " for " + in_quotes(item.label_he) +
                " must use HH:MM (24-hour).");

    bool any_enabled_rule = false;
    for (const auto& rule : services.rules) any_enabled_rule = any_enabled_rule || rule.enabled;
    if (services.shacharis.empty() && services.mincha.empty() && services.maariv.empty() && !any_enabled_rule)
        add("At least one fixed tefillah time or enabled automatic rule is required.");
    for (std::size_t i = 0; i < services.rules.size(); ++i) {
        const ServiceRule& rule = services.rules[i];
        const std::string number = std::to_string(i + 1);
        if (rule.offset_minutes < -720 || rule.offset_minutes > 720)
            add("Tefillah rule " + number + " offset must be between -720 and 720 minutes.");
        if (rule.rounding != ScheduleRounding::none && (rule.rounding_minutes < 1 || rule.rounding_minutes > 60))
            add("Tefillah rule " + number + " rounding increment must be between 1 and 60 minutes.");
    }

    const float speed = ui.scroll_speed_multiplier;
    if (!std::isfinite(speed) || speed < 0.1f || speed > 3.0f)
        add("Scroll speed multiplier must be between 0.1 and 3.0.");

    if (weather.enabled) {
        if (is_blank(weather.user_agent) || weather.user_agent.find("set contact") != std::string::npos)
            add("Weather User-Agent must include real operator contact information.");
        if (weather.refresh_minutes == 0) add("Weather refresh interval must be at least one minute.");
        if (weather.max_periods < 2 || weather.max_periods > 40)
            add("Weather forecast periods must be between 2 and 40.");
    }

    if (overrides.enabled && is_blank(overrides.dir))
        add("Overrides directory cannot be empty when overrides are enabled.");
    if (datasets.hayom_yom_enabled && is_blank(datasets.hayom_yom_dir))
        add("Hayom Yom dataset directory cannot be empty when the dataset is enabled.");
    if (datasets.day_raw_enabled && is_blank(datasets.day_raw_dir))
        add("Raw day dataset directory cannot be empty when the dataset is enabled.");

    if (alerts.sof_zman_ksh_enabled) {
        if (alerts.sof_zman_ksh_lead_seconds < 1 || alerts.sof_zman_ksh_lead_seconds > 3600)
            add("Sof Zman Shema alert lead must be between 1 and 3600 seconds.");
        const float hz = alerts.sof_zman_ksh_flash_hz;
        if (!std::isfinite(hz) || hz < 0.25f || hz > 10.0f)
            add("Sof Zman Shema flash rate must be between 0.25 and 10 Hz.");
        if (alerts.sof_zman_ksh_sound_seconds > 120) add("Sof Zman Shema sound duration cannot exceed 120 seconds.");
    }

    if (experimental.web_embed_enabled && is_blank(experimental.web_embed_url))
        add("Live stream URL cannot be empty while embedding is enabled.");

    if (remote_management.enabled) {
        if (!detail::https_origin(remote_management.service_url))
            add("Remote management service must be an HTTPS origin.");
        if (remote_management.poll_seconds < 15 || remote_management.poll_seconds > 3600)
            add("Remote management polling must be between 15 and 3600 seconds.");
        if (remote_management.protocol_version != 1 && remote_management.protocol_version != 2)
            add("Remote management protocol must be version 1 or 2.");
    }
    // Also while switched off: pairing sends a stored credential.
    if (character_count(remote_management.board_token) > max_board_token_chars)
        add("Board token must not be longer than " + std::to_string(max_board_token_chars) + " characters.");
    if (has_control_character(remote_management.board_token)) add("Board token must not contain control characters.");

    if (payments.enabled) {
        if (payments.rotation_seconds < 1 || payments.rotation_seconds > 300)
            add("Payment QR rotation must be between 1 and 300 seconds.");
        bool any_account = false;
        for (const auto& info : payment_methods) any_account = any_account || (payments.*(info.account)).enabled;
        if (!any_account) add("Enable at least one payment method when the payment panel is enabled.");
        if (payments.gateway_enabled) {
            if (auto origin = payment_gateway_origin(payments.gateway_base_url); !origin) add(origin.error());
            if (!is_payment_identifier(payments.board_id)) add("Payment board ID" + std::string(identifier_ending));
            if (!is_payment_identifier(payments.campaign_id))
                add("Payment campaign ID" + std::string(identifier_ending));
        }
        for (const auto& info : payment_methods) {
            const PaymentAccountConfig& account = payments.*(info.account);
            if (account.qr_image_data && !is_blank(*account.qr_image_data)) continue;
            const PaymentPayload payload = payment_display_payload(info.method, account, payments);
            const bool no_payload = !payload || !*payload;
            if (no_payload && account.enabled && is_blank(account.qr_image))
                add(std::string(info.label) + " needs a payment URL or an official QR image.");
            if (!payload) add(std::string(info.label) + " " + payload.error());
        }
    }

    // Also in sections that are off: switching one on must not bring such an address to use.
    for (const auto& [label, address] : addresses_of(*this))
        if (has_control_character(address)) add(label + " must not contain control characters.");

    return errors;
}

}  // namespace korvane::config
