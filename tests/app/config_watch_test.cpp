#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/config_watch.h"
#include "config/load_save.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane::app {
namespace {

class Watcher : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvane-watch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "config.toml";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the file with a modification time of its own, so no two writes look alike.
    void write(const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() - 1h + std::chrono::seconds(++writes));
    }
    static std::string titled(const std::string& title) { return "window_title = \"" + title + "\"\n"; }

    fs::path dir;
    fs::path path;
    int writes = 0;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(Watcher, LoadsAChangedFileAtMostEvery750Milliseconds) {
    write(titled("first"));
    ConfigWatcher watcher(path, t0);
    EXPECT_FALSE(watcher.poll(t0 + 800ms).has_value()) << "the file seen at start is not loaded again";

    write(titled("second"));
    EXPECT_FALSE(watcher.poll(t0 + 1500ms).has_value()) << "700 ms after the last check";
    auto reloaded = watcher.poll(t0 + 1550ms);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "second");
    EXPECT_FALSE(watcher.poll(t0 + 2400ms).has_value()) << "unchanged since";

    // A time that moves backwards is a change too.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << titled("older");
    fs::last_write_time(path, fs::file_time_type::clock::now() - 5h);
    reloaded = watcher.poll(t0 + 3200ms);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "older");
}

TEST_F(Watcher, InvalidEditGivesTheLastKnownGoodDocumentOrNothing) {
    write(titled("good"));
    ASSERT_TRUE(config::load_config(path).has_value());  // leaves the last-known-good copy
    ConfigWatcher watcher(path, t0);

    write("[location]\nlatitude = 91.0\n");
    auto reloaded = watcher.poll(t0 + 1s);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "good");

    // Without a good copy the running document stays, and the same bad file is not read again.
    fs::remove(config::last_good_config_path(path));
    write("window_title = [unclosed\n");
    EXPECT_FALSE(watcher.poll(t0 + 2s).has_value());
    write(titled("fixed"));
    reloaded = watcher.poll(t0 + 3s);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "fixed");
}

TEST_F(Watcher, RemovedFileKeepsTheRunningDocumentUntilItComesBack) {
    write(titled("kept"));
    ConfigWatcher watcher(path, t0);
    fs::remove(path);
    EXPECT_FALSE(watcher.poll(t0 + 1s).has_value());
    EXPECT_FALSE(watcher.poll(t0 + 2s).has_value());
    write(titled("back"));
    auto reloaded = watcher.poll(t0 + 3s);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "back");
}

TEST_F(Watcher, FileMissingAtStartIsLoadedWhenItAppears) {
    ConfigWatcher watcher(path, t0);
    EXPECT_FALSE(watcher.poll(t0 + 1s).has_value());
    write(titled("new"));
    auto reloaded = watcher.poll(t0 + 2s);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "new");
}

}  // namespace
}  // namespace korvane::app
