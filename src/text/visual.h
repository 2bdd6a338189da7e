#pragma once

#include <string>
#include <string_view>

namespace korvane::text {

// True when the text holds a Hebrew letter or mark (U+0590..U+05FF) or a Hebrew presentation
// form (U+FB1D..U+FB4F): the texts that are drawn in display order and right-aligned.
bool has_hebrew(std::string_view text);

// The text in display order for a painter that lays runs out strictly left to right. A text
// without Hebrew comes back unchanged; otherwise every line (split at line feeds only) is
// reordered on its own by the bidirectional algorithm, and the paired brackets ( ) < > [ ] { }
// « » ‹ › are mirrored where they end up at a right-to-left level. Line feeds stay where they
// were, and every other character occurs exactly once, so wrapping must happen before this.
std::string visual(std::string_view logical);

// Removes the characters that draw nothing but would show as a missing glyph: directional marks,
// embeddings and isolates, zero-width spaces and joiners, the soft hyphen, the byte order mark
// and the tag characters. Runs after `visual`, which needs the marks to order the line.
std::string remove_invisible_format(std::string_view text);
bool has_invisible_format(std::string_view text);

}  // namespace korvane::text
