#include "config/toml_form.h"

#include <toml++/toml.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "core/number.h"
#include "core/unicode.h"

namespace korvane::config {

namespace detail {

namespace {

bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

bool has_run_of_three(std::string_view text, char c) {
    return text.find(std::string(3, c)) != std::string_view::npos;
}

void append_escaped(std::string& out, std::string_view text, bool multi_line) {
    int quote_run = 0;
    for (unsigned char c : text) {
        if (c == '"') {
            ++quote_run;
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
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    std::string digits = shortest(value, std::chars_format::fixed);
    if (digits.find('.') == std::string::npos) digits += ".0";
    return digits;
}

}  // namespace

void append_toml_string(std::string& out, std::string_view text) {
    bool control = false, backslash = false, quote = false, apostrophe = false, line_feed = false;
    for (unsigned char c : text) {
        control |= is_control(c);
        backslash |= c == '\\';
        quote |= c == '"';
        apostrophe |= c == '\'';
        line_feed |= c == '\n';
    }
    const char* opening_break = line_feed ? "\n" : "";
    if (!control && !backslash && !quote && !line_feed) {
        out += '"';
        append_escaped(out, text, false);  // a tab still becomes "\t"
        out += '"';
    } else if (!control && !apostrophe && !line_feed) {
        out += '\'';
        out += text;
        out += '\'';
    } else if (!control && !backslash && !has_run_of_three(text, '"')) {
        out += "\"\"\"";
        out += opening_break;
        append_escaped(out, text, true);
        out += "\"\"\"";
    } else if (!control && !has_run_of_three(text, '\'')) {
        out += "'''";
        out += opening_break;
        out += text;
        out += "'''";
    } else if (line_feed) {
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
std::string toml_float(float value) {
    return float_text(value);
}

std::string join_toml_blocks(const std::vector<TomlBlock>& blocks) {
    std::string out;
    for (const auto& block : blocks) {
        const bool root = block.header.empty();
        if (block.lines.empty() && (root || (!block.list_element && block.has_blocks_below))) continue;
        if (!out.empty()) out += '\n';
        out += block.header;
        out += block.lines;
    }
    return out;
}

namespace {

// Byte offset of a line and column (characters) in the text.
std::size_t offset_of(std::string_view text, SourcePos pos) {
    std::size_t offset = 0;
    for (std::uint32_t line = 1; line < pos.line && offset < text.size(); ++line) {
        const auto lf = text.find('\n', offset);
        if (lf == std::string_view::npos) return text.size();
        offset = lf + 1;
    }
    for (std::uint32_t column = 1; column < pos.column && offset < text.size() && text[offset] != '\n'; ++column) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

SourcePos position_of(std::string_view text, std::size_t offset) {
    SourcePos pos{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            pos.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++pos.column;
        }
    }
    return pos;
}

// toml++ points at the value of a key given twice; the second definition is its key.
SourceSpan duplicate_key_span(std::string_view text, SourcePos reported) {
    const std::size_t at = offset_of(text, reported);
    std::size_t i = at;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i > 0 && blank(text[i - 1])) --i;
    if (i == 0 || text[i - 1] != '=') return SourceSpan{reported, {reported.line, reported.column + 1}};
    --i;
    while (i > 0 && blank(text[i - 1])) --i;
    const std::size_t key_end = i;
    while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '{' && text[i - 1] != ',') --i;
    while (i < key_end && blank(text[i])) ++i;
    return SourceSpan{position_of(text, i), position_of(text, key_end)};
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '+' ||
           c == '-' || c == '.';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with single underscores between them, as TOML writes a decimal run.
bool is_digit_run(std::string_view s) {
    if (s.empty() || !is_digit(s.front()) || !is_digit(s.back())) return false;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] == '_' && s[i - 1] == '_') return false;
    for (char c : s)
        if (!is_digit(c) && c != '_') return false;
    return true;
}

std::string without_underscores(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

// A number literal that toml++ cannot hold, read by us: its node, or the message it fails with.
struct BigLiteral {
    std::optional<Node> node;
    std::string message;
};

std::optional<BigLiteral> read_big_literal(std::string_view token) {
    std::string_view body = token;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b'))
        return BigLiteral{std::nullopt, "integer number overflowed"};
    if (is_digit_run(body)) {
        if (body.front() == '0') return std::nullopt;
        const std::string digits = without_underscores(body);
        std::uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        constexpr auto i64_min_magnitude = std::uint64_t{1} << 63;
        if (ec != std::errc() || end != digits.data() + digits.size() || (negative && magnitude > i64_min_magnitude))
            return BigLiteral{std::nullopt, "integer number overflowed"};
        Node node;
        node.kind = Node::Kind::integer;
        node.magnitude = magnitude;
        node.flag = negative && magnitude != 0;
        return BigLiteral{std::move(node), {}};
    }
    // A float: an integer part, then a fraction, an exponent or both.
    const auto e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    const auto dot = mantissa.find('.');
    if (!is_digit_run(mantissa.substr(0, dot)) || (mantissa.size() > 1 && mantissa[0] == '0' && mantissa[1] != '.'))
        return std::nullopt;
    if (dot != std::string_view::npos && !is_digit_run(mantissa.substr(dot + 1))) return std::nullopt;
    if (e != std::string_view::npos) {
        std::string_view exponent = body.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
        if (!is_digit_run(exponent)) return std::nullopt;
    } else if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string clean = without_underscores(body);
    char* end = nullptr;
    const double value = std::strtod(clean.c_str(), &end);
    if (end != clean.c_str() + clean.size()) return std::nullopt;
    if (std::isinf(value)) return BigLiteral{std::nullopt, "floating-point number overflowed"};
    Node node;
    node.kind = Node::Kind::floating;
    node.number = negative ? -value : value;
    return BigLiteral{std::move(node), {}};
}

SourceSpan span_of(const toml::source_region& region) {
    return SourceSpan{{region.begin.line, region.begin.column}, {region.end.line, region.end.column}};
}

using Replacements = std::map<std::pair<std::uint32_t, std::uint32_t>, Node>;

Node convert(const toml::node& from, const Replacements& replacements) {
    Node out;
    out.span = span_of(from.source());
    switch (from.type()) {
        case toml::node_type::table:
            out.kind = Node::Kind::table;
            out.entries.reserve(from.as_table()->size());
            for (auto&& [key, value] : *from.as_table())
                out.entries.emplace_back(std::string(key.str()), convert(value, replacements));
            break;
        case toml::node_type::array:
            out.kind = Node::Kind::array;
            out.items.reserve(from.as_array()->size());
            for (auto&& value : *from.as_array()) out.items.push_back(convert(value, replacements));
            break;
        case toml::node_type::string: {
            if (!replacements.empty()) {
                auto it = replacements.find({out.span.begin.line, out.span.begin.column});
                if (it != replacements.end()) {
                    SourceSpan span = out.span;
                    out = it->second;
                    out.span = span;
                    break;
                }
            }
            out.kind = Node::Kind::string;
            out.text = from.as_string()->get();
            break;
        }
        case toml::node_type::integer: {
            const std::int64_t v = from.as_integer()->get();
            out.kind = Node::Kind::integer;
            out.flag = v < 0;
            out.magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            break;
        }
        case toml::node_type::floating_point:
            out.kind = Node::Kind::floating;
            out.number = from.as_floating_point()->get();
            break;
        case toml::node_type::boolean:
            out.kind = Node::Kind::boolean;
            out.flag = from.as_boolean()->get();
            break;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: out.kind = Node::Kind::datetime; break;
        case toml::node_type::none: out.kind = Node::Kind::null; break;
    }
    return out;
}

// toml++'s texts for the faults that have fixed texts of our own.
struct MessageMapping {
    std::string_view contains;
    std::string_view message;
};
constexpr MessageMapping message_mappings[] = {
    {"cannot redefine existing", "duplicate key"},
};

constexpr int max_literal_patches = 256;

// toml++ recurses once per part of a dotted key or table header and overflows the stack on a
// key of a few hundred thousand parts; no document of ours comes near this many.
constexpr int max_key_parts = 128;

bool is_key_run_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-' || c == ' ' ||
           c == '\t';
}

// The first full stop that makes a key longer than max_key_parts parts, if any.
std::optional<std::size_t> overlong_key(std::string_view text) {
    int dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            if (text.substr(i, 3) == std::string(3, c)) {  // a multi-line string is never a key
                const auto close = text.find(std::string(3, c), i + 3);
                if (close == std::string_view::npos) return std::nullopt;
                i = close + 2;
                dots = 0;
                continue;
            }
            // A one-line string may be a quoted part of a key: it continues the run.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n') j += (c == '"' && text[j] == '\\') ? 2 : 1;
            i = j;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            dots = 0;
        } else if (c == '.') {
            const bool in_number = i > 0 && is_digit(text[i - 1]) && i + 1 < text.size() && is_digit(text[i + 1]);
            if (!in_number && ++dots >= max_key_parts) return i;
        } else if (!is_key_run_char(c)) {
            dots = 0;
        }
    }
    return std::nullopt;
}

}  // namespace

Read<Node> parse_toml_tree(std::string_view text) {
    if (auto at = overlong_key(text)) {
        const SourcePos pos = position_of(text, *at);
        return std::unexpected(
            ReadError{"a dotted key or table header has more than " + std::to_string(max_key_parts) + " parts",
                      SourceSpan{pos, {pos.line, pos.column + 1}},
                      {}});
    }
    std::string patched;
    std::string_view current = text;
    Replacements replacements;
    for (int attempt = 0;; ++attempt) {
        toml::parse_result parsed = toml::parse(current);
        if (parsed) {
            Node root = convert(parsed.table(), replacements);
            root.span = SourceSpan{{1, 1}, {1, 1}};
            return root;
        }
        const auto& error = parsed.error();
        const std::string_view description = error.description();
        const SourcePos pos{error.source().begin.line, error.source().begin.column};
        ReadError failure{std::string(description), SourceSpan{pos, {pos.line, pos.column + 1}}, {}};
        for (const auto& mapping : message_mappings)
            if (description.find(mapping.contains) != std::string_view::npos) failure.message = mapping.message;
        if (failure.message == "duplicate key") failure.span = duplicate_key_span(current, pos);

        const bool number_limit = description.find("is not representable in 64 bits") != std::string_view::npos ||
                                  description.find("exceeds length limit of") != std::string_view::npos ||
                                  description.find("could not be interpreted as a value") != std::string_view::npos ||
                                  description.find("numeric value too long") != std::string_view::npos;
        if (!number_limit || attempt >= max_literal_patches) return std::unexpected(std::move(failure));

        // Find the literal around the error position: toml++ reports it at or just past the literal.
        const std::size_t at = offset_of(current, pos);
        std::size_t begin = at, end = at;
        while (begin > 0 && is_number_char(current[begin - 1])) --begin;
        while (end < current.size() && is_number_char(current[end])) ++end;
        const std::string_view token = current.substr(begin, end - begin);
        auto literal = read_big_literal(token);
        if (!literal || token.size() < 3) return std::unexpected(std::move(failure));

        std::uint32_t column = pos.column - static_cast<std::uint32_t>(at - begin);
        const SourcePos token_begin{pos.line, column};
        if (!literal->node) {
            failure.message = literal->message;
            failure.span = SourceSpan{token_begin, {pos.line, column + static_cast<std::uint32_t>(token.size())}};
            return std::unexpected(std::move(failure));
        }
        // Put a string of the same length in its place, so every position stays, and read the
        // number from our own record of it.
        if (patched.empty()) patched.assign(text);
        patched.replace(begin, token.size(), "\"" + std::string(token.size() - 2, 'x') + "\"");
        current = patched;
        replacements.emplace(std::pair{token_begin.line, token_begin.column}, std::move(*literal->node));
    }
}

}  // namespace detail

