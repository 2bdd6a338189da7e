#pragma once

// The one reader of JSON that comes from outside (the owner service, the stream look-ups): a
// single pass over the text that builds the tree, notes every key given twice and keeps the
// tree within a memory budget.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "core/result.h"

namespace korvane {

// What a read tree may take, by the reader's own count of its nodes, strings and containers: a
// text of small values costs many times its size once built.
inline constexpr std::size_t kMaxJsonTreeBytes = 128u * 1024 * 1024;

struct JsonReadLimits {
    std::size_t max_nesting = kMaxJsonNesting;
    std::size_t max_tree_bytes = kMaxJsonTreeBytes;
    // Memory shared with other readers: the tree takes its bytes from it a step at a time as it
    // grows, so a small document holds little of it. False stops the read. The caller gives back
    // what it granted. Empty: max_tree_bytes alone applies.
    std::function<bool(std::size_t bytes)> take_shared;
};

// A key given twice inside one object: the keys that lead to that object from the root (array
// levels add none) and the key itself.
struct JsonDuplicate {
    std::vector<std::string> parents;
    std::string key;
    bool operator==(const JsonDuplicate&) const = default;
};

struct ReadJson {
    nlohmann::json value;                   // a key given twice holds its later value
    std::vector<JsonDuplicate> duplicates;  // in the order of the text
};

// Reads `text` in time proportional to its length. The error is the parser's message (without
// the library's tag), the nesting message of json_nesting_error, or "the document takes more than
// N MiB of memory once read".
Result<ReadJson> read_outside_json(std::string_view text, const JsonReadLimits& limits = {});

}  // namespace korvane
