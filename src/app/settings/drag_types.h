#pragma once

#include <imgui.h>

#include <cstdint>
#include <type_traits>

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

}  // namespace korvane::app
