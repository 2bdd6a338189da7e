/*
 * Feeds short pieces of HTML to layout_job_from_simple_html and compares the runs that come out,
 * before any layout or drawing. runs_of flattens each run into a short string of family, colour,
 * size and text, so one comparison of string lists covers them all. The final test checks the
 * numbers and hashes used as cache keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_hash.h"
#include "ui/rich_text.h"

namespace korvane::ui {
namespace {

constexpr Rgba kMain{10, 20, 30, 255};
constexpr Rgba kAccent{200, 100, 0, 255};
constexpr float kSize = 20;

// Each run written as "P:text" / "B:text" (family), with "*" after the family for the accent
// colour, and line feed runs as "\n" at 14 points.
std::vector<std::string> runs_of(const RichText& rt) {
    std::vector<std::string> out;
    for (const auto& r : rt.runs) {
        std::string s = r.font.family == FontFamily::bold ? "B" : "P";
        if (r.colour == kAccent) s += "*";
        // A run of the wrong size gets a "?" that no expected string has, so the comparison fails:
        // two line feeds at 20 points would read "P?:\n\n".
        if (r.text.find_first_not_of('\n') == std::string::npos)
            s += r.font.size == 14 ? "" : "?";
        else if (r.font.size != kSize)
            s += "?";
        out.push_back(s + ":" + r.text);
    }
    return out;
}

struct HtmlCase {
    const char* html;
    std::vector<std::string> runs;
};

TEST(SimpleHtml, TagsEntitiesAndBrokenMarkup) {
    // Known tags cut the text even where the style stays the same ("B:bold ", "B:both"); unknown
    // ones such as font vanish and the text runs on. A closing p gives two line feeds, a closing
    // div one. Entities are decoded once, and a "<" that no ">" follows drops the rest.
    const std::vector<HtmlCase> cases = {
        {"a<b>b</b>c", {"P:a", "B:b", "P:c"}},
        {"<strong>s</STRONG><em>e</em><i>i</i>", {"B:s", "B:e", "B:i"}},
        {"<p>x</p><p>y</p>", {"P:x", "P:\n\n", "P:y", "P:\n\n"}},
        {"x<br>y", {"P:x", "P:\n", "P:y"}},
        {"x<br/>y", {"P:x", "P:\n", "P:y"}},
        {"x<BR />y", {"P:x", "P:\n", "P:y"}},
        {"x</br>y", {"P:x", "P:\n", "P:y"}},
        {"<div>d</div>e", {"P:d", "P:\n", "P:e"}},
        {"<script>z</script>", {"P:z"}},
        {"one <font color=red>two</font> three", {"P:one two three"}},
        {"<a href=\"https://x.example/?a=1&b=2\" title='t'>link</a> after", {"P*:link", "P: after"}},
        {"a < b", {"P:a "}},
        {"<b>bold <i>both</i></b> plain", {"B:bold ", "B:both", "P: plain"}},
        {"</b></i></a>plain<b>b", {"P:plain", "B:b"}},
        {"<b>unclosed", {"B:unclosed"}},
        {"<b><a>x</b>y</a>z", {"B*:x", "P*:y", "P:z"}},
        {"line one\nline  two", {"P:line one\nline  two"}},
        {"&amp;lt; &lt;b&gt;", {"P:&lt; <b>"}},
        {"a&nbsp;b &quot;q&quot; it&#39;s 1&ndash;2&mdash;3", {"P:a b \"q\" it's 1\u20132\u20143"}},
        {"&copy; &amp &#x27;", {"P:&copy; &amp &#x27;"}},
        {"<>x<  >y<unknown a=1>", {"P:xy"}},
        {"<b>x< / b >y", {"B:x", "P:y"}},
        {"", {}},
        {"<p>", {}},
    };
    for (const auto& c : cases) {
        const RichText rt = layout_job_from_simple_html(c.html, 300, kSize, kMain, kAccent);
        EXPECT_EQ(runs_of(rt), c.runs) << c.html;
        EXPECT_EQ(rt.wrap_width, 300);
    }
}

TEST(SimpleHtml, ClosingTagsWithoutOpeningOnesDoNotGoNegative) {
    // Two stray closes then one open: a counter that went below zero would leave this plain.
    const RichText rt = layout_job_from_simple_html("</b></b><b>x</b>y", 100, kSize, kMain, kAccent);
    EXPECT_EQ(runs_of(rt), (std::vector<std::string>{"B:x", "P:y"}));
}

TEST(CacheKeys, TenthsRoundHalvesAwayFromZeroAndSaturate) {
    EXPECT_EQ(tenths_key(12.34f), 123);
    // 0.25 is exact in binary, so ten times it is a true half: 2.5 goes to 3, and -2.5 to -3.
    EXPECT_EQ(tenths_key(0.25f), 3);
    EXPECT_EQ(tenths_key(-0.25f), -3);
    // Converting a float beyond the int32 range is undefined in C++, so the key has to be limited
    // before the cast.
    EXPECT_EQ(tenths_key(1e30f), INT32_MAX);
    EXPECT_EQ(tenths_key(-1e30f), INT32_MIN);
    EXPECT_NE(text_hash("abc"), text_hash("abd"));
}

}  // namespace
}  // namespace korvane::ui
