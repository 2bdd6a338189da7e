#pragma once

#include "ui/toolkit/fonts.h"

namespace korvane::ui {

// False when no font of the family has the character (read from the fonts' own character maps),
// so that it is left out of drawn text rather than drawn as the replacement mark. True while the
// family has no fonts yet, and for a font that cannot be read.
bool family_has_character(const FontDefinitions& definitions, FontFamily family, char32_t c);

}  // namespace korvane::ui
