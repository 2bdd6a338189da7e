#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "gl_window.h"
#include "ui/gl/capture.h"
#include "ui/gl/frame_presenter.h"

namespace korvane::ui {
namespace {

using testing::GlWindow;

// Six windows, each its own list; the fifth draws 17,000 little rectangles, more vertices than a
// 16-bit index reaches, so its commands start at vertex offsets of their own.
void scene(int frame) {
    for (int w = 0; w < 6; ++w) {
        const int column = w % 3, row = w / 3;
        ImGui::SetNextWindowPos({static_cast<float>(column) * 212, static_cast<float>(row) * 180});
        ImGui::SetNextWindowSize({200, 170});
        ImGui::Begin(fmt::format("w{}", w).c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (w == 4) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImVec2 o = ImGui::GetWindowPos();
            for (int y = 0; y < 170; ++y)
                for (int x = 0; x < 100; ++x)
                    list->AddRectFilled({o.x + 2.0f * x, o.y + y}, {o.x + 2.0f * x + 1, o.y + y + 1},
                                        IM_COL32(x * 5 % 256, y, 128, 255));
        } else {
            ImGui::Text("window %d, frame %d", w, w == 0 || w == 5 ? frame : 0);
        }
        ImGui::End();
    }
}

bool uses_vertex_offsets(const ImDrawData& data) {
    for (int n = 0; n < data.CmdListsCount; ++n)
        for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer)
            if (cmd.VtxOffset > 0) return true;
    return false;
}

// The backend uploads each list into the one buffer it has, and a software renderer finishes
// drawing a list before it takes the next one's upload: the presenter hands it a frame as one
// list, whole or in part, with the picture the lists themselves draw.
TEST(FramePresenting, AFrameOfManyListsIsDrawnAsOne) {
    GlWindow window(640, 360);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    FramePresenter presenter;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    window.bare_frame([] { scene(0); }, ImVec4{0, 0, 0, 1});  // the windows settle
    for (int frame = 0; frame < 2; ++frame) {
        const platform::RgbaImage lists = window.bare_frame([&] { scene(frame); }, ImVec4{0, 0, 0, 1});
        window.build_frame([&] { scene(frame); });
        ImDrawData& data = *ImGui::GetDrawData();
        ASSERT_GE(data.CmdListsCount, 6);
        ASSERT_TRUE(uses_vertex_offsets(data));
        now += std::chrono::milliseconds(16);
        const auto drawn_before = presenter.stats().lists_drawn;
        ASSERT_TRUE(presenter.draw(data, FrameFacts{.clear_colour = {0, 0, 0, 1}, .now = now}));
        EXPECT_EQ(presenter.last_frame_partial(), frame > 0);
        EXPECT_EQ(presenter.stats().lists_drawn - drawn_before, 1u) << "frame " << frame;
        const platform::RgbaImage drawn = presenter.capture();
        ASSERT_EQ(drawn.width, lists.width);
        EXPECT_TRUE(drawn.pixels == lists.pixels) << "frame " << frame << " differs from its lists' own picture";
    }

    // The changed regions reach the window, each where it is in the picture, and nothing between
    // them is copied: the window keeps what it has there.
    const std::vector<PixelRect> regions = presenter.last_regions();
    ASSERT_GE(regions.size(), 2u);
    const platform::RgbaImage picture = presenter.capture();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto copies_before = presenter.stats().copies;
    presenter.copy_to_window(regions);
    EXPECT_EQ(presenter.stats().copies - copies_before, regions.size());
    const platform::RgbaImage window_picture = capture_back_buffer(640, 360);
    std::size_t outside = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
            const bool inside = std::ranges::any_of(
                regions, [&](const PixelRect& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; });
            if (inside) {
                ASSERT_TRUE(std::equal(&picture.pixels[i], &picture.pixels[i] + 4, &window_picture.pixels[i]))
                    << "at " << x << ", " << y;
            } else {
                ++outside;
                ASSERT_EQ((std::array<int, 3>{window_picture.pixels[i], window_picture.pixels[i + 1],
                                              window_picture.pixels[i + 2]}),
                          (std::array<int, 3>{255, 0, 255}))
                    << "copied outside the regions at " << x << ", " << y;
            }
        }
    EXPECT_GT(outside, 0u);
}

}  // namespace
}  // namespace korvane::ui
