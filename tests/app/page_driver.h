#pragma once

// Drives settings pages in a headless ImGui context the way an owner would. A widget is found
// either by the name the kit reports for it (then the pointer moves there, clicks and types), or
// by its identity path (then it is activated the way keyboard navigation would, so the test does
// not depend on where it lands).

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/kit.h"
#include "app/settings/kit_state.h"
#include "ui/headless.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app::testing {

// One step of a widget's identity path: an identity text or a pushed index.
using IdPart = std::variant<std::string, int>;

// A widget by identity: the path from the page's window, or from a popup named `window`.
struct Id {
    Id(std::initializer_list<IdPart> parts, const char* window_name = "board") : path(parts), window(window_name) {}
    std::vector<IdPart> path;
    const char* window;
};

class PageDriver {
public:
    explicit PageDriver(std::function<void()> draw, ImVec2 display = {1400, 3000})
        : context_(display), draw_(std::move(draw)) {
        kit_.observer = [this](const kit::WidgetSeen& w) { seen_.push_back(w); };
        frame();
    }
    PageDriver(const PageDriver&) = delete;
    PageDriver& operator=(const PageDriver&) = delete;

    // The kit state the pages are drawn with, as a settings window's.
    kit::KitState& kit() { return kit_; }

    // Draws `draw` from the next frame on.
    void show(std::function<void()> draw) { draw_ = std::move(draw); }

    // One frame of the page; `after` runs inside it, after the page.
    void frame(const std::function<void()>& after = {}) {
        seen_.clear();
        context_.frame([&](ui::Rect) {
            draw_();
            if (after) after();
        });
        for (ImGuiKey k : pressed_) ui::compat::set_key(k, false);
        pressed_.clear();
    }

    // --- By reported name ---

    // Every widget of the last frame with this name, in drawing order.
    std::vector<kit::WidgetSeen> all(const std::string& name) const {
        std::vector<kit::WidgetSeen> out;
        for (const auto& w : seen_)
            if (w.name == name) out.push_back(w);
        return out;
    }
    bool shows(const std::string& name) const { return !all(name).empty(); }
    int count(const std::string& name) const { return static_cast<int>(all(name).size()); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(seen_.size());
        for (const auto& w : seen_) out.push_back(w.name);
        return out;
    }

    // Every widget of the last frame, in drawing order.
    const std::vector<kit::WidgetSeen>& seen() const { return seen_; }

    // Clicks the `index`-th widget of that name; false when it is not drawn.
    bool click(const std::string& name, int index = 0, bool ctrl = false) {
        auto found = all(name);
        if (index >= static_cast<int>(found.size())) {
            ADD_FAILURE() << "no widget " << name << " #" << index;
            return false;
        }
        click(found[static_cast<std::size_t>(index)], ctrl);
        return true;
    }
    // Clicks the middle of a widget seen in the last frame.
    void click(const kit::WidgetSeen& w, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {(w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2};
        ui::compat::set_ctrl(ctrl);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        ui::compat::set_ctrl(false);
        frame();  // what the click changed shows in the next frame
    }

    // Clicks into a field, selects everything in it and types `text` in its place.
    void type(const std::string& name, const std::string& text, int index = 0, bool ctrl_click = false) {
        auto found = all(name);
        if (index >= static_cast<int>(found.size())) {
            ADD_FAILURE() << "no widget " << name << " #" << index;
            return;
        }
        type(found[static_cast<std::size_t>(index)], text, ctrl_click);
    }
    void type(const kit::WidgetSeen& w, const std::string& text, bool ctrl_click = false) {
        click(w, ctrl_click);
        ui::compat::set_ctrl(true);
        press(ImGuiKey_A);
        frame();
        ui::compat::set_ctrl(false);
        if (text.empty()) {
            press(ImGuiKey_Backspace);
        } else {
            ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        }
        frame();
        press(ImGuiKey_Enter);
        frame();
        frame();
    }

    // Picks an entry of a drop-down.
    void choose(const std::string& dropdown, const std::string& entry, int index = 0) {
        if (!click(dropdown, index)) return;
        frame();  // a new popup is measured in its first frame and placed in the next
        click(entry);
    }

    // --- By identity ---

    static ImGuiID id_of(const Id& id) {
        const ImGuiWindow* window = ImGui::FindWindowByName(id.window);
        EXPECT_NE(window, nullptr) << id.window;
        ImGuiID seed = window != nullptr ? window->ID : 0;
        for (const IdPart& part : id.path) {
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
    void click(const Id& id) {
        frame([&] { ui::compat::activate_item(id_of(id)); });
        frame();
    }

    // Focuses the field for typing (which selects what it holds), types `text` over it and,
    // unless told to keep it, leaves the field again.
    void type(const Id& id, const std::string& text, bool leave_focus = true) {
        frame([&] {
            ui::compat::activate_item(id_of(id));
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

    // Picks `item` of the drop-down: the first click opens its list.
    void choose(const Id& id, const std::string& item) {
        frame([&] { ui::compat::activate_item(id_of(id)); });
        frame([&] {
            ASSERT_NE(ImGui::FindWindowByName("##Combo_00"), nullptr) << "the drop-down did not open";
            ui::compat::activate_item(id_of(Id({item}, "##Combo_00")));
        });
        frame();
    }

    // True when activating the widget makes it the active one: it is drawn and can be used.
    bool can_use(const Id& id) {
        frame([&] {
            ui::compat::activate_item(id_of(id));
            GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        });
        frame();
        frame();
        const bool active = GImGui->ActiveId == id_of(id);
        release_focus();
        return active;
    }

private:
    void press(ImGuiKey key) {
        ui::compat::set_key(key, true);
        pressed_.push_back(key);
    }

    ui::HeadlessContext context_;
    kit::KitState kit_;
    const kit::BoundKit bound_{kit_};
    std::function<void()> draw_;
    std::vector<kit::WidgetSeen> seen_;
    std::vector<ImGuiKey> pressed_;
};

}  // namespace korvane::app::testing
