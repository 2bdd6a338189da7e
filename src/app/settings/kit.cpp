#include "app/settings/kit.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "app/settings/drag_types.h"
#include "app/settings/page_edits.h"
#include "app/settings/stand_ins.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app::kit {

namespace {

WidgetObserver& observer() {
    static WidgetObserver instance;
    return instance;
}

// ImGui wants a NUL-terminated identity; identities here are short fixed texts.
std::string hidden_id(std::string_view id) {
    return "##" + std::string(id);
}

void unformatted(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

ImFont* bold_font() {
    return ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::bold, ImGui::GetFontSize()});
}

// Scales the current window's text for the small print, and back.
class FontScale {
public:
    explicit FontScale(float factor) : window_(ImGui::GetCurrentWindow()), old_(window_->FontWindowScale) {
        ImGui::SetWindowFontScale(old_ * factor);
    }
    ~FontScale() { ImGui::SetWindowFontScale(old_); }
    FontScale(const FontScale&) = delete;
    FontScale& operator=(const FontScale&) = delete;

private:
    ImGuiWindow* window_;
    float old_;
};

// Dark text for the widgets of the simple pages' light fills, else the colours as they are.
class MaybeDark {
public:
    explicit MaybeDark(bool dark) : dark_(dark) {
        if (dark_) ImGui::PushStyleColor(ImGuiCol_Text, colour(kDark));
    }
    ~MaybeDark() {
        if (dark_) ImGui::PopStyleColor();
    }
    MaybeDark(const MaybeDark&) = delete;
    MaybeDark& operator=(const MaybeDark&) = delete;

private:
    bool dark_;
};

// The toolkit edits 16-bit characters and turns every character beyond U+FFFF into U+FFFD. A
// field is handed a stand-in from the top of the Private Use Area for each such character and
// the edited text is turned back. Stand-ins are given out for the life of the program, so a
// field being edited keeps its meaning however its text changes; a character of the area that
// is itself taken as a stand-in gets one of its own, so it survives too.
class StandIns {
public:
    std::string to_field(std::string_view text) {
        if (!needs_work(text)) return std::string(text);
        // A large text (the backup box) is drawn every frame: its last form is kept.
        const bool large = text.size() > kLargeText;
        if (large && text == large_text_) return large_shown_;
        // Giving out stand-ins may take in characters already read, so until nothing new comes.
        for (std::size_t before = SIZE_MAX; before != originals_.size();) {
            before = originals_.size();
            for (std::size_t pos = 0; pos < text.size();) {
                const char32_t c = decode_utf8(text, pos);
                if (needs_stand_in(c) && !stand_in_of(c)) give(c);
            }
        }
        std::string out;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            const char32_t c = decode_utf8(text, pos);
            if (const auto stand_in = needs_stand_in(c) ? stand_in_of(c) : std::nullopt)
                append_utf8(out, *stand_in);
            else
                out.append(text.substr(start, pos - start));  // bytes that are not UTF-8 stay as they are
        }
        if (large) {
            large_text_ = text;
            large_shown_ = out;
        }
        return out;
    }

    std::string from_field(std::string_view text) const {
        if (originals_.empty()) return std::string(text);
        std::string out;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            const char32_t c = decode_utf8(text, pos);
            if (is_stand_in(c))
                append_utf8(out, originals_[kTop - c]);
            else
                out.append(text.substr(start, pos - start));
        }
        return out;
    }

private:
    static constexpr char32_t kTop = 0xF8FF;
    static constexpr std::size_t kMost = 0xF8FF - 0xE000 + 1;
    static constexpr std::size_t kLargeText = 64 * 1024;

    bool is_stand_in(char32_t c) const { return c <= kTop && kTop - c < originals_.size(); }
    bool needs_stand_in(char32_t c) const { return c > 0xFFFF || is_stand_in(c); }
    std::optional<char32_t> stand_in_of(char32_t c) const {
        const auto it = std::ranges::find(originals_, c);
        if (it == originals_.end()) return std::nullopt;
        return kTop - static_cast<char32_t>(it - originals_.begin());
    }
    void give(char32_t c) {
        if (originals_.size() < kMost) originals_.push_back(c);
    }
    // Four-byte sequences, or the area's stand-ins (EF A0..A3 ..) while any are given out.
    bool needs_work(std::string_view text) const {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if ((byte & 0xF8) == 0xF0) return true;
            if (byte == 0xEF && !originals_.empty() && i + 1 < text.size() &&
                (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0)
                return true;
        }
        return false;
    }

    std::vector<char32_t> originals_;  // the stand-in of originals_[k] is U+F8FF - k
    std::string large_text_;
    std::string large_shown_;
};

StandIns& stand_ins() {
    static StandIns table;
    return table;
}

}  // namespace

namespace {

// Typed text that the field being edited takes in at its cursor (the keyboard queue of the
// toolkit turns characters beyond U+FFFF into U+FFFD and drops the stand-ins).
struct Typed {
    std::string shown;
    int frame = -1;
};
Typed& typed() {
    static Typed t;
    return t;
}

}  // namespace

