#pragma once

// What the widget kit keeps between frames for one settings window. The window owns it and binds
// it for the frames its widgets are drawn in; the kit's functions find it through the toolkit
// context they draw into, so two windows (or two tests) never share it.

#include <imgui.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/kit.h"

namespace korvane::config {
struct AppConfig;
}

namespace korvane::app::kit {

// The toolkit edits 16-bit characters and turns every character beyond U+FFFF into U+FFFD. A
// field is handed a stand-in from the top of the Private Use Area for each such character and
// the edited text is turned back. Stand-ins are given out for the life of the state, so a field
// being edited keeps its meaning however its text changes; a character of the area that is itself
// taken as a stand-in gets one of its own, so it survives too.
class StandIns {
public:
    std::string to_field(std::string_view text);
    std::string from_field(std::string_view text) const;

private:
    bool is_stand_in(char32_t c) const;
    bool needs_stand_in(char32_t c) const;
    std::optional<char32_t> stand_in_of(char32_t c) const;
    void give(char32_t c);
    bool needs_work(std::string_view text) const;

    std::vector<char32_t> originals_;  // the stand-in of originals_[k] is U+F8FF - k
    // A large text (the backup box) is drawn every frame: its last form is kept.
    std::string large_text_;
    std::string large_shown_;
};

struct KitState {
    // While set, told of every widget drawn through the kit.
    WidgetObserver observer;

    StandIns stand_ins;
    // Typed text that the field being edited takes in at its cursor (the keyboard queue of the
    // toolkit turns characters beyond U+FFFF into U+FFFD and drops the stand-ins), and the frame
    // it was typed in.
    std::string typed;
    int typed_frame = -1;
    // The owner's clipboard while a field is drawn, and the last text it gave the field.
    const char* (*own_clipboard)(void*) = nullptr;
    std::string pasted;

    // The frames in which a value was edited and a button pressed, counted by the context the
    // state was last bound to.
    const ImGuiContext* context = nullptr;
    int edit_frame = -1;
    int press_frame = -1;

    // A step or page shown anew asked for the keyboard's focus, and no field has taken it yet.
    bool focus_asked = false;

    // The configuration keys of the flagged fields, the page they were set for, and whether they
    // changed in this frame.
    std::vector<std::string> flagged;
    int flagged_page = -1;
    bool flags_changed = false;

    // Each multi-line box's text and its display order, kept while the text stays the same.
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> box_texts;

    // The clock-time field being typed into as text, until the owner leaves it.
    ImGuiID raw_time_field = 0;

    // The document of the innermost edited-document scope, null outside every scope.
    const config::AppConfig* edited_document = nullptr;
};

// Binds `state` to the current toolkit context while alive, the one bound before it after. Bound
// to another context than before, the state forgets the frames it marked.
class BoundKit {
public:
    explicit BoundKit(KitState& state);
    ~BoundKit();
    BoundKit(const BoundKit&) = delete;
    BoundKit& operator=(const BoundKit&) = delete;

private:
    ImGuiContext* context_;
    void* previous_;
};

}  // namespace korvane::app::kit
