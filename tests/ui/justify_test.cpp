/*
 * Checks greedy word wrapping with space padding at two levels. The plain tests feed text through
 * a helper that measures with a fake font, so expected strings can be worked out by hand. The
 * fixture test drives a JustifyCache through a sequence of updates, where each result depends on
 * the inputs kept from earlier calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/headless_imgui.h"
#include "ui/justify.h"

namespace korvane::ui {
namespace {

// Every character one point wide, a space one point: widths are character counts.
float chars(std::string_view w) {
    // size() counts bytes, so a four-letter Hebrew word in UTF-8 measures 8. The mixed-direction
    // case relies on this: 8 + 1 + 5 for "means" exceeds 10, so the two words land on separate
    // rows.
    return static_cast<float>(w.size());
}

std::string justify(std::string_view text, float width) {
    return justify_words(text, width, 1, chars);
}

struct JustifyCase {
    const char* name;
    const char* text;
    float width;
    const char* expected;
};

TEST(Justify, ParagraphsLinesAndPadding) {
    // Padding example: "a b c" is 5 wide in a width of 8, so 3 spaces are shared over two gaps as
    // 2 and 1. In the capped case the slack is 25, yet the gap grows by only 8, to 9 spaces.
    const JustifyCase cases[] = {
        {"line breaks inside a paragraph are replaced", "aa bb\ncc dd ee", 9, "aa  bb cc\ndd ee"},
        {"extra spaces go to the first gaps", "a b c dddddd", 8, "a   b  c\ndddddd"},
        {"two short words get at most 8 extra spaces", "ab cd\nefghijklmnopqrstuvwxyz0123456789", 30,
         "ab         cd\nefghijklmnopqrstuvwxyz0123456789"},
        {"three blank lines give one empty line", "aa bb\n\n \n\t\ncc", 20, "aa bb\n\ncc"},
        {"blank lines at both ends leave nothing", "\n\n  \nxx yy\n\n\n", 20, "xx yy"},
        {"crlf lines", "aa\r\nbb\r\n\r\ncc\r\n", 20, "aa bb\n\ncc"},
        {"a word wider than the line stands alone", "a bbbbbbbbbbbb c", 5, "a\nbbbbbbbbbbbb\nc"},
        {"a last line is never stretched", "aaaaaaaaa bb cc", 10, "aaaaaaaaa\nbb cc"},
        {"blank text", " \n\t\n", 20, ""},
        {"empty text", "", 20, ""},
        {"a row that begins with a Hebrew word stays left to right", "The word שלום means peace", 10,
         "The   word\n\u200Eשלום\nmeans\npeace"},
        {"a right-to-left paragraph is left whole for its own wrapping", "שלום עולם\nhello there", 5,
         "שלום עולם hello there"},
        {"paragraphs keep their own directions", "שלום עולם\n\nhi you all", 6, "שלום עולם\n\nhi you\nall"},
    };
    for (const auto& c : cases) EXPECT_EQ(justify(c.text, c.width), c.expected) << c.name;
}

TEST(Justify, StretchedLinesReachTheEdge) {
    const std::string out = justify("the quick brown fox jumps over the lazy dog again and again", 20);
    std::size_t start = 0;
    // The loop stops at the last newline because the final line stays unpadded. The other lines
    // are naturally 19 wide and need one extra space each.
    const std::size_t last_line = out.rfind('\n');
    while (start < last_line) {
        const std::size_t nl = out.find('\n', start);
        EXPECT_EQ(nl - start, 20u) << out.substr(start, nl - start);
        start = nl + 1;
    }
}

class JustifyCacheTest : public test_support::HeadlessImGuiTest<> {};

TEST_F(JustifyCacheTest, RecomputesOnlyWhenTextWidthOrSizeChange) {
    const std::string text =
        "Every line of a paragraph but its last reaches the right edge of the panel, "
        "padded with ordinary spaces between the words.";
    JustifyCache cache;
    const Rect area{{0, 0}, {300, 200}};
    EXPECT_TRUE(cache.update(area, text, 18));
    const std::string first = cache.justified;
    EXPECT_NE(first.find('\n'), std::string::npos);
    EXPECT_NE(first.find("  "), std::string::npos) << "some line is padded";

    EXPECT_FALSE(cache.update({{0, 0}, {300.04f, 200}}, text, 18)) << "sub-tenth jitter";
    // Rect holds two corners, so 305 - 5 is still 300 although position and height differ.
    EXPECT_FALSE(cache.update({{5, 7}, {305, 100}}, text, 18)) << "only the width counts";
    EXPECT_EQ(cache.justified, first);

    // Each call changes one input from the call before it: text, then size, then width. Reordering
    // them would blur which change forced the recompute.
    EXPECT_TRUE(cache.update(area, text + "!", 18));
    EXPECT_TRUE(cache.update(area, text + "!", 24));
    EXPECT_TRUE(cache.update({{0, 0}, {200, 200}}, text + "!", 24));
    EXPECT_EQ(cache.justified, justify_ltr_block({{0, 0}, {200, 200}}, text + "!", 24));
}

}  // namespace
}  // namespace korvane::ui
