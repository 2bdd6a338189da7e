#pragma once

#include <optional>

#include "app/settings/config_ui.h"
#include "config/presentation_sections.h"

namespace korvane::app {

// The Advanced page's Branding rows over one `branding` section, drawn into the current window.
// "Browse…" holds the frame while the file dialog is open.
// A chosen file whose name cannot be stored is refused with its message in `refusal`.
void branding_section_body(config::BrandingConfig& branding, std::optional<PathRefusal>& refusal);

}  // namespace korvane::app
