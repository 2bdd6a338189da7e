#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane::app
