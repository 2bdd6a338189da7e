/*
 * Writes configuration values as TOML text, reads TOML text into the Node tree, and turns a read
 * error into a message with the source line and a marker. Reading first lets prepare_toml rework
 * the text where needed, then runs toml++ on the result, and convert puts replaced literals and
 * letters back while it copies the parser's tree. Positions therefore exist in two forms, the
 * parser's and the input's, and input_position leads from the first to the second before anything
 * is reported. When both the preparation and the parser find a fault, their positions decide which
 * one is returned. The error text hides the line content and quoted message parts that may hold
 * the board token.
 */
#include "config/toml_form.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "config/toml_prescan.h"
#include "core/number.h"
#include "core/unicode.h"

namespace korvane::config {

namespace detail {

namespace {

// Tab and line feed are left out because append_toml_string handles them on their own. A carriage
// return does count, so text with CRLF line ends takes an escaped form and keeps its \r. Bytes
// from 0x80 up, as in UTF-8 letters, do not count.
bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

// Three quotes in a row would close a multi-line string early, so this decides whether text can
// stand there unescaped.
bool has_run_of_three(std::string_view text, char c) {
    return text.find(std::string(3, c)) != std::string_view::npos;
}

// Writes only the content; the caller adds the delimiters, and multi_line must match the ones it
// chose.
void append_escaped(std::string& out, std::string_view text, bool multi_line) {
    int quote_run = 0;
    for (unsigned char c : text) {
        if (c == '"') {
            ++quote_run;
            // On several lines just the third quote of a run is escaped, and counting starts again
            // after it. Five quotes become two plain, one escaped and two plain, so three bare
            // ones never meet. Up to two may stand right before the closing delimiter, which TOML
            // allows.
            if (!multi_line || quote_run == 3) {
                out += "\\\"";
                quote_run = 0;
            } else {
                out += '"';
            }
            continue;
        }
        quote_run = 0;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += multi_line ? "\n" : "\\n"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

template <class F>
std::string float_text(F value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero is handled apart so that the sign of a negative zero survives.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    std::string digits = shortest(value, std::chars_format::fixed);
    // Without a fraction TOML would read the number back as an integer, so 10 is written as 10.0.
    if (digits.find('.') == std::string::npos) digits += ".0";
    return digits;
}

}  // namespace

// Picks the first form that can hold the text, from plain quotes to full escaping. The order
// matters: each branch relies on the earlier ones having been refused. Empty text takes the first
// branch and gives a pair of quotes.
void append_toml_string(std::string& out, std::string_view text) {
    bool control = false, backslash = false, quote = false, apostrophe = false, line_feed = false;
    for (unsigned char c : text) {
        control |= is_control(c);
        backslash |= c == '\\';
        quote |= c == '"';
        apostrophe |= c == '\'';
        line_feed |= c == '\n';
    }
    // TOML drops a line feed directly after a multi-line opening. Writing one there keeps a text
    // that itself begins with a line feed from losing it.
    const char* opening_break = line_feed ? "\n" : "";
    if (!control && !backslash && !quote && !line_feed) {
        out += '"';
        append_escaped(out, text, false);  // a tab still becomes "\t"
        out += '"';
    } else if (!control && !apostrophe && !line_feed) {
        // A literal string has no escapes, so quotes and backslashes stand as they are, and
        // C:\temp needs no doubling. An apostrophe would end it, which is why the condition
        // excludes one.
        out += '\'';
        out += text;
        out += '\'';
    } else if (!control && !backslash && !has_run_of_three(text, '"')) {
        // Reached with a line feed, or with quotes and an apostrophe together, such as it's "on".
        // No quote needs an escape here, since a run of three has been ruled out.
        out += "\"\"\"";
        out += opening_break;
        append_escaped(out, text, true);
        out += "\"\"\"";
    } else if (!control && !has_run_of_three(text, '\'')) {
        // Takes text whose backslashes, or run of three quotes, kept it out of the form above. The
        // content goes in raw, so a run of three apostrophes has to be excluded.
        out += "'''";
        out += opening_break;
        out += text;
        out += "'''";
    } else if (line_feed) {
        // What is left contains a control character, or runs of three of both quote kinds.
        // Escaping copes with either while the line feeds stay real line breaks.
        out += "\"\"\"\n";
        append_escaped(out, text, true);
        out += "\"\"\"";
    } else {
        out += '"';
        append_escaped(out, text, false);
        out += '"';
    }
}

std::string toml_float(double value) {
    return float_text(value);
}
// Formats the 32-bit value itself. Widened to double, 0.1f is 0.10000000149011612, and those
// digits would end up in the text.
std::string toml_float(float value) {
    return float_text(value);
}

// Header and lines are joined as they come, so both must bring their own line ends.
std::string join_toml_blocks(const std::vector<TomlBlock>& blocks) {
    std::string out;
    for (const auto& block : blocks) {
        const bool root = block.header.empty();
        // An empty table with tables below it needs no header, as a header like [a.b] already
        // creates a. An empty table with nothing below keeps its header, or the table would
        // vanish, and a list element keeps it because the header itself adds the element.
        if (block.lines.empty() && (root || (!block.list_element && block.has_blocks_below))) continue;
        if (!out.empty()) out += '\n';
        out += block.header;
        out += block.lines;
    }
    return out;
}

namespace {

// Byte offset of a line and column (characters, as the parser counts them) in the text.
std::size_t offset_of(std::string_view text, SourcePos pos) {
    std::size_t offset = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::uint32_t line = 1; line < pos.line && offset < text.size(); ++line) {
        const auto lf = text.find('\n', offset);
        if (lf == std::string_view::npos) return text.size();
        offset = lf + 1;
    }
    // Each step passes a lead byte and its continuation bytes. In "éa", column 2 is byte offset 2.
    // A column beyond the line stops at its line feed, and a line beyond the text gives the text's
    // size.
    for (std::uint32_t column = 1; column < pos.column && offset < text.size() && text[offset] != '\n'; ++column) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

// toml++ points at the value of a key given twice; the second definition is its key.
SourceSpan duplicate_key_span(std::string_view text, SourcePos reported) {
    // Walks backwards from the value over blanks, the equals sign and more blanks to the end of
    // the key. If the third line is "a = 3", the report at column 5 leads back to the key at
    // columns 1 to 2.
    const std::size_t at = offset_of(text, reported);
    std::size_t i = at;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i > 0 && blank(text[i - 1])) --i;
    // No equals sign before the position means there is no key to find this way, so one character
    // is marked where the parser pointed.
    if (i == 0 || text[i - 1] != '=') return SourceSpan{reported, {reported.line, reported.column + 1}};
    --i;
    while (i > 0 && blank(text[i - 1])) --i;
    // The key starts after the nearest line feed, opening brace or comma, so a repeated key inside
    // an inline table is found as well.
    const std::size_t key_end = i;
    while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '{' && text[i - 1] != ',') --i;
    while (i < key_end && blank(text[i])) ++i;
    return SourceSpan{toml_position(text, i), toml_position(text, key_end)};
}

// A region of the parser's text in the input.
SourceSpan span_of(const toml::source_region& region, const PreparedToml& prepared) {
    return SourceSpan{input_position(prepared, {region.begin.line, region.begin.column}),
                      input_position(prepared, {region.end.line, region.end.column})};
}

using Replacements = std::map<std::pair<std::uint32_t, std::uint32_t>, Node>;

using StandIns = std::vector<std::pair<char32_t, char32_t>>;

// What convert needs on its way down the tree. It only borrows, so the prepared text and the
// replacement map must outlive the conversion.
struct Literals {
    const PreparedToml& prepared;
    Replacements& replacements;  // each taken once
    const StandIns& stand_ins;
    const std::vector<std::pair<SourcePos, std::string_view>>& floats;
};

// A float's literal, without its underscores; empty when the walk did not see it.
std::string float_literal(const Literals& literals, SourcePos at) {
    // The binary search needs the entries sorted by line, then column, and the position must be
    // one in the input, not in the parser's text.
    const auto& floats = literals.floats;
    const auto it = std::lower_bound(floats.begin(), floats.end(), at, [](const auto& entry, SourcePos pos) {
        return std::pair{entry.first.line, entry.first.column} < std::pair{pos.line, pos.column};
    });
    if (it == floats.end() || it->first != at) return {};
    std::string out;
    // The reader passes this text to from_chars, which stops at an underscore, so 1_000.5 has to
    // become 1000.5.
    for (const char c : it->second)
        if (c != '_') out += c;
    return out;
}

// Copies one parser node and, by recursion, those below it. Spans are mapped to the input first,
// since both lookups by position, for replaced literals and for float texts, use input positions.
Node convert(const toml::node& from, const Literals& literals) {
    Replacements& replacements = literals.replacements;
    const StandIns& stand_ins = literals.stand_ins;
    Node out;
    out.span = span_of(from.source(), literals.prepared);
    switch (from.type()) {
        case toml::node_type::table:
            out.kind = Node::Kind::table;
            out.entries.reserve(from.as_table()->size());
            for (auto&& [key, value] : *from.as_table())
                out.entries.emplace_back(restore_letters(key.str(), stand_ins), convert(value, literals));
            // The parser orders keys by their bytes, and a stand-in sorts apart from its letter.
            if (!stand_ins.empty())
                std::sort(out.entries.begin(), out.entries.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
            break;
        case toml::node_type::array:
            out.kind = Node::Kind::array;
            out.items.reserve(from.as_array()->size());
            for (auto&& value : *from.as_array()) out.items.push_back(convert(value, literals));
            break;
        case toml::node_type::string: {
            // A number that prepare_toml set aside stands in the parser's text as a string. One
            // that begins at a recorded position is swapped for the prepared node.
            if (!replacements.empty()) {
                auto it = replacements.find({out.span.begin.line, out.span.begin.column});
                if (it != replacements.end()) {
                    // The assignment overwrites the whole node, so the span is saved before it and
                    // set again after. The map entry is left moved from, which is fine because a
                    // position is visited once.
                    SourceSpan span = out.span;
                    out = std::move(it->second);
                    out.span = span;
                    break;
                }
            }
            out.kind = Node::Kind::string;
            out.text = restore_letters(from.as_string()->get(), stand_ins);
            break;
        }
        case toml::node_type::integer: {
            const std::int64_t v = from.as_integer()->get();
            out.kind = Node::Kind::integer;
            out.flag = v < 0;
            // Sign and magnitude are kept apart. The subtraction is unsigned because negating the
            // lowest 64-bit value would overflow: it gives 9223372036854775808 for that one and 5
            // for -5.
            out.magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            break;
        }
        case toml::node_type::floating_point:
            out.kind = Node::Kind::floating;
            out.number = from.as_floating_point()->get();
            // The literal goes along with the double so that a 32-bit member can be rounded once
            // from the digits rather than a second time from the double.
            out.text = float_literal(literals, out.span.begin);
            break;
        case toml::node_type::boolean:
            out.kind = Node::Kind::boolean;
            out.flag = from.as_boolean()->get();
            break;
        // Only the kind is kept, with no entries. Where a record is wanted, read_record treats
        // such a node as an empty table: defaults fill it, or a required key is reported missing.
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: out.kind = Node::Kind::datetime; break;
        case toml::node_type::none: out.kind = Node::Kind::null; break;
    }
    return out;
}

// toml++'s texts for the faults that have fixed texts of our own.
struct MessageMapping {
    // Looked for anywhere in the parser's description; a match replaces the whole message.
    std::string_view contains;
    std::string_view message;
};
constexpr MessageMapping message_mappings[] = {
    {"cannot redefine existing", "duplicate key"},
};

// A strict order by line, then column; equal positions are not before each other, and
// parse_toml_tree relies on that to treat a tie separately.
bool before(SourcePos a, SourcePos b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// `text`: the parser's.
ReadError parser_error(const toml::parse_error& error, std::string_view text, const PreparedToml& prepared) {
    const std::string description = restore_letters(error.description(), prepared.stand_ins, true);
    // Both forms of the position are kept: parsed fits the parser's text, which duplicate_key_span
    // searches, while pos is what the user sees.
    const SourcePos parsed{error.source().begin.line, error.source().begin.column};
    const SourcePos pos = input_position(prepared, parsed);
    ReadError failure{description, SourceSpan{pos, {pos.line, pos.column + 1}}, {}};
    for (const auto& mapping : message_mappings)
        if (description.find(mapping.contains) != std::string::npos) failure.message = mapping.message;
    // Compares with the text from message_mappings, so changing that entry without this line would
    // lose the span of the key.
    if (failure.message == "duplicate key") {
        const SourceSpan span = duplicate_key_span(text, parsed);
        failure.span = SourceSpan{input_position(prepared, span.begin), input_position(prepared, span.end)};
    }
    return failure;
}

}  // namespace

// Prepares, parses and converts, and returns either the whole tree or a single error.
Read<Node> parse_toml_tree(std::string_view text, bool shorten) {
    PreparedToml prepared = prepare_toml(text, shorten);
    // A fault without a position cannot be ordered against the parser's, so it is returned before
    // parsing.
    if (prepared.fault && !prepared.fault->span.known()) return std::unexpected(std::move(*prepared.fault));

    Replacements replacements;
    std::optional<ReadError> literal_error;  // the first literal beyond every range
    for (auto& literal : prepared.literals) {
        // A literal either has a node that can stand in the tree or a message saying why not. Only
        // the first message is kept.
        if (literal.node) {
            literal.node->span = literal.span;
            replacements.emplace(std::pair{literal.begin.line, literal.begin.column}, std::move(*literal.node));
        } else if (!literal_error) {
            literal_error = ReadError{std::move(literal.message), literal.span, {}};
        }
    }

    // Of our own faults the first; literals are only read before the fault the walk stopped at.
    const bool ours_is_literal = literal_error.has_value();
    // Moving from the optional leaves it engaged, so the later test of prepared.fault still tells
    // whether the walk stopped early.
    std::optional<ReadError> ours = ours_is_literal ? std::move(literal_error) : std::move(prepared.fault);

    // The view may point into prepared, which therefore has to live until the conversion is done.
    const std::string_view parsed_text = prepared.text ? std::string_view(*prepared.text) : text;
    // The result can carry an error only because toml++ is built without exceptions; with them a
    // fault would be thrown instead.
    toml::parse_result parsed = toml::parse(parsed_text);
    if (!parsed) {
        const SourcePos reported =
            input_position(prepared, {parsed.error().source().begin.line, parsed.error().source().begin.column});
        // The fault that stands first in the text is reported. At the same place the parser's
        // error comes first, since it checks a key before it reads the value; but where we cut the
        // text short, the parser only finds its end there, which is no fault of the text.
        const std::string_view description = parsed.error().description();
        const bool cut_short = prepared.fault && (description.find("end-of-file") != std::string_view::npos ||
                                                  description.find("EOF") != std::string_view::npos);
        if (ours &&
            (cut_short || before(ours->span.begin, reported) || (ours->span.begin == reported && !ours_is_literal)))
            return std::unexpected(std::move(*ours));
        ReadError failure = parser_error(parsed.error(), parsed_text, prepared);
        // A message that names the character at a literal we replaced names the literal's own.
        for (const auto& literal : prepared.literals) {
            if (literal.begin == reported) {
                // If 99999999999999999999 was replaced by a string, the parser complains of a
                // quote the user never wrote. The character at that place in the input, here 9,
                // takes its position in the message.
                const std::size_t quote = failure.message.find("'\"'");
                if (quote != std::string::npos)
                    failure.message.replace(quote + 1, 1, 1, text[offset_of(text, reported)]);
            }
        }
        return std::unexpected(std::move(failure));
    }
    // The parser can accept text that still has a fault of ours, for example where an unreadable
    // number was replaced, so success alone is not enough.
    if (ours) return std::unexpected(std::move(*ours));
    Node root = convert(parsed.table(), Literals{prepared, replacements, prepared.stand_ins, prepared.float_literals});
    root.span = SourceSpan{{1, 1}, {1, 1}};
    return root;
}

}  // namespace detail

namespace {

// Lines count from 1, and a line past the end gives an empty view. The result points into text,
// without the line feed or a carriage return before it.
std::string_view line_of(std::string_view text, std::uint32_t line) {
    std::size_t offset = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::uint32_t i = 1; i < line; ++i) {
        const auto lf = text.find('\n', offset);
        if (lf == std::string_view::npos) return {};
        offset = lf + 1;
    }
    auto end = text.find('\n', offset);
    if (end == std::string_view::npos) end = text.size();
    std::string_view result = text.substr(offset, end - offset);
    if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
    return result;
}

// Cuts only before a lead byte, so no character is split. The counter advances on lead bytes
// alone: for "éa" and a count of 1 the loop passes both bytes of é and stops at offset 2.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return text.substr(0, end);
}

// Counts every byte that is not a continuation byte, the same unit as the columns, so lengths and
// columns can be compared.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// Must match the key in the descriptor of RemoteManagementConfig, because the search is for this
// exact text.
constexpr std::string_view secret_key = "board_token";
// An array under this key can hold the token with no board_token on the line, so its name alone is
// a reason to hide the line.
constexpr std::string_view positional_secret_key = "remote_management";

// Every quoted fragment of a message replaced, so no part of a secret value shows.
std::string redact_quoted(std::string_view message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\'' || c == '`' || c == '"') {
            // Only the same character closes a fragment, so other quotes inside it vanish with it.
            // Jumping to the closing one keeps it from opening a new fragment.
            const auto close = message.find(c, i + 1);
            if (close != std::string_view::npos) {
                out += c;
                out += "<redacted>";
                out += c;
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

// An error without a position gives the message and the dotted key path, such as in
// `services.mincha`. One with a position gives the line, a marker below it and the message,
// without the path.
std::string toml_error_text(const ReadError& error, std::string_view text) {
    std::string out;
    if (!error.span.known()) {
        out = error.message + "\n";
        if (!error.key_path.empty()) {
            out += "in `";
            for (std::size_t i = 0; i < error.key_path.size(); ++i) {
                if (i) out += '.';
                out += error.key_path[i];
            }
            out += "`\n";
        }
        return out;
    }
    const auto [line, column] = error.span.begin;
    // The line as it is, or what is shown in its place.
    std::string_view shown = line_of(text, line);
    // Declared out here because shown may become a view of it and is used until the end.
    std::string replaced;
    std::string message = error.message;
    bool secret = false;
    // The key anywhere in the line is enough. The text up to and including it stays, and
    // everything after it is dropped.
    if (const auto key = shown.find(secret_key); key != std::string::npos) {
        replaced = std::string(shown.substr(0, key + secret_key.size())) + " = <redacted>";
        shown = replaced;
        secret = true;
    } else {
        // A value over several lines, or under a key written with escapes.
        std::optional<SourcePos> stopped;
        for (const auto& span : detail::secret_spans(text, &stopped)) {
            // On the line where the key ends, the part up to the key is kept; on the following
            // lines of the value nothing is shown.
            if (line < span.key_end.line || line > span.last_line) continue;
            replaced = line == span.key_end.line
                           ? std::string(first_characters(shown, span.key_end.column - 1)) + " = <redacted>"
                           : "<redacted>";
            shown = replaced;
            secret = true;
            break;
        }
        // Past where the walk ended nothing is known: a key given a quoted value there, or the
        // record's positional form, may be the token's, so that part of the line is not shown.
        if (!secret && stopped && stopped->line < line) {
            replaced = "<redacted>";
            shown = replaced;
            secret = true;
        } else if (!secret && stopped && stopped->line == line) {
            const std::string_view before = first_characters(shown, stopped->column - 1);
            const std::string_view rest = shown.substr(before.size());
            // An equals sign together with a quote, or with the name of the record, is taken as a
            // possible token, and the line is cut where the walk stopped.
            const bool may_hold_token = rest.find('=') != std::string_view::npos &&
                                        (rest.find_first_of("\"'") != std::string_view::npos ||
                                         rest.find(positional_secret_key) != std::string_view::npos);
            if (may_hold_token) {
                replaced = std::string(before) + "<redacted>";
                shown = replaced;
                secret = true;
            }
        }
    }
    // Reader messages can quote the value they refuse, so hiding the line alone would not be
    // enough.
    if (secret) message = redact_quoted(message);
    // Measured on the text as shown, after any replacement, so that the marker is fitted to what
    // is printed.
    const std::size_t line_chars = character_count(shown);
    std::size_t length = 1;
    if (error.span.end.line == line && error.span.end.column > column)
        length = error.span.end.column - column;
    else if (line_chars >= column)
        length = line_chars - column + 1;
    // Keeps the marker within the line. With 10 characters shown, column 5 and a span of 15, the
    // length becomes 6 and covers columns 5 to 10. A span that ends on another line was already
    // taken to the end of this one.
    if (column + length > line_chars + 1 && line_chars >= column) length = line_chars - column + 1;
    if (length == 0) length = 1;

    // Appended in place: the line may be as long as the file.
    const std::string line_number = std::to_string(line);
    // As wide as the line number and the blank after it, so the bars stand in one column.
    const std::string gutter(line_number.size() + 1, ' ');
    out.reserve(64 + 3 * line_number.size() + shown.size() + column + length + message.size());
    out += "TOML parse error at line ";
    out += line_number;
    out += ", column ";
    out += std::to_string(column);
    out += "\n";
    out += gutter;
    out += "|\n";
    out += line_number;
    out += " | ";
    out += shown;
    out += "\n";
    out += gutter;
    out += "|";
    // One blank matches the one after the bar, and column - 1 more lead to the marked character,
    // which makes column in all.
    out.append(column, ' ');
    out.append(length, '^');
    out += "\n";
    out += message;
    out += "\n";
    return out;
}

// Adds a line feed to the failure so that it ends like the texts from toml_error_text.
Result<void> check_toml_bytes(std::string_view bytes) {
    if (auto ok = check_utf8(bytes); !ok) return fail(ok.error() + "\n");
    return {};
}

}  // namespace korvane::config
