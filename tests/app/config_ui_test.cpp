/*
 * Drives the settings window's state object directly, without the rest of the board. Most tests
 * take a window from opened(), change its fields as an edit would, call one action or
 * collect_job_answers(), and compare the working copy, the status texts and what is handed over
 * for saving. Background jobs are played by oneshot channels whose sending end the test holds. The
 * drawing tests run real ImGui frames through a headless context, and HeadlessOwnerCenter finds
 * and clicks items there. ImGui's context, the widget observer and TZ are shared by the whole
 * process, so each has to be set up and given back within its test.
 */
#include "app/settings/config_ui.h"
#include "app/computer_zone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/board_save.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "config/document_forms.h"
#include "core/file.h"
#include "ui/headless.h"
#include "ui/toolkit/imgui_compat.h"

using namespace std::chrono_literals;

namespace korvane::app {
namespace {

// Returns an equal document at each call, so tests compare a window with a fresh running_config()
// instead of keeping the one they opened it with. A field set here is part of what those
// comparisons expect.
config::AppConfig running_config() {
    config::AppConfig config;
    config.onboarding_completed = true;
    config.location.name = "Crown Heights";
    config.timezone = "America/New_York";
    config.weather.enabled = false;
    return config;
}

// An open window on the running configuration.
// On a computer in New York, the zone of the default place.
ConfigUi opened(const config::AppConfig& running = running_config()) {
    // The guard ends with this function, so create and toggle run under New York's zone and TZ is
    // back to its old value before the caller uses the window.
    const testing::ComputerZone new_york("America/New_York");
    ConfigUi ui = ConfigUi::create(running, "/nonexistent/config.toml");
    // toggle opens a closed window and closes an open one. create leaves this one closed because
    // running_config() has onboarding_completed set; a document without it is already open after
    // create.
    ui.toggle(running);
    return ui;
}

// A folder that lives as long as the object. The name holds just the process id, so test processes
// running side by side stay apart, but two objects alive in one process would share a folder and
// the second would empty it under the first.
class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("korvane-settings-" + std::to_string(::getpid()))) {
        // An earlier process with the same id may have left files here. They would break the check
        // that a refused save leaves no config.toml behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One flag decides both whether the window is open and whether it shows the guided setup. With
// false both are true, with true both are false, and in neither case does the new window count as
// edited.
TEST(ConfigUiState, OpensAtOnceInTheGuidedSetupOnlyBeforeItIsFinished) {
    for (const bool completed : {false, true}) {
        config::AppConfig config = running_config();
        config.onboarding_completed = completed;
        const ConfigUi ui = ConfigUi::create(config, "/x/config.toml");
        EXPECT_EQ(ui.open, !completed);
        EXPECT_EQ(ui.show_onboarding, !completed);
        EXPECT_EQ(ui.working_config, config);
        EXPECT_EQ(ui.timezone_text, "America/New_York");
        EXPECT_FALSE(ui.dirty());
    }
}

// Fills fields of many kinds with leftovers, then reopens. The guided setup's step is the one
// value here that has to survive, since the owner may put the setup off and come back to it.
TEST(ConfigUiState, ReopeningByToggleStartsAfreshFromTheRunningConfiguration) {
    const config::AppConfig running = running_config();
    ConfigUi ui = opened(running);
    ui.working_config.location.name = "Edited";
    ui.timezone_text = "Europe/London";
    ui.owner_page = OwnerPage::advanced;
    ui.backup_status = ui.testing_status = ui.zip_status = ui.pairing_status = ui.qr_import_status = "status";
    ui.error_text = "error";
    ui.paste_text = "pasted";
    ui.zip_lookup_pending = true;
    ui.qr_import_method = config::PaymentMethod::venmo;
    auto [sender, receiver] = oneshot_channel<Result<ZipLookupResult>>();
    ui.zip_lookup_rx = std::move(receiver);
    ui.onboarding_step = 2;

    // Closing here is a plain write to the flag and clears nothing, so the leftovers are still
    // there when toggle opens the window again. The clearing therefore belongs to opening,
    // whichever way the window was closed.
    ui.open = false;  // Escape
    ui.toggle(running);
    EXPECT_TRUE(ui.open);
    EXPECT_EQ(ui.working_config, running);
    EXPECT_EQ(ui.timezone_text, "America/New_York");
    EXPECT_EQ(ui.owner_page, OwnerPage::home);
    // These optionals are tested for holding a value, so a status left as an empty string would
    // fail as well.
    EXPECT_FALSE(ui.backup_status || ui.testing_status || ui.zip_status || ui.pairing_status || ui.qr_import_status ||
                 ui.error_text || ui.zip_lookup_rx || ui.qr_import_method || ui.zip_lookup_pending);
    EXPECT_TRUE(ui.paste_text.empty());
    EXPECT_EQ(ui.onboarding_step, 2) << "a put-off guided setup returns at its step";
    ui.toggle(running);
    EXPECT_FALSE(ui.open);
}

// The shown state compares the running document with an effective copy, which is the working copy
// with the zone text trimmed and put in. Comparing the working copy alone would miss a typed zone.
TEST(ConfigUiState, SaveStateFollowsTheEffectiveConfiguration) {
    struct Case {
        const char* what;
        std::optional<std::string> running_zone;
        std::function<void(ConfigUi&)> edit;
        std::string state;
    };
    // The two stored-zone rows are UNSAVED without an edit because cleaning already changes them:
    // " America/New_York" loses its blank, and "" becomes no zone at all. In the last row the
    // typed zone differs too, yet the issue count is shown in place of UNSAVED.
    const std::vector<Case> cases = {
        {"unchanged", "America/New_York", [](ConfigUi&) {}, "SAVED"},
        {"one character typed", "America/New_York", [](ConfigUi& ui) { ui.working_config.location.name += "x"; },
         "UNSAVED"},
        {"typed and deleted", "America/New_York",
         [](ConfigUi& ui) {
             // State comes from comparing contents and not from noting that something was typed,
             // so adding a letter and taking it away ends at SAVED.
             ui.working_config.location.name += "x";
             ui.working_config.location.name.pop_back();
         },
         "SAVED"},
        {"blank zone text is no zone", std::nullopt, [](ConfigUi& ui) { ui.timezone_text = "   "; }, "SAVED"},
        {"zone text trimmed", "America/New_York", [](ConfigUi& ui) { ui.timezone_text = " America/New_York "; },
         "SAVED"},
        {"stored zone with blanks", " America/New_York", [](ConfigUi&) {}, "UNSAVED"},
        {"stored empty zone", "", [](ConfigUi&) {}, "UNSAVED"},
        {"unknown zone typed", "America/New_York", [](ConfigUi& ui) { ui.timezone_text = "Mars/Olympus"; },
         "1 issue(s)"},
    };
    for (const auto& c : cases) {
        config::AppConfig running = running_config();
        // Set before the window is opened, so the odd zone is part of the document it compares
        // against and not an edit.
        running.timezone = c.running_zone;
        ConfigUi ui = opened(running);
        c.edit(ui);
        EXPECT_EQ(save_state(ui.issues().size(), ui.dirty()).text, c.state) << c.what;
    }
    ConfigUi unknown = opened();
    unknown.timezone_text = "Mars/Olympus";
    EXPECT_EQ(unknown.working_config.timezone, "America/New_York") << "only the effective copy has the typed zone";
}

// A broken document must still open, or the owner could not mend it here. The window reports the
// same list, in the same order, as the document's own validation.
TEST(ConfigUiState, AnInvalidRunningConfigurationOpensWithItsIssues) {
    config::AppConfig running = running_config();
    running.location.latitude = 91;
    running.location.longitude = 200;
    const ConfigUi ui = opened(running);
    EXPECT_TRUE(ui.open);
    EXPECT_EQ(ui.issues(), running.validation_errors());
    // The count comes first even when nothing was edited: 2 issues with dirty false still give the
    // issue text, not SAVED.
    EXPECT_EQ(save_state(2, false).text, "2 issue(s)");
}

TEST(OwnerCenterActions, SaveAndApplyWritesTheCleanedDocumentAndHandsItOver) {
    TempDir dir;
    ConfigUi ui = ConfigUi::create(running_config(), dir.path() / "config.toml");
    ui.toggle(running_config());
    ui.working_config.ticker_text = "New notice";
    // The place moves with its zone: London's zone with New York's coordinates is refused.
    ui.working_config.location.latitude = 51.5074;
    ui.working_config.location.longitude = -0.1278;
    // The blanks around the name show that the cleaned copy is what gets saved: both pending and
    // the file must hold the bare zone name.
    ui.timezone_text = "  Europe/London ";
    ui.error_text = "old";
    std::optional<config::AppConfig> pending;
    // The two calls belong together in this order and share pending, which starts empty. The
    // checks below hold for their joint result: a handed-over document, a closed window and a file
    // on disk.
    save_and_apply(ui, pending);
    write_as_the_board_does(ui, pending);

    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->ticker_text, "New notice");
    EXPECT_EQ(pending->timezone, "Europe/London");
    EXPECT_FALSE(ui.open);
    EXPECT_FALSE(ui.error_text);
    auto loaded = config::AppConfig::load_or_default(dir.path() / "config.toml");
    ASSERT_TRUE(loaded) << loaded.error();
    // Reading the file back through the normal loader shows that the disk and the running board
    // get the same document, so a restart changes nothing.
    EXPECT_EQ(*loaded, *pending);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "config.toml").c_str(), &st), 0);
    // st_mode also carries the file type, which the mask removes. 0600 leaves reading and writing
    // to the file's owner alone; the document has a field for the board's token.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both ways of failing must end alike: nothing handed over, the window still open, an error to
