#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// JSON from outside nests a few levels; a tree built from hostile nesting would cost far more
// memory than its text, so such a document is refused before any reader builds it.
inline constexpr std::size_t kMaxJsonNesting = 64;

// "nesting deeper than 64 levels at line L, column C" for the first opening bracket past the
// limit (brackets inside strings do not count), or nothing. Allocates nothing.
std::optional<std::string> json_nesting_error(std::string_view text, std::size_t limit = kMaxJsonNesting);

}  // namespace korvane
