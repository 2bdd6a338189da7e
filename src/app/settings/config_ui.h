#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/zip_lookup.h"
#include "config/app_config.h"
#include "config/defaults.h"
#include "config/payments.h"
#include "core/channel.h"
#include "core/result.h"
#include "data/zone.h"
#include "remote/pairing.h"

// The owner settings window's state between frames. Only the user-interface thread touches it.
namespace korvane::app {

// The Owner Center pages in tab order.
enum class OwnerPage : std::uint8_t {
    home,
    tefillos,
    shiurim,
    weekly_content,
    donations,
    appearance,
    location,
    remote,
    advanced
};

struct OwnerPageInfo {
    OwnerPage page;
    std::string_view tab_label;
};
inline constexpr std::array<OwnerPageInfo, 9> owner_pages{{
    {OwnerPage::home, "Home"},
    {OwnerPage::tefillos, "Tefillos"},
    {OwnerPage::shiurim, "Shiurim"},
    {OwnerPage::weekly_content, "Weekly content"},
    {OwnerPage::donations, "Donations"},
    {OwnerPage::appearance, "Appearance"},
    {OwnerPage::location, "Location"},
    {OwnerPage::remote, "Remote"},
    {OwnerPage::advanced, "Advanced"},
}};

// The guided setup's steps, by `onboarding_step`.
inline constexpr std::array<std::string_view, 5> onboarding_step_labels{"Welcome", "Location", "Appearance", "Tefillos",
                                                                        "Finish"};

// What the shell lends the Owner Center for one frame: the test clock, edited in place by the
// Advanced page's Testing section, and the latest Shema time of the displayed day.
struct TestClockAccess {
    std::int32_t* day_offset = nullptr;
    std::string* time_text = nullptr;
    std::optional<std::chrono::nanoseconds>* time_override = nullptr;  // time of day
    std::optional<std::chrono::seconds> latest_shema;
};

// A chosen file that could not be stored: the row it was chosen for and the message naming it.
struct PathRefusal {
    std::string row;
    std::string message;
};

// What the windows show of the working copy: its issues, the fields they name and whether it
// differs from the opening document.
struct SettingsState {
    std::vector<std::string> issues;
    std::vector<std::string> flagged;                        // configuration keys of the fields the issues name
    std::vector<std::pair<std::string, std::string>> place;  // where and in which zone times are computed
    bool dirty = false;
};

// The zone the board runs in when the document names none.
std::string computer_zone_name();
// The coordinates, the zone the board will use (named, or the computer's) and that day's sunrise
// and sunset there, as the review and the Location page show them: label and value.
// `zone_named` finds a zone by its name (reading its file).
using ZoneLookup = std::function<std::optional<data::Zone>(std::string_view name)>;
std::vector<std::pair<std::string, std::string>> place_summary(const config::AppConfig& config,
                                                               const std::string& computer_zone,
                                                               std::chrono::sys_days today,
                                                               const ZoneLookup& zone_named = data::Zone::named);

// The zone of the last name asked for, kept: the window's state is taken again on each edit, and
// each lookup reads the zone's file.
class ZoneByName {
public:
    explicit ZoneByName(ZoneLookup lookup = data::Zone::named) : lookup_(std::move(lookup)) {}
    std::optional<data::Zone> operator()(std::string_view name);

private:
    ZoneLookup lookup_;
    std::optional<std::pair<std::string, std::optional<data::Zone>>> last_;
};

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> configuration_file_bytes(const std::filesystem::path& path);

struct ConfigUi {
    config::AppConfig working_config;
    std::string baseline_toml;  // empty when the opening configuration cannot be written as TOML
    std::string timezone_text;
    // The computer's zone when the window opened, the board's zone while `timezone` is blank
    // (none: not checked).
    std::string computer_zone;
    ZoneByName place_zone;  // for the place summary
    std::filesystem::path config_path;
    std::optional<std::string> error_text;
    std::optional<std::string> testing_status;
    std::optional<std::string> zip_status;
    std::optional<OneshotReceiver<Result<ZipLookupResult>>> zip_lookup_rx;
    std::optional<std::string> qr_import_status;
    std::optional<OneshotReceiver<Result<std::string>>> qr_import_rx;  // a data URI
    std::string paste_text;
    // What the paste box shows of `paste_text`: the beginning of a large backup only, as a text
    // box of megabytes would be laid out again in every frame.
    std::string paste_shown;
    // A paste read and checked: the text, and the document it gives with this board's identity
    // kept, or why it gives none.
    struct PasteReading {
        std::string text;
        std::optional<config::AppConfig> document;
        std::string refusal;
        std::size_t keys_set = 0;
        bool whole = false;
    };
    // A large paste, or one read from the clipboard by our own reader, is read and checked on a
    // worker; the window takes it when it collects its jobs' answers.
    std::optional<OneshotReceiver<Result<PasteReading>>> paste_rx;
    void wait_for_paste() const {
        if (paste_rx) paste_rx->wait();
    }
    // A paste that is not a whole backup, loaded only at the owner's explicit word.
    std::optional<config::AppConfig> paste_to_confirm;
    std::optional<std::string> backup_status;
    std::optional<PathRefusal> path_refusal;
    // The configuration file's bytes when the window opened or last took it in (nothing when it
    // could not be read), and whether SAVE & APPLY found it changed since.
    std::optional<std::string> file_at_open;
    bool file_changed_under_window = false;
    // How RELOAD FROM FILE reads the file; tests hold a read open with it.
    std::function<std::optional<std::string>(const std::filesystem::path&)> read_file = configuration_file_bytes;
    // RELOAD FROM FILE's read and parse, on a worker: a large file takes a good part of a second.
    struct ReloadedFile {
        std::string bytes;
        config::AppConfig document;
    };
    std::optional<OneshotReceiver<Result<ReloadedFile>>> reload_rx;
    // Waits for the read under way; the next frame takes its answer.
    void wait_for_reload() const {
        if (reload_rx) reload_rx->wait();
    }
    std::optional<OneshotReceiver<Result<remote::PairingResult>>> pairing_rx;
    // The service address of the pairing under way, and the one that the working copy's board id
    // and credential came from (none: the saved file's own).
    std::string pairing_address;
    std::optional<std::string> credential_address;
    std::optional<std::string> pairing_status;
    // The Remote page's note of a failing poll; the shell sets it while the window is open.
    std::optional<std::string> poll_failure;
    bool open = false;
    bool show_onboarding = false;
    bool zip_lookup_pending = false;
    // The place name when the lookup was asked for: a name typed since is the owner's and stays.
    std::optional<std::string> name_at_zip_request;
    // A lookup failed: the section with the coordinates and the zone opens in the next frame.
    bool open_coordinates = false;
    // The ZIP service's base address; tests point it at a fake.
    std::string zip_lookup_base = std::string(config::zip_lookup_origin);
    bool onboarding_from_home = false;
    // Set while the location's name or ZIP field is being typed into; a lookup answer waits.
    bool location_fields_editing = false;  // the guided setup was opened from the Home page
    std::uint8_t onboarding_step = 0;      // 0 to 4
    std::optional<config::PaymentMethod> qr_import_method;
    // Imports asked for while a dialog is open, each with the name of its status line.
    std::deque<std::pair<config::PaymentMethod, std::string>> qr_imports_waiting;
    OwnerPage owner_page = OwnerPage::home;
    platform::HttpOptions http;     // the transport of the window's requests to the owner service
    bool state_ready = false;       // `shown_state` was computed since the last change noted
    bool state_refresh_due = true;  // and is to be computed again after the next frame
    bool pictures_due = true;       // the pictures or the opening document may have changed since

