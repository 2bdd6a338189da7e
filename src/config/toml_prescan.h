#pragma once

// One pass over a TOML text before toml++ 3.3 reads it, for what that parser must not be given as
// it is: keys of so many parts that the tables built from them outgrow the stack, table headers
// without a key (a failed debug check in the parser), letters its white-space table has no answer
// for (undefined behaviour), and number literals beyond its signed 64-bit integers and its buffers,
// which we read ourselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/value_tree.h"

namespace korvane::config::detail {

// Parts of a key counted from the root: the header it stands under, its own dotted parts and the
// keys of the inline tables around it. No document of ours comes near this many.
inline constexpr int max_key_parts = 128;

// Table headers in one text. For each header the parser searches every array of tables and every
// implicit table defined so far, so its time grows with the square of their number; a real file
// has a few hundred at most.
inline constexpr int max_table_headers = 10000;

// Tables that dotted keys and the prefixes of table headers make. The parser keeps them, and the
// arrays of tables, in lists that it searches from the start for every dotted key and header
// that reaches one, so the time grows with their number times the lookups; a real file makes a
// handful.
inline constexpr int max_made_tables = 10000;
// The entries of those lists that the lookups of one text may pass, a small part of a second.
inline constexpr std::uint64_t max_table_searches = 100'000'000;

// Values in one text: every key's value and every element of an array, at any depth. The parser
// spends microseconds on each, so a file of millions takes seconds; the largest document of ours
// holds about ten thousand.
inline constexpr int max_values = 50000;

// A number literal read by us in place of the parser: its value, or the message it fails with. A
// value the parser's debug build must not read is given to it this way too, with its message.
struct OwnLiteral {
    SourcePos begin;  // where the string in its place starts
    std::optional<Node> node;
    std::string message;
    SourceSpan span;  // the literal, or the character its message is about
};

struct PreparedToml {
    // The text for the parser when it differs from the input. It has the same lines with the same
    // number of characters each, so a position means the same in both.
    std::optional<std::string> text;
    // Each stand-in code point with the letter it replaces, ordered by stand-in.
    std::vector<std::pair<char32_t, char32_t>> stand_ins;
    // Literals given to the parser as strings of the same length, in text order.
    std::vector<OwnLiteral> literals;
    // A fault the parser must not reach: its text ends where the fault stands.
    std::optional<ReadError> fault;
    // Where each bare value that may be a float starts, with its text, in text order: a 32-bit
    // key reads the literal itself, not the parser's 64-bit value narrowed a second time.
    std::vector<std::pair<SourcePos, std::string_view>> float_literals;
};

PreparedToml prepare_toml(std::string_view text);

// A text of the parser's (a string, a key, a message) with its stand-ins turned back into their
// letters; in a message also those it writes as "\uXXXX".
std::string restore_letters(std::string_view text, const std::vector<std::pair<char32_t, char32_t>>& stand_ins,
                            bool message = false);

// Where the value of a secret key stands: the key ends at `key_end`, the value's last line is
// `last_line`.
struct SecretSpan {
    SourcePos key_end;
    std::uint32_t last_line = 0;
};

// The spans of every `board_token` value, and of the positional form of the record that holds
// one (an array given for `remote_management`). The walk ends where the parser certainly fails;
// `stopped`, when given, is set to that place (none when the walk went through), as nothing
// beyond it is known.
std::vector<SecretSpan> secret_spans(std::string_view text, std::optional<SourcePos>* stopped = nullptr);

// Line and column of a byte offset, as the parser counts them (a byte order mark at the start
// takes no column).
SourcePos toml_position(std::string_view text, std::size_t offset);

}  // namespace korvane::config::detail
