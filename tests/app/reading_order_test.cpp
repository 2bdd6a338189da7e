#include <gtest/gtest.h>

#include "app/drawn_text.h"
#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "text/visual.h"

namespace korvane::app {
namespace {

using testing::PageDriver;

// Right-to-left text in a one-line field reads in order while the field is not being edited,
// and a preview line in reading order follows the field while it is.
TEST(ReadingOrder, OneLineFieldsShowRightToLeftTextInReadingOrder) {
    const std::string title = "\u05E9\u05D9\u05E2\u05D5\u05E8 \u05EA\u05E0\u05D9\u05D0 10";
    const std::string in_order = text::visual(title);
    ASSERT_NE(in_order, title);

    ConfigUi shiurim;
    shiurim.working_config.classes.items = {{"19:00", title}};
    PageDriver shiurim_page{[&] { shiurim.show_owner_shiurim(); }, {1280, 3000}};
    EXPECT_TRUE(shiurim_page.shows("shown: " + in_order));

    ConfigUi donations;
    auto& cash_app = donations.working_config.payments.cash_app;
    cash_app.enabled = true;
    cash_app.account_label = title;
    PageDriver donations_page{[&] { donations.show_owner_donations(); }, {1280, 3000}};
    EXPECT_TRUE(donations_page.shows("shown: " + in_order));
    EXPECT_FALSE(donations_page.shows(in_order));
    donations_page.click("account_label");
    EXPECT_FALSE(donations_page.shows("shown: " + in_order)) << "the field shows what is edited";
    EXPECT_TRUE(donations_page.shows(in_order)) << "the preview line";
    EXPECT_EQ(cash_app.account_label, title);

    // Text without Hebrew is left to the field.
    cash_app.account_label = "Building fund";
    donations_page.frame();
    EXPECT_FALSE(donations_page.shows("shown: Building fund"));
}

// A wrapped label holding Hebrew breaks where its text in reading order breaks, and each row is
// then put in display order with the whole paragraph's direction: a Hebrew paragraph keeps its
// first words on its first row, and a row of an English sentence that starts with a Hebrew word
// still reads from the left.
TEST(ReadingOrder, WrappedLabelsBreakInReadingOrderThenOrderEachRow) {
    struct Case {
        std::string text;
        std::size_t first_row;  // bytes of the text on the first row
    };
    const std::string hebrew = "\u05D0\u05D7\u05EA \u05E9\u05EA\u05D9\u05D9\u05DD";  // two words
    const std::string title = "\u05E9\u05D9\u05E2\u05D5\u05E8 \u05EA\u05E0\u05D9\u05D0";
    const std::vector<Case> cases{
        {hebrew + " \u05E9\u05DC\u05D5\u05E9 \u05D0\u05E8\u05D1\u05E2", hebrew.size()},
        {"Shiur for " + title + " now", std::string("Shiur for ").size() + title.find(' ')},
    };
    for (const Case& c : cases) {
        float width = 0;
        PageDriver page{[&] {
            width = ImGui::CalcTextSize(c.text.c_str(), c.text.c_str() + c.first_row).x + 2;
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
            kit::label(c.text);
            ImGui::PopTextWrapPos();
        }};
        const auto drawn = page.all(c.text);
        ASSERT_EQ(drawn.size(), 1u) << c.text;
        const text::Paragraph paragraph(c.text);
        const std::vector<std::string> rows{
            testing::without_blanks(text::remove_invisible_format(paragraph.visual_row(0, c.first_row))),
            testing::without_blanks(
                text::remove_invisible_format(paragraph.visual_row(c.first_row + 1, c.text.size())))};
        EXPECT_EQ(
            testing::drawn_rows(testing::drawn_letters(*ImGui::GetDrawData(), "board"), drawn[0].min, drawn[0].max),
            rows)
            << c.text;
    }
}

// The preview line has its row before the field is being edited: a tap into the field moves
// nothing under it, so the next tap lands where it was aimed.
TEST(ReadingOrder, ThePreviewLineMovesNothingBelowItsField) {
    const std::string place = "\u05D9\u05E8\u05D5\u05E9\u05DC\u05D9\u05DD";
    ConfigUi ui;
    ui.working_config.location.name = place;
    PageDriver page{[&] { ui.show_owner_location(); }, {1280, 3000}};
    const auto below = [&] {
        std::vector<float> tops;
        for (const char* name : {"Use Israel calendar rules", "Show weather in the ticker"}) {
            const auto drawn = page.all(name);
            EXPECT_EQ(drawn.size(), 1u) << name;
            tops.push_back(drawn.empty() ? -1 : drawn[0].min.y);
        }
        return tops;
    };
    const std::vector<float> before = below();
    page.click("location_name");
    ASSERT_TRUE(page.shows(text::visual(place))) << "the preview line";
    EXPECT_EQ(below(), before);
}

}  // namespace
}  // namespace korvane::app
