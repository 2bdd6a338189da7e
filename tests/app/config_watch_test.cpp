#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>

#include "app/config_watch.h"
#include "config/load_save.h"
#include "core/file.h"
#include "core/log.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a reloaded file must stay as it is before it is kept as the last-known-good copy.
constexpr auto kSettled = 10s;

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
        sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_lines);
        sink->set_pattern("%l %v");
        log::attach("korvane::app", sink);
    }
    void TearDown() override {
        log::detach(sink);
        fs::remove_all(dir);
    }

    // Writes the file with a modification time of its own, so no two writes look alike.
    void write(const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() - 1h + std::chrono::seconds(++writes));
    }
    static std::string titled(const std::string& title) { return "window_title = \"" + title + "\"\n"; }

    // A poll at that time; a read it starts on the worker is waited for and taken.
    static std::optional<config::AppConfig> poll_and_take(ConfigWatcher& watcher,
                                                          std::chrono::steady_clock::time_point at) {
        auto loaded = watcher.poll(at);
        if (!loaded && watcher.loading()) {
            watcher.wait_for_load();
            loaded = watcher.poll(at);
        }
        return loaded;
    }
    // The next check, one interval after the last.
    std::optional<config::AppConfig> check(ConfigWatcher& watcher) {
        now += ConfigWatcher::kInterval;
        return poll_and_take(watcher, now);
    }
    std::string logged() const { return log_lines.str(); }
    // Checks over the 10 s that make a loaded file the last-known-good copy.
    void settle(ConfigWatcher& watcher) {
        for (auto held = 0ms; held <= kSettled; held += ConfigWatcher::kInterval)
            EXPECT_FALSE(check(watcher).has_value());
    }

    fs::path dir;
    fs::path path;
    int writes = 0;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::time_point{} + 1h;
    std::chrono::steady_clock::time_point now = t0;
    std::ostringstream log_lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

TEST_F(Watcher, LoadsAChangedFileOnceItHoldsStillForOneFurtherCheck) {
    write(titled("first"));
    ConfigWatcher watcher(path, t0);
    EXPECT_FALSE(watcher.poll(t0 + 800ms).has_value()) << "the file seen at start is not loaded again";

    write(titled("second"));
    EXPECT_FALSE(watcher.poll(t0 + 1500ms).has_value()) << "700 ms after the last check";
    EXPECT_FALSE(watcher.poll(t0 + 1550ms).has_value()) << "first seen changed: it may still be being written";
    EXPECT_FALSE(watcher.poll(t0 + 2250ms).has_value()) << "700 ms after the last check";
    auto reloaded = poll_and_take(watcher, t0 + 2300ms);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "second");
    EXPECT_FALSE(watcher.poll(t0 + 3100ms).has_value()) << "unchanged since";

    // A time that moves backwards is a change too.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << titled("older");
    fs::last_write_time(path, fs::file_time_type::clock::now() - 5h);
    now = t0 + 3100ms;
    EXPECT_FALSE(check(watcher).has_value());
    reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "older");
}

TEST_F(Watcher, AFileStillChangingWaitsUntilItHoldsStill) {
    write(titled("first"));
    ConfigWatcher watcher(path, t0);
    for (const char* title : {"a", "bb", "ccc"}) {
        write(titled(title));
        EXPECT_FALSE(check(watcher).has_value()) << title;
    }
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "ccc");
}

// The ordinary in-place rewrite of an editor or a script: truncate, a pause of a few checks,
// then the new text, while the watcher keeps checking. No check may take the empty file for a
// document of defaults, nor let it replace the good copy.
TEST_F(Watcher, InPlaceRewritesNeverLoadTheTruncatedFile) {
    write(titled("start"));
    ASSERT_TRUE(config::load_config(path).has_value());
    ConfigWatcher watcher(path, t0);
    std::string running = "start";
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Longer each round, so no two rounds' files look alike whatever the clock's resolution.
        const std::string title = "round " + std::string(static_cast<std::size_t>(round) + 1, 'x');
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int pause = 0; pause < round % 4; ++pause) {
            const auto loaded = check(watcher);
            ASSERT_FALSE(loaded.has_value()) << "loaded the truncated file: " << loaded->window_title;
        }
        ASSERT_FALSE(read_file(config::last_good_config_path(path))->empty());
        const std::string text = titled(title);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        for (int after = 0; after < 2 + round % 2; ++after) {
            if (auto loaded = check(watcher)) running = loaded->window_title;
        }
        ASSERT_EQ(running, title);
        // Kept as the good copy once it has held still for 10 s.
        settle(watcher);
        watcher.wait_for_copy();
        ASSERT_EQ(*read_file(config::last_good_config_path(path)), text);
    }
}

