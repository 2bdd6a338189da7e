/*
 * Runs a job on a detached thread, so no caller can join it or receive its result. The inner
 * function reports a thread that cannot start by returning false with the job moved back to the
 * caller, while the outer one ends the process in that case. Exceptions from a running job go to
 * the log.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "core/channel.h"
#include "core/log.h"

namespace korvane {

namespace detail {

bool try_spawn_worker(const char* name, std::move_only_function<void()>& job) {
    // Held apart from the thread's closure, so a thread that cannot start leaves the job whole.
    auto task = std::make_unique<std::move_only_function<void()>>(std::move(job));
    // Exactly one side owns the task: the thread adopts this pointer once it runs, and this
    // function gives up its claim only after the start succeeded.
    auto* raw = task.get();
    try {
        // `name` is captured as a bare pointer, so its text must outlive the thread. Both handlers
        // are needed because an exception leaving a thread's function terminates the process.
        std::thread([name, raw] {
            const std::unique_ptr<std::move_only_function<void()>> own(raw);
            try {
                (*own)();
            } catch (const std::exception& e) {
                log::get("korvane::core")->error("worker ended by an exception worker={} error={}", name, e.what());
            } catch (...) {
                log::get("korvane::core")->error("worker ended by an exception worker={}", name);
            }
        }).detach();
    } catch (const std::system_error& e) {
        log::get("korvane::core")->error("no thread for worker={} error={}", name, e.what());
        job = std::move(*task);
        return false;
    }
    (void)task.release();
    return true;
}

void log_job_failure(std::string_view target, const std::string& message) {
    log::get(target)->error("{}", message);
}

}  // namespace detail

void spawn_worker(const char* name, std::move_only_function<void()> job) {
    if (detail::try_spawn_worker(name, job)) return;
    std::fputs("failed to spawn thread\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace korvane
