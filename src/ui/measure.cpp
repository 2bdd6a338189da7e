#include "ui/measure.h"

#include <cmath>

namespace korvane::ui {

float board_scale(ImVec2 display) {
    float s = std::min(display.x / 1280.0f, display.y / 720.0f);
    if (std::isnan(s)) s = 1;
    return std::clamp(s, 0.5f, 1.45f);
}

float board_scale() {
    return board_scale(ImGui::GetIO().DisplaySize);
}

float text_width_in_font(std::string_view text, FontRef font) {
    return measure_text(text, font, TextOrder::display).x;
}

float text_width_at_size(std::string_view text, float size) {
    return text_width_in_font(text, {FontFamily::proportional, size});
}

float space_width(FontRef font) {
    return text_width_in_font(" ", font);
}

float font_line_height(float size) {
    return measure_text("Ag", {FontFamily::proportional, size}).y;
}

float widest_visual_line(std::span<const std::string> texts, float size) {
    float widest = 0;
    for (const auto& t : texts) widest = std::max(widest, text_width_at_size(visual_text(t), size));
    return widest;
}

std::shared_ptr<const TextLayout> layout_ticker_text(std::string_view text, FontRef font) {
    return layout_text(text, font, TextOrder::display);
}

std::shared_ptr<const TextLayout> layout_heading_text(std::string_view display_text, float size, float scale) {
    return layout_text(display_text, {FontFamily::proportional, size * scale}, TextOrder::display);
}

float step_down_fit(std::string_view display_text, float start, float minimum, float available_width,
                    FontFamily family) {
    const auto width_at = [&](float size) { return text_width_in_font(display_text, {family, size}); };
    const float limit = std::max(available_width, 10.0f);
    if (!(start > minimum)) return minimum;
    const float first = width_at(start);
    if (first <= limit) return start;
    // Each size tried is measured with a face of its own, built for it: instead of walking down
    // from the start, the walk begins at the step where the width, which grows with the size,
    // should fit, and goes up or down from there to the largest step that fits.
    const int last = static_cast<int>(std::ceil((start - minimum) / 2));  // the step at or below the minimum
    const auto size_at = [&](int step) { return start - 2 * static_cast<float>(step); };
    const auto fits = [&](int step) { return step >= last || width_at(size_at(step)) <= limit; };
    const float guess = (start - start * limit / first) / 2;
    int step = std::clamp(std::isfinite(guess) ? static_cast<int>(std::ceil(guess)) : last, 1, last);
    if (fits(step)) {
        while (step > 1 && fits(step - 1)) --step;
    } else {
        while (!fits(++step)) {
        }
    }
    return std::max(size_at(step), minimum);
}

Rect paint_section_heading(Rect area, std::string_view title, Rgba colour, float size) {
    const float s = board_scale();
    auto layout = layout_heading_text(visual_text(title), size, s);
    const float x = text::has_hebrew(title) ? area.max.x - layout->size.x - 2 : area.min.x + 2;
    const float y = area.center().y - layout->size.y * 0.5f;
    if (layout->empty()) return {{x, y}, {x, y}};
    return paint_layout(*layout, {x, y}, layout->size.x, colour);
}

}  // namespace korvane::ui
