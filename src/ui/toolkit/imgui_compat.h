#pragma once

// The one place that knows Dear ImGui's internals and how its releases differ: Debian 12 has
// 1.86, Debian 13 1.90.1. Every other file includes this header instead of imgui_internal.h, so
// that a new ImGui release is met here alone.

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

// The releases whose internals this header has been checked against; another one needs the same
// reading (above all the atlas trade's members).
static_assert(IMGUI_VERSION_NUM == 18600 || IMGUI_VERSION_NUM == 19010,
              "Dear ImGui 1.86 or 1.90.1: see what ui/toolkit/imgui_compat.h relies on");

// The SDL2 backend's header, for `#include KORVANE_IMGUI_IMPL_SDL2`: it was renamed when an SDL3
// backend joined it.
#if IMGUI_VERSION_NUM >= 19000
#define KORVANE_IMGUI_IMPL_SDL2 <backends/imgui_impl_sdl2.h>
#else
#define KORVANE_IMGUI_IMPL_SDL2 <backends/imgui_impl_sdl.h>
#endif

namespace korvane::ui::compat {

// `data` made to draw `list` alone. `list` is where the older draw data points to, so it must
// stay alive while `data` is used.
inline void set_only_draw_list(ImDrawData& data, ImDrawList*& list) {
#if IMGUI_VERSION_NUM >= 19000
    data.CmdLists.resize(0);
    data.CmdLists.push_back(list);
#else
    data.CmdLists = &list;
#endif
    data.CmdListsCount = 1;
}

// Activates the item `id` at the next frame, as a keyboard user would (for tests).
inline void activate_item(ImGuiID id) {
#if IMGUI_VERSION_NUM >= 19000
    ImGui::ActivateItemByID(id);
#else
    ImGui::ActivateItem(id);
#endif
}

// Drops the first focus the toolkit found for a window that has just appeared, which would
// replace a focus set in the same frame at the next one.
inline void drop_first_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavInitRequest = false;
#if IMGUI_VERSION_NUM >= 19000
    g.NavInitResult.ID = 0;
#else
    g.NavInitResultId = 0;
#endif
}

// Puts the backend's pointer for the frame about to begin into io.MousePos, in the window's pixels,
// where the older backend writes the one position it polls; the window then corrects it and turns
// it into points the same way for both. The newer backend queues positions instead, which would
// replace what the window wrote: they are taken out of the queue, and the last one is kept in
// `pointer` (the caller's, from frame to frame) for the frames that bring none.
inline void take_backend_pointer([[maybe_unused]] ImVec2& pointer) {
#if IMGUI_VERSION_NUM >= 19000
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImVector<ImGuiInputEvent>& queue = g.InputEventsQueue;
    for (int i = 0; i < queue.Size;) {
        if (queue[i].Type != ImGuiInputEventType_MousePos) {
            ++i;
            continue;
        }
        pointer = ImVec2(queue[i].MousePos.PosX, queue[i].MousePos.PosY);
        g.IO.MouseSource = queue[i].MousePos.MouseSource;
        queue.erase(queue.Data + i);
    }
    g.IO.MousePos = pointer;
#endif
}

// How many input events the toolkit holds for later frames: it takes one change of each key or
// button a frame, so a press and release given in one frame take two (for tests).
inline int queued_input_events() {
#if IMGUI_VERSION_NUM >= 19000
    return ImGui::GetCurrentContext()->InputEventsQueue.Size;
#else
    // Keys and buttons are read as they stand at each frame: nothing waits.
    return 0;
#endif
}

// A key held or let go, or the Ctrl modifier, as a backend reports them; for tests that drive
// the toolkit without a window. They take effect at the next frame.
inline void set_key(ImGuiKey key, bool down) {
#if IMGUI_VERSION_NUM >= 19000
    ImGui::GetIO().AddKeyEvent(key, down);
#else
    // Keys are read from the backend's own numbering: each key stands for itself.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[key] = key;
    io.KeysDown[key] = down;
#endif
}
inline void set_ctrl(bool down) {
#if IMGUI_VERSION_NUM >= 19000
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, down);
#else
    ImGui::GetIO().KeyCtrl = down;
#endif
}

// Trades every member of two font atlases, fonts and texture included, each font keeping the
// atlas it is in: the context's own atlas takes a new one built elsewhere.
void trade_atlases(ImFontAtlas& a, ImFontAtlas& b);

// What is typed into the last item, a number field, while it is being typed into or in the frame
// its typing ends, with the text it held when the typing began; nothing when it is not being typed
// into. Number fields take ASCII only.
struct TypedNumber {
    std::string text;
    std::string initial;
};
std::optional<TypedNumber> typed_into_last_item();

// The current window's last line made `by` taller, as if its item had been: the cursor moves down
// and the window's content reaches there (less the item spacing), while the last item stays the
// last one and whatever follows on its line stays beside it.
void lengthen_last_line(float by);

// The right edge of the current window's work and content regions, which wrapping rows and
// full-width widgets use as the width available to them.
struct WorkRight {
    float work = 0;
    float content = 0;
};
// Moves both edges to `right` and gives where they were.
WorkRight narrow_work_right(float right);
void restore_work_right(const WorkRight& saved);

}  // namespace korvane::ui::compat
