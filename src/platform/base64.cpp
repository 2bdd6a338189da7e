/*
 * Converts bytes to Base64 text and back. Both directions rest on one alphabet: the encoder
 * indexes it directly, and the decoder uses a reverse table built from it at compile time. Each
 * full group of three bytes passes through a 24-bit number as four 6-bit values, and a shorter
 * last group is handled after the loop. The decoder settles length and padding first, then stops
 * at the first bad character and reports its offset.
 */
#include "platform/base64.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace korvane::platform {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t not_base64 = -1;

// One entry for each byte value, so an unsigned byte can index the table without a range check.
// '=' stays not_base64, which is how the decoder notices misplaced padding.
constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    values.fill(not_base64);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}
constexpr auto values = make_values();

// Names a byte for an error message. Space, control and non-ASCII bytes are written in hex, since
// they would be invisible or break the text: a newline reads 0x0A.
std::string describe(unsigned char c) {
    if (c >= 0x21 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
    return fmt::format("0x{:02X}", c);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the casts to unsigned char, a byte of 0x80 or more could be sign-extended and
        // overwrite the bits of its neighbours.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes remain, padded with zero bits. "M" (0x4D) gives the values 19 and 16, so
    // "TQ==".
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail(fmt::format("invalid Base64 length {} (not a multiple of 4)", text.size()));
    std::size_t padding = 0;
    // A text that is not empty has at least four characters here, so looking at the second last is
    // within bounds.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_end = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < data_end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto value = values[c];
        if (value == not_base64) {
            // At most two '=' were taken off the end, so one met here is misplaced: "T===" fails
            // at offset 1.
            if (c == '=') return fail(fmt::format("invalid Base64 padding at offset {}", i));
            return fail(fmt::format("invalid Base64 character {} at offset {}", describe(c), i));
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16 & 0xFF);
            out += static_cast<char>(bits >> 8 & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A remainder of one character cannot occur, as the length is a multiple of four and at most
    // two were removed. Two characters hold 12 bits, 8 of them data: "TQ==" gives 0x4D0 and
    // decodes to 0x4D, while "TR==" gives 0x4D1 and is refused.
    if (count == 2) {
        if (bits & 0x0F) return fail(fmt::format("invalid Base64 trailing bits at offset {}", data_end - 1));
        out += static_cast<char>(bits >> 4 & 0xFF);
    } else if (count == 3) {
        // Three characters hold 18 bits: two bytes and two unused bits that must be zero.
        if (bits & 0x03) return fail(fmt::format("invalid Base64 trailing bits at offset {}", data_end - 1));
        out += static_cast<char>(bits >> 10 & 0xFF);
        out += static_cast<char>(bits >> 2 & 0xFF);
    }
    return out;
}

}  // namespace korvane::platform
