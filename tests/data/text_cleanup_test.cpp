#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file.h"
#include "data/adar_sections.h"
#include "data/hayom_yom_text.h"
#include "data/history_text.h"

namespace korvane::data {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content";

std::string fixture(const std::string& name) {
    auto bytes = read_file(fixtures / name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

// Each clean-up rule has a small input file and the text it must give.
TEST(HayomYomCleanup, FixturesGiveTheirExpectedText) {
    struct Case {
        const char* name;
        std::string (*clean)(std::string_view);
    };
    const Case cases[] = {
        {"en_preamble", strip_hayom_yom_preamble_en},
        {"en_single_header", strip_hayom_yom_preamble_en},
        {"en_reference_numbers", strip_hayom_yom_preamble_en},
        {"en_footnotes_heading", strip_hayom_yom_preamble_en},
        {"en_footnote_list", strip_hayom_yom_preamble_en},
        {"en_footnote_list_unpaired", strip_hayom_yom_preamble_en},
        {"en_characters", strip_hayom_yom_preamble_en},
        {"he_preamble", strip_hayom_yom_preamble_he},
        {"he_single_header", strip_hayom_yom_preamble_he},
        {"he_latin_heavy", strip_hayom_yom_preamble_he},
    };
    for (const auto& c : cases) {
        std::string name = std::string("cleanup/") + c.name;
        EXPECT_EQ(c.clean(fixture(name + ".in.txt")), fixture(name + ".out.txt")) << c.name;
    }
}

TEST(HayomYomCleanup, EdgeForms) {
    EXPECT_EQ(strip_hayom_yom_preamble_en(" \n\uFEFF\t"), "");
    EXPECT_EQ(strip_hayom_yom_preamble_he("\uFEFF \n"), "");
    // Two headers are a preamble; the weekday line and CRLF line ends go with it.
    EXPECT_EQ(strip_hayom_yom_preamble_en("Tehillim: 1-9\r\nTanya: Ch. 1\r\nFriday \r\nBody\r\n"), "Body");
    // A blank line between headers ends the run of headers.
    EXPECT_EQ(strip_hayom_yom_preamble_en("Torah lessons: x\n\nTehillim: y\nBody"),
              "Torah lessons: x\n\nTehillim: y\nBody");
    // The footnotes heading may be the Hebrew word; a digit after a letter at the very end goes.
    EXPECT_EQ(strip_hayom_yom_footnotes_en("End of text7\nהערות\n1. a"), "End of text\n");
    // Unicode digits count as part of a reference number.
    EXPECT_EQ(strip_hayom_yom_footnotes_en("word1\u0663 next"), "word next");
    // An all-English remainder of a Hebrew text is dropped whole.
    EXPECT_EQ(strip_hayom_yom_preamble_he("Only English words here"), "");
}

TEST(HistoryPage, FixturePagesGiveTheirFragments) {
    EXPECT_EQ(parse_history_page(fixture("day_raw/2026-03-05.html")), fixture("day_raw/2026-03-05.expected.txt"));
    EXPECT_EQ(parse_history_page(fixture("day_raw/2026-03-07.html")), "");
    EXPECT_EQ(parse_history_page("<div id=\"jewish_history\"><div id=\"JewishHistoryBody1\" class=\"details\">x</div>"),
              "")
        << "without the closing break_floats the section is not found";
}

TEST(HistoryPage, StripAndDecode) {
    EXPECT_EQ(html_strip_tags_and_decode("<b\n class=x>A&nbsp;&amp;&quot;&#39;&lt;&gt;&ndash;&mdash;&copy;</b>"),
              "A &\"'<>\u2013\u2014&copy;");
    EXPECT_EQ(html_strip_tags_and_decode("&amp;lt;"), "<");
    EXPECT_EQ(sanitize_history_reference_phrases("TEXT\u00A0and\tLinks   FOR today; text and links"),
              "entries for today; text and links");
}

TEST(HistoryText, LinkLinesAndNavigation) {
    EXPECT_EQ(strip_link_footer_lines("  First line \n   Links: a\nREAD MORE: b\nRead a biography: c\nLinkage stays\n"
                                      "\u05e7\u05d9\u05e9\u05d5\u05e8: d\nText and links for x"),
              "First line \nLinkage stays\nentries for x");
    EXPECT_EQ(strip_link_footer_lines("Ask The Rabbi\nsomething\nJEWISH QUIZZES"), "");
    EXPECT_EQ(strip_link_footer_lines("Ask the rabbi about it\nLinks: x"), "Ask the rabbi about it");
}

TEST(HistoryText, NavigationWarningOncePerText) {
    NavigationWarnings warnings;
    EXPECT_TRUE(warnings.first_time("a"));
    EXPECT_FALSE(warnings.first_time("a"));
    EXPECT_TRUE(warnings.first_time("b"));
}

const std::string adar1 = "\u05d0\u05d3\u05e8 \u05e8\u05d0\u05e9\u05d5\u05df \u05d2\u05d5\u05e3";  // Hebrew Adar I body
const std::string he_header = "\u05d9\u05d5\u05dd \u05d1\u05f3 \u05d0\u05d3\u05e8 \u05d1";  // day line naming Adar II
const std::string adar2 = "\u05d2\u05d5\u05e3 \u05d0\u05d3\u05e8 \u05e9\u05e0\u05d9";       // Hebrew Adar II body

TEST(AdarSections, SplitAndCompose) {
    std::string raw =
        adar1 + "\nShabbat 5 Adar II, 5787\nEnglish entry of Adar II.\n" + he_header + "\n" + adar2 + "\n";
    auto sections = parse_non_leap_adar_dual_sections(raw);
    ASSERT_TRUE(sections);
    EXPECT_EQ(*sections, (NonLeapAdarSections{adar1, adar2, "English entry of Adar II."}));

    auto shown = compose_hayom_yom(raw, "English entry of Adar I.", true);
    EXPECT_EQ(shown.he,
              "\u05d0\u05d3\u05e8 \u05d0\u05f3:\n" + adar1 + "\n\n\u05d0\u05d3\u05e8 \u05d1\u05f3:\n" + adar2);
    EXPECT_EQ(shown.en, "Adar I:\nEnglish entry of Adar I.\n\nAdar II:\nEnglish entry of Adar II.");

    // Outside Adar of a 12-month year nothing is split.
    EXPECT_EQ(compose_hayom_yom(raw, "E", false), (HayomYomTexts{strip_hayom_yom_preamble_he(raw), "E"}));
    // The languages decide apart: an empty English text stays empty.
    shown = compose_hayom_yom(raw, "", true);
    EXPECT_EQ(shown.en, "");
    EXPECT_TRUE(shown.he.starts_with("\u05d0\u05d3\u05e8 \u05d0\u05f3:\n"));
}

TEST(AdarSections, ShapesThatDoNotSplit) {
    const std::string en_header = "Shabbat 5 Adar II, 5787";
    const std::string cases[] = {
        en_header + "\nEnglish\n" + he_header + "\n" + adar2,                                    // no Adar I part
        adar1 + "\n" + en_header + "\nCompiled and arranged by x\n" + he_header + "\n" + adar2,  // stop line at once
        adar1 + "\n" + en_header + "\nEnglish\n" + he_header,                    // header is the last line
        adar1 + "\n" + en_header + "\nEnglish\n" + he_header + "\n  \n",         // nothing after it
        adar1 + "\nShabbat 5 Adar, 5787\nEnglish\n" + he_header + "\n" + adar2,  // no Adar II in English
    };
    for (const auto& raw : cases) EXPECT_FALSE(parse_non_leap_adar_dual_sections(raw)) << raw;
}

TEST(AdarSections, LastHebrewHeaderStartsTheHebrewPart) {
    std::string raw =
        adar1 + "\nMonday 5 Adar Sheni\nEnglish one\n" + he_header + " first\nmiddle\n" + he_header + "\n" + adar2;
    auto sections = parse_non_leap_adar_dual_sections(raw);
    ASSERT_TRUE(sections);
    EXPECT_EQ(sections->en_adar2, "English one");
    EXPECT_EQ(sections->he_adar2, adar2);
}

}  // namespace
}  // namespace korvane::data
