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

// The frame time in seconds and the clamped speed multiplier that a self-scrolling area moves by.
struct ScrollPace {
    float dt = 0;
    float speed = 1;
};

// The three time lists of the schedule column, each scrolling on its own when its rows cannot be
// drawn at a legible size in its area.
struct ListScrolls {
    AutoScrollState zmanim;
    AutoScrollState tefillos;
    AutoScrollState classes;
};

}  // namespace korvane::ui