namespace {

std::string_view line_of(std::string_view text, std::uint32_t line) {
    std::size_t offset = 0;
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

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

constexpr std::string_view secret_key = "board_token";

// Every quoted fragment of a message replaced, so no part of a secret value shows.
std::string redact_quoted(std::string_view message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\'' || c == '`' || c == '"') {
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
    std::string shown(line_of(text, line));
    std::string message = error.message;
    if (const auto key = shown.find(secret_key); key != std::string::npos) {
        shown = shown.substr(0, key + secret_key.size()) + " = <redacted>";
        message = redact_quoted(message);
    }
    const std::size_t line_chars = character_count(shown);
    std::size_t length = 1;
    if (error.span.end.line == line && error.span.end.column > column)
        length = error.span.end.column - column;
    else if (line_chars >= column)
        length = line_chars - column + 1;
    if (column + length > line_chars + 1 && line_chars >= column) length = line_chars - column + 1;
    if (length == 0) length = 1;

    const std::string line_number = std::to_string(line);
    const std::string gutter(line_number.size() + 1, ' ');
    out += "TOML parse error at line " + line_number + ", column " + std::to_string(column) + "\n";
    out += gutter + "|\n";
    out += line_number + " | " + shown + "\n";
    out += gutter + "|" + std::string(column, ' ') + std::string(length, '^') + "\n";
    out += message + "\n";
    return out;
}

Result<void> check_toml_bytes(std::string_view bytes) {
    if (auto ok = check_utf8(bytes); !ok) return fail(ok.error() + "\n");
    return {};
}

}  // namespace korvane::config
