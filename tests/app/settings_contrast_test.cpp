#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <set>

#include "app/contrast_scan.h"
#include "app/settings/config_ui.h"
#include "ui/toolkit/headless.h"

namespace korvane::app {
namespace {

using testing::Quad;

// The settings windows as the shell opens them, headless, with a pointer the test moves.
class SettingsWindow {
public:
    explicit SettingsWindow(ConfigUi& ui) : ui_(ui) {}

    const ImDrawData& frame() {
        context_.bare_frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({940, 720});
            ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0x8F / 255.0f, 0x8C / 255.0f, 0x7E / 255.0f, 1));
            ImGui::Begin(name(), nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleColor();
            std::optional<config::AppConfig> pending;
            if (ui_.show_onboarding)
                ui_.show_onboarding_window(pending);
            else
                ui_.show_owner_center(pending, clock_);
            ImGui::End();
        });
        return *ImGui::GetDrawData();
    }
    const char* name() const { return ui_.show_onboarding ? "Welcome to Korvane" : "Owner Center"; }

private:
    ConfigUi& ui_;
    ui::HeadlessContext context_{{1280, 720}};
    std::int32_t offset_ = 0;
    std::string time_text_;
    std::optional<std::chrono::nanoseconds> time_override_;
    TestClockAccess clock_{&offset_, &time_text_, &time_override_, std::nullopt};
};

// Where the pointer may go to: every filled box with letters in it (buttons, fields, tabs) and
// every run of letters (labels, section titles, entries that light up under the pointer).
std::vector<std::pair<ImVec2, ImVec2>> targets(const std::vector<Quad>& quads) {
    std::vector<std::pair<ImVec2, ImVec2>> out;
    std::set<std::pair<int, int>> centres;
    const auto add = [&](ImVec2 min, ImVec2 max) {
        const std::pair<int, int> centre{static_cast<int>((min.x + max.x) / 2), static_cast<int>((min.y + max.y) / 2)};
        if (centres.insert(centre).second) out.emplace_back(min, max);
    };
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        if (!q.glyph) continue;
        // The letters that follow on the same line, close together, form one run.
        ImVec2 min = q.min, max = q.max;
        std::size_t j = i + 1;
        while (j < quads.size() && quads[j].glyph && std::abs(quads[j].min.y - q.min.y) < 4 &&
               quads[j].min.x - max.x < 12) {
            max.x = std::max(max.x, quads[j].max.x);
            max.y = std::max(max.y, quads[j].max.y);
            ++j;
        }
        add(min, max);
        i = j - 1;
    }
    return out;
}

// Under the pointer and while pressed, every letter of every page still stands out from the fill
// under it.
TEST(SettingsContrast, TextStaysReadableUnderThePointerAndWhilePressed) {
    struct Page {
        OwnerPage page;
        std::optional<std::uint8_t> setup_step;
    };
    std::vector<Page> pages;
    for (const auto& info : owner_pages) pages.push_back({info.page, std::nullopt});
    for (std::uint8_t step = 0; step < onboarding_step_labels.size(); ++step) pages.push_back({OwnerPage::home, step});

    for (const Page& page : pages) {
        config::AppConfig running;
        running.onboarding_completed = true;
        running.services.rules.resize(1);
        running.remote_management.board_token = "token";
        ConfigUi ui = ConfigUi::create(running, "/nonexistent/config.toml");
        ui.toggle(running);
        ui.working_config.services.rules[0].offset_minutes = 800;  // opens the rule editor
        ui.note_change();
        ui.owner_page = page.page;
        if (page.setup_step) {
            ui.show_onboarding = true;
            ui.onboarding_step = *page.setup_step;
        }
        SettingsWindow window(ui);
        const std::string where = page.setup_step ? "setup step " + std::to_string(*page.setup_step)
                                                  : "page " + std::to_string(static_cast<int>(page.page));
        ImGuiIO& io = ImGui::GetIO();
        const auto scan = [&](const char* state, ImVec2 min, ImVec2 max) {
            for (const auto& poor :
                 testing::poor_contrast(testing::quads_of(window.frame(), {window.name()}), 4.5, min, max))
                ADD_FAILURE() << where << ", " << state << ": " << testing::describe(poor);
        };
        testing::each_screenful(
            window.name(), [&] { window.frame(); },
            [&] {
                const auto shown = testing::quads_of(window.frame(), {window.name()});
                for (const auto& [min, max] : targets(shown)) {
                    io.MousePos = {(min.x + max.x) / 2, (min.y + max.y) / 2};
                    window.frame();
                    scan("under the pointer", min, max);
                    io.MouseDown[0] = true;
                    scan("pressed", min, max);
                    // Let go away from everything, so nothing is clicked.
                    io.MousePos = {-FLT_MAX, -FLT_MAX};
                    window.frame();
                    io.MouseDown[0] = false;
                    window.frame();
                }
            });
    }
}

}  // namespace
}  // namespace korvane::app
