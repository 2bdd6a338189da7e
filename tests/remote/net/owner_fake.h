#pragma once

// A fake owner service over HTTPS on 127.0.0.1, answering every endpoint with what the test set.

#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "fakes/fake_server.h"
#include "platform/http.h"

namespace korvane::remote::testing {

struct Answer {
    int status = 200;
    std::string body;
    fakes::Gate* stall = nullptr;  // holds the answer until the gate is released
};

class OwnerFake {
public:
    OwnerFake() : certificate_(fakes::make_test_certificate()), server_(certificate_) {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvane-remote-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(dir_);
        http.ca_bundle_path = certificate_.write_certificate(dir_).string();
        for (const char* path : {"/api/fleet/pair/start", "/api/v2/pair/start", "/api/v2/device/sync",
                                 "/api/v2/device/screenshots", "/api/v2/device/credentials/rotate"})
            server_.post(path, handler(path));
        server_.get("/api/fleet/board/config", handler("/api/fleet/board/config"));
        server_.start();
    }
    ~OwnerFake() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void answer(const std::string& path, Answer a) { answers(path, {std::move(a)}); }
    // Answers in turn; the last one repeats.
    void answers(const std::string& path, std::vector<Answer> in_turn) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::deque<Answer>(in_turn.begin(), in_turn.end());
    }
    std::string base_url() const { return server_.base_url(); }
    std::vector<fakes::RecordedRequest> requests() const { return server_.requests(); }
    fakes::Gate& new_gate() { return server_.new_gate(); }
    const std::filesystem::path& dir() const { return dir_; }

    platform::HttpOptions http;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    httplib::Server::Handler handler(std::string path) {
        return [this, path](const httplib::Request&, httplib::Response& res) {
            Answer a;
            {
                std::lock_guard lock(mutex_);
                auto& queue = answers_[path];
                if (!queue.empty()) {
                    a = queue.front();
                    if (queue.size() > 1) queue.pop_front();
                }
            }
            if (a.stall) a.stall->hold();
            res.status = a.status;
            if (!a.body.empty()) res.set_content(a.body, "application/json");
        };
    }

    fakes::TestCertificate certificate_;
    fakes::FakeServer server_;
    std::filesystem::path dir_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Answer>> answers_;
};

// Waits (bounded) for a worker's one message; nothing when the worker ended without one.
template <class T>
std::optional<T> wait_for(OneshotReceiver<T>& rx, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        auto got = rx.try_recv();
        if (got.status == RecvStatus::ready) return std::move(got.value);
        if (got.status == RecvStatus::disconnected) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

}  // namespace korvane::remote::testing
