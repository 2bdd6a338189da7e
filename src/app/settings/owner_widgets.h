#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

// Drawing pieces of the owner windows' look, shared by the Owner Center, its pages and the guided
// setup. Colours are straight-alpha #RRGGBBAA numbers. Texts are drawn without formatting, so
// configured text is never read as a format string or a widget label.
namespace korvane::app::owner {

inline constexpr std::uint32_t kGold = 0xD2A33AFF;
inline constexpr std::uint32_t kDark = 0x1F150FFF;
inline constexpr std::uint32_t kLight = 0xECEBE0FF;
inline constexpr std::uint32_t kOutlineGrey = 0x9D9C92FF;
inline constexpr std::uint32_t kErrorRed = 0xFF8080FF;
inline constexpr std::uint32_t kWidgetFill = 0xD6D5C9FF;
inline constexpr std::uint32_t kWidgetOutline = 0x3D3229FF;
inline constexpr std::uint32_t kHoverFill = 0xDAC496FF;
inline constexpr std::uint32_t kSubtitleGrey = 0x4C463EFF;

ImVec4 colour(std::uint32_t rgba);

// Text of the given size (points; 0 keeps the current one), strong in the bold family.
struct TextLook {
    float size = 0;
    bool strong = false;
    std::uint32_t colour = kLight;
    float wrap_width = 0;  // 0: one row per line
};
ImVec2 text_size(std::string_view text, const TextLook& look);
// One item: the text as it is, line feeds included, never wrapped.
void text(std::string_view text, const TextLook& look);

// A filled, outlined frame around whatever `body` draws; the frame grows with its content.
struct FrameLook {
    std::uint32_t fill = kDark;
    std::uint32_t outline = 0;  // 0: none
    float outline_width = 1;
    ImVec2 padding{0, 0};  // inner margin, left and right / top and bottom
    float min_content_width = 0;
};
void framed(const FrameLook& look, const std::function<void()>& body);

// Puts the next item of `width` on the current line while it fits before the row's right edge,
// else on a new line; the first item starts the row.
class WrapRow {
public:
    explicit WrapRow(float width);
    void next(float item_width);

private:
    float left_;
    float right_;
    bool first_ = true;
};
void row_separator(WrapRow& row);

// Empty vertical space of about `points` between the items around it.
void gap(float points);
// The ASCII letters of a fixed title in upper case.
std::string upper(std::string_view title);

struct ButtonLook {
    TextLook label;
    std::uint32_t fill = 0x3D3229FF;
    std::uint32_t outline = 0;  // 0: none
    float outline_width = 1;
    ImVec2 min_size{0, 0};
    bool left_aligned = false;
};
ImVec2 button_size(std::string_view label, const ButtonLook& look);
// A drawn button; `id` keeps equal labels apart. A disabled button draws faded and never clicks.
bool button(std::string_view id, std::string_view label, const ButtonLook& look, bool enabled = true);

// The Home page's task buttons: the title, a line break, the subtitle, four blanks and ">".
bool owner_action_card(std::string_view title, std::string_view subtitle);

}  // namespace korvane::app::owner
