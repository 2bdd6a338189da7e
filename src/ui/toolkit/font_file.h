#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane::ui {

inline constexpr std::uintmax_t kMaxFontFileBytes = 32u * 1024 * 1024;

// Reads a font file for the toolkit: only a regular file of at most 32 MiB whose first face
// stb_truetype accepts. The message is the cause alone ("not a regular file", the operating
// system's error text, ...), for the caller's own prefix.
Result<std::string> read_font_file(const std::filesystem::path& path);

// True when the bytes hold a TrueType/OpenType font (or collection) whose table directory lies
// inside the data and whose first face stb_truetype can open.
bool is_usable_font(std::string_view bytes);

}  // namespace korvane::ui