// read, and the owner's edits still there for another try.
TEST(OwnerCenterActions, ASaveThatCannotHappenKeepsTheWindowAndTheWorkingCopy) {
    TempDir dir;
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::function<void(ConfigUi&)> edit;
        std::string error_start;
    };
    // The first row is a valid document whose parent folder does not exist, so the write itself
    // fails. The second has a good path and a bad zone, so it is refused for its content.
    const std::vector<Case> cases = {
        {"unwritable folder", dir.path() / "missing" / "config.toml",
         [](ConfigUi& ui) { ui.working_config.ticker_text = "x"; }, "Failed to save: "},
        {"unknown zone", dir.path() / "config.toml", [](ConfigUi& ui) { ui.timezone_text = "Mars/Olympus"; },
         "Invalid timezone: "},
    };
    for (const auto& c : cases) {
        ConfigUi ui = ConfigUi::create(running_config(), c.path);
        ui.toggle(running_config());
        c.edit(ui);
        // Taken after the edit, so the check on ticker_text asks that the unsaved edit survives
        // the failed save.
        const config::AppConfig before = ui.working_config;
        std::optional<config::AppConfig> pending;
        save_and_apply(ui, pending);
        write_as_the_board_does(ui, pending);
        EXPECT_FALSE(pending) << c.what;
        EXPECT_TRUE(ui.open) << c.what;
        // ASSERT and not EXPECT, because the next line reads through the optional.
        ASSERT_TRUE(ui.error_text) << c.what;
        EXPECT_TRUE(ui.error_text->starts_with(c.error_start)) << c.what << ": " << *ui.error_text;
        EXPECT_EQ(ui.working_config.ticker_text, before.ticker_text) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.toml")) << c.what;
    }
}

