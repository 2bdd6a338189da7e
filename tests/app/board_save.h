#pragma once

#include <optional>

#include "app/settings/config_ui.h"
#include "config/app_config.h"

namespace korvane::app {

// The board's part of a save the settings window asked for, done at once: the document is
// written, and a failure goes back to the window, which opens again with it.
inline void write_as_the_board_does(ConfigUi& ui, std::optional<config::AppConfig>& pending) {
    if (!pending) return;
    if (auto saved = pending->save(ui.config_path); !saved) {
        ui.save_failed(saved.error());
        pending.reset();
    }
}

}  // namespace korvane::app
