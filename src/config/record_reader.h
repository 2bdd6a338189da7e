#pragma once

// The generic reader: a value tree to a record, walking the record's field descriptors. The two
// forms differ only in a few rules (null, date-times, the one-entry enumeration form, positional
// arrays that run too long), which the dialect selects.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/fields.h"
#include "config/value_tree.h"

namespace korvane::config::detail {

using Kind = Node::Kind;
using ReadVoid = Read<void>;

template <class T>
ReadVoid read_value(const Node& node, Dialect dialect, T& out);

template <class T>
struct is_optional_list : std::false_type {};
template <class T>
struct is_optional_list<std::optional<std::vector<T>>> : std::true_type {};

// Every accepted name of an enumeration: variant by variant in declaration order, and within a
// variant its names in byte order (so a further name that sorts first is listed first).
template <Enumeration E>
const std::vector<std::string_view>& enum_message_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<E> order;
        for (const auto& n : EnumInfo<E>::names)
            if (std::find(order.begin(), order.end(), n.value) == order.end()) order.push_back(n.value);
        std::vector<std::string_view> out;
        for (E value : order) {
            std::vector<std::string_view> group;
            for (const auto& n : EnumInfo<E>::names)
                if (n.value == value) group.push_back(n.name);
            std::sort(group.begin(), group.end());
            out.insert(out.end(), group.begin(), group.end());
        }
        return out;
    }();
    return names;
}

template <Record R>
constexpr std::size_t positional_minimum() {
    std::size_t minimum = 0, index = 0;
    std::apply([&](const auto&... fd) { ((++index, minimum = fd.required ? index : minimum), ...); },
               RecordInfo<R>::fields);
    return minimum;
}

