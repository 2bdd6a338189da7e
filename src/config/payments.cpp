/*
 * Turns a payment account into the text of its QR code and computes the rotation slot.
 * payment_display_payload asks payment_display_link for the link, which starts from
 * payment_qr_payload and, while the gateway is on, wraps that destination in a gateway link;
 * whether a QR code can hold the result is tested last. An empty optional means there is no
 * destination and an error is a sentence for the owner; both pass up through these layers
 * unchanged. The functions work on their arguments alone and keep no state between calls.
 */
#include "config/payments.h"

#include <cmath>
#include <limits>

#include "config/https_origin.h"
#include "core/unicode.h"
#include "platform/qr.h"
#include "platform/url.h"

namespace korvane::config {

namespace {

// States the rule that is_cashtag tests; change the two together.
constexpr std::string_view cashtag_message =
    "Cashtag must contain 1-20 letters, numbers, or underscores and include a letter.";
// Starts with a space because it is appended to "board ID" or "campaign ID"; its limits repeat
// those of is_payment_identifier.
constexpr std::string_view identifier_ending = " must contain 1-64 letters, numbers, hyphens, or underscores.";

// Bytes of a multi-byte UTF-8 character fall outside both ranges, whether char is signed or not.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_https(std::string_view v) {
    constexpr std::string_view prefix = "https://";
    if (v.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(v[i]) != prefix[i]) return false;
    return true;
}

bool host_matches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

struct AcceptedHosts {
    std::array<std::string_view, 2> domains;  // empty entries unused; none at all: any host
    std::string_view text;                    // as the message names them
};

// Indexed by the numeric value of PaymentMethod, so the rows must keep the enum's order. An empty
// first domain means any host; a method with a single domain must therefore put it first.
constexpr std::array<AcceptedHosts, 5> accepted_hosts{{
    {{}, ""},
    {{cash_app_domain, {}}, cash_app_domain},
    {{venmo_domain, {}}, venmo_domain},
    {{paypal_domain, paypal_short_domain}, "paypal.com or paypal.me"},
    {{}, ""},
}};
// The PayPal message is written out by hand, so the build stops if either constant changes without
// it.
static_assert(paypal_domain == "paypal.com" && paypal_short_domain == "paypal.me");

bool is_unreserved(unsigned char c) {
    return is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters for each byte is the worst case, so the string never has to grow.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // A signed char above 0x7F would be negative, and the shift below would then index before
        // the start of `hex`.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// The tag after at most one "$": 1-20 ASCII letters, digits or underscores, one letter at least.
bool is_cashtag(std::string_view tag) {
    if (tag.empty() || tag.size() > 20) return false;
    bool letter = false;
    for (const char c : tag) {
        if (is_ascii_letter(c))
            letter = true;
        else if (!is_ascii_digit(c) && c != '_')
            return false;
    }
    // Digits and underscores alone are not enough: "a_1" passes, "_1" does not.
    return letter;
}

// A payload no code can hold is refused like any invalid one, so the account's own picture shows.
PaymentPayload encodable(std::string payload) {
    if (!fits_a_qr_code(payload)) return fail("payment link is too long for a QR code.");
    return std::optional<std::string>(std::move(payload));
}

}  // namespace

// Byte mode holds any 2,331 bytes at level M; only texts of digits or capital letters go further,
// which the encoder itself decides.
bool fits_a_qr_code(std::string_view text) {
    constexpr std::size_t bytes_at_level_m = 2331;
    // Short texts are answered without building a code; a longer one costs a trial encoding whose
    // result is dropped.
    if (text.size() <= bytes_at_level_m) return true;
    return platform::encode_qr(text, platform::QrErrorCorrection::medium).has_value();
}

namespace detail {

// Keeps text that does not parse apart from an address that parses but carries more than an
// origin, so that payment_gateway_origin can word the two differently.
std::expected<std::string, OriginProblem> https_origin(std::string_view text) {
    const auto url = platform::parse_url(trim(text));
    if (!url) return std::unexpected(OriginProblem::does_not_parse);
    if (url->scheme != "https" || url->host.empty() || !url->user.empty() || !url->password.empty() || url->query ||
        url->fragment || url->path != "/")
        return std::unexpected(OriginProblem::not_a_bare_https_origin);
    return url->origin();
}

}  // namespace detail

// Trims only its own view of the text; a caller that goes on to use the identifier must trim it
// again, as payment_display_link does.
bool is_payment_identifier(std::string_view text) {
    const std::string_view id = trim(text);
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_') return false;
    return true;
}

Result<void> validate_payment_destination(PaymentMethod method, std::string_view v) {
    const auto url = platform::parse_url(v);
    if (!url) return fail("payment URL is invalid.");
    if (url->scheme != "https" || url->host.empty() || !url->user.empty() || !url->password.empty())
        return fail("payment URL must be a public HTTPS URL.");
    const AcceptedHosts& accepted = accepted_hosts[static_cast<std::size_t>(method)];
    // Zelle and the custom method stop here: any HTTPS host will do.
    if (accepted.domains[0].empty()) return {};
    // The parser already gives lower-case ASCII hosts.
    for (const std::string_view domain : accepted.domains)
        if (!domain.empty() && host_matches(url->host, domain)) return {};
    return fail("payment URL must use " + std::string(accepted.text) + ".");
}

// An HTTPS link is returned as typed, only trimmed, not in the parser's form. For Cash App, an
// empty link falls back to the label, so the label "$Abc1" yields the Cash App domain followed by
// "/$Abc1".
PaymentPayload payment_qr_payload(PaymentMethod method, const PaymentAccountConfig& account) {
    std::string_view v = trim(account.payment_url);
    if (method == PaymentMethod::cash_app && v.empty()) {
        const std::string_view label = trim(account.account_label);
        // A label without "$" is not tried as a cashtag: the account has no destination, which is
        // not an error.
        if (label.empty() || label.front() != '$') return std::optional<std::string>();
        v = label;
    }
    if (v.empty()) return std::optional<std::string>();
    if (starts_with_https(v)) {
        if (auto ok = validate_payment_destination(method, v); !ok) return fail(ok.error());
        return std::optional<std::string>(std::string(v));
    }
    if (method == PaymentMethod::cash_app) {
        // Drops one "$" only; "$$abc" leaves "$abc", which is_cashtag refuses.
        const std::string_view tag = v.starts_with('$') ? v.substr(1) : v;
        if (!is_cashtag(tag)) return fail(std::string(cashtag_message));
        return std::optional<std::string>("https://" + std::string(cash_app_domain) + "/$" + std::string(tag));
    }
    return fail("payment URL must begin with https://.");
}

Result<std::string> payment_gateway_origin(std::string_view url) {
    auto origin = detail::https_origin(url);
    if (origin) return std::move(*origin);
    if (origin.error() == detail::OriginProblem::does_not_parse) return fail("payment gateway URL is invalid.");
    return fail("payment gateway URL must be an HTTPS origin without a path.");
}

PaymentPayload payment_display_link(PaymentMethod method, const PaymentAccountConfig& account,
                                    const PaymentsConfig& payments) {
    auto payload = payment_qr_payload(method, account);
    // Returning before the gateway checks means a bad gateway setting is not reported for an
    // account without a destination.
    if (!payload || !*payload) return payload;
    if (!payments.gateway_enabled) return payload;
    const auto origin = payment_gateway_origin(payments.gateway_base_url);
    if (!origin) return fail(origin.error());
    if (!is_payment_identifier(payments.board_id)) return fail("board ID" + std::string(identifier_ending));
    if (!is_payment_identifier(payments.campaign_id)) return fail("campaign ID" + std::string(identifier_ending));
    // The identifiers go in unescaped because the checks above allow no character that needs it.
    // The destination is escaped, so that its own "?" and "&" stay inside "to".
    std::string link = *origin;
    link += "/d/";
    link += trim(payments.campaign_id);
    link += '/';
    link += payment_method_slug(method);
    link += "?board=";
    link += trim(payments.board_id);
    link += "&to=";
    link += percent_encode(**payload);
    link += "&v=";
    link += program_version;
    return std::optional<std::string>(std::move(link));
}

PaymentPayload payment_display_payload(PaymentMethod method, const PaymentAccountConfig& account,
                                       const PaymentsConfig& payments) {
    // The size test applies to the finished link: a destination that fits by itself can fail once
    // the gateway wraps and escapes it.
    auto link = payment_display_link(method, account, payments);
    if (!link || !*link) return link;
    return encodable(std::move(**link));
}

// With 10-second steps, 25 seconds gives 2.5 and so slot 2.
std::uint64_t payment_rotation_slot(std::uint64_t rotation_seconds, double elapsed_seconds) {
    const double step = rotation_seconds == 0 ? 1.0 : static_cast<double>(rotation_seconds);
    const double t = (std::isnan(elapsed_seconds) || elapsed_seconds < 0) ? 0.0 : elapsed_seconds;
    const double quotient = t / step;
    // 2^64 exactly: every double below it converts without overflow.
    constexpr double limit = 18446744073709551616.0;
    // Converting a double of 2^64 or more would be undefined behaviour; an infinite time also ends
    // here.
    if (!(quotient < limit)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(quotient);
}

}  // namespace korvane::config
