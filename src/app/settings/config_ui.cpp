/*
 * Keeps the settings window's working copy and works out what the window shows about it. `create`
 * and `toggle` load the running configuration and record it as compact TOML, the baseline for the
 * question whether anything changed. Each frame `begin_state_frame` supplies the cached state and
 * `end_state_frame` renews it after edits; `note_change` must follow changes made outside the
 * drawing. `collect_job_answers` polls the background jobs without waiting and writes their
 * answers into the working copy or a status text. The time zone is typed in `timezone_text`, so
 * readers go through `effective_config`.
 */
#include "app/settings/config_ui.h"

#include "app/settings/owner_actions.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "config/document_forms.h"
#include "core/unicode.h"
#include "data/display_data.h"
#include "data/zmanim.h"
#include "data/zone.h"

namespace korvane::app {

namespace {

// The one text form used for comparing documents. Baseline and current copy must both come from
// here, as another layout would make equal documents look different.
std::string compact_toml(const config::AppConfig& config) {
    return config::document_to_toml(config, config::TomlLayout::compact);
}

// The owner service's address as the owner's phone opens it: every trailing "/" removed.
std::string_view without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    // Still a view into the caller's text, so it must not outlive it. "board//" gives "board", and
    // "/" gives an empty view.
    return url;
}

// The current day in UTC, not in the board's zone; `place_summary` turns it into a local date
// itself.
std::chrono::sys_days today() {
    return std::chrono::floor<date::days>(std::chrono::system_clock::now());
}

// A failed lookup leaves the place to be typed; the coordinates open under the message.
std::string zip_failure(std::string_view cause) {
    return "ZIP lookup failed: " + std::string(cause) + ". Enter the place's coordinates and time zone below.";
}

}  // namespace

std::string computer_zone_name() {
    return data::Zone::system_local().name();
}

// Remembers the last name asked for, so repeated frames with an unchanged zone do one lookup. A
// failed lookup is remembered too. The name is copied because the view may not live as long as the
// cache.
std::optional<data::Zone> ZoneByName::operator()(std::string_view name) {
    if (!last_ || last_->first != name) last_.emplace(std::string(name), lookup_(name));
    return last_->second;
}

// Builds the label and value pairs that describe the place. Each path gives three rows: when the
// zone is unknown or the sun times fail, the last row carries the reason instead of the times.
std::vector<std::pair<std::string, std::string>> place_summary(const config::AppConfig& config,
                                                               const std::string& computer_zone,
                                                               std::chrono::sys_days today,
                                                               const ZoneLookup& zone_named) {
    const config::LocationConfig& location = config.location;
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("Coordinates", fmt::format("{:.4f}, {:.4f}", location.latitude, location.longitude));
    rows.emplace_back("Time zone", config.timezone ? *config.timezone : "this computer's: " + computer_zone);
    // Without a zone in the document the computer's own is used, as the row above says.
    const auto zone = zone_named(config.timezone.value_or(computer_zone));
    if (!zone) {
        rows.emplace_back("Sun today", "unknown: the time zone is not known");
        return rows;
    }
    // Noon UTC is turned into local time before the date is taken. At UTC-5 it is 07:00 on the
    // same date, whereas midnight UTC would be 19:00 on the day before. At UTC+13 it is 01:00 on
    // the next date.
    const date::year_month_day local_today{
        date::floor<date::days>(zone->to_local(data::Moment{today + std::chrono::hours(12)}))};
    const auto sun = data::sun_times(location, local_today, *zone);
    if (!sun) {
        rows.emplace_back("Sun today", sun.error());
        return rows;
    }
    // Drops the date and leaves the time since local midnight, which is what the formatter prints.
    const auto of_day = [](date::local_seconds at) { return at - date::floor<date::days>(at); };
    rows.emplace_back("Sun today", "sunrise " + data::time_text_hm_ampm(of_day(sun->sunrise.local())) + ", sunset " +
                                       data::time_text_hm_ampm(of_day(sun->sunset.local())));
    return rows;
}

