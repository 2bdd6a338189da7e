/*
 * Asks SDL for the native X11 handles behind a window and reads its class hint, giving two empty
 * strings when either step fails.
 */
#include "app/gui/x11_class.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace korvane::app {

std::pair<std::string, std::string> x11_window_class(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
    XClassHint hint{};
    if (XGetClassHint(info.info.x11.display, info.info.x11.window, &hint) == 0) return {};
    std::pair<std::string, std::string> out{hint.res_name != nullptr ? hint.res_name : "",
                                            hint.res_class != nullptr ? hint.res_class : ""};
    // Xlib allocated both names, so they are freed here, after `out` has copied them.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return out;
}

}  // namespace korvane::app
