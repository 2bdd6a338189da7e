#pragma once

struct SDL_Window;

namespace korvane::app {

// Moves the X server's pointer to (x, y) in `window` the way a pointer without raw device events
// moves (a warp by another program, some touch panels' emulated pointer): the window gets the
// pointer events, and no raw motion reaches the clients that track the pointer through them.
// False off X11. Apart from the tests that use it, so Xlib's macros reach no other header.
bool x11_move_pointer(SDL_Window* window, int x, int y);

}  // namespace korvane::app