// Gives nothing when the file cannot be opened or reading breaks off; an empty file gives an empty
// string, so the two can be told apart. Binary mode keeps line endings as they are on disk.
std::optional<std::string> configuration_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

// Blank text means no zone of the document's own, so the computer's applies. Spaces around a name
// are dropped; the name itself is not checked here.
std::optional<std::string> timezone_from_text(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

ConfigUi ConfigUi::create(const config::AppConfig& running, std::filesystem::path path) {
    ConfigUi ui;
    ui.working_config = running;
    ui.baseline_toml = compact_toml(running);
    ui.timezone_text = running.timezone.value_or("");
    ui.config_path = std::move(path);
    ui.computer_zone = computer_zone_name();
    // The window opens by itself only while setup is unfinished.
    ui.open = ui.show_onboarding = !running.onboarding_completed;
    // Read only for a window that starts open; otherwise `toggle` reads the file when it opens.
    if (ui.open) ui.file_at_open = configuration_file_bytes(ui.config_path);
    ui.note_change();
    return ui;
}

// Opens or closes the window. Messages, waiting jobs and pasted text are dropped in both
// directions, so nothing from an earlier session shows up in the next.
void ConfigUi::toggle(const config::AppConfig& running) {
    open = !open;
    error_text.reset();
    testing_status.reset();
    zip_status.reset();
    qr_import_status.reset();
    backup_status.reset();
    path_refusal.reset();
    pairing_status.reset();
    zip_lookup_pending = false;
    open_coordinates = false;
    name_at_zip_request.reset();
    qr_import_method.reset();
    qr_imports_waiting.clear();
    // Dropping a receiver abandons its job: the worker runs on and its answer is lost.
    zip_lookup_rx.reset();
    qr_import_rx.reset();
    pairing_rx.reset();
    credential_address.reset();
    reload_rx.reset();
    paste_rx.reset();
    paste_text.clear();
    paste_shown.clear();
    paste_to_confirm.reset();
    file_changed_under_window = false;
    note_change();
    // Closing ends here and leaves the working copy as it was. The next opening replaces it with
    // `running`, which is when unsaved edits are lost.
    if (!open) return;
    computer_zone = computer_zone_name();
    file_at_open = configuration_file_bytes(config_path);
    // A board that has finished its setup always opens in the Owner Center, however it was left.
    show_onboarding = !running.onboarding_completed;
    onboarding_from_home = false;
    working_config = running;
    // Taken from the same document as `working_config`, so a freshly opened window has no changes.
    baseline_toml = compact_toml(running);
    owner_page = OwnerPage::home;
    timezone_text = running.timezone.value_or("");
}

// The working copy with the typed time zone put in. `working_config.timezone` alone may be out of
// date while the owner types, so checks and comparisons use this copy.
config::AppConfig ConfigUi::effective_config() const {
    config::AppConfig effective = working_config;
    effective.timezone = timezone_from_text(timezone_text);
    return effective;
}

// Adds to the document's own problems the one that depends on this computer's zone, which the
// document alone cannot know.
std::vector<config::ValidationProblem> ConfigUi::problems_of(const config::AppConfig& document) const {
    std::vector<config::ValidationProblem> problems = document.validation_problems(today());
    if (auto zone = document.computer_zone_problem(computer_zone, today())) problems.push_back(std::move(*zone));
    return problems;
}

std::vector<std::string> ConfigUi::issues() const {
    std::vector<std::string> messages;
    for (config::ValidationProblem& problem : problems_of(effective_config()))
        messages.push_back(std::move(problem.message));
    return messages;
}

// Compares text with text, so a value changed and then changed back counts as unchanged.
bool ConfigUi::dirty() const {
    return compact_toml(effective_config()) != baseline_toml;
}

// Puts a replaced board token into the working copy and the baseline, so the rotation itself does
// not count as an edit by the owner.
void ConfigUi::take_rotated_credential(const std::string& old_token, const std::string& new_token) {
    std::string& working = working_config.remote_management.board_token;
    // Replaced only while it still holds the old token. With old "A" and new "B", a working "A"
    // becomes "B", but a "C" from a later pairing is kept and still counts as a change.
    if (working == old_token) working = new_token;
    if (auto baseline = config::document_from_toml_text(baseline_toml)) {
        baseline->remote_management.board_token = new_token;
        baseline_toml = compact_toml(*baseline);
    }
    note_change();
}

// Sets `open` directly instead of calling `toggle`, which would clear the message and load the
// running configuration over the unsaved edits.
void ConfigUi::save_failed(std::string_view cause) {
    open = true;
    // The file too: the owner, or whoever they call, must know where the board could not write.
    error_text = std::string(show_onboarding ? "Failed to save setup: " : "Failed to save: ") + config_path.string() +
                 ": " + std::string(cause);
}

void ConfigUi::note_file_written() {
    // Once the file is marked as changed under the window, the earlier bytes are kept and this
    // write does not replace them.
    if (!file_changed_under_window) file_at_open = configuration_file_bytes(config_path);
}

// Marks the cached state as outdated for both ends of the frame and asks for the pictures to be
// compared again. Code that alters the working copy or the baseline outside the drawing calls
// this.
void ConfigUi::note_change() {
    state_ready = false;
    state_refresh_due = true;
    pictures_due = true;
}

namespace {

using Pictures = std::array<std::optional<std::string>, config::payment_methods.size()>;

// Takes the imported pictures out of `config`, leaving stand-ins that validate alike (validation
// asks only whether a picture is there).
Pictures take_pictures(config::AppConfig& config) {
    Pictures taken;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        std::optional<std::string>& data = (config.payments.*(config::payment_methods[i].account)).qr_image_data;
        // Position i belongs to `payment_methods[i]`; `put_back_pictures` relies on the same
        // order.
        taken[i] = std::exchange(data, std::nullopt);
        // An absent picture stays absent, a blank one becomes an empty string and other data
        // becomes "data:". The short text keeps large images out of copying and TOML.
        if (taken[i]) data = is_blank(*taken[i]) ? std::string() : std::string("data:");
    }
    return taken;
}

void put_back_pictures(config::AppConfig& config, Pictures& pictures) {
    for (std::size_t i = 0; i < pictures.size(); ++i)
        (config.payments.*(config::payment_methods[i].account)).qr_image_data = std::move(pictures[i]);
}

// The effective configuration with its pictures' stand-ins; the working copy keeps its own.
config::AppConfig effective_without_pictures(ConfigUi& ui) {
    // Borrows the pictures from the live working copy instead of copying the whole document with
    // them. The destructor returns them even if making the copy throws.
    struct Aside {
        config::AppConfig& config;
        Pictures pictures;
        ~Aside() { put_back_pictures(config, pictures); }
    } aside{ui.working_config, take_pictures(ui.working_config)};
    return ui.effective_config();
}

// Keeps the baseline in two parts, its pictures and its text without them, and notes whether the
// working copy's pictures differ. The costly comparison then runs only when `pictures_due` asks
// for it.
void look_at_pictures(ConfigUi& ui) {
    ConfigUi::PicturesApart& apart = ui.pictures_apart;
    // The baseline is parsed again only when its text has changed.
    if (apart.baseline_toml != ui.baseline_toml) {
        apart.baseline_toml = ui.baseline_toml;
        apart.baseline_without_pictures.reset();
        apart.baseline_pictures = {};
        // An empty opening document is one that could not be written out: every copy differs.
        auto baseline = ui.baseline_toml.empty() ? Result<config::AppConfig>(fail("no opening document"))
                                                 : config::document_from_toml_text(ui.baseline_toml);
        if (baseline) {
            apart.baseline_pictures = take_pictures(*baseline);
            apart.baseline_without_pictures = compact_toml(*baseline);
        }
    }
    // Starts from false on each look, so putting the original picture back clears the difference.
    apart.pictures_differ = false;
    for (std::size_t i = 0; i < apart.baseline_pictures.size(); ++i)
        if ((ui.working_config.payments.*(config::payment_methods[i].account)).qr_image_data !=
            apart.baseline_pictures[i])
            apart.pictures_differ = true;
}

// Works out the place rows, the problems and the changed mark from one effective copy, so that
// they agree with each other.
SettingsState computed_state(ConfigUi& ui) {
    // Comes first because the changed mark below reads what this leaves in `pictures_apart`.
    if (std::exchange(ui.pictures_due, false)) look_at_pictures(ui);
    const config::AppConfig effective = effective_without_pictures(ui);
    SettingsState state;
    state.place =
        place_summary(effective, ui.computer_zone, today(), [&](std::string_view name) { return ui.place_zone(name); });
    for (config::ValidationProblem& problem : ui.problems_of(effective)) {
        // A problem without a key has no field to outline and gives only a message, so `flagged`
        // can be shorter than `issues`.
        if (!problem.key.empty()) state.flagged.push_back(problem.key);
        state.issues.push_back(std::move(problem.message));
    }
    const ConfigUi::PicturesApart& apart = ui.pictures_apart;
    state.dirty = !apart.baseline_without_pictures || apart.pictures_differ ||
                  compact_toml(effective) != *apart.baseline_without_pictures;
    return state;
}

}  // namespace

