/*
 * Builds the HTTP requests that a board sends to its owner service and turns the JSON answers into
 * typed values. Request builders fill an OwnerRequest from the configuration, and
 * send_owner_request sends it under the tighter of the caller's and the request's time limits. An
 * answer's body then goes to the matching reader, which parses it through parse_answer, indexes
 * the keys given twice and takes the members it wants through an ObjectReader; the first problem
 * ends the reading with an error text. Parsing draws on one process-wide memory budget, as do
 * arriving bodies unless the caller sets another.
 */
#include "remote/protocol.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "config/defaults.h"
#include "config/document_forms.h"
#include "config/json_form.h"
#include "core/json_reader.h"
#include "core/unicode.h"

namespace korvane::remote {

using nlohmann::json;
using platform::HttpHeader;
using platform::HttpMethod;

namespace {

constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(15);
constexpr std::chrono::milliseconds kUploadTimeout = std::chrono::seconds(30);

HttpHeader bearer(std::string_view token) {
    return {"Authorization", "Bearer " + std::string(token)};
}

using Duplicate = JsonDuplicate;

// The keys given twice in an answer, indexed once, so that each member looked up costs the same
// however many duplicates the answer holds.
class DuplicateIndex {
public:
    explicit DuplicateIndex(const std::vector<Duplicate>& duplicates) {
        entries_.reserve(duplicates.size());
        for (const auto& d : duplicates) entries_.insert(entry(d.parents, d.key));
    }
    bool contains(const std::vector<std::string>& parents, std::string_view key) const {
        return !entries_.empty() && entries_.contains(entry(parents, key));
    }

private:
    // Each part with its length before it, so that no two paths give the same text.
    static std::string entry(const std::vector<std::string>& parents, std::string_view key) {
        // Path {"ab"} with key "c" gives "2:ab1:c", while path {"a"} with key "bc" gives
        // "1:a2:bc"; joined without lengths both would read "abc".
        std::string out;
        for (const auto& p : parents) (out += std::to_string(p.size()) + ':') += p;
        (out += std::to_string(key.size()) + ':') += key;
        return out;
    }
    std::unordered_set<std::string> entries_;
};

std::string read_error(std::string_view what) {
    return "Failed to read JSON: " + std::string(what);
}

// Bytes taken from the answers' budget, given back when it ends.
class Held {
public:
    explicit Held(platform::ByteBudget& budget) : budget_(budget) {}
    // Gives back exactly what the successful takes added up to: a refused take leaves `bytes_`
    // alone.
    ~Held() { budget_.give(bytes_); }
    // A copy would give the same bytes back a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool take(std::size_t bytes) {
        if (!budget_.take(bytes)) return false;
        bytes_ += bytes;
        return true;
    }

private:
    platform::ByteBudget& budget_;
    std::size_t bytes_ = 0;
};

Result<ReadJson> parse_answer(std::string_view body) {
    // The body and its tree count against the budget that every answer in flight shares: the body
    // whole, the tree as it grows, so that what a large answer might take is not held for a small one.
    auto budget = answers_budget();
    const auto spent = [&] {
        return fail(read_error(
            fmt::format("the answers in flight together exceed their memory budget of {} bytes", budget->total())));
    };
    Held held(*budget);
    if (!held.take(body.size())) return spent();
    // Tells two kinds of failed read apart: when the reader stops because the budget turned it
    // down, the error names the budget, not the JSON.
    bool refused = false;
    JsonReadLimits limits;
    limits.take_shared = [&](std::size_t bytes) {
        refused = !held.take(bytes);
        return !refused;
    };
    auto read = read_outside_json(body, limits);
    if (!read) return refused ? spent() : fail(read_error(read.error()));
    return read;
}

// Reads the defined keys of one object of an answer.
class ObjectReader {
public:
    // `path` lists the keys from the root down to `value`, empty for the root itself. The value,
    // the message text and the index are only referred to, so they must outlive the reader.
    ObjectReader(const json& value, std::string_view message, std::vector<std::string> path,
                 const DuplicateIndex& duplicates)
        : value_(value), message_(message), path_(std::move(path)), duplicates_(duplicates) {}

