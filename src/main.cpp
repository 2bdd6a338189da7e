#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "app/window.h"
#include "core/log.h"
#include "platform/http.h"

namespace {

// Workers may still be inside a request when the window closes, so no static destructor may run
// under them: the logs are flushed and the process ends here.
[[noreturn]] void finish(int status) {
    korvane::log::flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

[[noreturn]] void fail_startup(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    finish(1);
}

}  // namespace

// Takes no arguments; any given are ignored.
int main() {
    // Every worker is a short-lived thread, and each new thread may be given a malloc arena of its
    // own that is never handed back: over weeks the board's resident memory grew by tens of
    // megabytes more than its heap in use.
    mallopt(M_ARENA_MAX, 2);
    // One log line reaches a pipe or the journal as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    korvane::log::init();
    korvane::platform::http_global_init();
    const auto env = korvane::StartupEnvironment::process();
    // Before the search, which may create folders and files in the home folder.
    if (auto refusal = korvane::root_start_refusal(env)) fail_startup(*refusal);
    auto path = korvane::locate_config_path(env);
    // Before anything is removed or written beside the file: it may be another board's.
    if (auto held = korvane::hold_config_lock(path); !held) fail_startup(held.error());
    path = korvane::take_config_path(path);
    auto config = korvane::load_startup_config(path);
    if (!config) fail_startup(config.error());
    auto ran = korvane::app::run(std::move(*config), path);
    if (!ran) fail_startup(ran.error());
    finish(0);
}