// Gives drawing a state to read. Frames without a change reuse the last one, so an idle window
// does not validate or write out the document again.
void ConfigUi::begin_state_frame() {
    if (state_ready) return;
    shown_state = computed_state(*this);
    ++state_computations;
    state_ready = true;
}

// Called after drawing, with whether a value was edited or a button pressed in that frame. The new
// state is what the next frame shows.
void ConfigUi::end_state_frame(bool value_edited, bool button_pressed) {
    // A press may do anything, to the pictures and the opening document too.
    if (button_pressed) pictures_due = true;
    // Drawing may settle stored values (a number pulled into its field's range), so the state
    // of a changed copy is taken once more after the frame that drew it.
    if (!value_edited && !button_pressed && !state_refresh_due) return;
    shown_state = computed_state(*this);
    ++state_computations;
    state_ready = true;
    state_refresh_due = false;
}

// Takes whatever answers have arrived, without blocking, and returns true while a picture import,
// reload, paste or pairing is still running. A waiting ZIP lookup is not part of that result.
bool ConfigUi::collect_job_answers() {
    bool outstanding = false;

    if (qr_import_rx) {
        auto got = qr_import_rx->try_recv();
        if (got.status == RecvStatus::empty) {
            outstanding = true;
        } else {
            note_change();  // every answer may change the working copy
            if (got.status == RecvStatus::disconnected) {
                qr_import_status = "QR image import was interrupted.";
            } else if (!got.value->has_value()) {
                qr_import_status = got.value->error();
            } else if (qr_import_method) {
                config::payment_account(working_config.payments, *qr_import_method).qr_image_data =
                    std::move(**got.value);
                qr_import_status = "QR image imported. Select Save changes to apply it.";
            }
            // The finished import is cleared before the next begins; done afterwards, this would
            // wipe the receiver of the new one.
            qr_import_method.reset();
            qr_import_rx.reset();
            if (!qr_imports_waiting.empty()) {
                // Moved into locals first, because `pop_front` destroys the entry.
                auto [method, name] = std::move(qr_imports_waiting.front());
                qr_imports_waiting.pop_front();
                begin_qr_import(method, name);
                outstanding = true;
            }
        }
    }

    // Last frame's drawing said whether the owner is typing the name or the ZIP.
    const bool typing_location = std::exchange(location_fields_editing, false);
    // While the owner types, the answer stays in its receiver and is taken on the first frame
    // without typing. The flag was cleared just above, so drawing must raise it again each frame.
    if (zip_lookup_rx && !typing_location) {
        auto got = zip_lookup_rx->try_recv();
        if (got.status != RecvStatus::empty) {
            note_change();
            zip_lookup_pending = false;
            zip_lookup_rx.reset();
            // The name as it stood when the lookup was asked for, taken out so that it cannot
            // serve a later one.
            const std::optional<std::string> name_asked = std::exchange(name_at_zip_request, std::nullopt);
            open_coordinates = true;  // unless the lookup succeeds
            if (got.status == RecvStatus::disconnected) {
                zip_status = zip_failure("disconnected");
            } else if (!got.value->has_value()) {
                zip_status = zip_failure(got.value->error());
            } else if (const ZipLookupResult& found = **got.value;
                       !(config::bounds_of(&config::LocationConfig::latitude).holds(found.latitude) &&
                         config::bounds_of(&config::LocationConfig::longitude).holds(found.longitude))) {
                // Also false for NaN: such an answer would only block the save.
                zip_status = zip_failure("the answer has no usable coordinates");
            } else {
                open_coordinates = false;
                config::LocationConfig& location = working_config.location;
                location.zip_code = found.zip;
                // A name changed since the request is kept. Asked with "Main" and still "Main", it
                // becomes the found label; changed to "Annex" meanwhile, it stays "Annex". The
                // other fields are replaced either way.
                if (!name_asked || location.name == *name_asked) location.name = found.label;
                location.latitude = found.latitude;
                location.longitude = found.longitude;
                zip_status = "Updated location from ZIP " + found.zip;
            }
        }
    }

    if (reload_rx) {
        auto got = reload_rx->try_recv();
        if (got.status == RecvStatus::empty) {
            outstanding = true;
        } else {
            // The receiver is emptied before the answer is handed on; `got` owns the result by
            // then.
            reload_rx.reset();
            take_reloaded_file(*this, got.status == RecvStatus::ready
                                          ? std::move(*got.value)
                                          : Result<ReloadedFile>(fail("the read was interrupted")));
        }
    }

    if (paste_rx) {
        auto got = paste_rx->try_recv();
        if (got.status == RecvStatus::empty) {
            outstanding = true;
        } else {
            paste_rx.reset();
            // Two things must hold: the job finished, and it brought text. A read that broke off
            // and a clipboard without usable text get the same message.
            if (got.status == RecvStatus::ready && *got.value) {
                take_pasted_setup(*this, std::move(**got.value));
            } else {
                backup_status = std::string(kClipboardUnread);
            }
        }
    }

    if (pairing_rx) {
        auto got = pairing_rx->try_recv();
        if (got.status == RecvStatus::empty) {
            outstanding = true;
        } else {
            // Called for failures too, so the state is worked out again whatever the answer was.
            note_change();
            pairing_rx.reset();
            if (got.status == RecvStatus::disconnected) {
                pairing_status = "Pairing request was interrupted.";
            } else if (!got.value->has_value()) {
                pairing_status = "Pairing failed: " + got.value->error();
            } else {
                const remote::PairingResult& paired = **got.value;
                config::RemoteManagementConfig& remote = working_config.remote_management;
                // Id, token and revision are replaced together, so a revision counted under an
                // earlier pairing is not carried into the new one.
                remote.enabled = true;
                remote.board_id = paired.board_id;
                remote.board_token = paired.board_token;
                remote.applied_revision = 0;
                // Records the address this token was obtained from, next to the token itself.
                credential_address = pairing_address;
                // The pairing has so far reached only the working copy, hence the request to
                // select Save & Apply. Trailing slashes are removed so that the joined address has
                // a single one before "companion".
                pairing_status = "PAIRING CODE: " + paired.pairing_code + "\nOpen " +
                                 std::string(without_trailing_slashes(remote.service_url)) +
                                 "/companion/ on the owner's phone. Select Save & Apply on this display after the "
                                 "owner pairs. This code expires at " +
                                 paired.expires_at + ".";
            }
        }
    }
    return outstanding;
}

}  // namespace korvane::app
