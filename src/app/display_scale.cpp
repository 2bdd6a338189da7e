/*
 * Chooses how many window pixels make one layout point and applies such a choice to a frame's
 * input. display_scale_for gathers what the environment, the X server and SDL report, and
 * display_scale decides from those plain values without touching a window. lay_out_in_points takes
 * a scale and rewrites ImGui's sizes and pointer for the frame.
 */
#include "app/display_scale.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include "core/lines.h"
#include "core/unicode.h"

namespace korvane::app {

namespace {

constexpr float kMinScale = 1;
constexpr float kMaxScale = 4;
constexpr int kWideScreenPixels = 3000;

// A whole value read as a number, only when it lies within the scales the board accepts.
std::optional<float> scale_within_bounds(std::string_view text, float divisor) {
    // from_chars skips no leading blanks, and an X resource still has its tab after the colon. The
    // number must fill the whole text, so "2x" is refused, and so are "inf" and "nan", which
    // from_chars does read.
    text = trim(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    // With divisor 96 a dpi of 144 gives 1.5. A dpi of 72 gives 0.75, which is refused rather than
    // raised to 1, so the caller goes on to its next source.
    const double scale = value / divisor;
    if (!(scale >= kMinScale && scale <= kMaxScale)) return std::nullopt;
    return static_cast<float>(scale);
}

// The value of the resource named exactly "Xft.dpi": the database holds one "name:\tvalue"
// entry a line.
std::optional<std::string_view> xft_dpi(std::string_view resources) {
    for (std::string_view line : lines_of(resources, LineBreak::lf, LastBreak::ends_line)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && trim(line.substr(0, colon)) == "Xft.dpi") return line.substr(colon + 1);
    }
    return std::nullopt;
}

}  // namespace

float display_scale(std::optional<std::string_view> setting, std::optional<std::string_view> x_resources,
                    int screen_width_pixels) {
    if (setting)
        if (auto s = scale_within_bounds(*setting, 1)) return *s;
    if (x_resources)
        if (auto dpi = xft_dpi(*x_resources))
            if (auto s = scale_within_bounds(*dpi, 96)) return *s;
    return screen_width_pixels >= kWideScreenPixels ? 2.0f : 1.0f;
}

float display_scale_for(SDL_Window* window) {
    std::optional<std::string_view> setting;
    if (const char* v = std::getenv("KORVANE_DISPLAY_SCALE")) setting = v;

    std::optional<std::string> resources;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it has to be set before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display != nullptr)
        if (const char* db = XResourceManagerString(info.info.x11.display)) resources = db;
#endif

    int width = 0;
    SDL_DisplayMode mode;
    // A negative index means SDL could not tell the screen, and the first one is used. If its mode
    // cannot be read either, the width stays 0 and the fallback scale is 1.
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDesktopDisplayMode(display >= 0 ? display : 0, &mode) == 0) width = mode.w;
    return display_scale(setting, resources ? std::optional<std::string_view>(*resources) : std::nullopt, width);
}

void lay_out_in_points(ImGuiIO& io, float scale) {
    // At scale 2, 3840 × 2160 becomes 1920 × 1080 with framebuffer scale 2. A second call on the
    // same values does nothing, because the framebuffer scale is no longer 1.
    if (!(scale > 1) || io.DisplayFramebufferScale.x != 1 || io.DisplayFramebufferScale.y != 1) return;
    io.DisplaySize = {io.DisplaySize.x / scale, io.DisplaySize.y / scale};
    io.DisplayFramebufferScale = {scale, scale};
    if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = {io.MousePos.x / scale, io.MousePos.y / scale};
}

}  // namespace korvane::app