bool needs_typing_into_field(std::string_view utf8) {
    return std::ranges::any_of(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; });
}

void type_into_field(std::string_view utf8) {
    Typed& t = typed();
    if (t.frame != ImGui::GetFrameCount()) t.shown.clear();
    t.shown += stand_ins().to_field(utf8);
    t.frame = ImGui::GetFrameCount();
}

namespace {

// Each stand-in in the field draws as a reference mark, so that a field shows it holds such a
// character (the replacement mark would read as a broken one).
constexpr ImWchar kStandInMark = 0x203B;

void mark_stand_ins(std::string_view shown) {
    ImFont* font = ImGui::GetFont();
    if (font == nullptr || font->IndexLookup.Size == 0) return;
    for (std::size_t pos = 0; pos < shown.size();) {
        const char32_t c = decode_utf8(shown, pos);
        if (c < 0xE000 || c > 0xF8FF || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
        if (font->FindGlyphNoFallback(kStandInMark) == nullptr) return;
        font->AddRemapChar(static_cast<ImWchar>(c), kStandInMark, true);
    }
}

// What the owner pastes reaches the field with its characters beyond U+FFFF as stand-ins.
const char* (*own_clipboard)(void*) = nullptr;
const char* clipboard_with_stand_ins(void* user_data) {
    static std::string held;
    const char* text = own_clipboard != nullptr ? own_clipboard(user_data) : nullptr;
    held = stand_ins().to_field(text != nullptr ? text : "");
    return held.c_str();
}

// Takes in the text typed in this frame or the one before, at the cursor of the field being
// edited, in place of its selection.
int take_typed(ImGuiInputTextCallbackData* data) {
    Typed& t = typed();
    if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways || t.shown.empty()) return 0;
    if ((data->Flags & ImGuiInputTextFlags_ReadOnly) != 0 || t.frame < ImGui::GetFrameCount() - 1) {
        t.shown.clear();
        return 0;
    }
    if (data->HasSelection()) {
        const int from = std::min(data->SelectionStart, data->SelectionEnd);
        data->DeleteChars(from, std::abs(data->SelectionEnd - data->SelectionStart));
        data->CursorPos = from;
    }
    data->InsertChars(data->CursorPos, t.shown.data(), t.shown.data() + t.shown.size());
    t.shown.clear();
    return 0;
}

// One toolkit text widget over `text` through stand-ins; true when the owner changed it.
template <class Widget>
bool edit_through_stand_ins(std::string& text, const Widget& widget) {
    std::string shown = stand_ins().to_field(text);
    mark_stand_ins(shown);
    ImGuiIO& io = ImGui::GetIO();
    own_clipboard = io.GetClipboardTextFn;
    io.GetClipboardTextFn = clipboard_with_stand_ins;
    const bool changed = widget(shown);
    io.GetClipboardTextFn = own_clipboard;
    if (!changed) return false;
    text = stand_ins().from_field(shown);
    return true;
}

// The frame in which something happened, by context and frame count.
// A context made after another one ends may take its address, and counts its frames from the
// start again: a mark is forgotten when its context ends.
void forget_marks_of(ImGuiContext* context, ImGuiContextHook*);
struct FrameMark {
    const ImGuiContext* context = nullptr;
    int frame = -1;
    void set() {
        ImGuiContext* current = ImGui::GetCurrentContext();
        if (context != current) {
            ImGuiContextHook hook{};
            hook.Type = ImGuiContextHookType_Shutdown;
            hook.Callback = forget_marks_of;
            ImGui::AddContextHook(current, &hook);
        }
        context = current;
        frame = ImGui::GetFrameCount();
    }
    bool now() const { return context == ImGui::GetCurrentContext() && frame == ImGui::GetFrameCount(); }
};
FrameMark& value_edit_mark() {
    static FrameMark mark;
    return mark;
}
FrameMark& press_mark() {
    static FrameMark mark;
    return mark;
}
void forget_marks_of(ImGuiContext* context, ImGuiContextHook*) {
    for (FrameMark* mark : {&value_edit_mark(), &press_mark()})
        if (mark->context == context) *mark = {};
}
bool noted_edit(bool changed) {
    if (changed) value_edit_mark().set();
    return changed;
}
bool noted_press(bool clicked) {
    if (clicked) press_mark().set();
    return clicked;
}

template <class T>
bool same_value(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(a) && std::isnan(b)) return true;
    return a == b;
}

}  // namespace

namespace {
// The keyboard's focus asked for by a step or page shown anew, until a field takes it.
bool& focus_asked() {
    static bool asked = false;
    return asked;
}

bool takes_focus(WidgetKind kind) {
    return kind == WidgetKind::button || kind == WidgetKind::text || kind == WidgetKind::number ||
           kind == WidgetKind::check || kind == WidgetKind::choice;
}
}  // namespace

