/*
 * Turns nodes of the neutral value tree into typed values for a record reader, and builds the
 * error when a node does not fit. A reader first looks at the node's kind, then at its range or
 * name, and returns either the value or a ReadError that carries a node's span. The dialect
 * decides how a float is spelled in messages and how an enumeration written as a map is checked.
 * The functions keep no state between calls and leave the tree unchanged.
 */
#include "config/value_tree.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "config/toml_form.h"
#include "core/number.h"

namespace korvane::config::detail {

Node::~Node() = default;

namespace {

// Kept unsigned so that it compares directly with a node's magnitude, which can go up to 2^64 - 1.
constexpr std::uint64_t i64_max_magnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::string integer_text(const Node& node) {
    return (node.flag ? "-" : "") + std::to_string(node.magnitude);
}

// Quotation marks, backslashes and control characters escaped, as messages show a found string.
std::string quoted_for_message(std::string_view text) {
    std::string out = "\"";
    // Unsigned, because a signed char would make the bytes of non-ASCII UTF-8 negative and send
    // them down the control character branch; this way they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string_view kind_word(const Node& node) {
    switch (node.kind) {
        case Node::Kind::string: return "string";
        case Node::Kind::integer: return "integer";
        case Node::Kind::floating: return "float";
        case Node::Kind::boolean: return "boolean";
        case Node::Kind::datetime: return "datetime";
        case Node::Kind::array: return "array";
        case Node::Kind::table: return "table";
        case Node::Kind::null: return "null";
    }
    return "value";
}

// The wording depends on the count: "`a`", then "`a` or `b`", then "one of `a`, `b`, `c`", in the
// order the caller gave.
std::string names_list(const std::vector<std::string_view>& names) {
    auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.empty()) return "no variant";
    if (names.size() == 1) return quoted(names[0]);
    if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quoted(names[i]);
    }
    return out;
}

Read<std::string_view> match_name(const Node& at, std::string_view word, const std::vector<std::string_view>& names) {
    // Returns the entry from names, not word, so the result does not point into the node's text
    // and stays valid after the tree is gone, for as long as the caller's name strings live.
    for (std::string_view n : names)
        if (n == word) return n;
    return std::unexpected(error_at(at, "unknown variant `" + std::string(word) + "`, expected " + names_list(names)));
}

}  // namespace

// The key path starts empty, since a node holds no link to its parent and cannot tell which keys
// lead to it.
ReadError error_at(const Node& node, std::string message) {
    return ReadError{std::move(message), node.span, {}};
}

// Formats once in scientific form just to learn the decimal exponent, then picks the final form
// from it. 1.0 gives "1e+00", exponent 0, so the fixed text "1" becomes "1.0"; 1e-7 gives "1e-07",
// exponent -7, and ends as "1e-7".
std::string json_float(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) return "0.0";
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const auto e = sci.find('e');
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    if (exponent >= -5 && exponent <= 15) {
        std::string fixed = shortest(value, std::chars_format::fixed);
        if (fixed.find('.') == std::string::npos) fixed += ".0";
        return fixed;
    }
    const bool negative_exponent = sci[e + 1] == '-';
    // to_chars writes at least two exponent digits; the padding zero is dropped, but the last
    // digit always stays.
    std::string_view digits = sci.substr(e + 2);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return std::string(sci.substr(0, e)) + (negative_exponent ? "e-" : "e+") + std::string(digits);
}

std::string describe_found(const Node& node, Dialect dialect) {
    switch (node.kind) {
        case Node::Kind::null: return "null";
        case Node::Kind::boolean: return node.flag ? "boolean `true`" : "boolean `false`";
        case Node::Kind::integer: return "integer `" + integer_text(node) + "`";
        case Node::Kind::floating:
            // The number is spelled as the user's own format would write it, so the message
            // resembles the source text.
            return "floating point `" + (dialect == Dialect::toml ? toml_float(node.number) : json_float(node.number)) +
                   "`";
        case Node::Kind::string: return "string " + quoted_for_message(node.text);
        case Node::Kind::array: return "sequence";
        case Node::Kind::table:
        // A datetime is reported with the same word as a table.
        case Node::Kind::datetime: return "map";
    }
    return "value";
}

