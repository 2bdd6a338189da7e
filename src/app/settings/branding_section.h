#pragma once

#include "config/presentation_sections.h"

namespace korvane::app {

// The Advanced page's Branding rows over one `branding` section, drawn into the current window.
// "Browse…" holds the frame while the file dialog is open.
void branding_section_body(config::BrandingConfig& branding);

}  // namespace korvane::app
