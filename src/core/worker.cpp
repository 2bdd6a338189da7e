#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "core/channel.h"
#include "core/log.h"

namespace korvane {

void spawn_worker(const char* name, std::move_only_function<void()> job) {
    try {
        std::thread([name, job = std::move(job)]() mutable {
            try {
                job();
            } catch (const std::exception& e) {
                log::get("korvane::core")->error("worker ended by an exception worker={} error={}", name, e.what());
            } catch (...) {
                log::get("korvane::core")->error("worker ended by an exception worker={}", name);
            }
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace korvane
