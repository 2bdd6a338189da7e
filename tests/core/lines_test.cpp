/*
 * Splits short texts with lines_of under both kinds of break and both readings of a break that
 * ends the text, then holds split_lines to the crlf and ends_line pair. The pieces are views, so
 * the text has to outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/lines.h"

namespace korvane {
namespace {

using Split = std::vector<std::string_view>;

// Gathers the range into a vector, so that a whole split is compared at once. The result still
// points into the caller's text.
Split collected(std::string_view text, LineBreak line_break, LastBreak last) {
    Split out;
    for (std::string_view line : lines_of(text, line_break, last)) out.push_back(line);
    return out;
}

TEST(Lines, SplitAsEachCallerCountsBreaks) {
    struct Case {
        std::string_view text;
        // With crlf a "\r" just before the "\n" belongs to the break; with lf it stays in the
        // line. With starts_line a final break opens one more, empty line, and an empty text
        // counts as one line instead of none.
        Split lf_ends, crlf_ends, lf_starts, crlf_starts;
    } cases[] = {
        {"", {}, {}, {""}, {""}},
        {"a", {"a"}, {"a"}, {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}, {"a", ""}, {"a", ""}},
        {"\n", {""}, {""}, {"", ""}, {"", ""}},
        {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}, {"a", "b"}, {"a\r", "b\r", ""}, {"a", "b", ""}},
        // A "\r" without a "\n" after it is no break.
        {"a\rb\r", {"a\rb\r"}, {"a\rb\r"}, {"a\rb\r"}, {"a\rb\r"}},
        {"\r\n\r\n", {"\r", "\r"}, {"", ""}, {"\r", "\r", ""}, {"", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collected(c.text, LineBreak::lf, LastBreak::ends_line), c.lf_ends) << c.text;
        EXPECT_EQ(collected(c.text, LineBreak::crlf, LastBreak::ends_line), c.crlf_ends) << c.text;
        EXPECT_EQ(collected(c.text, LineBreak::lf, LastBreak::starts_line), c.lf_starts) << c.text;
        EXPECT_EQ(collected(c.text, LineBreak::crlf, LastBreak::starts_line), c.crlf_starts) << c.text;
        EXPECT_EQ(split_lines(c.text), c.crlf_ends) << "a text file's lines: " << c.text;
    }
}

TEST(Lines, AreViewsIntoTheText) {
    const std::string text = "one\ntwo";
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    // "two" starts at offset 4, after three letters and the break. Equal addresses show that
    // nothing was copied.
    EXPECT_EQ(lines[1].data(), text.data() + 4);
}

}  // namespace
}  // namespace korvane
