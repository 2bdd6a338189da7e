/*
 * Checks how FrameDamage compares the draw data of successive frames and returns the pixel regions
 * to draw again, and how those regions survive the conversion to the backend's scissor boxes. The
 * tracker tests draw with a headless ImGui context and pass each frame to compare() with its
 * FrameFacts. The tracker remembers the frame before, so the order of the compare() calls matters:
 * a first call sets the baseline and the next one is judged against it. The last two tests need no
 * context and work on plain ImDrawData values at several display scales.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "support/headless_imgui.h"
#include "ui/gl/frame_damage.h"
#include "ui/toolkit/text.h"

using namespace std::chrono_literals;

namespace korvane::ui {
namespace {

const ImVec2 kDisplay{1280, 720};
const std::vector<PixelRect> kWhole{{0, 0, 1280, 720}};
// A fixed point in time instead of the real clock, so that the tests of the one-minute rule give
// the same result on every run.
const auto kStart = std::chrono::steady_clock::time_point{} + 1h;

// Frames of a headless context whose draw data the tracker compares.
class FrameDamageTest : public test_support::HeadlessImGuiTest<> {
protected:
    // Draws `draw` twice (so that its fonts are baked) and leaves the second frame's data.
    static ImDrawData& frame(const std::function<void(Rect)>& draw) {
        headless_->frame(draw);
        headless_->frame(draw);
        // ImGui reuses this data for the next frame, so a caller has to pass it to compare()
        // before drawing again.
        return *headless_->draw_data();
    }
    FrameFacts facts(std::chrono::steady_clock::duration since_start = 0s) const {
        return {.clear_colour = {0, 0, 0, 1}, .style_colours = colours, .now = kStart + since_start};
    }

    std::vector<ImVec4> colours{ImVec4(0.1f, 0.2f, 0.3f, 1)};
};

// The two labels lie far apart, in opposite parts of the display, so a region can be traced to one
// or the other.
void texts(Rect, std::string_view first, std::string_view second) {
    label({{40, 40}, {400, 80}}, first, {.font = {FontFamily::proportional, 24}});
    label({{700, 500}, {1100, 540}}, second, {.font = {FontFamily::proportional, 24}});
}

bool overlaps(const std::vector<PixelRect>& regions, PixelRect area) {
    for (const auto& r : regions)
        if (!intersect(r, area).empty()) return true;
    return false;
}

TEST_F(FrameDamageTest, ASteadyFrameDrawsNothingAndAChangeOnlyItsTiles) {
    FrameDamage damage;
    const PixelRect whole{0, 0, 1280, 720};
    EXPECT_EQ(damage.compare(frame([](Rect a) { texts(a, "first", "12:00:00"); }), facts()),
              std::vector<PixelRect>{whole})
        << "nothing was drawn before";
    EXPECT_TRUE(damage.compare(frame([](Rect a) { texts(a, "first", "12:00:00"); }), facts(1s)).empty());

    const auto& changed = damage.compare(frame([](Rect a) { texts(a, "first", "12:00:01"); }), facts(2s));
    ASSERT_FALSE(changed.empty());
    EXPECT_FALSE(damage.last_was_full());
    // The area is the top left quarter of the display, which holds the first label and no part of
    // the second.
    EXPECT_FALSE(overlaps(changed, {0, 0, 640, 360})) << "the first text did not change";
    long long area = 0;
    for (const auto& r : changed) {
        // A region equal to its own intersection with a box lies inside that box. The box is the
        // second label grown by 32 pixels on each side, from 668,468 to 1132,572, which leaves
        // room for regions that start and end on tile edges.
        EXPECT_TRUE(!intersect(r, {700 - 32, 500 - 32, 1100 + 32, 540 + 32}).empty() &&
                    intersect(r, {700 - 32, 500 - 32, 1100 + 32, 540 + 32}) == r)
            << "a region beyond the changed label's tiles";
        area += r.area();
    }
    // The grown box measures 464 by 104 pixels, so this limit fails a tracker that returns the
    // whole box when only the last digit of the time has changed.
    EXPECT_LT(area, 400 * 104);
}

TEST_F(FrameDamageTest, OnlyTheCommandsThatChangedAreWalkedAgain) {
    FrameDamage damage;
    damage.compare(frame([](Rect a) { texts(a, "first", "12:00:00"); }), facts());
    // The first frame has nothing to reuse, so its count covers every triangle and serves as the
    // measure for the later frames.
    const std::uint64_t all = damage.last_triangles_hashed();
    EXPECT_GT(all, 0u);
    EXPECT_TRUE(damage.compare(frame([](Rect a) { texts(a, "first", "12:00:00"); }), facts()).empty());
    EXPECT_EQ(damage.last_triangles_hashed(), 0u) << "a steady frame is not walked again";
    const auto& regions = damage.compare(frame([](Rect a) { texts(a, "first", "12:00:01"); }), facts());
    EXPECT_GT(damage.last_triangles_hashed(), 0u);
    EXPECT_LT(damage.last_triangles_hashed(), all) << "the unchanged text is not walked again";
    EXPECT_TRUE(overlaps(regions, {700, 500, 1100, 540}));
    EXPECT_FALSE(overlaps(regions, {40, 40, 400, 80}));
    // The unchanged command still counts: the same change again leaves nothing to draw, and
    // the other text's change is found though its command was taken from the last frame.
    EXPECT_TRUE(damage.compare(frame([](Rect a) { texts(a, "first", "12:00:01"); }), facts()).empty());
    // Now the first label changes and the second stays. The first was taken over unwalked in the
    // frames before, so this fails if its remembered content was lost or went stale on the way.
    EXPECT_TRUE(
        overlaps(damage.compare(frame([](Rect a) { texts(a, "second", "12:00:01"); }), facts()), {40, 40, 400, 80}));
}

TEST_F(FrameDamageTest, EverythingIsDrawnAfterAResizeAFontRebuildAThemeChangeAndEachMinute) {
    const auto draw = [](Rect a) { texts(a, "first", "second"); };
    struct Case {
        const char* what;
        std::function<void(FrameFacts&)> change;
        bool full;
    } cases[] = {
        {"nothing", [](FrameFacts&) {}, false},
        {"fonts rebuilt", [](FrameFacts& f) { f.fonts_rebuilt = true; }, true},
        {"asked for", [](FrameFacts& f) { f.force_full = true; }, true},
        {"59 s after the last full frame", [](FrameFacts& f) { f.now += 59s; }, false},
        {"a minute after the last full frame", [](FrameFacts& f) { f.now += 60s; }, true},
        {"another clear colour", [](FrameFacts& f) { f.clear_colour.x = 0.5f; }, true},
    };
    for (const auto& c : cases) {
        // Each case has its own tracker, which sees one frame as baseline and then the same
        // drawing again. Only the changed fact can then cause a full redraw.
        FrameDamage damage;
        damage.compare(frame(draw), facts());
        // The baseline was drawn at kStart, so adding 59 s stays under the limit and adding 60 s
        // reaches it: exactly one minute already counts.
        FrameFacts next = facts();
        c.change(next);
        const auto& regions = damage.compare(frame(draw), next);
        EXPECT_EQ(regions == kWhole, c.full) << c.what;
    }

    FrameDamage damage;
    damage.compare(frame(draw), facts());
    const std::vector<ImVec4> light{ImVec4(0.9f, 0.9f, 0.9f, 1)};
    FrameFacts themed = facts();
    // ImGui's own style is left alone, so the vertices stay the same and only these colours tell
    // the tracker about the new theme.
    themed.style_colours = light;
    EXPECT_EQ(damage.compare(frame(draw), themed), kWhole) << "a theme change";

    // Repeats the themed frame so that the tracker has settled on it, and the new display size is
    // the only difference in the next comparison.
    damage.compare(frame(draw), themed);
    ImGui::GetIO().DisplaySize = {1000, 600};
    const auto& resized = damage.compare(frame(draw), themed);
    // Put back before the check, because the context is shared between tests and they expect the
    // usual size.
    ImGui::GetIO().DisplaySize = kDisplay;
    EXPECT_EQ(resized, (std::vector<PixelRect>{{0, 0, 1000, 600}})) << "a resize";
}

TEST_F(FrameDamageTest, ATextureWrittenAgainRedrawsWhatDrawsIt) {
    const auto picture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(77));
    // The ID only has to be the same in each frame: the draw data holds the ID and the corners of
    // the picture, not its pixels.
    const auto draw = [&](Rect) { ImGui::GetWindowDrawList()->AddImage(picture, {100, 100}, {200, 150}); };
    FrameDamage damage;
    damage.compare(frame(draw), facts());
    EXPECT_TRUE(damage.compare(frame(draw), facts()).empty());
    // New pixels leave the vertices and the ID as they were, so without this call the next frame
    // would look steady, as the one before did.
    note_texture_written(picture);
    const auto& regions = damage.compare(frame(draw), facts());
    ASSERT_FALSE(regions.empty()) << "same vertices, new pixels";
    // The picture covers 100,100 to 200,150; the regions may reach past it to tile edges, but not
    // beyond 64,64 to 224,192.
    for (const auto& r : regions) EXPECT_EQ(intersect(r, {64, 64, 224, 192}), r);
}

TEST_F(FrameDamageTest, ManyScatteredChangesGiveFewDisjointRegionsThatCoverThem) {
    auto scattered = [](int second) {
        return [second](Rect) {
            for (int i = 0; i < 60; ++i) {
                // Spreads the labels over the display in a fixed pattern: i = 7 gives x = 1379 %
                // 1200 = 179 and y = 917 % 680 = 237. The largest possible corner is 1259,699, so
                // each label stays inside 1280 by 720.
                const float x = static_cast<float>((i * 197) % 1200), y = static_cast<float>((i * 131) % 680);
                label({{x, y}, {x + 60, y + 20}}, fmt::format("{}", second + i), {.font = {FontFamily::monospace, 14}});
            }
        };
    };
    FrameDamage damage;
    // Going from second 0 to 1 raises the number in each of the 60 labels by one, so all of them
    // change at once.
    damage.compare(frame(scattered(0)), facts());
    const auto regions = damage.compare(frame(scattered(1)), facts());
    EXPECT_FALSE(damage.last_was_full());
    EXPECT_LE(regions.size(), FrameDamage::kMaxRegions);
    // Starting b after a compares each pair once and never a region with itself.
    for (std::size_t a = 0; a < regions.size(); ++a)
        for (std::size_t b = a + 1; b < regions.size(); ++b)
            EXPECT_TRUE(intersect(regions[a], regions[b]).empty()) << a << " and " << b << " overlap";
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 197) % 1200, y = (i * 131) % 680;
        // Probes a small box inside each label. Merging changes into a few regions must not drop a
        // label, but overlaps() is content with a partial hit, so this does not prove that the
        // whole label is covered.
        EXPECT_TRUE(overlaps(regions, {x + 2, y + 2, x + 20, y + 14})) << "label " << i;
    }
}

// The backend turns clip rectangles into scissor boxes with truncating casts; a region's clip
// rectangle must come back as exactly the region, at any display scale and origin.
TEST(BackendScissor, ClipRectanglesForRegionsComeBackAsTheRegions) {
    // The single pixels at the first and last corner would vanish or move with an error of one
    // pixel; the others have odd edges that give fractional points at most scales.
    const PixelRect regions[] = {
        {0, 0, 1920, 1080}, {0, 0, 1, 1}, {31, 7, 64, 33}, {1919, 1079, 1920, 1080}, {5, 1000, 1500, 1080}};
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f})
        for (ImVec2 origin : {ImVec2{0, 0}, ImVec2{-100.5f, 37.25f}})
            for (const PixelRect& r : regions) {
                ImDrawData data;
                data.DisplayPos = origin;
                data.FramebufferScale = {scale, scale};
                // The framebuffer stays at 1920 by 1080 pixels, so the size in points shrinks as
                // the scale grows: 1280 by 720 at 1.5.
                data.DisplaySize = {1920 / scale, 1080 / scale};
                EXPECT_EQ(backend_scissor(clip_rect_for(r, data), data, 1920, 1080), r)
                    << "scale " << scale << " origin " << origin.x << " region " << r.x0 << "," << r.y0 << " " << r.x1
                    << "," << r.y1;
            }
    // What the backend does with a fractional rectangle: x from 10, 20 wide; y from the bottom.
    ImDrawData data;
    data.FramebufferScale = {1, 1};
    data.DisplaySize = {100, 100};
    // The vertical edges follow from the flip: the bottom is 100 - 40.2 = 59.8, cut to 59, and the
    // height 34.7, cut to 34. Counted from the top again, the box ends at 100 - 59 = 41 and starts
    // at 41 - 34 = 7.
    EXPECT_EQ(backend_scissor({10.7f, 5.5f, 30.9f, 40.2f}, data, 100, 100), (PixelRect{10, 7, 30, 41}));
    EXPECT_TRUE(backend_scissor({50, 50, 50, 80}, data, 100, 100).empty());
}

// At a fractional scale the window's pixels divided by the scale, times the scale, is a hair
// under a whole number: the framebuffer is the whole pixels, and the scale the backend gets
// truncates to the same, so its viewport and scissor boxes cover every pixel.
TEST(BackendScale, PointsTimesAFractionalScaleAreTheWindowsPixels) {
    struct Case {
        int width, height;
        float scale;
    };
    for (const Case& c :
         {Case{1366, 768, 1.3f}, Case{1600, 900, 1.25f}, Case{1600, 900, 125.0f / 96}, Case{1920, 1080, 1.2f},
          Case{1280, 720, 1.5f}, Case{3840, 2160, 1.75f}, Case{1000, 640, 1.3f}, Case{1920, 1080, 1.0f}}) {
        ImDrawData data;
        data.FramebufferScale = {c.scale, c.scale};
        // Done in float on purpose: 1366 / 1.3 has no exact value, and the rounding left in it is
        // what the checks below are about.
        data.DisplaySize = {static_cast<float>(c.width) / c.scale, static_cast<float>(c.height) / c.scale};
        const PixelSize size = framebuffer_size(data);
        EXPECT_EQ(size.width, c.width) << c.scale;
        EXPECT_EQ(size.height, c.height) << c.scale;
        const ImVec2 s = backend_scale(data);
        // Repeats the truncating cast with which the ImGui backend gets its framebuffer size,
        // using the scale from backend_scale() and not the case's own.
        EXPECT_EQ(static_cast<int>(data.DisplaySize.x * s.x), c.width) << c.width << " at " << c.scale;
        EXPECT_EQ(static_cast<int>(data.DisplaySize.y * s.y), c.height) << c.height << " at " << c.scale;
        const ImVec4 everything{0, 0, data.DisplaySize.x, data.DisplaySize.y};
        EXPECT_EQ(backend_scissor(everything, data, c.width, c.height), (PixelRect{0, 0, c.width, c.height}))
            << c.width << "x" << c.height << " at " << c.scale;
        // Different margins on the four sides show up a swapped axis or a wrong vertical flip: for
        // 1366 by 768 the region is 3,5 to 1359,767.
        const PixelRect inner{3, 5, c.width - 7, c.height - 1};
        EXPECT_EQ(backend_scissor(clip_rect_for(inner, data), data, c.width, c.height), inner) << c.scale;
    }
}

}  // namespace
}  // namespace korvane::ui
