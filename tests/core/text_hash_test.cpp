/*
 * Holds fnv1a, text_hash and siphash13 to fixed 64-bit values, so that a change in what they give
 * shows at once. text_hash has to equal fnv1a on the shared cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/text_hash.h"

namespace korvane {
namespace {

using namespace std::string_literals;

TEST(TextHash, Fnv1aGivesThePublishedValuesAndGoesOnWhereItStopped) {
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& [bytes, hash] : cases) {
        EXPECT_EQ(fnv1a(bytes), hash) << bytes;
        EXPECT_EQ(text_hash(bytes), hash) << bytes;
    }
    // The second argument is the hash to go on from, so a text may be hashed in pieces as long as
    // they come in order.
    EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
}

TEST(TextHash, SipHash13WithZeroKeysGivesTheReferenceValues) {
    // Each input ends in the byte 0xFF, which no valid UTF-8 contains: the hash takes bytes as
    // they are.
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"\xFF"s, 0x30406ea523c53defULL},
        {"k1\xFF"s, 0xe152438f776c599bULL},
        // Longer than one 8-byte block, with a partial last one.
        {"https://a.test/x|streamvu_direct_hls|muted|fps:12|w:960|q:6|qsz:2|rms:33\xFF"s, 0xb7f4423311b4efb4ULL},
    };
    for (const auto& [bytes, hash] : cases) EXPECT_EQ(siphash13(bytes), hash) << bytes;
}

}  // namespace
}  // namespace korvane
