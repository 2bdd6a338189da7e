/*
 * Holds the plumbing that the settings widgets share. A BoundKit stores a KitState in ImGui's IO
 * user data, and the functions here that need state fetch it from there, so widgets must be drawn
 * while a binding is alive. Edits and presses are stored as frame numbers, which makes them lapse
 * by themselves when the next frame starts. Several calls read ImGui's last item, so they belong
 * directly after the widget they concern. Hebrew is put into visual order before ImGui draws it,
 * while other text passes on in logical order.
 */
#include "app/settings/kit.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/settings/kit_internal.h"
#include "app/settings/kit_state.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

// The kit's shared part: the state a window binds, what its widgets report, the keyboard's focus,
// the flagged fields, the marks of a frame's edits, and the texts as drawn.

namespace korvane::app::kit {

BoundKit::BoundKit(KitState& state) : context_(ImGui::GetCurrentContext()), previous_(ImGui::GetIO().UserData) {
    // Frame numbers of one context mean nothing in another, so a new context resets them to -1,
    // which no frame count equals; a stale mark could otherwise pass for an edit in this frame.
    if (state.context != context_) {
        state.context = context_;
        state.edit_frame = state.press_frame = state.typed_frame = -1;
        state.typed.clear();
    }
    ImGui::GetIO().UserData = &state;
}

BoundKit::~BoundKit() {
    // The context this binding was made in, whichever is current now.
    context_->IO.UserData = previous_;
}

namespace detail {

KitState& state() {
    auto* bound = static_cast<KitState*>(ImGui::GetIO().UserData);
    if (bound == nullptr) {
        std::fputs("a settings widget was drawn without a bound kit state\n", stderr);
        std::abort();
    }
    return *bound;
}

std::string hidden_id(std::string_view id) {
    return "##" + std::string(id);
}

void unformatted(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

ImFont* bold_font() {
    return ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::bold, ImGui::GetFontSize()});
}

ImFont* font_for(const TextLook& look) {
    const float size = look.size > 0 ? look.size : ImGui::GetFontSize();
    ImFont* font =
        ui::toolkit().fonts.font(ui::FontRef{look.strong ? ui::FontFamily::bold : ui::FontFamily::proportional, size});
    return font != nullptr ? font : ImGui::GetFont();
}

float size_of(const TextLook& look) {
    return look.size > 0 ? look.size : ImGui::GetFontSize();
}

// Hebrew comes back already broken into rows, so its wrap is 0; a remaining width could make ImGui
// wrap the reordered rows again. Other text keeps the wrap width for ImGui to apply.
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

// ImGui derives a widget's ID from its label, which reordering would change. Adding "###" and the
// logical text makes the ID depend on that text alone: a Hebrew label X with "##save" becomes the
// visual X followed by "###X##save". A label that already has its own "###" part keeps it.
std::string widget_label(std::string_view text) {
    const std::size_t hidden = text.find("##");
    const std::string_view visible = text.substr(0, hidden);
    if (!text::has_hebrew(visible)) return std::string(text);
    const std::string_view rest = hidden == std::string_view::npos ? std::string_view{} : text.substr(hidden);
    return display_text(visible) + (rest.starts_with("###") ? std::string(rest) : "###" + std::string(text));
}

void report_drawn(std::string_view name, ImVec2 min, ImVec2 max) {
    if (const WidgetObserver& observer = state().observer) observer(WidgetSeen{std::string(name), min, max});
}

// Passes the result through, so a widget call can be wrapped in it. False leaves the mark alone,
// so a later idle widget does not erase an edit made earlier in the frame.
bool noted_edit(bool changed) {
    if (changed) state().edit_frame = ImGui::GetFrameCount();
    return changed;
}

bool noted_press(bool clicked) {
    if (clicked) state().press_frame = ImGui::GetFrameCount();
    return clicked;
}

}  // namespace detail

using namespace detail;

namespace {
bool takes_focus(WidgetKind kind) {
    return kind == WidgetKind::button || kind == WidgetKind::text || kind == WidgetKind::number ||
           kind == WidgetKind::check || kind == WidgetKind::choice;
}
}  // namespace

void ask_focus() {
    state().focus_asked = true;
}

