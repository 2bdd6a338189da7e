#pragma once

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {

// The toolkit's data type of a numeric field, for DragScalar and InputScalar.
template <class T>
constexpr ImGuiDataType imgui_data_type() {
    if constexpr (std::is_same_v<T, std::int64_t>)
        return ImGuiDataType_S64;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return ImGuiDataType_U64;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return ImGuiDataType_S32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return ImGuiDataType_U32;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return ImGuiDataType_U8;
    else if constexpr (std::is_same_v<T, float>)
        return ImGuiDataType_Float;
    else if constexpr (std::is_same_v<T, double>)
        return ImGuiDataType_Double;
    else
        static_assert(sizeof(T) == 0, "unsupported numeric field type");
}

using ui::compat::typed_into_last_item;
using ui::compat::TypedNumber;

// A typed entry with a negative number in it: "-5", or an operation on the value as it was,
// "+-5", "*-1", "/-2". The toolkit reads the negative number as a huge unsigned one, so the
// field would wrap. Gives the value the entry means, pulled into [min, max]: a negative one is
// the minimum.
template <class T>
std::optional<T> unsigned_entry_value(const TypedNumber& typed, T min, T max) {
    std::string_view text = typed.text;
    const auto skip_blanks = [&] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    };
    skip_blanks();
    char op = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '*' || text.front() == '/')) {
        op = text.front();
        text.remove_prefix(1);
        skip_blanks();
    }
    if (text.empty() || text.front() != '-') return std::nullopt;
    if (op == 0) return min;
    const std::string operand_text(text);
    const long double operand = std::strtold(operand_text.c_str(), nullptr);
    const long double initial = std::strtold(typed.initial.c_str(), nullptr);
    long double result = initial;
    if (op == '+') result = initial + operand;
    if (op == '*') result = initial * operand;
    if (op == '/') result = operand != 0 ? initial / operand : initial;
    if (!(result >= static_cast<long double>(min))) return min;
    if (result > static_cast<long double>(max)) return max;
    return static_cast<T>(result);
}

// After an unsigned field's widget: an entry with a negative number stores what it means, in
// the field's bounds. True when that changed the value.
template <class T>
bool settle_typed_negative(T& value, T min, T max = std::numeric_limits<T>::max()) {
    if constexpr (std::is_unsigned_v<T>) {
        const auto typed = typed_into_last_item();
        if (!typed) return false;
        const auto meant = unsigned_entry_value(*typed, min, max);
        if (meant && value != *meant) {
            value = *meant;
            return true;
        }
    }
    return false;
}

}  // namespace korvane::app
