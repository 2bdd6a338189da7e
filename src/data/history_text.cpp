/*
 * Turns a saved web page into a small HTML fragment of history entries, and cleans history text
 * that may hold link lines or pasted site navigation. The page path cuts out one section, collects
 * titles and bodies separately, pairs them by position and deletes link and biography paragraphs
 * from the joined result. The text path first decides whether to discard the whole text, then
 * filters it line by line. Both finish with the same phrase replacement, and the compiled patterns
 * are built on first use and shared by later calls.
 */
#include "data/history_text.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/lines.h"
#include "core/log.h"
#include "core/unicode.h"
#include "data/fixed_regex.h"
#include "data/text_lines.h"

namespace korvane::data {

namespace {

using detail::re_digit;
using detail::re_space;

struct PagePatterns {
    // The first three each capture one group that the parser reads; the paragraph patterns serve
    // only for deletion and capture nothing.
    std::unique_ptr<RE2> section, title, body, link_paragraph, biography_paragraph;
};

const PagePatterns& page_patterns() {
    // In the patterns {0} stands for the white space class and {1} for the digit class. The lazy
    // section group must be followed by the break_floats div, so it can run past the closing divs
    // of the entries inside it; a body group ends at the first closing div.
    static const PagePatterns p{
        detail::compile_fixed_regex(
            fmt::format(R"((?is)<div{0}+id="jewish_history"[^>]*>(.*?)</div>{0}*<div{0}+class="break_floats")",
                        re_space),
            "valid history regex"),
        detail::compile_fixed_regex(
            fmt::format(R"((?is)<div{0}+class="link{0}+header"[^>]*>{0}*<a[^>]*>(.*?)</a>{0}*</div>)", re_space),
            "valid history regex"),
        detail::compile_fixed_regex(
            fmt::format(R"((?is)<div{0}+id="JewishHistoryBody{1}+"{0}+class="details">{0}*(.*?){0}*</div>)", re_space,
                        re_digit),
            "valid history regex"),
        detail::compile_fixed_regex(
            fmt::format(R"((?is)<p>{0}*<b>{0}*(?:Link|Links|קישור|קישורים){0}*:{0}*</b>.*?</p>)", re_space),
            "valid history regex"),
        detail::compile_fixed_regex(
            fmt::format(R"((?is)<p[^>]*>{0}*Read{0}+(?:a{0}+)?biography{0}*:.*?</p>)", re_space),
            "valid history regex"),
    };
    return p;
}

const RE2& any_tag() {
    static const auto re = detail::compile_fixed_regex("(?is)<[^>]+>", "valid history regex");
    return *re;
}

const RE2& reference_phrase() {
    static const auto re =
        detail::compile_fixed_regex(fmt::format("(?i)text{0}+and{0}+links{0}+for", re_space), "valid history regex");
    return *re;
}

// Group 1 of every match, in order.
std::vector<std::string_view> all_groups(const RE2& re, std::string_view text) {
    // The views point into `text`, so its buffer must outlive the result. FindAndConsume moves
    // `input` past each match, which is what advances the loop.
    std::vector<std::string_view> out;
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece group;
    while (RE2::FindAndConsume(&input, re, &group)) out.emplace_back(group.data(), group.size());
    return out;
}

std::string escape_title(std::string_view title) {
    // The ampersand goes first; otherwise the "&" of a fresh "&lt;" would be escaped again.
    std::string out = detail::replace_all(title, "&", "&amp;");
    out = detail::replace_all(out, "<", "&lt;");
    return detail::replace_all(out, ">", "&gt;");
}

}  // namespace

std::string html_strip_tags_and_decode(std::string_view text) {
    std::string out(text);
    // Tags are removed before entities are decoded, so an encoded "&lt;b&gt;" survives as the
    // visible text "<b>" instead of vanishing as a tag.
    RE2::GlobalReplace(&out, any_tag(), "");
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> entities{{
        {"&nbsp;", " "},
        {"&amp;", "&"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&ndash;", "\u2013"},
        {"&mdash;", "\u2014"},
    }};
    for (auto [entity, replacement] : entities) out = detail::replace_all(out, entity, replacement);
    return out;
}

std::string sanitize_history_reference_phrases(std::string_view text) {
    std::string out(text);
    RE2::GlobalReplace(&out, reference_phrase(), "entries for");
    return out;
}

std::string parse_history_page(std::string_view page) {
    const auto& p = page_patterns();
    re2::StringPiece section;
    if (!RE2::PartialMatch(re2::StringPiece(page.data(), page.size()), *p.section, &section)) return {};
    std::string_view sec(section.data(), section.size());

    std::vector<std::string> titles;
    for (auto raw : all_groups(*p.title, sec)) {
        // Titles become plain text here and are escaped when the fragment is built, while bodies
        // keep their markup.
        std::string title(trim(html_strip_tags_and_decode(raw)));
        if (!title.empty()) titles.push_back(std::move(title));
    }
    auto bodies = all_groups(*p.body, sec);
    if (titles.empty() && bodies.empty()) return {};

    std::string built;
    // With three titles and two bodies only two entries are built. Zero means that one list is
    // empty: bodies alone are shown without headings, and titles alone give an empty fragment.
    std::size_t n = std::min(titles.size(), bodies.size());
    if (n == 0) {
        for (auto body : bodies) {
            built += body;
            built += "<br><br>";
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            built += "<b>";
            built += escape_title(titles[i]);
            built += "</b><br>";
            built += bodies[i];
            built += "<br><br>";
        }
    }
    RE2::GlobalReplace(&built, *p.link_paragraph, "");
    RE2::GlobalReplace(&built, *p.biography_paragraph, "");
    return sanitize_history_reference_phrases(trim(built));
}

bool NavigationWarnings::first_time(std::string_view text) {
    // A handful of distinct texts in a provider's life; the bound only guards against growth.
    if (seen_.size() > 256) seen_.clear();
    // Only the hash is kept, and the insertion succeeds just for a new one. After the set has been
    // emptied, a text reported earlier counts as new again.
    return seen_.insert(std::hash<std::string_view>{}(text)).second;
}

std::string strip_link_footer_lines(std::string_view text, NavigationWarnings* warnings) {
    static constexpr std::array<std::string_view, 4> navigation{"jewish quizzes", "specialty sites:", "chabad locator",
                                                                "ask the rabbi"};
    std::string lower = detail::ascii_lower(text);
    // Two different phrases are needed, so an ordinary entry that mentions one of them is kept;
    // repeating the same phrase counts once.
    int found = 0;
    for (auto phrase : navigation)
        if (lower.find(phrase) != std::string::npos) ++found;
    if (found >= 2) {
        // Without a warnings object each discard is logged.
        if (!warnings || warnings->first_time(text)) {
            log::get("korvane::data")->warn("discarding Chabad page navigation found in Jewish History content");
        }
        return {};
    }

    // These labels must match exactly, while the two below are compared with the lowercased line
    // and so match in any ASCII case.
    static constexpr std::array<std::string_view, 4> link_prefixes{"Link:", "Links:", "קישור:", "קישורים:"};
    static constexpr std::array<std::string_view, 2> lower_prefixes{"read a biography:", "read more:"};
    std::vector<std::string_view> kept;
    for (auto line : split_lines(text)) {
        std::string_view t = trim(line);
        bool drop = false;
        for (auto p : link_prefixes) drop = drop || t.starts_with(p);
        if (!drop) {
            std::string lt = detail::ascii_lower(t);
            for (auto p : lower_prefixes) drop = drop || lt.starts_with(p);
        }
        // The prefix tests use the trimmed line, but the line is kept with its own indentation.
        if (!drop) kept.push_back(line);
    }
    return sanitize_history_reference_phrases(trim(detail::join_lines(kept.begin(), kept.end())));
}

}  // namespace korvane::data
