/*
 * Checks how single SDL events, built by hand and passed to note_event without a window or event
 * queue, set the flags of a FrameInput. One test covers key presses with their modifiers, the
 * other which event types count as user input. Both are tables, so a new key or event type is
 * covered by adding a row.
 */
#include <gtest/gtest.h>

#include "app/frame_input.h"

namespace korvane::app {
namespace {

// Sets only the key symbol and modifiers; the scancode is not filled in, so these cases exercise
// matching by symbol.
SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST(FrameInput, ShortcutKeys) {
    struct Case {
        SDL_Event event;
        FrameInput expected;
    } cases[] = {
        {key_down(SDLK_PAGEUP), {.page_up = true, .any_input = true}},
        {key_down(SDLK_PAGEDOWN), {.page_down = true, .any_input = true}},
        {key_down(SDLK_HOME), {.home = true, .any_input = true}},
        {key_down(SDLK_F1), {.settings_shortcut = true, .any_input = true}},
        {key_down(SDLK_COMMA, KMOD_LCTRL), {.settings_shortcut = true, .any_input = true}},
        {key_down(SDLK_COMMA, KMOD_RCTRL), {.settings_shortcut = true, .any_input = true}},
        // Command on macOS is the Super key elsewhere.
        {key_down(SDLK_COMMA, KMOD_LGUI), {.settings_shortcut = true, .any_input = true}},
        {key_down(SDLK_COMMA), {.any_input = true}},
        {key_down(SDLK_COMMA, KMOD_LALT), {.any_input = true}},
        {key_down(SDLK_ESCAPE), {.escape = true, .any_input = true}},
        {key_down(SDLK_a), {.any_input = true}},
    };
    // A fresh FrameInput for each row keeps one key's flags out of the next. All five flags are
    // compared, so a key that also sets a wrong one fails: comma with left Ctrl must give
    // settings_shortcut alone, and comma with left Alt none of the five.
    for (const auto& c : cases) {
        FrameInput input;
        note_event(input, c.event);
        EXPECT_EQ(input.page_up, c.expected.page_up) << c.event.key.keysym.sym;
        EXPECT_EQ(input.page_down, c.expected.page_down) << c.event.key.keysym.sym;
        EXPECT_EQ(input.home, c.expected.home) << c.event.key.keysym.sym;
        EXPECT_EQ(input.settings_shortcut, c.expected.settings_shortcut)
            << c.event.key.keysym.sym << " mod " << c.event.key.keysym.mod;
        EXPECT_EQ(input.escape, c.expected.escape) << c.event.key.keysym.sym;
        EXPECT_TRUE(input.any_input);
    }
}

TEST(FrameInput, WhatCountsAsUserInput) {
    const std::pair<Uint32, bool> cases[] = {
        {SDL_KEYUP, true},        {SDL_TEXTINPUT, true},    {SDL_MOUSEBUTTONDOWN, true}, {SDL_MOUSEBUTTONUP, true},
        {SDL_MOUSEWHEEL, true},   {SDL_FINGERDOWN, true},   {SDL_FINGERUP, true},        {SDL_FINGERMOTION, true},
        {SDL_MULTIGESTURE, true}, {SDL_MOUSEMOTION, false}, {SDL_TEXTEDITING, false},    {SDL_CLIPBOARDUPDATE, false},
        {SDL_WINDOWEVENT, false}, {SDL_QUIT, false},
    };
    for (const auto& [type, is_input] : cases) {
        FrameInput input;
        note_event(input, of_type(type));
        EXPECT_EQ(input.any_input, is_input) << "event type " << type;
    }
    // SDL_QUIT is in the table above as no user input, yet it must still set its own flag.
    FrameInput input;
    note_event(input, of_type(SDL_QUIT));
    EXPECT_TRUE(input.quit);
}

}  // namespace
}  // namespace korvane::app
