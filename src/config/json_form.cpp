/*
 * Carries JSON between text, the library's value and the Node tree that the generic record reader
 * walks. Reading goes from parse_json_text through json_tree to read_record; writing goes from a
 * finished value through json_text, which appends to one string recursively. The library parses,
 * but the text is written here, so that number forms and the handling of bad UTF-8 are decided in
 * this code.
 */
#include "config/json_form.h"

#include <cstdio>

#include "core/unicode.h"

namespace korvane::config {

namespace detail {

namespace {

// Records nest a few levels deep, so a value below this depth either lies under a key that is
// skipped or fails its type check higher up; cutting it off keeps a hostile nesting from
// exhausting the stack.
constexpr int max_depth = 64;

// Copies the value into a Node, one level deeper for each array element or object member. The root
// is at depth 0, so depth 64 is still converted; a value at depth 65 becomes a default Node, which
// still takes its place in the parent's list.
Node tree_at(const nlohmann::json& value, int depth) {
    using T = nlohmann::json::value_t;
    Node out;
    if (depth > max_depth) return out;
    switch (value.type()) {
        case T::boolean:
            out.kind = Node::Kind::boolean;
            out.flag = value.get<bool>();
            break;
        case T::number_unsigned:
            out.kind = Node::Kind::integer;
            out.magnitude = value.get<std::uint64_t>();
            break;
        case T::number_integer: {
            const auto v = value.get<std::int64_t>();
            out.kind = Node::Kind::integer;
            out.flag = v < 0;
            // Sign and magnitude are kept apart: -5 gives flag true and magnitude 5. Negating
            // after the cast to unsigned also covers the lowest 64-bit value, whose magnitude 2^63
            // does not fit the signed type.
            out.magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            break;
        }
        case T::number_float:
            out.kind = Node::Kind::floating;
            out.number = value.get<double>();
            break;
        case T::string:
            out.kind = Node::Kind::string;
            out.text = value.get_ref<const std::string&>();
            break;
        case T::array:
            out.kind = Node::Kind::array;
            out.items.reserve(value.size());
            for (const auto& element : value) out.items.push_back(tree_at(element, depth + 1));
            break;
        case T::object:
            out.kind = Node::Kind::table;
            out.entries.reserve(value.size());
            for (const auto& [key, member] : value.items()) out.entries.emplace_back(key, tree_at(member, depth + 1));
            break;
        // Binary and discarded values have no Node kind of their own and read as null; append_json
        // writes them as null too.
        case T::null:
        case T::binary:
        case T::discarded: out.kind = Node::Kind::null; break;
    }
    return out;
}

}  // namespace

Node json_tree(const nlohmann::json& value) {
    return tree_at(value, 0);
}

}  // namespace detail

namespace {

// Bytes that are not UTF-8 (an error text quoting a peer's answer, say) are written as U+FFFD, so
// that a strict reader at the other end takes the whole text.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // The loop has no step of its own: decode_utf8 moves pos past what it read.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t code = decode_utf8(text, pos);
        if (code >= 0x80) {
            append_utf8(out, code);
            continue;
        }
        const auto c = static_cast<unsigned char>(code);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void append_json(std::string& out, const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::boolean: out += value.get<bool>() ? "true" : "false"; break;
        // Integers never pass through double, which would lose digits above 2^53: 9007199254740993
        // would come out as 9007199254740992.
        case T::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case T::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case T::number_float: {
            const double v = value.get<double>();
            // JSON has no form for NaN or infinity; null matches what json_of gives for them.
            out += std::isfinite(v) ? detail::json_float(v) : "null";
            break;
        }
        case T::string: append_json_string(out, value.get_ref<const std::string&>()); break;
        case T::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append_json(out, element);
            }
            out += ']';
            break;
        }
        case T::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                append_json_string(out, key);
                out += ':';
                append_json(out, member);
            }
            out += '}';
            break;
        }
        case T::null:
        case T::binary:
        case T::discarded: out += "null"; break;
    }
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

Result<nlohmann::json> parse_json_text(std::string_view text) {
    try {
        // The library reports bad text by throwing; the exception ends here and callers see only a
        // Result.
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string_view what = e.what();
        // The tag is cut only when the message starts with it, so a "] " inside an untagged
        // message does not cost its opening words.
        if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string_view::npos)
            what.remove_prefix(close + 2);
        return fail("invalid JSON: " + std::string(what));
    }
}

}  // namespace korvane::config