// Reset undoes the edits, the zone text and the error they led to. The page and the status of
// another section are not edits, so the owner stays where they were.
TEST(OwnerCenterActions, ResetChangesReturnsToTheOpeningDocument) {
    ConfigUi ui = opened();
    ui.working_config.classes.items.push_back({"20:00", "שיעור"});
    ui.timezone_text = "Europe/London";
    ui.error_text = "Failed to save: x";
    ui.backup_status = "kept";
    ui.owner_page = OwnerPage::shiurim;
    reset_changes(ui);
    EXPECT_EQ(ui.working_config, running_config());
    EXPECT_EQ(ui.timezone_text, "America/New_York");
    EXPECT_FALSE(ui.error_text);
    EXPECT_EQ(ui.backup_status, "kept");
    EXPECT_EQ(ui.owner_page, OwnerPage::shiurim);
    EXPECT_EQ(save_state(ui.issues().size(), ui.dirty()).text, "SAVED");

    // reset_changes reads the opening document back from this TOML text. When it cannot be parsed
    // the working copy is left as it is, rather than replaced by a default or half-read document.
    // This part comes last because it spoils the baseline.
    ui.baseline_toml = "not [ toml";
    ui.working_config.ticker_text = "edited";
    reset_changes(ui);
    EXPECT_EQ(ui.working_config.ticker_text, "edited") << "an unreadable baseline changes nothing";
}

TEST(SettingsJobs, AnswersChangeOnlyTheWorkingCopyAndSayWhatHappened) {
    ConfigUi ui = opened();

    // ZIP: only the latest lookup's answer counts.
    auto [first_tx, first_rx] = oneshot_channel<Result<ZipLookupResult>>();
    ui.zip_lookup_rx = std::move(first_rx);
    auto [second_tx, second_rx] = oneshot_channel<Result<ZipLookupResult>>();
    // Storing the second receiver drops the first one. The answer sent for 10001 then has no
    // reader, which is how an older lookup is kept from overwriting a newer one.
    ui.zip_lookup_rx = std::move(second_rx);
    ui.zip_lookup_pending = true;
    first_tx.send(ZipLookupResult{"10001", "New York, NY 10001", 40.75, -73.99});
    // The return value asks for another repaint. It is false here although the second lookup is
    // still waiting, while an outstanding QR import or pairing gives true.
    EXPECT_FALSE(ui.collect_job_answers()) << "a ZIP lookup needs no extra repaint";
    EXPECT_TRUE(ui.zip_lookup_pending);
    second_tx.send(ZipLookupResult{"11213", "Brooklyn, NY 11213", 40.66, -73.94});
    ui.collect_job_answers();
    EXPECT_FALSE(ui.zip_lookup_pending);
    EXPECT_FALSE(ui.zip_lookup_rx);
    EXPECT_EQ(ui.working_config.location.zip_code, "11213");
    EXPECT_EQ(ui.working_config.location.name, "Brooklyn, NY 11213");
    EXPECT_EQ(ui.working_config.location.latitude, 40.66);
    EXPECT_EQ(ui.working_config.location.longitude, -73.94);
    EXPECT_EQ(ui.zip_status, "Updated location from ZIP 11213");

    // QR: stored for the named method; discarded when the method was cleared meanwhile.
    auto [qr_tx, qr_rx] = oneshot_channel<Result<std::string>>();
    ui.qr_import_rx = std::move(qr_rx);
    ui.qr_import_method = config::PaymentMethod::venmo;
    EXPECT_TRUE(ui.collect_job_answers()) << "an outstanding QR import asks for a repaint";
    qr_tx.send(std::string("data:image/png;base64,AAAA"));
    ui.collect_job_answers();
    EXPECT_EQ(ui.working_config.payments.venmo.qr_image_data, "data:image/png;base64,AAAA");
    EXPECT_EQ(ui.qr_import_status, "QR image imported. Select Save changes to apply it.");
    // The method is cleared together with the receiver. The late import below relies on this: it
    // has a receiver but no method, so its image has nowhere to go and the status stays as it was.
    EXPECT_FALSE(ui.qr_import_method || ui.qr_import_rx);
    auto [late_tx, late_rx] = oneshot_channel<Result<std::string>>();
    ui.qr_import_rx = std::move(late_rx);
    ui.qr_import_status = "unchanged";
    late_tx.send(std::string("data:image/png;base64,BBBB"));
    ui.collect_job_answers();
    EXPECT_EQ(ui.working_config.payments.venmo.qr_image_data, "data:image/png;base64,AAAA");
    EXPECT_EQ(ui.qr_import_status, "unchanged");

    // Pairing: the credentials go into the working copy; the address loses its trailing slashes.
    ui.working_config.remote_management.service_url = "https://owner.example///";
    // An old revision number, to show that a new pairing starts again from 0. The new board id has
    // no history in common with the old count.
    ui.working_config.remote_management.applied_revision = 7;
    auto [pair_tx, pair_rx] = oneshot_channel<Result<remote::PairingResult>>();
    ui.pairing_rx = std::move(pair_rx);
    EXPECT_TRUE(ui.collect_job_answers());
    pair_tx.send(remote::PairingResult{"board-1", "token-1", "ABC-123", "2026-12-16T04:00:00Z"});
    // False in the same call that takes the answer, since nothing is outstanding afterwards. A
    // true here would keep the window repainting for no reason.
    EXPECT_FALSE(ui.collect_job_answers());
    const auto& remote = ui.working_config.remote_management;
    EXPECT_TRUE(remote.enabled);
    EXPECT_EQ(remote.board_id, "board-1");
    EXPECT_EQ(remote.board_token, "token-1");
    EXPECT_EQ(remote.applied_revision, 0u);
    // The service address ends in three slashes in the working copy, yet the text has a single one
    // before "companion", so the trimmed address is what the message is built from.
    EXPECT_EQ(ui.pairing_status,
              "PAIRING CODE: ABC-123\nOpen https://owner.example/companion/ on the owner's phone. Select Save & "
              "Apply on this display after the owner pairs. This code expires at 2026-12-16T04:00:00Z.");
    EXPECT_FALSE(ui.pairing_rx);
}

