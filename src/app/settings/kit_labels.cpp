/*
 * Draws the kit's texts and lays out the frames, rows and sections around them. Text takes one of
 * two paths: text() measures, places and draws it under a look of its own, while label() hands it
 * to the toolkit in the current font, and the label variants only set font, scale or wrapping
 * around that call. Frames draw their content first and take their size from it. Toolkit state
 * pushed here is popped in the same function or by the scope object's destructor.
 */
#include <algorithm>
#include <cfloat>
#include <optional>

#include "app/settings/kit.h"
#include "app/settings/kit_internal.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

// Texts, labels, layout, frames and the collapsible sections of the kit.

namespace korvane::app::kit {

using namespace detail;

namespace {

// Scales the current window's text for the small print, and back.
class FontScale {
public:
    explicit FontScale(float factor) : window_(ImGui::GetCurrentWindow()), old_(window_->FontWindowScale) {
        ImGui::SetWindowFontScale(old_ * factor);
    }
    // Acts on the window current at that moment, so the scope must end in the window it began in.
    ~FontScale() { ImGui::SetWindowFontScale(old_); }
    FontScale(const FontScale&) = delete;
    FontScale& operator=(const FontScale&) = delete;

private:
    // Declared before old_, whose initialiser reads through it; members are initialised in
    // declaration order.
    ImGuiWindow* window_;
    float old_;
};

}  // namespace

ImVec2 text_size(std::string_view text, const TextLook& look) {
    return shown_size(shown_text(text, look), look);
}

void text(std::string_view text, const TextLook& look) {
    const Shown shown = shown_text(text, look);
    const ImVec2 size = shown_size(shown, look);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(size);
    // The space was taken above, so a clipped text still moves the layout on; it is just neither
    // drawn nor reported.
    if (!ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0)) return;
    draw_shown_at(pos, shown, look);
    report_seen(label_cut(text));
}

void framed(const FrameLook& look, const std::function<void()>& body) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw = window->DrawList;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x - 2 * look.padding.x;
    // A given content width replaces the available one, even when it is larger; wider content can
    // still stretch the frame below.
    const float inner_width = look.min_content_width > 0 ? look.min_content_width : std::max(available, 1.0f);

    // The body sees the frame's inside as its available width, so wrapping rows and wide widgets
    // stay within the frame.
    const ui::compat::WorkRight saved = ui::compat::narrow_work_right(start.x + look.padding.x + inner_width);

    // The fill's size is known only after the body has run, so the body goes to the upper channel
    // and the fill to the lower one, which the merge puts underneath.
    ImDrawListSplitter layers;
    layers.Split(draw, 2);
    layers.SetCurrentChannel(draw, 1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + look.padding.x, start.y + look.padding.y));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    ui::compat::restore_work_right(saved);

    // With start.x 100, padding 10, inner width 200 and content ending at 350, the width is
    // max(240, 200) + 20 = 260. The height keeps the top padding inside content_max.y - start.y,
    // so only the bottom one is added.
    const float width = std::max(content_max.x - start.x - look.padding.x, inner_width) + 2 * look.padding.x;
    const float height = std::max(content_max.y - start.y, look.padding.y) + look.padding.y;
    const ImVec2 end(start.x + width, start.y + height);
    layers.SetCurrentChannel(draw, 0);
    draw->AddRectFilled(start, end, ImGui::GetColorU32(colour(look.fill)));
    if (look.outline != 0)
        draw->AddRect(start, end, ImGui::GetColorU32(colour(look.outline)), 0, 0, look.outline_width);
    layers.Merge(draw);

    // Going back and covering the whole frame with one dummy makes the frame the last item, so a
    // following same-line call or wrap row measures from its edge.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
    if (look.name != nullptr) report_seen(look.name);
}

WrapRow::WrapRow(float width) : left_(ImGui::GetCursorScreenPos().x), right_(left_ + width) {}

// Call it before each item with that item's width. If the last item ends at 180, spacing is 8 and
// the right edge is 250, a width of 60 ends at 248 and stays on the line; 65 would reach 253 and
// wraps.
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

// The toolkit adds its item spacing after the dummy, so that is taken off first: 10 points at a
// spacing of 4 give a dummy of 6. A gap smaller than the spacing still moves on by the spacing.
void gap(float points) {
    ImGui::Dummy(ImVec2(0, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)));
}

void label(std::string_view text, std::optional<std::uint32_t> rgba) {
    const std::string cut = label_cut(text);
    if (rgba) ImGui::PushStyleColor(ImGuiCol_Text, colour(*rgba));
    if (text::has_hebrew(cut)) {
        // Wrapped here where the toolkit would wrap it, then drawn row by row as it is.
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float wrap = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, window->DC.TextWrapPos);
        // A negative position turns the toolkit's wrapping off. The rows are already in display
        // order, and breaking one again would put its words on the wrong lines.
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
    // Two points below the current size but at least 8: 13 gives 11, and 9 gives 8.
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

// Unlike gap(), the toolkit's item spacing comes on top of these points.
void spacer(float points) {
    ImGui::Dummy({0, points});
}

void same_line_if_fits(float width) {
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    // This edge is the one framed() narrows, so rows inside a frame wrap at its inside.
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    if (x + width <= right) ImGui::SameLine();
}

void section_card(std::string_view title, const std::function<void()>& body) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    gap(5);
    // Without vertical spacing the title bar and the body's box touch; the body gets the usual
    // spacing back for its own widgets.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
    // At w 500 the outer content is 498 wide and the inner boxes 476; at w 90 the floors of 120
    // and 100 apply instead.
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
    // Width and start were taken before this move, so the destructor can draw the border around
    // the margin too.
    ImGui::SetCursorScreenPos({start_.x + margin_, start_.y + margin_});
    ImGui::BeginGroup();
    if (fill_width_) ImGui::PushItemWidth(std::max(width_ - 2 * margin_, 1.0f));
}

FramedGroup::~FramedGroup() {
    if (fill_width_) ImGui::PopItemWidth();
    // Ending the group makes it the last item, whose rectangle gives the content's extent. Without
    // fill_width_ the border hugs that content.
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
    // Set without a condition, this overrides the stored state for this frame's header; in other
    // frames the owner's own opening or closing stands.
    if (newly_flagged(flagged_prefixes)) ImGui::SetNextItemOpen(true);
    const bool open =
        ImGui::CollapsingHeader(widget_label(title).c_str(), open_at_start ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    report_seen(title, WidgetKind::section);
    return open;
}

bool tree_section(const char* title, bool open_at_start, std::initializer_list<std::string_view> flagged_prefixes) {
    // The first state is stored at once, so it no longer follows the fields that chose it.
    ImGui::SetNextItemOpen(open_at_start, ImGuiCond_Once);
    // Must follow the call above: the later request replaces the earlier one, so a flagged section
    // opens even if it was to start closed.
    if (newly_flagged(flagged_prefixes)) ImGui::SetNextItemOpen(true);
    // Its light title sits on the dark card; under the pointer and pressed the fill stays dark.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(kDarkHovered));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(kDarkPressed));
    const bool open = ImGui::TreeNodeEx(widget_label(title).c_str(), 0);
    ImGui::PopStyleColor(2);
    report_seen(title, WidgetKind::section);
    return open;
}

// Call only when tree_section() returned true: an open node pushed an indent and an identity, a
// closed one pushed nothing. header_section() needs no such call.
void end_tree_section() {
    ImGui::TreePop();
}

}  // namespace korvane::app::kit
