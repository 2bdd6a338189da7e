#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/url.h"

namespace korvane::platform {

namespace {

constexpr long max_redirects = 5;
constexpr const char* allowed_protocols = "http,https";
// A redirect may re-send the request with its body and credentials: never in clear text.
constexpr const char* allowed_redirect_protocols = "https";

struct StatusReason {
    long status;
    const char* reason;
};

constexpr std::array<StatusReason, 31> status_reasons{{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
}};

const char* status_reason(long status) {
    for (const auto& entry : status_reasons)
        if (entry.status == status) return entry.reason;
    return nullptr;
}

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A header line may not carry line breaks: they would start a header or request of their own.
std::string without_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

bool same_name(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& h) { return same_name(h.name, name); });
}

// The user name and password of a URL, so that an error text quoting the URL can drop them.
std::string url_credentials(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    auto start = scheme_end + 3;
    auto end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = url.size();
    auto at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return {};
    return std::string(url.substr(start, at));
}

std::string remove_all(std::string text, std::string_view part) {
    if (part.empty()) return text;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos)) text.erase(pos, part.size());
    return text;
}

// Drops "user:password" and the password alone from a text that may quote the URL.
std::string scrub(std::string text, std::string_view credentials) {
    text = remove_all(std::move(text), credentials);
    if (auto colon = credentials.find(':'); colon != std::string_view::npos)
        text = remove_all(std::move(text), credentials.substr(colon + 1));
    return text;
}

struct BodySink {
    std::string body;
    std::size_t limit = 0;
    bool over_limit = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    const size_t room = sink->limit - sink->body.size();
    if (bytes > room) {
        sink->body.append(data, room);
        sink->over_limit = true;
        return CURL_WRITEFUNC_ERROR;  // stops the transfer: the rest is never read
    }
    sink->body.append(data, bytes);
    return bytes;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The origin of `location` read against `base` (the address being answered), as curl would
// follow it; nothing when it cannot be read.
std::optional<std::string> redirect_origin(const char* base, const std::string& location) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || !base) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    const std::string absolute(text);
    curl_free(text);
    auto parsed = parse_url(absolute);
    if (!parsed) return std::nullopt;
    return parsed->origin();
}

// Watches the answers' headers for a redirect out of the request's origin, and stops the
// transfer before curl follows it.
struct RedirectGuard {
    CURL* handle = nullptr;
    std::string origin;  // empty: every redirect that curl allows
    long status = 0;
    std::optional<std::string> refused;  // the target, without credentials
};

size_t watch_headers(char* data, size_t size, size_t count, void* user) {
    auto* guard = static_cast<RedirectGuard*>(user);
    const size_t bytes = size * count;
    if (guard->origin.empty()) return bytes;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 307 Temporary Redirect": a new answer begins.
        const auto space = line.find(' ');
        guard->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return bytes;
    }
    constexpr std::string_view kLocation = "location:";
    if (guard->status < 300 || guard->status > 399 || line.size() < kLocation.size() ||
        !same_name(line.substr(0, kLocation.size()), kLocation))
        return bytes;
    std::string_view value = line.substr(kLocation.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const std::string location(value);
    char* current = nullptr;
    curl_easy_getinfo(guard->handle, CURLINFO_EFFECTIVE_URL, &current);
    if (redirect_origin(current, location) == guard->origin) return bytes;
    guard->refused = log::redact_url_credentials(location);
    return 0;  // stops the transfer: the redirect is never followed
}

Result<void> add_header(CurlList& list, const HttpHeader& header) {
    if (!is_valid_header_name(header.name)) return fail(fmt::format("invalid header name \"{}\"", header.name));
    std::string value = without_line_breaks(header.value);
    // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
    std::string line = value.empty() ? header.name + ";" : header.name + ": " + value;
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (!extended) return fail("out of memory building the request headers");
    (void)list.release();  // the same list, now headed by `extended`
    list.reset(extended);
    return {};
}

std::string transport_error(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail[0] != '\0' && text != detail) {
        std::string_view d(detail);
        while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.remove_suffix(1);
        text += ": ";
        text += d;
    }
    return text;
}

}  // namespace

