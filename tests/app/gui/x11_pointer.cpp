/*
 * Warps the pointer through SDL's own X connection, to coordinates relative to the window's top
 * left corner.
 */
#include "app/gui/x11_pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace korvane::app {

bool x11_move_pointer(SDL_Window* window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWarpPointer(display, 0, info.info.x11.window, 0, 0, 0, 0, x, y);
    // Without the flush the request could wait in Xlib's buffer.
    XFlush(display);
    return true;
}

}  // namespace korvane::app
