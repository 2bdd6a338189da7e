#pragma once

// What holds a slow frame, found where it happens. With KORVANE_SOAK_STACKS set, in the sanitizer
// build, a watching thread samples the frame thread's stack every few milliseconds once a frame
// runs past the limit. A sample is only the return addresses; they are named after the frame, so
// taking them costs the slow frame next to nothing.

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace korvane::soak {

class SlowFrameStacks {
public:
    // Nothing without the sanitizers' runtime (it names the addresses), without the variable, or
    // without a limit. Called on the frame thread.
    static void start(double limit_ms) {
#if defined(__SANITIZE_ADDRESS__)
        if (!(limit_ms > 0) || std::getenv("KORVANE_SOAK_STACKS") == nullptr) return;
        frame_thread_ = static_cast<pid_t>(::syscall(SYS_gettid));
        void* warm[1];
        (void)::backtrace(warm, 1);  // its first call loads the unwinder, which a signal handler must not
        struct sigaction action {};
        action.sa_handler = [](int) {
            const int slot = taken_.load();
            if (slot < 1 || slot > kSamples) return;
            Sample& s = samples_[slot - 1];
            s.depth = ::backtrace(s.pcs, kDepth);
            done_.store(slot);
        };
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &action, nullptr);
        const auto limit = std::chrono::duration<double, std::milli>(limit_ms);
        on_ = true;
        std::thread([limit] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const long long began = began_.load();
                if (began == kNoFrame) continue;
                const auto ran =
                    std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(began);
                const int taken = taken_.load();
                // One sample at a time, every 5 ms from the limit on.
                if (taken >= kSamples || done_.load() != taken || ran < limit + kEvery * taken) continue;
                samples_[taken].at_ms = std::chrono::duration<double, std::milli>(ran).count();
                taken_.store(taken + 1);
                ::syscall(SYS_tgkill, ::getpid(), frame_thread_, SIGUSR2);
            }
        }).detach();
#else
        (void)limit_ms;
#endif
    }

    static void frame_begins() {
        if (!on_) return;
        taken_ = 0;
        done_ = 0;
        began_ = std::chrono::steady_clock::now().time_since_epoch().count();
    }

    // Ends the sampling; a slow frame's samples are printed, each stack once.
    static void frame_ends(bool slow) {
        if (!on_) return;
        began_ = kNoFrame;
        // A sample asked for just now is taken before this goes on.
        while (done_.load() != taken_.load()) std::this_thread::yield();
        if (slow) print(done_.load());
    }

private:
    static constexpr int kSamples = 12;
    static constexpr int kDepth = 40;
    static constexpr auto kEvery = std::chrono::milliseconds(5);
    static constexpr long long kNoFrame = 0;
    struct Sample {
        void* pcs[kDepth];
        int depth;
        double at_ms;
    };

    static void print(int count) {
#if defined(__SANITIZE_ADDRESS__)
        for (int i = 0; i < count; ++i) {
            const Sample& s = samples_[i];
            int same = -1;
            for (int j = 0; j < i && same < 0; ++j)
                if (samples_[j].depth == s.depth && std::memcmp(samples_[j].pcs, s.pcs, sizeof(void*) * s.depth) == 0)
                    same = j;
            if (same >= 0) {
                std::fprintf(stderr, "soak:   at %.0f ms, the same as at %.0f ms\n", s.at_ms, samples_[same].at_ms);
                continue;
            }
            std::fprintf(stderr, "soak:   at %.0f ms the frame thread was in\n", s.at_ms);
            bool in_handler = true;
            for (int f = 0; f < s.depth; ++f) {
                char name[512];
                __sanitizer_symbolize_pc(s.pcs[f], "%F %L", name, sizeof name);
                // Up to the handler and the signal's return the stack is this file's own.
                if (in_handler) {
                    in_handler = std::strstr(name, "SlowFrameStacks") == nullptr;
                    if (!in_handler) ++f;
                    continue;
                }
                std::fprintf(stderr, "soak:     %.200s\n", name);
                if (std::strstr(name, "Window::frame") != nullptr) break;  // the rest is the soak's own
            }
        }
#else
        (void)count;
#endif
    }

    static inline bool on_ = false;
    static inline std::atomic<long long> began_{kNoFrame};
    static inline std::atomic<int> taken_{0}, done_{0};
    static inline Sample samples_[kSamples];
    static inline pid_t frame_thread_ = 0;
};

}  // namespace korvane::soak
