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
#include "config/document_forms.h"
#include "config/https_origin.h"
#include "config/load_save.h"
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

std::string indexed(const std::string& key, std::size_t i);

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

// Characters with the Unicode White_Space property, the ASCII ones that a WHATWG URL parser
// refuses in a host and that have no other use in an address, and the compatibility forms that
// its host processing maps onto one of those or onto a character that ends or splits the host.
// A phone's link detection ends a link at a blank, so a link checked as one host opens another.
bool refused_in_address(char32_t c) {
    constexpr char32_t white_space[] = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    constexpr std::u32string_view ascii = U"<>\\^|";
    constexpr std::u32string_view mapped = U"#%/:<>?@[\\]^|";
    // Small forms of punctuation, and the letter-like symbols written with a slash (a/c, c/o, ...).
    constexpr char32_t mapped_forms[] = {0xFE55, 0xFE56, 0xFE5F, 0xFE64, 0xFE65, 0xFE68,
                                         0xFE6A, 0xFE6B, 0x2100, 0x2101, 0x2105, 0x2106};
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A)) return true;
    for (const char32_t w : white_space)
        if (c == w) return true;
    if (ascii.find(c) != std::u32string_view::npos) return true;
    // Fullwidth forms map onto ASCII.
    if (c >= 0xFF01 && c <= 0xFF5E) return mapped.find(c - 0xFF01 + 0x21) != std::u32string_view::npos;
    for (const char32_t f : mapped_forms)
        if (c == f) return true;
    return false;
}

// Inside the address: the blanks at its ends are trimmed where it is used.
bool has_character_refused_in_address(std::string_view text) {
    text = trim(text);
    for (std::size_t pos = 0; pos < text.size();)
        if (refused_in_address(decode_utf8(text, pos))) return true;
    return false;
}

bool is_web_address(std::string_view text) {
    text = trim(text);
    const auto starts = [&](std::string_view scheme) {
        if (text.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if ((text[i] | 0x20) != scheme[i] && text[i] != scheme[i]) return false;
        return true;
    };
    return starts("https://") || starts("http://");
}

// Texts longer than their descriptors allow, and lists with more entries, each with the key that
// holds it. The credential has a check of its own.
template <Record R, class Add>
void check_text_bounds(const R& record, const std::string& at, const Add& add) {
    for_each_field(record, [&](const auto& fd, const auto& value) {
        using M = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<R, RemoteManagementConfig> && std::is_same_v<M, std::string>)
            if (fd.member == &RemoteManagementConfig::board_token) return;
        const std::string key = at.empty() ? std::string(fd.key) : at + "." + std::string(fd.key);
        const auto too_long = [&](std::string_view text) {
            return fd.max_chars && text.size() > fd.max_chars && character_count(text) > fd.max_chars;
        };
        const auto long_text = [&](const std::string& where) {
            add(where, where + " must not be longer than " + std::to_string(fd.max_chars) + " characters.");
        };
        if constexpr (List<M>) {
            if (fd.max_items && value.size() > fd.max_items)
                add(key, key + " must not hold more than " + std::to_string(fd.max_items) + " entries.");
        }
        if constexpr (std::is_same_v<M, std::string>) {
            if (too_long(value)) long_text(key);
        } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            if (value && too_long(*value)) long_text(key);
        } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
            for (std::size_t i = 0; i < value.size(); ++i)
                if (too_long(value[i])) long_text(indexed(key, i));
        } else if constexpr (Record<M>) {
            check_text_bounds(value, key, add);
        } else if constexpr (List<M>) {
            if constexpr (Record<typename M::value_type>)
                for (std::size_t i = 0; i < value.size(); ++i) check_text_bounds(value[i], indexed(key, i), add);
        }
    });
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

// A number outside the bounds its descriptor declares.
template <class R, class M>
bool out_of_bounds(const R& record, M R::*member) {
    return !bounds_of(member).holds(record.*member);
}

std::string indexed(const std::string& key, std::size_t i) {
    return key + "[" + std::to_string(i) + "]";
}

struct Address {
    std::string label;
    std::string key;
    std::string_view text;
    // An image source may be a file's path, which may hold blanks: only a web address is held to
    // what an address may contain.
    bool web_only_when_marked = false;
};

