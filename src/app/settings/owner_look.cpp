#include "app/settings/owner_look.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/settings/donation_widgets.h"
#include "app/settings/owner_widgets.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace owner {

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

void draw_text_at(ImVec2 pos, std::string_view whole, const TextLook& look) {
    const std::string text = label_cut(whole);
    ImGui::GetWindowDrawList()->AddText(font_for(look), size_of(look), pos, ImGui::GetColorU32(colour(look.colour)),
                                        text.data(), text.data() + text.size(), look.wrap_width);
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
    widgets::report_seen("flagged: " + std::string(key));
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
    const std::string shown = label_cut(text::remove_invisible_format(text::visual(text)));
    if (editing_) {
        // On a box of its own, so it reads the same on dark cards and on the window's fill.
        framed({.fill = kWidgetFill, .padding = {4, 2}, .min_content_width = 1}, [&] {
            DarkTextScope dark;
            widgets::label(shown);
        });
        return;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(min.x + pad.x, min.y), ImVec2(max.x - pad.x, max.y), true);
    draw->AddText(ImVec2(min.x + pad.x, min.y + pad.y), ImGui::GetColorU32(text_colour_), shown.data(),
                  shown.data() + shown.size());
    draw->PopClipRect();
    widgets::report_seen("shown: " + shown);
}

ReadingOrderField::~ReadingOrderField() {
    if (hidden_) ImGui::PopStyleColor();
}

bool frame_had_input() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;
    if (g.ActiveIdHasBeenEditedThisFrame || g.NavActivateId != 0 || !io.InputQueueCharacters.empty()) return true;
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
        if (io.MouseClicked[b] || io.MouseReleased[b]) return true;
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
        if (io.KeysDownDuration[k] == 0.0f) return true;
    return false;
}

std::string readable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto error = find_utf8_error(text);
        if (!error) {
            out.append(text);
            break;
        }
        out.append(text.substr(0, error->valid_up_to));
        append_utf8(out, U'\uFFFD');
        text.remove_prefix(std::min(text.size(), error->valid_up_to + error->error_len.value_or(text.size())));
    }
    return out;
}

Result<std::string> storable_path(std::string chosen) {
    if (check_utf8(chosen)) return chosen;
    return fail("Cannot use " + readable(chosen) + ": the file name is not valid UTF-8.");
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

ImVec2 text_size(std::string_view whole, const TextLook& look) {
    const std::string text = label_cut(whole);
    const float wrap = look.wrap_width > 0 ? look.wrap_width : FLT_MAX;
    return font_for(look)->CalcTextSizeA(size_of(look), FLT_MAX, look.wrap_width > 0 ? wrap : 0.0f, text.data(),
                                         text.data() + text.size());
}

void text(std::string_view text, const TextLook& look) {
    const ImVec2 size = text_size(text, look);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0)) return;
    draw_text_at(pos, text, look);
    widgets::report_seen(label_cut(text));
}

void framed(const FrameLook& look, const std::function<void()>& body) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw = window->DrawList;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x - 2 * look.padding.x;
    const float inner_width = look.min_content_width > 0 ? look.min_content_width : std::max(available, 1.0f);

    // The body sees the frame's inside as its available width, so wrapping rows and wide widgets
    // stay within the frame.
    const float saved_work = window->WorkRect.Max.x;
    const float saved_content = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x = start.x + look.padding.x + inner_width;

    ImDrawListSplitter layers;
    layers.Split(draw, 2);
    layers.SetCurrentChannel(draw, 1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + look.padding.x, start.y + look.padding.y));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    window->WorkRect.Max.x = saved_work;
    window->ContentRegionRect.Max.x = saved_content;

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
    if (look.name != nullptr) widgets::report_seen(look.name);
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

ImVec2 button_size(std::string_view label, const ButtonLook& look) {
    const ImVec2 text = text_size(label, look.label);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    return ImVec2(std::max(text.x + 2 * padding.x, look.min_size.x), std::max(text.y + 2 * padding.y, look.min_size.y));
}

