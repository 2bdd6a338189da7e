/*
 * Dresses the owner windows: a palette scope recolours the ImGui widgets drawn while it lives, and
 * free functions draw the masthead, headings and message boxes. The scope works through ImGui's
 * shared style stacks, so whatever is pushed inside it must be popped before it ends. The drawing
 * functions keep no state between frames. Each frame's content width is the outer width less side
 * padding and outline, with a floor for very narrow windows.
 */
#include "app/settings/owner_look.h"

#include <algorithm>
#include <cfloat>

#include "app/settings/kit.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

// The order of the pushes is free, but their number is not: a colour or variable added here needs
// the matching count raised in the destructor.
OwnerPaletteScope::OwnerPaletteScope() {
    using kit::colour;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(kit::kLight));
    // Hints and disabled text sit on the light widget fill.
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour(kit::kSubtitleGrey));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_Header, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(kit::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(kit::kWidgetFill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, colour(kit::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(kit::kWidgetFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(kit::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(kit::kWidgetOutline));
    ImGui::PushStyleColor(ImGuiCol_CheckMark, colour(kit::kDark));
    // A slider's dark value text is drawn over its grab.
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, colour(kit::kGold));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, colour(kit::kOutlineGrey));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, colour(kit::kWidgetFill));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
}

OwnerPaletteScope::~OwnerPaletteScope() {
    // Three variables and 17 colours, exactly what the constructor pushed; a wrong count would
    // leak the palette into later windows or pop someone else's style.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(17);
}

void owner_masthead() {
    using namespace kit;
    const float w = ImGui::GetContentRegionAvail().x;
    // The 30 is both side paddings of 14 plus the outer outline of 1 on each side. With w = 600 a
    // band's content is 570 wide, and 570 + 28 fills the outer frame's 598.
    const float row = std::max(w - 30, 100.0f);
    // No vertical spacing, so the light band and the dark strip touch; it is popped before the
    // closing gap.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    framed({.fill = kDark, .outline = kOutlineGrey, .min_content_width = std::max(w - 2, 120.0f)}, [&] {
        framed({.fill = kLight, .padding = {14, 7}, .min_content_width = row}, [&] {
            text("OWNER CENTER", {.size = 22, .strong = true, .colour = kDark});
            ImGui::SameLine();
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            ImGui::SameLine();
            text("KORVANE", {.size = 13, .colour = kDark});
        });
        framed({.fill = kDark, .padding = {14, 8}, .min_content_width = row}, [&] {
            WrapRow strip(row);
            const TextLook strong{.strong = true, .colour = kLight};
            for (std::string_view part : {"Schedule", "Content", "Display settings"}) {
                // The width is measured with the same look that draws the text, because the row
                // must decide on a line break before the item is placed.
                strip.next(text_size(part, strong).x);
                text(part, strong);
                row_separator(strip);
            }
            const TextLook note{.colour = kGold};
            constexpr std::string_view kNote = "Changes appear after Save & Apply";
            strip.next(text_size(kNote, note).x);
            text(kNote, note);
        });
    });
    ImGui::PopStyleVar();
    gap(5);
}

void owner_message_box(std::string_view message, float width) {
    using namespace kit;
    // Side paddings of 8 and outlines of 1 make 18, so a 300 wide box wraps its text at 282.
    const float inner = std::max(width - 18, 100.0f);
    framed({.fill = kDark, .outline = kErrorRed, .padding = {8, 6}, .min_content_width = inner},
           [&] { text(message, {.colour = kErrorRed, .wrap_width = inner}); });
}

// Has to use the same wrap width and text look as owner_message_box, or the line count differs; 12
// is the padding of 6 above and below.
float owner_message_box_height(std::string_view message, float width) {
    const float inner = std::max(width - 18, 100.0f);
    return kit::text_size(message, {.colour = kit::kErrorRed, .wrap_width = inner}).y + 12;
}

void owner_page_heading(std::string_view title, std::string_view subtitle) {
    using namespace kit;
    // Here 26 is twice the padding of 12 plus the two outlines.
    const float inner = std::max(ImGui::GetContentRegionAvail().x - 26, 100.0f);
    framed({.fill = kLight, .outline = kOutlineGrey, .padding = {12, 7}, .min_content_width = inner}, [&] {
        text(upper(title), {.size = 21, .strong = true, .colour = kDark});
        text(subtitle, {.size = 14, .colour = kSubtitleGrey, .wrap_width = inner});
    });
    gap(7);
}

}  // namespace korvane::app
