#pragma once

// A Dear ImGui context without a window or GPU, for tests of layout decisions: the font atlas is
// built on the CPU and frames run at a fixed display size; draw data is produced but not drawn.

#include <imgui.h>

#include <functional>

#include "config/presentation_sections.h"
#include "ui/fonts.h"
#include "ui/toolkit/layout.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

class HeadlessContext {
public:
    explicit HeadlessContext(ImVec2 display_size = {1280, 720}, const config::FontConfig& font = {})
        : context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = display_size;
        install_fonts(context_, font);
        prepare_frame();
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    ~HeadlessContext() {
        forget_toolkit(context_);
        ImGui::DestroyContext(context_);
    }
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // One frame: fonts rebuilt when asked for, then `draw` inside a borderless full-screen window
    // whose area is handed to it.
    void frame(const std::function<void(Rect)>& draw, float dt = 1.0f / 60.0f) {
        ImGui::SetCurrentContext(context_);
        if (prepare_frame())
            ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = dt;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::Begin("board", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar();
        draw(Rect{{0, 0}, io.DisplaySize});
        ImGui::End();
        ImGui::Render();
    }

    // One frame without a window around `draw`, for callers that open their own windows.
    void bare_frame(const std::function<void()>& draw, float dt = 1.0f / 60.0f) {
        ImGui::SetCurrentContext(context_);
        if (prepare_frame())
            ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    ImDrawData* draw_data() const { return ImGui::GetDrawData(); }
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_;
};

}  // namespace korvane::ui
