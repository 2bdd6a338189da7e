/*
 * Declares the configuration sections as plain value structs and describes them to generic code.
 * Defaults stand in the structs, while RecordInfo pairs each key with its member and its limits,
 * and EnumInfo pairs enumerators with their text names; a new setting therefore needs both a
 * member and a field entry. Separate Bounds constants hold the ranges that settings pages offer,
 * which may be narrower than the limits in RecordInfo. The sections compare by value, member by
 * member.
 */
#pragma once

// The sections that say how the board looks and what it shows: language, theme and font,
// branding, the external display, the fixed texts, the offline data folders, the weather
// forecast and the live-stream embed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/defaults.h"
#include "config/fields.h"

namespace korvane::config {

// An enumerator added to one of these enums also needs a name in its EnumInfo further down, where
// the array size is written out.
enum class DisplayLanguage : std::uint8_t { hebrew, english };
enum class ThemePreset : std::uint8_t { heritage, classic_dark, steel_blue, forest, high_contrast, paper_light };
enum class FontPreset : std::uint8_t { noto_sans_hebrew, david_libre, original_david, custom };

struct FontConfig {
    FontPreset preset = FontPreset::noto_sans_hebrew;
    std::string custom_path;  // kept whatever the preset
    // Compares the path under every preset, so two fonts with the same built-in preset but
    // different custom paths are unequal.
    bool operator==(const FontConfig&) const = default;
};

// Holds the font as a nested section, so a changed font also makes two UiConfig values unequal.
struct UiConfig {
    DisplayLanguage language = DisplayLanguage::hebrew;
    ThemePreset theme = ThemePreset::heritage;
    FontConfig font;
    // Must stay within both the validated range, 0.1 to 3.0, and the Appearance page's slider, 0.1
    // to 2.0.
    float scroll_speed_multiplier = 0.5f;
    bool operator==(const UiConfig&) const = default;
};

enum class LogoPosition : std::uint8_t { left, center, right };

// The three float defaults here are also the repair values: AppConfig::normalize_runtime builds a
// default BrandingConfig and copies from it whatever was NaN or infinite.
struct BrandingConfig {
    // Optional, so that no image at all stays distinct from an image set to an empty text.
    std::optional<std::string> background_image;
    float background_opacity = 0.86f;
    std::optional<std::string> logo_image;
    float logo_opacity = 0.35f;
    float logo_height = 22.0f;
    LogoPosition logo_position = LogoPosition::center;
    bool operator==(const BrandingConfig&) const = default;
};

enum class ExternalDisplayMode : std::uint8_t { automatic, device_only, system_mirror };

struct ExternalDisplayConfig {
    ExternalDisplayMode mode = ExternalDisplayMode::automatic;
    bool operator==(const ExternalDisplayConfig&) const = default;
};

// The texts start empty, and each panel switch is independent of its text: by default the Jewish
// history panel is on while jewish_history_he is empty. Code that reads this section must cope
// with a panel that is switched on and has nothing in it.
struct ContentConfig {
    std::string yom_chabad_he;
    std::string hayom_yom_he;
    std::string hayom_yom_en;
    std::string tehillim_he;
    std::string shiurei_limud_he;
    std::string jewish_history_he;
    std::string daily_thought_he;
    std::string laws_and_customs_he;
    bool show_jewish_history_panel = true;
    bool show_daily_thought_panel = false;
    bool show_laws_and_customs_panel = false;
    // The one list in this section, so its field entry limits the number of items as well as the
    // characters.
    std::vector<std::string> mispalelim_he;
    std::string bottom_status_he;
    bool operator==(const ContentConfig&) const = default;
};

// The folder is held as plain text; nothing in this struct checks that it exists, and the default
// is a relative path.
struct OverridesConfig {
    bool enabled = true;
    std::string dir = "content/days";
    bool operator==(const OverridesConfig&) const = default;
};

// Two independent folders, each with its own switch. A path keeps its value while its switch is
// off, as the defaults of day_raw show, so turning the switch on needs no second setting.
struct DatasetsConfig {
    bool hayom_yom_enabled = true;
    std::string hayom_yom_dir = "content/hayomyom";
    bool day_raw_enabled = false;
    std::string day_raw_dir = "content/day_raw_2026-2029";
    bool operator==(const DatasetsConfig&) const = default;
};

// The switch depends on the User-Agent: AppConfig::normalize_runtime sets `enabled` back to false
// while user_agent is blank or contains "set contact". Code that turns weather on must therefore
// supply a usable contact as well.
struct WeatherConfig {
    bool enabled = false;
    std::uint64_t refresh_minutes = 30;
    std::string user_agent{default_weather_user_agent};
    // 14 lies inside both the validated range, 2 to 40, and the offered one, 2 to 20.
    std::uint64_t max_periods = 14;
    bool operator==(const WeatherConfig&) const = default;
};

// The two built-in streams bring their own address and kind through apply_preset; custom leaves
// those two to the other keys.
enum class WebEmbedPreset : std::uint8_t { live_770, kotel, custom };
// Stored as a key of its own beside the preset, so the preset alone does not tell how a stream is
// played.
enum class WebEmbedKind : std::uint8_t { iframe, streamvu_direct_hls };
// Shares its three names with PaymentReplacePanel, which has three more. They are separate types,
// so a panel of one cannot be compared with a panel of the other without an explicit conversion.
enum class WebEmbedReplacePanel : std::uint8_t { jewish_history, hayom_yom_hebrew, hayom_yom_english };

// The defaults are the base values with the live_770 preset applied: its player address and
// its direct-HLS kind.
struct ExperimentalConfig {
    // Off by default even though the preset, address and kind below are already filled in; a
    // filled address does not mean that the embed is on.
    bool web_embed_enabled = false;
    WebEmbedPreset web_embed_preset = WebEmbedPreset::live_770;
    std::string web_embed_url{live_770_player_url};
    // Belongs to the two defaults above: changing one of the three alone would give a default that
    // no longer equals the live_770 preset applied.
    WebEmbedKind web_embed_kind = WebEmbedKind::streamvu_direct_hls;
    bool web_embed_autoplay = true;
    bool web_embed_muted = true;
    WebEmbedReplacePanel web_embed_replace = WebEmbedReplacePanel::jewish_history;
    std::uint32_t native_inline_fps = 12;
    std::uint32_t native_inline_max_width = 960;
    std::uint8_t native_inline_jpeg_quality = 6;
    std::uint64_t native_inline_queue = 2;
    std::uint64_t native_inline_repaint_ms = 33;