// Covers both ways a job can go wrong: its sender disappears without a word, or it sends an error.
// Either must end the wait, give a status to read and leave the whole document untouched.
TEST(SettingsJobs, FailedAndInterruptedJobsLeaveTheWorkingCopy) {
    ConfigUi ui = opened();
    const config::AppConfig before = ui.working_config;
    {
        // The senders live only in this block, while the receivers are moved into the window. At
        // the closing brace the channels become disconnected, which collect_job_answers() must
        // tell apart from an answer that has not come yet.
        auto [qr_tx, qr_rx] = oneshot_channel<Result<std::string>>();
        auto [zip_tx, zip_rx] = oneshot_channel<Result<ZipLookupResult>>();
        auto [pair_tx, pair_rx] = oneshot_channel<Result<remote::PairingResult>>();
        ui.qr_import_rx = std::move(qr_rx);
        ui.qr_import_method = config::PaymentMethod::zelle;
        ui.zip_lookup_rx = std::move(zip_rx);
        ui.zip_lookup_pending = true;
        ui.pairing_rx = std::move(pair_rx);
    }  // every worker ends without answering
    EXPECT_FALSE(ui.collect_job_answers());
    EXPECT_EQ(ui.qr_import_status, "QR image import was interrupted.");
    EXPECT_EQ(ui.zip_status, "ZIP lookup failed: disconnected. Enter the place's coordinates and time zone below.");
    EXPECT_EQ(ui.pairing_status, "Pairing request was interrupted.");

    // Fresh channels are needed, as a receiver is dropped once its job has ended. This time the
    // senders stay alive and deliver errors.
    auto [qr_tx, qr_rx] = oneshot_channel<Result<std::string>>();
    auto [zip_tx, zip_rx] = oneshot_channel<Result<ZipLookupResult>>();
    auto [pair_tx, pair_rx] = oneshot_channel<Result<remote::PairingResult>>();
    ui.qr_import_rx = std::move(qr_rx);
    ui.qr_import_method = config::PaymentMethod::zelle;
    ui.zip_lookup_rx = std::move(zip_rx);
    ui.pairing_rx = std::move(pair_rx);
    qr_tx.send(fail("QR image must be a PNG or JPEG."));
    zip_tx.send(fail("unexpected response: empty places[]"));
    pair_tx.send(fail("HTTP 503"));
    ui.collect_job_answers();
    // The QR error is shown as sent, while the ZIP and pairing errors get words in front. A sender
    // of QR errors therefore has to give a complete sentence.
    EXPECT_EQ(ui.qr_import_status, "QR image must be a PNG or JPEG.");
    EXPECT_EQ(
        ui.zip_status,
        "ZIP lookup failed: unexpected response: empty places[]. Enter the place's coordinates and time zone below.");
    EXPECT_EQ(ui.pairing_status, "Pairing failed: HTTP 503");
    EXPECT_FALSE(ui.qr_import_rx || ui.zip_lookup_rx || ui.pairing_rx || ui.qr_import_method || ui.zip_lookup_pending);
    EXPECT_EQ(ui.working_config, before);
}

TEST(BackupTransfer, CopyThenPasteGivesTheSameConfiguration) {
    ui::HeadlessContext context;  // the clipboard
    ConfigUi ui = opened();
    ui.working_config.remote_management.board_token = "secret-token";
    ui.working_config.classes.items.push_back({"20:00", "שיעור תניא"});
    // Quotes and a line break have to be escaped in TOML, so this text would come back changed if
    // the copy were written without escaping.
    ui.working_config.ticker_text = "Line \"one\"\nline two";
    const config::AppConfig copied = ui.working_config;
    copy_configuration(ui);
    EXPECT_EQ(ui.backup_status, "Configuration copied. Store it in a secure document.");

    // The receiving window starts from the default document, so values that match afterwards must
    // have come through the clipboard.
    ConfigUi other = opened(config::AppConfig{});
    other.paste_text = ImGui::GetClipboardText();
    load_pasted_setup(other);
    EXPECT_EQ(other.backup_status, "Setup loaded. Review it, then select Save & Apply.");
    config::AppConfig expected = copied;
    expected.remote_management.board_token.clear();  // never in the copy; the board keeps its own
    EXPECT_EQ(other.working_config, expected);
    EXPECT_EQ(other.timezone_text, "America/New_York");
    EXPECT_FALSE(other.paste_text.empty()) << "the paste box keeps its text";

    // Clearing also removes the status, which spoke of the text that is now gone.
    clear_pasted_text(other);
    EXPECT_TRUE(other.paste_text.empty());
    EXPECT_FALSE(other.backup_status);
}

// Refusals come in three kinds: text that does not parse, a document that parses but breaks
// validation, and text that holds no known setting. In each the working copy and the typed zone
// stay.
TEST(BackupTransfer, ABadPasteSaysWhyAndKeepsTheWorkingCopy) {
    struct Case {
        std::string pasted;
        std::string status;  // its start
    };
    // Statuses are compared by their start, because the parser's own words may follow. The "\xff"
    // row is refused as TOML has to be valid UTF-8. The misspelled rows parse without error, so
    // only a check of the names can stop them.
    const std::vector<Case> cases = {
        {"location = [", "The pasted setup is not valid: "},
        {"ticker_text = \"\xff\"", "The pasted setup is not valid: "},
        {"[location]\nlatitude = 91.0\n", "Pasted setup has 1 issue(s): Latitude must be between -90 and 90."},
        {"timezone = \"Mars/Olympus\"\n[location]\nlatitude = 91.0\nlongitude = 200.0\n",
         "Pasted setup has 3 issue(s): "},
        // Each of these would read as the default document, and one save would wipe the board.
        {"", "Nothing was loaded: the clipboard is empty or could not be read."},
        {" \n\t\n", "Nothing was loaded: the clipboard is empty or could not be read."},
        {"x = 1\n", "Nothing was loaded: the pasted text holds no Korvane setting."},
        {"[locaton]\nname = \"Jerusalem\"\n", "Nothing was loaded: the pasted text holds no Korvane setting."},
        {"[location]\nnmae = \"Jerusalem\"\n", "Nothing was loaded: the pasted text holds no Korvane setting."},
    };
    for (const auto& c : cases) {
        ConfigUi ui = opened();
        // The zone text is kept apart from the working copy, so it gets a value of its own; a
        // refused paste that refilled the field would show.
        ui.timezone_text = "Europe/London";
        const config::AppConfig before = ui.working_config;
        ui.paste_text = c.pasted;
        load_pasted_setup(ui);
        ASSERT_TRUE(ui.backup_status);
        EXPECT_TRUE(ui.backup_status->starts_with(c.status)) << *ui.backup_status;
        EXPECT_EQ(ui.working_config, before) << c.pasted;
        EXPECT_EQ(ui.timezone_text, "Europe/London");
    }
    ConfigUi three = opened();
    // Takes the fourth row by its position, so a row added above it would change what is tested
    // here.
    three.paste_text = cases[3].pasted;
    load_pasted_setup(three);
    // The three issues, zone, latitude and longitude, are joined by semicolons, which makes two of
    // them.
    EXPECT_EQ(std::count(three.backup_status->begin(), three.backup_status->end(), ';'), 2);
}