// The nearest 32-bit value; beyond the 32-bit range the infinity of that sign, stated outright since
// a plain conversion of an out-of-range value is undefined.
inline float narrow_to_float(double value) {
    constexpr double overflow = 0x1.ffffffp127;  // halfway between the largest float and infinity
    if (value >= overflow) return std::numeric_limits<float>::infinity();
    if (value <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A float literal read straight to 32 bits, rounded once; its 64-bit reading narrowed when the
// literal is not at hand or lies beyond the range (which then saturates or vanishes as ever).
inline float read_float32(const Node& node, double value) {
    std::string_view literal = node.text;
    if (node.kind != Node::Kind::floating || literal.empty()) return narrow_to_float(value);
    if (literal.starts_with('+')) literal.remove_prefix(1);
    float out = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
    if (error != std::errc() || end != literal.data() + literal.size()) return narrow_to_float(value);
    return out;
}

inline void prepend_key(ReadError& error, std::string_view key) {
    error.key_path.insert(error.key_path.begin(), std::string(key));
}

// Reads `value` into the field whose key is `key`; a key the record does not have is skipped.
template <Record R>
ReadVoid read_named_field(R& record, std::string_view key, const Node& value, Dialect dialect, bool* seen) {
    ReadVoid result;
    std::size_t index = 0;
    bool matched = false;
    for_each_field(record, [&](const auto& fd, auto& member) {
        const std::size_t i = index++;
        if (matched || fd.key != key) return;
        matched = true;
        seen[i] = true;
        result = read_value(value, dialect, member);
        if (!result) prepend_key(result.error(), fd.key);
    });
    return result;
}

template <Record R>
ReadVoid read_indexed_field(R& record, std::size_t wanted, const Node& value, Dialect dialect) {
    ReadVoid result;
    std::size_t index = 0;
    for_each_field(record, [&](const auto& fd, auto& member) {
        if (index++ != wanted) return;
        result = read_value(value, dialect, member);
        if (!result) prepend_key(result.error(), fd.key);
    });
    return result;
}

template <Record R>
ReadVoid read_record(const Node& node, Dialect dialect, R& out) {
    constexpr std::size_t count = field_count<R>();
    R record{};  // one fresh default value gives every key that the input leaves out
    const std::string wanted = "struct " + std::string(RecordInfo<R>::name);

    auto check_required = [&](const bool* seen) -> ReadVoid {
        std::size_t index = 0;
        std::optional<std::string_view> missing;
        std::apply(
            [&](const auto&... fd) {
                ((!missing && fd.required && !seen[index] ? void(missing = fd.key) : void(), ++index), ...);
            },
            RecordInfo<R>::fields);
        if (missing) return std::unexpected(error_at(node, "missing field `" + std::string(*missing) + "`"));
        return {};
    };

    if (node.kind == Kind::table || (node.kind == Kind::datetime && dialect == Dialect::toml)) {
        std::array<bool, count> seen{};
        for (const auto& [key, value] : node.entries) {
            if (auto r = read_named_field(record, key, value, dialect, seen.data()); !r) return r;
        }
        if (auto r = check_required(seen.data()); !r) return r;
    } else if (node.kind == Kind::array) {
        const std::size_t given = node.items.size();
        for (std::size_t i = 0; i < std::min(given, count); ++i)
            if (auto r = read_indexed_field(record, i, node.items[i], dialect); !r) return r;
        if (dialect == Dialect::json && given > count)
            return std::unexpected(
                error_at(node, "invalid length " + std::to_string(given) + ", expected fewer elements in array"));
        constexpr std::size_t minimum = positional_minimum<R>();
        if (given < minimum)
            return std::unexpected(error_at(node, "invalid length " + std::to_string(given) + ", expected " + wanted +
                                                      " with " + std::to_string(minimum) + " elements"));
    } else {
        return std::unexpected(type_error(node, dialect, wanted));
    }
    out = std::move(record);
    return {};
}

template <class T>
ReadVoid read_value(const Node& node, Dialect dialect, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (node.kind != Kind::boolean) return std::unexpected(type_error(node, dialect, "a boolean"));
        out = node.flag;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (node.kind != Kind::string) return std::unexpected(type_error(node, dialect, "a string"));
        out = node.text;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (dialect == Dialect::json && node.kind == Kind::null) {
            out.reset();
            return {};
        }
        if (node.kind != Kind::string) return std::unexpected(type_error(node, dialect, "a string"));
        out = node.text;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        auto v = read_signed(node, dialect);
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);
        constexpr std::string_view name = sizeof(T) == 1 ? "u8" : sizeof(T) == 4 ? "u32" : "u64";
        auto v = read_unsigned(node, dialect, std::numeric_limits<T>::max(), name);
        if (!v) return std::unexpected(std::move(v.error()));
        out = static_cast<T>(*v);
    } else if constexpr (std::is_floating_point_v<T>) {
        auto v = read_number(node, dialect, sizeof(T) == 4 ? "f32" : "f64");
        if (!v) return std::unexpected(std::move(v.error()));
        if constexpr (sizeof(T) == 4)
            out = read_float32(node, *v);
        else
            out = *v;
    } else if constexpr (Enumeration<T>) {
        auto word = read_enum_word(node, dialect, enum_message_names<T>());
        if (!word) return std::unexpected(std::move(word.error()));
        out = *enum_from_name<T>(*word);
    } else if constexpr (is_optional_list<T>::value) {
        // A list whose presence matters (a day file's key that replaces a whole list).
        if (dialect == Dialect::json && node.kind == Kind::null) {
            out.reset();
            return {};
        }
        typename T::value_type list;
        if (auto r = read_value(node, dialect, list); !r) return r;
        out = std::move(list);
    } else if constexpr (is_vector<T>::value) {
        if (node.kind != Kind::array) return std::unexpected(type_error(node, dialect, "a sequence"));
        T list(node.items.size());
        for (std::size_t i = 0; i < node.items.size(); ++i)
            if (auto r = read_value(node.items[i], dialect, list[i]); !r) return r;
        out = std::move(list);
    } else if constexpr (Record<T>) {
        return read_record(node, dialect, out);
    } else {
        static_assert(sizeof(T) == 0, "a member type that the forms do not know");
    }
    return {};
}

}  // namespace korvane::config::detail