TEST_F(Watcher, ZeroByteFileIsTakenAsNotYetWrittenWithOneWarning) {
    write(titled("good"));
    ASSERT_TRUE(config::load_config(path).has_value());
    ConfigWatcher watcher(path, t0);
    write("");
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(check(watcher).has_value());
    EXPECT_EQ(logged(), "warning config file " + path.string() +
                            " is empty, taken as not yet written; keeping the running configuration\n");
    EXPECT_EQ(*read_file(config::last_good_config_path(path)), titled("good"));

    write(titled("written"));
    EXPECT_FALSE(check(watcher).has_value());
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "written");
}

// The copy of a file that loaded is flushed to disk, which a slow card takes a good part of a
// second over: the reload is the frame's, the copy a worker's, and a load that may fall back to
// the copy waits for it.
TEST_F(Watcher, TheLastKnownGoodCopyIsWrittenWhileTheFramesGoOn) {
    write(titled("good"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> written{0};
    ConfigWatcher watcher(path, t0, [&](const fs::path& config_path, const std::string& bytes) {
        released.wait();
        config::keep_last_good_copy(config_path, bytes);
        ++written;
    });
    write(titled("second"));
    EXPECT_FALSE(check(watcher).has_value());
    const auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "second");
    auto polled = std::async(std::launch::async, [&] { settle(watcher); });
    const bool returned = polled.wait_for(10s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(returned) << "the check waited for the copy to be written";
    polled.get();
    watcher.wait_for_copy();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(*read_file(config::last_good_config_path(path)), titled("second"));

    // A broken file falls back to the copy just written, and writes none.
    write("window_title = [unclosed\n");
    EXPECT_FALSE(check(watcher).has_value());
    const auto fallback = check(watcher);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->window_title, "second");
    watcher.wait_for_copy();
    EXPECT_EQ(written.load(), 1);
}

// An editor that pauses after its first lines for longer than two checks has that part loaded;
// it becomes the last-known-good copy only once the file has stayed as it is for 10 s of the
// watcher's clock, so the rest of the write, or a broken file after it, still finds the good copy.
TEST_F(Watcher, AReloadedFileBecomesTheGoodCopyOnlyOnceItHasHeldStillForTenSeconds) {
    const auto copy = config::last_good_config_path(path);
    write(titled("good"));
    ASSERT_TRUE(config::load_config(path).has_value());
    ConfigWatcher watcher(path, t0);

    write("sample_mode = true\n");  // the first line of a rewrite, then a pause
    EXPECT_FALSE(check(watcher).has_value());
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "Korvane");
    const auto loaded_at = now;
    while (now + ConfigWatcher::kInterval - loaded_at < kSettled) EXPECT_FALSE(check(watcher).has_value());
    watcher.wait_for_copy();
    EXPECT_EQ(*read_file(copy), titled("good")) << "held still for less than 10 s";

    write("sample_mode = true\n" + titled("whole"));  // the rest of the write
    EXPECT_FALSE(check(watcher).has_value());
    reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "whole");
    watcher.wait_for_copy();
    EXPECT_EQ(*read_file(copy), titled("good"));

    // A broken edit within the 10 s falls back to the good copy, never to the half-written file.
    write("window_title = [unclosed\n");
    EXPECT_FALSE(check(watcher).has_value());
    reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "good");

    write("sample_mode = true\n" + titled("whole again"));
    EXPECT_FALSE(check(watcher).has_value());
    ASSERT_TRUE(check(watcher).has_value());
    settle(watcher);
    watcher.wait_for_copy();
    EXPECT_EQ(*read_file(copy), "sample_mode = true\n" + titled("whole again"));
}

