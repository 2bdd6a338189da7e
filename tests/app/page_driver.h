#pragma once

// Drives the owner pages in a headless ImGui context: each frame draws a page into a
// full-screen window, and a widget is "clicked" by activating its identity for the next frame.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ui/toolkit/headless.h"

namespace korvane::app {

// One step of a widget's identity path: an identity text or a pushed index.
using IdPart = std::variant<std::string, int>;

class PageDriver {
public:
    explicit PageDriver(std::function<void()> draw, ImVec2 display = {1400, 3000})
        : context_(display), draw_(std::move(draw)) {
        frame();
    }

    void frame(const std::function<void()>& after = {}) {
        context_.frame([&](ui::Rect) {
            draw_();
            if (after) after();
        });
    }

    // The identity of a widget drawn directly in the page's window (or a popup named `window`).
    static ImGuiID id_of(const std::vector<IdPart>& path, const char* window = "board") {
        ImGuiID seed = ImGui::FindWindowByName(window)->ID;
        for (const IdPart& part : path) {
            if (const auto* text = std::get_if<std::string>(&part))
                seed = ImHashStr(text->c_str(), 0, seed);
            else {
                const int n = std::get<int>(part);
                seed = ImHashData(&n, sizeof n, seed);
            }
        }
        return seed;
    }

    // A click on the widget: activated at the end of one frame, pressed in the next.
    void click(const std::vector<IdPart>& path, const char* window = "board") {
        frame([&] { ImGui::ActivateItem(id_of(path, window)); });
        frame();
    }

    // Focuses the field at `path` for typing (which selects what it holds), types `text` over it
    // and, unless told to keep it, leaves the field again.
    void type(const std::vector<IdPart>& path, const std::string& text, bool leave_focus = true) {
        frame([&] {
            ImGui::ActivateItem(id_of(path));
            GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        });
        frame();
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        frame();
        if (leave_focus) release_focus();
    }
    // The field being typed into loses its focus, as a click elsewhere would do.
    void release_focus() {
        frame([] { ImGui::ClearActiveID(); });
        frame();
    }

    // Picks `item` of the drop-down at `path`: the first click opens its list.
    void choose(const std::vector<IdPart>& path, const std::string& item) {
        frame([&] { ImGui::ActivateItem(id_of(path)); });
        frame([&] { ImGui::ActivateItem(id_of({item}, "##Combo_00")); });
        frame();
    }

private:
    ui::HeadlessContext context_;
    std::function<void()> draw_;
};

}  // namespace korvane::app
