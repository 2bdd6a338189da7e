#pragma once

// The list editors and the rows with a job of their own that the Advanced sections share, drawn
// with the widget kit. Everything draws into the current window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/zip_lookup.h"
#include "config/presentation_sections.h"
#include "config/schedule_sections.h"
#include "core/channel.h"
#include "core/result.h"

namespace korvane::app {

struct ConfigUi;
struct PathRefusal;

// One service's fixed times: a row per time with Remove, then "Add time".
void edit_fixed_times(std::string_view heading, std::vector<std::string>& times);
// The class list: time, label and Remove per row, then "Add class".
void edit_class_items(std::vector<config::ClassItem>& items);

// Starts a ZIP lookup for a five-digit code; the shell's worker against the built-in service.
using ZipLookupStarter = std::function<OneshotReceiver<Result<ZipLookupResult>>(std::string zip)>;
void advanced_zip_row(ConfigUi& ui, const ZipLookupStarter& start);

// The font file row: its path field and Browse, which asks `pick` for a font file.
using FilePicker = std::function<std::optional<std::string>()>;
void font_file_row(config::FontConfig& font, std::optional<PathRefusal>& refusal, const FilePicker& pick);

}  // namespace korvane::app
