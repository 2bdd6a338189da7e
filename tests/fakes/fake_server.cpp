/*
 * Runs an HTTP or HTTPS server on a loopback port inside the test process and records what it
 * receives. Handlers are registered with get() and post(), then start() binds a port and
 * base_url() can name it. Requests pass through a recording wrapper before they reach the handler.
 * A handler may block in a Gate, which lets a test act while a request is in flight; stop() opens
 * the gates so that the server thread can end.
 */
#include "fakes/fake_server.h"

#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::fakes {

// Announces the caller before it blocks, which is what wait_for_holders() wakes on. The predicate
// also covers a release that came first: hold() then returns at once.
void Gate::hold() {
    std::unique_lock lock(mutex_);
    ++holders_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    --holders_;
}

void Gate::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

// Counts the callers held right now, so it belongs before release(); afterwards the number falls
// again. Returns false if the bound passes first.
bool Gate::wait_for_holders(std::size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return holders_ >= count; });
}

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

std::unique_ptr<httplib::Server> make_tls_server(const TestCertificate& certificate) {
    // The memory BIO reads straight from the PEM string without copying it, so the certificate
    // must stay alive until parsing is done.
    BIO* cert_bio =
        BIO_new_mem_buf(certificate.certificate_pem.data(), static_cast<int>(certificate.certificate_pem.size()));
    BIO* key_bio =
        BIO_new_mem_buf(certificate.private_key_pem.data(), static_cast<int>(certificate.private_key_pem.size()));
    X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
    if (!cert || !key) {
        std::fputs("fake server: unreadable test certificate\n", stderr);
        std::abort();
    }
    // The server's TLS context takes its own references.
    auto server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return server;
}

}  // namespace

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {}

FakeServer::FakeServer(const TestCertificate& certificate) : server_(make_tls_server(certificate)), tls_(true) {}

FakeServer::~FakeServer() {
    stop();
}

// May be called again, as the destructor does after an explicit stop: joinable() is false once the
// thread has been joined.
void FakeServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // Has to come before the join, or a handler still waiting in a gate would keep the server
        // thread from ending.
        for (auto& gate : gates_) gate->release();
    }
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

// Requests are recorded before the handler answers, so a test that has its answer sees them.
httplib::Server::Handler FakeServer::recording(httplib::Server::Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.method, req.path, {}, req.headers, req.body};
        // Rebuilt from the parsed parameters as "a=1&b=2", so escapes and order may differ from
        // what the client sent.
        for (const auto& [key, value] : req.params) {
            if (!recorded.query.empty()) recorded.query += '&';
            recorded.query += key + "=" + value;
        }
        {
            // The lock ends before the handler runs. A handler blocked in a gate would otherwise
            // hold it, and stop() needs it to open the gates.
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(recorded));
        }
        handler(req, res);
    };
}

FakeServer& FakeServer::get(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Get(pattern, recording(std::move(handler)));
    return *this;
}

FakeServer& FakeServer::post(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Post(pattern, recording(std::move(handler)));
    return *this;
}

void FakeServer::start() {
    // Idle keep-alive connections would otherwise hold up stop() for seconds.
    server_->set_keep_alive_timeout(1);
    // The system picks a free port, so parallel test processes do not collide.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        std::fputs("fake server: cannot bind 127.0.0.1\n", stderr);
        std::abort();
    }
    // The socket already listens, so requests made before the thread runs simply queue.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so a server stopped right away would never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Meaningful only after start(), which assigns the port.
std::string FakeServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeServer::forget_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    requests_.shrink_to_fit();
}

// Returns a copy, so a test can walk through it while server threads add more.
std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

Gate& FakeServer::new_gate() {
    std::lock_guard lock(mutex_);
    // Each gate is allocated on its own, so earlier references stay valid as the list grows. The
    // server owns the gates, and a reference must not outlive it.
    return *gates_.emplace_back(std::make_unique<Gate>());
}

}  // namespace korvane::fakes