    // To be called before any lookup, since find() on a json value that is not an object simply
    // finds nothing. Without it a sync answer of `[]` would pass as one with no configuration and
    // no commands.
    Result<void> require_object() const {
        if (!value_.is_object())
            return fail(read_error(
                fmt::format("invalid type: {}, expected {} as a JSON object", value_.type_name(), message_)));
        return {};
    }

    bool given_twice(std::string_view key) const { return duplicates_.contains(path_, key); }

    // The member under `key` (or its alias); nothing when absent. Two of them is an error.
    Result<const json*> member(std::string_view key, std::string_view alias = {}) const {
        const json* found = nullptr;
        for (std::string_view name : {key, alias}) {
            if (name.empty()) continue;
            auto it = value_.find(std::string(name));
            if (it == value_.end()) continue;
            // Covers both forms of repetition: one name twice in the text, and key and alias side
            // by side. An answer with both `board_id` and `device_id` fails as a duplicate
            // `board_id`, even when the two values agree.
            if (found != nullptr || given_twice(name)) return fail(duplicate(key));
            found = &*it;
        }
        return found;
    }

    Result<const json*> required(std::string_view key, std::string_view alias = {}) const {
        auto found = member(key, alias);
        if (!found) return found;
        // Only absence fails here. A member written as null is found, and whether null will do is
        // up to the caller: string() and revision() refuse it by type.
        if (*found == nullptr) return fail(read_error(fmt::format("missing field `{}` in {}", key, message_)));
        return found;
    }

    Result<std::string> string(std::string_view key, std::string_view alias = {}) const {
        auto found = required(key, alias);
        if (!found) return fail(found.error());
        if (!(*found)->is_string())
            return fail(read_error(fmt::format("invalid type: {}, expected a string for `{}` in {}",
                                               (*found)->type_name(), key, message_)));
        return (*found)->get<std::string>();
    }

    Result<std::uint64_t> revision(std::string_view key) const {
        auto found = required(key);
        if (!found) return fail(found.error());
        const json& v = **found;
        // Tested first because is_number_integer() is true for unsigned numbers too:
        // 9223372036854775808 fits the result but would turn negative in the signed conversion
        // below and be refused.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>();
        if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
            return static_cast<std::uint64_t>(v.get<std::int64_t>());
        // A nested value is named by its type only: writing it out could go as deep as it nests.
        return fail(read_error(fmt::format("invalid value: {}, expected an unsigned 64-bit integer for `{}` in {}",
                                           v.is_structured() ? std::string(v.type_name()) : v.dump(), key, message_)));
    }

private:
    std::string duplicate(std::string_view key) const {
        return read_error(fmt::format("duplicate field `{}` in {}", key, message_));
    }

    const json& value_;
    std::string_view message_;
    std::vector<std::string> path_;
    const DuplicateIndex& duplicates_;
};

// The unreserved characters of RFC 3986.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

json command_result_json(const CommandResult& r) {
    return json{{"id", r.id}, {"result", r.result}, {"success", r.success}};
}

}  // namespace

