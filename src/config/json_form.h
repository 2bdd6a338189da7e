#pragma once

// The JSON form of configuration records, exchanged with the owner service: nlohmann-json holds
// the value, our own text writer gives the number forms, and the generic reader reads it back.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/fields.h"
#include "config/record_reader.h"
#include "config/value_tree.h"
#include "core/result.h"

namespace korvane::config {

namespace detail {

template <class T>
nlohmann::json json_of(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_integral_v<T>) {
        return nlohmann::json(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        // A 32-bit value goes out widened; a value that is not finite has no JSON number.
        if (!std::isfinite(value)) return nullptr;
        return nlohmann::json(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (!value) return nullptr;
        return nlohmann::json(*value);
    } else if constexpr (Enumeration<T>) {
        return nlohmann::json(std::string(enum_name(value)));
    } else if constexpr (is_vector<T>::value) {
        auto list = nlohmann::json::array();
        for (const auto& element : value) list.push_back(json_of(element));
        return list;
    } else if constexpr (Record<T>) {
        auto object = nlohmann::json::object();  // members kept in ascending byte order of keys
        for_each_field(value,
                       [&](const auto& fd, const auto& member) { object[std::string(fd.key)] = json_of(member); });
        return object;
    } else {
        static_assert(sizeof(T) == 0, "a member type that the forms do not know");
    }
}

Node json_tree(const nlohmann::json& value);

}  // namespace detail

template <Record R>
nlohmann::json to_json_value(const R& record) {
    return detail::json_of(record);
}

// Compact JSON text: no white space, members in the value's (ascending) order, floats in their
// shortest 64-bit form with ".0" after integral values, exponent parts only beyond 1e-5 ..= 1e15.
std::string json_text(const nlohmann::json& value);

// Reads a record from a JSON value; the error is one line with no key or position.
template <Record R>
Result<R> from_json_value(const nlohmann::json& value) {
    R record{};
    if (auto r = detail::read_record(detail::json_tree(value), detail::Dialect::json, record); !r)
        return fail(std::move(r.error().message));
    return record;
}

// Parses JSON text (a key given twice keeps its later value) into a value.
Result<nlohmann::json> parse_json_text(std::string_view text);

template <Record R>
Result<R> from_json_text(std::string_view text) {
    auto value = parse_json_text(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return from_json_value<R>(*value);
}

}  // namespace korvane::config
