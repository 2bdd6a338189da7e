#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane {

// Unicode White_Space property (not the C locale's isspace): U+200B and U+FEFF are not white space.
bool is_white_space(char32_t c);

// Removes leading and trailing White_Space characters. Bytes that are not valid UTF-8 are kept.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

// Validates UTF-8 the strict way (no overlong forms, no surrogates, nothing above U+10FFFF).
struct Utf8Error {
    std::size_t valid_up_to = 0;
    // Length of the invalid sequence; absent when the bytes end inside a character.
    std::optional<std::size_t> error_len;
    std::string message() const;
};
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);
Result<void> check_utf8(std::string_view bytes);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`; U+FFFD for a bad byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);
// The text with each invalid sequence, as far as it goes before a byte that cannot continue it,
// replaced by one U+FFFD: "\xE2\x82z" is "\uFFFDz", where valid_utf8 gives "\uFFFD\uFFFDz".
std::string lossy_utf8(std::string_view bytes);

}  // namespace korvane
