/*
 * Reads a small subset of HTML in one left-to-right pass. Text collects in a pending buffer; each
 * known tag first flushes it as a run styled by the bold, italic and link depths in force, then
 * changes a depth or appends line feeds. Entities are decoded only at the flush, after the tags
 * have been cut out, so an escaped angle bracket shows as text and cannot start a tag. Nothing is
 * measured here: the wrap width is just carried along in the result. `tenths_key` stands apart and
 * turns floats into integers that compare exactly.
 */
#include "ui/rich_text.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/unicode.h"

namespace korvane::ui {

namespace {

struct Entity {
    std::string_view name;
    std::string_view text;
};

constexpr std::array<Entity, 8> kEntities{{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&ndash;", "\u2013"},
    {"&mdash;", "\u2014"},
}};

enum class TagEffect { bold, italic, link, paragraph, line_break, division, none };

struct TagRule {
    std::string_view name;
    TagEffect effect;
};

constexpr std::array<TagRule, 10> kTags{{
    {"b", TagEffect::bold},
    {"strong", TagEffect::bold},
    {"i", TagEffect::italic},
    {"em", TagEffect::italic},
    {"u", TagEffect::none},
    {"a", TagEffect::link},
    {"p", TagEffect::paragraph},
    {"br", TagEffect::line_break},
    {"div", TagEffect::division},
    {"span", TagEffect::none},
}};

constexpr float kLineFeedSize = 14;

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A closing tag without an opener leaves the depth at zero; the unsigned count would otherwise
// wrap and style the rest of the page.
void step(unsigned& depth, bool closing) {
    if (!closing)
        ++depth;
    else if (depth > 0)
        --depth;
}

// The feeds form a run of their own with a fixed font and size, whatever the style of the text
// around them.
void append_line_feeds(RichText& out, int count, Rgba main) {
    out.runs.push_back(
        {std::string(static_cast<std::size_t>(count), '\n'), {FontFamily::proportional, kLineFeedSize}, main});
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            bool matched = false;
            // A match needs the exact spelling, case and semicolon included. Otherwise the "&" is
            // copied alone and reading goes on at the next character.
            for (const auto& e : kEntities)
                if (text.substr(i, e.name.size()) == e.name) {
                    out += e.text;
                    i += e.name.size();
                    matched = true;
                    break;
                }
            if (matched) continue;
        }
        out += text[i++];
    }
    return out;
}

void append_html_run(RichText& out, std::string_view pending, const HtmlStyleDepths& depths, float size, Rgba main,
                     Rgba accent) {
    if (pending.empty()) return;
    const FontFamily family = depths.bold > 0 || depths.italic > 0 ? FontFamily::bold : FontFamily::proportional;
    out.runs.push_back({decode_html_entities(pending), {family, size}, depths.link > 0 ? accent : main});
}

RichText layout_job_from_simple_html(std::string_view html, float wrap_width, float size, Rgba main, Rgba accent) {
    RichText out;
    out.wrap_width = wrap_width;
    HtmlStyleDepths depths;
    std::string pending;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            pending += html[i++];
            continue;
        }
        const std::size_t close = html.find('>', i + 1);
        // Without a closing ">" the whole rest of the page counts as the tag, and the loop ends
        // after it.
        std::string_view tag = close == std::string_view::npos ? html.substr(i + 1) : html.substr(i + 1, close - i - 1);
        i = close == std::string_view::npos ? html.size() : close + 1;

        tag = trim(tag);
        const bool closing = tag.starts_with('/');
        if (closing) tag.remove_prefix(1);
        while (!tag.empty() && is_ascii_space(tag.front())) tag.remove_prefix(1);
        std::size_t end = 0;
        while (end < tag.size() && !is_ascii_space(tag[end])) ++end;
        // The name ends at the first whitespace, so attributes are ignored. Trailing slashes go
        // too: "br/" and "br /" both read as "br".
        std::string name(tag.substr(0, end));
        while (!name.empty() && name.back() == '/') name.pop_back();
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

        const TagRule* rule = nullptr;
        for (const auto& r : kTags)
            if (r.name == name) rule = &r;
        if (rule == nullptr) continue;  // unknown tags vanish; the text on both sides stays one run

        // Flushed before the depths change, so the text keeps the style it was read under. A known
        // tag without effect, such as "span", also ends the run here.
        append_html_run(out, pending, depths, size, main, accent);
        pending.clear();
        switch (rule->effect) {
            case TagEffect::bold: step(depths.bold, closing); break;
            case TagEffect::italic: step(depths.italic, closing); break;
            case TagEffect::link: step(depths.link, closing); break;
            case TagEffect::paragraph:
                if (closing) append_line_feeds(out, 2, main);
                break;
            case TagEffect::line_break: append_line_feeds(out, 1, main); break;
            case TagEffect::division:
                if (closing) append_line_feeds(out, 1, main);
                break;
            case TagEffect::none: break;
        }
    }
    append_html_run(out, pending, depths, size, main, accent);
    return out;
}

std::int32_t tenths_key(float value) {
    // Widened to double, because the largest 32-bit integer has no exact float. 12.34 gives 123.
    const double v = std::round(static_cast<double>(value) * 10.0);
    // Only NaN differs from itself. It and out-of-range values are dealt with before the cast,
    // which is undefined for them.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace korvane::ui
