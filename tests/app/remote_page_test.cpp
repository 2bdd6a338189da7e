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

Received<Result<remote::PairingResult>> ready(Result<remote::PairingResult> value) {
    return {RecvStatus::ready, std::move(value)};
}

TEST(RemotePage, PairingAnswersChangeOnlyTheWorkingCopysCredentials) {
    ConfigUi base;
    auto& rm = base.working_config.remote_management;
    rm.service_url = "https://owner.test//";
    rm.protocol_version = 2;
    rm.applied_revision = 44;
    rm.board_id = "old";
    base.pairing_rx.emplace(oneshot_channel<Result<remote::PairingResult>>().second);

    struct Case {
        const char* name;
        Received<Result<remote::PairingResult>> answer;
        std::optional<std::string> status;
        bool paired;
    };
    Case cases[] = {
        {"none yet", {RecvStatus::empty, std::nullopt}, std::nullopt, false},
        {"interrupted", {RecvStatus::disconnected, std::nullopt}, "Pairing request was interrupted.", false},
        {"failed", ready(fail("pairing request failed: refused")), "Pairing failed: pairing request failed: refused",
         false},
        {"paired", ready(remote::PairingResult{"b-7", "tok", "QX-12", "2026-12-16 03:20 UTC"}),
         "PAIRING CODE: QX-12\nOpen https://owner.test/companion/ on the owner's phone. Select Save & Apply on this "
         "display after the owner pairs. This code expires at 2026-12-16 03:20 UTC.",
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigUi ui;
        ui.working_config = base.working_config;
        ui.pairing_rx.emplace(oneshot_channel<Result<remote::PairingResult>>().second);
        apply_pairing_answer(ui, std::move(c.answer));
        EXPECT_EQ(ui.pairing_status, c.status);
        EXPECT_EQ(ui.pairing_rx.has_value(), !c.status.has_value());
        auto expected = base.working_config;
        if (c.paired) {
            expected.remote_management.enabled = true;
            expected.remote_management.board_id = "b-7";
            expected.remote_management.board_token = "tok";
            expected.remote_management.applied_revision = 0;
        }
        EXPECT_EQ(ui.working_config, expected);
    }
}

TEST(RemotePage, CollectingLooksWithoutWaiting) {
    ConfigUi ui;
    EXPECT_FALSE(collect_pairing_answer(ui));
    auto [tx, rx] = oneshot_channel<Result<remote::PairingResult>>();
    ui.pairing_rx.emplace(std::move(rx));
    EXPECT_TRUE(collect_pairing_answer(ui));
    tx.send(fail("x"));
    EXPECT_FALSE(collect_pairing_answer(ui));
    EXPECT_EQ(ui.pairing_status, "Pairing failed: x");
    EXPECT_FALSE(ui.pairing_rx);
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
