#pragma once

#include <charconv>
#include <string>

namespace korvane {

// The shortest decimal text that reads back as the same value of T's own width (so the float
// 0.86f gives "0.86"), via std::to_chars. `format` picks fixed, scientific or general notation.
template <class T>
std::string shortest(T value, std::chars_format format = std::chars_format::general) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
    if (ec != std::errc()) return {};
    return std::string(buf, end);
}

}  // namespace korvane