TEST(BackupTransfer, APasteIsNormalizedAndKeepsAFinishedSetupFinished) {
    ConfigUi ui = opened();
    ASSERT_TRUE(ui.working_config.onboarding_completed);
    // A known key, so the text is not refused as empty of settings, but with a revision of 1 that
    // loading raises to 2. Being one key, it waits after load_pasted_setup() until it is
    // confirmed.
    ui.paste_text = "config_revision = 1\n";
    load_pasted_setup(ui);
    confirm_pasted_fragment(ui);  // one key is no whole backup
    EXPECT_EQ(ui.backup_status, "Setup loaded. Review it, then select Save & Apply.");
    EXPECT_EQ(ui.working_config.config_revision, 2u);
    EXPECT_EQ(ui.timezone_text, "") << "no timezone key empties the timezone field";
    EXPECT_TRUE(ui.working_config.onboarding_completed) << "a restore never sends the board back into its setup";

    // A board still in its guided setup takes the paste's own word.
    ConfigUi fresh = opened(config::AppConfig{});
    fresh.paste_text = "onboarding_completed = true\n";
    load_pasted_setup(fresh);
    confirm_pasted_fragment(fresh);
    EXPECT_TRUE(fresh.working_config.onboarding_completed);
}

// A text that lacks what every backup holds (one section from an editor's selection) would put
// every other setting back to its default: it loads only at the owner's second, explicit word,
// which names how many settings it sets. A whole backup loads in one step.
TEST(BackupTransfer, AFragmentLoadsOnlyAfterAnExplicitConfirmation) {
    ui::HeadlessContext context;  // the clipboard
    ConfigUi source = opened();
    source.working_config.location.name = "Antwerp";
    copy_configuration(source);
    const std::string whole = ImGui::GetClipboardText();
    struct Case {
        std::string pasted;
        // Values are counted, not table headers: the first row has one name under [location] and
        // counts 1, the second has ticker_text, name, latitude and longitude and counts 4.
        std::size_t settings;  // 0: a whole backup
    } cases[] = {
        {"[location]\nname = \"Antwerp\"\n", 1},
        {"ticker_text = \"x\"\n[location]\nname = \"Antwerp\"\nlatitude = 51.2\nlongitude = 4.4\n", 4},
        {whole, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.substr(0, 40));
        ConfigUi ui = opened();
        ui.working_config.ticker_text = "Before";
        const config::AppConfig before = ui.working_config;
        ui.paste_text = c.pasted;
        load_pasted_setup(ui);
        if (c.settings == 0) {
            EXPECT_EQ(ui.backup_status, "Setup loaded. Review it, then select Save & Apply.");
            EXPECT_EQ(ui.working_config.location.name, "Antwerp");
            EXPECT_FALSE(ui.paste_to_confirm);
            continue;
        }
        // The comma is part of the match, so "1 setting," cannot pass for "1 settings,".
        const std::string count = std::to_string(c.settings) + (c.settings == 1 ? " setting," : " settings,");
        // rfind with position 0 can match only at the start, so a result of 0 means the status
        // begins with this text. value_or keeps a missing status a plain failure instead of a read
        // of an empty optional.
        EXPECT_EQ(ui.backup_status.value_or("").rfind("This is not a whole backup: it sets " + count, 0), 0u)
            << ui.backup_status.value_or("");
        EXPECT_EQ(ui.working_config, before);
        confirm_pasted_fragment(ui);
        EXPECT_EQ(ui.backup_status, "Setup loaded. Review it, then select Save & Apply.");
        EXPECT_EQ(ui.working_config.location.name, "Antwerp");
        // What the fragment leaves out falls back to the default document, not to the value the
        // window had. This is why the confirmation is asked for.
        EXPECT_EQ(ui.working_config.location.zip_code, config::AppConfig{}.location.zip_code);
        EXPECT_TRUE(ui.working_config.onboarding_completed);
        // Confirmed once: a second press loads nothing more.
        ui.working_config.ticker_text = "After";
        // Loading again would put ticker_text back to the paste's value or the default, so "After"
        // surviving shows that the waiting text was used up.
        confirm_pasted_fragment(ui);
        EXPECT_EQ(ui.working_config.ticker_text, "After");
    }
}

