#pragma once

#include <filesystem>

#include <imgui.h>

#include "config/presentation_sections.h"
#include "ui/toolkit/fonts.h"

namespace korvane::ui {

// The font data names of the board. "david_libre" and "david_libre_bold" are Culmus David CLM
// (medium and bold); "noto_sans", "dejavu_sans" and "dejavu_sans_mono" give the Latin letters,
// digits and symbols that Debian's Noto Sans Hebrew lacks.
inline constexpr std::string_view kNotoHebrew = "noto_hebrew";
inline constexpr std::string_view kDavidLibre = "david_libre";
inline constexpr std::string_view kDavidLibreBold = "david_libre_bold";
inline constexpr std::string_view kDavidOriginal = "david_original";
inline constexpr std::string_view kCustomFont = "custom_font";
inline constexpr std::string_view kNotoSans = "noto_sans";
inline constexpr std::string_view kDejaVuSans = "dejavu_sans";
inline constexpr std::string_view kDejaVuSansMono = "dejavu_sans_mono";

// Where the system keeps one of the board's fonts; empty when it cannot be found.
std::filesystem::path system_font_path(std::string_view name);

// The fonts and families for the `ui.font` settings, with the files read now. "assets/fonts/David.ttf"
// and a relative custom path are read from the working directory.
FontDefinitions board_font_definitions(const config::FontConfig& font);

// Hands the board's fonts to the context's toolkit; they are built before the next frame.
void install_fonts(ImGuiContext* context, const config::FontConfig& font);

}  // namespace korvane::ui
