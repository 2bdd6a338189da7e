#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/page_driver.h"
#include "app/settings/kit.h"

namespace korvane::app {
namespace {

using testing::PageDriver;

// A stored number outside its field's range is pulled into it as the field is drawn, which is an
// edit of that frame; one inside is left as it is, and drawing it again edits nothing.
TEST(KitFields, ANumberOutsideItsRangeIsPulledInAsDrawnAndCountsAsAnEdit) {
    struct Case {
        std::int32_t stored;
        std::int32_t shown;
        bool edited;
    };
    const Case cases[] = {{3, 5, true}, {5, 5, false}, {12, 12, false}, {20, 20, false}, {21, 20, true}};
    for (const Case& c : cases) {
        std::int32_t value = c.stored;
        int edited_frames = 0;
        PageDriver page([&] {
            kit::number("n", value, kit::Range<std::int32_t>{5, 20});
            if (kit::frame_edits().value_edited) ++edited_frames;
        });
        page.frame();
        EXPECT_EQ(value, c.shown) << c.stored;
        EXPECT_EQ(edited_frames, c.edited ? 1 : 0) << c.stored;
    }
}

// A ticked box is an edit of its frame and reports its key.
TEST(KitFields, ATickIsAnEditAndTheBoxNamesItsKey) {
    bool value = false;
    int edited_frames = 0;
    PageDriver page([&] {
        kit::check("Show it", value, "board.shown");
        if (kit::frame_edits().value_edited) ++edited_frames;
    });
    ASSERT_FALSE(page.all("Show it").empty());
    EXPECT_EQ(page.all("Show it")[0].key, "board.shown");
    page.click("Show it");
    EXPECT_TRUE(value);
    EXPECT_EQ(edited_frames, 1);
}

}  // namespace
}  // namespace korvane::app
