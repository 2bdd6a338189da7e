/*
 * Runs child processes for the video workers and holds them to a stop request, a time limit and
 * the board's exit. `spawn_watched` takes a place in the shared count before it starts the child;
 * `probe_program` and `communicate_watched` then wait in short steps and ask the watch between
 * steps whether to go on. `stop_all` sets the stop flag that those waits read and blocks until the
 * places have been given back. The count and the setting of the flag share one mutex, so a child
 * is either counted before the stop or refused.
 */
#include "ui/video/children.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

namespace korvane::ui {

namespace {

using namespace std::chrono_literals;

// How often a waiting worker looks at its stop, its limit and the board's exit.
constexpr auto kPollInterval = 20ms;

// Waiting after the kill collects the exit status, so no zombie stays behind; both results are
// dropped because the caller needs `reason`, not how the kill went.
Result<BoundedOutput> kill_and_reap(platform::Child& child, std::string reason) {
    (void)child.kill();
    (void)child.wait();
    return fail(std::move(reason));
}

}  // namespace

VideoNow steady_video_now() {
    return [] { return VideoClock::now(); };
}

void VideoChildren::Slot::release() {
    // A moved-from slot has no owner, so a place is given back once however often the slot is
    // moved.
    if (!owner_) return;
    {
        std::lock_guard lock(owner_->mutex_);
        --owner_->running_;
    }
    // `owner_` is let go after the notify: it may hold the last reference to the condition
    // variable being signalled.
    owner_->changed_.notify_all();
    owner_.reset();
}

std::optional<VideoChildren::Slot> VideoChildren::enter(const std::shared_ptr<VideoChildren>& children) {
    std::lock_guard lock(children->mutex_);
    if (children->stopping()) return std::nullopt;
    ++children->running_;
    return Slot(children);
}

std::size_t VideoChildren::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool VideoChildren::stop_all(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    return changed_.wait_for(lock, bound, [&] { return running_ == 0; });
}

bool ChildWatch::should_end() const {
    return (children && children->stopping()) || (stop_requested && stop_requested());
}

Result<WatchedChild> spawn_watched(const ChildWatch& watch, const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const platform::SpawnOptions& options) {
    // If the spawn fails, this slot goes out of scope and the count drops again.
    std::optional<VideoChildren::Slot> slot;
    if (watch.children) {
        slot = VideoChildren::enter(watch.children);
        if (!slot) return fail("the board is stopping");
    }
    // Whatever the program starts goes with it, and none of it outlives the board, however the
    // board ends: the worker that starts a child waits for it to the end.
    platform::SpawnOptions own = options;
    own.own_process_group = true;
    own.die_with_parent = true;
    auto child = platform::spawn(program, args, own);
    if (!child) return std::unexpected(child.error());
    return WatchedChild{std::move(slot), std::move(*child)};
}

bool probe_program(const ChildWatch& watch, const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds limit) {
    const auto deadline = watch.now() + limit;
    auto probe = spawn_watched(watch, program, args);
    if (!probe) return false;
    for (;;) {
        auto exited = probe->child.try_wait();
        if (!exited) return false;
        // An exit is looked for before the limit, so a program that finished during the last sleep
        // is still judged by its exit status.
        if (*exited) return (*exited)->success();
        if (watch.should_end() || watch.now() >= deadline) {
            (void)probe->child.kill();
            (void)probe->child.wait();
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

namespace {

// Keeps the first `bound` bytes appended.
void keep_head(std::string& kept, bool& cut, std::string_view more, std::size_t bound) {
    // `min` keeps the subtraction from wrapping below zero. With a bound of 10 and 8 bytes kept, 5
    // more find room for 2: those are added and `cut` is set.
    const std::size_t room = bound - std::min(bound, kept.size());
    if (more.size() > room) cut = true;
    kept.append(more.substr(0, room));
}

// Keeps the last `bound` bytes appended. The front is dropped only once twice as much has come, so
// that keeping costs no more than reading; call it once more with nothing at the end.
void keep_tail(std::string& kept, bool& cut, std::string_view more, std::size_t bound, bool last = false) {
    kept.append(more);
    // With a bound of 4, up to 8 bytes stay; a ninth cuts them to the last 4. Six bytes in all are
    // trimmed by the `last` call, which then sets `cut`.
    if (kept.size() > (last ? bound : 2 * bound)) {
        kept.erase(0, kept.size() - bound);
        cut = true;
    }
}

}  // namespace

Result<BoundedOutput> communicate_watched(WatchedChild& watched, const ChildWatch& watch,
                                          std::chrono::milliseconds limit, OutputBounds bounds) {
    const auto deadline = watch.now() + limit;
    platform::Child& child = watched.child;
    BoundedOutput output;
    char buffer[16384];
    auto ended_early = [&]() -> std::optional<std::string> {
        if (watch.should_end()) return "stopped";
        if (watch.now() >= deadline) return fmt::format("timed out after {} ms", limit.count());
        return std::nullopt;
    };
    while (child.stdout_pipe() || child.stderr_pipe()) {
        pollfd fds[2];
        platform::UniqueFd* owners[2];
        nfds_t count = 0;
        for (platform::UniqueFd* fd : {&child.stdout_pipe(), &child.stderr_pipe()})
            if (*fd) fds[count] = {fd->get(), POLLIN, 0}, owners[count++] = fd;
        const int ready = ::poll(fds, count, static_cast<int>(kPollInterval.count()));
        if (ready < 0 && errno != EINTR) return kill_and_reap(child, "poll failed");
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            auto n = owners[i]->read(buffer, sizeof buffer);
            // End of file and a read error both close the pipe, which is what lets the outer loop
            // finish.
            if (!n || *n == 0) {
                owners[i]->reset();
                continue;
            }
            const std::string_view more(buffer, *n);
            if (owners[i] == &child.stdout_pipe())
                keep_head(output.stdout_text, output.stdout_cut, more, bounds.stdout_head);
            else
                keep_tail(output.stderr_text, output.stderr_cut, more, bounds.stderr_tail);
        }
        // Asked after each round of reading, so steady output cannot hold off the limit.
        if (auto reason = ended_early()) return kill_and_reap(child, std::move(*reason));
    }
    // Both outputs have closed; the child may still be running.
    for (;;) {
        auto exited = child.try_wait();
        if (!exited) return fail(exited.error());
        if (*exited) {
            output.status = **exited;
            keep_tail(output.stderr_text, output.stderr_cut, {}, bounds.stderr_tail, true);
            return output;
        }
        if (auto reason = ended_early()) return kill_and_reap(child, std::move(*reason));
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace korvane::ui