// True means the request was still open: no widget had taken the focus. Either way it is closed
// afterwards.
bool end_focus_ask() {
    return std::exchange(state().focus_asked, false);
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

// An asked focus passes over widgets that are disabled or have no ID and stays open for the next
// one that can take it.
void report_seen(std::string_view name, WidgetKind kind, std::string_view key) {
    KitState& kit = state();
    if (kit.observer)
        kit.observer(WidgetSeen{std::string(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kind,
                                std::string(key), ImGui::GetItemID()});
    // Every widget of the kit reports itself: the first one that takes input takes an asked focus.
    if (kit.focus_asked && takes_focus(kind) && ImGui::GetItemID() != 0 &&
        (ImGui::GetCurrentContext()->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0) {
        kit.focus_asked = false;
        focus_last_item();
    }
}

DarkTextScope::DarkTextScope() {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(kDark));
}

DarkTextScope::~DarkTextScope() {
    ImGui::PopStyleColor();
}

void set_flagged_fields(std::vector<std::string> keys, int page) {
    KitState& kit = state();
    // Has to be computed before the assignments below overwrite the old values. A second call with
    // the same keys and page sets it back to false, and the same keys in another order count as a
    // change.
    kit.flags_changed = keys != kit.flagged || page != kit.flagged_page;
    kit.flagged = std::move(keys);
    kit.flagged_page = page;
}

bool newly_flagged(std::initializer_list<std::string_view> prefixes) {
    const KitState& kit = state();
    if (!kit.flags_changed) return false;
    for (const std::string& key : kit.flagged)
        for (std::string_view prefix : prefixes)
            if (key.starts_with(prefix)) return true;
    return false;
}

void outline_if_flagged(std::string_view key) {
    if (key.empty() || std::ranges::find(state().flagged, key) == state().flagged.end()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        ImGui::GetColorU32(colour(kErrorRed)), 0, 0, 2);
    report_seen("flagged: " + std::string(key));
}

FrameEdits frame_edits() {
    // The toolkit marks every edit of its value widgets; the kit marks what it settles and presses.
    const KitState& kit = state();
    const int frame = ImGui::GetFrameCount();
    // Only marks made in the current frame count, so asking before the widgets are drawn misses
    // their edits.
    return {.value_edited = ImGui::GetCurrentContext()->ActiveIdHasBeenEditedThisFrame || kit.edit_frame == frame,
            .button_pressed = kit.press_frame == frame};
}

void mark_edit() {
    state().edit_frame = ImGui::GetFrameCount();
}

std::string readable(std::string_view text) {
    return lossy_utf8(text);
}

// A valid path comes back byte for byte. The readable form serves only the error text, since
// storing an altered name could point to a different file.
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
    // CalcWordWrapPositionA wants a scale relative to the font's own size: drawing a 16-point font
    // at 24 gives 1.5.
    const float scale = size / font->FontSize;
    std::string out;
    for (std::size_t begin = 0;;) {
        const std::size_t line_feed = logical.find('\n', begin);
        const std::string_view line =
            logical.substr(begin, line_feed == logical.npos ? logical.npos : line_feed - begin);
        // Built from the whole line, because text direction is settled over a full paragraph; rows
        // ordered by themselves could come out differently.
        const text::Paragraph paragraph(line);
        // As the toolkit wraps: after the last word that fits, or after one character when none
        // does; the blanks after a break start no row.
        const char* const start = line.data();
        const char* const end = start + line.size();
        const char* row = start;
        do {
            const char* row_end = row < end ? font->CalcWordWrapPositionA(scale, row, end, wrap_width) : end;
            // Nothing fitted, so one whole character is taken; without this step `row` would not
            // move and the loop would not end.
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
        // `i` is the first byte of character 2001 here, so the cut falls between characters: a
        // text of 2000 stays whole, one of 2001 becomes its first 2000 and an ellipsis.
        if (++characters > kMostCharacters) return std::string(text.substr(0, i)) + "\u2026";
    }
    return std::string(text);
}

// Red sits in the top byte and alpha in the lowest: 0xFF800040 gives about (1.0, 0.50, 0.0, 0.25).
ImVec4 colour(std::uint32_t rgba) {
    return ImVec4(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters lie outside that range and
// stay as they are.
std::string upper(std::string_view title) {
    std::string out(title);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A path that ends in a separator has no file name, so "assets/payments/" is shown whole.
std::string file_name_label(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) return readable(path);
    return readable(name);
}

}  // namespace korvane::app::kit
