#pragma once

// The one entry point of every fuzz target: libFuzzer's under clang, the corpus replay's otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace korvane::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// What a target guards: a crash the fuzzer reports, with what failed.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// The board's credential in a document's text, when the text gives it once as a plain string
// (`board_token = "..."` in TOML, `"board_token": "..."` in JSON) that occurs nowhere else and is
// long enough not to turn up in a message by chance.
inline std::optional<std::string_view> given_token(std::string_view text) {
    constexpr std::string_view key = "board_token";
    const auto at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + key.size();
    const auto skip_blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    if (i < text.size() && text[i] == '"') ++i;
    skip_blanks();
    if (i >= text.size() || (text[i] != '=' && text[i] != ':')) return std::nullopt;
    ++i;
    skip_blanks();
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const auto start = ++i;
    const auto end = text.find_first_of("\"\\\n", start);
    if (end == std::string_view::npos || text[end] != '"') return std::nullopt;
    const auto token = text.substr(start, end - start);
    if (token.size() < 12 || text.find(token, end) != std::string_view::npos || text.find(token) != start)
        return std::nullopt;
    return token;
}

// `text` with its token's letters changed, at the same place and of the same length: a message
// that still holds the token then holds it as a word of its own, not as the credential.
inline std::string with_other_token(std::string_view text, std::string_view token) {
    char stand_in = 'x';
    while (token.find(stand_in) != std::string_view::npos) ++stand_in;
    std::string other(text);
    other.replace(static_cast<std::size_t>(token.data() - text.data()), token.size(), token.size(), stand_in);
    return other;
}

}  // namespace korvane::fuzz
