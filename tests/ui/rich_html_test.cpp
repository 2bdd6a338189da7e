/*
 * Lays out small HTML pages and checks where their styled pieces land: wrapping, row order, page
 * edges, colours and faces. HTML becomes runs in layout_job_from_simple_html, then placed pieces
 * in layout_rich_text; rows_of, joined and right_edge turn the flat piece list back into rows the
 * tests can read. The last two tests drive auto_scrolling_rich_html_cached instead, with the cache
 * and the scroll state held by the test so that they outlive a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/headless_imgui.h"
#include "ui/measure.h"
#include "ui/rich_html.h"

namespace korvane::ui {
namespace {

class RichHtmlTest : public test_support::HeadlessImGuiTest<> {};

TEST_F(RichHtmlTest, RowsWrapAtTheWidthAndBreakAtLineFeeds) {
    std::string html = "<p><b>In 1790</b> the community of the town opened its first school.</p>";
    for (int i = 0; i < 6; ++i)
        html += "Words that wrap across rows of the page, with <a href='x'>a link</a> inside.<br>";
    const RichText rt = layout_job_from_simple_html(html, 200, 18, kWhite, Rgba{0, 0, 255, 255});
    const RichLayout layout = layout_rich_text(rt);
    ASSERT_FALSE(layout.pieces.empty());
    EXPECT_LE(layout.size.x, 200.5f);
    float last_y = -1;
    int rows = 0;
    for (const auto& piece : layout.pieces) {
        EXPECT_FALSE(piece.text.empty());
        EXPECT_EQ(piece.text.find('\n'), std::string::npos);
        // A change of y is what starts a row, so the pieces must come row by row, top to bottom;
        // only a row's first piece has to stand at 0.
        if (piece.pos.y != last_y) {
            ++rows;
            EXPECT_GT(piece.pos.y, last_y);
            EXPECT_EQ(piece.pos.x, 0) << piece.text;
            EXPECT_NE(piece.text.front(), ' ') << "no row starts with a space: " << piece.text;
            last_y = piece.pos.y;
        }
    }
    // One row for the paragraph and two for each of the six sentences make 1 + 6 × 2 = 13. The
    // empty line adds nothing, as rows are counted from pieces and no piece is empty.
    EXPECT_GE(rows, 13) << "the heading paragraph, an empty line and two or more rows per sentence";
    EXPECT_EQ(layout.pieces.front().font.family, FontFamily::bold);
}

// The pieces of each row, left to right, grouped by row.
std::vector<std::vector<RichLayout::Piece>> rows_of(const RichLayout& layout) {
    std::vector<std::vector<RichLayout::Piece>> rows;
    for (const auto& piece : layout.pieces) {
        // y is compared exactly, so the pieces of a row must be neighbours in the list and share
        // one value. A row is created only together with its first piece, so front() and back() on
        // a row are valid.
        if (rows.empty() || rows.back().front().pos.y != piece.pos.y) rows.emplace_back();
        rows.back().push_back(piece);
    }
    // The list need not run left to right, above all in Hebrew; joined and right_edge rely on this
    // sorting by x.
    for (auto& row : rows)
        std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.pos.x < b.pos.x; });
    return rows;
}

std::string joined(const std::vector<RichLayout::Piece>& row) {
    std::string out;
    for (const auto& piece : row) out += piece.text;
    return out;
}

// Needs a row sorted by x, as rows_of returns it, with at least one piece. The last piece is
// measured in its own font, since bold and plain text differ in width.
float right_edge(const std::vector<RichLayout::Piece>& row) {
    return row.back().pos.x + text_width_in_font(row.back().text, row.back().font);
}

// Styled paragraphs of both directions on one row: the row reads in the paragraph's direction
// across its styled pieces, and a right-to-left row ends at the page's right edge.
TEST_F(RichHtmlTest, StyledRowsAreInDisplayOrderOnTheirParagraphsSide) {
    const Rgba accent{0, 0, 255, 255};
    struct Case {
        const char* name;
        const char* html;
        bool right_to_left;
        // Left to right as drawn: Hebrew letters stand reversed, while the digits of 1781 and the
        // English words keep their order.
        const char* display;
        const char* rightmost;  // the text of the rightmost piece
        FontFamily rightmost_family;
    };
    const Case cases[] = {
        {"hebrew page with bold", "<p><b>שנת ה'תקמ\"א (1781)</b> &ndash; נפתח בית הספר הראשון בקהילה.</p>", true,
         ".הליהקב ןושארה רפסה תיב חתפנ – (1781) א\"מקת'ה תנש", "(1781) א\"מקת'ה תנש", FontFamily::bold},
        {"hebrew page with an english link", "<p>ראו <a href='x'>The Jewish Encyclopedia</a> לפרטים.</p>", true,
         ".םיטרפל The Jewish Encyclopedia ואר", " ואר", FontFamily::proportional},
        {"english page with hebrew", "<p><b>In 1781</b> the school <i>בית הספר</i> opened.</p>", false,
         "In 1781 the school רפסה תיב opened.", " opened.", FontFamily::proportional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_->frame([&](Rect) {
            const RichLayout layout = layout_rich_text(layout_job_from_simple_html(c.html, 1000, 18, kWhite, accent));
            const auto rows = rows_of(layout);
            // A failed ASSERT leaves only this lambda: rows[0] is then not read, and the next case
            // still runs.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(joined(rows[0]), c.display);
            EXPECT_EQ(rows[0].back().text, c.rightmost);
            EXPECT_EQ(rows[0].back().font.family, c.rightmost_family);
            if (c.right_to_left) {
                EXPECT_NEAR(right_edge(rows[0]), 1000, 0.01);
            } else {
                EXPECT_EQ(rows[0].front().pos.x, 0);
            }
            for (const auto& piece : rows[0])
                if (piece.text.find("Encyclopedia") != std::string::npos) {
                    EXPECT_EQ(piece.colour, accent);
                }
        });
    }
}

// A web address or a word wider than the page is broken at the page's edge, in a Hebrew page
// (whose rows end at the right edge and used to run off the left one) as in an English one; no
// character is lost.
TEST_F(RichHtmlTest, AWordWiderThanThePageIsBrokenAtItsEdge) {
    const std::string address = "https://www.example.org/history/5787/tevet/the-first-printing-press-of-the-town";
    const std::string pages[] = {"<p>בשנת תקנ\"ד נדפס הספר הראשון, ראו " + address + " לפרטים</p>",
                                 "<p>The first book was printed; see <b>" + address + "</b> for more</p>"};
    for (const std::string& html : pages) {
        SCOPED_TRACE(html);
        const RichLayout layout = layout_rich_text(layout_job_from_simple_html(html, 200, 18, kWhite, kWhite));
        std::string all;
        for (const auto& row : rows_of(layout)) {
            EXPECT_GE(row.front().pos.x, -0.01f) << joined(row);
            EXPECT_LE(right_edge(row), 200.5f) << joined(row);
            all += joined(row);
        }
        // The address reads left to right on its rows, top to bottom, every character kept.
        std::size_t found = 0;
        // Steps forward on each match with the next character of the address and skips the words
        // around it; found reaches the full length only if all the characters turn up in order.
        for (char c : all)
            if (found < address.size() && c == address[found]) ++found;
        EXPECT_EQ(found, address.size()) << all;
    }
}

TEST_F(RichHtmlTest, WrappedHebrewRowsReadFromTheRightTopToBottom) {
    const char* html = "<p><b>שנת ה'תקמ\"א (1781)</b> &ndash; נפתח בית הספר הראשון בקהילה, ובו למדו ילדי העיר.</p>";
    headless_->frame([&](Rect) {
        const RichLayout layout = layout_rich_text(layout_job_from_simple_html(html, 160, 18, kWhite, kWhite));
        const auto rows = rows_of(layout);
        ASSERT_GE(rows.size(), 3u);
        for (const auto& row : rows) EXPECT_NEAR(right_edge(row), 160, 0.01) << joined(row);
        EXPECT_EQ(rows.front().back().font.family, FontFamily::bold);
        // joined gives the letters as drawn, so the page's first word is looked for with its
        // letters reversed.
        EXPECT_TRUE(joined(rows.front()).ends_with("תנש")) << "the first word ends the first row on the right";
        EXPECT_TRUE(joined(rows.back()).starts_with(".")) << "the final stop is the last row's leftmost mark";
    });
}

TEST_F(RichHtmlTest, SteadyFramesReuseTheLayoutAndKeysRebuildIt) {
    const ThemePalette pal = palette(config::ThemePreset::classic_dark);
    RichHtmlCache cache;
    AutoScrollState scroll;
    // Draws one frame. Whatever is not passed in stays the same, so a step in builds comes from
    // the text, area, palette or size, or from faces that arrived since the last frame.
    auto show = [&](std::string_view html, Rect area, const ThemePalette& p, float size) {
        headless_->frame(
            [&](Rect) { auto_scrolling_rich_html_cached(area, "h", p, html, cache, scroll, size, 0.016f, 1.0f); });
    };
    const Rect area{{10, 10}, {310, 210}};
    show("  <b>x</b> y  ", area, pal, 18);
    EXPECT_EQ(cache.builds, 1u);
    show("<b>x</b> y", area, pal, 18);
    EXPECT_EQ(cache.builds, 2u) << "laid out again with the faces the first frame asked for";
    // The area moves and shrinks to a height of 10, but its width is 300.04, which in tenths is
    // 3000, the same as for 300. The width of 300.1 further down gives 3001 and builds anew.
    show("<b>x</b> y", {{50, 50}, {350.04f, 60}}, pal, 18);
    EXPECT_EQ(cache.builds, 2u) << "trimmed text, same width to a tenth, same size, same fonts";
    show("  ", area, pal, 18);
    EXPECT_EQ(cache.builds, 2u) << "a blank page leaves the cache";
    ASSERT_TRUE(cache.laid_out);
    // The bold x and the plain y with its leading space: the runs of the last page that was not
    // blank.
    EXPECT_EQ(cache.laid_out->runs.size(), 2u);

    show("<b>x</b> y", {{10, 10}, {310.1f, 210}}, pal, 18);
    EXPECT_EQ(cache.builds, 3u);
    show("<b>x</b> y", {{10, 10}, {310.1f, 210}}, pal, 20);
    EXPECT_EQ(cache.builds, 4u);
    show("<b>x</b> y", {{10, 10}, {310.1f, 210}}, pal, 20);
    EXPECT_EQ(cache.builds, 5u) << "the new size's faces are in";
    show("<b>x</b> y", {{10, 10}, {310.1f, 210}}, palette(config::ThemePreset::paper_light), 20);
    EXPECT_EQ(cache.builds, 6u);
    show("<b>x</b> z", {{10, 10}, {310.1f, 210}}, palette(config::ThemePreset::paper_light), 20);
    EXPECT_EQ(cache.builds, 7u);
    EXPECT_EQ(cache.laid_out->wrap_width, 300.1f);

    show("x", {{0, 0}, {10, 100}}, pal, 18);
    EXPECT_EQ(cache.laid_out->wrap_width, 40) << "never narrower than 40 points";
}

TEST_F(RichHtmlTest, ALongPageScrollsLikeAPlainText) {
    std::string html;
    for (int i = 0; i < 40; ++i) html += "<p>A paragraph of the history page.</p>";
    RichHtmlCache cache;
    AutoScrollState scroll{0, 0, false};
    const ThemePalette pal = palette(config::ThemePreset::heritage);
    headless_->frame([&](Rect) {
        auto_scrolling_rich_html_cached({{0, 0}, {400, 200}}, "h", pal, html, cache, scroll, 18, 1.0f, 1.0f);
    });
    // One frame from offset 0 moves the page by 22. There is room to move, as the laid-out page is
    // over 1000 high in an area of 200.
    EXPECT_FLOAT_EQ(scroll.offset, 22);
    EXPECT_GT(cache.layout.size.y, 1000);
}

}  // namespace
}  // namespace korvane::ui