// Every address the document holds: the image sources, the payment links and the web addresses
// of its services, in document order. A browser's URL parser drops or stops at a control
// character where ours does not, so a link checked as one host would open another.
std::vector<Address> addresses_of(const AppConfig& config) {
    std::vector<Address> out;
    if (config.branding.background_image)
        out.push_back({"Background image", key_path(&AppConfig::branding, &BrandingConfig::background_image),
                       *config.branding.background_image, true});
    if (config.branding.logo_image)
        out.push_back({"Logo image", key_path(&AppConfig::branding, &BrandingConfig::logo_image),
                       *config.branding.logo_image, true});
    out.push_back({"Payment gateway URL", key_path(&AppConfig::payments, &PaymentsConfig::gateway_base_url),
                   config.payments.gateway_base_url});
    for (const auto& info : payment_methods) {
        const PaymentAccountConfig& account = config.payments.*(info.account);
        out.push_back({std::string(info.label) + " payment URL",
                       key_path(&AppConfig::payments, info.account, &PaymentAccountConfig::payment_url),
                       account.payment_url});
        out.push_back({std::string(info.label) + " QR image",
                       key_path(&AppConfig::payments, info.account, &PaymentAccountConfig::qr_image), account.qr_image,
                       true});
    }
    out.push_back({"Remote management service",
                   key_path(&AppConfig::remote_management, &RemoteManagementConfig::service_url),
                   config.remote_management.service_url});
    out.push_back({"Live stream URL", key_path(&AppConfig::experimental, &ExperimentalConfig::web_embed_url),
                   config.experimental.web_embed_url});
    return out;
}

// The method's name before a problem of its link, naming the link once: "Other payment link is
// too long for a QR code.", not "Other payment link payment link ...".
std::string method_problem(std::string_view label, const std::string& problem) {
    constexpr std::string_view link = "payment link";
    if (label.ends_with(link) && problem.starts_with(link)) return std::string(label) + problem.substr(link.size());
    return std::string(label) + " " + problem;
}

// The key of the largest picture when the pictures together make the file larger than a file may
// be. Each is bounded on its own; the rest of the document, within its bounds, is a few MiB at
// most, so the document is written to measure it only when the pictures alone are half a file.
std::optional<std::string> pictures_too_large(const AppConfig& config) {
    std::size_t total = 0, largest = 0;
    std::string largest_key;
    const auto count = [&](const std::string* picture, std::string key) {
        if (!picture) return;
        total += picture->size();
        if (picture->size() > largest) largest = picture->size(), largest_key = std::move(key);
    };
    count(config.branding.background_image ? &*config.branding.background_image : nullptr,
          key_path(&AppConfig::branding, &BrandingConfig::background_image));
    count(config.branding.logo_image ? &*config.branding.logo_image : nullptr,
          key_path(&AppConfig::branding, &BrandingConfig::logo_image));
    for (const auto& info : payment_methods) {
        const PaymentAccountConfig& account = config.payments.*(info.account);
        count(&account.qr_image, key_path(&AppConfig::payments, info.account, &PaymentAccountConfig::qr_image));
        count(account.qr_image_data ? &*account.qr_image_data : nullptr,
              key_path(&AppConfig::payments, info.account, &PaymentAccountConfig::qr_image_data));
    }
    if (total <= config_file_limit_bytes / 2) return std::nullopt;
    if (document_to_toml(config, TomlLayout::file).size() <= config_file_limit_bytes) return std::nullopt;
    return largest_key;
}

// The folders and the file that the board opens by path: a control character in a path names
// another file than the one shown.
struct PathCheck {
    std::string label;
    std::string key;
    std::string_view text;
};

constexpr std::string_view identifier_ending = " must contain 1-64 letters, numbers, hyphens, or underscores.";

}  // namespace

std::vector<ValidationProblem> AppConfig::validation_problems() const {
    return validation_problems(std::chrono::floor<date::days>(std::chrono::system_clock::now()));
}

std::vector<std::string> AppConfig::validation_errors() const {
    return validation_errors(std::chrono::floor<date::days>(std::chrono::system_clock::now()));
}

