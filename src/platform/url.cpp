/*
 * Splits an absolute URL into its parts, with libcurl parsing the special schemes and libidn2
 * converting non-ASCII hosts. parse_url cleans the text and takes the scheme, then branches: an
 * unlisted scheme is cut by hand into path, query and fragment, while a listed one passes through
 * a curl handle whose parts are read back in turn. On both branches, the positions of "?" and "#"
 * in the cleaned text decide whether a query and a fragment are present.
 */
#include "platform/url.h"

#include <curl/curl.h>
#include <idn2.h>

#include <array>
#include <charconv>
#include <memory>

namespace korvane::platform {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

// The standard's special schemes; any other scheme keeps an opaque rest.
constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// The match is exact, so the scheme must already be in lower case. The result points into the
// static table; null sends parse_url down the opaque branch.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& s : special_schemes)
        if (s.name == scheme) return &s;
    return nullptr;
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The standard's input clean-up: strip C0 controls and spaces at both ends, drop tab, LF, CR.
std::string clean_input(std::string_view text) {
    // Without the casts below, a UTF-8 byte of 0x80 or more would be negative where char is signed
    // and would be trimmed as a control.
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (char c : text.substr(begin, end - begin))
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

// "scheme:" at the start, per the standard's scheme state; empty when there is none.
std::string_view scheme_of(std::string_view text) {
    if (text.empty() || !is_ascii_alpha(text[0])) return {};
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return text.substr(0, i);
        // A slash ends the search, so "a/b:c" has no scheme, while "localhost:80" yields
        // "localhost". The result is a view into the caller's text.
        if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

struct UrlHandleDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// One part of a parsed handle; absent when curl reports the part as missing.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    // curl allocates the string; it is copied and then given back through curl_free.
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

Result<std::string> ascii_host(std::string_view host) {
    bool ascii = true;
    for (char c : host)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return lower_ascii(host);
    const std::string input(host);
    char* output = nullptr;
    // Nontransitional processing keeps letters such as the German sharp s: "faß.de" becomes
    // "xn--fa-hia.de", not "fass.de".
    const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK || output == nullptr) return fail(std::string("invalid URL: ") + idn2_strerror(rc));
    std::string out = lower_ascii(output);
    idn2_free(output);
    return out;
}

}  // namespace

std::string Url::origin() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

Result<Url> parse_url(std::string_view text) {
    const std::string input = clean_input(text);
    const std::string_view scheme = scheme_of(input);
    if (scheme.empty()) return fail("invalid URL: no scheme");

    Url url;
    url.scheme = lower_ascii(scheme);
    const SpecialScheme* special = find_special(url.scheme);

    // curl cannot tell an empty query or fragment from none: find them in the text itself.
    const std::string_view rest = std::string_view(input).substr(scheme.size() + 1);
    const std::size_t hash = rest.find('#');
    // A "?" counts only before the "#": in "a:b#c?d" it belongs to the fragment. Both positions
    // are relative to rest, not to input.
    const std::size_t question = rest.substr(0, hash).find('?');

    if (special == nullptr) {
        // An opaque URL such as "mailto:x": it parses but has no host.
        url.path = std::string(rest.substr(0, std::min(question, hash)));
        // For "mailto:x?a=b#c", question is 1 and hash is 5, so the query takes 5 - 1 - 1 = 3
        // characters, "a=b". Without a "#", npos as the count takes everything left.
        if (question != std::string_view::npos)
            url.query =
                std::string(rest.substr(question + 1, hash == std::string_view::npos ? hash : hash - question - 1));
        if (hash != std::string_view::npos) url.fragment = std::string(rest.substr(hash + 1));
        return url;
    }

    // Special schemes read a backslash as a slash up to the query or fragment, or to the end when
    // there is neither.
    std::string normalized = input;
    // npos is the largest value, so the minimum is the first mark found, and stays npos only when
    // there is neither.
    const std::size_t rest_end = std::min(question, hash);
    const std::size_t path_end = rest_end == std::string_view::npos ? normalized.size() : scheme.size() + 1 + rest_end;
    for (std::size_t i = scheme.size() + 1; i < path_end; ++i)
        if (normalized[i] == '\\') normalized[i] = '/';

    UrlHandle handle(curl_url());
    if (!handle) return fail("invalid URL: out of memory");
    // The flags admit schemes this curl build cannot transfer, and spaces in the text.
    const CURLUcode rc =
        curl_url_set(handle.get(), CURLUPART_URL, normalized.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) return fail(std::string("invalid URL: ") + curl_url_strerror(rc));

    auto host = get_part(handle.get(), CURLUPART_HOST);
    if (!host || host->empty()) {
        if (url.scheme != "file") return fail("invalid URL: no host");
        host = std::string();
    }
    auto ascii = ascii_host(*host);
    if (!ascii) return fail(ascii.error());
    url.host = std::move(*ascii);

    url.user = get_part(handle.get(), CURLUPART_USER).value_or("");
    url.password = get_part(handle.get(), CURLUPART_PASSWORD).value_or("");
    if (auto port_text = get_part(handle.get(), CURLUPART_PORT)) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
        // The whole text must be digits and fit 16 bits before the cast below, which would
        // otherwise wrap 65536 to 0.
        if (ec != std::errc() || end != port_text->data() + port_text->size() || value > 65535)
            return fail("invalid URL: bad port");
        if (!special->default_port || *special->default_port != value) url.port = static_cast<std::uint16_t>(value);
    }
    url.path = get_part(handle.get(), CURLUPART_PATH).value_or("/");
    if (url.path.empty()) url.path = "/";
    if (question != std::string_view::npos) url.query = get_part(handle.get(), CURLUPART_QUERY).value_or("");
    if (hash != std::string_view::npos) url.fragment = get_part(handle.get(), CURLUPART_FRAGMENT).value_or("");
    return url;
}

}  // namespace korvane::platform
