/*
 * One pass over the bytes tracks bracket depth and string state without building anything;
 * mismatched brackets or unclosed strings pass here, as only depth is judged.
 */
#include "core/json_nesting.h"

#include <fmt/format.h>

namespace korvane {

std::optional<std::string> json_nesting_error(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t line_start = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = i + 1;
        }
        if (in_string) {
            // In "\\" the second backslash clears the flag, so the quote after it closes the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With limit 2, "[[[" stops at column 3, counted in bytes.
            if (++depth > limit)
                return fmt::format("nesting deeper than {} levels at line {}, column {}", limit, line,
                                   i - line_start + 1);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closer from wrapping the unsigned count.
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace korvane
