#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/board_save.h"
#include "app/computer_zone.h"
#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "app/settings/owner_actions.h"
#include "config/load_save.h"
#include "remote/net/owner_fake.h"

#include <nlohmann/json.hpp>

namespace korvane::app {
namespace {

using testing::Id;
using testing::PageDriver;

using remote::testing::OwnerFake;

// The Remote page over a working copy that points at the fake owner service.
struct RemotePage {
    explicit RemotePage(const OwnerFake& owner) {
        ui.http = owner.http;
        ui.working_config.remote_management.service_url = owner.base_url();
        page.frame();
    }
    // Frames, as the window draws them, until the pairing answer is in.
    void until_paired() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ui.pairing_rx && std::chrono::steady_clock::now() < give_up) {
            page.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        page.frame();
    }
    ConfigUi ui;
    PageDriver page{[this] {
        ui.collect_job_answers();
        ui.show_owner_remote();
    }};
};

// START PAIRING asks the service chosen by the protocol drop-down and puts the board's new
// identity into the working copy; the page says what to do next.
TEST(RemotePageActions, StartPairingAsksTheChosenProtocolsService) {
    struct Case {
        const char* protocol;  // the drop-down's entry
        std::uint8_t version;
        const char* path;
    };
    const std::vector<Case> cases{
        {"Production account platform (v2)", 2, "/api/v2/pair/start"},
        {"Legacy single-board companion (v1)", 1, "/api/fleet/pair/start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        OwnerFake owner;
        owner.answer(c.path,
                     {200, R"({"device_id":"b9","device_token":"t9","pairing_code":"K-1","expires_at":"soon"})"});
        RemotePage remote(owner);
        auto& rm = remote.ui.working_config.remote_management;
        rm.protocol_version = c.version == 2 ? 1 : 2;  // the drop-down has to change it
        remote.page.frame();
        remote.page.choose(Id{"##remote_protocol"}, c.protocol);
        EXPECT_EQ(rm.protocol_version, c.version);

        remote.page.click(Id{"START PAIRING###remote_pair"});
        remote.until_paired();
        const auto requests = owner.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(rm.board_id, "b9");
        EXPECT_EQ(rm.board_token, "t9");
        EXPECT_TRUE(rm.enabled);
        ASSERT_TRUE(remote.ui.pairing_status);
        EXPECT_TRUE(remote.ui.pairing_status->starts_with("PAIRING CODE: K-1\n")) << *remote.ui.pairing_status;
    }
}

TEST(RemotePageActions, AFailedPairingChangesNothing) {
    OwnerFake owner;
    owner.answer("/api/v2/pair/start", {503, ""});
    RemotePage remote(owner);
    const config::AppConfig before = remote.ui.working_config;
    remote.page.click(Id{"START PAIRING###remote_pair"});
    remote.until_paired();
    EXPECT_EQ(remote.ui.working_config, before);
    ASSERT_TRUE(remote.ui.pairing_status);
    EXPECT_TRUE(remote.ui.pairing_status->starts_with("Pairing failed: ")) << *remote.ui.pairing_status;
}

TEST(RemotePageActions, RemoveRemoteConnectionClearsTheCredentials) {
    OwnerFake owner;
    RemotePage remote(owner);
    auto& rm = remote.ui.working_config.remote_management;
    rm.enabled = true;
    rm.board_id = "b9";
    rm.board_token = "t9";
    rm.applied_revision = 12;
    remote.page.frame();
    remote.page.click(Id{"REMOVE REMOTE CONNECTION"});
    EXPECT_FALSE(rm.enabled);
    EXPECT_EQ(rm.board_id, "");
    EXPECT_EQ(rm.board_token, "");
    EXPECT_EQ(rm.applied_revision, 0u);
    EXPECT_EQ(remote.ui.pairing_status, "Remote credentials removed. Select Save & Apply to confirm.");
    EXPECT_TRUE(owner.requests().empty()) << "nothing is sent until the owner saves";
}

// A credential rotation that finishes while the window is open keeps the owner's edits and the
// window, and a save then writes the new credential, never the old one.
TEST(RemotePageActions, ARotationFinishingWhileTheWindowIsOpenKeepsTheEdits) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-rotation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    config::AppConfig running;
    running.onboarding_completed = true;
    running.remote_management.board_id = "b9";
    running.remote_management.board_token = "old-token";
    const testing::ComputerZone new_york("America/New_York");  // the default place's
    ConfigUi ui = ConfigUi::create(running, dir / "config.toml");
    ui.toggle(running);
    ui.working_config.remote_management.display_name = "Lobby screen";

    ui.take_rotated_credential("old-token", "new-token");
    EXPECT_TRUE(ui.open);
    EXPECT_EQ(ui.working_config.remote_management.display_name, "Lobby screen");
    EXPECT_EQ(ui.working_config.remote_management.board_token, "new-token");
    config::AppConfig rotated = running;
    rotated.remote_management.board_token = "new-token";
    ConfigUi unchanged = ConfigUi::create(rotated, "");
    EXPECT_EQ(ui.baseline_toml, unchanged.baseline_toml) << "the token alone is no change of the owner's";

    std::optional<config::AppConfig> pending;
    save_and_apply(ui, pending);
    write_as_the_board_does(ui, pending);
    ASSERT_TRUE(pending);
    auto saved = config::AppConfig::load_or_default(dir / "config.toml");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->remote_management.board_token, "new-token");
    EXPECT_EQ(saved->remote_management.display_name, "Lobby screen");

