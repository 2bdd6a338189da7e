#pragma once

#include <expected>
#include <string>

namespace korvane {

// A fallible operation's value or its one message ("fixed English prefix: cause").
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace korvane