TEST(TestingControls, TimeTextIsReadAsHoursMinutesAndOptionalSeconds) {
    // No value and zero are different answers: "00:00:00" is midnight, while an unreadable text
    // gives nothing. Blanks around the time and a one-digit hour are accepted, but anything left
    // after the time, such as "pm" or a bare colon, refuses the whole text.
    const std::vector<std::pair<std::string, std::optional<std::chrono::seconds>>> cases = {
        {"07:45", 7h + 45min},
        {"  18:30:15 ", 18h + 30min + 15s},
        {"7:05", 7h + 5min},
        {"00:00:00", 0s},
        {"23:59:59", 23h + 59min + 59s},
        {"25:00", std::nullopt},
        {"12:60", std::nullopt},
        {"noon", std::nullopt},
        {"", std::nullopt},
        {"12:30:", std::nullopt},
        {"12:30pm", std::nullopt},
    };
    for (const auto& [text, time] : cases) EXPECT_EQ(read_test_time(text), time) << text;
    // The written form is always full: two digits for each part and seconds even when they are
    // zero.
    EXPECT_EQ(hms_text(7h + 45min), "07:45:00");
}

TEST(TestingControls, ButtonsMoveTheTestClockAndSayWhatTheyDid) {
    ConfigUi ui = opened();
    std::int32_t offset = 3;
    std::string text = " 18:30:15 ";
    std::optional<std::chrono::nanoseconds> override_time;
    // The access object holds pointers to the three locals above, so the buttons change those
    // directly and they must outlive it. The last value is latest_shema, here 09:14:37.
    TestClockAccess clock{&offset, &text, &override_time, 9h + 14min + 37s};

    apply_test_time(ui, clock);
    EXPECT_EQ(override_time, 18h + 30min + 15s);
    EXPECT_EQ(ui.testing_status, "Time override set: 18:30:15");
    EXPECT_EQ(text, " 18:30:15 ") << "the field keeps what was typed";

    text = "25:00";
    apply_test_time(ui, clock);
    EXPECT_EQ(ui.testing_status, "Invalid time. Use HH:MM or HH:MM:SS (24h).");
    // A text that cannot be read leaves the earlier override running instead of clearing it.
    EXPECT_EQ(override_time, 18h + 30min + 15s);

    // 09:14:37 less two minutes is 09:12:37. The field is rewritten as well, so it shows the time
    // now in force.
    jump_before_shema(ui, clock);
    EXPECT_EQ(override_time, 9h + 12min + 37s);
    EXPECT_EQ(text, "09:12:37");
    EXPECT_EQ(ui.testing_status, "Jumped to 2 minutes before Sof Zman Krias Shema.");
    // 1 min 10 s less two minutes would be 50 seconds below midnight. The result stops at 0, since
    // a time of day cannot be negative.
    clock.latest_shema = 1min + 10s;
    jump_before_shema(ui, clock);
    EXPECT_EQ(override_time, 0s);

    // The override keeps the 250 ms, while the field shows whole seconds and so reads 14:03:09.
    test_time_now(ui, clock, 14h + 3min + 9s + 250ms);
    EXPECT_EQ(override_time, 14h + 3min + 9s + 250ms);
    EXPECT_EQ(text, "14:03:09");
    EXPECT_EQ(ui.testing_status, "Time override set to now.");

    clear_test_time(ui, clock);
    EXPECT_FALSE(override_time);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ui.testing_status, "Time override cleared.");
    EXPECT_EQ(offset, 3) << "the day offset is left alone";
    EXPECT_EQ(ui.working_config, running_config()) << "nothing of the test clock is in the configuration";
}

// Both summaries are built from the document passed in, so the cards show unsaved edits too.
TEST(HomePage, TaskTextsComeFromTheWorkingCopy) {
    config::AppConfig config;
    config.services.shacharis = {"06:30", "07:15", "08:00"};
    config.services.mincha = {"13:45"};
    config.services.maariv = {"20:00", "21:00", "22:00"};
    EXPECT_EQ(tefillah_count_line(config), "3 Shacharis  |  1 Mincha  |  3 Maariv");

    config::PaymentsConfig payments;
    payments.enabled = false;
    EXPECT_EQ(payment_panel_summary(payments), "Disabled");
    payments.enabled = true;
    // The label is the panel's name on screen, "Yahrzeits", and not the name of the enum value.
    // While payments are disabled the summary leaves the replaced panel out.
    payments.replace = config::PaymentReplacePanel::mispalelim;
    EXPECT_EQ(payment_panel_summary(payments), "Enabled, replacing Yahrzeits");
}

// Every page draws inside the Owner Center without upsetting ImGui's stacks, whatever the page.
TEST(OwnerCenterWindow, EveryPageDraws) {
    ui::HeadlessContext context({1280, 720});
    ConfigUi ui = opened();
    std::int32_t offset = 0;
    std::string text;
    std::optional<std::chrono::nanoseconds> override_time;
    // No shema time is given, so the page with the test clock has to draw without one.
    const TestClockAccess clock{&offset, &text, &override_time, std::nullopt};
    for (const OwnerPageInfo& info : owner_pages) {
        ui.owner_page = info.page;
        ui.error_text = "Failed to save: disk full";
        // ImGui settles some sizes a frame late, so the second frame draws a page from the state
        // the first one left.
        for (int i = 0; i < 2; ++i) {
            context.bare_frame([&] {
                ImGui::SetNextWindowSize({940, 720});
                ImGui::Begin("Owner Center", nullptr, ImGuiWindowFlags_NoTitleBar);
                std::optional<config::AppConfig> pending;
                ui.show_owner_center(pending, clock);
                ImGui::End();
                // Drawing without input must not hand over a document, or merely looking at a page
                // would save.
                EXPECT_FALSE(pending);
            });
        }
        EXPECT_EQ(ui.owner_page, info.page);
    }
}

// The Owner Center in a headless frame, with a pointer that can find and click its buttons.
class HeadlessOwnerCenter {
public:
    // The window state is held by reference and must outlive this object. The context is a member,
    // so ImGui calls in a test work only while the object exists.
    explicit HeadlessOwnerCenter(ConfigUi& ui) : ui_(ui) {}

