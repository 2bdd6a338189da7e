/*
 * Draws the Advanced settings page and carries out its backup, paste and test-clock actions.
 * Pasted text goes through read_pasted_setup, which checks it without touching the page's state,
 * and then take_pasted_setup, which loads it, refuses it or holds it for a second confirmation. A
 * large text, or an X11 clipboard, is read by a background job whose result comes through
 * paste_rx. The test-clock functions write through the pointers in TestClockAccess rather than
 * into the working config. The other sections come from one static table, drawn in its own order.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "app/settings/owner_look.h"
#include "app/x11_clipboard.h"
#include "config/document_forms.h"
#include "config/load_save.h"
#include "core/channel.h"
#include "core/log.h"
#include "core/unicode.h"

namespace korvane::app {

namespace {

using std::chrono::seconds;

void note(std::string_view text) {
    kit::wrapped_label(text);
}

void status_line(const std::optional<std::string>& status) {
    if (status) note(*status);
}

bool plain_button(const char* label) {
    return kit::dark_button(label);
}

// Reads "HH" ":" "MM" [":" "SS"] with one or two digits per part and nothing else.
std::optional<int> two_digit_part(std::string_view& text, int most) {
    // Digits are taken off the front of the caller's view, so the next check sees what follows
    // them. The loop stops after two: "123" leaves "3" behind, which then fails the caller's test
    // for a colon or the end.
    int value = 0, digits = 0;
    while (!text.empty() && digits < 2 && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    // A part without digits is refused rather than read as zero, so ":30" is not a time.
    if (digits == 0 || value > most) return std::nullopt;
    return value;
}

// with_seconds makes the seconds required, not optional: "7:05" fails with it, and "7:05:09" fails
// without it because ":09" is left over. With it, "7:05:09" gives 7*3600 + 5*60 + 9 = 25509
// seconds.
std::optional<seconds> read_clock(std::string_view text, bool with_seconds) {
    const auto hours = two_digit_part(text, 23);
    if (!hours || text.empty() || text.front() != ':') return std::nullopt;
    text.remove_prefix(1);
    const auto minutes = two_digit_part(text, 59);
    if (!minutes) return std::nullopt;
    int secs = 0;
    if (with_seconds) {
        if (text.empty() || text.front() != ':') return std::nullopt;
        text.remove_prefix(1);
        const auto read = two_digit_part(text, 59);
        if (!read) return std::nullopt;
        secs = *read;
    }
    if (!text.empty()) return std::nullopt;
    return seconds(*hours * 3600 + *minutes * 60 + secs);
}

// The system zone's time of day now, with its fraction.
std::chrono::nanoseconds local_time_of_day_now() {
    // The whole seconds and the fraction both come from this one reading. Two readings could fall
    // on either side of a second's turn and be off by almost a second when added.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto fraction = now - std::chrono::floor<seconds>(now);
    return std::chrono::hours(local.tm_hour) + std::chrono::minutes(local.tm_min) + seconds(local.tm_sec) +
           std::chrono::duration_cast<std::chrono::nanoseconds>(fraction);
}

}  // namespace

const std::array<AdvancedSection, 13>& advanced_settings_sections() {
    using config::AppConfig;
    using config::key_path;
    // A section's fields are the keys under its record's.
    const auto under = [](auto member) { return key_path(member) + "."; };
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The added dot stops a section's prefix from also matching a longer key that
    // merely starts with the same letters. "Other" has no dot because its prefix is the full key
    // of a single field.
    static const std::array<AdvancedSection, 13> kSettings{{
        {"Location", true, &ConfigUi::show_advanced_location, under(&AppConfig::location)},
        {"Zmanim", false, &ConfigUi::show_advanced_zmanim, under(&AppConfig::zmanim)},
        {"Tefillos (Times)", true, &ConfigUi::show_advanced_tefillos, under(&AppConfig::services)},
        {"Classes", false, &ConfigUi::show_advanced_classes, under(&AppConfig::classes)},
        {"UI", false, &ConfigUi::show_advanced_ui, under(&AppConfig::ui)},
        {"Alerts", false, &ConfigUi::show_advanced_alerts, under(&AppConfig::alerts)},
        {"Experimental", false, &ConfigUi::show_advanced_experimental, under(&AppConfig::experimental)},
        {"Content (Panels)", false, &ConfigUi::show_advanced_content, under(&AppConfig::content)},
        {"Overrides", false, &ConfigUi::show_advanced_overrides, under(&AppConfig::overrides)},
        {"Datasets (Offline Content)", false, &ConfigUi::show_advanced_datasets, under(&AppConfig::datasets)},
        {"Weather (NWS)", false, &ConfigUi::show_advanced_weather, under(&AppConfig::weather)},
        {"Branding", false, &ConfigUi::show_advanced_branding, under(&AppConfig::branding)},
        {"Other", false, &ConfigUi::show_advanced_other, key_path(&AppConfig::ticker_text)},
    }};
    return kSettings;
}

std::string configuration_copy_text(const ConfigUi& ui) {
    // The board's credential stays on the board.
    config::AppConfig copy = ui.working_config;
    // Only the copy loses its token; the working config keeps it. Reading a backup puts the
    // receiving board's own token back in.
    copy.remote_management.board_token.clear();
    return config::document_to_toml(copy, config::TomlLayout::compact);
}

void copy_configuration(ConfigUi& ui) {
    ImGui::SetClipboardText(configuration_copy_text(ui).c_str());
    ui.backup_status = "Configuration copied. Store it in a secure document.";
}

// Works on its arguments alone, which lets the same function run on the UI thread or in a job. The
// text is kept in the result even on refusal, so the box can still show what was pasted; the
// document is set only when all checks have passed.
ConfigUi::PasteReading read_pasted_setup(std::string text, const config::AppConfig& working) {
    ConfigUi::PasteReading reading;
    reading.text = std::move(text);
    // This moves the whole reading out, so a call to it has to be returned at once and reading not
    // used afterwards.
    const auto refuse = [&](std::string why) {
        reading.refusal = std::move(why);
        return std::move(reading);
    };
    // An empty text would read as the defaults, and one save of those wipes the board.
    if (trim(reading.text).empty()) return refuse(std::string(kClipboardUnread));
    // Pasted bytes are checked for UTF-8 as a file's are.
    auto read = config::document_from_toml_bytes(reading.text);
    if (!read) return refuse("The pasted setup is not valid: " + read.error());
    const config::TomlCoverage coverage = config::toml_document_coverage(reading.text);
    // Text can be valid TOML and still set nothing known here. It would load as plain defaults,
    // just like an empty paste.
    if (coverage.keys_set == 0) return refuse(std::string(kNoSettingPasted));
    reading.keys_set = coverage.keys_set;
    reading.whole = coverage.whole;
    read->normalize_runtime();
    // As with a received document: a board that has finished its setup stays out of the guided one.
    if (working.onboarding_completed) read->onboarding_completed = true;
    // A backup from another board, or from this one, must not change which board this is.
    const config::RemoteManagementConfig& own = working.remote_management;
    config::RemoteManagementConfig& taken = read->remote_management;
    taken.board_id = own.board_id;
    taken.board_token = own.board_token;
    taken.applied_revision = own.applied_revision;
    // Checked after normalizing and after this board's own identity is back in place, so the
    // problems listed are those of the document that would really be loaded.
    const auto problems = read->validation_errors();
    if (!problems.empty()) {
        std::string status = "Pasted setup has " + std::to_string(problems.size()) + " issue(s): ";
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (i > 0) status += "; ";
            status += problems[i];
        }
        return refuse(std::move(status));
    }
    reading.document = std::move(*read);
    return reading;
}

std::string paste_box_text(std::string_view text) {
    if (text.size() <= kPasteShownBytes) return std::string(text);
    // The text is longer than the limit here, so text[cut] exists. UTF-8 continuation bytes begin
    // with the bits 10: if the limit falls on the third byte of a three-byte character, cut moves
    // back two and the character is left out whole. The bytes moved over are counted in the "not
    // shown" number.
    std::size_t cut = kPasteShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return std::string(text.substr(0, cut)) + "\n[… " + std::to_string(text.size() - cut) +
           " more bytes, not shown here]";
}

namespace {

void take_document(ConfigUi& ui, config::AppConfig document) {
    ui.working_config = std::move(document);
    // The zone has an editing text of its own beside the config, so it is replaced along with it;
    // a document without a zone gives an empty text.
    ui.timezone_text = ui.working_config.timezone.value_or("");
    ui.backup_status = "Setup loaded. Review it, then select Save & Apply.";
    ui.note_change();
}

}  // namespace

// The full text is kept in paste_text and a shortened one in paste_shown, so reading the paste
// again never works from the cut version. Any fragment waiting from an earlier paste is dropped
// first, even if the new one turns out to be refused.
void take_pasted_setup(ConfigUi& ui, ConfigUi::PasteReading reading) {
    ui.paste_text = std::move(reading.text);
    ui.paste_shown = paste_box_text(ui.paste_text);
    ui.paste_to_confirm.reset();
    if (!reading.document) {
        ui.backup_status = std::move(reading.refusal);
        return;
    }
    // A whole backup replaces the working config at once. Anything less goes on to the
    // confirmation below, with the working config untouched.
    if (reading.whole) {
        take_document(ui, std::move(*reading.document));
        return;
    }
    // A section copied from an editor, say: loaded, every setting it lacks would go back to its default.
    ui.backup_status = "This is not a whole backup: it sets " + std::to_string(reading.keys_set) +
                       (reading.keys_set == 1 ? " setting" : " settings") +
                       ", and every other setting would go back to its default. Select " + std::string(kLoadFragment) +
                       " to load it all the same, or copy the whole backup again.";
    ui.paste_to_confirm = std::move(reading.document);
}

void confirm_pasted_fragment(ConfigUi& ui) {
    if (!ui.paste_to_confirm) return;
    config::AppConfig document = std::move(*ui.paste_to_confirm);
    // A moved-from optional still counts as holding a value. Without this reset the confirm button
    // would stay and could load an emptied document.
    ui.paste_to_confirm.reset();
    take_document(ui, std::move(document));
}

// Reads the text already held once more, without going to the clipboard. It is passed as a copy,
// since take_pasted_setup writes the result's text back into paste_text.
void load_pasted_setup(ConfigUi& ui) {
    take_pasted_setup(ui, read_pasted_setup(ui.paste_text, ui.working_config));
}

void start_reading_paste(ConfigUi& ui) {
    if (ui.paste_rx) return;  // the read under way answers this press too
    // On X11 our own reader reads the clipboard on the worker: SDL waits for the clipboard's owner
    // on this thread, takes the clipboard from it with an empty text when it is slow to answer,
    // and gives nothing for a large text sent in pieces.
    const bool own_reader = x11_clipboard_reader_available();
    std::string text;
    if (!own_reader) {
        const char* clipboard = ImGui::GetClipboardText();
        if (clipboard != nullptr) text = clipboard;
    }
    // A small text is checked right here, so its outcome shows without waiting for a job. With our
    // own reader the text is still empty at this point and has to take the other path.
    if (!own_reader && text.size() <= kPasteCheckedAtOnceBytes) {
        take_pasted_setup(ui, read_pasted_setup(std::move(text), ui.working_config));
        return;
    }
    // Dropped before the job starts, so an older fragment cannot be confirmed while the new text
    // is being read.
    ui.paste_to_confirm.reset();
    ui.backup_status = "Reading the pasted setup…";
    // The job owns its text and a copy of the working config, so it shares no state with the page
    // while it runs. The identity it puts into the document is therefore the one held at the
    // press.
    ui.paste_rx = spawn_job("reading the pasted setup", "korvane::app",
                            [text = std::move(text), own_reader, working = ui.working_config]() mutable {
                                // A failed read leaves the text empty, which read_pasted_setup
                                // answers with its clipboard refusal, so the owner sees a message
                                // as well as the log. The read is capped at the size limit for a
                                // config file.
                                if (own_reader) {
                                    if (auto read = read_x11_clipboard(config::config_file_limit_bytes))
                                        text = std::move(*read);
                                    else
                                        log::get("korvane::app")->warn("the clipboard was not read: {}", read.error());
                                }
                                return read_pasted_setup(std::move(text), working);
                            });
}

// Affects the paste and its messages alone; a setup already loaded stays in the working config.
void clear_pasted_text(ConfigUi& ui) {
    ui.paste_text.clear();
    ui.paste_shown.clear();
    ui.paste_to_confirm.reset();
    ui.backup_status.reset();
}

// The two forms exclude each other, so at most one of the attempts can succeed. Spaces are trimmed
// around the time, not inside it.
std::optional<seconds> read_test_time(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (auto with_seconds = read_clock(trimmed, true)) return with_seconds;
    return read_clock(trimmed, false);
}

// Expects a time that is not negative. 3725 seconds give 3725/3600 = 1, 3725/60%60 = 2 and 3725%60
// = 5, so "01:02:05". Hours are not wrapped at 24.
std::string hms_text(seconds time) {
    const auto total = time.count();
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return out;
}

void apply_test_time(ConfigUi& ui, const TestClockAccess& clock) {
    const auto time = read_test_time(*clock.time_text);
    // A time that cannot be read leaves an earlier override in force.
    if (!time) {
        ui.testing_status = "Invalid time. Use HH:MM or HH:MM:SS (24h).";
        return;
    }
    *clock.time_override = *time;
    ui.testing_status = "Time override set: " + hms_text(*time);
}

void clear_test_time(ConfigUi& ui, const TestClockAccess& clock) {
    clock.time_override->reset();
    clock.time_text->clear();
    ui.testing_status = "Time override cleared.";
}

// The override keeps the fraction of the second, while the text is rounded down to whole seconds.
// Pressing Apply afterwards therefore sets the time without its fraction.
void test_time_now(ConfigUi& ui, const TestClockAccess& clock, std::chrono::nanoseconds local_time_of_day) {
    *clock.time_override = local_time_of_day;
    *clock.time_text = hms_text(std::chrono::floor<seconds>(local_time_of_day));
    ui.testing_status = "Time override set to now.";
}

void jump_before_shema(ConfigUi& ui, const TestClockAccess& clock) {
    if (!clock.latest_shema) return;
    // 09:30:00 is 34200 seconds and gives 34080, or 09:28:00. A time within the first two minutes
    // of the day would go below zero, so it stops at midnight: 90 - 120 becomes 0.
    const seconds target = std::max(*clock.latest_shema - seconds(120), seconds(0));
    *clock.time_override = target;
    *clock.time_text = hms_text(target);
    ui.testing_status = "Jumped to 2 minutes before Sof Zman Krias Shema.";
}

void ConfigUi::show_owner_advanced(const TestClockAccess& clock) {
    // ImGui keeps each header's open state by its title for the life of the program.
    const auto header = [](const char* title, bool open_at_start, std::string_view flagged = {}) {
        if (flagged.empty()) return kit::header_section(title, open_at_start);
        return kit::header_section(title, open_at_start, {flagged});
    };
    // The whole page sits on the window's own light fill: its text is dark.
    kit::DarkTextScope dark_page;
    // This section and the testing one pass no key prefix, so their headers are drawn without one
    // to flag; the sections from the table each bring theirs.
    if (header("Backup & transfer", true)) {
        ImGui::Indent();
        show_advanced_backup();
        ImGui::Unindent();
    }
    kit::gap(8);
    if (header("Testing (not saved)", false)) {
        ImGui::Indent();
        show_advanced_testing(clock);
        ImGui::Unindent();
    }
    for (const AdvancedSection& section : advanced_settings_sections()) {
        // A closed section is skipped before Indent, which keeps Indent and Unindent in pairs.
        if (!header(section.title, section.open_at_start, section.flagged_prefix)) continue;
        ImGui::Indent();
        {
            // The rows' fields have the light widget fill: light text in them could not be read.
            kit::DarkTextScope dark;
            (this->*section.body)();
        }
        ImGui::Unindent();
    }
}

void ConfigUi::show_advanced_backup() {
    note("Copy this board's complete setup for safekeeping or transfer to another display.");
    if (plain_button("Copy complete configuration")) copy_configuration(*this);
    kit::gap(8);
    note("Restore or transfer a configuration");
    // Only shows what was read from the clipboard: typed or pasted into the toolkit's box, tabs and
    // characters beyond U+FFFF would be lost.
    kit::text_box("paste_text", paste_shown, ImVec2(-FLT_MIN, kit::text_box_height(4)),
                  {.hint = "Copy a Korvane configuration; Validate & load pasted setup reads it from the clipboard",
                   .dark = true,
                   .read_only = true});
    if (plain_button("Validate & load pasted setup")) start_reading_paste(*this);
    ImGui::SameLine();
    if (plain_button("Clear pasted text")) clear_pasted_text(*this);
    // Tested after the buttons above have acted, so clearing the paste also removes this button in
    // the same frame.
    if (paste_to_confirm) {
        ImGui::SameLine();
        // data() passes a bare pointer without a length, so the constant has to end in a zero
        // byte.
        if (plain_button(kLoadFragment.data())) confirm_pasted_fragment(*this);
    }
    status_line(backup_status);
}

void ConfigUi::show_advanced_testing(const TestClockAccess& clock) {
    note(
        "These controls affect the current session only. Use them to test alerts without changing the device "
        "clock.");
    kit::gap(6);

    kit::row_label("Day offset (days):");
    ImGui::SameLine();
    kit::number<std::int32_t>("day_offset", *clock.day_offset, {-4000, 4000, 1.0f}, "%d", {.width = 120, .dark = true});
    ImGui::SameLine();
    // ImGui shows only what stands before ##, but the full text makes the id, which sets this
    // Reset apart from others.
    if (kit::dark_button("Reset##day_offset")) *clock.day_offset = 0;
    kit::gap(6);

    kit::row_label("Time override (local):");
    ImGui::SameLine();
    kit::text_field("test_time", *clock.time_text, {.width = 140, .hint = "HH:MM or HH:MM:SS", .dark = true});
    ImGui::SameLine();
    // The presses are collected while the row is drawn and acted on once it is complete, so no
    // action changes the state halfway through the row.
    const bool apply = kit::dark_button("Apply");
    ImGui::SameLine();
    const bool clear = kit::dark_button("Clear");
    ImGui::SameLine();
    const bool now = kit::dark_button("Now");
    ImGui::SameLine();
    // Disabled when there is no time to jump to; jump_before_shema makes the same test itself
    // before using the value.
    const bool jump = kit::dark_button("SZK -2m", clock.latest_shema.has_value());
    if (apply) apply_test_time(*this, clock);
    if (clear) clear_test_time(*this, clock);
    if (now) test_time_now(*this, clock, local_time_of_day_now());
    if (jump) jump_before_shema(*this, clock);

    note("Note: time override uses the currently-applied timezone; save & apply to change timezone settings.");
    status_line(testing_status);
}

}  // namespace korvane::app
