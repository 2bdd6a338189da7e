/*
 * Compares text reordered for drawing with expected strings stored in the order they appear on
 * screen, left to right. One table covers whole texts, reordered line by line; another covers
 * paragraphs cut into rows, where a row's byte range is reordered with the direction of the whole
 * paragraph. Further tests check that display characters lead back to their bytes, that line feeds
 * stay in place, and how Hebrew letters and invisible marks are found or removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "text/visual.h"

namespace korvane::text {
namespace {

// The name ends the test's own name, so it must be unique in its table and made of letters, digits
// and underscores.
struct Case {
    const char* name;
    std::string logical;
    std::string display;
};

class VisualOrder : public ::testing::TestWithParam<Case> {};

TEST_P(VisualOrder, MatchesDisplayOrder) {
    EXPECT_EQ(visual(GetParam().logical), GetParam().display);
}

// In a right-to-left line the words swap sides but a number keeps its digits: "7:30" moves to the
// left end and still reads 7:30. Brackets are swapped for their mirror images, so the closing one,
// now drawn first, again opens the pair. Lines without Hebrew letters stay as they are, even with
// Arabic or a right-to-left mark. An editor that applies bidi may show these literals in another
// order than they are stored.
INSTANTIATE_TEST_SUITE_P(
    Lines, VisualOrder,
    ::testing::Values(Case{"empty", "", ""}, Case{"only_newlines", "\n\n", "\n\n"},
                      Case{"time", "12:30 PM", "12:30 PM"},
                      Case{"english_with_brackets", "Hello (world) <x>", "Hello (world) <x>"},
                      Case{"arabic_only", "\u0645\u0631\u062D\u0628\u0627", "\u0645\u0631\u062D\u0628\u0627"},
                      Case{"only_rlm", "\u200F(abc)", "\u200F(abc)"}, Case{"word", "שלום", "םולש"},
                      Case{"number_keeps_its_digits", "שחרית 7:30", "7:30 תירחש"},
                      Case{"number_with_final_full_stop", "בשעה 10:30.", ".10:30 העשב"},
                      Case{"parentheses_mirrored", "שיעור (גמרא)", "(ארמג) רועיש"},
                      Case{"every_mirrored_pair", "א [ב] {ג} <ד> «ה» ‹ו›", "‹ו› «ה» <ד> {ג} [ב] א"},
                      Case{"english_word_inside_hebrew", "קורס Python היום", "םויה Python סרוק"},
                      Case{"hebrew_phrase_inside_english", "Hello שלום עולם!", "Hello םלוע םולש!"},
                      Case{"trailing_spaces_of_hebrew_line", "שלום  ", "  םולש"},
                      Case{"trailing_spaces_of_english_line", "abc שלום  ", "abc םולש  "},
                      Case{"presentation_forms_are_hebrew", "\uFB2A\uFB2B x", "x \uFB2B\uFB2A"},
                      Case{"lines_reordered_independently", "שלום\nHello (x)", "םולש\nHello (x)"},
                      Case{"final_newline_kept", "שלום\n", "םולש\n"},
                      Case{"english_line_of_mixed_text_unchanged", "(1) 2\nא", "(1) 2\nא"},
                      Case{"invalid_byte_kept", "שלום \xFF", "\xFF םולש"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A paragraph wrapped into rows keeps one direction, found on the whole paragraph: every row is
// reordered with the paragraph's levels, whatever word the row begins with.
struct RowCase {
    const char* name;
    std::vector<std::string> rows;  // the paragraph's rows in reading order, joined by one space
    // The direction expected of the whole paragraph, which a row that begins in the other
    // direction must not change.
    bool right_to_left;
    std::vector<std::string> display;
};

class ParagraphRows : public ::testing::TestWithParam<RowCase> {};

// Joins the rows into one text and remembers where each lies: "Hello" and "world" give "Hello
// world" with the byte ranges 0 to 5 and 6 to 11.
TEST_P(ParagraphRows, EachRowInTheParagraphsOrder) {
    const RowCase& c = GetParam();
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& row : c.rows) {
        if (!text.empty()) text += ' ';
        // Taken after the joining space and before the row is appended, so the range leaves that
        // space out and no row is expected to draw it.
        ranges.emplace_back(text.size(), text.size() + row.size());
        text += row;
    }
    const Paragraph paragraph(text);
    EXPECT_EQ(paragraph.right_to_left(), c.right_to_left);
    // Must stop the test on a mismatch, because the loop indexes the expected rows by the same
    // number.
    ASSERT_EQ(ranges.size(), c.display.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(paragraph.visual_row(ranges[i].first, ranges[i].second), c.display[i]) << "row " << i;
    EXPECT_EQ(paragraph.visual_row(0, text.size()), visual(text)) << "one row is the whole line";
}

// The same number lands on different sides: after "Founded in" the 1781 stays at the left of its
// row, while after a Hebrew row it is drawn at the right end. A paragraph with no strong letter
// counts as left to right.
INSTANTIATE_TEST_SUITE_P(
    MixedDirections, ParagraphRows,
    ::testing::Values(
        RowCase{"hebrew_row_beginning_with_english",
                {"נפתח בית המדרש הגדול", "(The Great Beis Midrash) בעיר."},
                true,
                {"לודגה שרדמה תיב חתפנ", ".ריעב (The Great Beis Midrash)"}},
        RowCase{"english_row_beginning_with_hebrew",
                {"The lecture is about", "שמירת הלשון and more"},
                false,
                {"The lecture is about", "ןושלה תרימש and more"}},
        RowCase{"number_after_english", {"Founded in", "1781 נפתח"}, false, {"Founded in", "1781 חתפנ"}},
        RowCase{"number_after_hebrew", {"בשנת", "1781 (Vilna) נפתח"}, true, {"תנשב", "חתפנ (Vilna) 1781"}},
        RowCase{
            "bracket_pair_across_rows", {"Read (see", "ספר החינוך) today"}, false, {"Read (see", "ךוניחה רפס) today"}},
        RowCase{"hebrew_paragraph_with_an_english_row", {"אמר", "Rabbi Akiva said"}, true, {"רמא", "Rabbi Akiva said"}},
        RowCase{"no_strong_letter", {"12:30 -", "(5)"}, false, {"12:30 -", "(5)"}},
        RowCase{"english_only", {"Hello", "world"}, false, {"Hello", "world"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The text is six characters in eight bytes, as the two Hebrew letters take two bytes each. It is
// drawn as the mirrored brackets around c, a space, then the second letter and the first.
TEST(ParagraphCharacters, MapDisplayPositionsToTheText) {
    const std::string text = "אב (c)";
    const Paragraph paragraph(text);
    std::vector<Paragraph::Character> chars;
    paragraph.visual_characters(0, text.size(), chars);
    std::string rebuilt;
    for (const auto& ch : chars)
        rebuilt += ch.mirror != 0 ? (ch.mirror == U')' ? ")" : "(") : text.substr(ch.begin, ch.end - ch.begin);
    EXPECT_EQ(rebuilt, visual(text));
    EXPECT_EQ(chars.size(), 6u);
    EXPECT_EQ(chars.back().begin, 0u) << "the first letter is drawn rightmost";
}

TEST(VisualOrder, KeepsEveryCharacterAndLineFeed) {
    const std::string texts[] = {"שלום (עולם) 123 abc\n\nמנחה 13:45 [x]  \n", "a\rשלום\rb", "ב 5% - {ג}\n\n"};
    for (const auto& t : texts) {
        std::string out = visual(t);
        // Guards the loop below, which reads the output at the input's positions.
        ASSERT_EQ(out.size(), t.size()) << t;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(t.begin(), t.end(), '\n'));
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] == '\n') {
                EXPECT_EQ(out[i], '\n') << "line feed moved in " << t;
            }
    }
}

// The presentation forms are tried at both ends: U+FB1D and U+FB4F count, their outer neighbours
// U+FB1C and U+FB50 do not.
TEST(HebrewTest, LooksForHebrewBlockAndPresentationForms) {
    EXPECT_TRUE(has_hebrew("abc ש"));
    EXPECT_TRUE(has_hebrew("\u0591"));
    EXPECT_TRUE(has_hebrew("\uFB1D"));
    EXPECT_TRUE(has_hebrew("\uFB4F"));
    EXPECT_FALSE(has_hebrew("\u0589"));  // Armenian, one code point below the block
    EXPECT_FALSE(has_hebrew("\uFB1C"));
    EXPECT_FALSE(has_hebrew("\uFB50"));
    EXPECT_FALSE(has_hebrew("\xD7"));  // a lone lead byte is no letter
}

TEST(InvisibleFormat, RemovesMarksAndKeepsTheRest) {
    EXPECT_EQ(remove_invisible_format("\u200Fשלום\u200E \u202Bx\u202C\u2067y\u2069\uFEFF"), "שלום xy");
    EXPECT_EQ(remove_invisible_format("so\u00ADft\u200Bhy"), "softhy");
    // The bullet shares its first two UTF-8 bytes with the direction marks, and the degree sign
    // its first with the soft hyphen, so matching on leading bytes alone would damage this text.
    EXPECT_EQ(remove_invisible_format("plain • text °"), "plain • text °");
    EXPECT_EQ(remove_invisible_format("bad \xFF byte"), "bad \xFF byte");
    EXPECT_FALSE(has_invisible_format("שלום 12:30"));
}

}  // namespace
}  // namespace korvane::text
