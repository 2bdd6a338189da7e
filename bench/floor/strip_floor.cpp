// The floor of a board drawn through OpenGL on the same renderer: one window at the screen's
// size, and each frame one textured 1920x60 strip drawn at a new offset and only that strip
// copied to the screen (GLX_MESA_copy_sub_buffer, as the board copies on a software renderer;
// a swap of the whole frame where that is missing). A frame every 16 ms until killed, or for
// the seconds given.
#include <SDL.h>
// Makes glext.h declare functions newer than OpenGL 1.x, such as glCreateShader, so it has to
// stand above the GL headers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using CopySubBufferFn = void (*)(Display*, GLXDrawable, int, int, int, int);

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    // The null length array tells GL that the source ends at its null character.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

int main(int argc, char** argv) {
    // Zero means no time limit. atof also gives 0 for text that is not a number, so such an
    // argument runs until killed.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads these attributes when it creates the window and its context, so they are set
    // first. Version 3.2 core goes with the "#version 150" shaders.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    // The mode stays zeroed when the query fails, which gives 1920 x 1080.
    const int width = mode.w > 0 ? mode.w : 1920, height = mode.h > 0 ? mode.h : 1080;
    SDL_Window* window =
        SDL_CreateWindow("strip floor", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) {
        std::fprintf(stderr, "cannot open the window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);

    constexpr int kStripWidth = 1920, kStripHeight = 60;
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 150
in vec2 pos; in vec2 uv; out vec2 f_uv; uniform vec2 shift;
void main() { f_uv = uv + vec2(shift.x, 0.0); gl_Position = vec4(pos, 0.0, 1.0); })"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 150
in vec2 f_uv; out vec4 colour; uniform sampler2D tex;
void main() { colour = texture(tex, f_uv); })"));
    // Bound locations take effect at the next link, so both calls come before glLinkProgram. The
    // numbers 0 and 1 are those the vertex attribute calls use below.
    glBindAttribLocation(program, 0, "pos");
    glBindAttribLocation(program, 1, "uv");
    glLinkProgram(program);
    glUseProgram(program);
    const GLint shift = glGetUniformLocation(program, "shift");

    // A text-like texture: dark strokes on a light ground.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kStripWidth) * kStripHeight * 4);
    for (int y = 0; y < kStripHeight; ++y)
        for (int x = 0; x < kStripWidth; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kStripWidth + x) * 4];
            // Ink lies in rows 16 to 44, 6 of every 21 pixels, and moves 3 pixels left every 5
            // rows. At y = 20, x = 9 gives (3 + 4) % 7 = 0, ink; x = 0 gives 4, ground.
            const bool ink = y > 15 && y < 45 && (x / 3 + y / 5) % 7 < 2;
            p[0] = p[1] = p[2] = ink ? 30 : 240;
            p[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps. Only level 0 is uploaded, so without this line
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The shift carries u past 1, and repeating brings the texture's left edge in again there.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kStripWidth, kStripHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // The strip at the bottom of the screen, in clip coordinates.
    const float top = -1.0f + 2.0f * kStripHeight / static_cast<float>(height);
    // On a 1920 wide screen this is 1, the right edge; on a 3840 wide one it is 0, the middle. The
    // strip thus keeps one texel to a pixel.
    const float right = -1.0f + 2.0f * kStripWidth / static_cast<float>(width);
    // Each vertex is x, y, u, v, in the order a triangle strip needs: bottom left, bottom right,
    // top left, top right. The first pixel row uploaded is v = 0, so v is 0 at the top.
    const float quad[] = {-1, -1, 0, 1, right, -1, 1, 1, -1, top, 0, 0, right, top, 1, 0};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    // The core profile keeps attribute settings in a vertex array object, so one is bound before
    // they are made.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    // A vertex is four floats, 16 bytes, and its uv starts after the two floats of pos, at byte 8.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);

    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    auto copy = reinterpret_cast<CopySubBufferFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    const char* extensions = display != nullptr ? glXQueryExtensionsString(display, DefaultScreen(display)) : nullptr;
    // A non-null address does not prove that the function is supported, so the extension string
    // decides.
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) copy = nullptr;
    std::fprintf(stderr, "renderer %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 copy != nullptr ? "strip copies" : "whole swaps");

    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Shows the cleared background once. Later copies touch the strip alone, so the rest of the
    // window keeps this picture.
    if (copy != nullptr) copy(display, drawable, 0, 0, width, height);
    const auto started = std::chrono::steady_clock::now();
    for (long frame = 0;; ++frame) {
        // Counted from the start and not from the last frame, so delays do not add up: frame 100
        // is due at 1600 ms however late frame 99 was.
        const auto due = started + frame * std::chrono::milliseconds(16);
        if (seconds > 0 && due - started > std::chrono::duration<double>(seconds)) break;
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event) != 0) quit = quit || event.type == SDL_QUIT;
        if (quit) break;
        // One texel further each frame, back to 0 at frame 1920. The remainder is taken on the
        // integer, so the float stays exact enough in a long run.
        glUniform2f(shift, static_cast<float>(frame % kStripWidth) / kStripWidth, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (copy != nullptr)
            copy(display, drawable, 0, 0, kStripWidth, kStripHeight);
        else
            SDL_GL_SwapWindow(window);
        // Returns at once when that time has passed, so late frames catch up.
        std::this_thread::sleep_until(due + std::chrono::milliseconds(16));
    }
    SDL_Quit();
    return 0;
}
