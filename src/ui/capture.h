#pragma once

#include <cstdint>

#include "platform/image.h"

namespace korvane::ui {

// The window's picture as drawn: the back buffer of the current OpenGL context, read after the
// frame is rendered and before it is swapped. Rows come top down and alpha is 255.
platform::RgbaImage capture_back_buffer(int width, int height);

// The same from an off-screen framebuffer's first colour attachment.
platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height);

}  // namespace korvane::ui