void ask_focus() {
    focus_asked() = true;
}

bool end_focus_ask() {
    return std::exchange(focus_asked(), false);
}

void focus_last_item() {
    const ImGuiID id = ImGui::GetItemID();
    if (id == 0) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool shown = !g.NavDisableHighlight;
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    ui::compat::drop_first_focus();
    // The frame shows where the owner was already looking by keyboard; a pointer's click keeps
    // it hidden until the next key, as the toolkit does.
    g.NavDisableHighlight = !shown;
}

void set_widget_observer(WidgetObserver o) {
    observer() = std::move(o);
}

void report_seen(std::string_view name, WidgetKind kind, std::string_view key) {
    if (observer())
        observer()(WidgetSeen{std::string(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kind,
                              std::string(key), ImGui::GetItemID()});
    // Every widget of the kit reports itself: the first one that takes input takes an asked focus.
    if (focus_asked() && takes_focus(kind) && ImGui::GetItemID() != 0 &&
        (ImGui::GetCurrentContext()->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0) {
        focus_asked() = false;
        focus_last_item();
    }
}

DarkTextScope::DarkTextScope() {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(kDark));
}

DarkTextScope::~DarkTextScope() {
    ImGui::PopStyleColor();
}

namespace {

ImFont* font_for(const TextLook& look) {
    const float size = look.size > 0 ? look.size : ImGui::GetFontSize();
    ImFont* font =
        ui::toolkit().fonts.font(ui::FontRef{look.strong ? ui::FontFamily::bold : ui::FontFamily::proportional, size});
    return font != nullptr ? font : ImGui::GetFont();
}

float size_of(const TextLook& look) {
    return look.size > 0 ? look.size : ImGui::GetFontSize();
}

// A text as the kit hands it to the toolkit: in display order, with the width the toolkit is to
// wrap it at (a text holding Hebrew is wrapped already).
struct Shown {
    std::string text;
    float wrap = 0;
};

Shown shown_text(std::string_view whole, const TextLook& look) {
    std::string cut = label_cut(whole);
    if (!text::has_hebrew(cut)) return {std::move(cut), look.wrap_width};
    return {display_text(cut, look.wrap_width, font_for(look), size_of(look)), 0};
}

ImVec2 shown_size(const Shown& shown, const TextLook& look) {
    return font_for(look)->CalcTextSizeA(size_of(look), FLT_MAX, shown.wrap > 0 ? shown.wrap : 0.0f, shown.text.data(),
                                         shown.text.data() + shown.text.size());
}

void draw_shown_at(ImVec2 pos, const Shown& shown, const TextLook& look) {
    ImGui::GetWindowDrawList()->AddText(font_for(look), size_of(look), pos, ImGui::GetColorU32(colour(look.colour)),
                                        shown.text.data(), shown.text.data() + shown.text.size(), shown.wrap);
}

// A widget label that is also its identity: Hebrew is shown in display order under the identity
// of the text as given.
std::string widget_label(std::string_view text) {
    const std::size_t hidden = text.find("##");
    const std::string_view visible = text.substr(0, hidden);
    if (!text::has_hebrew(visible)) return std::string(text);
    const std::string_view rest = hidden == std::string_view::npos ? std::string_view{} : text.substr(hidden);
    return display_text(visible) + (rest.starts_with("###") ? std::string(rest) : "###" + std::string(text));
}

// Tells the observer of a rectangle that is no toolkit item.
void report_drawn(std::string_view name, ImVec2 min, ImVec2 max) {
    if (observer()) observer()(WidgetSeen{std::string(name), min, max});
}

}  // namespace

namespace {
std::vector<std::string>& flagged_fields() {
    static std::vector<std::string> keys;
    return keys;
}
bool& flags_changed() {
    static bool changed = false;
    return changed;
}
}  // namespace

void set_flagged_fields(std::vector<std::string> keys, int page) {
    static int last_page = -1;
    flags_changed() = keys != flagged_fields() || page != last_page;
    flagged_fields() = std::move(keys);
    last_page = page;
}

bool newly_flagged(std::initializer_list<std::string_view> prefixes) {
    if (!flags_changed()) return false;
    for (const std::string& key : flagged_fields())
        for (std::string_view prefix : prefixes)
            if (key.starts_with(prefix)) return true;
    return false;
}

void outline_if_flagged(std::string_view key) {
    if (key.empty() || std::ranges::find(flagged_fields(), key) == flagged_fields().end()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        ImGui::GetColorU32(colour(kErrorRed)), 0, 0, 2);
    report_seen("flagged: " + std::string(key));
}

ReadingOrderField::ReadingOrderField(const char* imgui_label, const std::string& text)
    : right_to_left_(text::has_hebrew(text)) {
    if (!right_to_left_) return;
    editing_ = ImGui::GetActiveID() == ImGui::GetID(imgui_label);
    if (editing_) return;
    text_colour_ = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    hidden_ = true;
}

void ReadingOrderField::finish(const std::string& text) {
    if (hidden_) {
        ImGui::PopStyleColor();
        hidden_ = false;
    }
    if (!right_to_left_) return;
    const std::string shown = display_text(label_cut(text));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The preview's row is kept whether it shows or not. It is no item: the field stays the last
    // one, and whatever follows on the field's row stays there, the row being that much taller.
    const ImVec2 preview_padding{4, 2};
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float preview_height = ImGui::GetTextLineHeight() + 2 * preview_padding.y;
    ui::compat::lengthen_last_line(preview_height + spacing);
    if (editing_) {
        // On a box of its own, so it reads the same on dark cards and on the window's fill.
        const ImVec2 at(min.x, max.y + spacing);
        const float width = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x;
        const ImVec2 end(at.x + std::max(width, 1.0f) + 2 * preview_padding.x, at.y + preview_height);
        draw->AddRectFilled(at, end, ImGui::GetColorU32(colour(kWidgetFill)));
        draw->AddText(ImVec2(at.x + preview_padding.x, at.y + preview_padding.y), ImGui::GetColorU32(colour(kDark)),
                      shown.data(), shown.data() + shown.size());
        report_drawn(shown, at, end);
        return;
    }
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    draw->PushClipRect(ImVec2(min.x + pad.x, min.y), ImVec2(max.x - pad.x, max.y), true);
    draw->AddText(ImVec2(min.x + pad.x, min.y + pad.y), ImGui::GetColorU32(text_colour_), shown.data(),
                  shown.data() + shown.size());
    draw->PopClipRect();
    report_seen("shown: " + shown);
}

ReadingOrderField::~ReadingOrderField() {
    if (hidden_) ImGui::PopStyleColor();
}

FrameEdits frame_edits() {
    // The toolkit marks every edit of its value widgets; the kit marks what it settles and presses.
    return {.value_edited = ImGui::GetCurrentContext()->ActiveIdHasBeenEditedThisFrame || value_edit_mark().now(),
            .button_pressed = press_mark().now()};
}

void mark_edit() {
    value_edit_mark().set();
}

std::string readable(std::string_view text) {
    return lossy_utf8(text);
}

Result<std::string> storable_path(std::string chosen) {
    if (check_utf8(chosen)) return chosen;
    return fail("Cannot use " + readable(chosen) + ": the file name is not valid UTF-8.");
}

std::string display_text(std::string_view logical, float wrap_width, ImFont* font, float size) {
    if (!text::has_hebrew(logical)) return std::string(logical);
    if (wrap_width <= 0) return text::remove_invisible_format(text::visual(logical));
    if (font == nullptr) {
        font = ImGui::GetFont();
        size = ImGui::GetFontSize();
    }
    const float scale = size / font->FontSize;
    std::string out;
    for (std::size_t begin = 0;;) {
        const std::size_t line_feed = logical.find('\n', begin);
        const std::string_view line =
            logical.substr(begin, line_feed == logical.npos ? logical.npos : line_feed - begin);
        const text::Paragraph paragraph(line);
        // As the toolkit wraps: after the last word that fits, or after one character when none
        // does; the blanks after a break start no row.
        const char* const start = line.data();
        const char* const end = start + line.size();
        const char* row = start;
        do {
            const char* row_end = row < end ? font->CalcWordWrapPositionA(scale, row, end, wrap_width) : end;
            if (row_end == row && row < end) {
                std::size_t next = static_cast<std::size_t>(row - start);
                decode_utf8(line, next);
                row_end = start + next;
            }
            if (row != start) out += '\n';
            out +=
                paragraph.visual_row(static_cast<std::size_t>(row - start), static_cast<std::size_t>(row_end - start));
            row = row_end;
            while (row < end && (*row == ' ' || *row == '\t')) ++row;
        } while (row < end);
        if (line_feed == logical.npos) break;
        out += '\n';
        begin = line_feed + 1;
    }
    return text::remove_invisible_format(out);
}

std::string label_cut(std::string_view text) {
    constexpr std::size_t kMostCharacters = 2000;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > kMostCharacters) return std::string(text.substr(0, i)) + "\u2026";
    }
    return std::string(text);
}

