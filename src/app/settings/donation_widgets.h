#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The widgets that the Donations page and the Branding section are built of. Texts that come
// from the owner or from files are always drawn unformatted and never used as widget labels.
namespace korvane::app::widgets {

// One widget as drawn: its name (the visible text of a label, button, checkbox or list entry, the
// identity of a field or drop-down) and its rectangle on screen.
struct WidgetSeen {
    std::string name;
    ImVec2 min;
    ImVec2 max;
};
// A test seam: while set, told of every widget drawn through this header.
using WidgetObserver = std::function<void(const WidgetSeen&)>;
void set_widget_observer(WidgetObserver observer);
// Tells the observer of the last item drawn, under `name`.
void report_seen(std::string_view name);

inline constexpr ImU32 kGreen = IM_COL32(0x86, 0xD6, 0x96, 0xFF);
inline constexpr ImU32 kRed = IM_COL32(0xD4, 0x58, 0x4C, 0xFF);
inline constexpr ImU32 kGold = IM_COL32(0xD2, 0xA3, 0x3A, 0xFF);
inline constexpr ImU32 kYellow = IM_COL32(0xFF, 0xFF, 0x00, 0xFF);

void label(std::string_view text, std::optional<ImU32> colour = std::nullopt);
void wrapped_label(std::string_view text);
// A label in front of a widget on the same row, lined up with the widget's text.
void row_label(std::string_view text);
void strong_label(std::string_view text);
void small_label(std::string_view text);

// `text` is a fixed text of the program.
bool checkbox(const char* text, bool& value);
bool button(const char* text);
// A one-line field; `id` is its hidden identity, `width` 0 for the toolkit's default.
// `key`, when given, is the configuration key the field edits: it is outlined while flagged.
bool text_field(const char* id, std::string& value, float width = 0, const char* hint = nullptr,
                std::string_view key = {});
// Drag-or-type numbers over an inclusive range; a value outside, also a stored one, is pulled to
// the nearest bound as soon as the field is drawn.
bool drag_u64(const char* id, std::uint64_t& value, float speed, std::uint64_t lo, std::uint64_t hi, const char* format,
              std::string_view key = {});
bool drag_float(const char* id, float& value, float speed, float lo, float hi, const char* format);

// A drop-down whose closed face shows `face`; gives the index of the entry chosen this frame.
// Entries are drawn unformatted, so file names may hold any characters.
std::optional<std::size_t> choice(const char* id, std::string_view face, const std::vector<std::string>& entries,
                                  std::optional<std::size_t> selected);

// A collapsible section with a fixed title; true while open. Pair with `end_section` when open.
bool begin_section(const char* title, bool open_at_first);
void end_section();

// A group framed by the style's outline with `margin` points inside, no fill.
class FramedGroup {
public:
    explicit FramedGroup(float margin);
    ~FramedGroup();
    FramedGroup(const FramedGroup&) = delete;
    FramedGroup& operator=(const FramedGroup&) = delete;

private:
    float margin_;
    ImVec2 start_;
};

// What the list pickers show of a path: its file name, bytes that are not UTF-8 shown as U+FFFD.
std::string file_name_label(const std::string& path);

}  // namespace korvane::app::widgets
