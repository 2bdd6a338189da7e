#pragma once

#include <imgui.h>
#include <imgui_internal.h>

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

// True while the last item is being typed into, or in the frame its typing ends, and what is
// typed starts with a minus. The toolkit reads "-5" in an unsigned field as a huge number; such a
// field takes its minimum.
inline bool typing_negative_into_last_item() {
    const ImGuiID id = ImGui::GetItemID();
    if (id == 0 || !(ImGui::TempInputIsActive(id) || ImGui::IsItemDeactivated())) return false;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr) return false;
    for (int i = 0; i < state->CurLenW && i < state->TextW.Size; ++i) {
        const ImWchar c = state->TextW[i];
        if (c != ' ' && c != '\t') return c == '-';
    }
    return false;
}

// After an unsigned field's widget: a typed negative number stores `min`. True when it did.
template <class T>
bool settle_typed_negative(T& value, T min) {
    if constexpr (std::is_unsigned_v<T>) {
        if (typing_negative_into_last_item() && value != min) {
            value = min;
            return true;
        }
    }
    return false;
}

}  // namespace korvane::app
