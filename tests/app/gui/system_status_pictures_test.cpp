#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "app/system_status.h"
#include "config/fields.h"
#include "core/file.h"
#include "platform/image.h"
#include "ui/fonts.h"
#include "ui/gui/gl_window.h"
#include "ui/theme.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {
namespace {
namespace fs = std::filesystem;
using config::ThemePreset;

constexpr ThemePreset kThemes[] = {ThemePreset::heritage, ThemePreset::classic_dark,  ThemePreset::steel_blue,
                                   ThemePreset::forest,   ThemePreset::high_contrast, ThemePreset::paper_light};

struct Rgb {
    double r, g, b;
};

double luminance(Rgb c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `colour` (straight alpha, as ImGui's vertices carry it) laid over `under`.
Rgb over(Rgb under, ImU32 colour) {
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    return {under.r * (1 - c.w) + c.x * c.w, under.g * (1 - c.w) + c.y * c.w, under.b * (1 - c.w) + c.z * c.w};
}

bool inside(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
    auto side = [](ImVec2 p0, ImVec2 p1, ImVec2 q) {
        return (p1.x - p0.x) * (q.y - p0.y) - (p1.y - p0.y) * (q.x - p0.x);
    };
    const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

struct Triangle {
    ImVec2 a, b, c;
    ImU32 colour;
    ImVec4 clip;
};

struct Reading {
    double lowest = 1e9;           // the lowest contrast of any glyph with what lies under it
    std::set<ImU32> text_colours;  // every colour a glyph was drawn in
};

// Reads a window's draw list as it was rendered: each glyph's colour against the fills under its
// middle, composited in drawing order. Shapes are the triangles textured with the atlas's white
// pixel and of one colour; glyphs are the others.
Reading read_contrast(const ImDrawList& list) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::vector<Triangle> fills;
    Reading reading;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) continue;
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            const ImDrawVert* v[3];
            for (int k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
            const bool shape =
                std::all_of(v, v + 3, [&](const ImDrawVert* x) { return x->uv.x == white.x && x->uv.y == white.y; });
            if (shape) {
                if (v[0]->col == v[1]->col && v[1]->col == v[2]->col)
                    fills.push_back({v[0]->pos, v[1]->pos, v[2]->pos, v[0]->col, cmd.ClipRect});
                continue;
            }
            const ImVec2 middle((v[0]->pos.x + v[1]->pos.x + v[2]->pos.x) / 3,
                                (v[0]->pos.y + v[1]->pos.y + v[2]->pos.y) / 3);
            Rgb under{0, 0, 0};
            for (const auto& f : fills)
                if (middle.x >= f.clip.x && middle.x < f.clip.z && middle.y >= f.clip.y && middle.y < f.clip.w &&
                    inside(middle, f.a, f.b, f.c))
                    under = over(under, f.colour);
            reading.lowest = std::min(reading.lowest, contrast(over(under, v[0]->col), under));
            reading.text_colours.insert(v[0]->col | IM_COL32_A_MASK);
        }
    }
    return reading;
}

// The System Status window in every theme: written to build/status-pictures/THEME.png, and every
// text in it, the verdicts, the amber test-clock labels and the title included, at a contrast of
// at least 4.5:1 with what it is drawn on.
TEST(SystemStatusPictures, EveryThemeReadsInTheOwnerPalette) {
    ui::testing::GlWindow window(760, 560);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "status-pictures";
    fs::create_directories(dir);
    ui::install_fonts(window.context(), {});

    config::AppConfig config;
    config.location.name = "קראון הייטס";
    config.timezone = "America/New_York";
    config.location.latitude = 400;  // one configuration issue, listed in red
    config.weather.enabled = true;
    data::DisplayData data;
    data.civil_date = "December 16, 2026";
    data.zmanim.resize(12);
    data.tefillos.resize(3);
    data.shiurei_limud_he = "שיעור";
    data.hayom_yom_he = "…";  // a CHECK row
    const SystemStatusInputs inputs{&config,
                                    &data,
                                    {weather::WeatherStatus::failed, "HTTP status 503"},
                                    -1,
                                    std::chrono::hours(7),
                                    date::year{2026} / 12 / 16};

    for (auto theme : kThemes) {
        const std::string name(config::enum_name(theme));
        SCOPED_TRACE(name);
        ui::install_style(window.context(), theme);
        ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // lines drawn as shapes, told apart from glyphs
        platform::RgbaImage picture;
        bool open = true;
        // The window fits its height to its rows in the frames after the first.
        for (int f = 0; f < 3; ++f)
            picture = window.bare_frame([&] {
                ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
                show_system_status_window(open, inputs);
            });
        auto png = platform::encode_png(picture);
        ASSERT_TRUE(png) << png.error();
        ASSERT_TRUE(replace_file(dir / (name + ".png"), *png, 0644));

        ImGuiWindow* status = ImGui::FindWindowByName("System Status");
        ASSERT_NE(status, nullptr);
        const Reading reading = read_contrast(*status->DrawList);
        EXPECT_GE(reading.lowest, 4.5);
        for (ImU32 colour : {IM_COL32(0x7B, 0xC4, 0x7F, 255), IM_COL32(0xFF, 0x8A, 0x80, 255),
                             IM_COL32(235, 190, 62, 255), IM_COL32(0xEC, 0xEB, 0xE0, 255)})
            EXPECT_TRUE(reading.text_colours.contains(colour)) << fmt::format("{:08X}", colour);
        std::cout << name << ": lowest contrast " << reading.lowest << "\n";
    }
}

}  // namespace
}  // namespace korvane::app
