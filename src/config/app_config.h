#pragma once

// The whole configuration document: seven root values and fifteen sections.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/fields.h"
#include "config/payments.h"
#include "config/presentation_sections.h"
#include "config/schedule_sections.h"
#include "core/result.h"

namespace korvane::config {

// One problem of a document: its message, and the configuration key of the field it is about
// ("location.latitude", "services.mincha[1]"), by which the settings window outlines that field;
// empty when it is about no single field.
struct ValidationProblem {
    std::string key;
    std::string message;
    bool operator==(const ValidationProblem&) const = default;
};

struct AppConfig {
    std::uint64_t config_revision = 2;
    bool onboarding_completed = false;
    std::string window_title = "Korvane";
    bool fullscreen = true;
    bool sample_mode = false;
    ExternalDisplayConfig external_display;
    std::string ticker_text;
    std::optional<std::string> timezone;  // absent: the system's local zone; empty is a present name
    LocationConfig location;
    ZmanimConfig zmanim;
    ServicesConfig services;
    ClassesConfig classes;
    UiConfig ui;
    OverridesConfig overrides;
    DatasetsConfig datasets;
    WeatherConfig weather;
    BrandingConfig branding;
    PaymentsConfig payments;
    RemoteManagementConfig remote_management;
    AlertsConfig alerts;
    ExperimentalConfig experimental;
    ContentConfig content;

    // The file's document, or the defaults when the file does not exist; falls back to the
    // last-known-good copy when the file does not read or validate.
    static Result<AppConfig> load_or_default(const std::filesystem::path& path);
    // Reads, normalizes and validates the bytes of a configuration file.
    static Result<AppConfig> from_validated_toml(std::string_view bytes);
    // Validates and writes the file through a temporary file; never normalizes.
    Result<void> save(const std::filesystem::path& path) const;

    // Brings a document that was just read into the form the board runs on, with a WARN for each
    // setting it had to change unless `log_changes` is false.
    void normalize_runtime(bool log_changes = true);
    // Every problem of the document, in a fixed order; empty when it may be applied. The zone's
    // offsets are those in force during the year of `today` (by default the computer's date).
    std::vector<ValidationProblem> validation_problems() const;
    std::vector<ValidationProblem> validation_problems(std::chrono::sys_days today) const;
    // Their messages alone.
    std::vector<std::string> validation_errors() const;
    std::vector<std::string> validation_errors(std::chrono::sys_days today) const;
    // With no `timezone` the board runs in the computer's zone: the settings window checks the
    // coordinates against that zone too, by the rule that a named zone meets. Loading a file never
    // does, so a running board keeps its file whatever zone the computer is moved to.
    std::optional<ValidationProblem> computer_zone_problem(const std::string& computer_zone,
                                                           std::chrono::sys_days today) const;

    bool operator==(const AppConfig&) const = default;
};

template <>
struct RecordInfo<AppConfig> {
    static constexpr std::string_view name = "AppConfig";
    static constexpr auto fields = std::make_tuple(
        field("config_revision", &AppConfig::config_revision),
        field("onboarding_completed", &AppConfig::onboarding_completed),
        field("window_title", &AppConfig::window_title).chars(max_line_chars),
        field("fullscreen", &AppConfig::fullscreen), field("sample_mode", &AppConfig::sample_mode),
        field("external_display", &AppConfig::external_display),
        field("ticker_text", &AppConfig::ticker_text).chars(max_panel_text_chars),
        field("timezone", &AppConfig::timezone).chars(max_line_chars), field("location", &AppConfig::location),
        field("zmanim", &AppConfig::zmanim), field("services", &AppConfig::services),
        field("classes", &AppConfig::classes), field("ui", &AppConfig::ui), field("overrides", &AppConfig::overrides),
        field("datasets", &AppConfig::datasets), field("weather", &AppConfig::weather),
        field("branding", &AppConfig::branding), field("payments", &AppConfig::payments),
        field("remote_management", &AppConfig::remote_management), field("alerts", &AppConfig::alerts),
        field("experimental", &AppConfig::experimental), field("content", &AppConfig::content));
};

}  // namespace korvane::config