    // A connection the owner removed in the window stays removed.
    ConfigUi removed = ConfigUi::create(running, "");
    removed.toggle(running);
    removed.working_config.remote_management.board_token.clear();
    removed.take_rotated_credential("old-token", "new-token");
    EXPECT_EQ(removed.working_config.remote_management.board_token, "");
    std::filesystem::remove_all(dir);
}

// The saved credential and board id go only to the saved service: pairing with any other address
// (mistyped, or someone else's) starts as a board never paired, and nothing of the saved identity
// is in the request's headers or in the configuration it carries.
TEST(RemotePageActions, PairingWithAnotherAddressSendsNoneOfTheSavedIdentity) {
    OwnerFake saved_service;
    OwnerFake other;
    const std::string answer = R"({"board_id":"b9","board_token":"t9","pairing_code":"K-1","expires_at":"soon"})";
    saved_service.answer("/api/v2/pair/start", {200, answer});
    other.answer("/api/v2/pair/start", {200, answer});
    config::AppConfig running = remote::testing::paired_board({}, saved_service.base_url() + "/");
    running.onboarding_completed = true;

    struct Case {
        const char* name;
        std::string typed;  // the address in the page's field when START PAIRING is clicked
        OwnerFake* reached;
        bool identity_sent;
    };
    const Case cases[] = {
        {"the saved address", saved_service.base_url() + "/", &saved_service, true},
        {"the saved address with blanks and slashes", " " + saved_service.base_url() + "// ", &saved_service, true},
        {"another address", other.base_url(), &other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigUi ui = ConfigUi::create(running, "");
        ui.toggle(running);
        ui.http = saved_service.http;
        ui.http.ca_bundle_path = other.dir() / "both.pem";
        {
            std::ofstream both(ui.http.ca_bundle_path);
            for (const auto& bundle : {saved_service.http.ca_bundle_path, other.http.ca_bundle_path})
                both << std::ifstream(bundle).rdbuf();
        }
        PageDriver page{[&] {
            ui.collect_job_answers();
            ui.show_owner_remote();
        }};
        page.frame();
        page.type(Id{"##remote_service_url"}, c.typed);
        ASSERT_EQ(ui.working_config.remote_management.service_url, c.typed);
        const std::size_t before = c.reached->requests().size();
        page.click(Id{"START PAIRING###remote_pair"});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ui.pairing_rx && std::chrono::steady_clock::now() < give_up) {
            page.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto requests = c.reached->requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& sent = requests.back();
        const auto body = nlohmann::json::parse(sent.body);
        const auto& sent_section = body["config"]["remote_management"];
        if (c.identity_sent) {
            EXPECT_EQ(sent.header("Authorization"), "Bearer secret-token");
            EXPECT_EQ(body["board_id"], "board-1");
            EXPECT_EQ(sent_section["board_token"], "secret-token");
        } else {
            EXPECT_FALSE(sent.headers.contains("Authorization"));
            EXPECT_EQ(body["board_id"], "");
            EXPECT_EQ(sent_section["board_id"], "");
            EXPECT_EQ(sent_section["board_token"], "");
            EXPECT_EQ(sent.body.find("secret-token"), std::string::npos);
        }
        // The answer is taken all the same.
        EXPECT_EQ(ui.working_config.remote_management.board_token, "t9");
    }
}

// A credential goes back only to the address it came from: one the window got from the saved
// service goes to no address typed since, and one from a newly typed address goes back to it.
TEST(RemotePageActions, APairedCredentialGoesOnlyToTheAddressItCameFrom) {
    OwnerFake saved_service;
    OwnerFake other;
    saved_service.answer(
        "/api/v2/pair/start",
        {200, R"({"board_id":"from-saved","board_token":"token-of-saved","pairing_code":"K-1","expires_at":"soon"})"});
    other.answer(
        "/api/v2/pair/start",
        {200, R"({"board_id":"from-other","board_token":"token-of-other","pairing_code":"K-2","expires_at":"soon"})"});
    config::AppConfig running = remote::testing::paired_board({}, saved_service.base_url());
    running.onboarding_completed = true;
    ConfigUi ui = ConfigUi::create(running, "");
    ui.toggle(running);
    ui.http = saved_service.http;
    ui.http.ca_bundle_path = other.dir() / "both.pem";
    {
        std::ofstream both(ui.http.ca_bundle_path);
        for (const auto& bundle : {saved_service.http.ca_bundle_path, other.http.ca_bundle_path})
            both << std::ifstream(bundle).rdbuf();
    }
    PageDriver page{[&] {
        ui.collect_job_answers();
        ui.show_owner_remote();
    }};
    auto pair_with = [&](OwnerFake& service, const std::string& typed) {
        page.type(Id{"##remote_service_url"}, typed);
        page.click(Id{"START PAIRING###remote_pair"});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ui.pairing_rx && std::chrono::steady_clock::now() < give_up) {
            page.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto requests = service.requests();
        return requests.empty() ? fakes::RecordedRequest{} : requests.back();
    };
    page.frame();
    const auto first = pair_with(saved_service, saved_service.base_url());
    EXPECT_EQ(first.header("Authorization"), "Bearer secret-token");
    ASSERT_EQ(ui.working_config.remote_management.board_token, "token-of-saved");

    const auto to_other = pair_with(other, other.base_url());
    EXPECT_FALSE(to_other.headers.contains("Authorization"));
    EXPECT_EQ(to_other.body.find("from-saved"), std::string::npos);
    EXPECT_EQ(to_other.body.find("token-of-saved"), std::string::npos);
    EXPECT_EQ(to_other.body.find("secret-token"), std::string::npos);
    ASSERT_EQ(ui.working_config.remote_management.board_token, "token-of-other");

    // Paired again with the same typed address, the board shows that service its own identity.
    const auto again = pair_with(other, other.base_url() + "/");
    EXPECT_EQ(again.header("Authorization"), "Bearer token-of-other");
    // And back at the saved address, nothing that the other service gave goes with it.
    const auto back = pair_with(saved_service, saved_service.base_url());
    EXPECT_FALSE(back.headers.contains("Authorization"));
    EXPECT_EQ(back.body.find("token-of-other"), std::string::npos);
    EXPECT_EQ(back.body.find("from-other"), std::string::npos);
}

// An answer whose credential the board could not use (blank, with a control character that would
// end the request header, or longer than any credential) shows no pairing code and changes
// nothing: the owner would pair a board that can never poll.
TEST(RemotePageActions, AnAnswerWithAnUnusableCredentialShowsNoPairingCode) {
    const std::string tokens[] = {"", "   ", "tok\r\nX-Injected: 1", std::string(4097, 'n')};
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token.substr(0, 20));
        OwnerFake owner;
        const nlohmann::json answer{
            {"board_id", "b9"}, {"board_token", token}, {"pairing_code", "K-1"}, {"expires_at", "soon"}};
        owner.answer("/api/fleet/pair/start", {200, answer.dump()});
        RemotePage remote(owner);
        const config::AppConfig before = remote.ui.working_config;
        remote.page.click(Id{"START PAIRING###remote_pair"});
        remote.until_paired();
        EXPECT_EQ(remote.ui.working_config, before);
        EXPECT_EQ(remote.ui.pairing_status, "Pairing failed: pairing returned an invalid token");
    }
}

}  // namespace
}  // namespace korvane::app
