#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <vector>

#include "config/schedule_sections.h"

// The owner windows' shared look and the editors that several pages reuse. Everything draws into
// the current toolkit window.
namespace korvane::app {

// The owner palette, pushed at the start of a window's body and popped at its end.
class OwnerPaletteScope {
public:
    OwnerPaletteScope();
    ~OwnerPaletteScope();
    OwnerPaletteScope(const OwnerPaletteScope&) = delete;
    OwnerPaletteScope& operator=(const OwnerPaletteScope&) = delete;
};

// Input widgets of the simple pages draw their text dark inside one of these.
class DarkTextScope {
public:
    DarkTextScope();
    ~DarkTextScope();
    DarkTextScope(const DarkTextScope&) = delete;
    DarkTextScope& operator=(const DarkTextScope&) = delete;
};

void owner_masthead();
// A message (a failed save, a refused finish) in the warning colour on a dark box `width` wide.
void owner_message_box(std::string_view message, float width);
float owner_message_box_height(std::string_view message, float width);
void owner_page_heading(std::string_view title, std::string_view subtitle);
// A collapsible section on the window's own fill, its title dark on the gold header. It opens by
// itself when a field under one of `flagged_prefixes` (configuration keys) becomes flagged.
bool owner_collapsing_header(const char* title, bool open_at_start,
                             std::initializer_list<std::string_view> flagged_prefixes = {});

// A titled owner section card; `body` draws the section's rows inside it.
void owner_section_frame(std::string_view title, const std::function<void()>& body);

// A stored 24-hour "HH:MM" text shown as hour, minute and AM/PM; `id` keeps fields apart.
void edit_clock_time(std::string_view id, std::string& time_text, std::string_view key = {});
// The automatic tefillah rules, edited in place.
void edit_service_rules(std::vector<config::ServiceRule>& rules);
// One manual fallback text of the content section.
void manual_content_editor(std::string_view label, std::string& text);

}  // namespace korvane::app