// The board's own save is flushed to disk on a worker, as the copy is. Meanwhile the checks
// wait, so no edit is loaded under the save; once it is taken the file it left counts as seen,
// and an edit after it is loaded.
TEST_F(Watcher, TheBoardsOwnSaveIsMadeWhileTheFramesGoOn) {
    write(titled("good"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ConfigWatcher watcher(path, t0, config::keep_last_good_copy,
                          [&](const config::AppConfig& document, const fs::path& file) {
                              released.wait();
                              return document.save(file);
                          });
    auto document = config::AppConfig::from_validated_toml(titled("saved"));
    ASSERT_TRUE(document.has_value());
    auto started = std::async(std::launch::async, [&] { watcher.start_save(*document); });
    const bool returned = started.wait_for(10s) == std::future_status::ready;
    if (!returned) release.set_value();
    ASSERT_TRUE(returned) << "the save held its caller";
    EXPECT_FALSE(watcher.finished_save().has_value());
    write(titled("beside"));
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_FALSE(check(watcher).has_value());

    release.set_value();
    const auto saved = watcher.wait_for_save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(*saved) << saved->error();
    EXPECT_FALSE(watcher.saving());
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_FALSE(check(watcher).has_value());
    write(titled("after"));
    EXPECT_FALSE(check(watcher).has_value());
    const auto edited = check(watcher);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->window_title, "after");
}

// A save over an edit not loaded yet reads and parses that edit on the worker: its caller goes
// on at once, and the edit, changed as asked, is saved and then loaded by the checks. Without
// such an edit the document given is saved, read from nowhere.
TEST_F(Watcher, ASaveOverAnUnloadedEditReadsItOnTheWorker) {
    struct Case {
        std::string edit;         // written after the watcher saw the file; none when empty
        std::string saved_title;  // the title the save leaves in the file
        bool kept_edit;
    };
    const Case cases[] = {
        {titled("edited"), "edited", true},
        {"", "running", false},
        {"window_title = = \"no document\"\n", "running", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        write(titled("good"));
        ConfigWatcher watcher(path, now);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> reads{0};
        watcher.set_edit_reader([&](const fs::path& file) {
            ++reads;
            released.wait();
            return read_file(file);
        });
        if (!c.edit.empty()) write(c.edit);
        auto running = config::AppConfig::from_validated_toml(titled("running"));
        ASSERT_TRUE(running.has_value());
        auto started = std::async(std::launch::async, [&] {
            watcher.start_save_over_unloaded_edit(
                *running, [](config::AppConfig& d) { d.remote_management.board_token = "new"; });
        });
        const bool returned = started.wait_for(10s) == std::future_status::ready;
        if (!returned) release.set_value();
        ASSERT_TRUE(returned) << "the read held its caller";
        release.set_value();
        const auto saved = watcher.wait_for_save();
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(*saved) << saved->error();
        EXPECT_EQ(reads.load(), c.edit.empty() ? 0 : 1);
        EXPECT_EQ(watcher.last_save_kept_edit(), c.kept_edit);
        auto on_disk = config::AppConfig::load_or_default(path);
        ASSERT_TRUE(on_disk.has_value());
        EXPECT_EQ(on_disk->window_title, c.saved_title);
        EXPECT_EQ(on_disk->remote_management.board_token, "new");
        // A kept edit is loaded by the checks; the board's own document is not loaded again.
        std::optional<config::AppConfig> loaded;
        for (int i = 0; i < 3 && !loaded; ++i) loaded = check(watcher);
        EXPECT_EQ(loaded.has_value(), c.kept_edit);
        if (loaded) {
            EXPECT_EQ(loaded->window_title, "edited");
        }
    }
}

// A save of the board's own while an editor pauses after its first lines: the file is neither
// taken as a document nor kept as the good copy until it has held still for 10 s; the save waits,
// says so, and the editor's whole file survives it.
TEST_F(Watcher, ABoardsSaveWaitsWhileAnEditorPauses) {
    struct Case {
        const char* what;
        bool rotation;           // else a received configuration
        std::string file_title;  // what the file holds after the save
    };
    const Case cases[] = {{"a received configuration", false, "received"}, {"a rotated credential", true, "whole"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_lines.str("");
        const auto copy = config::last_good_config_path(path);
        fs::remove(copy);
        write(titled("good"));
        ASSERT_TRUE(config::load_config(path).has_value());
        ConfigWatcher watcher(path, now);
        // The wall clock runs with the test's, so the editor's writes are of "now".
        const auto wall_start = std::chrono::system_clock::now() + 24h;
        const auto start = now;
        const auto wall = [&] { return wall_start + (now - start); };
        watcher.set_wall_clock(wall);
        const auto stamp = [&] { fs::last_write_time(path, std::chrono::file_clock::from_sys(wall())); };

        // The editor keeps the file open: what it writes after a rename by the board is lost.
        std::ofstream editor(path, std::ios::binary | std::ios::trunc);
        editor << "sample_mode = true\n" << std::flush;
        stamp();
        EXPECT_FALSE(check(watcher).has_value());
        auto prefix = check(watcher);
        ASSERT_TRUE(prefix.has_value()) << "the first lines load on their own";

        auto received = config::AppConfig::from_validated_toml(titled("received"));
        ASSERT_TRUE(received.has_value());
        if (c.rotation)
            watcher.start_save_over_unloaded_edit(
                *prefix, [](config::AppConfig& d) { d.remote_management.board_token = "new"; });
        else
            watcher.start_board_save(*received);
        EXPECT_TRUE(watcher.saving());
        EXPECT_TRUE(watcher.save_waits_for_settle());
        EXPECT_NE(logged().find("the board's save waits for it to hold still"), std::string::npos) << logged();
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(check(watcher).has_value());
        EXPECT_TRUE(watcher.save_waits_for_settle()) << "the pause goes on";

        editor << titled("whole") << std::flush;
        editor.close();
        stamp();
        const auto finished_at = now;
        EXPECT_FALSE(check(watcher).has_value());
        auto whole = check(watcher);
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->window_title, "whole");
        while (watcher.save_waits_for_settle() && now - finished_at < 2 * kSettled) {
            EXPECT_FALSE(check(watcher).has_value());
            if (watcher.save_waits_for_settle()) {
                EXPECT_LT(now - finished_at, kSettled);
            }
        }
        EXPECT_GE(now - finished_at, kSettled);
        const auto saved = watcher.wait_for_save();
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(*saved) << saved->error();
        EXPECT_NE(logged().find("held still; the board's save goes on"), std::string::npos) << logged();
        watcher.wait_for_copy();

        auto on_disk = config::AppConfig::from_validated_toml(*read_file(path));
        ASSERT_TRUE(on_disk.has_value());
        EXPECT_EQ(on_disk->window_title, c.file_title);
        auto kept = config::AppConfig::from_validated_toml(*read_file(copy));
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->window_title, "whole") << "the editor's whole file, never its first lines";
        if (c.rotation) {
            EXPECT_TRUE(on_disk->sample_mode);
            EXPECT_EQ(on_disk->remote_management.board_token, "new");
            EXPECT_EQ(kept->remote_management.board_token, "new") << "the copy carries the new credential";
        }
    }
}

// A save or a read whose job throws, whatever it throws, ends with an error that is logged; the
// running document stays, and the watcher goes on loading later edits.
TEST_F(Watcher, AJobThatThrowsEndsWithALoggedErrorAndTheWatcherGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk gone"); }},
        {"anything else", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        log_lines.str("");
        write(titled("good"));
        std::atomic<bool> throwing{true};
        ConfigWatcher watcher(
            path, now, config::keep_last_good_copy,
            [&](const config::AppConfig& document, const fs::path& file) {
                if (throwing) c.thrower();
                return document.save(file);
            },
            [&](const fs::path& file) {
                if (throwing) c.thrower();
                return config::load_config(file, config::LastGoodCopy::leave);
            });
        auto document = config::AppConfig::from_validated_toml(titled("saved"));
        ASSERT_TRUE(document.has_value());
        watcher.start_save(*document);
        std::optional<Result<void>> saved;
        EXPECT_NO_THROW(saved = watcher.wait_for_save()) << c.what;
        ASSERT_TRUE(saved.has_value()) << c.what;
        EXPECT_FALSE(*saved) << c.what;
        EXPECT_FALSE(watcher.saving()) << c.what;

        write(titled("edited"));
        EXPECT_FALSE(check(watcher).has_value()) << c.what;
        EXPECT_NO_THROW(EXPECT_FALSE(check(watcher).has_value())) << c.what;
        EXPECT_FALSE(watcher.loading()) << c.what;
        EXPECT_NE(logged().find("the save failed"), std::string::npos) << c.what << ": " << logged();
        EXPECT_NE(logged().find("the load failed"), std::string::npos) << c.what << ": " << logged();

        throwing = false;
        write(titled("later"));
        EXPECT_FALSE(check(watcher).has_value()) << c.what;
        const auto later = check(watcher);
        ASSERT_TRUE(later.has_value()) << c.what;
        EXPECT_EQ(later->window_title, "later") << c.what;
    }
}

TEST_F(Watcher, InvalidEditGivesTheLastKnownGoodDocumentOrNothing) {
    write(titled("good"));
    ASSERT_TRUE(config::load_config(path).has_value());  // leaves the last-known-good copy
    ConfigWatcher watcher(path, t0);

    write("[location]\nlatitude = 91.0\n");
    EXPECT_FALSE(check(watcher).has_value());
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "good");

    // Without a good copy the running document stays, and the same bad file is not read again.
    fs::remove(config::last_good_config_path(path));
    write("window_title = [unclosed\n");
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_FALSE(check(watcher).has_value());
    write(titled("fixed"));
    EXPECT_FALSE(check(watcher).has_value());
    reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "fixed");
}

