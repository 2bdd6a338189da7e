/*
 * Runs the UTF-8 helpers over well-formed and malformed bytes: trimming, checking, encoding with
 * decoding, and repair. Trimming goes by Unicode's white space and leaves bad bytes in place,
 * while checking and repair have to agree on where a bad sequence starts and how far it reaches.
 * Results are compared byte for byte.
 */
#include <gtest/gtest.h>

#include "core/unicode.h"

namespace korvane {
namespace {

TEST(Trim, RemovesEveryWhiteSpaceCharacter) {
    // These are the 25 code points that Unicode gives the White_Space property.
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                               0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                               0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : spaces) {
        std::string s;
        append_utf8(s, c);
        // The blank between the word and the x has to survive, as only the ends are trimmed.
        std::string text = s + "שלום x" + s;
        EXPECT_EQ(trim(text), "שלום x") << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(is_blank(s + s));
    }
}

TEST(Trim, KeepsZeroWidthSpaceAndByteOrderMark) {
    // Neither character has the White_Space property, so trimming stops at them, and the plain
    // spaces further in stay as well.
    EXPECT_EQ(trim("\u200B a \uFEFF"), "\u200B a \uFEFF");
    EXPECT_FALSE(is_blank("\u200B"));
    EXPECT_FALSE(is_blank("\uFEFF"));
    // U+00A0 takes two bytes in UTF-8, so the trim has to step by characters and not by bytes.
    EXPECT_EQ(trim(" \u00A0"), "");
    EXPECT_EQ(trim(""), "");
}

TEST(Trim, LeavesInvalidBytesAlone) {
    EXPECT_EQ(trim(" \xFF "), "\xFF");
    EXPECT_EQ(trim("\xE2\x80"), "\xE2\x80");  // truncated U+2000 is not white space
}

TEST(Utf8Check, NamesTheFirstBadByte) {
    struct Case {
        std::string bytes;
        // Empty for valid bytes. "Invalid" counts the bytes that made a good start, at least one:
        // in "xy\xE2\x82z" the z breaks a sequence after two bytes, from index 2. "Incomplete"
        // means that the text ended while the sequence could still have gone on.
        std::string message;
    } cases[] = {
        {"ok \xD7\xA9", ""},
        {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"a\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 1"},         // overlong '/'
        {"a\xE0\x80\xAF", "invalid utf-8 sequence of 1 bytes from index 1"},     // overlong 3-byte
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
        {"xy\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 2"},       // bad third byte
        {"\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},     // bad fourth byte
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},              // lone continuation
        {"abc\xE2\x82", "incomplete utf-8 byte sequence from index 3"},          // truncated
        {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
        {"\xD7", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) {
        auto r = check_utf8(c.bytes);
        if (c.message.empty()) {
            EXPECT_TRUE(r.has_value());
        } else {
            ASSERT_FALSE(r.has_value()) << c.message;
            EXPECT_EQ(r.error(), c.message);
        }
    }
}

TEST(Utf8Codec, RoundTripsAcrossWidths) {
    std::string s;
    // One character for each UTF-8 length, from one byte to four, which makes 10 bytes in all.
    for (char32_t c : {U'a', U'\u05D0', U'\u20AC', U'\U0001F600'}) append_utf8(s, c);
    // decode_utf8 moves pos past the character it returns, here to 1, 3, 6 and 10, so the calls
    // have to follow the order of the text.
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8(s, pos), U'a');
    EXPECT_EQ(decode_utf8(s, pos), U'\u05D0');
    EXPECT_EQ(decode_utf8(s, pos), U'\u20AC');
    EXPECT_EQ(decode_utf8(s, pos), U'\U0001F600');
    EXPECT_EQ(pos, s.size());
}

TEST(Utf8Repair, ValidUtf8MarksEachBadByteLossyUtf8EachBadSequence) {
    struct Case {
        // For E2 82 before a z, valid has two marks, one a byte, and lossy has one for the cut-off
        // sequence. For ED A0 80 both have three: ED is already bad once A0 follows it, and the
        // other two bytes are each bad alone.
        std::string bytes, valid, lossy;
    } cases[] = {
        {"ok \xD7\xA9", "ok \xD7\xA9", "ok \xD7\xA9"},
        {"ab\xFF", "ab\uFFFD", "ab\uFFFD"},
        {"xy\xE2\x82z", "xy\uFFFD\uFFFDz", "xy\uFFFDz"},               // bad third byte
        {"\xF0\x9F\x98z", "\uFFFD\uFFFD\uFFFDz", "\uFFFDz"},           // bad fourth byte
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: each byte
        {"abc\xE2\x82", "abc\uFFFD\uFFFD", "abc\uFFFD"},               // truncated
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy) << c.bytes;
    }
}

}  // namespace
}  // namespace korvane
