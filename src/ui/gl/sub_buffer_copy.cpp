/*
 * Presents chosen rectangles of a GLX back buffer by calling glXCopySubBufferMESA directly. The
 * factory checks the display, drawable, renderer and extension, then keeps the display, drawable
 * and function pointer in Glx for later copies. The object therefore stays tied to the drawable
 * that was current when it was made. Outside Linux the factory returns null and copying does
 * nothing.
 */
#include "ui/gl/sub_buffer_copy.h"

#if defined(__linux__)
#include <GL/gl.h>
#include <GL/glx.h>
#endif

#include <cstring>
#include <string_view>

#include "ui/gl/capture.h"

namespace korvane::ui {

#if defined(__linux__)

namespace {

using CopySubBufferFn = void (*)(Display*, GLXDrawable, int, int, int, int);

// Compares whole space-separated names, because a substring search would also accept a longer name
// that contains the wanted one. A null list counts as having no extensions.
bool has_extension(const char* list, std::string_view wanted) {
    if (list == nullptr) return false;
    for (std::string_view rest(list); !rest.empty();) {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == wanted) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

struct SubBufferCopy::Glx {
    Display* display = nullptr;
    GLXDrawable drawable = 0;
    CopySubBufferFn copy = nullptr;
};

SubBufferCopy::SubBufferCopy(std::unique_ptr<Glx> glx) : glx_(std::move(glx)) {}
SubBufferCopy::~SubBufferCopy() = default;

std::unique_ptr<SubBufferCopy> SubBufferCopy::for_current_context() {
    // A context made through EGL (Wayland, or X11 when asked) has no current GLX display.
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0 || !software_renderer()) return nullptr;
    // The extension is checked before the lookup because glXGetProcAddressARB may return a
    // non-null pointer even for a function the driver does not support.
    if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer"))
        return nullptr;
    auto copy = reinterpret_cast<CopySubBufferFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (copy == nullptr) return nullptr;
    auto glx = std::make_unique<Glx>();
    glx->display = display;
    glx->drawable = drawable;
    glx->copy = copy;
    return std::unique_ptr<SubBufferCopy>(new SubBufferCopy(std::move(glx)));
}

// In a framebuffer 720 high, a region with y0 = 10 and y1 = 30 is copied from row 690, 20 rows
// tall.
void SubBufferCopy::copy(std::span<const PixelRect> regions, int height) const {
    // GLX counts rows from the bottom; the copy flushes the drawing before it, and the X requests
    // leave with the next frame's event poll.
    for (const PixelRect& r : regions)
        glx_->copy(glx_->display, glx_->drawable, r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
}

#else

struct SubBufferCopy::Glx {};
SubBufferCopy::SubBufferCopy(std::unique_ptr<Glx> glx) : glx_(std::move(glx)) {}
SubBufferCopy::~SubBufferCopy() = default;
std::unique_ptr<SubBufferCopy> SubBufferCopy::for_current_context() {
    return nullptr;
}
void SubBufferCopy::copy(std::span<const PixelRect>, int) const {}

#endif

}  // namespace korvane::ui