std::vector<std::string> AppConfig::validation_errors(std::chrono::sys_days today) const {
    std::vector<std::string> messages;
    for (ValidationProblem& problem : validation_problems(today)) messages.push_back(std::move(problem.message));
    return messages;
}

std::optional<ValidationProblem> AppConfig::computer_zone_problem(const std::string& computer_zone,
                                                                  std::chrono::sys_days today) const {
    if (timezone || out_of_bounds(location, &LocationConfig::longitude) || !platform::is_iana_zone_name(computer_zone))
        return std::nullopt;
    const auto hours = hours_from_zone(computer_zone, location.longitude, date::year_month_day{today}.year());
    if (!hours || *hours <= most_hours_from_zone) return std::nullopt;
    return ValidationProblem{key_path(&AppConfig::timezone),
                             "Location: the coordinates lie " + std::to_string(std::lround(*hours)) +
                                 " hours from this computer's time zone " + computer_zone +
                                 "; enter the place's coordinates, or its time zone."};
}

std::vector<ValidationProblem> AppConfig::validation_problems(std::chrono::sys_days today) const {
    std::vector<ValidationProblem> problems;
    const auto add = [&](std::string key, std::string message) {
        problems.push_back({std::move(key), std::move(message)});
    };
    const auto key = [](auto... members) { return key_path(members...); };

    if (out_of_bounds(location, &LocationConfig::latitude))
        add(key(&AppConfig::location, &LocationConfig::latitude), "Latitude must be between -90 and 90.");
    if (out_of_bounds(location, &LocationConfig::longitude))
        add(key(&AppConfig::location, &LocationConfig::longitude), "Longitude must be between -180 and 180.");
    if (out_of_bounds(location, &LocationConfig::elevation_meters))
        add(key(&AppConfig::location, &LocationConfig::elevation_meters),
            "Elevation must be between -500 and 9000 meters.");
    const bool zone_named = timezone && platform::is_iana_zone_name(*timezone);
    if (timezone && !zone_named)
        add(key(&AppConfig::timezone), "Invalid timezone: " + in_quotes(*timezone) + " (example: America/New_York).");
    if (zone_named && !out_of_bounds(location, &LocationConfig::longitude)) {
        const auto hours = hours_from_zone(*timezone, location.longitude, date::year_month_day{today}.year());
        if (hours && *hours > most_hours_from_zone)
            add(key(&AppConfig::timezone), "Location: the coordinates lie " + std::to_string(std::lround(*hours)) +
                                               " hours from the time zone " + *timezone +
                                               "; check the place and the time zone.");
    }

    for (const auto& check : offset_checks)
        if (out_of_bounds(zmanim, check.member))
            add(key(&AppConfig::zmanim, check.member), std::string(check.name) + " must be between 0 and 300 minutes.");

    for (const auto& check : fixed_time_checks) {
        const std::vector<std::string>& entries = services.*(check.member);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!parse_clock_time(entries[i]))
                add(indexed(key(&AppConfig::services, check.member), i),
                    std::string(check.name) + " time " + in_quotes(entries[i]) + " must use HH:MM (24-hour).");
    }
    for (std::size_t i = 0; i < classes.items.size(); ++i) {
        const ClassItem& item = classes.items[i];
        if (!parse_clock_time(item.time))
            add(indexed(key(&AppConfig::classes, &ClassesConfig::items), i) + "." + key(&ClassItem::time),
                "Shiur time " + in_quotes(item.time) + " for " + in_quotes(item.label_he) +
                    " must use HH:MM (24-hour).");
    }

    bool any_enabled_rule = false;
    for (const auto& rule : services.rules) any_enabled_rule = any_enabled_rule || rule.enabled;
    if (services.shacharis.empty() && services.mincha.empty() && services.maariv.empty() && !any_enabled_rule)
        add({}, "At least one fixed tefillah time or enabled automatic rule is required.");
    for (std::size_t i = 0; i < services.rules.size(); ++i) {
        const ServiceRule& rule = services.rules[i];
        const std::string number = std::to_string(i + 1);
        const std::string at = indexed(key(&AppConfig::services, &ServicesConfig::rules), i) + ".";
        if (out_of_bounds(rule, &ServiceRule::offset_minutes))
            add(at + key(&ServiceRule::offset_minutes),
                "Tefillah rule " + number + " offset must be between -720 and 720 minutes.");
        if (rule.rounding != ScheduleRounding::none && out_of_bounds(rule, &ServiceRule::rounding_minutes))
            add(at + key(&ServiceRule::rounding_minutes),
                "Tefillah rule " + number + " rounding increment must be between 1 and 60 minutes.");
    }

    if (out_of_bounds(ui, &UiConfig::scroll_speed_multiplier))
        add(key(&AppConfig::ui, &UiConfig::scroll_speed_multiplier),
            "Scroll speed multiplier must be between 0.1 and 3.0.");

    if (weather.enabled) {
        if (is_blank(weather.user_agent) || weather.user_agent.find("set contact") != std::string::npos)
            add(key(&AppConfig::weather, &WeatherConfig::user_agent),
                "Weather User-Agent must include real operator contact information.");
        if (out_of_bounds(weather, &WeatherConfig::refresh_minutes))
            add(key(&AppConfig::weather, &WeatherConfig::refresh_minutes),
                "Weather refresh interval must be at least one minute.");
        if (out_of_bounds(weather, &WeatherConfig::max_periods))
            add(key(&AppConfig::weather, &WeatherConfig::max_periods),
                "Weather forecast periods must be between 2 and 40.");
    }

    if (overrides.enabled && is_blank(overrides.dir))
        add(key(&AppConfig::overrides, &OverridesConfig::dir),
            "Overrides directory cannot be empty when overrides are enabled.");
    if (datasets.hayom_yom_enabled && is_blank(datasets.hayom_yom_dir))
        add(key(&AppConfig::datasets, &DatasetsConfig::hayom_yom_dir),
            "Hayom Yom dataset directory cannot be empty when the dataset is enabled.");
    if (datasets.day_raw_enabled && is_blank(datasets.day_raw_dir))
        add(key(&AppConfig::datasets, &DatasetsConfig::day_raw_dir),
            "Raw day dataset directory cannot be empty when the dataset is enabled.");

    if (alerts.sof_zman_ksh_enabled) {
        if (out_of_bounds(alerts, &AlertsConfig::sof_zman_ksh_lead_seconds))
            add(key(&AppConfig::alerts, &AlertsConfig::sof_zman_ksh_lead_seconds),
                "Sof Zman Shema alert lead must be between 1 and 3600 seconds.");
        if (out_of_bounds(alerts, &AlertsConfig::sof_zman_ksh_flash_hz))
            add(key(&AppConfig::alerts, &AlertsConfig::sof_zman_ksh_flash_hz),
                "Sof Zman Shema flash rate must be between 0.25 and 10 Hz.");
        if (out_of_bounds(alerts, &AlertsConfig::sof_zman_ksh_sound_seconds))
            add(key(&AppConfig::alerts, &AlertsConfig::sof_zman_ksh_sound_seconds),
                "Sof Zman Shema sound duration cannot exceed 120 seconds.");
    }

    if (experimental.web_embed_enabled && is_blank(experimental.web_embed_url))
        add(key(&AppConfig::experimental, &ExperimentalConfig::web_embed_url),
            "Live stream URL cannot be empty while embedding is enabled.");

    if (remote_management.enabled) {
        if (!detail::https_origin(remote_management.service_url))
            add(key(&AppConfig::remote_management, &RemoteManagementConfig::service_url),
                "Remote management service must be an HTTPS origin.");
        if (out_of_bounds(remote_management, &RemoteManagementConfig::poll_seconds))
            add(key(&AppConfig::remote_management, &RemoteManagementConfig::poll_seconds),
                "Remote management polling must be between 15 and 3600 seconds.");
        if (out_of_bounds(remote_management, &RemoteManagementConfig::protocol_version))
            add(key(&AppConfig::remote_management, &RemoteManagementConfig::protocol_version),
                "Remote management protocol must be version 1 or 2.");
    }
    // Also while switched off: pairing sends a stored credential.
    const std::string token_key = key(&AppConfig::remote_management, &RemoteManagementConfig::board_token);
    if (character_count(remote_management.board_token) > max_board_token_chars)
        add(token_key, "Board token must not be longer than " + std::to_string(max_board_token_chars) + " characters.");
    if (has_control_character(remote_management.board_token))
        add(token_key, "Board token must not contain control characters.");

    if (payments.enabled) {
        if (out_of_bounds(payments, &PaymentsConfig::rotation_seconds))
            add(key(&AppConfig::payments, &PaymentsConfig::rotation_seconds),
                "Payment QR rotation must be between 1 and 300 seconds.");
        bool any_account = false;
        for (const auto& info : payment_methods) any_account = any_account || (payments.*(info.account)).enabled;
        if (!any_account) add({}, "Enable at least one payment method when the payment panel is enabled.");
        if (payments.gateway_enabled) {
            if (auto origin = payment_gateway_origin(payments.gateway_base_url); !origin)
                add(key(&AppConfig::payments, &PaymentsConfig::gateway_base_url), origin.error());
            if (!is_payment_identifier(payments.board_id))
                add(key(&AppConfig::payments, &PaymentsConfig::board_id),
                    "Payment board ID" + std::string(identifier_ending));
            if (!is_payment_identifier(payments.campaign_id))
                add(key(&AppConfig::payments, &PaymentsConfig::campaign_id),
                    "Payment campaign ID" + std::string(identifier_ending));
        }
        for (const auto& info : payment_methods) {
            const PaymentAccountConfig& account = payments.*(info.account);
            if (account.qr_image_data && !is_blank(*account.qr_image_data)) continue;
            // The method's link, also when the gateway's settings are what spoils it.
            const std::string link_key = key(&AppConfig::payments, info.account, &PaymentAccountConfig::payment_url);
            const PaymentPayload payload = payment_display_payload(info.method, account, payments);
            const bool no_payload = !payload || !*payload;
            if (no_payload && account.enabled && is_blank(account.qr_image))
                add(link_key, std::string(info.label) + " needs a payment URL or an official QR image.");
            if (!payload) add(link_key, method_problem(info.label, payload.error()));
        }
    }

    // Also in sections that are off: switching one on must not bring such an address to use.
    for (const Address& address : addresses_of(*this)) {
        if (has_control_character(address.text))
            add(address.key, address.label + " must not contain control characters.");
        else if (address.web_only_when_marked
                     ? is_web_address(address.text) && has_character_refused_in_address(address.text)
                     : has_character_refused_in_address(address.text))
            add(address.key, address.label + " must not contain spaces or characters that a web address cannot hold.");
    }
    const PathCheck paths[] = {
        {"Overrides directory", key(&AppConfig::overrides, &OverridesConfig::dir), overrides.dir},
        {"Hayom Yom dataset directory", key(&AppConfig::datasets, &DatasetsConfig::hayom_yom_dir),
         datasets.hayom_yom_dir},
        {"Raw day dataset directory", key(&AppConfig::datasets, &DatasetsConfig::day_raw_dir), datasets.day_raw_dir},
        {"Custom font path", key(&AppConfig::ui, &UiConfig::font, &FontConfig::custom_path), ui.font.custom_path},
    };
    for (const PathCheck& path : paths)
        if (!is_blank(path.text) && has_control_character(path.text))
            add(path.key, path.label + " must not contain control characters.");

    check_text_bounds(*this, {}, add);
    // A week has seven days; more would only repeat them, and every list is bounded so that a
    // document that validates has fewer values than a file may hold.
    constexpr std::size_t days_in_week = 7;
    for (std::size_t i = 0; i < services.rules.size(); ++i)
        if (services.rules[i].days.size() > days_in_week)
            add(indexed(key(&AppConfig::services, &ServicesConfig::rules), i) + "." + key(&ServiceRule::days),
                indexed(key(&AppConfig::services, &ServicesConfig::rules), i) + "." + key(&ServiceRule::days) +
                    " must not hold more than 7 entries.");
    if (auto picture = pictures_too_large(*this))
        add(std::move(*picture), "Pictures together make the configuration larger than 32 MiB; use smaller pictures.");

    return problems;
}

}  // namespace korvane::config
