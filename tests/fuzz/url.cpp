// Addresses from the configuration and from peers; a parsed address gives its origin. The checks
// of an origin (the owner service's, the gateway's, a redirect's) compare hosts: a web address's
// host is lower-case ASCII in which no delimiter hides, and its origin reads back as itself.
#include <string_view>

#include "fuzz_input.h"
#include "platform/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::fuzz::require;
    auto url = korvane::platform::parse_url(korvane::fuzz::bytes_of(data, size));
    if (!url) return 0;
    const std::string origin = url->origin();
    if (url->scheme != "http" && url->scheme != "https") return 0;
    const std::string_view host = url->host;
    require(!host.empty(), "a web address without a host");
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte > 0x20 && byte < 0x7F, "a host that is not printable ASCII");
        require(!(c >= 'A' && c <= 'Z'), "a host that is not lower case");
        require(std::string_view("/?#@\\%").find(c) == std::string_view::npos, "a delimiter inside a host");
    }
    require(host.front() == '[' || host.find(':') == std::string_view::npos, "a colon outside an IPv6 host");
    auto again = korvane::platform::parse_url(origin);
    require(again.has_value(), "an origin that does not parse");
    require(again->scheme == url->scheme && again->host == url->host && again->port == url->port,
            "an origin that reads as another");
    return 0;
}
