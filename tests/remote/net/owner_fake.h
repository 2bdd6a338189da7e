#pragma once

// A fake owner service over HTTPS on 127.0.0.1, answering every endpoint with what the test set.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "core/channel.h"
#include "fakes/fake_server.h"
#include "platform/http.h"

namespace korvane::remote::testing {

// `c` paired with an owner service at `service_url`: enabled, as "board-1" with its token, speaking
// protocol `generation`.
inline config::AppConfig paired_board(config::AppConfig c, std::string service_url, std::uint8_t generation = 2) {
    c.remote_management.enabled = true;
    c.remote_management.service_url = std::move(service_url);
    c.remote_management.board_id = "board-1";
    c.remote_management.board_token = "secret-token";
    c.remote_management.protocol_version = generation;
    return c;
}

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
        // The handlers read the answers below, which go before the server would.
        server_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void answer(const std::string& path, Answer a) { answers(path, {std::move(a)}); }
    // Answers in turn; the last one repeats.
    void answers(const std::string& path, std::vector<Answer> in_turn) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::deque<Answer>(in_turn.begin(), in_turn.end());
    }
    // A large body sent from memory in pieces, so the fake holds no copy of its own.
    void stream(const std::string& path, std::shared_ptr<const std::string> body) {
        std::lock_guard lock(mutex_);
        streams_[path] = std::move(body);
    }
    // The test answers every request of `path` itself, in place of the set answers.
    using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;
    void respond(const std::string& path, Responder responder) {
        std::lock_guard lock(mutex_);
        responders_[path] = std::move(responder);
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
        return [this, path = std::move(path)](const httplib::Request& req, httplib::Response& res) {
            Answer a;
            std::shared_ptr<const std::string> streamed;
            Responder responder;
            {
                std::lock_guard lock(mutex_);
                if (auto it = responders_.find(path); it != responders_.end()) responder = it->second;
                if (auto it = streams_.find(path); it != streams_.end()) streamed = it->second;
                auto& queue = answers_[path];
                if (!queue.empty()) {
                    a = queue.front();
                    if (queue.size() > 1) queue.pop_front();
                }
            }
            if (responder) return responder(req, res);
            if (streamed) {
                res.set_content_provider(streamed->size(), "application/octet-stream",  // not compressed on the way
                                         [streamed](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                             return sink.write(streamed->data() + offset,
                                                               std::min<std::size_t>(length, 1 << 20));
                                         });
                return;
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
    std::map<std::string, std::shared_ptr<const std::string>> streams_;
    std::map<std::string, Responder> responders_;
};

// Counts the requests inside the fake at once; each waits at the gate until the test opens it.
struct Crowd {
    std::mutex mutex;
    int inside = 0;
    int most = 0;
    std::vector<std::string> arrived;

    int now_inside() {
        std::lock_guard lock(mutex);
        return inside;
    }
    int peak() {
        std::lock_guard lock(mutex);
        return most;
    }
    std::vector<std::string> arrival_order() {
        std::lock_guard lock(mutex);
        return arrived;
    }

    // Answers with `answer_key` set to a value made from the request's command id.
    OwnerFake::Responder responder(fakes::Gate& gate, std::string answer_key) {
        return [this, &gate, answer_key = std::move(answer_key)](const httplib::Request& req, httplib::Response& res) {
            const std::string id = req.get_param_value("command_id");
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++inside);
                arrived.push_back(id);
            }
            gate.hold();
            {
                std::lock_guard lock(mutex);
                --inside;
            }
            const std::string value = answer_key == "board_token" ? std::string(40, 'n') + id : "shot-" + id;
            res.set_content("{\"" + answer_key + "\":\"" + value + "\"}", "application/json");
        };
    }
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