    // A state for the running configuration; opens at once in the guided setup on a board that
    // has not finished it.
    static ConfigUi create(const config::AppConfig& running, std::filesystem::path config_path);
    // Opens from the running configuration, or closes.
    void toggle(const config::AppConfig& running);

    // Derived from the state alone, at each call.
    config::AppConfig effective_config() const;
    std::vector<std::string> issues() const;
    // Validation's problems of a document, and its coordinates against the computer's zone when
    // it names none: what the window refuses to save.
    std::vector<config::ValidationProblem> problems_of(const config::AppConfig& document) const;
    bool dirty() const;

    // The same, kept between frames and recomputed only after a change: `begin_state_frame`
    // before a window draws (when something outside the widgets changed the working copy or the
    // opening document), `end_state_frame` after it, told whether a widget edited a value in the
    // frame and whether a button was pressed. Copying, validating and writing out a large
    // imported picture would take a good part of a frame, so the pictures stand aside: they are
    // compared with the opening document's only after a change noted or a press, the only ways
    // that a picture or the opening document changes.
    SettingsState shown_state;
    std::uint64_t state_computations = 0;  // how often it was recomputed
    void note_change();
    void begin_state_frame();
    void end_state_frame(bool value_edited, bool button_pressed);

    // What the state keeps of the opening document: the text it was taken from, the document
    // written out with its pictures standing aside (nothing when it cannot be read), its pictures,
    // and whether the working copy's pictures differ from them.
    struct PicturesApart {
        std::string baseline_toml;
        std::optional<std::string> baseline_without_pictures;
        std::array<std::optional<std::string>, config::payment_methods.size()> baseline_pictures;
        bool pictures_differ = false;
    };
    PicturesApart pictures_apart;

