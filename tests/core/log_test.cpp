#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace korvane {
namespace {

TEST(Log, LineFormAndLevelWords) {
    ::setenv("KORVANE_LOG", "debug", 1);
    testing::internal::CaptureStdout();
    log::init();
    log::get("korvane::test")->warn("disabling weather key={}", 3);
    log::get("korvane::test")->debug("detail");
    log::flush();
    std::string out = testing::internal::GetCapturedStdout();
    std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z WARN korvane::test: disabling weather key=3\n)"
                    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG korvane::test: detail\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Log, FilterPerTarget) {
    ::setenv("KORVANE_LOG", "warn,korvane::loud=info", 1);
    testing::internal::CaptureStdout();
    log::init();
    log::get("korvane::quiet")->info("hidden");
    log::get("korvane::loud")->info("shown");
    log::flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("hidden"), std::string::npos);
    EXPECT_NE(out.find("INFO korvane::loud: shown"), std::string::npos) << out;
}

// Workers often name a target first: a thread that finds another's new logger must not write
// with a pattern that was not yet set.
TEST(Log, ATargetFirstUsedOnManyThreadsAtOnceWritesTheBoardsForm) {
    ::setenv("KORVANE_LOG", "info", 1);
    testing::internal::CaptureStdout();
    log::init();
    constexpr int targets = 300, threads = 6;
    for (int t = 0; t < targets; ++t) {
        const std::string name = "korvane::race" + std::to_string(t);
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                ++ready;
                while (ready < threads) {
                }
                log::get(name)->info("x");
            });
        for (auto& thread : pool) thread.join();
    }
    log::flush();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z INFO korvane::race\d+: x)");
    std::istringstream lines(out);
    int count = 0, wrong = 0;
    std::string first_wrong;
    for (std::string l; std::getline(lines, l); ++count)
        if (!std::regex_match(l, line) && wrong++ == 0) first_wrong = l;
    EXPECT_EQ(count, targets * threads);
    EXPECT_EQ(wrong, 0) << first_wrong;
}

}  // namespace
}  // namespace korvane
