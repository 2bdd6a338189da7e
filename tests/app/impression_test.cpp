/*
 * Drives impression_step frame by frame and checks when it posts a payment impression, then checks
 * the JSON body and the address of the post. The caller owns the key, which remembers the last
 * card posted; a post comes when the card's key differs from it, and a frame with no card to track
 * clears it.
 */
#include "app/impression.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {
using config::PaymentMethod;

config::PaymentsConfig tracked() {
    // With Cash App off, Zelle is the only method shown until a test enables another.
    config::PaymentsConfig p;
    p.enabled = true;
    p.gateway_enabled = true;
    p.track_impressions = true;
    p.gateway_base_url = "https://gateway.example";
    p.cash_app.enabled = false;
    return p;
}

// The providers posted over a run of frames; "-" for a frame that posts nothing.
std::string run(
    std::optional<std::string>& key, const config::PaymentsConfig& p, const std::vector<double>& times,
    const std::function<bool(PaymentMethod)>& available = [](PaymentMethod) { return true; }) {
    // key is the caller's, so a second run continues from the first unless the test resets it.
    std::string out;
    for (double t : times) {
        auto post = impression_step(key, p, available, t);
        out += (out.empty() ? "" : " ") + (post ? post->event.provider : std::string("-"));
    }
    return out;
}

TEST(ImpressionStep, OnePostPerChangeOfTheCardOnScreen) {
    auto p = tracked();
    std::optional<std::string> key;
    // A slot lasts 10 seconds: 0, 5 and 9.9 share slot 0, 10 and 19 slot 1, and 20 opens slot 2,
    // the number that ends the key. The same method posts again in a new slot.
    EXPECT_EQ(run(key, p, {0, 5, 9.9, 10, 19, 20}), "zelle - - zelle - zelle");
    EXPECT_EQ(key, "main:general:zelle:2");

    p.venmo.enabled = true;
    key.reset();
    EXPECT_EQ(run(key, p, {0, 3, 10, 12, 20}), "zelle - venmo - zelle");
    // A method without a loaded picture is never a candidate.
    key.reset();
    EXPECT_EQ(run(key, p, {0, 10}, [](PaymentMethod m) { return m != PaymentMethod::venmo; }), "zelle zelle");
}

TEST(ImpressionStep, ConditionsOffClearTheKeySoTheNextFrameSendsAgain) {
    auto p = tracked();
    std::optional<std::string> key;
    EXPECT_EQ(run(key, p, {1, 2}), "zelle -");
    for (auto off : {&config::PaymentsConfig::enabled, &config::PaymentsConfig::gateway_enabled,
                     &config::PaymentsConfig::track_impressions}) {
        // A copy is changed, so p stays valid for the frame at 4, which must post again although
        // its slot is still 0.
        auto q = p;
        q.*off = false;
        EXPECT_EQ(run(key, q, {3}), "-");
        EXPECT_FALSE(key);
        EXPECT_EQ(run(key, p, {4}), "zelle");
    }
    EXPECT_EQ(run(key, p, {5}, [](PaymentMethod) { return false; }), "-");
    EXPECT_FALSE(key);
    // A new board id is a new card even in the same slot.
    EXPECT_EQ(run(key, p, {6}), "zelle");
    // The event carries the trimmed id, while the key keeps the blanks.
    p.board_id = " lobby ";
    auto post = impression_step(
        key, p, [](PaymentMethod) { return true; }, 7);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->event, (PaymentImpressionEvent{"lobby", "general", "zelle", "board_panel", "0.7.2"}));
    EXPECT_EQ(key, " lobby :general:zelle:0");
}

TEST(ImpressionWire, BodyAndEndpoint) {
    EXPECT_EQ(
        impression_event_json({"b\"1", "c", "cash_app"}),
        R"({"board_id":"b\"1","campaign_id":"c","provider":"cash_app","source":"board_panel","app_version":"0.7.2"})");
    // Outer blanks and any number of trailing slashes go, leaving one slash before the path.
    for (const char* base : {"https://g.example", " https://g.example/ ", "https://g.example///"})
        EXPECT_EQ(impression_endpoint(base), "https://g.example/api/payments/impression") << base;
}

}  // namespace
}  // namespace korvane::app
