/*
 * Checks, decodes, encodes, repairs and trims UTF-8. One checker judges the sequence at a single
 * index, and both the whole-text scan and the decoder rest on it, so they agree on what is valid.
 * The scan stops at the first error and reports its place and length, while the decoder turns an
 * error into U+FFFD and moves on by one byte. The two repair functions differ because one follows
 * the decoder's step and the other the scan's reported length.
 */
#include "core/unicode.h"

#include <fmt/format.h>

namespace korvane {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Width of a sequence by its lead byte; 0 for a byte that cannot start one.
int sequence_width(unsigned char b) {
    if (b < 0x80) return 1;
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above only code points past
    // U+10FFFF, so both fall through to 0.
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The allowed range of the second byte narrows for E0, ED, F0 and F4 (overlong forms, surrogates,
// code points above U+10FFFF).
bool second_byte_ok(unsigned char lead, unsigned char b) {
    switch (lead) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
        default: return is_continuation(b);
    }
}

// Length of the valid sequence at `i`, or the error for it.
std::optional<Utf8Error> check_at(std::string_view s, std::size_t i, std::size_t& len) {
    // No bounds test here: the caller guarantees that `i` is inside the text, and the loop below
    // tests each later index before reading it.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    int width = sequence_width(lead);
    if (width == 0) return Utf8Error{i, 1};
    for (int k = 1; k < width; ++k) {
        // Running out of bytes is told apart from a wrong byte by the absent length: E2 82 at the
        // end of the text gives none, while F0 9F 41 gives 2, the bytes before the one that does
        // not fit. That byte is not counted, so a caller resuming after the error looks at it
        // afresh.
        if (i + k >= s.size()) return Utf8Error{i, std::nullopt};
        unsigned char b = byte(i + k);
        bool ok = k == 1 ? second_byte_ok(lead, b) : is_continuation(b);
        if (!ok) return Utf8Error{i, static_cast<std::size_t>(k)};
    }
    // Written on success only; on an error the caller's own starting value stays.
    len = static_cast<std::size_t>(width);
    return std::nullopt;
}

}  // namespace

std::string Utf8Error::message() const {
    if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
    return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t len = 1;
        if (auto err = check_at(bytes, i, len)) return err;
        i += len;
    }
    return std::nullopt;
}

Result<void> check_utf8(std::string_view bytes) {
    if (auto err = find_utf8_error(bytes)) return fail(err->message());
    return {};
}

// `pos` must be below the text's size on entry. It moves by at least one on every path, which is
// what lets callers loop until the end.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    std::size_t len = 1;
    if (check_at(text, pos, len)) {
        ++pos;
        return 0xFFFD;
    }
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + k])); };
    char32_t c;
    switch (len) {
        case 1: c = b(0); break;
        // The masks strip the length marks from lead and continuation bytes. For E2 82 AC, the
        // three-byte case gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
        case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
        default: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
    }
    pos += len;
    return c;
}

// Picks the shortest form by value and checks nothing else, so the caller must pass a code point
// that UTF-8 allows.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string valid_utf8(std::string_view bytes) {
    if (!find_utf8_error(bytes)) return std::string(bytes);
    std::string out;
    // A replaced byte grows from one byte to three, so the result can be longer than the input;
    // the extra 8 only saves a reallocation when few bytes are bad.
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, decode_utf8(bytes, pos));
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        auto error = find_utf8_error(bytes);
        if (!error) {
            out.append(bytes);
            break;
        }
        out.append(bytes.substr(0, error->valid_up_to));
        out.append("\xEF\xBF\xBD");
        // Without a length the bytes end inside a character, so the whole remainder goes and the
        // loop ends. Otherwise at least one byte is removed, which keeps the loop moving.
        bytes.remove_prefix(error->valid_up_to + error->error_len.value_or(bytes.size() - error->valid_up_to));
    }
    return out;
}

std::string_view trim(std::string_view text) {
    // Leading side: decode forward.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        // A bad byte decodes to U+FFFD, which is not white space, so trimming stops in front of
        // it.
        if (!is_white_space(decode_utf8(text, next))) break;
        start = next;
    }
    // Trailing side: step back to each code point's lead byte.
    std::size_t end = text.size();
    while (end > start) {
        std::size_t lead = end - 1;
        while (lead > start && is_continuation(static_cast<unsigned char>(text[lead]))) --lead;
        std::size_t next = lead;
        char32_t c = decode_utf8(text, next);
        // The decoded character must end exactly at `end`. In 61 20 80 the step back from the
        // stray 80 lands on the space, whose decoding stops one byte short, so the stray byte and
        // the space before it both stay.
        if (next != end || !is_white_space(c)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

}  // namespace korvane
