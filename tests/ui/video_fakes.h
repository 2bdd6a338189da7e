#pragma once

// Fake outside programs for the live-video tests: small shell scripts in a temporary folder that
// the test makes the whole PATH, so only the programs a case installs can be found.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/image_encode.h"
#include "ui/video/inline_video.h"

namespace korvane::ui::testing {

class FakePrograms {
public:
    FakePrograms() {
        char pattern[] = "/tmp/korvane-video-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~FakePrograms() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    // Installs `name` as a shell script with `body` after a line that sets its own PATH.
    void install(const std::string& name, const std::string& body) const {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // A script that writes its arguments, one a line, to NAME.args and exits with `code`.
    void install_recorder(const std::string& name, int code = 0) const {
        install(name, "printf '%s\\n' \"$@\" > '" + (dir_ / (name + ".args")).string() + ".tmp'\nmv '" +
                          (dir_ / (name + ".args")).string() + ".tmp' '" + (dir_ / (name + ".args")).string() +
                          "'\nexit " + std::to_string(code) + "\n");
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines a recorder wrote, waiting for a detached one to finish; empty when it never ran.
    std::vector<std::string> recorded_args(const std::string& name,
                                           std::chrono::seconds bound = std::chrono::seconds(10)) const {
        const auto path = dir_ / (name + ".args");
        for (auto end = std::chrono::steady_clock::now() + bound;
             !std::filesystem::exists(path) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path dir_;
    std::string saved_path_;
};

// Records what the panel does with textures instead of talking to a GPU, and keeps the newest
// frame's pixels.
struct RecordingTextures : VideoTextureStore {
    int created = 0, updated = 0, freed = 0;
    std::string last_name;
    InlineVideoFrame last_frame;
    std::optional<VideoTexture> create(std::string_view name, const InlineVideoFrame& f) override {
        ++created;
        last_name = name;
        last_frame = f;
        return VideoTexture{reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(100 + created)), f.width,
                            f.height};
    }
    void update(VideoTexture& t, const InlineVideoFrame& f) override {
        ++updated;
        last_frame = f;
        t.width = f.width;
        t.height = f.height;
    }
    void free(const VideoTexture&) override { ++freed; }
};

// A clock that only the test moves. The workers read it too, and may outlive the test object, so
// what they read is shared. Once `throw_off_thread` is set, reading it on any thread but the
// test's throws, as a stand-in for anything that fails inside a worker.
class ManualVideoClock {
public:
    VideoNow now() const {
        return [shared = shared_] {
            if (shared->throw_off_thread && std::this_thread::get_id() != shared->test_thread)
                throw std::runtime_error("clock stopped");
            return VideoClock::time_point{} + std::chrono::hours(1) + std::chrono::nanoseconds(shared->offset.load());
        };
    }
    void advance(VideoClock::duration by) const { shared_->offset += by.count(); }
    void throw_off_thread() const { shared_->throw_off_thread = true; }

private:
    struct Shared {
        std::atomic<std::int64_t> offset{0};
        std::atomic<bool> throw_off_thread{false};
        std::thread::id test_thread = std::this_thread::get_id();
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A shell line that waits until `path` exists.
inline std::string wait_for_file(const std::filesystem::path& path) {
    return "while [ ! -e '" + path.string() + "' ]; do sleep 0.01; done\n";
}

// Whether a process has gone and been reaped (a zombie would still answer).
inline bool process_gone(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// The pids a fake program appended to `file`, one a line.
inline std::vector<pid_t> read_pids(const FakePrograms& programs, const std::string& file) {
    std::vector<pid_t> pids;
    std::istringstream in(programs.read(file));
    // Only whole lines: a program may be writing its line right now.
    for (std::string line; std::getline(in, line) && !in.eof();)
        if (!line.empty()) pids.push_back(static_cast<pid_t>(std::stol(line)));
    return pids;
}

// A small opaque JPEG of one colour.
inline std::string make_jpeg(int width, int height, unsigned char r = 200, unsigned char g = 40, unsigned char b = 40) {
    return test_support::solid_jpeg(width, height, r, g, b, 90);
}

// Waits until `done` holds; the bound only keeps a broken test from hanging the run.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
    for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace korvane::ui::testing
