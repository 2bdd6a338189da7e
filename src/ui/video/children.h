#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

// The child processes that the live-video workers run (the decoder, the resolver and their
// probes): each is watched while it runs, so that the attempt being stopped, a time limit or the
// board's exit ends it, and it is always killed and reaped by the worker that started it.
namespace korvane::ui {

using VideoClock = std::chrono::steady_clock;
// "Now" for the player and its workers; it is called from the workers' threads too.
using VideoNow = std::function<VideoClock::time_point()>;
VideoNow steady_video_now();

// A probe ("ffmpeg -version", "yt-dlp --version") that has not answered by then counts as a
// missing program.
inline constexpr std::chrono::seconds kProbeLimit{10};

// The children of one board's video workers, counted from just before each starts until it is
// reaped. The board's exit stops them all and waits for the count to reach zero.
class VideoChildren {
public:
    // One child's place in the count, given back when the object goes.
    class Slot {
    public:
        explicit Slot(std::shared_ptr<VideoChildren> owner) : owner_(std::move(owner)) {}
        Slot(Slot&&) noexcept = default;
        Slot& operator=(Slot&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = std::move(other.owner_);
            }
            return *this;
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }

    private:
        void release();
        std::shared_ptr<VideoChildren> owner_;
    };

    // Nothing once the board is stopping: no child may start then.
    static std::optional<Slot> enter(const std::shared_ptr<VideoChildren>& children);
    bool stopping() const { return stopping_.load(std::memory_order_acquire); }
    std::size_t running() const;
    // From now on every watched child is killed and no new one starts. Returns once all of them
    // are reaped, or false when `bound` passed first.
    bool stop_all(std::chrono::milliseconds bound);

private:
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t running_ = 0;
};

// What ends a worker's wait for its child early.
struct ChildWatch {
    std::shared_ptr<VideoChildren> children;  // none: the child is not counted
    VideoNow now = steady_video_now();
    std::function<bool()> stop_requested;  // the attempt's own stop; none: never

    bool should_end() const;
};

// A child counted in its board's VideoChildren; dropping it kills and reaps the child first and
// then gives its place back.
struct WatchedChild {
    std::optional<VideoChildren::Slot> slot;
    platform::Child child;
};

// Starts a child under `watch`; fails with "the board is stopping" once the board's exit began.
// The child leads a process group of its own, which is killed as a whole, and it is killed when
// the starting thread (the worker, which waits for it) or the whole board dies.
Result<WatchedChild> spawn_watched(const ChildWatch& watch, const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const platform::SpawnOptions& options = {});

// Runs `program` with `args`, no input and no output, and tells whether it exited successfully
// within `limit`; a probe that is still running then, or that the watch ends, is killed and reaped.
bool probe_program(const ChildWatch& watch, const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds limit);

// How much of a child's output is kept while all of it is read: the beginning of its output and
// the end of its error output, where a failing program says why.
struct OutputBounds {
    std::size_t stdout_head = 0;
    std::size_t stderr_tail = 0;
};
struct BoundedOutput : platform::ProcessOutput {
    bool stdout_cut = false;  // more was written than kept
    bool stderr_cut = false;
};

// Reads the child's output and error output to their ends, keeping what `bounds` allows, and
// reaps it. A child still running after `limit`, or when the watch ends, is killed and reaped:
// "timed out after N ms" or "stopped".
Result<BoundedOutput> communicate_watched(WatchedChild& watched, const ChildWatch& watch,
                                          std::chrono::milliseconds limit, OutputBounds bounds);

}  // namespace korvane::ui
