#include "ui/video/children.h"

#include <gtest/gtest.h>

#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakePrograms;

// Ten million bytes of one letter.
std::string flood(char letter, bool to_error_output) {
    return std::string("head -c 10000000 /dev/zero | tr '\\0' ") + letter + (to_error_output ? " >&2\n" : "\n");
}

TEST(VideoChildren, KeepTheHeadOfTheOutputAndTheTailOfTheErrorOutput) {
    FakePrograms programs;
    programs.install("talker", "printf BEGIN\n" + flood('o', false) + flood('e', true) + "printf END >&2\nexit 1\n");
    const ChildWatch watch;
    auto child = spawn_watched(watch, "talker", {},
                               {.stdout_mode = platform::Stdio::pipe, .stderr_mode = platform::Stdio::pipe});
    ASSERT_TRUE(child) << child.error();
    auto out = communicate_watched(*child, watch, 60s, {.stdout_head = 65536, .stderr_tail = 1024});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->status.text(), "exit status: 1");
    EXPECT_EQ(out->stdout_text, "BEGIN" + std::string(65536 - 5, 'o'));
    EXPECT_TRUE(out->stdout_cut);
    EXPECT_EQ(out->stderr_text, std::string(1024 - 3, 'e') + "END");
    EXPECT_TRUE(out->stderr_cut);

    programs.install("quiet", "printf out\nprintf err >&2\n");
    auto small =
        spawn_watched(watch, "quiet", {}, {.stdout_mode = platform::Stdio::pipe, .stderr_mode = platform::Stdio::pipe});
    ASSERT_TRUE(small) << small.error();
    auto all = communicate_watched(*small, watch, 60s, {.stdout_head = 3, .stderr_tail = 3});
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->stdout_text, "out");
    EXPECT_EQ(all->stderr_text, "err");
    EXPECT_FALSE(all->stdout_cut || all->stderr_cut);
}

}  // namespace
}  // namespace korvane::ui
