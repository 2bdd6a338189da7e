/*
 * Checks Base64 encoding and decoding against fixed vectors, a full sweep of byte values and a
 * table of malformed texts. Encoding returns its text directly, while decoding returns either the
 * bytes or an error message, so the tests look at the result's state before they read its value.
 * The error wording, offsets included, is compared exactly.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

TEST(Base64, RfcVectorsBothWays) {
    struct Vector {
        std::string_view plain, encoded;
    };
    // The lengths 0 to 6 cover each padding case twice: one byte left over gives "==", two give
    // "=", none gives no padding.
    for (const Vector& v : {Vector{"", ""}, Vector{"f", "Zg=="}, Vector{"fo", "Zm8="}, Vector{"foo", "Zm9v"},
                            Vector{"foob", "Zm9vYg=="}, Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"}}) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(base64_encode(v.plain), v.encoded);
        auto decoded = base64_decode(v.encoded);
        // ASSERT stops here on an error, because the next line dereferences the result.
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, v.plain);
    }
}

TEST(Base64, EveryByteValueRoundTripsAndUsesBothHighCharacters) {
    std::string bytes;
    // The int counter can reach 256 and end the loop, which an 8-bit one could not. Byte 0 is
    // appended like the rest, so a coder that stopped at a NUL would fail.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const auto encoded = base64_encode(bytes);
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    // Bits 11111011 11111111 split into 62, 63 and 1111 padded to 111100, which is 60: '+', '/'
    // and '8'.
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(base64_decode(encoded).value(), bytes);
}

TEST(Base64, RejectsMalformedTextWithAClearMessage) {
    struct Bad {
        std::string_view text, message;
    };
    // The expected messages also fix the order of the checks. The text with a newline at offset 4
    // has 9 characters and is reported for its length, not for the newline. In "Zh==" the 'h' is
    // 33, binary 100001, whose low four bits belong to no byte and must be zero. Unprintable
    // characters are shown in hex.
    for (const Bad& b : {
             Bad{"Zm9", "invalid Base64 length 3 (not a multiple of 4)"},
             Bad{"Zm9v$mFy", "invalid Base64 character '$' at offset 4"},
             Bad{"Zm9-", "invalid Base64 character '-' at offset 3"},  // URL-safe alphabet
             Bad{"Zm9_", "invalid Base64 character '_' at offset 3"},
             Bad{"Zm 9", "invalid Base64 character 0x20 at offset 2"},
             Bad{"Zm9v\nYmE=", "invalid Base64 length 9 (not a multiple of 4)"},
             Bad{"Zm\r\nYmE=", "invalid Base64 character 0x0D at offset 2"},
             Bad{"Zg==Zg==", "invalid Base64 padding at offset 2"},
             Bad{"Z===", "invalid Base64 padding at offset 1"},
             Bad{"====", "invalid Base64 padding at offset 0"},
             Bad{"Zh==", "invalid Base64 trailing bits at offset 1"},
             Bad{"Zm9=", "invalid Base64 trailing bits at offset 2"},
             Bad{"Zm9v\xc3\xa9", "invalid Base64 length 6 (not a multiple of 4)"},
             Bad{"Zm\xc3\xa9", "invalid Base64 character 0xC3 at offset 2"},
         }) {
        SCOPED_TRACE(b.text);
        auto decoded = base64_decode(b.text);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), b.message);
    }
}

}  // namespace
}  // namespace korvane::platform
