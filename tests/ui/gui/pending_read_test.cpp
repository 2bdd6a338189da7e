#include <fmt/format.h>
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "gl_window.h"
#include "platform/gl_read.h"
#include "ui/gl/capture.h"

namespace korvane::ui {
namespace {

using testing::GlWindow;

// Rows and columns that differ everywhere, so that a picture flipped or shifted by a row shows.
void pattern(int width, int height) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({static_cast<float>(width), static_cast<float>(height)});
    ImGui::Begin("pattern", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 5)
            list->AddRectFilled({static_cast<float>(x), static_cast<float>(y)},
                                {static_cast<float>(x + 5), static_cast<float>(y + 3)},
                                IM_COL32(x % 256, y % 256, (x + y) % 256, 255));
    ImGui::TextUnformatted("top left");
    ImGui::End();
}

// An off-screen framebuffer of the size, cleared to one colour with a band of another near its
// bottom, as the presenter makes one anew when the window's size changes.
struct Framebuffer {
    GLuint framebuffer = 0, colour = 0;
    Framebuffer(int width, int height, float red, float green, float blue) {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glClearColor(red, green, blue, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, width, 3);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~Framebuffer() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
};

// The read that a later frame takes is the picture the synchronous capture gives, pixel for pixel
// and the right way up, through a buffer and through memory, from the window's own back buffer
// and from an off-screen framebuffer, also at a width whose rows are no multiple of four pixels.
TEST(PendingRead, GivesTheSynchronousCapturesPicture) {
    struct Case {
        int width, height;
        PendingRead::Way way;
        bool off_screen;
    };
    using enum PendingRead::Way;
    for (const Case c : {Case{640, 360, buffer, false}, Case{640, 360, buffer, true}, Case{333, 197, buffer, false},
                         Case{333, 197, buffer, true}, Case{333, 197, memory, false}, Case{333, 197, memory, true}}) {
        SCOPED_TRACE(fmt::format("{}x{} through {}{}", c.width, c.height, c.way == buffer ? "a buffer" : "memory",
                                 c.off_screen ? ", off screen" : ""));
        GlWindow window(c.width, c.height);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        auto pending = PendingRead::make(c.way);
        if (!pending) GTEST_SKIP() << "no pixel-pack buffers in this context";
        ASSERT_EQ(pending->way(), c.way);
        const Framebuffer off_screen(c.width, c.height, 0, 0, 0);
        window.build_frame([&] { pattern(c.width, c.height); });
        const GLuint framebuffer = c.off_screen ? off_screen.framebuffer : 0;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, c.width, c.height);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const platform::RgbaImage before =
            c.off_screen ? capture_framebuffer(framebuffer, c.width, c.height) : capture_back_buffer(c.width, c.height);
        ASSERT_EQ(before.width, static_cast<std::uint32_t>(c.width));

        ASSERT_TRUE(pending->start(framebuffer, c.width, c.height));
        EXPECT_TRUE(pending->in_flight());
        platform::RgbaImage read = pending->take();
        EXPECT_FALSE(pending->in_flight());
        platform::make_gl_read_upright(read);
        ASSERT_EQ(read.width, before.width);
        ASSERT_EQ(read.height, before.height);
        EXPECT_TRUE(read.pixels == before.pixels);
    }
}

// One read at a time: another is refused until the first is taken. A framebuffer made again at
// another size, and drawn, before the read is taken leaves the read its own size and pixels; the
// next read, at the new size, gets the new picture, and the one after into the memory it was given.
TEST(PendingRead, OneReadAtATimeKeepsItsOwnSize) {
    for (const PendingRead::Way way : {PendingRead::Way::buffer, PendingRead::Way::memory}) {
        SCOPED_TRACE(way == PendingRead::Way::buffer ? "through a buffer" : "through memory");
        GlWindow window(320, 200);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        auto pending = PendingRead::make(way);
        if (!pending) GTEST_SKIP() << "no pixel-pack buffers in this context";

        auto first = std::make_unique<Framebuffer>(200, 120, 1.0f, 0.0f, 0.0f);
        const platform::RgbaImage red = read_framebuffer(first->framebuffer, 200, 120);
        ASSERT_TRUE(pending->start(first->framebuffer, 200, 120));
        EXPECT_FALSE(pending->start(first->framebuffer, 200, 120));
        EXPECT_FALSE(pending->start(0, 320, 200));

        first.reset();
        const Framebuffer second(260, 130, 0.0f, 0.0f, 1.0f);
        const platform::RgbaImage blue = read_framebuffer(second.framebuffer, 260, 130);
        ASSERT_NE(red.pixels, blue.pixels);
        EXPECT_TRUE(pending->in_flight());
        platform::RgbaImage taken = pending->take();
        EXPECT_TRUE(taken == red);
        EXPECT_FALSE(pending->in_flight());
        EXPECT_TRUE(pending->take().pixels.empty()) << "nothing in flight";

        ASSERT_TRUE(pending->start(second.framebuffer, 260, 130));
        // The frames go on meanwhile; it is done at the latest once the GPU has finished.
        glFinish();
        EXPECT_TRUE(pending->done());
        taken = pending->take();
        EXPECT_TRUE(taken == blue);

        const std::uint8_t* memory = taken.pixels.data();
        ASSERT_TRUE(pending->start(second.framebuffer, 260, 130, std::move(taken)));
        taken = pending->take();
        EXPECT_TRUE(taken == blue);
        EXPECT_EQ(taken.pixels.data(), memory);
    }
}

}  // namespace
}  // namespace korvane::ui
