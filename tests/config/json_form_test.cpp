/*
 * Pins the exact JSON text, the accepted input forms and the error wording for a small sample
 * record. Writing takes two steps, to_json_value to build a JSON value and json_text to print it;
 * reading is the single call from_json_text, which yields a record or a message. The tests compare
 * whole strings and records, so a changed number format, member order, default or phrase fails
 * here. They share no state and can run in any order.
 */
#include "config/json_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/sample_records.h"

namespace korvane::config {
namespace {

using testing::Inner;
using testing::Item;
using testing::Sample;
using testing::Shade;

TEST(JsonWrite, CompactTextWithSortedMembersAndNumberForms) {
    Sample s;
    s.items = {{"07:00", "Daf \"Yomi\"\n\x01", 3}};
    s.group.members = {{"a", "b", 0}};
    // Fields not set above appear with their defaults. Members are sorted by name, not by position
    // in the record. The ratio is the float 0.86 widened to double, hence the long digits, and a
    // whole floating point value keeps its point (1.0) where an integer has none (0).
    EXPECT_EQ(json_text(to_json_value(s)),
              "{\"enabled\":true,\"extras\":[{\"name\":\"inner\",\"ratio\":0.8600000143051147}],"
              "\"group\":{\"members\":[{\"label\":\"b\",\"time\":\"a\",\"weight\":0}]},\"inner\":{\"name\":\"inner\","
              "\"ratio\":0.8600000143051147},\"items\":[{\"label\":\"Daf \\\"Yomi\\\"\\n\\u0001\",\"time\":\"07:00\","
              "\"weight\":3}],\"latitude\":40.7128,\"medium\":30,\"note\":{\"text\":null},\"offset\":-18,"
              "\"revision\":2,\"scale\":1.0,\"shade\":\"dark_mode\",\"shades\":[\"light_mode\"],\"small\":7,"
              "\"times\":[\"06:30\",\"07:15\",\"08:00\"],\"title\":\"Board\",\"zone\":null}");

    struct Case {
        double value;
        std::string written;
    };
    // A float prints the digits of its double value, so 0.35f is not written as 0.35. In these
    // cases 0.00001 and 1e15 still use plain notation, while 2.5e-7 and 1e16 take an exponent.
    // Negative zero keeps its sign; JSON has no NaN or infinity, so both become null.
    const Case cases[] = {
        {static_cast<double>(0.35f), "0.3499999940395355"},
        {22.0, "22.0"},
        {0.5, "0.5"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {2.5e-7, "2.5e-7"},
        {0.00001, "0.00001"},
        {-1.5e300, "-1.5e+300"},
        {std::nan(""), "null"},
        {-INFINITY, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_text(nlohmann::json(c.value)), c.written) << c.value;
    // Beyond int64, and not exact as a double, so it must stay an unsigned integer up to the text.
    EXPECT_EQ(json_text(nlohmann::json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(json_text(nlohmann::json("שלום")), "\"שלום\"");
}

// Whatever bytes a text holds, the written JSON is UTF-8: a strict reader takes it.
TEST(JsonWrite, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The count of marks matters: ED may not be followed by A0, so those three bytes are replaced
    // one by one. The valid pair D7 A9 is kept, and only the cut-off D7 after it is replaced.
    const std::pair<std::string, std::string> cases[] = {
        {"\xff\xfe", "\"\uFFFD\uFFFD\""},
        {"ok \xd7\xa9\xd7", "\"ok \u05e9\uFFFD\""},
        {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},  // a surrogate's encoding
        {"\xc0\xaf", "\"\uFFFD\uFFFD\""},            // an overlong slash
    };
    for (const auto& [bytes, written] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(json_text(nlohmann::json(bytes)), written);
        // The same bytes as a member name, which needs the same repair as a value.
        EXPECT_EQ(json_text(nlohmann::json{{bytes, 1}}), "{" + written + ":1}");
    }
}

TEST(JsonRoundTrip, FiniteDocumentsReadBackEqual) {
    std::vector<Sample> docs(3);
    docs[1].revision = std::numeric_limits<std::uint64_t>::max();
    docs[1].offset = std::numeric_limits<std::int64_t>::min();
    docs[1].scale = std::numeric_limits<float>::max();
    // The double nearest to zero: a reader that rounded it to zero would break the equality below.
    docs[1].latitude = -std::numeric_limits<double>::denorm_min();
    docs[1].zone = "";
    docs[2].title = "q\"uo'te \\ \n\t\x01\x7f בית";
    docs[2].items = {{"07:00", "Daf", 255}};
    // Neither list is empty by default, so a reader that took an empty array for an absent member
    // would be caught.
    docs[2].shades = {};
    docs[2].extras = {};
    for (const auto& doc : docs) {
        const std::string text = json_text(to_json_value(doc));
        auto back = from_json_text<Sample>(text);
        ASSERT_TRUE(back.has_value()) << text << "\n" << back.error();
        EXPECT_EQ(*back, doc) << text;
    }
}

TEST(JsonRead, LooseFormsAndDefaults) {
    struct Case {
        std::string text;
        Sample expected;
    };
    // For a repeated member the last value wins: true, then false, gives false.
    Sample later;
    later.enabled = false;
    // An array sets fields by position, here revision, enabled and title; those past its end keep
    // their defaults.
    Sample positional;
    positional.revision = 5;
    positional.enabled = false;
    positional.title = "x";
    // Whole numbers are accepted for floating point fields, a variant may be a map from its name
    // to null, and dark reads as dark_mode. The short arrays leave ratio at 0.86 and weight at 1.
    Sample loose;
    loose.latitude = 40.0;
    loose.scale = 2.0f;
    loose.shade = Shade::light_mode;
    loose.shades = {Shade::dark_mode};
    loose.inner = Inner{"n", 0.86f};
    loose.items = {{"07:00", "Daf", 1}};
    loose.zone = "";
    const Case cases[] = {
        {"{}", Sample{}},
        {"{\"enabled\":true,\"enabled\":false}", later},
        {"[5,false,\"x\"]", positional},
        {"{\"unknown\":[1,{}],\"inner\":{\"bogus\":null},\"note\":[],\"zone\":null}", Sample{}},
        {"{\"latitude\":40,\"scale\":2,\"shade\":{\"light_mode\":null},\"shades\":[\"dark\"],\"inner\":[\"n\"],"
         "\"items\":[[\"07:00\",\"Daf\"]],\"zone\":\"\"}",
         loose},
    };
    for (const auto& c : cases) {
        auto r = from_json_text<Sample>(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << "\n" << r.error();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(JsonRead, Messages) {
    struct Case {
        std::string text, message;
    };
    // An integer out of range is an invalid value (300 for u8), while the wrong kind of number is
    // an invalid type, even 30.0 for u32. 2^64 fits no integer type and arrives as a double, hence
    // the floating point message. In the last case title stands first in the text but enabled is
    // reported, so text order does not decide which error wins.
    const Case cases[] = {
        {"{\"title\":null}", "invalid type: null, expected a string"},
        {"{\"enabled\":\"yes\"}", "invalid type: string \"yes\", expected a boolean"},
        {"{\"medium\":30.0}", "invalid type: floating point `30.0`, expected u32"},
        {"{\"revision\":-5}", "invalid value: integer `-5`, expected u64"},
        {"{\"small\":300}", "invalid value: integer `300`, expected u8"},
        {"{\"offset\":9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64"},
        {"{\"revision\":18446744073709551616}", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"{\"latitude\":null}", "invalid type: null, expected f64"},
        {"{\"scale\":true}", "invalid type: boolean `true`, expected f32"},
        {"{\"times\":{}}", "invalid type: map, expected a sequence"},
        {"{\"times\":[1]}", "invalid type: integer `1`, expected a string"},
        {"{\"shade\":1}", "invalid type: integer `1`, expected string or map"},
        {"{\"shade\":\"dim\"}",
         "unknown variant `dim`, expected one of `light_mode`, `dark`, `dark_mode`, `high_contrast`"},
        {"{\"shade\":{\"dark\":{}}}", "invalid type: map, expected unit"},
        {"{\"shade\":{\"dark\":null,\"light_mode\":null}}", "invalid value: map, expected map with a single key"},
        {"{\"shade\":{}}", "invalid value: map, expected map with a single key"},
        {"{\"inner\":\"x\"}", "invalid type: string \"x\", expected struct Inner"},
        {"{\"inner\":[\"n\",0.5,1]}", "invalid length 3, expected fewer elements in array"},
        {"{\"items\":[[\"07:00\"]]}", "invalid length 1, expected struct Item with 2 elements"},
        {"{\"items\":[{\"time\":\"07:00\"}]}", "missing field `label`"},
        {"\"board\"", "invalid type: string \"board\", expected struct Sample"},
        {"{\"title\":5,\"enabled\":5}", "invalid type: integer `5`, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto r = from_json_text<Sample>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
    // Deep enough that recursing once per bracket could exhaust the stack. Under an unknown name
    // the whole value is skipped; under times reading fails at the second bracket, where a string
    // is due.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto skipped = from_json_text<Sample>("{\"unknown\":" + deep + "}");
    ASSERT_TRUE(skipped.has_value()) << skipped.error();
    EXPECT_EQ(*skipped, Sample{});
    auto nested = from_json_text<Sample>("{\"times\":" + deep + "}");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error(), "invalid type: sequence, expected a string");

    auto bad = from_json_text<Sample>("{\"title\":");
    ASSERT_FALSE(bad.has_value());
    // The text is nine characters long, so the missing value is noticed at column 10.
    EXPECT_TRUE(bad.error().starts_with("invalid JSON: parse error at line 1, column 10")) << bad.error();
}

}  // namespace
}  // namespace korvane::config
