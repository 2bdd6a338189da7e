#pragma once
// Placeholder for the shared "HH:MM" parser of the configuration branch; replaced when it lands.
#include <chrono>
#include <optional>
#include <string_view>
#include "core/unicode.h"
namespace korvane::config {
inline std::optional<std::chrono::minutes> parse_clock_time(std::string_view text) {
    text = trim(text);
    std::size_t i = 0;
    auto num = [&](int max) -> std::optional<int> {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        int v = 0, n = 0;
        while (i < text.size() && n < 2 && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + (text[i] - '0');
            ++i;
            ++n;
        }
        if (n == 0 || v > max) return std::nullopt;
        return v;
    };
    auto h = num(23);
    if (!h || i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    auto m = num(59);
    if (!m || i != text.size()) return std::nullopt;
    return std::chrono::hours{*h} + std::chrono::minutes{*m};
}
}  // namespace korvane::config
