#pragma once

// A small neutral value tree that both written forms are turned into before a record is read, so
// one generic record reader serves the TOML and the JSON form alike.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::config {

// Line and column count from 1; the column counts characters. Line 0 means "no position".
struct SourcePos {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool operator==(const SourcePos&) const = default;
};

struct SourceSpan {
    SourcePos begin;
    SourcePos end;  // just past the last character
    bool known() const { return begin.line != 0; }
};

// One reading failure: the message, where the faulty text is, and the keys from the root down to
// the failing value.
struct ReadError {
    std::string message;
    SourceSpan span;
    std::vector<std::string> key_path;
};

namespace detail {

struct Node {
    enum class Kind : std::uint8_t { null, boolean, integer, floating, string, datetime, array, table };
    Kind kind = Kind::null;
    bool flag = false;            // the boolean, or "negative" for an integer
    std::uint64_t magnitude = 0;  // an integer's absolute value: the window is -2^63 ..= 2^64 - 1
    double number = 0;
    std::string text;  // also a float's literal as written, when the form keeps it
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> entries;  // unique keys in ascending byte order
    SourceSpan span;

    // The destructor is defined where Node is complete: clang, checking std::pair<std::string,
    // Node>, would otherwise need the implicit one while that pair is still being defined.
    Node() = default;
    Node(const Node&) = default;
    Node(Node&&) noexcept = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) noexcept = default;
    ~Node();
};

enum class Dialect { toml, json };

template <class T>
using Read = std::expected<T, ReadError>;

ReadError error_at(const Node& node, std::string message);

// A float as the JSON text writes it: the shortest digits that read back as the same 64-bit value,
// with ".0" after an integral value, and an exponent part below 1e-5 and from 1e16 on.
std::string json_float(double value);

// "string \"a\"", "integer `5`", "floating point `1.0`", "sequence", "map", ...
std::string describe_found(const Node& node, Dialect dialect);
ReadError type_error(const Node& node, Dialect dialect, std::string_view wanted);

// An integer of an unsigned type up to `max`, or of i64; `wanted` names the type in messages.
Read<std::uint64_t> read_unsigned(const Node& node, Dialect dialect, std::uint64_t max, std::string_view wanted);
Read<std::int64_t> read_signed(const Node& node, Dialect dialect);
Read<double> read_number(const Node& node, Dialect dialect, std::string_view wanted);

// Matches an enumeration value; `names` lists every accepted name in message order. Gives the
// matched name.
Read<std::string_view> read_enum_word(const Node& node, Dialect dialect, const std::vector<std::string_view>& names);

}  // namespace detail
}  // namespace korvane::config
