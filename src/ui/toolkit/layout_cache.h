#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "ui/toolkit/text.h"

namespace korvane::ui {

// Laid-out texts by text, font, size, order and wrap width. An entry lives while it is used in
// every frame; one that was not used in the previous frame is dropped.
struct LayoutCache {
    struct Entry {
        std::shared_ptr<const TextLayout> layout;
        std::int64_t last_frame = 0;
        std::int64_t noted_frame = 0;  // when its characters were last asked to stay baked
    };
    std::unordered_map<std::string, Entry> entries;
    // Texts in display order by their logical text, kept by the same rule.
    struct Visual {
        std::string shown;
        std::int64_t last_frame = 0;
    };
    std::unordered_map<std::string, Visual> visuals;
    std::string key;  // lookup buffer, reused so that a hit allocates nothing
    std::int64_t frame = -1;
    std::uint64_t font_generation = 0;
    LayoutStats stats;

    void begin_use(std::int64_t current_frame, std::uint64_t generation);
};

}  // namespace korvane::ui