ImVec4 colour(std::uint32_t rgba) {
    return ImVec4(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

ImVec2 text_size(std::string_view text, const TextLook& look) {
    return shown_size(shown_text(text, look), look);
}

void text(std::string_view text, const TextLook& look) {
    const Shown shown = shown_text(text, look);
    const ImVec2 size = shown_size(shown, look);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0)) return;
    draw_shown_at(pos, shown, look);
    report_seen(label_cut(text));
}

void framed(const FrameLook& look, const std::function<void()>& body) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw = window->DrawList;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x - 2 * look.padding.x;
    const float inner_width = look.min_content_width > 0 ? look.min_content_width : std::max(available, 1.0f);

    // The body sees the frame's inside as its available width, so wrapping rows and wide widgets
    // stay within the frame.
    const ui::compat::WorkRight saved = ui::compat::narrow_work_right(start.x + look.padding.x + inner_width);

    ImDrawListSplitter layers;
    layers.Split(draw, 2);
    layers.SetCurrentChannel(draw, 1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + look.padding.x, start.y + look.padding.y));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    ui::compat::restore_work_right(saved);

    const float width = std::max(content_max.x - start.x - look.padding.x, inner_width) + 2 * look.padding.x;
    const float height = std::max(content_max.y - start.y, look.padding.y) + look.padding.y;
    const ImVec2 end(start.x + width, start.y + height);
    layers.SetCurrentChannel(draw, 0);
    draw->AddRectFilled(start, end, ImGui::GetColorU32(colour(look.fill)));
    if (look.outline != 0)
        draw->AddRect(start, end, ImGui::GetColorU32(colour(look.outline)), 0, 0, look.outline_width);
    layers.Merge(draw);

    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
    if (look.name != nullptr) report_seen(look.name);
}

