#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

struct SDL_Window;

// How many pixels make one point of the board on a screen whose windows report pixels (X11):
// a 4K screen lays the board out as a 1920 × 1080-point desktop does and draws it with twice the
// pixels.
namespace korvane::app {

// The scale from `setting` (KORVANE_DISPLAY_SCALE) when it is a number from 1 to 4; else from the
// X resources' Xft.dpi divided by 96, when given and from 1 to 4; else 2 on a screen 3000 pixels
// wide or more; else 1.
float display_scale(std::optional<std::string_view> setting, std::optional<std::string_view> x_resources,
                    int screen_width_pixels);

// The scale for the board's window: the environment, the X server's resource database of the
// window's display (nothing when it is not on X11) and the width of its screen.
float display_scale_for(SDL_Window* window);

// Turns the toolkit's frame input from window pixels into points of `scale`: the display size and
// the pointer are divided by it and the framebuffer scale becomes it. A window that already
// reports points (its framebuffer is larger than its size, as under Wayland or on macOS) is left
// as it is.
void lay_out_in_points(ImGuiIO& io, float scale);

}  // namespace korvane::app
