#include <gtest/gtest.h>

#include "app/settings/remote_page.h"
#include "ui/toolkit/headless.h"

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

}  // namespace
}  // namespace korvane::app
