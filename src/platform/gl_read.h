#pragma once

#include "platform/image.h"

namespace korvane::platform {

// A window's pixels as OpenGL reads them, made its picture in place: the rows come from the
// bottom, and the alpha is the framebuffer's, not the picture's (a window is opaque). The frame
// only reads; this can run on any thread.
void make_gl_read_upright(RgbaImage& image);

}  // namespace korvane::platform