WrapRow::WrapRow(float width) : left_(ImGui::GetCursorScreenPos().x), right_(left_ + width) {}

void WrapRow::next(float item_width) {
    if (first_) {
        first_ = false;
        return;
    }
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    if (x + item_width <= right_) ImGui::SameLine();
}

void row_separator(WrapRow& row) {
    row.next(1);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

void gap(float points) {
    ImGui::Dummy(ImVec2(0, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)));
}

std::string upper(std::string_view title) {
    std::string out(title);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {

ImVec2 shown_button_size(const Shown& label, const ButtonLook& look) {
    const ImVec2 text = shown_size(label, look.label);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    return ImVec2(std::max(text.x + 2 * padding.x, look.min_size.x), std::max(text.y + 2 * padding.y, look.min_size.y));
}

// A drawn button over a label already in display order, reported as `name`.
bool shown_button(std::string_view id, const Shown& label, std::string_view name, const ButtonLook& look,
                  bool enabled) {
    const ImVec2 size = shown_button_size(label, look);
    if (!enabled) ImGui::BeginDisabled();
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(colour(look.fill)));
    if (look.outline != 0) draw->AddRect(min, max, ImGui::GetColorU32(colour(look.outline)), 0, 0, look.outline_width);
    const ImVec2 text = shown_size(label, look.label);
    const float x = look.left_aligned ? min.x + ImGui::GetStyle().FramePadding.x : (min.x + max.x - text.x) / 2;
    draw_shown_at(ImVec2(x, (min.y + max.y - text.y) / 2), label, look.label);
    // Painted by hand, so the keyboard's focus is drawn here as the toolkit draws it on its own.
    ImGui::RenderNavHighlight(ImRect(min, max), ImGui::GetItemID());
    if (!enabled) ImGui::EndDisabled();
    report_seen(name, WidgetKind::button);
    return noted_press(clicked && enabled);
}

}  // namespace

ImVec2 button_size(std::string_view label, const ButtonLook& look) {
    return shown_button_size(shown_text(label, look.label), look);
}

bool drawn_button(std::string_view id, std::string_view label, const ButtonLook& look, bool enabled) {
    return shown_button(id, shown_text(label, look.label), label, look, enabled);
}

bool action_card(std::string_view title, std::string_view subtitle) {
    const ButtonLook look{
        .label = {.size = 15, .colour = kLight},
        .fill = kDark,
        .outline = kOutlineGrey,
        .min_size = {std::max(ImGui::GetContentRegionAvail().x - 4, 240.0f), 50},
        .left_aligned = true,
    };
    std::string name(title);
    name += '\n';
    name += subtitle;
    name += "    >";
    // Title and subtitle are each put in display order; the mark stays at the right of the row.
    Shown label{display_text(label_cut(title)) + '\n' + display_text(label_cut(subtitle)) + "    >"};
    return shown_button(title, label, name, look, true);
}

std::string file_name_label(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) return readable(path);
    return readable(name);
}

void label(std::string_view text, std::optional<std::uint32_t> rgba) {
    const std::string cut = label_cut(text);
    if (rgba) ImGui::PushStyleColor(ImGuiCol_Text, colour(*rgba));
    if (text::has_hebrew(cut)) {
        // Wrapped here where the toolkit would wrap it, then drawn row by row as it is.
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float wrap = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, window->DC.TextWrapPos);
        ImGui::PushTextWrapPos(-1.0f);
        unformatted(display_text(cut, wrap));
        ImGui::PopTextWrapPos();
    } else {
        unformatted(cut);
    }
    if (rgba) ImGui::PopStyleColor();
    report_seen(cut);
}

void tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    label(text);
    ImGui::EndTooltip();
}

void row_label(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    label(text);
}

void wrapped_label(std::string_view text) {
    ImGui::PushTextWrapPos(0.0f);
    label(text);
    ImGui::PopTextWrapPos();
}

