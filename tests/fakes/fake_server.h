#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/certificate.h"

namespace korvane::fakes {

// Lets a test hold a handler inside its answer until the test says so, so that a test can show
// that a call returned without waiting for the peer, with no clock involved.
class Gate {
public:
    // Handler side: blocks until release().
    void hold();
    void release();
    // Test side: waits until `count` handlers are inside hold(). The bound only keeps a broken test
    // from hanging the run; false means they never arrived.
    bool wait_for_holders(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(20));

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t holders_ = 0;
    bool released_ = false;
};

struct RecordedRequest {
    std::string method;
    std::string path;  // without the query
    std::string query;
    httplib::Headers headers;
    std::string body;
    std::string header(const std::string& name) const;  // "" when absent
};

// An HTTP or HTTPS server on 127.0.0.1 and an ephemeral port, answering on its own thread.
// Register handlers, then start(); the destructor releases every gate and stops the server.
class FakeServer {
public:
    FakeServer();
    explicit FakeServer(const TestCertificate& certificate);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    FakeServer& get(const std::string& pattern, httplib::Server::Handler handler);
    FakeServer& post(const std::string& pattern, httplib::Server::Handler handler);
    void start();
    // Releases every gate and waits until no handler runs any more; the destructor does it too.
    // An owner of handlers that read its own members calls it first in its destructor.
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // Every request that reached a handler, in arrival order.
    std::vector<RecordedRequest> requests() const;
    // Drops the requests recorded so far (a long run keeps its memory to the board's own).
    void forget_requests();
    // A gate owned by the server, released at the latest when the server stops.
    Gate& new_gate();
    httplib::Server& raw() { return *server_; }

private:
    httplib::Server::Handler recording(httplib::Server::Handler handler);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::deque<std::unique_ptr<Gate>> gates_;
};

}  // namespace korvane::fakes
