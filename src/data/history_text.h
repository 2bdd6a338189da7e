#pragma once

// The Jewish history of the day: entries parsed from a saved web page, and the clean-up of the
// configured or overridden history text.

#include <string>
#include <string_view>
#include <unordered_set>

namespace korvane::data {

// Removes every tag and decodes the few entities the pages use.
std::string html_strip_tags_and_decode(std::string_view text);

// "text and links for" (any case and spacing) becomes "entries for".
std::string sanitize_history_reference_phrases(std::string_view text);

// Builds the board's history fragment ("<b>title</b><br>body<br><br>" per entry) from a page's
// UTF-8 text; empty when the page has no history section or no entries.
std::string parse_history_page(std::string_view page);

// Remembers which discarded texts were already reported, so a pasted navigation that stays in
// the configuration is logged once, not every second.
class NavigationWarnings {
public:
    // True the first time a text is seen.
    bool first_time(std::string_view text);

private:
    std::unordered_set<std::size_t> seen_;
};

// Discards a pasted copy of a site's navigation (with a WARN), drops link lines, then applies
// `sanitize_history_reference_phrases`. With `warnings`, each distinct discarded text is logged
// once.
std::string strip_link_footer_lines(std::string_view text, NavigationWarnings* warnings = nullptr);

}  // namespace korvane::data
