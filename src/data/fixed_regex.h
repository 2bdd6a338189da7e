#pragma once

// The clean-ups' regular expressions are fixed texts: each is compiled once, and one that does
// not build is a programming error that ends the process with `what`.

#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace korvane::data::detail {

std::unique_ptr<RE2> compile_fixed_regex(const std::string& pattern, std::string_view what);

}  // namespace korvane::data::detail
