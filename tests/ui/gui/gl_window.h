#pragma once

// A hidden SDL2 window with an OpenGL 3 context, drawn through ImGui's SDL2 and OpenGL3
// backends, for tests that look at real pixels (under Xvfb with Mesa's software renderer).

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <dlfcn.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/fonts.h"
#include "ui/gl/capture.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/layout.h"
#include "ui/toolkit/toolkit.h"
#include KORVANE_IMGUI_IMPL_SDL2

namespace korvane::ui::testing {

class GlWindow {
public:
    // A window of `width` × `height` pixels; with `display_scale` above 1 the board is laid out in
    // points of that many pixels, as on a screen whose windows report pixels.
    GlWindow(int width, int height, float display_scale = 1)
        : width_(width), height_(height), display_scale_(display_scale) {
        // Mesa unloads its software driver with the context; kept loaded, the leak checker can
        // still name the driver's own allocations (and the suppressions file match them).
        static void* keep_driver =
            dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        (void)keep_driver;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("korvane test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            error_ = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window_, gl_);
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
        ImGui_ImplOpenGL3_Init("#version 150");
    }

    ~GlWindow() {
        if (context_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            forget_toolkit(context_);
            ImGui::DestroyContext(context_);
        }
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

    // Draws one frame into the back buffer and returns its picture; the frame is not swapped.
    platform::RgbaImage frame(const std::function<void(Rect)>& draw) {
        return bare_frame([&] {
            ImGuiIO& io = ImGui::GetIO();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
            ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
            ImGui::Begin("board", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleVar(2);
            draw(Rect{{0, 0}, io.DisplaySize});
            ImGui::End();
        });
    }

    // The same without a window around `draw`, for callers that open their own windows. The
    // picture is first cleared to `clear`, by default the style's window colour, as the board's
    // window clears what it draws.
    platform::RgbaImage bare_frame(const std::function<void()>& draw, std::optional<ImVec4> clear = std::nullopt) {
        build_frame(draw);
        glViewport(0, 0, width_, height_);
        const ImVec4 c = clear.value_or(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
        glClearColor(c.x, c.y, c.z, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        return capture_back_buffer(width_, height_);
    }

    // One frame's draw data, left undrawn for callers that draw it themselves; true when the
    // fonts were rebuilt before it.
    bool build_frame(const std::function<void()>& draw) {
        ImGui::SetCurrentContext(context_);
        const bool rebuilt = prepare_frame();
        if (rebuilt) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // A hidden window reports its size only once shown on some systems; the size is fixed here.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize =
            ImVec2(static_cast<float>(width_) / display_scale_, static_cast<float>(height_) / display_scale_);
        io.DisplayFramebufferScale = ImVec2(display_scale_, display_scale_);
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        return rebuilt;
    }

    ImGuiContext* context() const { return context_; }

private:
    int width_, height_;
    float display_scale_ = 1;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::string error_;
};

}  // namespace korvane::ui::testing
