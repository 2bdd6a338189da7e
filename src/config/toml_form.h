#pragma once

// The TOML form of configuration records: a writer with the fixed block layout of the file and
// a reader with exact messages and positions. Generic over the field descriptors of fields.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/fields.h"
#include "config/record_reader.h"
#include "config/value_tree.h"
#include "core/result.h"

namespace korvane::config {

// file: arrays of two or more values spread over lines; compact: every array on one line.
enum class TomlLayout { file, compact };

namespace detail {

// A string value in the first of the five styles that fits the text.
void append_toml_string(std::string& out, std::string_view text);
// "0.0", "-0.0", "nan", "inf", "-inf", the shortest fixed digits at the value's own width, ".0"
// after an integral value.
std::string toml_float(double value);
std::string toml_float(float value);

struct TomlBlock {
    std::string header;  // empty for the root block
    std::string lines;
    bool list_element = false;
    bool has_blocks_below = false;
};

template <class T>
void append_toml_scalar(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        out += toml_float(value);
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        append_toml_string(out, value);
    } else if constexpr (Enumeration<T>) {
        append_toml_string(out, enum_name(value));
    } else {
        static_assert(sizeof(T) == 0, "not a TOML scalar");
    }
}

template <class T>
void append_toml_list(std::string& out, const std::vector<T>& list, TomlLayout layout) {
    if (list.empty()) {
        out += "[]";
    } else if (layout == TomlLayout::compact || list.size() == 1) {
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            append_toml_scalar(out, list[i]);
        }
        out += ']';
    } else {
        out += '[';
        for (const auto& element : list) {
            out += "\n    ";
            append_toml_scalar(out, element);
            out += ',';
        }
        out += "\n]";
    }
}

template <Record R>
void write_toml_block(std::vector<TomlBlock>& blocks, const std::string& path, const R& record, bool list_element,
                      TomlLayout layout) {
    const std::size_t own = blocks.size();
    blocks.push_back(TomlBlock{list_element   ? "[[" + path + "]]\n"
                               : path.empty() ? ""
                                              : "[" + path + "]\n",
                               "", list_element, false});
    auto child_path = [&](std::string_view key) {
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    };
    for_each_field(record, [&](const auto& fd, const auto& member) {
        using M = std::decay_t<decltype(member)>;
        auto value_line = [&](auto&& append) {
            std::string& lines = blocks[own].lines;
            lines += fd.key;
            lines += " = ";
            append(lines);
            lines += '\n';
        };
        if constexpr (Record<M>) {
            write_toml_block(blocks, child_path(fd.key), member, false, layout);
        } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            if (member) value_line([&](std::string& out) { append_toml_string(out, *member); });
        } else if constexpr (is_vector<M>::value) {
            using E = typename is_vector<M>::element;
            if constexpr (Record<E>) {
                if (member.empty())
                    value_line([](std::string& out) { out += "[]"; });
                else
                    for (const auto& element : member)
                        write_toml_block(blocks, child_path(fd.key), element, true, layout);
            } else {
                value_line([&](std::string& out) { append_toml_list(out, member, layout); });
            }
        } else {
            value_line([&](std::string& out) { append_toml_scalar(out, member); });
        }
    });
    blocks[own].has_blocks_below = blocks.size() > own + 1;
}

std::string join_toml_blocks(const std::vector<TomlBlock>& blocks);

// The text to a value tree with positions, in one parse; what toml++ cannot be given as it is
// (numbers beyond its limits, keys of too many parts, ...) is found first (toml_prescan.h).
// `shorten`: as prepare_toml's.
Read<Node> parse_toml_tree(std::string_view text, bool shorten = true);

}  // namespace detail

template <Record R>
std::string to_toml(const R& record, TomlLayout layout) {
    std::vector<detail::TomlBlock> blocks;
    detail::write_toml_block(blocks, "", record, false, layout);
    return detail::join_toml_blocks(blocks);
}

// The display text of a reading error: with a position, the line/column header, the excerpt and
// the caret line, then the message; without one, the message and the "in `a.b`" key path line.
std::string toml_error_text(const ReadError& error, std::string_view text);

// Reads a record from TOML text; the error keeps its parts.
template <Record R>
std::expected<R, ReadError> read_toml_detailed(std::string_view text) {
    auto tree = detail::parse_toml_tree(text);
    if (!tree) return std::unexpected(std::move(tree.error()));
    R record{};
    if (auto r = detail::read_record(*tree, detail::Dialect::toml, record); !r)
        return std::unexpected(std::move(r.error()));
    return record;
}

// Reads a record from TOML text; the error is its display text.
template <Record R>
Result<R> from_toml_text(std::string_view text) {
    auto r = read_toml_detailed<R>(text);
    if (!r) return fail(toml_error_text(r.error(), text));
    return std::move(*r);
}

// As from_toml_text, for bytes that must first be UTF-8 (their error has no position).
Result<void> check_toml_bytes(std::string_view bytes);
template <Record R>
Result<R> from_toml_bytes(std::string_view bytes) {
    if (auto ok = check_toml_bytes(bytes); !ok) return std::unexpected(std::move(ok.error()));
    return from_toml_text<R>(bytes);
}

}  // namespace korvane::config
