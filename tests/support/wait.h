// Waiting in a test for work on another thread or process, by the steady clock rather than a count
// of rounds: a loaded machine gives each round less time, never the work more.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvane::test_support {

// Calls `done` (which may also draw a frame or collect an answer) every `pause` until it holds or
// `bound` has passed. The bound only keeps a broken test from hanging the run: working code is
// done long before it, however loaded the machine.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(60),
                       std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(pause);
    }
    return done();
}

}  // namespace korvane::test_support
