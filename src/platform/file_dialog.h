#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::platform {

// One file-type filter: its display name and its extensions without dots ("png", "jpg").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const FileFilter&) const = default;
};

// Shows the desktop's file-open dialog (zenity, else kdialog, found on PATH) with the one filter
// and blocks until the owner answers. Gives the chosen path, or nothing when the owner cancelled,
// the dialog failed, or neither program is installed (the last two log a WARN).
std::optional<std::string> pick_file(const FileFilter& filter);

}  // namespace korvane::platform
