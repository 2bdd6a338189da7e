#pragma once

#include <string>
#include <string_view>

namespace korvane::app::kit {

struct KitState;

// True when typed text holds characters beyond U+FFFF, which the toolkit's keyboard input
// cannot carry.
bool needs_typing_into_field(std::string_view utf8);
// Typed text with such characters, for the window of `state`: its text field being edited takes it
// in this frame or the next, through stand-ins that it turns back, so that they are kept byte for
// byte.
void type_into_field(KitState& state, std::string_view utf8);

}  // namespace korvane::app::kit
