#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::platform {

// Initializes the HTTP library once for the whole process. Call it at start-up before any worker
// starts; later calls do nothing.
void http_global_init();

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

enum class HttpMethod { get, post };

// Bytes that the answers of several requests, on any threads, may hold together.
class ByteBudget {
public:
    explicit ByteBudget(std::size_t total) : total_(total) {}
    // False, taking nothing, when fewer than `bytes` are left.
    bool take(std::size_t bytes);
    void give(std::size_t bytes);
    std::size_t total() const { return total_; }
    std::size_t in_use() const { return used_.load(); }

private:
    const std::size_t total_;
    std::atomic<std::size_t> used_{0};
};

struct HttpOptions {
    // Every request has both limits; callers shorten them where a caller's own limit applies.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
    // Upper bound of the (decoded) body kept in memory.
    std::size_t max_body_bytes = 64u * 1024 * 1024;
    // A body larger than max_body_bytes: false fails the request, true keeps its first
    // max_body_bytes bytes and marks the response truncated (for callers with their own message).
    bool truncate_at_limit = false;
    std::string user_agent;           // empty: no User-Agent header
    std::vector<HttpHeader> headers;  // sent with every request of this client
    std::string ca_bundle_path;       // empty: the system's trust store; tests set their own CA
    // Redirects only to the scheme, host and port of the request's own address: for a peer
    // whose requests carry a credential in their body, and whose answers are taken as its word.
    bool same_origin_redirects = false;
    // Shared with other requests: an answer's body draws on it while it arrives, and gives it
    // back once the request is done. Nothing: only max_body_bytes applies.
    std::shared_ptr<ByteBudget> shared_body_budget;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    std::string url;
    std::vector<HttpHeader> headers;  // after the client's own headers
    std::string body;                 // sent with a POST
    bool operator==(const HttpRequest&) const = default;
};

// An answer of the server, whatever its status. Transport failures are errors instead.
struct HttpResponse {
    long status = 0;
    std::string body;
    bool truncated = false;  // the body went over max_body_bytes (truncate_at_limit only)
    std::string url;         // the URL finally answered, after redirects, without credentials
    bool operator==(const HttpResponse&) const = default;
};

// A blocking client: http and https only, at most 5 redirects and those to https only (and to the
// same origin where the options say so), no signals.
// One client may serve several requests in turn; it shares nothing between threads.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});

    // The error text describes the transport failure (connection, name resolution, timeout, TLS,
    // refused scheme or redirect, too many redirects, oversized body); a URL's credentials never
    // appear in it.
    Result<HttpResponse> send(const HttpRequest& request) const;
    Result<HttpResponse> get(std::string_view url, std::vector<HttpHeader> headers = {}) const;
    Result<HttpResponse> post(std::string_view url, std::string body, std::vector<HttpHeader> headers = {}) const;
    // A POST with "Content-Type: application/json" and the given JSON text.
    Result<HttpResponse> post_json(std::string_view url, std::string json, std::vector<HttpHeader> headers = {}) const;

    const HttpOptions& options() const { return options_; }

private:
    HttpOptions options_;
};

// Why a redirect is not followed, or nothing: `location` as the answer wrote it and `target`, the
// absolute address that libcurl would ask next. Refused: any scheme but https, and an address that
// URL parsers read in more than one way.
std::optional<std::string> redirect_refusal(std::string_view location, std::string_view target);

// "HTTP status 404 (Not Found) for URL" for a status of 400 or above, otherwise nothing.
std::optional<std::string> http_status_error(const HttpResponse& response);

// A transport error or an error status as one error text; a response of a lower status passes.
Result<HttpResponse> require_success(Result<HttpResponse> response);

}  // namespace korvane::platform
