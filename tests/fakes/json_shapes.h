#pragma once

// Answers of the same size in two shapes, for showing that a JSON reader's work grows with the
// text alone: a long array of empty objects, and chains of objects nested 50 deep.

#include <cstddef>
#include <string>

namespace korvane::fakes {

// About `bytes` of "[{},{},...]".
inline std::string many_objects(std::size_t bytes) {
    std::string out = "[";
    while (out.size() + 3 < bytes) out += "{},";
    out += "{}]";
    return out;
}

// About `bytes` of "[{"a":{"a":...{}}},...]", each chain 50 objects deep.
inline std::string deep_objects(std::size_t bytes) {
    std::string chain;
    for (int i = 0; i < 50; ++i) chain += R"({"a":)";
    chain += "{}" + std::string(50, '}');
    std::string out = "[";
    while (out.size() + chain.size() + 1 < bytes) out += chain + ",";
    out += chain + "]";
    return out;
}

}  // namespace korvane::fakes
