#pragma once

// The one test of "a bare HTTPS origin" that the owner-service address and the payments
// gateway share.

#include <expected>
#include <string>
#include <string_view>

namespace korvane::config::detail {

enum class OriginProblem { does_not_parse, not_a_bare_https_origin };

// The trimmed text parsed as an absolute URL with the scheme https, a host, no credentials,
// the path "/" and neither query nor fragment (not even empty ones); gives its origin.
std::expected<std::string, OriginProblem> https_origin(std::string_view text);

}  // namespace korvane::config::detail