bool usable_credential(std::string_view token) {
    if (is_blank(token)) return false;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < token.size(); ++characters) {
        // Works on decoded characters, not bytes: "À" is stored as C3 80, and a test by byte would
        // take its 80 for a control character. decode_utf8 moves `pos` past what it read.
        const char32_t c = decode_utf8(token, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return characters <= config::max_board_token_chars;
}

std::optional<std::string> command_id_refusal(std::string_view id) {
    // Counts the bytes before percent-encoding, which can triple them: an accepted id takes at
    // most 3072 characters in an address.
    if (id.size() <= kMaxCommandIdBytes) return std::nullopt;
    return fmt::format("command id of {} bytes refused: at most {} bytes are accepted", id.size(), kMaxCommandIdBytes);
}

std::string quoted_text(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    // Steps by whole characters, so the cut does not split a well-formed one, and stops at the cap
    // however long the text is.
    for (std::size_t characters = 0; pos < text.size() && characters < kMaxQuotedChars; ++characters) {
        const std::size_t start = pos;
        decode_utf8(text, pos);
        out.append(text.substr(start, pos - start));
    }
    // Repairs after the cut, so only the kept part is worked on. `pos` still counts in the
    // original text, which the test below needs: 300 characters pass unmarked, 301 give 300 and
    // the ellipsis.
    out = valid_utf8(out);
    if (pos < text.size()) out += "\u2026";
    return out;
}

std::string_view app_version() {
    return config::program_version;
}

std::string_view platform_name() {
#ifdef __APPLE__
    return "macos";
#else
    return "linux";
#endif
}

std::string base_address(std::string_view service_url) {
    // Trimming comes first, as a space after the closing slashes would hide them. The request
    // builders append paths that begin with a slash, so none may be left at the end.
    std::string base(trim(service_url));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

bool uses_second_generation(const config::AppConfig& config) {
    return config.remote_management.protocol_version >= 2;
}

std::string encode_query_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Goes byte by byte, so a character beyond ASCII becomes several escapes: "a b&é" gives
    // "a%20b%26%C3%A9". The byte has to be unsigned, since a negative value would be formatted
    // with a minus sign.
    for (unsigned char c : value) {
        if (unreserved(c))
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string pairing_request_json(const config::AppConfig& config) {
    const auto& rm = config.remote_management;
    json body{
        {"app_version", app_version()},    {"board_id", rm.board_id},     {"config", config::document_to_json(config)},
        {"display_name", rm.display_name}, {"platform", platform_name()},
    };
    return config::json_text(body);
}

std::string sync_request_json(const V2SyncRequest& request) {
    // Starts as an explicit array, so that an empty list is written as `[]`; a default json value
    // would stay null.
    auto results = json::array();
    for (const auto& r : request.command_results) results.push_back(command_result_json(r));
    json body{
        {"applied_revision", request.applied_revision},
        {"bootstrap_config", request.bootstrap_config ? *request.bootstrap_config : json(nullptr)},
        {"command_results", std::move(results)},
        {"health",
         json{
             {"app_version", app_version()}, {"last_error", ""}, {"platform", platform_name()}, {"uptime_seconds", 0}}},
        {"rejected_revision", request.rejected_revision ? json(*request.rejected_revision) : json(nullptr)},
        {"rejection_reason", request.rejection_reason},
    };
    return config::json_text(body);
}

OwnerRequest pairing_request(const config::AppConfig& config) {
    const auto& rm = config.remote_management;
    OwnerRequest request;
    request.method = HttpMethod::post;
    request.url = base_address(rm.service_url) +
                  (uses_second_generation(config) ? "/api/v2/pair/start" : "/api/fleet/pair/start");
    request.headers.push_back({"Content-Type", "application/json"});
    // A board that was never paired has no credential to show.
    if (!rm.board_token.empty()) request.headers.push_back(bearer(rm.board_token));
    request.body = pairing_request_json(config);
    request.timeout = kRequestTimeout;
    return request;
}

OwnerRequest config_poll_request(const config::AppConfig& config) {
    const auto& rm = config.remote_management;
    OwnerRequest request;
    request.method = HttpMethod::get;
    request.url = fmt::format("{}/api/fleet/board/config?revision={}&app_version={}&platform={}",
                              base_address(rm.service_url), rm.applied_revision, app_version(), platform_name());
    request.headers.push_back(bearer(rm.board_token));
    request.timeout = kRequestTimeout;
    return request;
}

OwnerRequest sync_request(const config::AppConfig& config, const V2SyncRequest& body) {
    const auto& rm = config.remote_management;
    OwnerRequest request;
    request.method = HttpMethod::post;
    request.url = base_address(rm.service_url) + "/api/v2/device/sync";
    request.headers.push_back(bearer(rm.board_token));
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = sync_request_json(body);
    request.timeout = kRequestTimeout;
    return request;
}

OwnerRequest screenshot_upload_request(const config::AppConfig& config, std::string_view command_id, std::string png) {
    const auto& rm = config.remote_management;
    OwnerRequest request;
    request.method = HttpMethod::post;
    // The id may hold any character, so it is encoded to stay one query value. Its length is not
    // tested here; command_id_refusal is the test for that.
    request.url =
        base_address(rm.service_url) + "/api/v2/device/screenshots?command_id=" + encode_query_value(command_id);
    request.headers.push_back(bearer(rm.board_token));
    request.headers.push_back({"Content-Type", "image/png"});
    request.body = std::move(png);
    request.timeout = kUploadTimeout;
    return request;
}

OwnerRequest credential_rotation_request(const config::AppConfig& config, std::string_view command_id) {
    const auto& rm = config.remote_management;
    OwnerRequest request;
    // Sent without a body: the query names the command and the header shows the current
    // credential. The new one comes back in the answer, for read_credential_rotation_response.
    request.method = HttpMethod::post;
    request.url =
        base_address(rm.service_url) + "/api/v2/device/credentials/rotate?command_id=" + encode_query_value(command_id);
    request.headers.push_back(bearer(rm.board_token));
    request.timeout = kRequestTimeout;
    return request;
}

Result<PairingResult> read_pairing_result(std::string_view body) {
    auto parsed = parse_answer(body);
    if (!parsed) return fail(parsed.error());
    const DuplicateIndex duplicates(parsed->duplicates);
    ObjectReader reader(parsed->value, "PairingResult", {}, duplicates);
    if (auto ok = reader.require_object(); !ok) return fail(ok.error());
    PairingResult out;
    auto board_id = reader.string("board_id", "device_id");
    if (!board_id) return fail(board_id.error());
    auto board_token = reader.string("board_token", "device_token");
    if (!board_token) return fail(board_token.error());
    auto code = reader.string("pairing_code");
    if (!code) return fail(code.error());
    auto expires = reader.string("expires_at");
    if (!expires) return fail(expires.error());
    // Filled by position with four strings, so swapping two of them would still compile.
    return PairingResult{std::move(*board_id), std::move(*board_token), std::move(*code), std::move(*expires)};
}

Result<RemoteConfigResponse> read_remote_config_response(std::string_view body) {
    auto parsed = parse_answer(body);
    if (!parsed) return fail(parsed.error());
    const DuplicateIndex duplicates(parsed->duplicates);
    ObjectReader reader(parsed->value, "RemoteConfigResponse", {}, duplicates);
    if (auto ok = reader.require_object(); !ok) return fail(ok.error());
    auto config = reader.required("config");
    if (!config) return fail(config.error());
    // The number is copied out of the tree before the document is moved from it. Indexing by
    // "config" in the return adds no empty member, because required() has found it.
    auto revision = reader.revision("revision");
    if (!revision) return fail(revision.error());
    // Moved, not copied: a received document may be large.
    return RemoteConfigResponse{std::move(parsed->value["config"]), *revision};
}

Result<V2SyncResponse> read_sync_response(std::string_view body) {
    auto parsed = parse_answer(body);
    if (!parsed) return fail(parsed.error());
    const DuplicateIndex dups(parsed->duplicates);
    ObjectReader reader(parsed->value, "V2SyncResponse", {}, dups);
    if (auto ok = reader.require_object(); !ok) return fail(ok.error());
    V2SyncResponse out;

    auto config = reader.member("config");
    if (!config) return fail(config.error());
    // Absent and null both mean that the answer brings no configuration, and `out.config` stays
    // empty.
    if (*config != nullptr && !(*config)->is_null()) {
        ObjectReader cr(**config, "V2RemoteConfig", {"config"}, dups);
        if (auto ok = cr.require_object(); !ok) return fail(ok.error());
        auto revision = cr.revision("revision");
        if (!revision) return fail(revision.error());
        auto value = cr.required("value");
        if (!value) return fail(value.error());
        // `value` points to a const json, which cannot be moved from, so the member is reached
        // again through the tree. Both keys were found above, so the indexing inserts nothing.
        out.config = V2RemoteConfig{*revision, std::move(parsed->value["config"]["value"])};
    }

    auto commands = reader.member("commands");
    if (!commands) return fail(commands.error());
    if (*commands != nullptr) {
        // Null is refused here, unlike for `config`, where it counts as absent.
        if (!(*commands)->is_array())
            return fail(read_error(fmt::format("invalid type: {}, expected a sequence of RemoteCommand for `commands`",
                                               (*commands)->type_name())));
        for (const json& element : **commands) {
            // The path has no index, so all elements share it: a key recorded twice under it stops
            // the reading at the first element that has that key. The whole answer is then
            // refused, its configuration included.
            ObjectReader cmd(element, "RemoteCommand", {"commands"}, dups);
            if (auto ok = cmd.require_object(); !ok) return fail(ok.error());
            auto id = cmd.string("id");
            if (!id) return fail(id.error());
            auto word = cmd.string("command");
            if (!word) return fail(word.error());
            // Beyond the cap a command is still read, so that the answer is read whole or not at all.
            if (out.commands.size() < kMaxCommandsPerAnswer)
                out.commands.push_back({std::move(*id), std::move(*word)});
            else
                ++out.commands_left;
        }
    }
    return out;
}

Result<std::string> read_screenshot_upload_response(std::string_view body) {
    auto parsed = parse_answer(body);
    if (!parsed) return fail(parsed.error());
    const DuplicateIndex duplicates(parsed->duplicates);
    ObjectReader reader(parsed->value, "ScreenshotUploadResponse", {}, duplicates);
    if (auto ok = reader.require_object(); !ok) return fail(ok.error());
    return reader.string("id");
}

Result<std::string> read_credential_rotation_response(std::string_view body) {
    auto parsed = parse_answer(body);
    if (!parsed) return fail(parsed.error());
    const DuplicateIndex duplicates(parsed->duplicates);
    ObjectReader reader(parsed->value, "CredentialRotationResponse", {}, duplicates);
    if (auto ok = reader.require_object(); !ok) return fail(ok.error());
    // Checks only that the member is a string; whether the board can use it is for
    // usable_credential to say.
    return reader.string("board_token");
}

std::shared_ptr<platform::ByteBudget> answers_budget() {
    // Runs once, on the first call, even when several workers make it together, since C++ guards
    // the set-up of a local static. The allocator setting is thus made before any bytes are
    // counted against this budget.
    static const auto budget = [] {
    // Blocks of a mebibyte and more (answer bodies and their texts) are mapped on their own and
    // unmapped when freed. Left to itself, glibc raises that threshold to the size of each large
    // block it frees, up to 32 MiB, and then keeps such blocks in the workers' heaps, which a
    // trim does not shrink. (The sanitizer's heap is not glibc's.)
#ifndef __SANITIZE_ADDRESS__
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
        return std::make_shared<platform::ByteBudget>(kAnswersMemoryBudget);
    }();
    return budget;
}

// Works only on memory already freed, so the answer's body and tree must be destroyed before the
// call.
void return_answer_memory() {
    // Also after an answer refused on its way in: its bytes were held all the same. Under
    // AddressSanitizer the heap is the sanitizer's: glibc's own allocator is never set up, and
    // trims from several workers at once race in setting it up.
#ifndef __SANITIZE_ADDRESS__
    malloc_trim(0);
#endif
}

Result<platform::HttpResponse> send_owner_request(const OwnerRequest& request, const platform::HttpOptions& http) {
    platform::HttpOptions options = http;
    // The total is settled first and then caps the connect limit. With a total of 20 s and a
    // connect limit of 18 s given, a request of 15 s brings both down to 15 s.
    options.total_timeout = std::min(options.total_timeout, request.timeout);
    options.connect_timeout = std::min(options.connect_timeout, options.total_timeout);
    // A sync body holds the credential, and whoever answers is taken as the service.
    options.same_origin_redirects = true;
    // A budget set by the caller stays; otherwise the arriving body counts against the same budget
    // that parse_answer uses.
    if (!options.shared_body_budget) options.shared_body_budget = answers_budget();
    platform::HttpClient client(std::move(options));
    return platform::require_success(
        client.send(platform::HttpRequest{request.method, request.url, request.headers, request.body}));
}

}  // namespace korvane::remote