ReadError type_error(const Node& node, Dialect dialect, std::string_view wanted) {
    return error_at(node, "invalid type: " + describe_found(node, dialect) + ", expected " + std::string(wanted));
}

Read<std::uint64_t> read_unsigned(const Node& node, Dialect dialect, std::uint64_t max, std::string_view wanted) {
    if (node.kind != Node::Kind::integer) return std::unexpected(type_error(node, dialect, wanted));
    // The sign is tested apart from the size because magnitude holds only the absolute value: -5
    // with max 255 would otherwise pass as 5.
    if (node.flag || node.magnitude > max)
        return std::unexpected(
            error_at(node, "invalid value: integer `" + integer_text(node) + "`, expected " + std::string(wanted)));
    return node.magnitude;
}

Read<std::int64_t> read_signed(const Node& node, Dialect dialect) {
    if (node.kind != Node::Kind::integer) return std::unexpected(type_error(node, dialect, "i64"));
    // The negative side reaches one further: magnitude 9223372036854775808 is accepted with the
    // flag set and refused without it.
    if (node.magnitude > i64_max_magnitude + (node.flag ? 1 : 0))
        return std::unexpected(error_at(node, "invalid value: integer `" + integer_text(node) + "`, expected i64"));
    // The subtraction is done unsigned, where wrapping is defined; negating a signed 2^63 would
    // overflow.
    if (node.flag) return static_cast<std::int64_t>(0 - node.magnitude);  // two's complement, INT64_MIN included
    return static_cast<std::int64_t>(node.magnitude);
}

// Integers are accepted where a float is wanted, so `5` reads as 5.0. Magnitudes above 2^53 may be
// rounded to the nearest double.
Read<double> read_number(const Node& node, Dialect dialect, std::string_view wanted) {
    if (node.kind == Node::Kind::floating) return node.number;
    if (node.kind == Node::Kind::integer) {
        const auto value = static_cast<double>(node.magnitude);
        return node.flag ? -value : value;
    }
    return std::unexpected(type_error(node, dialect, wanted));
}

// Accepts a plain string or a map whose single key is the name. In JSON the value under that key
// must be null; in TOML it must be an empty table or empty array. So {"a": null} and a = {} both
// give "a".
Read<std::string_view> read_enum_word(const Node& node, Dialect dialect, const std::vector<std::string_view>& names) {
    if (node.kind == Node::Kind::string) return match_name(node, node.text, names);
    if (dialect == Dialect::json) {
        if (node.kind != Node::Kind::table) return std::unexpected(type_error(node, dialect, "string or map"));
        if (node.entries.size() != 1)
            return std::unexpected(error_at(node, "invalid value: map, expected map with a single key"));
        const auto& [key, value] = node.entries.front();
        auto word = match_name(node, key, names);
        // The value is looked at only after the name matched, so an unknown name is the error
        // reported when both are wrong. This error points at the value, not at the enclosing map.
        if (word && value.kind != Node::Kind::null) return std::unexpected(type_error(value, dialect, "unit"));
        return word;
    }
    if (node.kind != Node::Kind::table) return std::unexpected(error_at(node, "wanted string or table"));
    if (node.entries.empty()) return std::unexpected(error_at(node, "wanted exactly 1 element, found 0 elements"));
    if (node.entries.size() > 1)
        return std::unexpected(error_at(node, "wanted exactly 1 element, more than 1 element"));
    const auto& [key, value] = node.entries.front();
    auto word = match_name(node, key, names);
    // As in the JSON branch, an unknown name takes precedence over a wrong value.
    if (!word) return word;
    if (value.kind == Node::Kind::table) {
        if (!value.entries.empty()) return std::unexpected(error_at(node, "expected empty table"));
    } else if (value.kind == Node::Kind::array) {
        if (!value.items.empty()) return std::unexpected(error_at(node, "expected empty array"));
    } else {
        return std::unexpected(error_at(node, "expected table, found " + std::string(kind_word(value))));
    }
    return word;
}

}  // namespace korvane::config::detail
