#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "app/page_driver.h"
#include "app/settings/kit.h"

namespace korvane::app {
namespace {

using testing::PageDriver;

enum class Speed { slow, fast };
constexpr std::array<kit::Choice<Speed>, 2> speeds{{{Speed::slow, "Slow"}, {Speed::fast, "Fast"}}};

// Picking an entry stores its value and is an edit of that frame only; opening the list is none.
TEST(KitChoices, APickStoresItsValueAndIsAnEditOfItsFrame) {
    Speed speed = Speed::slow;
    int edited_frames = 0;
    PageDriver page([&] {
        kit::choice<Speed>("speed", speed, speeds, {.key = "board.speed"});
        if (kit::frame_edits().value_edited) ++edited_frames;
    });
    EXPECT_TRUE(page.shows("face: Slow"));
    page.click("speed");
    page.frame();
    EXPECT_EQ(edited_frames, 0) << "the list opened";
    page.click("Fast");
    EXPECT_EQ(speed, Speed::fast);
    EXPECT_EQ(edited_frames, 1);
    EXPECT_TRUE(page.shows("face: Fast"));
}

// Entries that are not fixed texts (file names) are drawn as they are, never read as formats or
// identities: of two equal names, the one clicked is the one picked.
TEST(KitChoices, EntriesThatAreNotFixedTextsStayApart) {
    const std::array<std::string, 3> files{"100% done.png", "a##b.png", "a##b.png"};
    std::optional<std::size_t> picked;
    PageDriver page([&] {
        if (auto index = kit::choose_index("file", "Pick", files, std::nullopt, {.fixed_entries = false}))
            picked = index;
    });
    page.click("file");
    page.frame();
    EXPECT_TRUE(page.shows("100% done.png"));
    ASSERT_EQ(page.count("a##b.png"), 2);
    page.click("a##b.png", 1);
    EXPECT_EQ(picked, 2u);
}

}  // namespace
}  // namespace korvane::app
