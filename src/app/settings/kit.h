#pragma once

// The widget kit that every owner settings page is built of: one helper per widget kind. Pages
// keep only their layout and wording. Texts from the owner or from files are always drawn
// unformatted and never used as widget identities; identities are fixed texts of the program.
// Every field names the configuration key it edits: it is outlined while that key is flagged,
// and the widget observer is told of it.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"

namespace korvane::app {
struct PathRefusal;
}

namespace korvane::app::kit {

// --- Palette: straight-alpha #RRGGBBAA numbers ---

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
// Status colours of the Donations page and the Branding section.
inline constexpr std::uint32_t kGreen = 0x86D696FF;
inline constexpr std::uint32_t kRed = 0xD4584CFF;
inline constexpr std::uint32_t kYellow = 0xFFFF00FF;

ImVec4 colour(std::uint32_t rgba);

// Input widgets draw their text dark inside one of these.
class DarkTextScope {
public:
    DarkTextScope();
    ~DarkTextScope();
    DarkTextScope(const DarkTextScope&) = delete;
    DarkTextScope& operator=(const DarkTextScope&) = delete;
};

// --- Test seam ---

// What the owner does with a widget: nothing (a label, a frame), press it, open or close it (a
// section), type into it (a text field), type or drag a number into it, tick it, open it (a
// drop-down) or pick it (an entry of the open drop-down, reported with the drop-down's key).
enum class WidgetKind : std::uint8_t { other, button, section, text, number, check, choice, entry };
// One widget as drawn: its name (the visible text of a label, button, checkbox or list entry, the
// identity of a field or drop-down), its rectangle, its kind, and for a field the configuration
// key it edits, and its toolkit identity (which keyboard navigation names).
struct WidgetSeen {
    std::string name;
    ImVec2 min;
    ImVec2 max;
    WidgetKind kind = WidgetKind::other;
    std::string key;
    ImGuiID id = 0;
};
// While set, told of every widget drawn through the kit.
using WidgetObserver = std::function<void(const WidgetSeen&)>;
void set_widget_observer(WidgetObserver observer);
// Tells the observer of the last item drawn, under `name`.
void report_seen(std::string_view name, WidgetKind kind = WidgetKind::other, std::string_view key = {});

// --- Keyboard focus ---

// A step or page shown anew asks for the keyboard's focus: the first button or field the kit
// draws after this takes it, until `end_focus_ask`, which is true when none did.
void ask_focus();
bool end_focus_ask();
// Gives the keyboard's focus to the last item drawn.
void focus_last_item();

// --- Texts ---

// The text with every byte that is not UTF-8 shown as U+FFFD.
std::string readable(std::string_view text);
// A chosen file's path as it may be stored: only valid UTF-8 is, else the message naming the file.
Result<std::string> storable_path(std::string chosen);
// At most 2,000 characters of `text`, with "…" where it was cut: the toolkit cannot draw a much
// longer text in one label safely.
std::string label_cut(std::string_view text);
// What the toolkit is given to draw of a text in reading order, with `font` at `size` (the current
// font when null). The toolkit lays every row out strictly left to right, so a text holding Hebrew
// is first wrapped at `wrap_width` (> 0), in reading order as the toolkit would wrap it, and then
// each row is put in display order with its paragraph's levels; the rows come back joined by line
// feeds, to be drawn without wrapping. A text without Hebrew comes back as it is. Every text the
// kit draws goes through it.
std::string display_text(std::string_view text, float wrap_width = 0, ImFont* font = nullptr, float size = 0);
// The ASCII letters of a fixed title in upper case.
std::string upper(std::string_view title);
// What the list pickers show of a path: its file name, bytes that are not UTF-8 shown as U+FFFD.
std::string file_name_label(const std::string& path);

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

// A toolkit label, in the current text colour unless given one. It wraps where the toolkit's
// text wrap position says.
void label(std::string_view text, std::optional<std::uint32_t> rgba = std::nullopt);
// A label in front of a widget on the same row, lined up with the widget's text.
void row_label(std::string_view text);
void wrapped_label(std::string_view text);
// Strong text, in the current text colour unless given one.
void strong_label(std::string_view text, std::optional<std::uint32_t> rgba = std::nullopt);
// Wrapped text in the proportional font two points smaller.
void small_label(std::string_view text);
// Wrapped text with the window's text scaled down, for the notes under a group of fields.
void small_print(std::string_view text);

// The tooltip of the last item drawn.
void tooltip(std::string_view text);

// --- Layout ---

// Empty vertical space of about `points` between the items around it.
void gap(float points);
// An empty item `points` high; the usual spacing comes on top of it.
void spacer(float points);
// Continues the current row with an item `width` wide when it still fits, else starts a new one.
void same_line_if_fits(float width);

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

// --- Frames ---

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

// A titled section card: the title on a light band, `body` on the dark card under it.
void section_card(std::string_view title, const std::function<void()>& body);

// A group framed by the style's outline with `margin` points inside, no fill. `fill_width` makes
// the frame as wide as the space left and gives the items inside its inner width.
class FramedGroup {
public:
    explicit FramedGroup(float margin, bool fill_width = false);
    ~FramedGroup();
    FramedGroup(const FramedGroup&) = delete;
    FramedGroup& operator=(const FramedGroup&) = delete;

private:
    float margin_;
    bool fill_width_;
    float width_;
    ImVec2 start_;
};

// A collapsible section with a fixed title; true while open. `open_at_start` holds for its first
// frame only. It opens by itself when a field under one of `flagged_prefixes` (configuration
// keys) becomes flagged.
// On the window's own fill: the title dark on the gold header.
bool header_section(const char* title, bool open_at_start,
                    std::initializer_list<std::string_view> flagged_prefixes = {});
// On a dark card: a tree node whose light title keeps a dark fill. Pair with `end_tree_section`.
// It opens, as a header section does, when a field under one of `flagged_prefixes` is newly flagged.
bool tree_section(const char* title, bool open_at_start, std::initializer_list<std::string_view> flagged_prefixes = {});
void end_tree_section();

// --- Buttons ---

float button_width(std::string_view text);
// The toolkit's button in the current colours. `text` is a fixed text (it is the identity).
// A disabled button draws faded and never clicks.
bool button(std::string_view text, bool enabled = true, ImVec2 size = {0, 0});
// The same with dark text, on the simple pages' light fills.
bool dark_button(std::string_view text, bool enabled = true, ImVec2 size = {0, 0});
// A button without frame padding, for the remove mark beside a list row; dark text.
bool small_button(std::string_view text);
// A button with its own label colour, fill and outline (0: none), as on the guided setup's bar.
struct ButtonColours {
    std::uint32_t label = kLight;
    std::uint32_t fill = 0x3D3229FF;
    std::uint32_t outline = 0;
    ImVec2 min_size{0, 0};
    bool strong = false;
};
bool coloured_button(std::string_view text, const ButtonColours& look, bool enabled = true);

// A drawn button whose label may span lines and take any text look; `id` keeps equal labels apart.
struct ButtonLook {
    TextLook label;
    std::uint32_t fill = 0x3D3229FF;
    std::uint32_t outline = 0;  // 0: none
    float outline_width = 1;
    ImVec2 min_size{0, 0};
    bool left_aligned = false;
};
ImVec2 button_size(std::string_view label, const ButtonLook& look);
bool drawn_button(std::string_view id, std::string_view label, const ButtonLook& look, bool enabled = true);
// The Home page's task buttons: the title, a line break, the subtitle, four blanks and ">".
bool action_card(std::string_view title, std::string_view subtitle);

// The last item's tooltip while it is under the pointer: dark text on the light popup fill.
void hover_tip(std::string_view text);

// --- Fields ---

// Where a field sits and what it edits. `key`, when given, is the configuration key.
struct FieldLook {
    float width = 0;  // 0: the toolkit's default
    std::string_view hint;
    std::string_view key;
    bool dark = false;  // dark text, on the simple pages' light fills
    bool read_only = false;
};

// A one-line text field with the hidden identity `id`.
bool text_field(std::string_view id, std::string& text, const FieldLook& look = {});
// A multi-line text field `size` large.
bool text_box(std::string_view id, std::string& text, ImVec2 size, const FieldLook& look = {});
// The height of a multi-line field of `lines` rows.
float text_box_height(int lines);
// A label and, on the same row, its text field; the label is the field's identity.
bool text_row(std::string_view label_text, std::string& text, std::string_view key);
// A label above a multi-line field of `lines` rows; the label is the field's identity.
bool text_box_row(std::string_view label_text, std::string& text, int lines, std::string_view key);

// The inclusive range and drag speed of a number field. An integer field drags at 0.25 per
// point; a floating-point one at 1.0 per point.
template <class T>
struct Range {
    std::optional<T> min;
    std::optional<T> max;
    float speed = std::is_integral_v<T> ? 0.25f : 1.0f;
};
template <class T>
Range<T> whole_range(float speed = 0.25f) {
    return {std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), speed};
}
// A stored value pulled into the range. A NaN lands on the lower bound; without one it stays.
template <class T>
T clamped(T value, const Range<T>& range) {
    if (range.min && !(value >= *range.min)) return *range.min;
    if (range.max && value > *range.max) return *range.max;
    return value;
}
// A drag-or-type number. A stored value outside the range is pulled into it as soon as the field
// is drawn, and a typed one as it is typed. `format` null: the toolkit's own for integers, and as
// many decimals as one step of the pointer moves for floating point. True when the value changed.
template <class T>
bool number(std::string_view id, T& value, const Range<T>& range, const char* format = nullptr,
            const FieldLook& look = {});
