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
    ByteBudget* budget = nullptr;
    std::size_t taken = 0;  // from the budget
    bool over_budget = false;

    BodySink() = default;
    BodySink(const BodySink&) = delete;
    BodySink& operator=(const BodySink&) = delete;
    ~BodySink() {
        if (budget) budget->give(taken);
    }
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (sink->budget) {
        if (!sink->budget->take(bytes)) {
            sink->over_budget = true;
            return CURL_WRITEFUNC_ERROR;
        }
        sink->taken += bytes;
    }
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

bool redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One part of the address as libcurl reads it when the address is set as a request's URL.
std::optional<std::string> curl_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

struct CurlReading {
    std::string scheme;
    std::string origin;  // scheme, "://", lower-case host and a port that is not the default
    bool credentials = false;
};

// The target as libcurl reads it when it is set as a request's URL; nothing when it cannot.
std::optional<CurlReading> curl_reading(std::string_view target) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    const std::string text(target);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = curl_part(url.get(), CURLUPART_SCHEME);
    auto host = curl_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    CurlReading out;
    out.scheme = *scheme;
    out.origin = *scheme + "://";
    for (char c : *host) out.origin += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (auto port = curl_part(url.get(), CURLUPART_PORT);
        port && !(*scheme == "https" && *port == "443") && !(*scheme == "http" && *port == "80"))
        out.origin += ":" + *port;
    out.credentials = curl_part(url.get(), CURLUPART_USER) || curl_part(url.get(), CURLUPART_PASSWORD);
    return out;
}

