#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.h"

namespace korvane::app {

// Whether the window is on X11, where `read_x11_clipboard` reads what SDL cannot: SDL gives
// nothing for a text that its owner sends in pieces (INCR), as editors do for texts of more than
// a few hundred kilobytes, and one that is slow to answer loses its clipboard to SDL's empty text.
bool x11_clipboard_reader_available();

// The CLIPBOARD selection as UTF-8 text, read through a display connection of its own (any
// thread), a large text in pieces. Fails when there is no display or no owner, when the owner
// offers no text, sends more than `max_bytes`, or stops answering for `quiet_limit`.
Result<std::string> read_x11_clipboard(std::size_t max_bytes,
                                       std::chrono::milliseconds quiet_limit = std::chrono::seconds(5));

}  // namespace korvane::app