TEST_F(Watcher, RemovedFileKeepsTheRunningDocumentUntilItComesBack) {
    write(titled("kept"));
    ConfigWatcher watcher(path, t0);
    fs::remove(path);
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_FALSE(check(watcher).has_value());
    EXPECT_EQ(logged(),
              "warning config file " + path.string() + " cannot be read; keeping the running configuration\n");
    write(titled("back"));
    EXPECT_FALSE(check(watcher).has_value());
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "back");
}

// A board that never had a file runs on its defaults: said once, and not as a fault.
TEST_F(Watcher, FileMissingAtStartIsLoadedWhenItAppears) {
    ConfigWatcher watcher(path, t0);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(check(watcher).has_value());
    EXPECT_EQ(logged(), "info config file " + path.string() + " does not exist; running on the defaults\n");
    write(titled("new"));
    EXPECT_FALSE(check(watcher).has_value());
    auto reloaded = check(watcher);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "new");
}

// The file is read and parsed on a worker, as a large one takes a good part of a second: the
// checks go on with the running document meanwhile, and the first poll after the read gives its
// document. A file written again while it was read is loaded as it is then, never as it was.
TEST_F(Watcher, TheFileIsReadOnAWorkerWhileTheFramesGoOn) {
    write(titled("first"));
    // Each read waits until its own gate opens.
    std::promise<void> gates[3];
    std::shared_future<void> opened[3];
    for (int k = 0; k < 3; ++k) opened[k] = gates[k].get_future().share();
    std::atomic<int> loads{0};
    ConfigWatcher watcher(path, t0, config::keep_last_good_copy, ConfigWatcher::Saver{}, [&](const fs::path& file) {
        opened[std::min(loads++, 2)].wait();
        return config::load_config(file, config::LastGoodCopy::leave);
    });
    auto& release = gates[0];
    write(titled("second"));
    now += ConfigWatcher::kInterval;
    EXPECT_FALSE(watcher.poll(now).has_value());
    auto polled = std::async(std::launch::async, [&] {
        now += ConfigWatcher::kInterval;
        return watcher.poll(now);
    });
    const bool returned = polled.wait_for(10s) == std::future_status::ready;
    if (!returned) release.set_value();
    ASSERT_TRUE(returned) << "the check waited for the read";
    EXPECT_FALSE(polled.get().has_value());
    EXPECT_TRUE(watcher.loading());
    for (int k = 0; k < 3; ++k) {
        now += ConfigWatcher::kInterval;
        EXPECT_FALSE(watcher.poll(now).has_value()) << "no second read while one is under way";
    }
    release.set_value();
    watcher.wait_for_load();
    EXPECT_EQ(loads.load(), 1);
    const auto reloaded = watcher.poll(now);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->window_title, "second");
    EXPECT_FALSE(watcher.loading());

    // Written again during the read: that read is dropped, and the file as it is now is loaded.
    write(titled("third"));
    EXPECT_FALSE(check(watcher).has_value());
    now += ConfigWatcher::kInterval;
    EXPECT_FALSE(watcher.poll(now).has_value());
    ASSERT_TRUE(watcher.loading());
    write(titled("fourth"));
    gates[1].set_value();
    gates[2].set_value();
    watcher.wait_for_load();
    EXPECT_FALSE(watcher.poll(now).has_value()) << "the file changed while it was read";
    EXPECT_FALSE(check(watcher).has_value());
    const auto latest = check(watcher);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->window_title, "fourth");
}

// A file over 32 MiB is refused before it is read, and the running document stays.
TEST_F(Watcher, AFileOver32MiBIsRefusedWithAMessage) {
    write(titled("kept"));
    ConfigWatcher watcher(path, t0);
    write(titled("big"));
    fs::resize_file(path, 32 * 1024 * 1024 + 1);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(check(watcher).has_value());
    EXPECT_EQ(logged(),
              "warning config hot-reload failed: configuration file " + path.string() + " is larger than 32 MiB\n");
}

// A named pipe put in the file's place is never waited on; the running document stays.
TEST_F(Watcher, NamedPipeInPlaceOfTheFileIsRefused) {
    write(titled("kept"));
    ConfigWatcher watcher(path, t0);
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(check(watcher).has_value());
    EXPECT_EQ(logged(), "warning config hot-reload failed: not a regular file\n");
}

}  // namespace
}  // namespace korvane::app
