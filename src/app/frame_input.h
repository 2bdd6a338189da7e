#pragma once

#include <SDL_events.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"

namespace korvane::app {

// A window capture that an earlier frame asked for, with the value the request carried.
struct CapturedScreenshot {
    std::string user_value;
    std::shared_ptr<const platform::RgbaImage> image;
};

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
    // Text typed with characters beyond U+FFFF, which the toolkit's keyboard input cannot carry:
    // the settings window's field takes it in.
    std::string wide_text;
    // Captures of the previous frame's picture, one per request, in the order asked.
    std::vector<CapturedScreenshot> screenshots;
};

// Adds one event to the frame's input.
void note_event(FrameInput& input, const SDL_Event& event);

}  // namespace korvane::app
