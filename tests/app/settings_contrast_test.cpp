/*
 * Draws the settings windows headless, reads the quads back from ImGui's draw data and fails for
 * letters whose contrast with the fill under them falls short of 4.5. One test moves a pointer
 * over each run of letters and presses there; the other goes through refusals, status lines,
 * tooltips and open drop-downs. Both build a new ConfigUi for each case, wrap it in a
 * SettingsWindow and hand each_screenful one callback that draws and one that scans. Pointer and
 * button live in ImGui's shared io, so each step has to put them back before the next begins.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/computer_zone.h"
#include "app/contrast_scan.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "ui/headless.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {
namespace {

using testing::Quad;

// The settings windows as the shell opens them, headless, with a pointer the test moves.
class SettingsWindow {
public:
    // Only a reference is kept, so the ConfigUi must outlive the window.
    explicit SettingsWindow(ConfigUi& ui) : ui_(ui) {}

    // The draw data belongs to ImGui and holds only until the next frame, so callers turn it into
    // quads before drawing again.
    const ImDrawData& frame() {
        context_.bare_frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({940, 720});
            // Begin takes the window colour when it draws the background, so the push can be
            // undone straight after it and the widgets inside see the ordinary style.
            ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0x8F / 255.0f, 0x8C / 255.0f, 0x7E / 255.0f, 1));
            ImGui::Begin(name(), nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleColor();
            // Whatever the window puts here is dropped when the frame ends.
            std::optional<config::AppConfig> pending;
            if (ui_.show_onboarding)
                ui_.show_onboarding_window(pending);
            else
                ui_.show_owner_center(pending, clock_);
            ImGui::End();
        });
        return *ImGui::GetDrawData();
    }
    // Begin and the scans share this title, so both mean the same window. It follows
    // show_onboarding at the time of the call.
    const char* name() const { return ui_.show_onboarding ? "Welcome to Korvane" : "Owner Center"; }
    ConfigUi& ui() { return ui_; }

private:
    ConfigUi& ui_;
    // The display is wider than the 940 by 720 window, which leaves a strip from x 940 to 1280
    // where a press lands beside it.
    ui::HeadlessContext context_{{1280, 720}};
    // clock_ is given the addresses of this and the next two members, so a SettingsWindow has to
    // stay where it was built.
    std::int32_t offset_ = 0;
    std::string time_text_;
    std::optional<std::chrono::nanoseconds> time_override_;
    TestClockAccess clock_{&offset_, &time_text_, &time_override_, std::nullopt};
};

// Where the pointer may go to: every filled box with letters in it (buttons, fields, tabs) and
// every run of letters (labels, section titles, entries that light up under the pointer).
std::vector<std::pair<ImVec2, ImVec2>> targets(const std::vector<Quad>& quads) {
    std::vector<std::pair<ImVec2, ImVec2>> out;
    // Whole-pixel centres already taken, so that text drawn twice in one place is visited once.
    std::set<std::pair<int, int>> centres;
    const auto add = [&](ImVec2 min, ImVec2 max) {
        // A run from (10, 20) to (31, 34) has its middle at (20.5, 27) and is filed under (20,
        // 27).
        const std::pair<int, int> centre{static_cast<int>((min.x + max.x) / 2), static_cast<int>((min.y + max.y) / 2)};
        if (centres.insert(centre).second) out.emplace_back(min, max);
    };
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        if (!q.glyph) continue;
        // The letters that follow on the same line, close together, form one run.
        ImVec2 min = q.min, max = q.max;
        std::size_t j = i + 1;
        // The row is judged by the top of the first letter, the gap by the right edge reached so
        // far. With that edge at 50, a letter starting at 58 joins the run and one starting at 70
        // begins another. A quad that is no letter also ends the run.
        while (j < quads.size() && quads[j].glyph && std::abs(quads[j].min.y - q.min.y) < 4 &&
               quads[j].min.x - max.x < 12) {
            max.x = std::max(max.x, quads[j].max.x);
            max.y = std::max(max.y, quads[j].max.y);
            ++j;
        }
        add(min, max);
        // The loop's own increment then lands on j, the first quad outside the run.
        i = j - 1;
    }
    return out;
}

// Under the pointer and while pressed, every letter of every page still stands out from the fill
// under it.
TEST(SettingsContrast, TextStaysReadableUnderThePointerAndWhilePressed) {
    struct Page {
        OwnerPage page;
        // Empty for a page of the Owner Center, otherwise the step of the guided setup counted
        // from 0.
        std::optional<std::uint8_t> setup_step;
    };
    std::vector<Page> pages;
    pages.reserve(owner_pages.size() + onboarding_step_labels.size());
    for (const auto& info : owner_pages) pages.push_back({info.page, std::nullopt});
    for (std::size_t step = 0; step < onboarding_step_labels.size(); ++step)
        pages.push_back({OwnerPage::home, static_cast<std::uint8_t>(step)});

    for (const Page& page : pages) {
        // Each page starts from its own configuration, so an edit made for one does not reach the
        // next.
        config::AppConfig running;
        running.onboarding_completed = true;
        // One rule has to exist before rules[0] is edited below.
        running.services.rules.resize(1);
        running.remote_management.board_token = "token";
        const testing::ComputerZone new_york("America/New_York");  // the default place's
        ConfigUi ui = ConfigUi::create(running, "/nonexistent/config.toml");
        ui.toggle(running);
        ui.working_config.services.rules[0].offset_minutes = 800;  // opens the rule editor
        ui.note_change();
        ui.owner_page = page.page;
        // The window is chosen before scanning starts, because each_screenful is given the name
        // just once.
        if (page.setup_step) {
            ui.show_onboarding = true;
            ui.onboarding_step = *page.setup_step;
        }
        SettingsWindow window(ui);
        const std::string where = page.setup_step ? "setup step " + std::to_string(*page.setup_step)
                                                  : "page " + std::to_string(static_cast<int>(page.page));
        ImGuiIO& io = ImGui::GetIO();
        // Draws a frame of its own and reads that one, so it shows io as it stands at the call.
        // Only letters between min and max are judged.
        const auto scan = [&](const char* state, ImVec2 min, ImVec2 max) {
            for (const auto& poor :
                 testing::poor_contrast(testing::quads_of(window.frame(), {window.name()}), 4.5, min, max))
                ADD_FAILURE() << where << ", " << state << ": " << testing::describe(poor);
        };
        testing::each_screenful(
            window.name(), [&] { window.frame(); },
            [&] {
                // The targets are worked out before the pointer moves and hold plain coordinates,
                // so the frames drawn in the loop do not disturb them.
                const auto shown = testing::quads_of(window.frame(), {window.name()});
                for (const auto& [min, max] : targets(shown)) {
                    io.MousePos = {(min.x + max.x) / 2, (min.y + max.y) / 2};
                    // ImGui settles what lies under the pointer from one frame to the next; this
                    // frame takes in the move and the scan draws the one that is judged.
                    window.frame();
                    scan("under the pointer", min, max);
                    io.MouseDown[0] = true;
                    scan("pressed", min, max);
                    // Let go away from everything, so nothing is clicked.
                    io.MousePos = {-FLT_MAX, -FLT_MAX};
                    // The pointer leaves in one frame and the button comes up in the next. ImGui
                    // counts a click when the release falls on the pressed item, so the order
                    // matters.
                    window.frame();
                    io.MouseDown[0] = false;
                    window.frame();
                }
            });
    }
}

// What the settings windows open over themselves: tooltips and drop-down lists.
const std::vector<std::string_view> kPopupLists{"##Tooltip", "##Combo", "##Popup"};

// Every widget the kit reports, from the frames drawn while alive.
class Widgets {
public:
    explicit Widgets(SettingsWindow& window) : ui_(window.ui()) {
        ui_.kit.observer = [this](const kit::WidgetSeen& w) { seen.push_back(w); };
    }
    // Frames drawn later must not call into a destroyed object.
    ~Widgets() { ui_.kit.observer = {}; }
    // The observer holds this object's address, which a copy would not share.
    Widgets(const Widgets&) = delete;
    Widgets& operator=(const Widgets&) = delete;
    // Grows with each report and is not emptied between frames, so a widget seen in two frames can
    // be listed twice.
    std::vector<kit::WidgetSeen> seen;

private:
    ConfigUi& ui_;
};

// Opens every collapsible section of the page area, and the sections they hold.
void open_every_section(SettingsWindow& window) {
    // A section inside a closed one is drawn only after its parent opens, so each round reaches
    // one level deeper, four at most. A round that opens nothing ends the work early.
    for (int round = 0; round < 4; ++round) {
        Widgets widgets(window);
        window.frame();
        ImGuiWindow* area = testing::page_area(window.name());
        if (area == nullptr) return;
        bool opened = false;
        // ImGui keeps the open flag in the window's storage under the section's id; an id not
        // stored yet reads as 0, closed.
        for (const kit::WidgetSeen& w : widgets.seen)
            if (w.kind == kit::WidgetKind::section && area->StateStorage.GetInt(w.id, 0) == 0) {
                area->StateStorage.SetInt(w.id, 1);
                opened = true;
            }
        if (!opened) return;
    }
}

// The states an owner meets beside plain pages: a file refused on the Advanced page, the ready
// card of the guided setup, every tooltip and every open drop-down. Each letter stands out from
// the fill under it, in the popups too.
TEST(SettingsContrast, RefusalsReadyCardTooltipsAndPopupsAreReadable) {
    struct State {
        // Printed as a C string, so a label handed over with data() has to end in a null.
        const char* name;
        OwnerPage page;
        std::optional<std::uint8_t> setup_step;
        // May be empty, as for the setup steps, and is then skipped.
        std::function<void(ConfigUi&)> prepare;
    };
    const auto refused_font = [](ConfigUi& ui) {
        ui.working_config.ui.font.preset = config::FontPreset::custom;
        ui.path_refusal = PathRefusal{"font_file", "Font file refused: /fonts/Frank.ttf is not a font"};
    };
    const auto mispalelim_row = [](ConfigUi& ui) { ui.working_config.content.mispalelim_he = {"A name", "Another"}; };
    std::vector<State> states{
        {"a refused font file", OwnerPage::advanced, std::nullopt, refused_font},
        {"the ready card", OwnerPage::home, 4, {}},
        {"a mispalelim row", OwnerPage::weekly_content, std::nullopt, mispalelim_row},
    };
    // Every status line a page may show.
    const auto statuses = [](ConfigUi& ui) {
        ui.testing_status = "Time override set: 07:45:00";
        ui.backup_status = "Configuration copied to the clipboard.";
        ui.zip_status = "ZIP lookup failed: timed out";
        ui.qr_import_status = "QR image imported. Select Save changes to apply it.";
        ui.pairing_status = "Pairing failed: the service answered 503";
        ui.poll_failure = "The last check for settings failed at 10:02: timed out";
        ui.error_text = "Failed to save: disk full";
    };
    for (const auto& info : owner_pages) states.push_back({info.tab_label.data(), info.page, std::nullopt, statuses});
    for (std::size_t step = 0; step < onboarding_step_labels.size(); ++step)
        states.push_back({onboarding_step_labels[step].data(), OwnerPage::home, static_cast<std::uint8_t>(step), {}});

    for (const State& state : states) {
        config::AppConfig running;
        running.onboarding_completed = true;
        const testing::ComputerZone new_york("America/New_York");  // the default place's
        ConfigUi ui = ConfigUi::create(running, "/nonexistent/config.toml");
        ui.toggle(running);
        ui.owner_page = state.page;
        if (state.setup_step) {
            ui.show_onboarding = true;
            ui.onboarding_step = *state.setup_step;
        }
        if (state.prepare) state.prepare(ui);
        ui.note_change();
        SettingsWindow window(ui);
        // Done before each_screenful, since open sections add to what there is to go through.
        open_every_section(window);
        std::vector<std::string_view> lists = kPopupLists;
        // Tooltips and lists draw into windows of their own, so the window's name alone would miss
        // their letters.
        lists.push_back(window.name());
        ImGuiIO& io = ImGui::GetIO();
        // Reports one failure for each scan: with five poor letters it describes the first and
        // adds "and 4 more letters".
        const auto scan = [&](const std::string& what) {
            const auto poor = testing::poor_contrast(testing::quads_of(window.frame(), lists), 4.5);
            if (!poor.empty())
                ADD_FAILURE() << state.name << ", " << what << ": " << testing::describe(poor.front()) << " and "
                              << poor.size() - 1 << " more letters";
        };
        const auto centre = [](const kit::WidgetSeen& w) {
            return ImVec2((w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2);
        };
        testing::each_screenful(
            window.name(), [&] { window.frame(); },
            [&] {
                Widgets widgets(window);
                scan("as shown");
                // A copy, because the observer keeps adding to widgets.seen during the frames
                // below, which would invalidate a loop over it.
                const std::vector<kit::WidgetSeen> shown = widgets.seen;
                for (const kit::WidgetSeen& w : shown) {
                    if (w.kind == kit::WidgetKind::button) {
                        io.MousePos = centre(w);
                        window.frame();
                        scan("under the pointer on " + w.name);
                    } else if (w.kind == kit::WidgetKind::choice) {
                        io.MousePos = centre(w);
                        window.frame();
                        // Press and release go in separate frames, as ImGui takes a click from the
                        // change between them.
                        io.MouseDown[0] = true;
                        window.frame();
                        io.MouseDown[0] = false;
                        window.frame();
                        scan("with " + w.name + " open");
                        // A press beside the window closes the list.
                        io.MousePos = {1270, 710};
                        // A list left open would lie over the widgets visited next.
                        io.MouseDown[0] = true;
                        window.frame();
                        io.MouseDown[0] = false;
                        window.frame();
                    }
                }
                io.MousePos = {-FLT_MAX, -FLT_MAX};
                window.frame();
            });
        // Confirms that the card scanned at this step was the one without issues.
        if (state.setup_step == 4) {
            EXPECT_TRUE(ui.shown_state.issues.empty()) << "the ready card is shown only without issues";
        }
    }
}

}  // namespace
}  // namespace korvane::app
