#pragma once

#include <string>
#include <utility>

struct SDL_Window;

namespace korvane::app {

// The X window class of an SDL window as (instance name, class name); empty off X11. Apart from
// the tests that use it, so Xlib's macros reach no other header.
std::pair<std::string, std::string> x11_window_class(SDL_Window* window);

}  // namespace korvane::app