void http_global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            log::get("korvane::platform")->error("the HTTP library could not be initialized");
    });
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
    http_global_init();
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    const std::string credentials = url_credentials(request.url);
    if (request.url.find('\0') != std::string::npos) return fail("URL contains a NUL byte");

    CurlList headers;
    for (const auto* list : {&options_.headers, &request.headers})
        for (const auto& header : *list)
            if (auto added = add_header(headers, header); !added) return fail(added.error());
    if (request.method == HttpMethod::post) {
        // curl would otherwise ask larger bodies to wait for "100 Continue", a second's stall
        // with servers that never send it, and label an untyped body as a form.
        std::vector<const char*> removed{"Expect:"};
        if (!has_header(options_.headers, "Content-Type") && !has_header(request.headers, "Content-Type"))
            removed.push_back("Content-Type:");
        for (const char* line : removed) {
            curl_slist* extended = curl_slist_append(headers.get(), line);
            if (!extended) return fail("out of memory building the request headers");
            (void)headers.release();  // the same list, now headed by `extended`
            headers.reset(extended);
        }
    }

    RedirectGuard guard;
    if (options_.same_origin_redirects) {
        auto own = parse_url(request.url);
        if (!own) return fail(own.error());
        guard.origin = own->origin();
    }

    char error_buffer[CURL_ERROR_SIZE] = {};
    BodySink sink;
    sink.limit = options_.max_body_bytes;
    const std::string user_agent = without_line_breaks(options_.user_agent);

    // Declared after everything it points at, so it is cleaned up first.
    CurlEasy handle(curl_easy_init());
    if (!handle) return fail("unable to create an HTTP request");
    CURL* h = handle.get();
    guard.handle = h;

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed_protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, allowed_redirect_protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
    // Workers must not get SIGALRM from the resolver's timeout.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // curl reads 0 as "no limit"; every request keeps one.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(1, options_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, options_.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, watch_headers);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &guard);
    if (!user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (!options_.ca_bundle_path.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_bundle_path.c_str());
    if (request.method == HttpMethod::post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }

    auto logger = log::get("korvane::platform");
    logger->debug("http request method={} url={}", request.method == HttpMethod::post ? "POST" : "GET",
                  log::redact_url_credentials(request.url));

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // A refused redirect fails here, with the refused address as the effective one.
        long redirects = 0;
        char* target = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &target);
        if (redirects > 0 && target)
            return fail(fmt::format("redirect to {} refused: only https redirects are followed",
                                    scrub(log::redact_url_credentials(target), credentials)));
    }
    if (guard.refused)
        return fail(fmt::format("redirect to {} refused: only redirects within {} are followed",
                                scrub(*guard.refused, credentials), guard.origin));
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.over_limit)) {
        return fail(scrub(transport_error(code, error_buffer), credentials));
    }
    if (sink.over_limit && !options_.truncate_at_limit) {
        return fail(fmt::format("response body exceeds the limit of {} bytes", options_.max_body_bytes));
    }

    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective_url = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective_url);
    response.url = log::redact_url_credentials(effective_url ? effective_url : request.url);
    response.body = std::move(sink.body);
    response.truncated = sink.over_limit;
    return response;
}

Result<HttpResponse> HttpClient::get(std::string_view url, std::vector<HttpHeader> headers) const {
    return send(HttpRequest{HttpMethod::get, std::string(url), std::move(headers), {}});
}

Result<HttpResponse> HttpClient::post(std::string_view url, std::string body, std::vector<HttpHeader> headers) const {
    return send(HttpRequest{HttpMethod::post, std::string(url), std::move(headers), std::move(body)});
}

Result<HttpResponse> HttpClient::post_json(std::string_view url, std::string json,
                                           std::vector<HttpHeader> headers) const {
    headers.insert(headers.begin(), HttpHeader{"Content-Type", "application/json"});
    return post(url, std::move(json), std::move(headers));
}

std::optional<std::string> http_status_error(const HttpResponse& response) {
    if (response.status < 400) return std::nullopt;
    const char* reason = status_reason(response.status);
    if (reason) return fmt::format("HTTP status {} ({}) for {}", response.status, reason, response.url);
    return fmt::format("HTTP status {} for {}", response.status, response.url);
}

Result<HttpResponse> require_success(Result<HttpResponse> response) {
    if (!response) return response;
    if (auto error = http_status_error(*response)) return fail(std::move(*error));
    return response;
}

}  // namespace korvane::platform
