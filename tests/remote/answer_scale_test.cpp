#include <time.h>

#include <gtest/gtest.h>

#include <string>

#include "remote/manager.h"
#include "remote/protocol.h"

namespace korvane::remote {
namespace {

// CPU seconds of this process: a bound on work, not on a clock that load can stretch.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Linear work on these sizes takes milliseconds; work that grows with the square takes minutes.
constexpr double kCpuBound = 5.0;

config::AppConfig paired() {
    config::AppConfig c;
    c.remote_management.enabled = true;
    c.remote_management.service_url = "https://owner.test";
    c.remote_management.board_id = "board-1";
    c.remote_management.board_token = "secret-token";
    c.remote_management.protocol_version = 2;
    return c;
}

// An answer acknowledging 150,000 results and re-sending 150,000 commands.
TEST(AnswerScale, ACollectedAnswerIsAcknowledgedInLinearTime) {
    constexpr int kResults = 150'000;
    RemoteManager manager;
    for (int i = 0; i < kResults; ++i) {
        manager.pending_results.push_back({"id-" + std::to_string(i), true, "Display data reloaded"});
        manager.in_flight_ids.push_back("id-" + std::to_string(i));
    }
    manager.pending_results.push_back({"later", true, "Test mode disabled"});
    RemoteSync sync;
    for (int i = 0; i < kResults; ++i) sync.commands.push_back({"id-" + std::to_string(i), "refresh_data"});
    sync.commands.push_back({"new", "refresh_data"});
    auto [tx, rx] = oneshot_channel<PollOutcome>();
    tx.send(std::move(sync));
    manager.sync_rx = std::move(rx);

    const double start = cpu_seconds();
    auto outcome = manager.tick(paired());
    EXPECT_LT(cpu_seconds() - start, kCpuBound);
    ASSERT_TRUE(outcome && *outcome);
    ASSERT_EQ((*outcome)->commands.size(), 1u);
    EXPECT_EQ((*outcome)->commands[0].id, "new");
    ASSERT_EQ(manager.pending_results.size(), 1u);
    EXPECT_EQ(manager.pending_results[0].id, "later");
}

// Every command object repeats a key the message does not define: readable, and read in one pass.
TEST(AnswerScale, RepeatedUnknownKeysAreFoundInLinearTime) {
    constexpr int kCommands = 40'000;
    std::string body = R"({"commands":[)";
    for (int i = 0; i < kCommands; ++i) {
        if (i > 0) body += ',';
        body += R"({"id":")" + std::to_string(i) + R"(","command":"refresh_data","x":1,"x":2})";
    }
    body += "]}";
    const double start = cpu_seconds();
    auto read = read_sync_response(body);
    EXPECT_LT(cpu_seconds() - start, kCpuBound);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->commands.size(), kMaxCommandsPerAnswer);
}

TEST(AnswerScale, AnAnswerCarriesAtMostTheCommandCap) {
    for (std::size_t count : {kMaxCommandsPerAnswer, kMaxCommandsPerAnswer + 1, std::size_t{150'000}}) {
        SCOPED_TRACE(count);
        std::string body = R"({"commands":[)";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) body += ',';
            body += R"({"id":")" + std::to_string(i) + R"(","command":"exit_test_mode"})";
        }
        body += "]}";
        auto read = read_sync_response(body);
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(read->commands.size(), std::min(count, kMaxCommandsPerAnswer));
        EXPECT_EQ(read->commands.back().id, std::to_string(read->commands.size() - 1));
        EXPECT_EQ(read->commands_left, count - read->commands.size());
    }
    // A command beyond the cap is still read: one that is not a command makes the answer unreadable.
    std::string body = R"({"commands":[)";
    for (std::size_t i = 0; i < kMaxCommandsPerAnswer; ++i) body += R"({"id":"a","command":"b"},)";
    body += R"({"id":7,"command":"b"}]})";
    EXPECT_FALSE(read_sync_response(body));
}

}  // namespace
}  // namespace korvane::remote
