#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/file.h"
#include "gl_window.h"
#include "platform/image.h"
#include "ui/fonts.h"
#include "ui/measure.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using testing::GlWindow;

constexpr int kFirstSize = 10;
constexpr int kLastSize = 40;

// A mark to look for in a text: its name and where its bytes are.
struct Mark {
    const char* name;
    std::size_t prefix_bytes;
    std::size_t mark_bytes;
};

// The hyphen, minus sign and underscore of a board text, and the minus of a rule's offset as the
// settings window writes it.
constexpr std::string_view kBoardText = "a-b \u221215 x_y";
constexpr Mark kBoardMarks[] = {{"hyphen", 1, 1}, {"minus sign", 4, 3}, {"underscore", 11, 1}};
constexpr std::string_view kOffsetText = "-15 min";
constexpr Mark kOffsetMark = {"offset minus", 0, 1};

// Where a mark was drawn: the columns of its advance and the row's top and height.
struct Drawn {
    std::string what;
    float x0, x1, top, height, size;
};

// White text on black: a stroke is present where it reaches this brightness. The faintest mark
// drawn right, an underscore at 10 pixels, peaks at 120; a face scaled down from a larger size
// loses the hyphen at 14 points altogether.
constexpr int kInk = 100;

// The ink in the middle half of a mark's advance, over the row's height: its brightest pixel and
// how many rows hold ink.
struct Ink {
    int brightest = 0;
    int rows = 0;
};
Ink ink(const platform::RgbaImage& img, float x0, float x1, float top, float height) {
    const float quarter = (x1 - x0) / 4;
    const int from = static_cast<int>(x0 + quarter), to = std::max(from + 1, static_cast<int>(x1 - quarter));
    Ink found;
    for (int y = static_cast<int>(top); y < static_cast<int>(top + height); ++y) {
        int row = 0;
        for (int x = from; x < to; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
            row = std::max(row, static_cast<int>(img.pixels[i]));
        }
        found.brightest = std::max(found.brightest, row);
        if (row >= kInk) ++found.rows;
    }
    return found;
}

// Every size from 10 to 40 points: the board text drawn by the toolkit on the left, the offset by
// ImGui's own text in the face the settings window pushes on the right. Each mark must come out
// as ink and as a thin stroke (not the replacement character). Writes build/glyph-pictures/thin-strokes-N.png.
TEST(ThinStrokes, HyphensMinusSignsAndUnderscoresAtEverySize) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "glyph-pictures";
    fs::create_directories(dir);
    GlWindow window(900, 1080);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});

    // Two pictures, each with the sizes that fit above one another.
    for (auto [first, last] : {std::pair{kFirstSize, 25}, std::pair{26, kLastSize}}) {
        std::vector<Drawn> marks;
        auto draw = [&] {
            marks.clear();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 1));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
            ImGui::Begin("strokes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            float y = 4;
            for (int s = first; s <= last; ++s) {
                const float size = static_cast<float>(s);
                const float height = size * 1.5f;
                const FontRef font{FontFamily::proportional, size};
                label({{10, y}, {500, y + height}}, kBoardText, {.font = font});
                for (const Mark& m : kBoardMarks)
                    marks.push_back({fmt::format("{} at {}", m.name, s),
                                     10 + text_width_in_font(kBoardText.substr(0, m.prefix_bytes), font),
                                     10 + text_width_in_font(kBoardText.substr(0, m.prefix_bytes + m.mark_bytes), font),
                                     y, height, size});

                ImFont* face = toolkit().fonts.font(font);
                ImGui::PushFont(face);
                ImGui::SetWindowFontScale(size / (face->FontSize * face->Scale));
                ImGui::SetCursorPos({520, y});
                ImGui::TextUnformatted(kOffsetText.data(), kOffsetText.data() + kOffsetText.size());
                const auto offset = kOffsetText.substr(kOffsetMark.prefix_bytes, kOffsetMark.mark_bytes);
                marks.push_back({fmt::format("{} at {}", kOffsetMark.name, s), 520,
                                 520 + ImGui::CalcTextSize(offset.data(), offset.data() + offset.size()).x, y, height,
                                 size});
                ImGui::SetWindowFontScale(1);
                ImGui::PopFont();
                y += height + 4;
            }
            ImGui::End();
            ImGui::PopStyleColor(2);
        };
        // The first frame asks for the sizes; what is drawn from then on is checked.
        window.bare_frame(draw);
        const platform::RgbaImage picture = window.bare_frame(draw);
        auto png = platform::encode_png(picture);
        ASSERT_TRUE(png) << png.error();
        ASSERT_TRUE(replace_file(dir / fmt::format("thin-strokes-{}.png", first), *png, 0644));
        for (const Drawn& m : marks) {
            const Ink found = ink(picture, m.x0, m.x1, m.top, m.height);
            EXPECT_GE(found.brightest, kInk) << m.what;
            EXPECT_GE(found.rows, 1) << m.what;
            EXPECT_LE(found.rows, static_cast<int>(m.size * 0.2f) + 1) << m.what;
        }
    }
}

