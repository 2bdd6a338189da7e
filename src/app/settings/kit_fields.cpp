#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/settings/drag_types.h"
#include "app/settings/kit.h"
#include "app/settings/kit_internal.h"
#include "app/settings/kit_state.h"
#include "app/settings/page_edits.h"
#include "app/settings/stand_ins.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"

// The kit's fields: text, numbers, sliders, boxes, image paths, and the stand-ins through which
// the toolkit's 16-bit text editing keeps every character.

namespace korvane::app::kit {

using namespace detail;

namespace {
constexpr char32_t kTop = 0xF8FF;
constexpr std::size_t kMost = 0xF8FF - 0xE000 + 1;
constexpr std::size_t kLargeText = 64 * 1024;
}  // namespace

std::string StandIns::to_field(std::string_view text) {
    if (!needs_work(text)) return std::string(text);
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

std::string StandIns::from_field(std::string_view text) const {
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

bool StandIns::is_stand_in(char32_t c) const {
    return c <= kTop && kTop - c < originals_.size();
}

bool StandIns::needs_stand_in(char32_t c) const {
    return c > 0xFFFF || is_stand_in(c);
}

std::optional<char32_t> StandIns::stand_in_of(char32_t c) const {
    const auto it = std::ranges::find(originals_, c);
    if (it == originals_.end()) return std::nullopt;
    return kTop - static_cast<char32_t>(it - originals_.begin());
}

void StandIns::give(char32_t c) {
    if (originals_.size() < kMost) originals_.push_back(c);
}

// Four-byte sequences, or the area's stand-ins (EF A0..A3 ..) while any are given out.
bool StandIns::needs_work(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xF8) == 0xF0) return true;
        if (byte == 0xEF && !originals_.empty() && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0)
            return true;
    }
    return false;
}

bool needs_typing_into_field(std::string_view utf8) {
    return std::ranges::any_of(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; });
}

void type_into_field(KitState& kit, std::string_view utf8) {
    if (kit.typed_frame != ImGui::GetFrameCount()) kit.typed.clear();
    kit.typed += kit.stand_ins.to_field(utf8);
    kit.typed_frame = ImGui::GetFrameCount();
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
const char* clipboard_with_stand_ins(void* user_data) {
    KitState& kit = state();
    const char* text = kit.own_clipboard != nullptr ? kit.own_clipboard(user_data) : nullptr;
    kit.pasted = kit.stand_ins.to_field(text != nullptr ? text : "");
    return kit.pasted.c_str();
}

// Takes in the text typed in this frame or the one before, at the cursor of the field being
// edited, in place of its selection.
int take_typed(ImGuiInputTextCallbackData* data) {
    KitState& kit = state();
    if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways || kit.typed.empty()) return 0;
    if ((data->Flags & ImGuiInputTextFlags_ReadOnly) != 0 || kit.typed_frame < ImGui::GetFrameCount() - 1) {
        kit.typed.clear();
        return 0;
    }
    if (data->HasSelection()) {
        const int from = std::min(data->SelectionStart, data->SelectionEnd);
        data->DeleteChars(from, std::abs(data->SelectionEnd - data->SelectionStart));
        data->CursorPos = from;
    }
    data->InsertChars(data->CursorPos, kit.typed.data(), kit.typed.data() + kit.typed.size());
    kit.typed.clear();
    return 0;
}

// One toolkit text widget over `text` through stand-ins; true when the owner changed it.
template <class Widget>
bool edit_through_stand_ins(std::string& text, const Widget& widget) {
    KitState& kit = state();
    std::string shown = kit.stand_ins.to_field(text);
    mark_stand_ins(shown);
    ImGuiIO& io = ImGui::GetIO();
    kit.own_clipboard = io.GetClipboardTextFn;
    io.GetClipboardTextFn = clipboard_with_stand_ins;
    const bool changed = widget(shown);
    io.GetClipboardTextFn = kit.own_clipboard;
    if (!changed) return false;
    text = kit.stand_ins.from_field(shown);
    return true;
}

template <class T>
bool same_value(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(a) && std::isnan(b)) return true;
    return a == b;
}

}  // namespace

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
    auto& [logical, shown] = state().box_texts[box];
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