void strong_label(std::string_view text, std::optional<std::uint32_t> rgba) {
    ImFont* bold = bold_font();
    if (bold != nullptr) ImGui::PushFont(bold);
    label(text, rgba);
    if (bold != nullptr) ImGui::PopFont();
}

void small_label(std::string_view text) {
    const float size = std::max(ImGui::GetFontSize() - 2.0f, 8.0f);
    ImFont* small = ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::proportional, size});
    if (small != nullptr) ImGui::PushFont(small);
    wrapped_label(text);
    if (small != nullptr) ImGui::PopFont();
}

void small_print(std::string_view text) {
    FontScale small(0.85f);
    wrapped_label(text);
}

void spacer(float points) {
    ImGui::Dummy({0, points});
}

void same_line_if_fits(float width) {
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    if (x + width <= right) ImGui::SameLine();
}

void section_card(std::string_view title, const std::function<void()>& body) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    gap(5);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
    framed({.fill = kDark, .outline = kOutlineGrey, .min_content_width = std::max(w - 2, 120.0f)}, [&] {
        const float inner = std::max(w - 24, 100.0f);
        framed({.fill = kLight, .padding = {11, 6}, .min_content_width = inner},
               [&] { text(upper(title), {.size = 15, .strong = true, .colour = kDark}); });
        framed({.fill = kDark, .padding = {11, 11}, .min_content_width = inner}, [&] {
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
            body();
            ImGui::PopStyleVar();
        });
    });
    ImGui::PopStyleVar();
    gap(5);
}

FramedGroup::FramedGroup(float margin, bool fill_width)
    : margin_(margin),
      fill_width_(fill_width),
      width_(ImGui::GetContentRegionAvail().x),
      start_(ImGui::GetCursorScreenPos()) {
    ImGui::SetCursorScreenPos({start_.x + margin_, start_.y + margin_});
    ImGui::BeginGroup();
    if (fill_width_) ImGui::PushItemWidth(std::max(width_ - 2 * margin_, 1.0f));
}

FramedGroup::~FramedGroup() {
    if (fill_width_) ImGui::PopItemWidth();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    ImVec2 max{inner_max.x + margin_, inner_max.y + margin_};
    if (fill_width_) max.x = std::max(max.x, start_.x + width_);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddRect(start_, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                                        style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f);
    // Reserve the frame's space so the next widget starts below it.
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy({max.x - start_.x, max.y - start_.y});
}

bool header_section(const char* title, bool open_at_start, std::initializer_list<std::string_view> flagged_prefixes) {
    DarkTextScope dark;
    if (newly_flagged(flagged_prefixes)) ImGui::SetNextItemOpen(true);
    const bool open =
        ImGui::CollapsingHeader(widget_label(title).c_str(), open_at_start ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    report_seen(title, WidgetKind::section);
    return open;
}

bool tree_section(const char* title, bool open_at_start, std::initializer_list<std::string_view> flagged_prefixes) {
    // The first state is stored at once, so it no longer follows the fields that chose it.
    ImGui::SetNextItemOpen(open_at_start, ImGuiCond_Once);
    if (newly_flagged(flagged_prefixes)) ImGui::SetNextItemOpen(true);
    // Its light title sits on the dark card; under the pointer and pressed the fill stays dark.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(kDarkHovered));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(kDarkPressed));
    const bool open = ImGui::TreeNodeEx(widget_label(title).c_str(), 0);
    ImGui::PopStyleColor(2);
    report_seen(title, WidgetKind::section);
    return open;
}

void end_tree_section() {
    ImGui::TreePop();
}

float button_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

bool button(std::string_view text, bool enabled, ImVec2 size) {
    if (!enabled) ImGui::BeginDisabled();
    const std::string id = widget_label(text);  // fixed button texts only: never configured text
    const bool clicked = ImGui::Button(id.c_str(), size);
    if (!enabled) ImGui::EndDisabled();
    report_seen(text, WidgetKind::button);
    return noted_press(clicked && enabled);
}

bool dark_button(std::string_view text, bool enabled, ImVec2 size) {
    DarkTextScope dark;
    return button(text, enabled, size);
}

bool small_button(std::string_view text) {
    DarkTextScope dark;
    const std::string id = widget_label(text);  // fixed button texts only
    const bool clicked = ImGui::SmallButton(id.c_str());
    report_seen(text, WidgetKind::button);
    return noted_press(clicked);
}

bool coloured_button(std::string_view text, const ButtonColours& look, bool enabled) {
    ImFont* bold = look.strong ? bold_font() : nullptr;
    if (bold != nullptr) ImGui::PushFont(bold);
    // Light labels sit on dark fills in every state, dark ones on gold and light fills.
    const bool light_label = look.label == kLight;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(look.label));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(look.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(light_label ? kDarkHovered : kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(light_label ? kDarkPressed : kGold));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(look.outline));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.outline != 0 ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    const std::string shown = widget_label(text);  // fixed button texts only
    const ImVec2 fit = ImGui::CalcTextSize(shown.c_str(), nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(fit.x + 2 * pad.x, look.min_size.x), std::max(fit.y + 2 * pad.y, look.min_size.y));
    const bool clicked = button(text, enabled, size);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    if (bold != nullptr) ImGui::PopFont();
    return clicked;
}

