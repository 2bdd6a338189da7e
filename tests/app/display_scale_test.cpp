/*
 * Checks the two steps that size the board for dense screens. display_scale picks a factor from
 * the setting, the X resources or the screen width, and lay_out_in_points applies such a factor to
 * ImGui's input for a frame. Both are tested from tables, without opening a window.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>

#include "app/display_scale.h"

namespace korvane::app {
namespace {

// A source that is missing or unusable hands over to the next. With "2x" as the setting, the 192
// dpi resource decides: 192 / 96 = 2, although a width of 1920 alone would give 1. Likewise 144 /
// 96 = 1.5.
TEST(DisplayScale, SettingThenXftDpiThenTheScreensWidth) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;    // KORVANE_DISPLAY_SCALE
        std::optional<std::string> resources;  // the X resource database
        int screen_width;
        float scale;
    };
    // The wanted entry sits between others and is followed by a tab, so it has to be found by its
    // name within the text.
    const std::string xft_192 = "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    const Case cases[] = {
        {"nothing on a full-HD screen", std::nullopt, std::nullopt, 1920, 1},
        {"nothing on a 4K screen", std::nullopt, std::nullopt, 3840, 2},
        {"just under the wide rule", std::nullopt, std::nullopt, 2999, 1},
        {"exactly the wide rule", std::nullopt, std::nullopt, 3000, 2},
        {"the setting wins", "1.5", xft_192, 3840, 1.5f},
        {"the setting's bounds", "4", std::nullopt, 1920, 4},
        {"a setting of 1 on a 4K screen", "1", std::nullopt, 3840, 1},
        {"a setting below 1 is ignored", "0.5", std::nullopt, 3840, 2},
        {"a setting above 4 is ignored", "5", std::nullopt, 1920, 1},
        {"a setting that is no number is ignored", "2x", xft_192, 1920, 2},
        {"a blank setting is ignored", " ", std::nullopt, 1920, 1},
        {"not a number", "nan", std::nullopt, 1920, 1},
        {"Xft.dpi over 96", std::nullopt, xft_192, 1920, 2},
        {"Xft.dpi 144", std::nullopt, "Xft.dpi: 144\n", 3840, 1.5f},
        {"Xft.dpi 96 on a 4K screen is still given", std::nullopt, "Xft.dpi:\t96", 3840, 1},
        {"another resource that ends in dpi", std::nullopt, "Xft.dpiX:\t192\nfoo.Xft.dpi:\t192\n", 1920, 1},
        {"an Xft.dpi that is no number", std::nullopt, "Xft.dpi:\tlarge\n", 3840, 2},
        {"an Xft.dpi below 96 is ignored", std::nullopt, "Xft.dpi:\t72\n", 1920, 1},
        {"no Xft.dpi among the resources", std::nullopt, "Xcursor.size:\t24\n", 3840, 2},
    };
    for (const Case& c : cases) {
        // The views point into the case, which outlives the call. An absent setting stays nullopt,
        // distinct from a blank one.
        const std::optional<std::string_view> setting =
            c.setting ? std::optional<std::string_view>(*c.setting) : std::nullopt;
        const std::optional<std::string_view> resources =
            c.resources ? std::optional<std::string_view>(*c.resources) : std::nullopt;
        // Exact comparison works because 1, 1.5, 2 and 4 have exact float values.
        EXPECT_EQ(display_scale(setting, resources, c.screen_width), c.scale) << c.name;
    }
}

// A 4K window of pixels is a 1920 × 1080-point board drawn at twice the pixels, the pointer
// included; a window that reports points already keeps its sizes.
TEST(DisplayScale, FrameInputInPoints) {
    // GetIO needs a current context, and io refers into this one, so it must not be used after
    // DestroyContext.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    struct Case {
        ImVec2 size, framebuffer_scale, mouse;
        float scale;
        ImVec2 want_size, want_framebuffer_scale, want_mouse;
    };
    // ImGui's mark for a pointer that is nowhere; it must come through undivided.
    const float none = -FLT_MAX;
    // Size times framebuffer scale is the same before and after in each row: 3840 × 1 becomes 1920
    // × 2. In the last row the framebuffer scale is already 2, so nothing may be divided again.
    const Case cases[] = {
        {{3840, 2160}, {1, 1}, {1000, 500}, 2, {1920, 1080}, {2, 2}, {500, 250}},
        {{3840, 2160}, {1, 1}, {none, none}, 2, {1920, 1080}, {2, 2}, {none, none}},
        {{1920, 1080}, {1, 1}, {10, 20}, 1, {1920, 1080}, {1, 1}, {10, 20}},
        {{1920, 1080}, {2, 2}, {10, 20}, 2, {1920, 1080}, {2, 2}, {10, 20}},
    };
    for (const Case& c : cases) {
        io.DisplaySize = c.size;
        io.DisplayFramebufferScale = c.framebuffer_scale;
        io.MousePos = c.mouse;
        lay_out_in_points(io, c.scale);
        EXPECT_EQ(io.DisplaySize.x, c.want_size.x);
        EXPECT_EQ(io.DisplaySize.y, c.want_size.y);
        EXPECT_EQ(io.DisplayFramebufferScale.x, c.want_framebuffer_scale.x);
        EXPECT_EQ(io.MousePos.x, c.want_mouse.x);
        EXPECT_EQ(io.MousePos.y, c.want_mouse.y);
    }
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace korvane::app
