/*
 * Feeds read_outside_json literal and generated texts and holds its result against nlohmann's own
 * parser: the same tree for text that is taken, the same message for text that is refused. What
 * the library does not report itself is held against fixed values instead: the doubled keys, the
 * depth limit and the memory budget. The result carries either a value with its duplicates or an
 * error text, so a test first asks which of the two it got.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using nlohmann::json;

// The tree is the one nlohmann-json's own parser builds, a doubled key keeping its later value.
TEST(JsonReader, BuildsTheLibrarysTreeAndNotesEveryDoubledKeyWithItsPath) {
    const std::string text =
        R"({"a":1,"b":{"c":[{"d":true,"d":false},{"e":null}],"c":"x"},"f":[[{"g":1.5,"g":"two"}]],)"
        R"("long key of more than sixteen":"a string longer than sixteen characters","a":-7,"u":18446744073709551615})";
    auto read = read_outside_json(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->value, json::parse(text));
    // The order is that in which a repeated key is met, so the inner "d" comes first and the
    // root's "a" last. A path is made of object keys alone: "g" sits two arrays deep below "f",
    // and its path is still just "f".
    const std::vector<JsonDuplicate> expected{
        {{"b", "c"}, "d"},
        {{"b"}, "c"},
        {{"f"}, "g"},
        {{}, "a"},
    };
    EXPECT_EQ(read->duplicates, expected);

    // The root may also be a scalar or an empty container, with or without blanks around it.
    for (const char* scalar : {"0", "\"text\"", "null", "[]", "{}", " [ 1 , 2 ] "}) {
        auto one = read_outside_json(scalar);
        ASSERT_TRUE(one) << scalar;
        EXPECT_EQ(one->value, json::parse(scalar));
        EXPECT_TRUE(one->duplicates.empty());
    }
}

// Errors read as the library's own messages, without its tag.
TEST(JsonReader, RefusesWhatTheLibraryRefusesWithItsMessage) {
    for (const char* text :
         {"", "not json", "{\"a\":1", "[1,]", "{\"a\":1}x", "[1e999]", "\"\\ud800\"", "[\"\x01\"]"}) {
        SCOPED_TRACE(text);
        auto read = read_outside_json(text);
        ASSERT_FALSE(read);
        // The expected message is taken from the linked library at run time. If parse did not
        // throw, this would stay empty and the prefix check below would stop the test.
        std::string expected;
        try {
            const json ignored = json::parse(text);
        } catch (const json::exception& e) {
            expected = e.what();
        }
        ASSERT_TRUE(expected.starts_with("[json.exception.")) << expected;
        // The first "] " ends the library's tag, so the message proper starts two characters after
        // it.
        EXPECT_EQ(read.error(), expected.substr(expected.find("] ") + 2));
    }
    // The 65th bracket is the first past the limit, hence column 65. The brackets are balanced, so
    // depth is the one reason to refuse the text.
    auto deep = read_outside_json(std::string(65, '[') + std::string(65, ']'));
    EXPECT_EQ(deep, fail("nesting deeper than 64 levels at line 1, column 65"));
}

// The tree's memory is counted as it grows: containers, members, strings and the storage an
// array grows into. A long string costs about its length; small values cost far more than theirs.
TEST(JsonReader, KeepsTheTreeWithinItsMemoryBudget) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const JsonReadLimits one_mib{.max_tree_bytes = kMiB};
    // The whole message is compared, so a syntax error in a generated text cannot pass for a
    // refusal over memory.
    const std::string refused = "the document takes more than 1 MiB of memory once read";
    // About `bytes` of `element` repeated inside `open` and `close`.
    auto repeated = [](std::string_view element, std::size_t bytes, char open = '[', char close = ']') {
        std::string out(1, open);
        while (out.size() < bytes) (out += element) += ',';
        // The loop ends on a comma, so one more element has to follow. For "0" and 4 bytes it
        // leaves "[0,0," and the result is "[0,0,0]".
        out += element;
        out += close;
        return out;
    };
    auto numbered_members = [](std::size_t bytes) {
        std::string out = "{";
        for (int i = 0; out.size() < bytes; ++i) out += "\"k" + std::to_string(i) + "\":0,";
        // The brace overwrites the last comma. The keys k0, k1 and so on all differ, so each
        // member stays in the tree.
        out.back() = '}';
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // 64 KiB of "0," hold about 32768 values and are refused, while a quarter of that fits. The
    // doubled keys would leave one member in the end, yet some 8192 repeats are refused: they
    // count too.
    const Case cases[] = {
        {"one string of most of the budget", "[\"" + std::string(900 * 1024, 's') + "\"]", true},
        {"one string past it", "[\"" + std::string(kMiB, 's') + "\"]", false},
        {"64 KiB of numbers", repeated("0", 64 * 1024), false},
        {"16 KiB of numbers", repeated("0", 16 * 1024), true},
        {"64 KiB of empty objects", repeated("{}", 64 * 1024), false},
        {"64 KiB of empty texts", repeated("\"\"", 64 * 1024), false},
        {"128 KiB of members", numbered_members(128 * 1024), false},
        {"64 KiB of doubled keys", repeated("\"key\":1", 64 * 1024, '{', '}'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_outside_json(c.text, one_mib);
        if (c.read) {
            EXPECT_TRUE(read) << read.error();
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), refused);
        }
    }
}

}  // namespace
}  // namespace korvane
