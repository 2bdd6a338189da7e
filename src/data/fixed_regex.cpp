/*
 * Compiles a pattern with RE2's own error logging off, because a failure is printed here with the
 * caller's text before the process aborts.
 */
#include "data/fixed_regex.h"

#include <cstdlib>

#include <fmt/format.h>

namespace korvane::data::detail {

std::unique_ptr<RE2> compile_fixed_regex(const std::string& pattern, std::string_view what) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_unique<RE2>(pattern, options);
    if (!re->ok()) {
        fmt::print(stderr, "{}: {}\n", what, re->error());
        std::abort();
    }
    return re;
}

}  // namespace korvane::data::detail