// The decimal point, the hyphen, the underscore and the "…" of a cut name at the sizes the board
// draws on real screens: the legible floor at the board scales between 1.1 and 1.45 and a few
// sizes above it, on displays of 1, 1.25 and 1.3 pixels a point, each mark at a fractional
// position. Each comes out as ink and as a thin stroke. Writes build/glyph-pictures/thin-marks-SCALE.png.
TEST(ThinStrokes, MarksAtTheFractionalScalesOfRealScreens) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "glyph-pictures";
    fs::create_directories(dir);
    constexpr std::pair<const char*, std::string_view> kMarks[] = {
        {"decimal point", "."}, {"hyphen", "-"}, {"underscore", "_"}, {"ellipsis", "\u2026"}};
    std::vector<float> sizes;
    for (float board_scale : {1.1f, 1.2f, 1.25f, 1.3f, 1.45f}) sizes.push_back(smallest_legible_size(board_scale));
    for (float size : {12.0f, 13.0f, 15.0f, 16.5f, 18.0f}) sizes.push_back(size);
    for (float display_scale : {1.0f, 1.25f, 1.3f}) {
        SCOPED_TRACE(fmt::format("display scale {}", display_scale));
        GlWindow window(700, 700, display_scale);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        install_fonts(window.context(), {});
        std::vector<Drawn> marks;
        auto draw = [&] {
            marks.clear();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 1));
            ImGui::Begin("marks", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            float y = 4.3f;
            for (float size : sizes) {
                const float height = size * 1.5f;
                const FontRef font{FontFamily::proportional, size};
                float x = 10.4f;
                for (const auto& [name, mark] : kMarks) {
                    label({{x, y}, {x + 60, y + height}}, mark, {.font = font});
                    marks.push_back({fmt::format("{} at {}", name, size), x - 1, x + text_width_in_font(mark, font) + 1,
                                     y, height, size});
                    x += 60.3f;
                }
                y += height + 4;
            }
            ImGui::End();
            ImGui::PopStyleColor();
        };
        window.bare_frame(draw);
        const platform::RgbaImage picture = window.bare_frame(draw);
        auto png = platform::encode_png(picture);
        ASSERT_TRUE(png) << png.error();
        ASSERT_TRUE(replace_file(dir / fmt::format("thin-marks-{}.png", display_scale), *png, 0644));
        for (const Drawn& m : marks) {
            const float k = display_scale;
            // The whole advance: the mark stands alone.
            const float quarter = (m.x1 - m.x0) / 4;
            const Ink found = ink(picture, (m.x0 - 2 * quarter) * k, (m.x1 + 2 * quarter) * k, m.top * k, m.height * k);
            EXPECT_GE(found.brightest, kInk) << m.what;
            EXPECT_GE(found.rows, 1) << m.what;
            EXPECT_LE(found.rows, static_cast<int>(m.size * k * 0.2f) + 1) << m.what;
        }
    }
}

}  // namespace
}  // namespace korvane::ui