void hover_tip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    DarkTextScope dark;
    tooltip(text);
}

bool text_field(std::string_view id, std::string& text, const FieldLook& look) {
    MaybeDark dark(look.dark);
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    const std::string label_id = hidden_id(id);
    ReadingOrderField order(label_id.c_str(), text);
    const std::string hint = display_text(look.hint);
    const bool changed = edit_through_stand_ins(text, [&](std::string& shown) {
        return hint.empty() ? ImGui::InputText(label_id.c_str(), &shown, ImGuiInputTextFlags_CallbackAlways, take_typed)
                            : ImGui::InputTextWithHint(label_id.c_str(), hint.c_str(), &shown,
                                                       ImGuiInputTextFlags_CallbackAlways, take_typed);
    });
    report_seen(id, WidgetKind::text, look.key);
    outline_if_flagged(look.key);
    order.finish(text);
    return noted_edit(changed);
}

namespace {

// The display order of a box's text, kept while the text stays the same: a box may hold a whole
// configuration and is drawn every frame.
const std::string& box_display_text(const std::string& box, std::string_view text) {
    static std::map<std::string, std::pair<std::string, std::string>, std::less<>> last;
    auto& [logical, shown] = last[box];
    if (logical != text) {
        logical = text;
        shown = display_text(text);
    }
    return shown;
}

void draw_box_lines(ImGuiWindow* window, const std::string& label_id, std::string_view text, ImVec4 colour) {
    // The box's scrolling area is the child window the toolkit has just begun for it, named after
    // its label; a box scrolled out of sight has none.
    if (window->DC.ChildWindows.empty()) return;
    ImGuiWindow* box = window->DC.ChildWindows.back();
    if (std::string_view(box->Name).find("/" + label_id + "_") == std::string_view::npos) return;
    const std::string& shown = box_display_text(label_id, text);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 at(box->DC.CursorStartPos.x + pad.x, box->DC.CursorStartPos.y + pad.y);
    box->DrawList->PushClipRect(box->InnerClipRect.Min, box->InnerClipRect.Max, false);
    box->DrawList->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(colour), shown.data(),
                           shown.data() + shown.size());
    box->DrawList->PopClipRect();
}

}  // namespace

bool text_box(std::string_view id, std::string& text, ImVec2 size, const FieldLook& look) {
    MaybeDark dark(look.dark);
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    const std::string label_id = hidden_id(id);
    // While the box is not being edited, Hebrew lines are drawn over it in display order.
    const bool reorder = text::has_hebrew(text) && ImGui::GetActiveID() != ImGui::GetID(label_id.c_str());
    const ImVec4 text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    if (reorder) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool changed = edit_through_stand_ins(text, [&](std::string& shown) {
        return ImGui::InputTextMultiline(
            label_id.c_str(), &shown, size,
            ImGuiInputTextFlags_CallbackAlways | (look.read_only ? ImGuiInputTextFlags_ReadOnly : 0), take_typed);
    });
    if (reorder) {
        ImGui::PopStyleColor();
        draw_box_lines(window, label_id, text, text_colour);
    }
    // The toolkit has no hint on multi-line fields; the hint is drawn over an empty one.
    if (text.empty() && !look.hint.empty() && !ImGui::IsItemActive()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const std::string hint = display_text(look.hint);
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), hint.data(),
                                            hint.data() + hint.size());
    }
    report_seen(id, WidgetKind::text, look.key);
    outline_if_flagged(look.key);
    return noted_edit(changed);
}

float text_box_height(int lines) {
    return ImGui::GetTextLineHeight() * static_cast<float>(lines) + ImGui::GetStyle().FramePadding.y * 2;
}

bool text_row(std::string_view label_text, std::string& text, std::string_view key) {
    label(label_text);
    ImGui::SameLine();
    return text_field(label_text, text, {.key = key});
}

bool text_box_row(std::string_view label_text, std::string& text, int lines, std::string_view key) {
    label(label_text);
    return text_box(label_text, text, {0, text_box_height(lines)}, {.key = key});
}

template <class T>
bool number_row(std::string_view label_text, T& value, const Range<T>& range, std::string_view key, float width) {
    label(label_text);
    ImGui::SameLine();
    return number(label_text, value, range, nullptr, {.width = width, .key = key});
}

