/*
 * Configuration records for place, prayer times, alerts, services, classes and the owner service,
 * each paired with a descriptor that the generic reader walks. Member initialisers are the
 * defaults: read_record starts from a fresh record and overwrites just what the input gives. A
 * RecordInfo specialisation ties each key to its member, and its tuple order is also the order in
 * which a positional array is read. Enumeration members are read through the names in their
 * EnumInfo. The bounds on the descriptors are not looked at while a value is read, so an
 * out-of-range number still lands in the record.
 */
#pragma once

// The sections that tie the board to its place, its zmanim, its services, its classes, its
// alert and its owner service.

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "config/defaults.h"
#include "config/fields.h"

namespace korvane::config {

// Equality compares every member, the coordinates as exact doubles, so two places that differ in
// the last bit are unequal.
struct LocationConfig {
    std::string name = "New York, NY";
    std::string zip_code;
    double latitude = 40.7128;
    double longitude = -74.006;
    double elevation_meters = 10.0;
    bool israel = false;
    bool operator==(const LocationConfig&) const = default;
};

// Minutes; signed, so the readers take any offset and validation judges the range.
struct ZmanimConfig {
    // A key left out of the input keeps the value given here. The accepted range, 0 to 300 for
    // each member, stands on the descriptor below and has to keep covering these defaults.
    std::int64_t alos_minutes_before_sunrise = 90;
    std::int64_t tefillin_minutes_before_sunrise = 52;
    std::int64_t tzeis_minutes_after_sunset = 30;
    std::int64_t motzaei_shabbat_minutes_after_sunset = 42;
    std::int64_t candle_lighting_minutes_before_sunset = 18;
    bool operator==(const ZmanimConfig&) const = default;
};

// The flash rate is the one 32-bit float here: read_float32 rounds its literal straight to 32
// bits, and its bounds below are written as float constants too.
struct AlertsConfig {
    bool sof_zman_ksh_enabled = true;
    std::uint64_t sof_zman_ksh_lead_seconds = 300;
    float sof_zman_ksh_flash_hz = 2.0f;
    bool sof_zman_ksh_sound_enabled = true;
    std::uint64_t sof_zman_ksh_sound_seconds = 10;
    bool operator==(const AlertsConfig&) const = default;
};

// The numeric values follow declaration order, but input names a variant by its text in EnumInfo.
// A new enumerator therefore needs a row there too, or its name is not among those offered to the
// reader.
enum class ServiceKind : std::uint8_t { shacharis, mincha, maariv };
enum class ScheduleAnchor : std::uint8_t { sunrise, chatzos, mincha_gedolah, sunset, tzeis };
enum class ScheduleRounding : std::uint8_t { none, nearest, up, down };
enum class ScheduleDay : std::uint8_t { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

// One rule in the rules list of ServicesConfig. No key is required, so an empty table reads as a
// complete rule made of these defaults.
struct ServiceRule {
    bool enabled = true;
    ServiceKind service = ServiceKind::mincha;
    ScheduleAnchor anchor = ScheduleAnchor::sunset;
    // Signed, so it can lie on either side of the anchor; the descriptor allows -720 to 720,
    // twelve hours each way.
    std::int64_t offset_minutes = -15;
    ScheduleRounding rounding = ScheduleRounding::nearest;
    std::uint32_t rounding_minutes = 5;
    std::vector<ScheduleDay> days;  // empty: every day
    bool operator==(const ServiceRule&) const = default;
};

// A list given in the input replaces the default list and is never merged with it: the reader
// fills a new vector and moves it in. With mincha = ["18:00"] the 17:00 entry is gone, and an
// empty array leaves no times at all.
struct ServicesConfig {
    std::vector<std::string> shacharis{"06:30", "07:00", "07:45"};
    std::vector<std::string> mincha{"17:00"};
    std::vector<std::string> maariv{"17:50", "19:45", "21:30"};
    std::vector<ServiceRule> rules;
    bool operator==(const ServicesConfig&) const = default;
};

// Both keys are required: a class item has no default.
struct ClassItem {
    // Both start empty, which a reader never leaves standing unnoticed: a table without one of the
    // keys fails with a missing field error.
    std::string time;
    std::string label_he;
    bool operator==(const ClassItem&) const = default;
};

struct ClassesConfig {
    // These four stand only while the items key is absent. One item in the input gives a list of
    // one, not five.
    std::vector<ClassItem> items{
        {"06:15", "\u05D7\u05E1\u05D9\u05D3\u05D5\u05EA"},
        {"07:05", "\u05D7\u05E1\u05D9\u05D3\u05D5\u05EA"},
        {"19:00", "\u05E9\u05D9\u05E2\u05D5\u05E8 \u05E8\u05DE\u05D1\"\u05DD"},
        {"20:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"},
    };
    bool operator==(const ClassesConfig&) const = default;
};

// Holds the board's token, which must not appear in error output. The TOML error text finds it by
// the literal key board_token, so renaming that key here means changing secret_key in
// toml_form.cpp as well.
struct RemoteManagementConfig {
    bool enabled = false;
    std::string service_url{owner_service_origin};
    std::string display_name = "Main tamlet";
    std::string board_id;
    std::string board_token;
    std::uint64_t applied_revision = 0;
    std::uint64_t poll_seconds = 30;
    // Any value from 0 to 255 fits the type and can be read; the narrower range of 1 to 2 comes
    // from the descriptor.
    std::uint8_t protocol_version = 1;
    bool operator==(const RemoteManagementConfig&) const = default;
};

// The zip code shares max_time_chars with the service and class times, so a change to that
// constant moves its limit too.
template <>
struct RecordInfo<LocationConfig> {
    static constexpr std::string_view name = "LocationConfig";
    static constexpr auto fields =
        std::make_tuple(field("name", &LocationConfig::name).chars(max_line_chars),
                        field("zip_code", &LocationConfig::zip_code).chars(max_time_chars),
                        field("latitude", &LocationConfig::latitude).within(-90.0, 90.0),
                        field("longitude", &LocationConfig::longitude).within(-180.0, 180.0),
                        field("elevation_meters", &LocationConfig::elevation_meters).within(-500.0, 9000.0),
                        field("israel", &LocationConfig::israel));
};

// The five members have the same type, so swapping two member pointers would still compile and
// silently exchange their values. Keep each key next to the member of the same name.
template <>
struct RecordInfo<ZmanimConfig> {
    static constexpr std::string_view name = "ZmanimConfig";
    static constexpr auto fields = std::make_tuple(
        field("alos_minutes_before_sunrise", &ZmanimConfig::alos_minutes_before_sunrise).within(0, 300),
        field("tefillin_minutes_before_sunrise", &ZmanimConfig::tefillin_minutes_before_sunrise).within(0, 300),
        field("tzeis_minutes_after_sunset", &ZmanimConfig::tzeis_minutes_after_sunset).within(0, 300),
        field("motzaei_shabbat_minutes_after_sunset", &ZmanimConfig::motzaei_shabbat_minutes_after_sunset)
            .within(0, 300),
        field("candle_lighting_minutes_before_sunset", &ZmanimConfig::candle_lighting_minutes_before_sunset)
            .within(0, 300));
};

// The lead must be at least one second, while the sound length has only an upper bound and may be
// zero.
template <>
struct RecordInfo<AlertsConfig> {
    static constexpr std::string_view name = "AlertsConfig";
    static constexpr auto fields =
        std::make_tuple(field("sof_zman_ksh_enabled", &AlertsConfig::sof_zman_ksh_enabled),
                        field("sof_zman_ksh_lead_seconds", &AlertsConfig::sof_zman_ksh_lead_seconds).within(1, 3600),
                        field("sof_zman_ksh_flash_hz", &AlertsConfig::sof_zman_ksh_flash_hz).within(0.25f, 10.0f),
                        field("sof_zman_ksh_sound_enabled", &AlertsConfig::sof_zman_ksh_sound_enabled),
                        field("sof_zman_ksh_sound_seconds", &AlertsConfig::sof_zman_ksh_sound_seconds).at_most(120));
};

// The array size has to equal the number of rows: too small does not compile, too large leaves
// value-initialised rows at the end. Row order also sets the order of the names in error messages.
// Both hold for the other enumerations below.
template <>
struct EnumInfo<ServiceKind> {
    static constexpr std::array<EnumName<ServiceKind>, 3> names{{
        {ServiceKind::shacharis, "shacharis"},
        {ServiceKind::mincha, "mincha"},
        {ServiceKind::maariv, "maariv"},
    }};
};

template <>
struct EnumInfo<ScheduleAnchor> {
    static constexpr std::array<EnumName<ScheduleAnchor>, 5> names{{
        {ScheduleAnchor::sunrise, "sunrise"},
        {ScheduleAnchor::chatzos, "chatzos"},
        {ScheduleAnchor::mincha_gedolah, "mincha_gedolah"},
        {ScheduleAnchor::sunset, "sunset"},
        {ScheduleAnchor::tzeis, "tzeis"},
    }};
};

template <>
struct EnumInfo<ScheduleRounding> {
    static constexpr std::array<EnumName<ScheduleRounding>, 4> names{{
        {ScheduleRounding::none, "none"},
        {ScheduleRounding::nearest, "nearest"},
        {ScheduleRounding::up, "up"},
        {ScheduleRounding::down, "down"},
    }};
};

template <>
struct EnumInfo<ScheduleDay> {
    static constexpr std::array<EnumName<ScheduleDay>, 7> names{{
        {ScheduleDay::sunday, "sunday"},
        {ScheduleDay::monday, "monday"},
        {ScheduleDay::tuesday, "tuesday"},
        {ScheduleDay::wednesday, "wednesday"},
        {ScheduleDay::thursday, "thursday"},
        {ScheduleDay::friday, "friday"},
        {ScheduleDay::saturday, "saturday"},
    }};
};

// Tuple order is the positional order. The array [true, "maariv", "tzeis", 10] sets enabled,
// service, anchor and offset_minutes, and the rounding members and days keep their defaults.
// Inserting a field anywhere but at the end changes what such arrays mean.
template <>
struct RecordInfo<ServiceRule> {
    static constexpr std::string_view name = "ServiceRule";
    static constexpr auto fields = std::make_tuple(
        field("enabled", &ServiceRule::enabled), field("service", &ServiceRule::service),
        field("anchor", &ServiceRule::anchor), field("offset_minutes", &ServiceRule::offset_minutes).within(-720, 720),
        field("rounding", &ServiceRule::rounding),
        field("rounding_minutes", &ServiceRule::rounding_minutes).within(1, 60), field("days", &ServiceRule::days));
};

// The three time lists limit both the length of the text and the number of entries; rules limits
// only the number of entries.
template <>
struct RecordInfo<ServicesConfig> {
    static constexpr std::string_view name = "ServicesConfig";
    static constexpr auto fields =
        std::make_tuple(field("shacharis", &ServicesConfig::shacharis).chars(max_time_chars).items(max_fixed_times),
                        field("mincha", &ServicesConfig::mincha).chars(max_time_chars).items(max_fixed_times),
                        field("maariv", &ServicesConfig::maariv).chars(max_time_chars).items(max_fixed_times),
                        field("rules", &ServicesConfig::rules).items(max_service_rules));
};

// The third argument marks a key as required. As label_he is second and required,
// positional_minimum is 2, and the array ["08:00"] fails with invalid length 1.
template <>
struct RecordInfo<ClassItem> {
    static constexpr std::string_view name = "ClassItem";
    static constexpr auto fields = std::make_tuple(field("time", &ClassItem::time, true).chars(max_time_chars),
                                                   field("label_he", &ClassItem::label_he, true).chars(max_line_chars));
};

template <>
struct RecordInfo<ClassesConfig> {
    static constexpr std::string_view name = "ClassesConfig";
    static constexpr auto fields = std::make_tuple(field("items", &ClassesConfig::items).items(max_class_items));
};

// The token is the fifth field, so a positional array can carry it without its key being written.
// The error text allows for that form where it cannot tell what a line holds.
template <>
struct RecordInfo<RemoteManagementConfig> {
    static constexpr std::string_view name = "RemoteManagementConfig";
    static constexpr auto fields =
        std::make_tuple(field("enabled", &RemoteManagementConfig::enabled),
                        field("service_url", &RemoteManagementConfig::service_url).chars(max_address_chars),
                        field("display_name", &RemoteManagementConfig::display_name).chars(max_line_chars),
                        field("board_id", &RemoteManagementConfig::board_id).chars(max_line_chars),
                        field("board_token", &RemoteManagementConfig::board_token).chars(max_board_token_chars),
                        field("applied_revision", &RemoteManagementConfig::applied_revision),
                        field("poll_seconds", &RemoteManagementConfig::poll_seconds).within(15, 3600),
                        field("protocol_version", &RemoteManagementConfig::protocol_version).within(1, 2));
};

}  // namespace korvane::config
