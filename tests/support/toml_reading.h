#pragma once

// What a TOML text reads to, as one text: the tree with every node's kind, place and value, or the
// error with its place and the message the owner sees. Two readings of one text compare equal
// exactly when the board could not tell them apart.
#include <string>
#include <string_view>

#include "config/toml_form.h"

namespace korvane::config::testing {

inline std::string pos_text(SourcePos pos) {
    return std::to_string(pos.line) + ":" + std::to_string(pos.column);
}

inline void dump(std::string& out, const detail::Node& node) {
    out += std::to_string(static_cast<int>(node.kind)) + "@" + pos_text(node.span.begin) + "-" +
           pos_text(node.span.end) + " " + std::to_string(node.flag) + " " + std::to_string(node.magnitude) + " " +
           std::to_string(node.number) + " [" + node.text + "]";
    for (const auto& item : node.items) {
        out += "\n(";
        dump(out, item);
        out += ")";
    }
    for (const auto& [key, value] : node.entries) {
        out += "\n{" + key + "=";
        dump(out, value);
        out += "}";
    }
}

// `shorten`: whether the parser is given the long runs shortened, as the board reads, or all of it.
inline std::string reading(std::string_view text, bool shorten) {
    auto tree = detail::parse_toml_tree(text, shorten);
    std::string out;
    if (tree) {
        dump(out, *tree);
        return out;
    }
    const ReadError& e = tree.error();
    return "error " + e.message + " @" + pos_text(e.span.begin) + "-" + pos_text(e.span.end) + "\n" +
           toml_error_text(e, text);
}

}  // namespace korvane::config::testing
