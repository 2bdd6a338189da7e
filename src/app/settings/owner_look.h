#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/presentation_sections.h"
#include "config/schedule_sections.h"

// The owner windows' masthead, page heading and message box, and the editors that several pages
// reuse; they are drawn with the widget kit. Everything draws into the current toolkit window.
namespace korvane::app {

// The owner palette, pushed at the start of a window's body and popped at its end.
class OwnerPaletteScope {
public:
    OwnerPaletteScope();
    ~OwnerPaletteScope();
    OwnerPaletteScope(const OwnerPaletteScope&) = delete;
    OwnerPaletteScope& operator=(const OwnerPaletteScope&) = delete;
};

void owner_masthead();
// A message (a failed save, a refused finish) in the warning colour on a dark box `width` wide.
void owner_message_box(std::string_view message, float width);
float owner_message_box_height(std::string_view message, float width);
void owner_page_heading(std::string_view title, std::string_view subtitle);
// The automatic tefillah rules, edited in place.
void edit_service_rules(std::vector<config::ServiceRule>& rules);
// One manual fallback text of the content section.
void manual_content_editor(std::string_view label, config::ContentConfig& content,
                           std::string config::ContentConfig::*member);

}  // namespace korvane::app
