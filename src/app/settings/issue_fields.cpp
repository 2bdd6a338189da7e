/*
 * Turns the text of a validation message back into the configuration keys it concerns. The match
 * is made on wording, in stages: fixed openings first, then whole time messages rebuilt from the
 * configured entries, then numbered tefillah rules, then payment method labels. The first stage
 * that yields a key decides the answer. Since wording is the only link, a message reworded where
 * it is produced must be changed here too.
 */
#include "app/settings/issue_fields.h"

#include <array>
#include <charconv>

#include "config/payments.h"

namespace korvane::app {

namespace {

// The comparison is case-sensitive and begins at the first character, so `starts` has to repeat
// the message's own capitals.
struct IssueField {
    std::string_view starts;
    std::string_view key;
};
// The issues that always name the same field, by the start of their text.
constexpr std::array<IssueField, 27> kFixedFields{{
    {"Latitude must", "location.latitude"},
    {"Longitude must", "location.longitude"},
    {"Elevation must", "location.elevation_meters"},
    {"Invalid timezone", "timezone"},
    {"Alos offset", "zmanim.alos_minutes_before_sunrise"},
    {"Tefillin offset", "zmanim.tefillin_minutes_before_sunrise"},
    {"Tzeis offset", "zmanim.tzeis_minutes_after_sunset"},
    {"Motzaei Shabbos offset", "zmanim.motzaei_shabbat_minutes_after_sunset"},
    {"Candle-lighting offset", "zmanim.candle_lighting_minutes_before_sunset"},
    {"Scroll speed multiplier", "ui.scroll_speed_multiplier"},
    {"Weather User-Agent", "weather.user_agent"},
    {"Weather refresh", "weather.refresh_minutes"},
    {"Weather forecast periods", "weather.max_periods"},
    {"Overrides directory", "overrides.dir"},
    {"Hayom Yom dataset directory", "datasets.hayom_yom_dir"},
    {"Raw day dataset directory", "datasets.day_raw_dir"},
    {"Sof Zman Shema alert lead", "alerts.sof_zman_ksh_lead_seconds"},
    {"Sof Zman Shema flash rate", "alerts.sof_zman_ksh_flash_hz"},
    {"Sof Zman Shema sound duration", "alerts.sof_zman_ksh_sound_seconds"},
    {"Live stream URL", "experimental.web_embed_url"},
    {"Remote management service", "remote_management.service_url"},
    {"Remote management polling", "remote_management.poll_seconds"},
    {"Remote management protocol", "remote_management.protocol_version"},
    {"Payment QR rotation", "payments.rotation_seconds"},
    {"payment gateway URL", "payments.gateway_base_url"},
    {"Payment board ID", "payments.board_id"},
    {"Payment campaign ID", "payments.campaign_id"},
}};

struct FixedTimeList {
    std::string_view name;  // as the issue begins
    std::string_view key;
    std::vector<std::string> config::ServicesConfig::*times;
};
constexpr std::array<FixedTimeList, 3> kFixedTimeLists{{
    {"Shacharis", "services.shacharis", &config::ServicesConfig::shacharis},
    {"Mincha", "services.mincha", &config::ServicesConfig::mincha},
    {"Maariv", "services.maariv", &config::ServicesConfig::maariv},
}};

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string indexed(std::string_view key, std::size_t i) {
    return std::string(key) + "[" + std::to_string(i) + "]";
}

// "Tefillah rule N …": the rule's index and the rest of the issue.
std::optional<std::pair<std::size_t, std::string_view>> rule_issue(std::string_view issue) {
    constexpr std::string_view kStart = "Tefillah rule ";
    if (!issue.starts_with(kStart)) return std::nullopt;
    issue.remove_prefix(kStart.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(issue.data(), issue.data() + issue.size(), number);
    // Missing digits or a number too large for size_t give an error. Rule 0 is refused as well,
    // because messages count from 1 and subtracting 1 from 0 would wrap to the largest index.
    if (error != std::errc{} || number == 0) return std::nullopt;
    // "Tefillah rule 3 offset ..." gives index 2 and " offset ...". The leading space is kept, and
    // the caller's comparisons expect it.
    return std::pair{number - 1, issue.substr(static_cast<std::size_t>(end - issue.data()))};
}

}  // namespace

std::vector<std::string> issue_field_keys(const config::AppConfig& config, std::string_view issue) {
    std::vector<std::string> keys;
    for (const IssueField& field : kFixedFields)
        if (issue.starts_with(field.starts)) return {std::string(field.key)};

    // Time issues quote the entry; every entry that reads the same is outlined.
    for (const FixedTimeList& list : kFixedTimeLists) {
        const auto& times = config.services.*list.times;
        // The whole message is rebuilt for each entry and compared exactly. If entries 0 and 2 of
        // mincha both read "7pm", one message gives "services.mincha[0]" and "services.mincha[2]".
        for (std::size_t i = 0; i < times.size(); ++i)
            if (issue == std::string(list.name) + " time " + in_quotes(times[i]) + " must use HH:MM (24-hour).")
                keys.push_back(indexed(list.key, i));
    }
    const auto& items = config.classes.items;
    // Both the time and `label_he` have to match, so another class with the same bad time is left
    // out unless its label is equal too.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (issue == "Shiur time " + in_quotes(items[i].time) + " for " + in_quotes(items[i].label_he) +
                         " must use HH:MM (24-hour).")
            keys.push_back(indexed("classes.items", i) + ".time");
    if (!keys.empty()) return keys;

    if (auto rule = rule_issue(issue)) {
        const std::string at = indexed("services.rules", rule->first);
        if (rule->second.starts_with(" offset")) return {at + ".offset_minutes"};
        if (rule->second.starts_with(" rounding")) return {at + ".rounding_minutes"};
    }

    // The added space makes the label match as a whole word, so a label that merely begins a
    // longer word is not taken.
    for (const auto& method : config::payment_methods)
        if (issue.starts_with(std::string(method.label) + " "))
            return {"payments." + std::string(method.account_key) + ".payment_url"};
    return keys;
}

}  // namespace korvane::app
