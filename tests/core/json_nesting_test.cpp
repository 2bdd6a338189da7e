/*
 * Checks that the nesting scan accepts 64 open brackets and reports the line and column of the one
 * that goes past the limit, whether square or curly.
 */
#include "core/json_nesting.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonNesting, RefusesTheFirstBracketPastTheLimitOutsideStrings) {
    const std::string too_deep = "nesting deeper than 64 levels at line 1, column 65";
    // Columns count from 1 and restart on each line. In the escaped backslash case, five
    // characters come first and leave one bracket open, so the 64th bracket after them is level
    // 65, at column 5 + 64 = 69.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {nested(64), std::nullopt},
        {nested(65), too_deep},
        {nested(65, '{', '}'), too_deep},
        // Brackets in strings, after escaped quotation marks and backslashes, are text.
        {"[\"" + std::string(100, '[') + "\"]", std::nullopt},
        {"[\"\\\"" + std::string(100, '{') + "\"]", std::nullopt},
        {"[\"\\\\\"" + nested(64), "nesting deeper than 64 levels at line 1, column 69"},
        // Closing brackets without openers do not buy depth.
        {std::string(10, ']') + nested(65), "nesting deeper than 64 levels at line 1, column 75"},
        {"[\n" + nested(64), "nesting deeper than 64 levels at line 2, column 64"},
        {"", std::nullopt},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(json_nesting_error(text), error);
    }
    // An explicit limit replaces the 64 used above.
    EXPECT_EQ(json_nesting_error(nested(3), 2), "nesting deeper than 2 levels at line 1, column 3");
}

}  // namespace
}  // namespace korvane