// A label and, on the same row, its number field; the label is the field's identity.
template <class T>
bool number_row(std::string_view label_text, T& value, const Range<T>& range, std::string_view key, float width = 0);

// A slider over [min, max]: shown within it, stored only when moved. True when the value changed.
bool slider(std::string_view id, float& value, float min, float max, const char* format, const FieldLook& look = {});
// `text` is a fixed text: it is the box's label and identity.
bool check(std::string_view text, bool& value, std::string_view key = {});

// One entry of a drop-down: the value and its text in the list.
template <class E>
struct Choice {
    E value;
    std::string_view label;
};
// The closed face of a drop-down: `prefix` and the list text of the current value.
template <class E>
std::string choice_face(std::string_view prefix, std::span<const Choice<E>> entries, E value) {
    for (const auto& entry : entries)
        if (entry.value == value) return std::string(prefix) + std::string(entry.label);
    return std::string(prefix);
}
struct ChoiceLook {
    float width = 0;
    std::string_view key;
    bool dark = false;
    bool tall_list = false;  // every entry at once, without scrolling
    // Entries are fixed texts and their own identities; else each is drawn unformatted under an
    // index, so file names may hold any characters.
    bool fixed_entries = true;
};
// The untyped drop-down: `face` on it closed, `current` shown selected; gives the picked index.
std::optional<std::size_t> choose_index(std::string_view id, std::string_view face,
                                        std::span<const std::string> entries, std::optional<std::size_t> current,
                                        const ChoiceLook& look = {});