template <class T>
bool number(std::string_view id, T& value, const Range<T>& range, const char* format, const FieldLook& look) {
    MaybeDark dark(look.dark);
    const T before = value;
    value = clamped(value, range);
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    // Fine drags need as many decimals as one step of the pointer moves, or the shown value
    // would stand still while the stored one changes (0.0001 as a float is a hair below it, hence
    // the tolerance).
    char decimals_format[16] = "";
    if constexpr (std::is_floating_point_v<T>) {
        if (format == nullptr) {
            int decimals = 3;
            if (range.speed > 0)
                decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(range.speed) - 1e-6)), 3, 9);
            std::snprintf(decimals_format, sizeof decimals_format, "%%.%df", decimals);
            format = decimals_format;
        }
    }
    const T* min = range.min ? &*range.min : nullptr;
    const T* max = range.max ? &*range.max : nullptr;
    bool changed = ImGui::DragScalar(hidden_id(id).c_str(), imgui_data_type<T>(), &value, range.speed, min, max, format,
                                     min && max ? ImGuiSliderFlags_AlwaysClamp : 0);
    if (settle_typed_negative(value, range.min.value_or(T{}), range.max.value_or(std::numeric_limits<T>::max())))
        changed = true;
    value = clamped(value, range);
    report_seen(id, WidgetKind::number, look.key);
    outline_if_flagged(look.key);
    return noted_edit(changed || !same_value(value, before));
}

#define KORVANE_NUMBER_TYPE(T)                                                                     \
    template bool number<T>(std::string_view, T&, const Range<T>&, const char*, const FieldLook&); \
    template bool number_row<T>(std::string_view, T&, const Range<T>&, std::string_view, float);
KORVANE_NUMBER_TYPE(std::int64_t)
KORVANE_NUMBER_TYPE(std::uint64_t)
KORVANE_NUMBER_TYPE(std::int32_t)
KORVANE_NUMBER_TYPE(std::uint32_t)
KORVANE_NUMBER_TYPE(std::uint8_t)
KORVANE_NUMBER_TYPE(float)
KORVANE_NUMBER_TYPE(double)
#undef KORVANE_NUMBER_TYPE

bool slider(std::string_view id, float& value, float min, float max, const char* format, const FieldLook& look) {
    MaybeDark dark(look.dark);
    // Shown within the span, stored only when moved, and then within the span too.
    float shown = std::clamp(value, min, max);
    if (std::isnan(shown)) shown = min;
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    const bool moved =
        ImGui::SliderFloat(hidden_id(id).c_str(), &shown, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    if (moved) value = std::clamp(shown, min, max);
    report_seen(id, WidgetKind::number, look.key);
    outline_if_flagged(look.key);
    return noted_edit(moved);
}

bool check(std::string_view text, bool& value, std::string_view key) {
    const std::string id = widget_label(text);
    const bool changed = ImGui::Checkbox(id.c_str(), &value);
    report_seen(text, WidgetKind::check, key);
    outline_if_flagged(key);
    return noted_edit(changed);
}

std::optional<std::size_t> choose_index(std::string_view id, std::string_view face,
                                        std::span<const std::string> entries, std::optional<std::size_t> current,
                                        const ChoiceLook& look) {
    MaybeDark dark(look.dark);
    std::optional<std::size_t> picked;
    if (look.width > 0) ImGui::SetNextItemWidth(look.width);
    const std::string face_text(face);
    const bool open = ImGui::BeginCombo(hidden_id(id).c_str(), display_text(face_text).c_str(),
                                        look.tall_list ? ImGuiComboFlags_HeightLargest : 0);
    if (!open) {
        report_seen(id, WidgetKind::choice, look.key);
        report_seen("face: " + face_text);
        outline_if_flagged(look.key);
        return picked;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool selected = current == i;
        if (look.fixed_entries) {
            if (ImGui::Selectable(widget_label(entries[i]).c_str(), selected)) picked = i;
            report_seen(entries[i], WidgetKind::entry, look.key);
        } else {
            ImGui::PushID(static_cast<int>(i));
            const float x = ImGui::GetCursorPosX();
            if (ImGui::Selectable("##entry", selected)) picked = i;
            report_seen(entries[i], WidgetKind::entry, look.key);
            ImGui::SameLine(x);
            unformatted(display_text(entries[i]));
            ImGui::PopID();
        }
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    noted_edit(picked.has_value());
    return picked;
}

void image_path(std::string_view id, std::optional<std::string>& path, std::string_view row, const FilePicker& pick,
                std::optional<PathRefusal>& refusal, const PathLook& look) {
    if (!path) path.emplace();
    text_field(id, *path, look.field);
    const auto next = [&](std::string_view text) {
        if (look.wrap)
            same_line_if_fits(button_width(text));
        else
            ImGui::SameLine();
    };
    const auto pressed = [&](std::string_view text) { return look.field.dark ? dark_button(text) : button(text); };
    next(look.browse);
    if (pressed(look.browse))
        if (std::optional<std::string> chosen = pick()) take_chosen_path(std::move(*chosen), path, row, refusal);
    next("Clear");
    if (pressed("Clear")) path.reset();
    settle_image_field(path);
    show_path_refusal(row, refusal);
}

}  // namespace korvane::app::kit
