/*
 * Checks what a payment QR code carries and which payment method is shown at a given moment. An
 * account's settings become a link, nothing or an error in payment_qr_payload;
 * payment_display_payload gives the same results, but wraps the link in a gateway address while
 * the gateway is on. The helper outcome folds the three kinds of result into one string, so that a
 * table can state each expectation as plain text. The rotation tests drive
 * active_payment_method_with, which turns elapsed seconds into a slot number and the slot into one
 * of the usable methods.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "config/config.h"

namespace korvane::config {
namespace {

// Sets the link and the label alone; the other members keep the record's defaults.
PaymentAccountConfig account(std::string url, std::string label = "") {
    PaymentAccountConfig a;
    a.payment_url = std::move(url);
    a.account_label = std::move(label);
    return a;
}

// "" for nothing to encode, "!" and the message for an error.
std::string outcome(const PaymentPayload& p) {
    // The mark in front keeps an error from being mistaken for a link of the same text, so
    // expected errors in the tables begin with it too.
    if (!p) return "!" + p.error();
    // A missing payload and an empty one both come out as an empty string here.
    return p->value_or("");
}

TEST(PaymentQrPayload, Table) {
    // Twenty characters is the longest cashtag accepted; the table appends one more letter to step
    // over the limit.
    const std::string tag20(20, 'a');
    struct Case {
        PaymentMethod method;
        PaymentAccountConfig account;
        std::string expected;
    };
    const std::string cashtag_error =
        "!Cashtag must contain 1-20 letters, numbers, or underscores and include a letter.";
    const Case cases[] = {
        // Cash App reads a "$" label only while the link is blank.
        {PaymentMethod::cash_app, account(" ", "  $GoodShul "), "https://cash.app/$GoodShul"},
        {PaymentMethod::cash_app, account("", "GoodShul"), ""},
        {PaymentMethod::cash_app, account("GoodShul"), "https://cash.app/$GoodShul"},
        {PaymentMethod::cash_app, account("$GoodShul"), "https://cash.app/$GoodShul"},
        {PaymentMethod::cash_app, account("$$GoodShul"), cashtag_error},
        {PaymentMethod::cash_app, account(tag20), "https://cash.app/$" + tag20},
        {PaymentMethod::cash_app, account(tag20 + "a"), cashtag_error},
        {PaymentMethod::cash_app, account("$"), cashtag_error},
        {PaymentMethod::cash_app, account("123_456"), cashtag_error},
        {PaymentMethod::cash_app, account("good-shul"), cashtag_error},
        {PaymentMethod::cash_app, account("good shul"), cashtag_error},
        {PaymentMethod::cash_app, account("https://cash.app/$x"), "https://cash.app/$x"},
        {PaymentMethod::cash_app, account("https://evil.example/$x"), "!payment URL must use cash.app."},
        // Only Cash App looks at the label.
        {PaymentMethod::venmo, account("", "$x"), ""},
        {PaymentMethod::venmo, account(" https://account.venmo.com/u/shul "), "https://account.venmo.com/u/shul"},
        {PaymentMethod::venmo, account("https://notvenmo.com/u/shul"), "!payment URL must use venmo.com."},
        {PaymentMethod::paypal, account("https://paypal.me/shul"), "https://paypal.me/shul"},
        {PaymentMethod::paypal, account("https://WWW.PayPal.com/donate"), "https://WWW.PayPal.com/donate"},
        {PaymentMethod::paypal, account("https://paypal.example/x"), "!payment URL must use paypal.com or paypal.me."},
        {PaymentMethod::zelle, account("https://any.example/pay"), "https://any.example/pay"},
        {PaymentMethod::zelle, account("http://any.example/pay"), "!payment URL must begin with https://."},
        {PaymentMethod::custom, account("donate@shul.example"), "!payment URL must begin with https://."},
        {PaymentMethod::custom, account("donate"), "!payment URL must begin with https://."},
        // The prefix test ignores case and the link is returned exactly as trimmed.
        {PaymentMethod::custom, account("HTTPS://Shul.Example/Give"), "HTTPS://Shul.Example/Give"},
        {PaymentMethod::custom, account("https://"), "!payment URL is invalid."},
        {PaymentMethod::custom, account("https://ann@shul.example/"), "!payment URL must be a public HTTPS URL."},
        {PaymentMethod::custom, account("https://:pw@shul.example/"), "!payment URL must be a public HTTPS URL."},
        {PaymentMethod::zelle, account(""), ""},
    };
    // A failed row does not stop the others; the link and label are printed because several rows
    // share the same expected text.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(payment_qr_payload(c.method, c.account)), c.expected)
            << c.account.payment_url << " / " << c.account.account_label;
}

// The result is scheme, host and port only: the host is lower-cased, surrounding blanks and a
// single final slash go, and port 443 is dropped as the HTTPS default while 8443 stays. An empty
// query or fragment, as in "/?" and "/#", already counts as more than an origin. Text without a
// scheme gets the other message, since it does not parse as a URL at all.
TEST(PaymentGatewayOrigin, Table) {
    const std::string not_origin = "!payment gateway URL must be an HTTPS origin without a path.";
    const std::pair<const char*, std::string> cases[] = {
        {"https://pay.example", "https://pay.example"},
        {" https://Pay.Example/ ", "https://pay.example"},
        {"https://pay.example:443", "https://pay.example"},
        {"https://pay.example:8443/", "https://pay.example:8443"},
        {"https://pay.example/d", not_origin},
        {"https://pay.example/?", not_origin},
        {"https://pay.example/#", not_origin},
        {"https://ann@pay.example", not_origin},
        {"http://pay.example", not_origin},
        {"pay.example", "!payment gateway URL is invalid."},
        {"", "!payment gateway URL is invalid."},
    };
    for (const auto& [input, expected] : cases) {
        const auto origin = payment_gateway_origin(input);
        // Here the value is the text itself, with no optional inside, so the error mark is added
        // in place instead of through outcome.
        EXPECT_EQ(origin ? *origin : "!" + origin.error(), expected) << input;
    }
}

TEST(PaymentDisplayPayload, GatewayLink) {
    PaymentsConfig p;
    p.gateway_enabled = true;
    // The final slash must vanish before the path is appended, or the link would hold "//d/".
    p.gateway_base_url = "https://gw.example:8443/";
    // Blanks around both IDs are trimmed before they enter the link, and the no-break space before
    // the campaign ID counts as a blank too.
    p.board_id = "  front-hall_1 ";
    p.campaign_id = "\u00A0yom-kippur";
    const auto link = payment_display_payload(PaymentMethod::cash_app, account("$Shul"), p);
    EXPECT_EQ(
        outcome(link),
        "https://gw.example:8443/d/yom-kippur/cash_app?board=front-hall_1&to=https%3A%2F%2Fcash.app%2F%24Shul&v=0.7.2");

    // Unreserved characters stay; a non-ASCII character is one escape per UTF-8 byte.
    const auto encoded = payment_display_payload(PaymentMethod::custom, account("https://x.example/a~b.c-d_\u05D0"), p);
    // U+05D0 is the two bytes D7 90 in UTF-8, hence %D7%90.
    EXPECT_EQ(outcome(encoded),
              "https://gw.example:8443/d/yom-kippur/custom?board=front-hall_1&to="
              "https%3A%2F%2Fx.example%2Fa~b.c-d_%D7%90&v=0.7.2");

    // With the gateway off the destination is returned unwrapped, even though the base address and
    // IDs are still filled in.
    p.gateway_enabled = false;
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::cash_app, account("$Shul"), p)), "https://cash.app/$Shul");
}

// Starts with every gateway setting wrong and repairs them one at a time, so each step shows which
// check comes next: destination, gateway address, board ID, campaign ID. A change to that order
// changes the message reported for a configuration with several mistakes.
TEST(PaymentDisplayPayload, FirstFailingCheckDecides) {
    PaymentsConfig p;
    p.gateway_enabled = true;
    p.gateway_base_url = "not a url";
    p.board_id = "";
    p.campaign_id = "";
    // No destination: nothing, whatever the gateway holds.
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::venmo, account(""), p)), "");
    // A payload error hides the gateway's.
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::zelle, account("http://x"), p)),
              "!payment URL must begin with https://.");
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::zelle, account("https://x.example"), p)),
              "!payment gateway URL is invalid.");
    p.gateway_base_url = "https://gw.example";
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::zelle, account("https://x.example"), p)),
              "!board ID must contain 1-64 letters, numbers, hyphens, or underscores.");
    // Sixty-four characters is the longest ID allowed, so the board passes and the still empty
    // campaign ID is reported.
    p.board_id = std::string(64, 'b');
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::zelle, account("https://x.example"), p)),
              "!campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.");
}

// A payload that no QR code at level M can hold is an invalid one: the board shows the
// account's official picture in its place, and validation names it.
TEST(PaymentDisplayPayload, APayloadNoQrCodeCanHoldIsRefused) {
    // A default section leaves the gateway off, so the payload measured is the link itself.
    PaymentsConfig p;
    const std::string too_long = "!payment link is too long for a QR code.";
    // 2,331 bytes are the most that level M holds in byte mode.
    const std::string most = "https://give.example/" + std::string(2331 - 21, 'a');
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(most), p)), most);
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(most + "a"), p)), too_long);
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom,
                                              account("https://give.example/" + std::string(2400, 'a')), p)),
              too_long);
    // Capital letters and digits take fewer bits: 3,391 of them still fit.
    const std::string capitals = "HTTPS://GIVE.EXAMPLE/" + std::string(3391 - 21, 'A');
    // Each character of this link is in the QR alphanumeric set, which packs two characters into
    // 11 bits instead of 16. The capital scheme is accepted because the prefix test ignores case.
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(capitals), p)), capitals);
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(capitals + "A"), p)), too_long);

    // 400 Hebrew letters fit as they are, not behind the gateway, where each byte is escaped.
    std::string hebrew = "https://give.example/";
    // Each letter is two bytes, so the link is 21 + 800 = 821 bytes. Escaped, a letter becomes six
    // characters such as %D7%90, and 400 of them make 2,400, already past 2,331.
    for (int i = 0; i < 400; ++i) hebrew += "\u05D0";
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(hebrew), p)), hebrew);
    p.gateway_enabled = true;
    p.gateway_base_url = "https://gw.example";
    // The limit applies to the finished gateway link, not to the destination, so turning the
    // gateway on can make an accepted account fail.
    EXPECT_EQ(outcome(payment_display_payload(PaymentMethod::custom, account(hebrew), p)), too_long);
}

// The length is measured after trimming, so outer blanks are harmless but a blank alone leaves
// nothing and fails. Letters mean ASCII letters: the accented one is refused, as are inner spaces
// and dots.
TEST(PaymentIdentifier, Table) {
    EXPECT_TRUE(is_payment_identifier(std::string(64, 'a')));
    EXPECT_TRUE(is_payment_identifier("  A-z_09  "));
    EXPECT_FALSE(is_payment_identifier(std::string(65, 'a')));
    EXPECT_FALSE(is_payment_identifier(" "));
    EXPECT_FALSE(is_payment_identifier("front hall"));
    EXPECT_FALSE(is_payment_identifier("caf\u00E9"));
    EXPECT_FALSE(is_payment_identifier("a.b"));
}

// The slot is the elapsed time divided by the period, rounded down, and the method is the
// candidate at the slot modulo their number. With three candidates and a period of 10, 35 seconds
// give slot 3, and 3 % 3 = 0 is zelle again.
TEST(PaymentRotation, Table) {
    PaymentsConfig p;  // zelle and cash_app enabled
    p.venmo.enabled = true;
    const auto all = [](PaymentMethod) { return true; };
    const double inf = std::numeric_limits<double>::infinity();
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t rotation;
        double elapsed;
        PaymentMethod method;
        std::uint64_t slot;
    };
    // A period of 0 counts as 1, so 2.5 seconds fall in slot 2. Negative times and NaN give slot
    // 0, and quotients too large for 64 bits stop at the maximum instead of overflowing in the
    // conversion. In the last row 1e20 / 1.8e19 is about 5.4, so slot 5 and 5 % 3 = 2, which is
    // venmo.
    const Case cases[] = {
        {10, 0.0, PaymentMethod::zelle, 0},
        {10, 9.99, PaymentMethod::zelle, 0},
        {10, 10.0, PaymentMethod::cash_app, 1},
        {10, 35.0, PaymentMethod::zelle, 3},
        {0, 2.5, PaymentMethod::venmo, 2},
        {10, -5.0, PaymentMethod::zelle, 0},
        {10, std::nan(""), PaymentMethod::zelle, 0},
        {10, -inf, PaymentMethod::zelle, 0},
        {10, inf, PaymentMethod::zelle, max},  // max % 3 == 0
        {1, 1e300, PaymentMethod::zelle, max},
        {max, 1e20, PaymentMethod::venmo, 5},  // a huge period still divides
    };
    for (const auto& c : cases) {
        p.rotation_seconds = c.rotation;
        const auto active = active_payment_method_with(p, all, c.elapsed);
        // Stops the test on an empty result, because the next checks dereference it.
        ASSERT_TRUE(active) << c.elapsed;
        EXPECT_EQ(active->first, c.method) << c.rotation << " " << c.elapsed;
        EXPECT_EQ(active->second, c.slot) << c.rotation << " " << c.elapsed;
    }
}

TEST(PaymentRotation, CandidatesAndTheQuestionsAsked) {
    PaymentsConfig p;
    p.rotation_seconds = 10;
    p.paypal.enabled = true;
    std::vector<PaymentMethod> asked;
    // Notes each method it is asked about, which lets the test check the questions as well as the
    // answer.
    const auto without_cash_app = [&](PaymentMethod m) {
        asked.push_back(m);
        return m != PaymentMethod::cash_app;
    };
    const auto active = active_payment_method_with(p, without_cash_app, 15.0);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->first, PaymentMethod::paypal);  // slot 1 of zelle, paypal
    EXPECT_EQ(active->second, 1u);
    // Disabled methods are never asked about, and the enabled ones are asked once each in rotation
    // order. The refused cash_app drops out before the slot is applied, so it leaves no empty
    // turn.
    EXPECT_EQ(asked, (std::vector{PaymentMethod::zelle, PaymentMethod::cash_app, PaymentMethod::paypal}));

    // A single candidate stays while the slot runs on.
    const auto only_zelle = [](PaymentMethod m) { return m == PaymentMethod::zelle; };
    // 95 / 10 gives slot 9 and 9 % 1 = 0, so the method stays the same while the number still
    // grows.
    EXPECT_EQ(active_payment_method_with(p, only_zelle, 95.0), std::pair(PaymentMethod::zelle, std::uint64_t{9}));

    // Without a candidate there is no count to take the slot modulo, so the result is empty.
    EXPECT_EQ(active_payment_method_with(
                  p, [](PaymentMethod) { return false; }, 1.0),
              std::nullopt);
    // The enabled flag comes first: a predicate that accepts everything does not bring back a
    // method that is switched off.
    p.zelle.enabled = p.cash_app.enabled = p.paypal.enabled = false;
    EXPECT_EQ(active_payment_method_with(
                  p, [](PaymentMethod) { return true; }, 1.0),
              std::nullopt);
}

}  // namespace
}  // namespace korvane::config