bool button(std::string_view id, std::string_view label, const ButtonLook& look, bool enabled) {
    const ImVec2 size = button_size(label, look);
    if (!enabled) ImGui::BeginDisabled();
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(colour(look.fill)));
    if (look.outline != 0) draw->AddRect(min, max, ImGui::GetColorU32(colour(look.outline)), 0, 0, look.outline_width);
    const ImVec2 text = text_size(label, look.label);
    const float x = look.left_aligned ? min.x + ImGui::GetStyle().FramePadding.x : (min.x + max.x - text.x) / 2;
    draw_text_at(ImVec2(x, (min.y + max.y - text.y) / 2), label, look.label);
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

bool owner_action_card(std::string_view title, std::string_view subtitle) {
    const ButtonLook look{
        .label = {.size = 15, .colour = kLight},
        .fill = kDark,
        .outline = kOutlineGrey,
        .min_size = {std::max(ImGui::GetContentRegionAvail().x - 4, 240.0f), 50},
        .left_aligned = true,
    };
    std::string label(title);
    label += '\n';
    label += subtitle;
    label += "    >";
    return button(title, label, look);
}

}  // namespace owner

OwnerPaletteScope::OwnerPaletteScope() {
    using owner::colour;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(owner::kLight));
    // Hints and disabled text sit on the light widget fill.
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour(owner::kSubtitleGrey));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_Header, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(owner::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(owner::kWidgetFill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, colour(owner::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(owner::kWidgetFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(owner::kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(owner::kWidgetOutline));
    ImGui::PushStyleColor(ImGuiCol_CheckMark, colour(owner::kDark));
    // A slider's dark value text is drawn over its grab.
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, colour(owner::kGold));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, colour(owner::kOutlineGrey));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, colour(owner::kWidgetFill));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
}

OwnerPaletteScope::~OwnerPaletteScope() {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(17);
}

DarkTextScope::DarkTextScope() {
    ImGui::PushStyleColor(ImGuiCol_Text, owner::colour(owner::kDark));
}

DarkTextScope::~DarkTextScope() {
    ImGui::PopStyleColor();
}

void owner_masthead() {
    using namespace owner;
    const float w = ImGui::GetContentRegionAvail().x;
    const float row = std::max(w - 30, 100.0f);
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

bool owner_collapsing_header(const char* title, bool open_at_start,
                             std::initializer_list<std::string_view> flagged_prefixes) {
    DarkTextScope dark;
    if (owner::newly_flagged(flagged_prefixes)) ImGui::SetNextItemOpen(true);
    return ImGui::CollapsingHeader(title, open_at_start ? ImGuiTreeNodeFlags_DefaultOpen : 0);
}

void owner_message_box(std::string_view message, float width) {
    using namespace owner;
    const float inner = std::max(width - 18, 100.0f);
    framed({.fill = kDark, .outline = kErrorRed, .padding = {8, 6}, .min_content_width = inner},
           [&] { text(message, {.colour = kErrorRed, .wrap_width = inner}); });
}

float owner_message_box_height(std::string_view message, float width) {
    const float inner = std::max(width - 18, 100.0f);
    return owner::text_size(message, {.colour = owner::kErrorRed, .wrap_width = inner}).y + 12;
}

void owner_page_heading(std::string_view title, std::string_view subtitle) {
    using namespace owner;
    const float inner = std::max(ImGui::GetContentRegionAvail().x - 26, 100.0f);
    framed({.fill = kLight, .outline = kOutlineGrey, .padding = {12, 7}, .min_content_width = inner}, [&] {
        text(upper(title), {.size = 21, .strong = true, .colour = kDark});
        text(subtitle, {.size = 14, .colour = kSubtitleGrey, .wrap_width = inner});
    });
    gap(7);
}

void owner_section_frame(std::string_view title, const std::function<void()>& body) {
    using namespace owner;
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

}  // namespace korvane::app
