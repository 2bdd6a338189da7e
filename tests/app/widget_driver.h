#pragma once

// Drives settings widgets in a headless ImGui context the way an owner would: finds a widget by
// the name the pages report for it, moves the pointer there, clicks and types.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/donation_widgets.h"
#include "ui/toolkit/headless.h"

namespace korvane::app::testing {

class PageDriver {
public:
    explicit PageDriver(std::function<void()> draw, ImVec2 display = {1280, 3000})
        : context_(display), draw_(std::move(draw)) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_A] = key_a;
        io.KeyMap[ImGuiKey_Enter] = key_enter;
        io.KeyMap[ImGuiKey_Backspace] = key_backspace;
        widgets::set_widget_observer([this](const widgets::WidgetSeen& w) { seen_.push_back(w); });
        frame();
    }
    ~PageDriver() { widgets::set_widget_observer({}); }
    PageDriver(const PageDriver&) = delete;
    PageDriver& operator=(const PageDriver&) = delete;

    void frame() {
        seen_.clear();
        context_.frame([&](ui::Rect) { draw_(); });
        for (int& k : pressed_) ImGui::GetIO().KeysDown[k] = false;
        pressed_.clear();
    }

    // Every widget of the last frame with this name, in drawing order.
    std::vector<widgets::WidgetSeen> all(const std::string& name) const {
        std::vector<widgets::WidgetSeen> out;
        for (const auto& w : seen_)
            if (w.name == name) out.push_back(w);
        return out;
    }
    bool shows(const std::string& name) const { return !all(name).empty(); }
    int count(const std::string& name) const { return static_cast<int>(all(name).size()); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& w : seen_) out.push_back(w.name);
        return out;
    }

    // Clicks the `index`-th widget of that name; false when it is not drawn.
    bool click(const std::string& name, int index = 0, bool ctrl = false) {
        auto found = all(name);
        if (index >= static_cast<int>(found.size())) {
            ADD_FAILURE() << "no widget " << name << " #" << index;
            return false;
        }
        const auto& w = found[static_cast<std::size_t>(index)];
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {(w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2};
        io.KeyCtrl = ctrl;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.KeyCtrl = false;
        frame();  // what the click changed shows in the next frame
        return true;
    }

    // Clicks into a field, selects everything in it and types `text` in its place.
    void type(const std::string& name, const std::string& text, int index = 0, bool ctrl_click = false) {
        if (!click(name, index, ctrl_click)) return;
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        press(key_a);
        frame();
        io.KeyCtrl = false;
        if (text.empty()) {
            press(key_backspace);
        } else {
            io.AddInputCharactersUTF8(text.c_str());
        }
        frame();
        press(key_enter);
        frame();
        frame();
    }

    // Picks an entry of a drop-down.
    void choose(const std::string& dropdown, const std::string& entry, int index = 0) {
        if (!click(dropdown, index)) return;
        frame();  // a new popup is measured in its first frame and placed in the next
        click(entry);
    }

private:
    static constexpr int key_a = 1, key_enter = 2, key_backspace = 3;
    void press(int key) {
        ImGui::GetIO().KeysDown[key] = true;
        pressed_.push_back(key);
    }

    ui::HeadlessContext context_;
    std::function<void()> draw_;
    std::vector<widgets::WidgetSeen> seen_;
    std::vector<int> pressed_;
};

}  // namespace korvane::app::testing