// A drop-down over values; picking one stores it. True when an entry was picked.
template <class E>
bool choice(std::string_view id, E& value, std::span<const Choice<E>> entries, const ChoiceLook& look = {},
            std::string_view face_prefix = {}) {
    std::vector<std::string> labels;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        labels.emplace_back(entries[i].label);
        if (entries[i].value == value) current = i;
    }
    const auto picked = choose_index(id, choice_face(face_prefix, entries, value), labels, current, look);
    if (!picked) return false;
    value = entries[*picked].value;
    return true;
}

// Asks the owner for a file; nothing when cancelled.
using FilePicker = std::function<std::optional<std::string>()>;
struct PathLook {
    std::string_view browse;  // the text of the button that asks `pick`
    FieldLook field;
    bool wrap = false;  // the buttons follow on the row while they fit, else on the next one
};
// An image path field with its Browse and Clear buttons. A chosen path is stored only when it is
// valid UTF-8, else `refusal` names the row `row`; an empty path is never stored.
void image_path(std::string_view id, std::optional<std::string>& path, std::string_view row, const FilePicker& pick,
                std::optional<PathRefusal>& refusal, const PathLook& look);

// A stored 24-hour "HH:MM" text shown as hour, minute and AM/PM; `id` keeps fields apart.
void clock_time(std::string_view id, std::string& time_text, std::string_view key = {});

// --- Flagged fields ---

// The fields that the window outlines in the warning colour, by configuration key (the keys
// validation gives with its problems); set at the start of each window's frame, with the page
// being shown.
void set_flagged_fields(std::vector<std::string> keys, int page);
// Outlines the last item drawn when the field `key` is flagged. An empty key is never flagged.
void outline_if_flagged(std::string_view key);
// True in the first frame in which a field whose key starts with one of `prefixes` is flagged on
// the page shown: a closed section holding it opens then, and the owner may close it again.
bool newly_flagged(std::initializer_list<std::string_view> prefixes);

// What this frame's widgets did that may have changed the working copy: a value edited (typed,
// ticked, dragged, picked, or pulled into its field's range as drawn), or a button pressed.
// Pointer moves, clicks on nothing and keys that no field takes are neither.
struct FrameEdits {
    bool value_edited = false;
    bool button_pressed = false;
};
FrameEdits frame_edits();
// A page that changes the working copy as it is drawn, not through a widget, says so here.
void mark_edit();

// Around a one-line field with the toolkit identity `imgui_label` over `text`. The toolkit lays
// text out strictly left to right, which reads right-to-left text backwards: while the field is
// not being edited such text is drawn over it in reading order, and while it is, a reading-order
// preview line follows under the field. The preview's row is kept under every field that holds
// such text, so nothing below moves when the field is tapped; items on the field's own row stay
// on it.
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

}  // namespace korvane::app::kit