    // Stores the preset and, for the built-in streams, their address and kind.
    void apply_preset(WebEmbedPreset preset);

    bool operator==(const ExperimentalConfig&) const = default;
};

// Operations of WebEmbedPreset; an enum class cannot carry them, so they read
// web_embed_preset::detect_from_url(url).
namespace web_embed_preset {
// Which preset an address belongs to: plain substring tests on the trimmed, lower-cased text.
WebEmbedPreset detect_from_url(std::string_view url);
// True for the address of the retired Kotel stream.
bool is_retired_kotel_url(std::string_view url);
// "Live770", "Kotel", "Custom": the names the status window shows.
std::string_view status_name(WebEmbedPreset preset);
}  // namespace web_embed_preset

namespace web_embed_kind {
// "IFrame", "StreamVuDirectHls".
std::string_view status_name(WebEmbedKind kind);
}  // namespace web_embed_kind

template <>
struct EnumInfo<DisplayLanguage> {
    // The size must match the list. One entry too many does not compile, but a size that is too
    // large leaves value-initialised entries at the end, and an enumerator that was forgotten here
    // raises no error at all.
    static constexpr std::array<EnumName<DisplayLanguage>, 2> names{{
        {DisplayLanguage::hebrew, "hebrew"},
        {DisplayLanguage::english, "english"},
    }};
};

template <>
struct EnumInfo<ThemePreset> {
    // These texts are separate from the C++ names: renaming an enumerator leaves the stored word
    // alone, while changing a text changes the word itself.
    static constexpr std::array<EnumName<ThemePreset>, 6> names{{
        {ThemePreset::heritage, "heritage"},
        {ThemePreset::classic_dark, "classic_dark"},
        {ThemePreset::steel_blue, "steel_blue"},
        {ThemePreset::forest, "forest"},
        {ThemePreset::high_contrast, "high_contrast"},
        {ThemePreset::paper_light, "paper_light"},
    }};
};

template <>
struct EnumInfo<FontPreset> {
    static constexpr std::array<EnumName<FontPreset>, 4> names{{
        {FontPreset::noto_sans_hebrew, "noto_sans_hebrew"},
        {FontPreset::david_libre, "david_libre"},
        {FontPreset::original_david, "original_david"},
        {FontPreset::custom, "custom"},
    }};
};

template <>
struct EnumInfo<LogoPosition> {
    static constexpr std::array<EnumName<LogoPosition>, 3> names{{
        {LogoPosition::left, "left"},
        {LogoPosition::center, "center"},
        {LogoPosition::right, "right"},
    }};
};

template <>
struct EnumInfo<ExternalDisplayMode> {
    static constexpr std::array<EnumName<ExternalDisplayMode>, 3> names{{
        {ExternalDisplayMode::automatic, "automatic"},
        {ExternalDisplayMode::device_only, "device_only"},
        {ExternalDisplayMode::system_mirror, "system_mirror"},
    }};
};

template <>
struct EnumInfo<WebEmbedPreset> {
    // Four entries for three enumerators: "770" is a second spelling of live_770. The main
    // spelling stands first, so that a search by value from the front meets it before the alias;
    // keep that order.
    static constexpr std::array<EnumName<WebEmbedPreset>, 4> names{{
        {WebEmbedPreset::live_770, "live_770"},
        {WebEmbedPreset::live_770, "770"},
        {WebEmbedPreset::kotel, "kotel"},
        {WebEmbedPreset::custom, "custom"},
    }};
};

template <>
struct EnumInfo<WebEmbedKind> {
    // Both kinds have two spellings, "iframe" and "i_frame" for the one, "streamvu_direct_hls" and
    // "stream_vu_direct_hls" for the other. The main spelling again comes before its alias.
    static constexpr std::array<EnumName<WebEmbedKind>, 4> names{{
        {WebEmbedKind::iframe, "iframe"},
        {WebEmbedKind::iframe, "i_frame"},
        {WebEmbedKind::streamvu_direct_hls, "streamvu_direct_hls"},
        {WebEmbedKind::streamvu_direct_hls, "stream_vu_direct_hls"},
    }};
};

template <>
struct EnumInfo<WebEmbedReplacePanel> {
    // The same words as in PaymentReplacePanel's table; a panel renamed in one needs the same
    // change in the other to keep the two sections alike.
    static constexpr std::array<EnumName<WebEmbedReplacePanel>, 3> names{{
        {WebEmbedReplacePanel::jewish_history, "jewish_history"},
        {WebEmbedReplacePanel::hayom_yom_hebrew, "hayom_yom_hebrew"},
        {WebEmbedReplacePanel::hayom_yom_english, "hayom_yom_english"},
    }};
};

// An explicit specialisation must be declared before any use that would instantiate the general
// template, so this one stands ahead of UiConfig's, which has a FontConfig field.
template <>
struct RecordInfo<FontConfig> {
    static constexpr std::string_view name = "FontConfig";
    // The quoted text is the key and the pointer is the member; a member can be renamed without
    // touching the key.
    static constexpr auto fields = std::make_tuple(
        field("preset", &FontConfig::preset), field("custom_path", &FontConfig::custom_path).chars(max_path_chars));
};

template <>
struct RecordInfo<UiConfig> {
    static constexpr std::string_view name = "UiConfig";
    // Only the multiplier has a range. A value of 2.5 is accepted here although the slider ends at
    // 2.0, so a page must expect a stored value beyond its own end.
    static constexpr auto fields = std::make_tuple(
        field("language", &UiConfig::language), field("theme", &UiConfig::theme), field("font", &UiConfig::font),
        field("scroll_speed_multiplier", &UiConfig::scroll_speed_multiplier).within(0.1f, 3.0f));
};
// The Appearance page's slider offers less than validation accepts.
inline constexpr Bounds<float> appearance_page_scroll_speed{0.1f, 2.0f};

template <>
struct RecordInfo<BrandingConfig> {
    static constexpr std::string_view name = "BrandingConfig";
    // The opacities and the height carry no limits, so an odd but finite number is not refused.
    // Only the two image texts are bounded, by length.
    static constexpr auto fields = std::make_tuple(
        field("background_image", &BrandingConfig::background_image).chars(max_image_source_chars),
        field("background_opacity", &BrandingConfig::background_opacity),
        field("logo_image", &BrandingConfig::logo_image).chars(max_image_source_chars),
        field("logo_opacity", &BrandingConfig::logo_opacity), field("logo_height", &BrandingConfig::logo_height),
        field("logo_position", &BrandingConfig::logo_position));
};
// What the Branding section offers; validation bounds neither.
inline constexpr Bounds<float> offered_opacity{0.0f, 1.0f};
// The default of 22 lies inside. A height of 100 in the file is still valid, so this range must
// not be taken as a guarantee about stored values.
inline constexpr Bounds<float> offered_logo_height{8.0f, 64.0f};

template <>
struct RecordInfo<ExternalDisplayConfig> {
    static constexpr std::string_view name = "ExternalDisplayConfig";
    // Even a single field is wrapped in a tuple, so code that walks `fields` needs no special case
    // for this section.
    static constexpr auto fields = std::make_tuple(field("mode", &ExternalDisplayConfig::mode));
};

template <>
struct RecordInfo<ContentConfig> {
    static constexpr std::string_view name = "ContentConfig";
    // The long texts, the bottom status line among them, share one limit, so changing
    // max_panel_text_chars moves them together. The three switches need no limit.
    static constexpr auto fields = std::make_tuple(
        field("yom_chabad_he", &ContentConfig::yom_chabad_he).chars(max_panel_text_chars),
        field("hayom_yom_he", &ContentConfig::hayom_yom_he).chars(max_panel_text_chars),
        field("hayom_yom_en", &ContentConfig::hayom_yom_en).chars(max_panel_text_chars),
        field("tehillim_he", &ContentConfig::tehillim_he).chars(max_panel_text_chars),
        field("shiurei_limud_he", &ContentConfig::shiurei_limud_he).chars(max_panel_text_chars),
        field("jewish_history_he", &ContentConfig::jewish_history_he).chars(max_panel_text_chars),
        field("daily_thought_he", &ContentConfig::daily_thought_he).chars(max_panel_text_chars),
        field("laws_and_customs_he", &ContentConfig::laws_and_customs_he).chars(max_panel_text_chars),
        field("show_jewish_history_panel", &ContentConfig::show_jewish_history_panel),
        field("show_daily_thought_panel", &ContentConfig::show_daily_thought_panel),
        field("show_laws_and_customs_panel", &ContentConfig::show_laws_and_customs_panel),
        field("mispalelim_he", &ContentConfig::mispalelim_he).chars(max_line_chars).items(max_mispalelim),
        field("bottom_status_he", &ContentConfig::bottom_status_he).chars(max_panel_text_chars));
};

template <>
struct RecordInfo<OverridesConfig> {
    static constexpr std::string_view name = "OverridesConfig";
    // Only the length of the path is limited; an accepted value may still name a folder that is
    // not there.
    static constexpr auto fields = std::make_tuple(field("enabled", &OverridesConfig::enabled),
                                                   field("dir", &OverridesConfig::dir).chars(max_path_chars));
};

template <>
struct RecordInfo<DatasetsConfig> {
    static constexpr std::string_view name = "DatasetsConfig";
    // Both paths are limited whether or not their switch is on, since the limits know nothing of
    // the switches.
    static constexpr auto fields =
        std::make_tuple(field("hayom_yom_enabled", &DatasetsConfig::hayom_yom_enabled),
                        field("hayom_yom_dir", &DatasetsConfig::hayom_yom_dir).chars(max_path_chars),
                        field("day_raw_enabled", &DatasetsConfig::day_raw_enabled),
                        field("day_raw_dir", &DatasetsConfig::day_raw_dir).chars(max_path_chars));
};

template <>
struct RecordInfo<WeatherConfig> {
    static constexpr std::string_view name = "WeatherConfig";
    // A refresh interval of 0 is refused and there is no upper limit, so code that converts the
    // minutes to a smaller unit must allow for very large values. The periods are bounded on both
    // sides: 1 and 41 are refused.
    static constexpr auto fields =
        std::make_tuple(field("enabled", &WeatherConfig::enabled),
                        field("refresh_minutes", &WeatherConfig::refresh_minutes).at_least(1),
                        field("user_agent", &WeatherConfig::user_agent).chars(max_line_chars),
                        field("max_periods", &WeatherConfig::max_periods).within(2, 40));
};
// What the settings pages offer of these, narrower than what validation accepts: the Location
// page refreshes every 5 to 240 minutes, the Advanced page from validation's least to the same
// most, and both show 2 to 20 forecast periods.
inline constexpr Bounds<std::uint64_t> location_page_refresh_minutes{5, 240};
// Works out to 1 to 240. The lower end is read from the field entry above and the upper end from
// the Location page's range, so a change to either carries over. It must stand after
// RecordInfo<WeatherConfig>, from which the minimum is taken.
inline constexpr Bounds<std::uint64_t> advanced_page_refresh_minutes{bounds_of(&WeatherConfig::refresh_minutes).min,
                                                                     location_page_refresh_minutes.max};
// Shares its lower end with validation but stops earlier: 30 periods in the file are valid and yet
// beyond what the pages can show.
inline constexpr Bounds<std::uint64_t> offered_forecast_periods{2, 20};

template <>
struct RecordInfo<ExperimentalConfig> {
    static constexpr std::string_view name = "ExperimentalConfig";
    // Preset, address and kind are three separate keys, and nothing in this table ties them
    // together, so a document can combine a built-in preset with some other address. For the
    // native_inline numbers the ranges act as clamps: 60 frames per second counts as 30, and a
    // repaint interval of 10 ms as 16. Their defaults, 12, 960, 6, 2 and 33, all lie inside.
    static constexpr auto fields = std::make_tuple(
        field("web_embed_enabled", &ExperimentalConfig::web_embed_enabled),
        field("web_embed_preset", &ExperimentalConfig::web_embed_preset),
        field("web_embed_url", &ExperimentalConfig::web_embed_url).chars(max_address_chars),
        field("web_embed_kind", &ExperimentalConfig::web_embed_kind),
        field("web_embed_autoplay", &ExperimentalConfig::web_embed_autoplay),
        field("web_embed_muted", &ExperimentalConfig::web_embed_muted),
        field("web_embed_replace", &ExperimentalConfig::web_embed_replace),
        // The decoder's limits: a value outside is held at the nearer end where
        // it is used, not refused.
        field("native_inline_fps", &ExperimentalConfig::native_inline_fps).within(1, 30),
        field("native_inline_max_width", &ExperimentalConfig::native_inline_max_width).within(320, 1920),
        field("native_inline_jpeg_quality", &ExperimentalConfig::native_inline_jpeg_quality).within(2, 31),
        field("native_inline_queue", &ExperimentalConfig::native_inline_queue).within(1, 8),
        field("native_inline_repaint_ms", &ExperimentalConfig::native_inline_repaint_ms).within(16, 500));
};

}  // namespace korvane::config