    // Position and size are fixed each frame, so points found in one frame still hit the same
    // widgets in the next and the search below covers the full height.
    void frame() {
        context_.bare_frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({940, 720});
            ImGui::Begin("Owner Center", nullptr, ImGuiWindowFlags_NoTitleBar);
            ui_.show_owner_center(pending, clock_);
            ImGui::End();
        });
    }

    // Clicks the button `id` (the id its page gives it) on the page area, found by moving the
    // pointer down the page until ImGui reports it under the pointer.
    bool click_page_button(std::string_view id, float x = 300) {
        // Rebuilds the id as ImGui's stack does: the page's id seeds the hash of `id`, and that
        // result seeds the hash of "##button". The length 0 means the literal is read up to its
        // terminator.
        return click_page_item(
            [&](ImGuiID page) { return ImHashStr("##button", 0, ImHashStr(id.data(), id.size(), page)); }, x);
    }
    // The same for an ImGui widget of the page, by its label.
    bool click_page_widget(std::string_view label, float x) {
        // One hash is enough here, as the widget sits directly in the page with no id pushed
        // around it.
        return click_page_item([&](ImGuiID page) { return ImHashStr(label.data(), label.size(), page); }, x);
    }

    std::optional<config::AppConfig> pending;
    std::int32_t offset = 0;
    std::string time_text;
    std::optional<std::chrono::nanoseconds> time_override;

    // Gives the x where the page's content starts, for tests that work out a widget's place. It is
    // 0 until a frame has created the page.
    float page_left() const {
        ImGuiWindow* page = page_window();
        return page != nullptr ? page->DC.CursorStartPos.x : 0;
    }

private:
    // Looks through ImGui's own window list for the child of the Owner Center. ImGui builds a
    // child's name from its parent's name, its label and an id, so the label is searched for
    // within the name. Returns null before the first frame.
    static ImGuiWindow* page_window() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->ParentWindow != nullptr && std::string_view(w->ParentWindow->Name) == "Owner Center" &&
                std::string_view(w->Name).find("##owner_page") != std::string_view::npos)
                return w;
        return nullptr;
    }

    // Needs at least one frame drawn before, or there is no page and the answer is false. It is
    // also false when the item never comes under the pointer at this x, for example because it is
    // scrolled out of view.
    bool click_page_item(const std::function<ImGuiID(ImGuiID)>& id_in, float x) {
        ImGuiWindow* page = page_window();
        if (page == nullptr) return false;
        const ImGuiID target = id_in(page->ID);
        ImGuiIO& io = ImGui::GetIO();
        // Steps of 5 points try 144 heights from 0 to 715, each with a frame of its own. An item
        // lower than a step could be passed over.
        for (float y = 0; y < 720; y += 5) {
            io.MousePos = {x, y};
            frame();
            if (ImGui::GetCurrentContext()->HoveredId != target) continue;
            // Press and release need separate frames, because an ImGui button normally acts when
            // the mouse is released over it. The pointer stays in place afterwards.
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
            return true;
        }
        return false;
    }

    ConfigUi& ui_;
    ui::HeadlessContext context_{{1280, 720}};
    // Points at this object's own members, so the object has to stay where it was made; a copy's
    // clock would still move the first one's fields.
    TestClockAccess clock_{&offset, &time_text, &time_override, std::nullopt};
};

// The Owner Center's state is taken again only after something may have changed the working copy:
// idle frames cost nothing, and the frame after an edit shows it.
TEST(OwnerCenterWindow, StateIsRecomputedOnlyAfterAChange) {
    ConfigUi ui = opened();
    HeadlessOwnerCenter center(ui);
    std::optional<kit::WidgetSeen> home_tab;
    // Keeps the latest report, so after two frames it has the button's settled rectangle. The
    // lambda refers to a local, so the observer is removed again before the test goes on.
    kit::set_widget_observer([&](const kit::WidgetSeen& w) {
        if (w.kind == kit::WidgetKind::button && w.name == "Home") home_tab = w;
    });
    center.frame();
    center.frame();
    kit::set_widget_observer({});
    ASSERT_TRUE(home_tab);
    const std::uint64_t settled = ui.state_computations;
    for (int i = 0; i < 5; ++i) center.frame();
    EXPECT_EQ(ui.state_computations, settled);
    EXPECT_TRUE(ui.shown_state.issues.empty());

    // Writing the field by hand tells the window nothing. The press that follows is what makes it
    // look again, and Home is already the current page, so the click changes nothing else.
    ui.working_config.location.latitude = 91;  // as a button does, in a frame with its press
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {(home_tab->min.x + home_tab->max.x) / 2, (home_tab->min.y + home_tab->max.y) / 2};
    io.MouseDown[0] = true;
    center.frame();
    io.MouseDown[0] = false;
    center.frame();
    EXPECT_EQ(ui.shown_state.issues, std::vector<std::string>{"Latitude must be between -90 and 90."});
    EXPECT_EQ(ui.shown_state.flagged, std::vector<std::string>{"location.latitude"});
    EXPECT_TRUE(ui.shown_state.dirty);

    // A job's answer changes the copy without any input.
    auto [sender, receiver] = oneshot_channel<Result<ZipLookupResult>>();
    ui.zip_lookup_rx = std::move(receiver);
    sender.send(ZipLookupResult{"11213", "Crown Heights", 40.66, -73.94});
    // Must itself mark the state as out of date, as no input comes with it. The answer's latitude
    // of 40.66 replaces 91, which empties the issue list.
    ui.collect_job_answers();
    center.frame();
    EXPECT_TRUE(ui.shown_state.issues.empty());
}

