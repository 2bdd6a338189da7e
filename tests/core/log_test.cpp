/*
 * Checks the form of a log line, the filter by target, the first use of a target on many threads
 * and sinks that come and go while others log. The tests share the process's environment and
 * logger, so each sets KORVANE_LOG, starts the capture of stdout and only then calls log::init.
 * Each also flushes before it ends the capture, as lines still held back would otherwise be absent
 * from it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>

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
    // regex_match has to cover the whole output, so these two lines and nothing else may appear,
    // in this order. The level is WARN, not spdlog's own word "warning", and the time has six
    // digits after the second.
    std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z WARN korvane::test: disabling weather key=3\n)"
                    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG korvane::test: detail\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Log, FilterPerTarget) {
    ::setenv("KORVANE_LOG", "warn,korvane::loud=info", 1);
    testing::internal::CaptureStdout();
    log::init();
    // This target has no entry in the filter and falls under the bare "warn", so its info line is
    // dropped. korvane::loud has an entry of its own that lets info through.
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
        // A new name for each round, because only the first use of a name can race: after it the
        // logger exists.
        const std::string name = "korvane::race" + std::to_string(t);
        // A starting gate: each thread counts itself in and spins until all six are there, so that
        // their calls of get fall close together.
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                ++ready;
                while (ready < threads) {
                }
                log::get(name)->info("x");
            });
        // The threads hold name and ready by reference, so they must end before the round does.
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
    // A lost line would not show up as a wrong one, so the count is checked apart: 300 names on 6
    // threads make 1800 lines.
    EXPECT_EQ(count, targets * threads);
    EXPECT_EQ(wrong, 0) << first_wrong;
}

// Counts the lines it is given and those of any target but the one it is for.
class CountingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CountingSink(std::string target) : target_(std::move(target)) {}
    int lines() {
        // base_sink holds this same mutex while it calls sink_it_, so a count is not read in the
        // middle of a worker's line.
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int strangers() {
        std::lock_guard lock(mutex_);
        return strangers_;
    }

private:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        ++lines_;
        if (std::string_view(msg.logger_name.data(), msg.logger_name.size()) != target_) ++strangers_;
    }
    // Nothing is buffered here, but base_sink leaves this pure virtual, so it has to be defined.
    void flush_() override {}
    std::string target_;
    int lines_ = 0, strangers_ = 0;
};

// A test reads one module's lines while its workers go on logging: a sink attached and detached
// meanwhile gets that target's lines, no other's, and none once detached.
TEST(Log, ASinkAttachedWhileWorkersLogGetsItsTargetsLinesUntilDetached) {
    ::setenv("KORVANE_LOG", "info", 1);
    testing::internal::CaptureStdout();
    log::init();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (const char* target : {"korvane::tapped", "korvane::other"})
        workers.emplace_back([&stop, target] {
            auto logger = log::get(target);
            while (!stop) {
                logger->info("line");
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // a modest stream
            }
        });
    // Returns once the sink holds that many lines, so it needs a worker that is still logging to
    // the sink's target.
    const auto wait_for = [](CountingSink& sink, int lines) {
        while (sink.lines() < lines) std::this_thread::yield();
    };
    // Stays attached through all the rounds and acts as their clock: its growth shows that the
    // target went on logging.
    auto kept = std::make_shared<CountingSink>("korvane::tapped");
    log::attach("korvane::tapped", kept);
    for (int round = 0; round < 20; ++round) {
        auto sink = std::make_shared<CountingSink>("korvane::tapped");
        log::attach("korvane::tapped", sink);
        wait_for(*sink, 10);
        log::detach(sink);
        // Taken once detach has returned. Ten more lines must then reach kept before the counts
        // are compared, so a line still sent to the detached sink would have had time to show.
        const int held = sink->lines();
        wait_for(*kept, kept->lines() + 10);
        EXPECT_EQ(sink->lines(), held) << "round " << round;
        EXPECT_EQ(sink->strangers(), 0) << "round " << round;
    }
    log::detach(kept);
    EXPECT_EQ(kept->strangers(), 0);
    // Only now, since the waits above depend on running workers.
    stop = true;
    for (auto& worker : workers) worker.join();
    log::flush();
    // Called to give stdout back; the text itself is not looked at.
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace korvane
