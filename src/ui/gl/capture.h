#pragma once

#include <cstdint>

#include "platform/image.h"

namespace korvane::ui {

// The window's picture as drawn: the back buffer of the current OpenGL context, read after the
// frame is rendered and before it is swapped. Rows come top down and alpha is 255. The pixels
// go into `reuse`'s memory when it is large enough: a whole screen is megabytes.
platform::RgbaImage capture_back_buffer(int width, int height, platform::RgbaImage reuse = {});

// The same from an off-screen framebuffer's first colour attachment.
platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height,
                                        platform::RgbaImage reuse = {});

// The reads alone, as OpenGL gives them (rows from the bottom, the framebuffer's alpha), for a
// frame that hands its picture on: platform::make_gl_read_upright finishes them elsewhere.
platform::RgbaImage read_back_buffer(int width, int height, platform::RgbaImage reuse = {});
platform::RgbaImage read_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse = {});

}  // namespace korvane::ui
