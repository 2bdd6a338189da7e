#include <gtest/gtest.h>

#include "app/settings/remote_page.h"
#include "ui/headless.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {
namespace {

TEST(RemotePage, ServiceAddressRules) {
    EXPECT_EQ(companion_address("https://owner.test///"), "https://owner.test/companion/");
    // Only slashes at the very end go; blanks stay in the shown address.
    EXPECT_EQ(companion_address("  https://owner.test/ "), "  https://owner.test/ /companion/");
    EXPECT_TRUE(pairing_allowed("  https://owner.test/ "));
    EXPECT_FALSE(pairing_allowed("http://owner.test"));
    EXPECT_FALSE(pairing_allowed(""));
}

TEST(RemotePage, PollIntervalIsPulledIntoItsRangeWhenDrawn) {
    ui::HeadlessContext context;
    for (const auto& [stored, shown] : {std::pair<std::uint64_t, std::uint64_t>{5, 15}, {9000, 3600}, {60, 60}}) {
        ConfigUi ui;
        ui.working_config.remote_management.poll_seconds = stored;
        // With credentials, so the connection section is drawn as well.
        ui.working_config.remote_management.board_token = "tok";
        context.frame([&](ui::Rect) { ui.show_owner_remote(); });
        EXPECT_EQ(ui.working_config.remote_management.poll_seconds, shown);
    }
}

// On a screen of twice the pixels (display scale 2) the page is laid out in the same points, its
// strong headings too.
TEST(RemotePage, KeepsItsLayoutInPointsAtDisplayScaleTwo) {
    ui::HeadlessContext context;
    ConfigUi ui;
    ui.working_config.remote_management.board_token = "tok";
    auto content = [&](float display_scale) {
        ImGui::GetIO().DisplayFramebufferScale = {display_scale, display_scale};
        // The fonts are baked for the scale and the sizes asked for; the page then settles.
        for (int f = 0; f < 4; ++f) context.frame([&](ui::Rect) { ui.show_owner_remote(); });
        ImGuiWindow* window = ImGui::FindWindowByName("board");
        return window != nullptr ? window->ContentSize : ImVec2{};
    };
    const ImVec2 at_one = content(1);
    const ImVec2 at_two = content(2);
    ASSERT_GT(at_one.y, 0);
    EXPECT_NEAR(at_two.y, at_one.y, 0.5f);
}

}  // namespace
}  // namespace korvane::app
