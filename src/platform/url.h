#pragma once

// A small URL parser after the WHATWG URL Standard, enough for the configuration's checks:
// scheme, credentials, host, port, path, query, fragment and origin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane::platform {

struct Url {
    std::string scheme;  // lower case, without the ":"
    std::string user;    // empty: none
    std::string password;
    std::string host;                     // lower-case ASCII; IDN hosts in their "xn--" form
    std::optional<std::uint16_t> port;    // absent when not given or the scheme's default
    std::string path;                     // "/" at least for http and https
    std::optional<std::string> query;     // present after a "?", even an empty one
    std::optional<std::string> fragment;  // present after a "#", even an empty one

    // Scheme, "://", host and a port that is not the default; no trailing slash.
    std::string origin() const;
    bool operator==(const Url&) const = default;
};

// Parses an absolute URL. Leading and trailing C0 controls and spaces are ignored, as are
// tabs and line breaks inside, as the standard does. Fails with "invalid URL: " and a cause.
Result<Url> parse_url(std::string_view text);

}  // namespace korvane::platform
