#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/page_driver.h"
#include "app/settings/kit.h"

namespace korvane::app {
namespace {

using testing::PageDriver;

// Every kind of kit button presses once per click and marks that frame's press; a disabled one
// draws but neither presses nor marks.
TEST(KitButtons, AClickPressesAndMarksItsFrameUnlessDisabled) {
    struct Case {
        const char* kind;
        std::function<bool(bool enabled)> draw;
    };
    const Case cases[] = {
        {"toolkit", [](bool enabled) { return kit::button("SAVE", enabled); }},
        {"dark", [](bool enabled) { return kit::dark_button("SAVE", enabled); }},
        {"coloured", [](bool enabled) { return kit::coloured_button("SAVE", {}, enabled); }},
        {"drawn", [](bool enabled) { return kit::drawn_button("SAVE", "SAVE", {}, enabled); }},
    };
    for (const Case& c : cases) {
        bool enabled = true;
        int presses = 0;
        int marked_frames = 0;
        int edited_frames = 0;
        PageDriver page([&] {
            if (c.draw(enabled)) ++presses;
            if (kit::frame_edits().button_pressed) ++marked_frames;
            if (kit::frame_edits().value_edited) ++edited_frames;
        });
        page.click("SAVE");
        EXPECT_EQ(presses, 1) << c.kind;
        EXPECT_EQ(marked_frames, 1) << c.kind;
        enabled = false;
        page.click("SAVE");
        EXPECT_EQ(presses, 1) << c.kind;
        EXPECT_EQ(marked_frames, 1) << c.kind;
        EXPECT_EQ(edited_frames, 0) << c.kind << ": a press is no value edited";
    }
}

}  // namespace
}  // namespace korvane::app
