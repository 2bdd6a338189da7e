#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/result.h"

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
// Dark fills of a button under the pointer and while pressed: light text stays readable on them.
inline constexpr std::uint32_t kDarkHovered = 0x5A4A3CFF;
inline constexpr std::uint32_t kDarkPressed = 0x6E5C4AFF;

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
    const char* name = nullptr;  // reported to the widget observer with the frame's rectangle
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

// The fields that the window outlines in the warning colour, by configuration key (see
// issue_field_keys); set at the start of each window's frame, with the page being shown.
void set_flagged_fields(std::vector<std::string> keys, int page);
// Outlines the last item drawn when the field `key` is flagged. An empty key is never flagged.
void outline_if_flagged(std::string_view key);
// True in the first frame in which a field whose key starts with one of `prefixes` is flagged on
// the page shown: a closed section holding it opens then, and the owner may close it again.
bool newly_flagged(std::initializer_list<std::string_view> prefixes);

// True when this frame had input that a widget may have acted on: a press or release, a key, typed
// text, an activation, or an item that changed its value.
bool frame_had_input();

// Around a one-line field with the toolkit identity `imgui_label` over `text`. The toolkit lays
// text out strictly left to right, which reads right-to-left text backwards: while the field is
// not being edited such text is drawn over it in reading order, and while it is, a reading-order
// preview line follows under the field.
class ReadingOrderField {
public:
    ReadingOrderField(const char* imgui_label, const std::string& text);
    // After the field's widget.
    void finish(const std::string& text);
    ~ReadingOrderField();
    ReadingOrderField(const ReadingOrderField&) = delete;
    ReadingOrderField& operator=(const ReadingOrderField&) = delete;

private:
    bool right_to_left_ = false;
    bool editing_ = false;
    bool hidden_ = false;
    ImVec4 text_colour_{};
};

// The text with every byte that is not UTF-8 shown as U+FFFD.
std::string readable(std::string_view text);
// A chosen file's path as it may be stored: only valid UTF-8 is, else the message naming the file.
Result<std::string> storable_path(std::string chosen);
// At most 2,000 characters of `text`, with "…" where it was cut: the toolkit cannot draw a much
// longer text in one label safely.
std::string label_cut(std::string_view text);

}  // namespace korvane::app::owner
