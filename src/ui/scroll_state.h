#pragma once

namespace korvane::ui {

// Where a self-scrolling text area stands: its offset, the pause left before it moves, and
// whether it has reached the end.
struct AutoScrollState {
    float offset = 0.0f;
    float pause = 4.0f;  // a new area first waits at the top
    bool at_end = false;
    bool operator==(const AutoScrollState&) const = default;
};

}  // namespace korvane::ui
