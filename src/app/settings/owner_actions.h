#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/config_ui.h"

// What the Owner Center's buttons do, apart from their drawing, so each can be checked alone.
namespace korvane::app {

// The `timezone` that a timezone text stands for: trimmed, and no zone when nothing is left.
std::optional<std::string> timezone_from_text(std::string_view text);

// The header's save state: the issue count, else UNSAVED or SAVED.
struct SaveState {
    std::string text;
    std::uint32_t colour;  // #RRGGBBAA
};
SaveState save_state(std::size_t issues, bool dirty);

// SAVE & APPLY: a valid document goes to `pending` and the window closes; the board writes it on
// a worker and applies it once written, or gives the failure back with `ConfigUi::save_failed`.
// Otherwise the window stays open with the reason in `error_text`.
void save_and_apply(ConfigUi& ui, std::optional<config::AppConfig>& pending);
// When SAVE & APPLY found the file changed since the window opened: take the file as it is now
// in place of the window's copy, or save the window's copy over it.
inline constexpr std::string_view kFileChangedUnderWindow =
    "The configuration file changed since this window opened. Select RELOAD FROM FILE to take the file as it "
    "is now (the changes made here are dropped), or KEEP MY COPY to save this window's copy over it.";
// RELOAD FROM FILE reads and parses the file on a worker; the window takes the answer (the file
// as its copy, or why it cannot be loaded) when it collects its jobs' answers.
void reload_from_file(ConfigUi& ui);
void take_reloaded_file(ConfigUi& ui, Result<ConfigUi::ReloadedFile> read);
void keep_own_copy(ConfigUi& ui, std::optional<config::AppConfig>& pending);
void close_without_saving(ConfigUi& ui);
// Back to the document the window was opened with; nothing changes when it cannot be read.
void reset_changes(ConfigUi& ui);

// Backup & transfer. The copy is the working copy's compact TOML text without the board's token;
// a loaded paste (`paste_text`, read from the clipboard) keeps this board's remote identity.
// A paste that is refused before it is read: the clipboard gave nothing, or a text that sets no
// key of the document.
inline constexpr std::string_view kClipboardUnread =
    "Nothing was loaded: the clipboard is empty or could not be read. Copy the whole setup text again; a very "
    "large text copied in another program may not be readable here.";
inline constexpr std::string_view kNoSettingPasted = "Nothing was loaded: the pasted text holds no Korvane setting.";
std::string configuration_copy_text(const ConfigUi& ui);
void copy_configuration(ConfigUi& ui);  // the text to the clipboard, and the status
// The check of a pasted text (any thread): against `working` for this board's own identity.
ConfigUi::PasteReading read_pasted_setup(std::string text, const config::AppConfig& working);
// The reading into the window: a whole backup becomes the working copy; a text that is not one
// waits for `confirm_pasted_fragment`, with a status that says how many settings it sets.
void take_pasted_setup(ConfigUi& ui, ConfigUi::PasteReading reading);
void confirm_pasted_fragment(ConfigUi& ui);
// Both at once, on `paste_text`.
void load_pasted_setup(ConfigUi& ui);
// "Validate & load pasted setup": the clipboard's text, read and checked on a worker when it is
// large or SDL could not read it (our own reader then reads it on X11).
void start_reading_paste(ConfigUi& ui);
void clear_pasted_text(ConfigUi& ui);
// A paste of up to this many bytes is checked on the frame's own thread, at once.
inline constexpr std::size_t kPasteCheckedAtOnceBytes = 256 * 1024;
// What the paste box shows of a text: its beginning, at most this many bytes.
inline constexpr std::size_t kPasteShownBytes = 16 * 1024;
std::string paste_box_text(std::string_view text);
inline constexpr std::string_view kLoadFragment = "Load only these settings";

// Testing controls. Times of day are whole seconds with the fraction where one is given.
std::optional<std::chrono::seconds> read_test_time(std::string_view text);
std::string hms_text(std::chrono::seconds time);
void apply_test_time(ConfigUi& ui, const TestClockAccess& clock);
void clear_test_time(ConfigUi& ui, const TestClockAccess& clock);
void test_time_now(ConfigUi& ui, const TestClockAccess& clock, std::chrono::nanoseconds local_time_of_day);
void jump_before_shema(ConfigUi& ui, const TestClockAccess& clock);

// The Advanced page's sections after "Backup & transfer" and "Testing (not saved)", in order.
struct AdvancedSection {
    const char* title;
    bool open_at_start;
    void (ConfigUi::*body)();
    std::string flagged_prefix;  // the configuration keys of the section's fields
};
const std::array<AdvancedSection, 13>& advanced_settings_sections();

// The Home page's texts that come from the working copy.
std::string tefillah_count_line(const config::AppConfig& config);
std::string payment_panel_summary(const config::PaymentsConfig& payments);

}  // namespace korvane::app