// Only an edit of the working copy costs a new state: a click on nothing and a key or a letter
// with no field to take them leave it as it was, and a letter typed into a field shows at once.
TEST(OwnerCenterWindow, StateIsRecomputedOnlyAfterAnEdit) {
    ConfigUi ui = opened();
    ui.owner_page = OwnerPage::location;
    HeadlessOwnerCenter center(ui);
    std::optional<kit::WidgetSeen> name_field;
    // Matches by the setting's key, so the test does not depend on the field's label.
    kit::set_widget_observer([&](const kit::WidgetSeen& w) {
        if (w.kind == kit::WidgetKind::text && w.key == "location.name") name_field = w;
    });
    center.frame();
    center.frame();
    kit::set_widget_observer({});
    ASSERT_TRUE(name_field);
    const std::uint64_t settled = ui.state_computations;

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {935, 4};  // the window's own margin, away from every widget
    io.MouseDown[0] = true;
    center.frame();
    io.MouseDown[0] = false;
    center.frame();
    // Sends both the key and its character, since a field would take the character while other
    // code may look at the key. With no field focused, neither may count as an edit.
    ui::compat::set_key(ImGuiKey_X, true);
    io.AddInputCharacter('x');
    center.frame();
    ui::compat::set_key(ImGuiKey_X, false);
    center.frame();
    EXPECT_EQ(ui.state_computations, settled) << "nothing was edited";
    EXPECT_EQ(ui.working_config, running_config());

    // Clicks near the right edge, past the end of the text, so the caret lands after the last
    // letter and the "x" is added at the end.
    io.MousePos = {name_field->max.x - 4, (name_field->min.y + name_field->max.y) / 2};
    io.MouseDown[0] = true;
    center.frame();
    io.MouseDown[0] = false;
    center.frame();
    // Counted after the click that gives the field its focus, so a rise can come only from the
    // letter.
    const std::uint64_t before_typing = ui.state_computations;
    io.AddInputCharacter('x');
    center.frame();
    EXPECT_EQ(ui.working_config.location.name, "Crown Heightsx");
    EXPECT_GT(ui.state_computations, before_typing);
    EXPECT_TRUE(ui.shown_state.dirty);
    io.MousePos = {-FLT_MAX, -FLT_MAX};
}

// The place summary's zone is read once for each name in a row: the window's state is taken
// again on every edit.
TEST(PlaceSummary, TheZoneIsReadOncePerName) {
    std::vector<std::string> read;
    // The reader is passed in and notes each real read. Six lookups in runs of two must give three
    // reads, and the unknown name is also read once, so a failed answer is remembered like a good
    // one.
    ZoneByName zones([&](std::string_view name) {
        read.emplace_back(name);
        return data::Zone::named(name);
    });
    for (const char* name : {"America/New_York", "America/New_York", "Asia/Jerusalem", "Asia/Jerusalem",
                             "Nowhere/At_All", "Nowhere/At_All"})
        EXPECT_EQ(zones(name).has_value(), std::string_view(name) != "Nowhere/At_All") << name;
    EXPECT_EQ(read, (std::vector<std::string>{"America/New_York", "Asia/Jerusalem", "Nowhere/At_All"}));
}

// A page that settles the working copy as it is drawn (the weekly names page holds two entries)
// marks that as an edit: the header no longer says SAVED over a copy that differs.
TEST(OwnerCenterWindow, APageThatSettlesTheCopyMarksAnEdit) {
    config::AppConfig running = running_config();
    // One entry, while the page works with two. Drawing it adds the second, and the copy then
    // differs from the running document without any input.
    running.content.mispalelim_he = {"one"};
    ConfigUi ui = opened(running);
    HeadlessOwnerCenter center(ui);
    center.frame();
    center.frame();
    ASSERT_FALSE(ui.shown_state.dirty);
    // Set directly, with no click to make the window look again, so the page's own mark is what
    // has to bring the new state.
    ui.owner_page = OwnerPage::weekly_content;  // as its Home card leaves it
    center.frame();
    center.frame();
    ASSERT_EQ(ui.working_config.content.mispalelim_he.size(), 2u);
    EXPECT_TRUE(ui.shown_state.dirty);
}

TEST(TestingControls, TheDrawnSectionMovesTheLentClockAndLeavesTheDocument) {
    ConfigUi ui = opened();
    ui.owner_page = OwnerPage::advanced;
    HeadlessOwnerCenter center(ui);
    center.frame();
    // Opens the collapsed section first; its row is not drawn until then and Apply could not be
    // found.
    ASSERT_TRUE(center.click_page_widget("Testing (not saved)", 300));
    center.time_text = "07:45";
    // Apply follows the row's label and its 140-point field.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Adds up the row from the left: indent, label, spacing, field and spacing, then 10 points
    // more to land inside the button. A change to the row's layout has to be repeated here.
    const float apply_x = center.page_left() + style.IndentSpacing + ImGui::CalcTextSize("Time override (local):").x +
                          style.ItemSpacing.x + 140 + style.ItemSpacing.x + 10;
    ASSERT_TRUE(center.click_page_widget("Apply", apply_x));
    EXPECT_EQ(center.time_override, std::chrono::nanoseconds(7h + 45min));
    EXPECT_EQ(ui.testing_status, "Time override set: 07:45:00");
    EXPECT_EQ(ui.working_config, running_config());
    EXPECT_FALSE(ui.dirty());
}

// The button for the guided setup keeps the edits, unlike toggle, which starts again from the
// running document.
TEST(HomePage, TaskButtonsChangeThePageOrOpenTheGuidedSetupWithTheEdits) {
    ConfigUi ui = opened();
    HeadlessOwnerCenter center(ui);
    center.frame();
    ASSERT_TRUE(center.click_page_button("Shiurim"));
    EXPECT_EQ(ui.owner_page, OwnerPage::shiurim);

    ui.owner_page = OwnerPage::home;
    ui.working_config.location.name = "Edited before the guided setup";
    ui.error_text = "Failed to save: x";
    // A step other than 0, to show that this button starts the setup from its beginning, whereas
    // reopening the window returns to the step that was left.
    ui.onboarding_step = 3;
    center.frame();
    ASSERT_TRUE(center.click_page_button("Guided setup"));
    EXPECT_TRUE(ui.show_onboarding);
    EXPECT_EQ(ui.onboarding_step, 0);
    EXPECT_FALSE(ui.error_text);
    EXPECT_EQ(ui.working_config.location.name, "Edited before the guided setup");
    EXPECT_TRUE(ui.open);
}

}  // namespace
}  // namespace korvane::app
