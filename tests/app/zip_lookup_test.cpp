/*
 * Checks the two ends of a US ZIP lookup: reducing typed text to five digits, and turning the
 * service's JSON answer into a place or an error message. No request is made; the bodies are built
 * here and handed straight to the parser.
 */
#include "app/zip_lookup.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

TEST(NormalizeUsZip, KeepsTheFirstFiveDigits) {
    // Text around the digits is skipped and digits after the fifth are dropped. Fewer than five
    // give no value, and full-width digits do not count as digits.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"11213", "11213"},     {" zip 11213 ", "11213"}, {"11213-1234", "11213"},      {"112131234", "11213"},
        {"1121", std::nullopt}, {"", std::nullopt},       {"１１２１３", std::nullopt},
    };
    for (const auto& [typed, zip] : cases) EXPECT_EQ(normalize_us_zip(typed), zip) << typed;
}

TEST(ParseZipAnswer, ReadsThePlaceOrSaysWhatIsWrong) {
    auto place = [](const std::string& members) { return R"({"places":[{)" + members + "}]}"; };
    struct Case {
        std::string body;
        std::string label_or_error;
    };
    // Coordinates must be JSON strings: the bare number 40.66 is reported as missing. Latitude is
    // checked first, so it is the one named when both are bad. Names are cut to 100 characters and
    // a quoted bad value to 40: "4 [2J" is 5 characters, followed by 35 zeros.
    const std::vector<Case> cases = {
        {place(R"("place name":" Brooklyn ","state abbreviation":"NY","latitude":"40.66","longitude":"-73.94")"),
         "Brooklyn, NY 11213"},
        {place(R"("place name":"Brooklyn","latitude":"40.66","longitude":"-73.94")"), "Brooklyn 11213"},
        {place(R"("state abbreviation":"NY","latitude":"40.66","longitude":"-73.94")"), "ZIP 11213"},
        {"{}", "unexpected response: missing places[]"},
        {R"({"places":{}})", "unexpected response: missing places[]"},
        {R"({"places":[]})", "unexpected response: empty places[]"},
        {place(R"("latitude":40.66,"longitude":"-73.94")"), "unexpected response: missing latitude"},
        {place(R"("latitude":"40.66")"), "unexpected response: missing longitude"},
        {place(R"("latitude":" 40.66","longitude":"x")"), "invalid latitude:  40.66"},
        {place(R"("latitude":"40.66","longitude":"-73.9x")"), "invalid longitude: -73.9x"},
        // A leading plus sign is part of a decimal number; a second sign is not.
        {place(R"("latitude":"+40.66","longitude":"-73.94")"), "ZIP 11213"},
        {place(R"("latitude":"+-40.66","longitude":"-73.94")"), "invalid latitude: +-40.66"},
        {place(R"("latitude":"40.66","longitude":"++73.94")"), "invalid longitude: ++73.94"},
        {place(R"("latitude":"+","longitude":"-73.94")"), "invalid latitude: +"},
        // The answer's texts go into the document: no control characters, no endless names.
        {place(
             R"("place name":"Brook\u0007lyn\nHeights\u0085","state abbreviation":"N\tY","latitude":"40.66","longitude":"-73.94")"),
         "Brook lyn Heights, N Y 11213"},
        {place(R"("place name":")" + std::string(5000, 'x') + R"(","latitude":"40.66","longitude":"-73.94")"),
         std::string(100, 'x') + " 11213"},
        {place(R"("latitude":"4\u001b[2J)" + std::string(500, '0') + R"(","longitude":"-73.94")"),
         "invalid latitude: 4 [2J" + std::string(35, '0')},
    };
    for (const auto& c : cases) {
        auto result = parse_zip_answer("11213", c.body);
        // One expected text serves both outcomes, since a result is reduced to its label and a
        // failure to its message.
        EXPECT_EQ(result ? result->label : result.error(), c.label_or_error) << c.body;
    }
    // The loop compares labels only, so the first case is parsed again to check the ZIP and both
    // coordinates.
    auto ok = parse_zip_answer("11213", cases[0].body);
    EXPECT_EQ(*ok, (ZipLookupResult{"11213", "Brooklyn, NY 11213", 40.66, -73.94}));
    auto plus = parse_zip_answer("11213", place(R"("latitude":"+40.66","longitude":"+73.94")"));
    ASSERT_TRUE(plus.has_value()) << plus.error();
    EXPECT_EQ(plus->latitude, 40.66);
    EXPECT_EQ(plus->longitude, 73.94);
    EXPECT_TRUE(parse_zip_answer("11213", "<html>").error().starts_with("Failed to read JSON: "));
}

}  // namespace
}  // namespace korvane::app