    // A credential rotation finished while the window is open: the working copy and the opening
    // document take the new credential, unless the owner has removed the connection meanwhile.
    void take_rotated_credential(const std::string& old_token, const std::string& new_token);
    // The board itself wrote the file with what the window already holds (a rotated credential):
    // that is no change made under the window.
    void note_file_written();
    // The file holds a change the board has not loaded: any file there counts as changed under
    // the window.
    void note_file_not_loaded() { file_at_open.reset(); }

    // Takes the answers of the background jobs, in the order QR import, ZIP lookup, file reload,
    // pairing. True when an answer is still outstanding that needs a repaint soon (QR import,
    // file reload or pairing).
    bool collect_job_answers();

    // The board could not write the document a save of this window left in `pending`: the window
    // opens again as the save left it, with the cause.
    void save_failed(std::string_view cause);

    // The two windows, drawn each frame while open; a save leaves its configuration in `pending`,
    // for the board to write.
    void show_owner_center(std::optional<config::AppConfig>& pending, const TestClockAccess& clock);
    void show_onboarding_window(std::optional<config::AppConfig>& pending);

    // Owner Center pages, each drawn into the current window.
    void show_owner_home();
    void show_owner_schedule();
    void show_owner_shiurim();
    void show_owner_weekly_content();
    void show_owner_donations();
    void show_owner_appearance();
    void show_owner_location();
    void show_owner_remote();
    void show_owner_advanced(const TestClockAccess& clock);

    // The Advanced page's section bodies.
    void show_advanced_backup();
    void show_advanced_testing(const TestClockAccess& clock);
    void show_advanced_location();
    void show_advanced_zip_row();
    void show_advanced_zmanim();
    void show_advanced_tefillos();
    void show_advanced_classes();
    void show_advanced_ui();
    void show_advanced_alerts();
    void show_advanced_experimental();
    void show_advanced_content();
    void show_advanced_overrides();
    void show_advanced_datasets();
    void show_advanced_weather();
    void show_advanced_branding();
    void show_advanced_other();

    // Starts the import of an official QR picture for `method` (a file dialog, then a worker); while
    // another import's dialog is open, it starts once that one has its answer.
    void begin_qr_import(config::PaymentMethod method, std::string_view name);
};

}  // namespace korvane::app
