/*
 * Checks which settings AppConfig::normalize_runtime rewrites, which warnings it logs, and that a
 * second pass changes and logs nothing more. The fixture hangs a ring buffer on the module's
 * logger, so warnings can be compared as plain strings, and takes it off again after each test.
 * Each table case edits a default configuration into an input, then edits a copy of that input
 * into the expected result. The closing test covers values that normalization must leave for
 * validation_errors to refuse.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "config/config.h"
#include "core/log.h"

namespace korvane::config {
namespace {

// Compared with the logged payload as a whole, so rewording the warning means changing it here
// too.
constexpr std::string_view weather_warning =
    "disabling weather until a real operator contact is configured in its User-Agent";
constexpr std::string_view legacy_agent = "Korvane/0.1 (set contact in config.toml)";

// Catches the module's log lines for one test.
class NormalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_ = log::get("korvane::config");
        old_level_ = logger_->level();
        // Lowered so that the logger's level cannot filter out a warning before it reaches the
        // sink. The logger outlives the test, which is why the old level is saved first and put
        // back in TearDown.
        logger_->set_level(spdlog::level::debug);
        log::attach("korvane::config", sink_);
    }
    void TearDown() override {
        log::detach(sink_);
        logger_->set_level(old_level_);
    }
    // A fresh buffer: the ring buffer keeps what it was given.
    void reset() {
        // Detach first: once sink_ points to the new buffer, the fixture has no handle left for
        // removing the old one.
        log::detach(sink_);
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
        log::attach("korvane::config", sink_);
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        // Raw messages carry the payload without level or time, so no pattern has to be stripped.
        // The buffer holds 32 messages and drops the oldest beyond that, far more than the four
        // warnings of the largest case.
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum old_level_ = spdlog::level::info;
};

TEST_F(NormalizeTest, Cases) {
    const float float_nan = std::numeric_limits<float>::quiet_NaN();
    const float float_inf = std::numeric_limits<float>::infinity();
    // Since after works on the edited input, an empty after means that the input must come through
    // unchanged, as with revision 7, which is not lowered to 2.
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> before;
        std::function<void(AppConfig&)> after;  // applied to the input to give the expected document
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"defaults unchanged", [](AppConfig&) {}, [](AppConfig&) {}, {}},
        {"revision 0", [](AppConfig& c) { c.config_revision = 0; }, [](AppConfig& c) { c.config_revision = 2; }, {}},
        {"revision 1", [](AppConfig& c) { c.config_revision = 1; }, [](AppConfig& c) { c.config_revision = 2; }, {}},
        {"revision 7", [](AppConfig& c) { c.config_revision = 7; }, [](AppConfig&) {}, {}},
        {"legacy agent with spaces keeps weather on",
         [](AppConfig& c) {
             c.weather.enabled = true;
             // Surrounding white space is ignored when the old text is recognized, and the new
             // default agent then takes its place without a warning.
             c.weather.user_agent = "  " + std::string(legacy_agent) + "\n";
         },
         [](AppConfig& c) { c.weather.user_agent = std::string(default_weather_user_agent); },
         {}},
        {"legacy agent in capitals is left alone",
         [](AppConfig& c) {
             c.weather.enabled = true;
             // The match is case sensitive: this text is neither replaced nor treated as lacking a
             // contact, so weather stays on.
             c.weather.user_agent = "KORVANE/0.1 (SET CONTACT IN CONFIG.TOML)";
         },
         [](AppConfig&) {},
         {}},
        {"legacy agent with more text turns weather off",
         [](AppConfig& c) {
             c.weather.enabled = true;
             // With text added it is no longer the exact old agent, so it is not replaced. Weather
             // is turned off instead, and the agent text stays as the operator wrote it.
             c.weather.user_agent = std::string(legacy_agent) + " v2";
         },
         [](AppConfig& c) { c.weather.enabled = false; },
         {std::string(weather_warning)}},
        {"blank agent turns weather off",
         [](AppConfig& c) {
             c.weather.enabled = true;
             c.weather.user_agent = " \t";
         },
         [](AppConfig& c) { c.weather.enabled = false; },
         {std::string(weather_warning)}},
        {"blank agent with weather off is quiet",
         [](AppConfig& c) { c.weather.user_agent = ""; },
         [](AppConfig&) {},
         {}},
        {"retired stream becomes the kotel preset even while off",
         [](AppConfig& c) {
             // The id is found inside a longer URL. Autoplay is set to false to show that the
             // rewrite touches only the preset, the URL and the kind.
             c.experimental.web_embed_url = "https://video.example/embed/" + std::string(retired_kotel_stream_id);
             c.experimental.web_embed_autoplay = false;
         },
         [](AppConfig& c) {
             c.experimental.web_embed_preset = WebEmbedPreset::kotel;
             c.experimental.web_embed_url = std::string(kotel_player_url);
             c.experimental.web_embed_kind = WebEmbedKind::iframe;
         },
         {}},
        {"unchecked floats take their defaults",
         [=](AppConfig& c) {
             c.branding.background_opacity = float_nan;
             c.branding.logo_opacity = -float_inf;
             c.branding.logo_height = float_inf;
             // With this alert off its flash rate is not validated, so normalization has to repair
             // it. The last test leaves the alert at its default, and there the same NaN is kept
             // for validation.
             c.alerts.sof_zman_ksh_enabled = false;
             c.alerts.sof_zman_ksh_flash_hz = float_nan;
         },
         [](AppConfig& c) {
             c.branding = BrandingConfig{};
             c.alerts.sof_zman_ksh_flash_hz = 2.0f;
         },
         {"replacing a non-finite setting with its default key=branding.background_opacity",
          "replacing a non-finite setting with its default key=branding.logo_opacity",
          "replacing a non-finite setting with its default key=branding.logo_height",
          "replacing a non-finite setting with its default key=alerts.sof_zman_ksh_flash_hz"}},
    };
    for (const auto& c : cases) {
        AppConfig input;
        c.before(input);
        AppConfig expected = input;
        c.after(expected);

        reset();
        AppConfig once = input;
        once.normalize_runtime();
        // Read before the next reset, which swaps in an empty buffer.
        const auto first_warnings = warnings();
        reset();
        AppConfig twice = once;
        twice.normalize_runtime();

        // NaN never equals itself, so these comparisons also fail if a NaN is left in either
        // document.
        EXPECT_EQ(once, expected) << c.name;
        EXPECT_EQ(twice, once) << c.name;
        EXPECT_EQ(first_warnings, c.warnings) << c.name;
        EXPECT_TRUE(warnings().empty()) << c.name << ": a second pass logs nothing";
    }
}

// A float that a check covers stays non-finite, so validation refuses it with that check's message.
TEST_F(NormalizeTest, LeavesCheckedFloatsToValidation) {
    AppConfig c;
    // Both NaN and infinity must be refused. A range check written as below low or above high
    // would let NaN through, because every such comparison with it is false.
    c.alerts.sof_zman_ksh_flash_hz = std::numeric_limits<float>::quiet_NaN();
    c.ui.scroll_speed_multiplier = std::numeric_limits<float>::infinity();
    c.location.latitude = std::numeric_limits<double>::quiet_NaN();
    c.normalize_runtime();
    EXPECT_TRUE(warnings().empty());
    // The messages come in validation's own order, not in the order the fields were set: latitude
    // is set last and reported first.
    EXPECT_EQ(c.validation_errors(),
              (std::vector<std::string>{"Latitude must be between -90 and 90.",
                                        "Scroll speed multiplier must be between 0.1 and 3.0.",
                                        "Sof Zman Shema flash rate must be between 0.25 and 10 Hz."}));
}

}  // namespace
}  // namespace korvane::config
