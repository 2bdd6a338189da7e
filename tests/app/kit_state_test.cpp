#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/kit.h"
#include "app/settings/kit_state.h"
#include "app/settings/stand_ins.h"
#include "ui/headless.h"

namespace korvane::app {
namespace {

using testing::PageDriver;

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::ranges::find(names, name) != names.end();
}

// Two windows' widgets drawn in one frame, each window with its own state: what one flags, marks,
// asks for and reports stays with it.
TEST(KitState, EachWindowKeepsWhatItFlagsMarksAndAsksFor) {
    ui::HeadlessContext context;
    kit::KitState first;
    kit::KitState second;
    std::vector<std::string> seen_first;
    std::vector<std::string> seen_second;
    first.observer = [&](const kit::WidgetSeen& w) { seen_first.push_back(w.name); };
    second.observer = [&](const kit::WidgetSeen& w) { seen_second.push_back(w.name); };
    std::string a = "a";
    std::string b = "b";
    bool second_edited = true;
    bool first_ask_open = false;
    bool first_edited = false;
    context.frame([&](ui::Rect) {
        {
            const kit::BoundKit bound(first);
            kit::set_flagged_fields({"place.name"}, 0);
            kit::ask_focus();
            kit::mark_edit();
        }
        {
            const kit::BoundKit bound(second);
            kit::text_field("b", b, {.key = "place.name"});
            second_edited = kit::frame_edits().value_edited;
        }
        const kit::BoundKit bound(first);
        first_ask_open = kit::end_focus_ask();
        kit::text_field("a", a, {.key = "place.name"});
        first_edited = kit::frame_edits().value_edited;
    });
    EXPECT_FALSE(second_edited);
    EXPECT_TRUE(first_edited);
    EXPECT_TRUE(first_ask_open) << "the other window's field did not take the focus asked for";
    EXPECT_TRUE(holds(seen_first, "a"));
    EXPECT_TRUE(holds(seen_first, "flagged: place.name"));
    EXPECT_FALSE(holds(seen_first, "b"));
    EXPECT_TRUE(holds(seen_second, "b"));
    EXPECT_FALSE(holds(seen_second, "flagged: place.name"));
}

// Characters beyond U+FFFF typed for one window reach only the field being edited in that one.
TEST(KitState, TypedTextReachesOnlyTheWindowItWasTypedFor) {
    kit::KitState other;
    std::string name = "Shul";
    std::optional<bool> type_for_other;
    kit::KitState* own = nullptr;
    PageDriver page([&] {
        if (type_for_other && own != nullptr) {
            kit::type_into_field(*std::exchange(type_for_other, std::nullopt) ? other : *own, "\U0001F54E");
        }
        kit::text_field("name", name);
    });
    own = &page.kit();
    page.click("name");
    type_for_other = true;
    page.frame();
    page.frame();
    EXPECT_EQ(name, "Shul");
    type_for_other = false;
    page.frame();
    EXPECT_NE(name.find("\U0001F54E"), std::string::npos) << name;
}

}  // namespace
}  // namespace korvane::app
