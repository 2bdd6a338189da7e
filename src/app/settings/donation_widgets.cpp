/*
 * Draws the settings widgets over Dear ImGui and, straight after submitting one, passes its name
 * and rectangle to an optional observer. That order matters because the rectangle comes from
 * ImGui's last-item state, which the next item replaces. Edits go directly into the caller's
 * variables, and the return value says whether something changed this frame. The observer is the
 * one state kept here between calls; open sections, input and focus live in ImGui.
 */
#include "app/settings/donation_widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <filesystem>

#include "app/settings/drag_types.h"
#include "app/settings/owner_widgets.h"
#include "core/unicode.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app::widgets {

namespace {

WidgetObserver& observer() {
    // Built on first use and empty until a test sets it; `seen` tests for that, so no name is
    // copied while nobody listens.
    static WidgetObserver instance;
    return instance;
}

void seen(std::string_view name) {
    if (observer()) observer()(WidgetSeen{std::string(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void unformatted(std::string_view text) {
    // The end pointer is passed because a view need not be null-terminated, and a percent sign in
    // the text stays literal.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// Scales the current window's text for the small print, and back.
class FontScale {
public:
    // Multiplies the scale in force, so nested scopes compound: 0.85 inside 0.85 gives 0.7225. The
    // destructor acts on the current window, so the object must end in the window it began in.
    explicit FontScale(float factor) : window_(ImGui::GetCurrentWindow()), old_(window_->FontWindowScale) {
        ImGui::SetWindowFontScale(old_ * factor);
    }
    ~FontScale() { ImGui::SetWindowFontScale(old_); }
    FontScale(const FontScale&) = delete;
    FontScale& operator=(const FontScale&) = delete;

private:
    // Declared before `old_`, whose initialiser reads through this pointer.
    ImGuiWindow* window_;
    float old_;
};

template <class T>
void pull_into(T& value, T lo, T hi) {
    // Written so that a NaN lands on the lower bound as well.
    if (!(value >= lo))
        value = lo;
    else if (value > hi)
        value = hi;
}

}  // namespace

void set_widget_observer(WidgetObserver o) {
    observer() = std::move(o);
}

void report_seen(std::string_view name) {
    seen(name);
}

void label(std::string_view text, std::optional<ImU32> colour) {
    // The cut text is both drawn and reported, so the observer may get a shorter name than the
    // caller passed.
    const std::string shown = owner::label_cut(text);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    unformatted(shown);
    if (colour) ImGui::PopStyleColor();
    seen(shown);
}

void row_label(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    label(text);
}

void wrapped_label(std::string_view text) {
    const std::string shown = owner::label_cut(text);
    // Zero wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    unformatted(shown);
    ImGui::PopTextWrapPos();
    seen(shown);
}

void strong_label(std::string_view text) {
    const std::string shown = owner::label_cut(text);
    ImGui::PushFont(ui::toolkit().fonts.font({ui::FontFamily::bold, ImGui::GetFontSize()}));
    unformatted(shown);
    ImGui::PopFont();
    seen(shown);
}

void small_label(std::string_view text) {
    FontScale small(0.85f);
    wrapped_label(text);
}

bool checkbox(const char* text, bool& value) {
    const bool changed = ImGui::Checkbox(text, &value);
    seen(text);
    return changed;
}

bool button(const char* text) {
    const bool clicked = ImGui::Button(text);
    seen(text);
    return clicked;
}

bool text_field(const char* id, std::string& value, float width, const char* hint, std::string_view key) {
    // The `##` prefix hides the label but keeps the identity, so ids must differ within one ImGui
    // ID scope.
    const std::string imgui_id = std::string("##") + id;
    if (width > 0) ImGui::SetNextItemWidth(width);
    owner::ReadingOrderField order(imgui_id.c_str(), value);
    const bool changed =
        hint ? ImGui::InputTextWithHint(imgui_id.c_str(), hint, &value) : ImGui::InputText(imgui_id.c_str(), &value);
    seen(id);
    owner::outline_if_flagged(key);
    order.finish(value);
    return changed;
}

bool drag_u64(const char* id, std::uint64_t& value, float speed, std::uint64_t lo, std::uint64_t hi, const char* format,
              std::string_view key) {
    // Pulling a stored value into range does not count as a change: 0 in a range of 1 to 10
    // becomes 1 without setting the result. A correction by `settle_typed_negative` does count.
    pull_into(value, lo, hi);
    const std::string imgui_id = std::string("##") + id;
    bool changed = ImGui::DragScalar(imgui_id.c_str(), ImGuiDataType_U64, &value, speed, &lo, &hi, format,
                                     ImGuiSliderFlags_AlwaysClamp);
    if (settle_typed_negative(value, lo)) changed = true;
    pull_into(value, lo, hi);
    seen(id);
    owner::outline_if_flagged(key);
    return changed;
}

bool drag_float(const char* id, float& value, float speed, float lo, float hi, const char* format) {
    pull_into(value, lo, hi);
    const std::string imgui_id = std::string("##") + id;
    const bool changed =
        ImGui::DragFloat(imgui_id.c_str(), &value, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
    // Covers whatever the edit left, NaN included, so the caller gets a value within the bounds.
    pull_into(value, lo, hi);
    seen(id);
    return changed;
}

std::optional<std::size_t> choice(const char* id, std::string_view face, const std::vector<std::string>& entries,
                                  std::optional<std::size_t> selected) {
    std::optional<std::size_t> chosen;
    const std::string imgui_id = std::string("##") + id;
    const std::string face_text(face);
    const bool open = ImGui::BeginCombo(imgui_id.c_str(), face_text.c_str());
    seen(id);
    seen("face: " + face_text);
    if (!open) return chosen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index gives each row its own identity, so equal entries or names containing `##` do
        // not clash.
        ImGui::PushID(static_cast<int>(i));
        const float x = ImGui::GetCursorPosX();
        if (ImGui::Selectable("##entry", selected == i)) chosen = i;
        // Reported before the text is drawn, so the rectangle is that of the clickable row.
        seen(entries[i]);
        if (selected == i) ImGui::SetItemDefaultFocus();
        ImGui::SameLine(x);
        unformatted(entries[i]);
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return chosen;
}

bool begin_section(const char* title, bool open_at_first) {
    // The first state is stored at once, so it no longer follows the fields that chose it.
    ImGui::SetNextItemOpen(open_at_first, ImGuiCond_Once);
    // Its light title sits on the dark card; under the pointer and pressed the fill stays dark.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, owner::colour(owner::kDarkHovered));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, owner::colour(owner::kDarkPressed));
    const bool open = ImGui::TreeNodeEx(title, 0);
    ImGui::PopStyleColor(2);
    seen(title);
    return open;
}

void end_section() {
    // Undoes the indent and ID scope that an open section pushed; after a closed one it would
    // unbalance ImGui's stacks.
    ImGui::TreePop();
}

FramedGroup::FramedGroup(float margin) : margin_(margin), start_(ImGui::GetCursorScreenPos()) {
    ImGui::SetCursorScreenPos({start_.x + margin_, start_.y + margin_});
    ImGui::BeginGroup();
}

FramedGroup::~FramedGroup() {
    ImGui::EndGroup();
    // `EndGroup` makes the whole group the last item. With start (10, 20), margin 8 and content
    // ending at (118, 78), the frame runs to (126, 86) and the dummy takes 116 by 66.
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    const ImVec2 max{inner_max.x + margin_, inner_max.y + margin_};
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddRect(start_, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                                        style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f);
    // Reserve the frame's space so the next widget starts below it.
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy({max.x - start_.x, max.y - start_.y});
}

std::string file_name_label(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a separator has no file name, so the whole path is shown.
    if (name.empty()) return owner::readable(path);
    return owner::readable(name);
}

}  // namespace korvane::app::widgets
