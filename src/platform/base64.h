#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane::platform {

// Base64 in the standard alphabet of RFC 4648 (A-Z a-z 0-9 + /) with '=' padding.
std::string base64_encode(std::string_view bytes);

// Strict decoding: the length is a multiple of four, padding only at the end, no white space, and
// the unused bits of the last character are zero, so every text has exactly one meaning.
// Messages read "invalid Base64 character '$' at offset 4" and the like.
Result<std::string> base64_decode(std::string_view text);

}  // namespace korvane::platform
