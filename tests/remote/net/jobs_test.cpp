#include <gtest/gtest.h>

#include <algorithm>

#include "remote/jobs.h"
#include "remote/net/owner_fake.h"

namespace korvane::remote {
namespace {
using namespace std::chrono_literals;
using testing::Crowd;
using testing::OwnerFake;

config::AppConfig board_at(const std::string& base) {
    return testing::paired_board({}, base);
}

std::vector<std::string> ids(const char* prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

TEST(CommandJobs, FortyScreenshotsRunFourAtATimeInTheirOrder) {
    Crowd crowd;  // outlives the fake's handlers
    OwnerFake fake;
    fakes::Gate& gate = fake.new_gate();
    fake.respond("/api/v2/device/screenshots", crowd.responder(gate, "id"));
    const auto config = board_at(fake.base_url());
    auto image = std::make_shared<const CapturedImage>(CapturedImage{2, 2, std::vector<std::uint8_t>(16, 255)});

    CommandJobs jobs;
    const auto all = ids("s", 40);
    for (const auto& id : all) EXPECT_TRUE(jobs.add_screenshot(id));
    EXPECT_FALSE(jobs.add_screenshot("s7")) << "an id waiting for its outcome starts nothing";

    std::vector<std::string> turns = jobs.take_capture_turns();
    EXPECT_EQ(turns, ids("s", 4));
    EXPECT_TRUE(jobs.take_capture_turns().empty()) << "no fifth turn while four are being captured";
    // A capture that nobody asked for starts nothing.
    jobs.start_upload("s9", image, config, fake.http);
    std::vector<std::pair<std::string, std::shared_ptr<const CapturedImage>>> shots;
    shots.reserve(turns.size());
    for (const auto& id : turns) shots.emplace_back(id, image);
    jobs.start_uploads(shots, config, fake.http);
    ASSERT_TRUE(gate.wait_for_holders(4));
    EXPECT_EQ(jobs.uploads_running(), 4u);
    EXPECT_TRUE(jobs.take_capture_turns().empty());
    gate.release();

    std::vector<std::string> answered;
    for (int i = 0; i < 10000 && answered.size() < all.size(); ++i) {
        for (auto& finished : jobs.take_finished_uploads()) {
            ASSERT_TRUE(finished.outcome) << finished.outcome.error();
            EXPECT_EQ(*finished.outcome, "Screenshot uploaded: shot-" + finished.id);
            answered.push_back(finished.id);
        }
        for (auto& id : jobs.take_capture_turns()) {
            turns.push_back(id);
            jobs.start_upload(id, image, config, fake.http);
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(turns, all);
    std::sort(answered.begin(), answered.end());
    auto sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(answered, sorted);
    EXPECT_LE(crowd.peak(), 4);
    EXPECT_EQ(jobs.uploads_running(), 0u);
    EXPECT_TRUE(jobs.add_screenshot("s7")) << "a finished id may start again";
}

// A window is captured and encoded only as fast as the service takes the pictures: while one
// is being sent, the screenshots asked for since wait, and then share one capture.
TEST(CommandJobs, AScreenshotIsCapturedOnlyOnceTheLastOneIsTaken) {
    Crowd crowd;  // outlives the fake's handlers
    OwnerFake fake;
    fakes::Gate& gate = fake.new_gate();
    fake.respond("/api/v2/device/screenshots", crowd.responder(gate, "id"));
    const auto config = board_at(fake.base_url());
    auto image = std::make_shared<const CapturedImage>(CapturedImage{2, 2, std::vector<std::uint8_t>(16, 255)});

    CommandJobs jobs;
    ASSERT_TRUE(jobs.add_screenshot("s1"));
    ASSERT_EQ(jobs.take_capture_turns(), ids("s", 1));
    jobs.start_upload("s1", image, config, fake.http);
    ASSERT_TRUE(gate.wait_for_holders(1));
    for (const auto& id : {"s2", "s3", "s4"}) ASSERT_TRUE(jobs.add_screenshot(id));
    EXPECT_TRUE(jobs.take_capture_turns().empty()) << "captured while the last picture is still on its way";
    gate.release();

    std::vector<std::string> turns;
    for (int i = 0; i < 10000 && turns.empty(); ++i) {
        for (auto& finished : jobs.take_finished_uploads()) EXPECT_EQ(finished.id, "s1");
        turns = jobs.take_capture_turns();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(turns, (std::vector<std::string>{"s2", "s3", "s4"}));
    std::vector<std::pair<std::string, std::shared_ptr<const CapturedImage>>> shots;
    shots.reserve(turns.size());
    for (const auto& id : turns) shots.emplace_back(id, image);
    jobs.start_uploads(shots, config, fake.http);
    std::vector<std::string> answered;
    for (int i = 0; i < 10000 && answered.size() < 3; ++i) {
        for (auto& finished : jobs.take_finished_uploads()) {
            EXPECT_TRUE(finished.outcome) << finished.outcome.error();
            answered.push_back(finished.id);
        }
        std::this_thread::sleep_for(1ms);
    }
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, turns);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) EXPECT_EQ(request.body, requests.front().body);
}

TEST(CommandJobs, RotationsRunOneAtATimeEachWithTheCredentialOfItsStart) {
    Crowd crowd;  // outlives the fake's handlers
    OwnerFake fake;
    fakes::Gate& gate = fake.new_gate();
    fake.respond("/api/v2/device/credentials/rotate", crowd.responder(gate, "board_token"));
    auto config = board_at(fake.base_url());

    CommandJobs jobs;
    for (const auto& id : ids("r", 3)) EXPECT_TRUE(jobs.add_rotation(id));
    EXPECT_FALSE(jobs.add_rotation("r2"));
    jobs.start_rotations(config, fake.http);
    jobs.start_rotations(config, fake.http);
    ASSERT_TRUE(gate.wait_for_holders(1));
    EXPECT_EQ(jobs.rotations_running(), 1u);
    gate.release();

    std::vector<std::string> answered;
    for (int i = 0; i < 10000 && answered.size() < 3; ++i) {
        for (auto& finished : jobs.take_finished_rotations()) {
            ASSERT_TRUE(finished.outcome) << finished.outcome.error();
            answered.push_back(finished.id);
            // The shell stores each new credential before the next rotation starts.
            config.remote_management.board_token = *finished.outcome;
        }
        jobs.start_rotations(config, fake.http);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(answered, ids("r", 3));
    EXPECT_EQ(crowd.peak(), 1);
    EXPECT_EQ(crowd.arrival_order(), ids("r", 3));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + std::string(40, 'n') + "r1");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer " + std::string(40, 'n') + "r2");
}

}  // namespace
}  // namespace korvane::remote
