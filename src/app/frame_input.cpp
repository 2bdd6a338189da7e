#include "app/frame_input.h"

namespace korvane::app {

namespace {

void note_key_down(FrameInput& input, const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_PAGEUP: input.page_up = true; break;
        case SDLK_PAGEDOWN: input.page_down = true; break;
        case SDLK_HOME: input.home = true; break;
        case SDLK_F1: input.settings_shortcut = true; break;
        case SDLK_COMMA:
            if ((key.mod & (KMOD_CTRL | KMOD_GUI)) != 0) input.settings_shortcut = true;
            break;
        case SDLK_ESCAPE: input.escape = true; break;
        default: break;
    }
}

}  // namespace

void note_event(FrameInput& input, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: input.quit = true; break;
        case SDL_KEYDOWN:
            note_key_down(input, event.key.keysym);
            input.any_input = true;
            break;
        // Typing, keys, pointer buttons, touches, the wheel and the pinch and rotate gesture are
        // input; pointer motion, text composition, the clipboard and focus changes are not.
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_MULTIGESTURE: input.any_input = true; break;
        default: break;
    }
}

}  // namespace korvane::app
