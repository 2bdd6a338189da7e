#pragma once

#include <SDL_events.h>

namespace korvane::app {

// What one frame's SDL events ask of the board: the shortcut keys pressed and whether any of them
// counts as user input (which keeps the display controls on screen).
struct FrameInput {
    bool page_up = false;  // at most one step per frame, however many presses
    bool page_down = false;
    bool home = false;
    bool settings_shortcut = false;  // F1, or Comma with Ctrl or Command (the Super key off macOS)
    bool escape = false;
    bool any_input = false;
    bool quit = false;
};

// Adds one event to the frame's input.
void note_event(FrameInput& input, const SDL_Event& event);

}  // namespace korvane::app
