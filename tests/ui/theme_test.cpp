/*
 * Checks the palettes of the presets and how install_style carries one into an ImGui context. The
 * colours and spacing land in the context's current style, and a copy goes to the toolkit's light
 * or dark slot, whichever its preference and the reported system theme select. Each Style test
 * works on a new context, so nothing installed by one test reaches the next.
 */
#include <gtest/gtest.h>

#include "ui/theme.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {
namespace {

using config::ThemePreset;

// A preset left out of this list is skipped by the loop over it without any failure, so add new
// ones here.
constexpr ThemePreset kThemes[] = {ThemePreset::heritage, ThemePreset::classic_dark,  ThemePreset::steel_blue,
                                   ThemePreset::forest,   ThemePreset::high_contrast, ThemePreset::paper_light};

TEST(Palette, FlagsFollowTheTheme) {
    for (auto t : kThemes) {
        ThemePalette p = palette(t);
        EXPECT_EQ(p.heritage, t == ThemePreset::heritage);
        EXPECT_EQ(p.dark, t != ThemePreset::paper_light);
        for (const auto& c : p.colours) EXPECT_EQ(c.a, 255);
    }
    EXPECT_EQ(palette(ThemePreset::paper_light)[0], (Rgba{0xE7, 0xE3, 0xD9, 0xFF}));
    EXPECT_EQ(palette(ThemePreset::heritage)[10], (Rgba{0x34, 0x25, 0x17, 0xFF}));
    EXPECT_EQ(palette(ThemePreset::steel_blue)[12], (Rgba{0x08, 0x0C, 0x12, 0xFF}));
}

class Style : public ::testing::Test {
protected:
    // CreateContext makes the new context current only when there was none before, so it is
    // selected explicitly.
    void SetUp() override { ImGui::SetCurrentContext(context_ = ImGui::CreateContext()); }
    void TearDown() override {
        // Must come before DestroyContext, while the pointer still names a live context.
        forget_toolkit(context_);
        ImGui::DestroyContext(context_);
    }
    ImGuiContext* context_ = nullptr;
};

TEST_F(Style, SetsBackgroundsAndSpacingAndKeepsTheRest) {
    // Copied by value, because GetStyle returns a reference to the style that install_style is
    // about to change.
    const ImVec4 button = ImGui::GetStyle().Colors[ImGuiCol_Button];
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    install_style(context_, ThemePreset::paper_light);
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_FALSE(toolkit().dark_mode);
    // All four backgrounds take colour 0 of the palette. They are compared as packed 8-bit values
    // because the style stores floats.
    for (ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_FrameBg, ImGuiCol_FrameBgActive})
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[c]), IM_COL32(0xE7, 0xE3, 0xD9, 0xFF)) << c;
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.ItemSpacing.y, 5);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Button]), ImGui::ColorConvertFloat4ToU32(button));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), ImGui::ColorConvertFloat4ToU32(text));

    // A second install on the same context must replace both the flag and the colours of the
    // first.
    install_style(context_, ThemePreset::forest);
    EXPECT_TRUE(toolkit().dark_mode);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]),
              IM_COL32(0x0C, 0x12, 0x0E, 0xFF));
}

TEST_F(Style, HandOverFillsOnlyTheSlotOfTheThemeInUse) {
    StyleSlots& slots = toolkit().styles;
    const ImGuiStyle light_before = slots.light;
    slots.preference = ThemePreference::system;
    // With the preference on system, this report picks the slot, so the install below must fill
    // dark and leave light untouched.
    slots.system_theme = Theme::dark;
    install_style(context_, ThemePreset::steel_blue);
    EXPECT_EQ(slots.dark.ItemSpacing.x, 8);
    EXPECT_EQ(slots.light.ItemSpacing.x, light_before.ItemSpacing.x);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(slots.light.Colors[ImGuiCol_WindowBg]),
              ImGui::ColorConvertFloat4ToU32(light_before.Colors[ImGuiCol_WindowBg]));

    slots.system_theme.reset();  // no report from the system: the fallback (dark) is in use
    EXPECT_EQ(slots.active(), Theme::dark);
    // The slot follows the preference and not the palette: forest is a dark theme, yet it lands in
    // the light slot, while the dark slot keeps steel_blue from the first install.
    slots.preference = ThemePreference::light;
    install_style(context_, ThemePreset::forest);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(slots.light.Colors[ImGuiCol_WindowBg]), IM_COL32(0x0C, 0x12, 0x0E, 0xFF));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(slots.dark.Colors[ImGuiCol_WindowBg]), IM_COL32(0x0A, 0x10, 0x18, 0xFF));
}

}  // namespace
}  // namespace korvane::ui