// The address for a refusal text: without credentials, and with no byte that could break a log line.
std::string shown_address(std::string_view address) {
    std::string out;
    for (unsigned char c : log::redact_url_credentials(address)) {
        if (c <= 0x20 || c >= 0x7F)
            out += fmt::format("%{:02X}", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The user information of an address: what lies before an "@" in its authority.
bool has_user_info(std::string_view address) {
    const auto scheme_end = address.find("//");
    if (scheme_end == std::string_view::npos) return false;
    const auto start = scheme_end + 2;
    const auto end = address.find_first_of("/?#", start);
    return address.substr(start, end == std::string_view::npos ? end : end - start).find('@') != std::string_view::npos;
}

bool percent_encoded_dot(std::string_view address) {
    for (std::size_t pos = address.find('%'); pos != std::string_view::npos; pos = address.find('%', pos + 1))
        if (pos + 2 < address.size() && address[pos + 1] == '2' && (address[pos + 2] == 'e' || address[pos + 2] == 'E'))
            return true;
    return false;
}

}  // namespace

std::optional<std::string> redirect_refusal(std::string_view location, std::string_view target) {
    const auto theirs = curl_reading(target);
    if (theirs && theirs->scheme != "https") return std::string("only https redirects are followed");
    constexpr std::string_view ambiguous = "the address can be read in more than one way";
    // Characters that the URL Standard reads otherwise than libcurl does (a backslash as a slash,
    // tabs and line breaks dropped, non-ASCII hosts mapped, "%2e" as a dot segment), and user
    // information, which moves the host behind an "@".
    for (std::string_view address : {location, target}) {
        for (unsigned char c : address)
            if (c == '\\' || c <= 0x20 || c >= 0x7F) return std::string(ambiguous);
        if (percent_encoded_dot(address) || has_user_info(address)) return std::string(ambiguous);
    }
    auto ours = parse_url(target);
    if (!ours || !theirs || theirs->credentials || ours->origin() != theirs->origin) return std::string(ambiguous);
    return std::nullopt;
}

namespace {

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

// The board's own words for the failures an owner meets: libcurl rewords its texts between
// releases ("Couldn't" became "Could not"), and what the board says must not change with them.
std::string cause_text(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
        case CURLE_URL_MALFORMAT: return "URL using bad/illegal format or missing URL";
        case CURLE_COULDNT_RESOLVE_PROXY: return "Couldn't resolve proxy name";
        case CURLE_COULDNT_RESOLVE_HOST: return "Couldn't resolve host name";
        case CURLE_COULDNT_CONNECT: return "Couldn't connect to server";
        case CURLE_OPERATION_TIMEDOUT: return "Timeout was reached";
        case CURLE_SSL_CONNECT_ERROR: return "SSL connect error";
        case CURLE_PEER_FAILED_VERIFICATION: return "SSL peer certificate or SSH remote key was not OK";
        case CURLE_TOO_MANY_REDIRECTS: return "Number of redirects hit maximum amount";
        case CURLE_GOT_NOTHING: return "Server returned nothing (no headers, no data)";
        case CURLE_SEND_ERROR: return "Failed sending data to the peer";
        case CURLE_RECV_ERROR: return "Failure when receiving data from the peer";
        default: return curl_easy_strerror(code);
    }
}

std::string transport_error(CURLcode code, const char* detail) {
    std::string text = cause_text(code);
    if (detail[0] != '\0' && text != detail && std::string_view(curl_easy_strerror(code)) != detail) {
        std::string_view d(detail);
        while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.remove_suffix(1);
        text += ": ";
        text += d;
    }
    return text;
}

}  // namespace

bool ByteBudget::take(std::size_t bytes) {
    std::size_t used = used_.load();
    do {
        if (bytes > total_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

void ByteBudget::give(std::size_t bytes) {
    used_.fetch_sub(bytes);
}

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

namespace {

// Headers that name the request's sender to its own origin only.
bool origin_bound_header(const HttpHeader& header) {
    return same_name(header.name, "Authorization") || same_name(header.name, "Cookie");
}

Result<CurlList> header_list(const std::vector<HttpHeader>& client, const std::vector<HttpHeader>& request, bool post,
                             bool own_origin) {
    CurlList headers;
    for (const auto* list : {&client, &request})
        for (const auto& header : *list) {
            if (!own_origin && origin_bound_header(header)) continue;
            if (auto added = add_header(headers, header); !added) return fail(added.error());
        }
    if (post) {
        // curl would otherwise ask larger bodies to wait for "100 Continue", a second's stall
        // with servers that never send it, and label an untyped body as a form.
        std::vector<const char*> removed{"Expect:"};
        if (!has_header(client, "Content-Type") && !has_header(request, "Content-Type"))
            removed.push_back("Content-Type:");
        for (const char* line : removed) {
            curl_slist* extended = curl_slist_append(headers.get(), line);
            if (!extended) return fail("out of memory building the request headers");
            (void)headers.release();  // the same list, now headed by `extended`
            headers.reset(extended);
        }
    }
    return headers;
}

}  // namespace

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    const std::string credentials = url_credentials(request.url);
    if (request.url.find('\0') != std::string::npos) return fail("URL contains a NUL byte");

    std::string own_origin;
    if (options_.same_origin_redirects) {
        auto own = parse_url(request.url);
        if (!own) return fail(own.error());
        own_origin = own->origin();
    }
    std::string first_origin;
    if (auto first = curl_reading(request.url)) first_origin = first->origin;

    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string user_agent = without_line_breaks(options_.user_agent);

    // Declared after everything it points at, so it is cleaned up first.
    CurlEasy handle(curl_easy_init());
    if (!handle) return fail("unable to create an HTTP request");
    CURL* h = handle.get();

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed_protocols);
    // Redirects are followed here, one by one, so that each is judged on the very address that
    // the next request goes to.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Workers must not get SIGALRM from the resolver's timeout.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    if (!user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    if (!options_.ca_bundle_path.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_bundle_path.c_str());

    auto logger = log::get("korvane::platform");
    logger->debug("http request method={} url={}", request.method == HttpMethod::post ? "POST" : "GET",
                  log::redact_url_credentials(request.url));

    // The time-out bounds the whole exchange, redirects included.
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(options_.total_timeout, std::chrono::milliseconds(1));
    HttpMethod method = request.method;
    std::string url = request.url;
    bool same_origin_as_first = true;
    for (long redirects = 0;; ++redirects) {
        auto headers = header_list(options_.headers, request.headers, method == HttpMethod::post, same_origin_as_first);
        if (!headers) return fail(headers.error());
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // curl reads 0 as "no limit"; every request keeps one.
        const long left_ms = std::max<long>(1, left.count());
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         std::min<long>(left_ms, std::max<long>(1, options_.connect_timeout.count())));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, left_ms);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());
        if (method == HttpMethod::post) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        BodySink sink;
        sink.limit = options_.max_body_bytes;
        sink.budget = options_.shared_body_budget.get();
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        error_buffer[0] = '\0';

        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* target = nullptr;
        if (redirect_status(status)) curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
        // A redirect's own body is never used: only its address counts.
        const bool redirected =
            target != nullptr && (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.over_limit));
        if (sink.over_budget)
            return fail(fmt::format("the answers in flight together exceed their memory budget of {} bytes",
                                    options_.shared_body_budget->total()));
        if (!redirected) {
            if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.over_limit))
                return fail(scrub(transport_error(code, error_buffer), credentials));
            if (sink.over_limit && !options_.truncate_at_limit)
                return fail(fmt::format("response body exceeds the limit of {} bytes", options_.max_body_bytes));
            HttpResponse response;
            response.status = status;
            char* effective_url = nullptr;
            curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective_url);
            response.url = log::redact_url_credentials(effective_url ? effective_url : request.url);
            response.body = std::move(sink.body);
            response.truncated = sink.over_limit;
            return response;
        }

        const std::string next(target);
        struct curl_header* location = nullptr;
        const std::string written =
            curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location && location->value
                ? location->value
                : next;
        const std::string shown = scrub(shown_address(next), credentials);
        if (auto refusal = redirect_refusal(written, next))
            return fail(fmt::format("redirect to {} refused: {}", shown, *refusal));
        auto reading = parse_url(next);  // read alike by both parsers, as just checked
        if (!own_origin.empty() && reading->origin() != own_origin)
            return fail(
                fmt::format("redirect to {} refused: only redirects within {} are followed", shown, own_origin));
        if (redirects == max_redirects)
            return fail(fmt::format("{}: Maximum ({}) redirects followed", cause_text(CURLE_TOO_MANY_REDIRECTS),
                                    max_redirects));
        // As browsers and curl do: a 303, and a 301 or 302 of a POST, become a GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && method == HttpMethod::post)) method = HttpMethod::get;
        same_origin_as_first = same_origin_as_first && reading->origin() == first_origin;
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed_redirect_protocols);
        url = next;
    }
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
