/*
 * Gives tests control over what the dataset code sees and a view of what it does. The fakes are
 * handed over as sets of callbacks, so the code under test asks them for files, variables and
 * folders instead of the system. FakeFiles also records each request, which lets a test count
 * lookups, while ContentTree works on real files in a temporary folder. LogCapture and ContentTree
 * tie their setup to their lifetime and undo it in their destructors.
 */
#pragma once

// Shared helpers of the data tests: a log capture on the `korvane::data` target and an
// in-memory file system for the dataset lookups.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/log.h"
#include "data/dataset_paths.h"

namespace korvane::data::testing {

class LogCapture {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string text;
    };

    // The level is lowered to debug because a logger drops records below its level before a sink
    // sees them. The old level is kept, as the logger is looked up by name and outlives this
    // object.
    LogCapture() : sink_(std::make_shared<Sink>()), logger_(log::get("korvane::data")) {
        old_level_ = logger_->level();
        logger_->set_level(spdlog::level::debug);
        log::attach("korvane::data", sink_);
    }
    ~LogCapture() {
        log::detach(sink_);
        logger_->set_level(old_level_);
    }

    // Matches the level exactly, not as a threshold: at(warn) leaves out errors.
    std::vector<std::string> at(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& l : sink_->lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> warnings() const { return at(spdlog::level::warn); }
    std::vector<std::string> debugs() const { return at(spdlog::level::debug); }
    void clear() { sink_->lines.clear(); }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::vector<Line> lines;
        // base_sink calls this with its mutex held, so the push needs no lock of its own. The
        // payload is only a view into the message being logged, hence the copy into a string.
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum old_level_;
};

// Files by path; a file can fail its metadata or its read with an errno value.
struct FakeFiles {
    struct Entry {
        std::string bytes;
        // An empty optional stands for a file that exists but has no modification time; the
        // metadata call then succeeds with no value.
        std::optional<FileTime> mtime = FileTime(std::chrono::seconds(1));
        int stat_error = 0;
        // Separate from stat_error, so a file can pass its metadata check and still fail when
        // read.
        int read_error = 0;
    };
    std::map<std::filesystem::path, Entry> entries;
    std::vector<std::filesystem::path> stats, reads;

    // Replaces the whole entry, which also resets any error set on it before. Putting new bytes
    // with the same mtime_seconds looks like an unchanged file to code that compares times, so a
    // test of reloading passes another value.
    void put(const std::filesystem::path& path, std::string bytes, int mtime_seconds = 1) {
        entries[path] = Entry{std::move(bytes), FileTime(std::chrono::seconds(mtime_seconds))};
    }

    // The callbacks hold a pointer to this object, so it must outlive the returned DatasetFiles
    // and stay in place. Later changes to the entries are seen by callbacks already handed out.
    DatasetFiles ops() {
        return DatasetFiles{
            [this](const std::filesystem::path& p) -> std::expected<std::optional<FileTime>, int> {
                // Recorded before the lookup, so requests for absent or failing files count too.
                stats.push_back(p);
                auto it = entries.find(p);
                if (it == entries.end()) return std::unexpected(ENOENT);
                if (it->second.stat_error) return std::unexpected(it->second.stat_error);
                return it->second.mtime;
            },
            [this](const std::filesystem::path& p) -> std::expected<std::string, int> {
                reads.push_back(p);
                auto it = entries.find(p);
                if (it == entries.end()) return std::unexpected(ENOENT);
                if (it->second.read_error) return std::unexpected(it->second.read_error);
                return it->second.bytes;
            },
        };
    }
};

// An environment with no variables, working directory or executable folder unless given.
inline PathEnvironment fake_env(std::map<std::string, std::string> vars = {},
                                std::optional<std::filesystem::path> cwd = std::nullopt,
                                std::optional<std::filesystem::path> exe = std::nullopt) {
    // The callbacks own their values, so the result does not depend on the arguments' lifetime. A
    // variable set to an empty string is still found; only an absent one gives nullopt.
    return PathEnvironment{
        [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        },
        [cwd = std::move(cwd)] { return cwd; },
        [exe = std::move(exe)] { return exe; },
    };
}

// A copy of the fixture tree in a fresh folder, so tests can edit and delete its files.
struct ContentTree {
    std::filesystem::path root;
    ContentTree() {
        static std::atomic<int> counter{0};
        // The process id separates test processes running in parallel, the counter separates trees
        // within one process: the second tree of process 4711 ends in "-4711-1".
        root = std::filesystem::temp_directory_path() /
               ("korvane-content-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that died early may have left a folder of this name.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::copy(std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content", root / "content",
                              std::filesystem::copy_options::recursive);
    }
    ~ContentTree() { std::filesystem::remove_all(root); }

    // Writes a file with a modification time that surely differs from the last one.
    void write(const std::filesystem::path& relative, std::string_view text) {
        auto path = root / relative;
        // Read before the write, which itself changes the time. Counting on from the old time
        // keeps quick rewrites apart: T, T+1 s, T+2 s.
        auto before = std::filesystem::exists(path) ? std::filesystem::last_write_time(path)
                                                    : std::filesystem::file_time_type::clock::now();
        // The temporary stream closes at the end of this statement, so no late flush can overwrite
        // the time set next.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
    }
};

}  // namespace korvane::data::testing
