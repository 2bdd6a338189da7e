/*
 * Exercises the rules that decide whether a configuration document may be used, by changing a few
 * fields of a default `AppConfig` and comparing the full list of messages it returns. The
 * comparisons are exact, so they also pin each message's wording, its order and the absence of
 * follow-on messages. The default document has to be valid for this to work, because a problem in
 * it would appear in the lists of unrelated tests. Rules that depend on time zones take a fixed
 * date, and some tests go through the TOML writer and reader to show that loading applies the same
 * rules. The last test covers the clock time parser on its own.
 */
#include <gtest/gtest.h>

#include <date/date.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "config/clock_time.h"
#include "config/config.h"
#include "config/document_forms.h"
#include "config/toml_form.h"

namespace korvane::config {
namespace {

using Messages = std::vector<std::string>;
// A comparison with NaN is false, so a range check written as "below the minimum or above the
// maximum" would let it through. The NaN cases hold the checks to a form that refuses it.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
// Unlike NaN, infinity does compare as out of range. The cases use it with both signs, so the
// lower and the upper limit each meet it.
constexpr double inf_value = std::numeric_limits<double>::infinity();

// One row of the table below: `change` edits a fresh default document, and `expected` is the
// complete ordered list of messages it must then give. An empty list means the changed document is
// still valid.
struct Case {
    const char* name;
    std::function<void(AppConfig&)> change;
    Messages expected;
};

const std::string payment_origin = "https://pay.example";

// Gives the payment tests a valid starting point: the panel on and one account, `custom`, with a
// link of its own. The two accounts switched off here would otherwise take part in the checks.
// Tests call this first and then break one thing, so that the messages come from that change
// alone.
void payments_on(AppConfig& c) {
    c.payments.enabled = true;
    c.payments.zelle.enabled = false;
    c.payments.cash_app.enabled = false;
    c.payments.custom.payment_url = "https://give.example/shul";
    c.payments.custom.enabled = true;
}

// The other tests build on this result. A message from the untouched defaults would turn up in
// their lists too, so when many tests fail at once, look at this one first.
TEST(Validation, DefaultDocumentIsValid) {
    EXPECT_EQ(AppConfig{}.validation_errors(), Messages{});
}

// Each check alone, on top of the default document, with its exact message.
TEST(Validation, EachCheckAlone) {
    // The shared tail of the offset messages, with its leading space, so a row adds just the name
    // of the offset. A change to the limits 0 and 300 has to be made here and in the values of the
    // rows.
    const std::string offset_end = " must be between 0 and 300 minutes.";
    // Rows named "pass" sit exactly on a limit or in a form that must stay accepted; the others
    // step just outside. Keep both sides when a limit moves, since a row outside the range cannot
    // show whether the limit itself is allowed.
    const Case cases[] = {
        {"latitude edges pass",
         [](AppConfig& c) {
             // The limits are inclusive: -90 degrees, 180 degrees and 9000 meters are accepted
             // together. No zone is set here, so a longitude of 180 is not compared with a time
             // zone.
             c.location.latitude = -90;
             c.location.longitude = 180;
             c.location.elevation_meters = 9000;
         },
         {}},
        {"latitude", [](AppConfig& c) { c.location.latitude = 90.5; }, {"Latitude must be between -90 and 90."}},
        {"latitude nan",
         [](AppConfig& c) { c.location.latitude = nan_value; },
         {"Latitude must be between -90 and 90."}},
        {"latitude inf",
         [](AppConfig& c) { c.location.latitude = inf_value; },
         {"Latitude must be between -90 and 90."}},
        {"longitude",
         [](AppConfig& c) { c.location.longitude = -inf_value; },
         {"Longitude must be between -180 and 180."}},
        {"elevation",
         [](AppConfig& c) { c.location.elevation_meters = -500.5; },
         {"Elevation must be between -500 and 9000 meters."}},
        {"elevation nan",
         [](AppConfig& c) { c.location.elevation_meters = nan_value; },
         {"Elevation must be between -500 and 9000 meters."}},
        {"zone passes", [](AppConfig& c) { c.timezone = "America/New_York"; }, {}},
        {"zone case",
         [](AppConfig& c) { c.timezone = "america/new_york"; },
         {"Invalid timezone: \"america/new_york\" (example: America/New_York)."}},
        {"zone space",
         [](AppConfig& c) { c.timezone = " Asia/Jerusalem"; },
         {"Invalid timezone: \" Asia/Jerusalem\" (example: America/New_York)."}},
        {"zone empty", [](AppConfig& c) { c.timezone = ""; }, {"Invalid timezone: \"\" (example: America/New_York)."}},
        // The zone database's own names: the system's link to its own zone is none of them,
        // the database's zone for an unset clock is.
        {"zone localtime",
         [](AppConfig& c) { c.timezone = "localtime"; },
         {"Invalid timezone: \"localtime\" (example: America/New_York)."}},
        {"zone posixrules",
         [](AppConfig& c) { c.timezone = "posixrules"; },
         {"Invalid timezone: \"posixrules\" (example: America/New_York)."}},
        {"zone Factory", [](AppConfig& c) { c.timezone = "Factory"; }, {}},
        {"zone link", [](AppConfig& c) { c.timezone = "US/Eastern"; }, {}},
        {"offset edges pass",
         [](AppConfig& c) {
             // Both ends of the range for offsets are allowed, 300 and 0 minutes. The rows after
             // this one use 301 and -1 as the nearest refused values.
             c.zmanim.alos_minutes_before_sunrise = 300;
             c.zmanim.tzeis_minutes_after_sunset = 0;
         },
         {}},
        {"alos", [](AppConfig& c) { c.zmanim.alos_minutes_before_sunrise = 301; }, {"Alos offset" + offset_end}},
        {"tefillin",
         [](AppConfig& c) { c.zmanim.tefillin_minutes_before_sunrise = -1; },
         {"Tefillin offset" + offset_end}},
        {"tzeis", [](AppConfig& c) { c.zmanim.tzeis_minutes_after_sunset = 1000; }, {"Tzeis offset" + offset_end}},
        {"motzaei",
         [](AppConfig& c) { c.zmanim.motzaei_shabbat_minutes_after_sunset = -5; },
         {"Motzaei Shabbos offset" + offset_end}},
        {"candles",
         [](AppConfig& c) { c.zmanim.candle_lighting_minutes_before_sunset = 301; },
         {"Candle-lighting offset" + offset_end}},
        {"shacharis",
         [](AppConfig& c) {
             // Blanks around a time are ignored, so the first entry passes. The hour 24 and the
             // minute 60 are out of range, and each bad entry gets its own message in list order.
             // The message quotes the text as it was stored: "7:60 " keeps its trailing blank.
             c.services.shacharis = {" 06:30 ", "24:00", "7:60 "};
         },
         {"Shacharis time \"24:00\" must use HH:MM (24-hour).", "Shacharis time \"7:60 \" must use HH:MM (24-hour)."}},
        {"mincha",
         [](AppConfig& c) { c.services.mincha = {"13:30:00"}; },
         {"Mincha time \"13:30:00\" must use HH:MM (24-hour)."}},
        {"maariv",
         [](AppConfig& c) { c.services.maariv = {"8:15 PM"}; },
         {"Maariv time \"8:15 PM\" must use HH:MM (24-hour)."}},
        {"class",
         [](AppConfig& c) {
             // The first time ends in a no-break space, which is trimmed like an ordinary blank,
             // so it gives no message. The second has no colon, and its message names the label as
             // well, which tells the reader which class to correct.
             c.classes.items = {{"19:00\u00A0", "ok"}, {"7pm", "\u05E9\u05D9\u05E2\u05D5\u05E8"}};
         },
         {"Shiur time \"7pm\" for \"\u05E9\u05D9\u05E2\u05D5\u05E8\" must use HH:MM (24-hour)."}},
        {"no times",
         [](AppConfig& c) {
             // The three lists of fixed times are empty and the one rule is switched off. A
             // disabled rule does not count as a source of times.
             c.services = {{}, {}, {}, {ServiceRule{.enabled = false}}};
         },
         {"At least one fixed tefillah time or enabled automatic rule is required."}},
        {"an enabled rule is enough",
         [](AppConfig& c) {
             // A default `ServiceRule` is enabled, so this document differs from the previous row
             // in that switch alone and is accepted without a single fixed time.
             c.services = {{}, {}, {}, {ServiceRule{}}};
         },
         {}},
        {"a bad fixed time still counts",
         [](AppConfig& c) {
             // Whether a time exists and whether it can be read are separate questions. The entry
             // "x" is counted as present, so the user sees the format message and not a second one
             // claiming that no time was given.
             c.services = {{"x"}, {}, {}, {}};
         },
         {"Shacharis time \"x\" must use HH:MM (24-hour)."}},
        {"rules",
         [](AppConfig& c) {
             // Rules are numbered from 1 in these messages. Rule 1 sits on the limit of 720. Rule
             // 2 is disabled and is still checked, for both its offset -721 and its increment 0.
             // Rule 3 has the increment 0 too, but with no rounding the increment is not used and
             // passes. Rule 4 is one past the limit of 60.
             c.services.rules = {ServiceRule{.offset_minutes = 720},
                                 ServiceRule{.enabled = false, .offset_minutes = -721, .rounding_minutes = 0},
                                 ServiceRule{.rounding = ScheduleRounding::none, .rounding_minutes = 0},
                                 ServiceRule{.rounding_minutes = 61}};
         },
         {"Tefillah rule 2 offset must be between -720 and 720 minutes.",
          "Tefillah rule 2 rounding increment must be between 1 and 60 minutes.",
          "Tefillah rule 4 rounding increment must be between 1 and 60 minutes."}},
        {"scroll edges pass", [](AppConfig& c) { c.ui.scroll_speed_multiplier = 0.1f; }, {}},
        {"scroll",
         [](AppConfig& c) { c.ui.scroll_speed_multiplier = 3.01f; },
         {"Scroll speed multiplier must be between 0.1 and 3.0."}},
        {"scroll nan",
         [](AppConfig& c) { c.ui.scroll_speed_multiplier = std::numeric_limits<float>::quiet_NaN(); },
         {"Scroll speed multiplier must be between 0.1 and 3.0."}},
        {"weather off",
         [](AppConfig& c) {
             // The same bad values as in the next row, with the section switched off: none of them
             // is reported, so an unused section cannot keep a document from loading.
             c.weather = {false, 0, " ", 50};
         },
         {}},
        {"weather on",
         [](AppConfig& c) {
             // The user agent is blank, the interval is 0 and the forecast count is 50. The
             // messages follow the order of the checks, which puts the user agent first although
             // the interval comes before it in the initializer.
             c.weather = {true, 0, " ", 50};
         },
         {"Weather User-Agent must include real operator contact information.",
          "Weather refresh interval must be at least one minute.",
          "Weather forecast periods must be between 2 and 40."}},
        {"weather placeholder",
         [](AppConfig& c) {
             // A user agent that still holds the placeholder text is treated like a blank one. The
             // interval of 1 minute is the smallest accepted and gives no message, while 1
             // forecast period lies below the minimum of 2.
             c.weather = {true, 1, "Shul (set contact here)", 1};
         },
         {"Weather User-Agent must include real operator contact information.",
          "Weather forecast periods must be between 2 and 40."}},
        {"overrides",
         [](AppConfig& c) { c.overrides.dir = " "; },
         {"Overrides directory cannot be empty when overrides are enabled."}},
        {"overrides off",
         [](AppConfig& c) {
             // The empty folder is acceptable here because the feature is off. The row before this
             // one leaves the default switch on and gets the message for a folder that is just a
             // blank.
             c.overrides = {false, ""};
         },
         {}},
        {"hayom yom",
         [](AppConfig& c) { c.datasets.hayom_yom_dir = ""; },
         {"Hayom Yom dataset directory cannot be empty when the dataset is enabled."}},
        {"day raw",
         [](AppConfig& c) {
             // This dataset is switched on explicitly, so that its folder is needed. A lone tab
             // counts as blank and gives the message for an empty folder, without a second one
             // about control characters.
             c.datasets.day_raw_enabled = true;
             c.datasets.day_raw_dir = "\t";
         },
         {"Raw day dataset directory cannot be empty when the dataset is enabled."}},
        {"alert off",
         [](AppConfig& c) {
             // With the alert off, a lead of 0, a flash rate of 0 and a duration of 500 are all
             // left unreported.
             c.alerts = {false, 0, 0.0f, false, 500};
         },
         {}},
        {"alert",
         [](AppConfig& c) {
             // Each number lies just past its upper limit: 3601 against 3600 seconds, 10.5 against
             // 10 Hz and 121 against 120 seconds. One pass reports all three instead of stopping
             // at the first.
             c.alerts = {true, 3601, 10.5f, false, 121};
         },
         {"Sof Zman Shema alert lead must be between 1 and 3600 seconds.",
          "Sof Zman Shema flash rate must be between 0.25 and 10 Hz.",
          "Sof Zman Shema sound duration cannot exceed 120 seconds."}},
        {"alert lead 0 and flash inf",
         [](AppConfig& c) {
             // Covers what the row above does not: a lead below the lower limit of 1, and a flash
             // rate that is not finite. The other alert fields keep their defaults, so no third
             // message may appear.
             c.alerts.sof_zman_ksh_lead_seconds = 0;
             c.alerts.sof_zman_ksh_flash_hz = std::numeric_limits<float>::infinity();
         },
         {"Sof Zman Shema alert lead must be between 1 and 3600 seconds.",
          "Sof Zman Shema flash rate must be between 0.25 and 10 Hz."}},
        {"embed",
         [](AppConfig& c) {
             // A blank address counts as empty once embedding is on. The user gets that one
             // message and not a further one about spaces in the address.
             c.experimental.web_embed_enabled = true;
             c.experimental.web_embed_url = " ";
         },
         {"Live stream URL cannot be empty while embedding is enabled."}},
        // The address becomes a program's argument, which the system bounds: it has a web address's bound.
        {"embed address at its bound",
         [](AppConfig& c) { c.experimental.web_embed_url = "https://a.test/" + std::string(2048 - 15, 'a'); },
         {}},
        {"embed address too long",
         [](AppConfig& c) { c.experimental.web_embed_url = "https://a.test/" + std::string(200000, 'a'); },
         {"experimental.web_embed_url must not be longer than 2048 characters."}},
        {"remote passes",
         [](AppConfig& c) {
             c.remote_management.enabled = true;
             // An origin may carry a port and a single closing slash, and blanks around it are
             // trimmed before the check. The rows that follow add one part an origin cannot have,
             // or change the scheme.
             c.remote_management.service_url = " https://owner.example:8443/ ";
         },
         {}},
        {"remote",
         [](AppConfig& c) { c.remote_management = {true, "https://owner.example/api", "", "", "", 0, 14, 3}; },
         {"Remote management service must be an HTTPS origin.",
          "Remote management polling must be between 15 and 3600 seconds.",
          "Remote management protocol must be version 1 or 2."}},
        {"remote query",
         [](AppConfig& c) { c.remote_management = {true, "https://owner.example?", "", "", "", 0, 3601, 0}; },
         {"Remote management service must be an HTTPS origin.",
          "Remote management polling must be between 15 and 3600 seconds.",
          "Remote management protocol must be version 1 or 2."}},
        {"remote fragment",
         [](AppConfig& c) {
             c.remote_management.enabled = true;
             // The fragment is empty, yet the mark that starts it is enough for a refusal. The
             // check must therefore look for the mark itself and not for text after it.
             c.remote_management.service_url = "https://owner.example/#";
         },
         {"Remote management service must be an HTTPS origin."}},
        {"remote user",
         [](AppConfig& c) {
             c.remote_management.enabled = true;
             // A user name before the host is not part of an origin, so the address is refused
             // although its scheme and host would pass.
             c.remote_management.service_url = "https://me@owner.example";
         },
         {"Remote management service must be an HTTPS origin."}},
        {"remote http",
         [](AppConfig& c) {
             c.remote_management.enabled = true;
             c.remote_management.service_url = "http://owner.example";
         },
         {"Remote management service must be an HTTPS origin."}},
        {"remote off", [](AppConfig& c) { c.remote_management = {false, "ftp://x", "", "", "", 0, 0, 9}; }, {}},
        {"payments off",
         [](AppConfig& c) {
             // An enabled account with no image and a link that is not HTTPS would give messages,
             // and so would the rotation of 0 seconds. With the panel off, neither is checked.
             c.payments.zelle = {true, "", "http://x", "", {}};
             c.payments.rotation_seconds = 0;
         },
         {}},
        {"payments on", payments_on, {}},
        {"rotation",
         [](AppConfig& c) {
             payments_on(c);
             // One second past the upper limit of 300. The valid account from `payments_on` keeps
             // the message about a missing payment method out of the list.
             c.payments.rotation_seconds = 301;
         },
         {"Payment QR rotation must be between 1 and 300 seconds."}},
        {"no account",
         [](AppConfig& c) {
             payments_on(c);
             // Switches off the one account that `payments_on` left enabled. The panel then has
             // nothing to show, which is reported for the panel and not for an account.
             c.payments.custom.enabled = false;
         },
         {"Enable at least one payment method when the payment panel is enabled."}},
        {"account without destination",
         [](AppConfig& c) {
             payments_on(c);
             c.payments.venmo.enabled = true;
             // A blank image path counts as no image, and this account has no link either. The
             // account set up by `payments_on` stays valid, so just the second one is named.
             c.payments.venmo.qr_image = " ";
         },
         {"Venmo needs a payment URL or an official QR image."}},
        {"rejected url, enabled, no image",
         [](AppConfig& c) {
             payments_on(c);
             // The link uses HTTPS but points to the wrong host. A refused link does not count as
             // a destination, so the account gets two messages: first that it has nothing to show,
             // then why its link was refused.
             c.payments.venmo = {true, "", "https://x.example", "", {}};
         },
         {"Venmo needs a payment URL or an official QR image.", "Venmo payment URL must use venmo.com."}},
        {"rejected url, disabled",
         [](AppConfig& c) {
             payments_on(c);
             // A link is checked even while its account is off, so that a wrong one is found
             // before the account is switched on. A disabled account needs no destination, so that
             // message stays away here.
             c.payments.paypal = {false, "", "paypal.me/x", "", {}};
         },
         {"PayPal payment URL must begin with https://."}},
        {"imported image excuses",
         [](AppConfig& c) {
             payments_on(c);
             // The last value is image data held in the document. It gives the account something
             // to show, and with it present even the unusable link "bad" is not reported.
             c.payments.venmo = {true, "", "bad", "", "data:image/png;base64,AAAA"};
         },
         {}},
        {"blank imported image does not",
         [](AppConfig& c) {
             payments_on(c);
             // Blank image data does not excuse a bad link, so the tag "$" is still refused. The
             // path "qr.png" does count as a destination, which is why the message about a missing
             // one is absent.
             c.payments.cash_app = {true, "", "$", "qr.png", " "};
         },
         {"Cash App Cashtag must contain 1-20 letters, numbers, or underscores and include a letter."}},
    };
    // A new document for each row keeps one change from leaking into the next. `EXPECT_EQ` lets
    // the loop go on after a failure, and the row's name printed with it tells which rule broke.
    for (const auto& c : cases) {
        AppConfig config;
        c.change(config);
        EXPECT_EQ(config.validation_errors(), c.expected) << c.name;
    }
}

// A link shown through the gateway depends on the gateway's settings. If these are wrong, no
// account can use its link, and the same fault is reported once for the panel and again under each
// account that relies on it.
TEST(Validation, GatewayProblemsRepeatUnderEachAccountWithAPayload) {
    AppConfig c;
    payments_on(c);
    c.payments.gateway_enabled = true;
    // Two faults at once: an identifier of 65 characters, one past the limit, and one with a
    // space. The panel reports both, but an account repeats just the first, so `board_error`
    // appears below it and the campaign fault does not.
    c.payments.board_id = std::string(65, 'b');
    c.payments.campaign_id = "spring drive";
    c.payments.venmo = {true, "", "https://venmo.com/shul", "", {}};
    c.payments.zelle = {true, "", "", "assets/payments/zelle.png", {}};  // no payload: no gateway error
    const std::string board_error = "board ID must contain 1-64 letters, numbers, hyphens, or underscores.";
    EXPECT_EQ(c.validation_errors(),
              (Messages{"Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
                        "Payment campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.",
                        "Venmo needs a payment URL or an official QR image.", "Venmo " + board_error,
                        "Other payment link needs a payment URL or an official QR image.",
                        "Other payment link " + board_error}));

    // The second round makes both identifiers valid and gives the gateway address a path. The
    // accounts now repeat this fault in place of the earlier one.
    c.payments.gateway_base_url = "https://pay.example/x";
    c.payments.board_id = "lobby";
    c.payments.campaign_id = "general";
    // An image of its own gives the account a destination that does not need the gateway, so its
    // message about a missing one goes away. The gateway fault stays, because the link is still
    // set.
    c.payments.custom.qr_image = "assets/payments/custom.png";
    const std::string origin_error = "payment gateway URL must be an HTTPS origin without a path.";
    EXPECT_EQ(c.validation_errors(), (Messages{origin_error, "Venmo needs a payment URL or an official QR image.",
                                               "Venmo " + origin_error, "Other payment link " + origin_error}));
}

// A credential goes into a request header as it is stored, so no control character may reach it.
TEST(Validation, APaymentLinkNoQrCodeCanHoldIsRefused) {
    AppConfig c;
    payments_on(c);
    // The link is well formed and passes the other rules; its length alone is the problem. As it
    // cannot be drawn as a code it is no destination either, which brings the additional message.
    c.payments.custom.payment_url = "https://give.example/" + std::string(2400, 'a');
    EXPECT_EQ(c.validation_errors(), (Messages{"Other payment link needs a payment URL or an official QR image.",
                                               "Other payment link is too long for a QR code."}));
    // With an image the account has something to show again, so one message remains. The link
    // itself is reported as long as it is in the document.
    c.payments.custom.qr_image = "assets/payments/custom.png";
    EXPECT_EQ(c.validation_errors(), Messages{"Other payment link is too long for a QR code."});
    // This account is still switched off, and its link is measured all the same. Its message comes
    // first because accounts are checked in a fixed order, with `custom` after it.
    c.payments.venmo.payment_url = "https://venmo.com/" + std::string(2400, 'a');
    EXPECT_EQ(c.validation_errors(), (Messages{"Venmo payment link is too long for a QR code.",
                                               "Other payment link is too long for a QR code."}));
}

// Both halves matter. The refused tokens hold control characters at the start, in the middle and
// at the end; the accepted ones show that punctuation, surrounding blanks and letters beyond ASCII
// stay allowed.
TEST(Validation, BoardTokenWithoutControlCharacters) {
    const std::string message = "Board token must not contain control characters.";
    // The token with a zero byte is built with an explicit length, since a string made from a
    // plain literal would end at that byte and hold just "t". The character U+0085 takes two bytes
    // in UTF-8, so a check of single bytes below 0x20 would miss it.
    const std::pair<std::string, bool> tokens[] = {
        {"tok\r\nX-Injected: 1", false},
        {"tok\n", false},
        {"\rtok", false},
        {"t\tok", false},
        {std::string("t\0k", 3), false},
        {"tok\x7f", false},
        {"tok\u0085", false},
        {"tok\x1b[0m", false},
        {"plain-token_40.chars~", true},
        {"  spaced  ", true},
        {"\u05d8\u05d5\u05e7\u05df", true},
    };
    for (const auto& [token, accepted] : tokens) {
        SCOPED_TRACE(::testing::PrintToString(token));
        // The token is checked whether or not remote management is on, so a bad one cannot wait in
        // the document until the switch is turned.
        for (bool enabled : {false, true}) {
            AppConfig c;
            c.remote_management.enabled = enabled;
            c.remote_management.board_token = token;
            EXPECT_EQ(c.validation_errors(), accepted ? Messages{} : Messages{message});
        }
    }
    // After the section's other checks.
    AppConfig c;
    // Every check of this section fails here, which shows that the token's message comes last. The
    // token carries a single line break at its end, so trimming it before the check would hide the
    // fault.
    c.remote_management = {true, "http://owner.example", "", "b", "t\n", 0, 14, 3};
    EXPECT_EQ(c.validation_errors(), (Messages{"Remote management service must be an HTTPS origin.",
                                               "Remote management polling must be between 15 and 3600 seconds.",
                                               "Remote management protocol must be version 1 or 2.", message}));
}

// Describes one field that holds an address, so that the same bad values can be tried on each of
// them. `label` is the exact start of the field's message, and `set` writes the value without
// touching the section's switches.
struct AddressField {
    const char* label;
    std::function<void(AppConfig&, const std::string&)> set;
    bool image = false;  // also a file's path
};

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Add a new address field here to have it covered by both address tests below.
const std::vector<AddressField>& address_fields() {
    static const std::vector<AddressField> addresses = {
        {"Background image", [](AppConfig& c, const std::string& v) { c.branding.background_image = v; }, true},
        {"Logo image", [](AppConfig& c, const std::string& v) { c.branding.logo_image = v; }, true},
        {"Payment gateway URL", [](AppConfig& c, const std::string& v) { c.payments.gateway_base_url = v; }},
        {"Zelle payment URL", [](AppConfig& c, const std::string& v) { c.payments.zelle.payment_url = v; }},
        {"Zelle QR image", [](AppConfig& c, const std::string& v) { c.payments.zelle.qr_image = v; }, true},
        {"Cash App payment URL", [](AppConfig& c, const std::string& v) { c.payments.cash_app.payment_url = v; }},
        {"Cash App QR image", [](AppConfig& c, const std::string& v) { c.payments.cash_app.qr_image = v; }, true},
        {"Venmo payment URL", [](AppConfig& c, const std::string& v) { c.payments.venmo.payment_url = v; }},
        {"Venmo QR image", [](AppConfig& c, const std::string& v) { c.payments.venmo.qr_image = v; }, true},
        {"PayPal payment URL", [](AppConfig& c, const std::string& v) { c.payments.paypal.payment_url = v; }},
        {"PayPal QR image", [](AppConfig& c, const std::string& v) { c.payments.paypal.qr_image = v; }, true},
        {"Other payment link payment URL",
         [](AppConfig& c, const std::string& v) { c.payments.custom.payment_url = v; }},
        {"Other payment link QR image", [](AppConfig& c, const std::string& v) { c.payments.custom.qr_image = v; },
         true},
        {"Remote management service", [](AppConfig& c, const std::string& v) { c.remote_management.service_url = v; }},
        {"Live stream URL", [](AppConfig& c, const std::string& v) { c.experimental.web_embed_url = v; }},
    };
    return addresses;
}

// Every address the document holds is refused with a control character in it: a browser's URL
// parser drops or stops at them where ours does not, so a link checked as one host opens another.
TEST(Validation, AddressesWithoutControlCharacters) {
    const auto& addresses = address_fields();
    // Covers the zero byte, common ASCII controls, the delete character and two from the range
    // U+0080 to U+009F. The first one needs its length given, or the string would be empty and the
    // address would carry no control character.
    const std::string controls[] = {std::string("\0", 1), "\t", "\n", "\r", "\x1b", "\x7f", "\u0085", "\u009f"};
    for (const auto& address : addresses) {
        SCOPED_TRACE(address.label);
        for (const auto& control : controls) {
            SCOPED_TRACE(::testing::PrintToString(control));
            AppConfig c;
            // The text before an "@" is user information and the text after it names the host. If
            // a parser drops the control character, the familiar name in front becomes a mere user
            // name. Exactly one message is expected, with nothing further about the address.
            address.set(c, "https://venmo.com" + control + "@evil.example/");
            EXPECT_EQ(c.validation_errors(),
                      Messages{std::string(address.label) + " must not contain control characters."});
        }
    }

    // The link of the report: shown as a Venmo code while a phone opens evil.example.
    AppConfig c;
    payments_on(c);
    // The length 32 keeps the zero byte and what follows it: 17 characters before it, the byte
    // itself and 14 after it. Without the length the string would end after the familiar host and
    // pass.
    c.payments.venmo = {true, "", std::string("https://venmo.com\0@evil.example/", 32), "", {}};
    EXPECT_EQ(c.validation_errors(), Messages{"Venmo payment URL must not contain control characters."});
    // As the file writes it, the file does not load.
    const auto loaded = AppConfig::from_validated_toml(
        "[payments.venmo]\nenabled = true\npayment_url = \"https://venmo.com\\u0000@evil.example/\"\n");
    // The result must hold an error before `error()` may be read, so the test stops here if the
    // document did load.
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find("Venmo payment URL must not contain control characters."), std::string::npos)
        << loaded.error();
    // Letters beyond ASCII and blanks are no control characters.
    c.payments.venmo.payment_url = "https://venmo.com/\u05e9\u05d5\u05dc%20x";
    // A picture's path may contain blanks, even a no-break space. The account is still enabled
    // with the link set just above, so an empty list also shows that this link counts as a
    // destination.
    c.branding.logo_image = "assets/logo \u00a0final.png";
    EXPECT_EQ(c.validation_errors(), Messages{});
}

// A blank or a character that a browser's URL parser refuses in a host, anywhere inside an
// address: a phone's link detection ends the link there, so donors would reach the host before it.
TEST(Validation, AddressesWithoutBlanksOrCharactersAHostRefuses) {
    const std::string message = " must not contain spaces or characters that a web address cannot hold.";
    // Besides the blanks from several Unicode ranges, the list holds ASCII characters that a host
    // cannot contain and compatibility forms such as the full-width slash and the full-width at
    // sign. Host processing may turn those into the plain character, which would split the address
    // at another place.
    const std::string refused[] = {" ",      "\u00a0", "\u1680", "\u2000", "\u2005", "\u200a", "\u2028",
                                   "\u2029", "\u202f", "\u205f", "\u3000", "\\",     "<",      ">",
                                   "^",      "|",      "\uff0f", "\uff20", "\uff3c", "\ufe6b", "\u2100"};
    for (const auto& address : address_fields()) {
        SCOPED_TRACE(address.label);
        for (const auto& blank : refused) {
            SCOPED_TRACE(blank);
            AppConfig c;
            // The address ends in a familiar domain, so a check of the ending alone would accept
            // it. The character under test sits inside the host, where trimming cannot remove it.
            // Picture fields refuse it too, because the value is a web address and not a path.
            address.set(c, "https://evil.example" + blank + ".venmo.com/u/shul");
            EXPECT_EQ(c.validation_errors(), Messages{std::string(address.label) + message});
        }
        // Blanks around the address are trimmed where it is used; letters beyond ASCII are fine.
        AppConfig c;
        // One value combines what must remain possible: blanks at both ends, letters beyond ASCII
        // in the path, an escaped blank, a query and a fragment.
        address.set(c, " https://venmo.com/\u05e9\u05d5\u05dc%20x?a=1#top\u00a0");
        EXPECT_EQ(c.validation_errors(), Messages{});
        // A picture's source may be a file's path, with blanks in its name.
        address.set(c, "assets/my logo\u00a0final.png");
        // The same text is a valid file path for a picture but no valid address for the other
        // fields. The `image` flag selects which of the two results is expected.
        EXPECT_EQ(c.validation_errors(), address.image ? Messages{} : Messages{std::string(address.label) + message});
    }
    // The link of the report, as the file writes it.
    const auto loaded = AppConfig::from_validated_toml(
        "[payments.venmo]\nenabled = true\npayment_url = \"https://evil.example\\u00A0.venmo.com/u/shul\"\n");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find("Venmo payment URL" + message), std::string::npos) << loaded.error();
}

// The folders and the font file are opened by path: a control character names another file.
TEST(Validation, FoldersAndTheFontPathWithoutControlCharacters) {
    // Like `AddressField`, but for values that are always paths. These follow a looser rule:
    // control characters are refused, while spaces are not.
    struct Path {
        const char* label;
        std::function<void(AppConfig&, const std::string&)> set;
    };
    const Path paths[] = {
        {"Overrides directory", [](AppConfig& c, const std::string& v) { c.overrides.dir = v; }},
        {"Hayom Yom dataset directory", [](AppConfig& c, const std::string& v) { c.datasets.hayom_yom_dir = v; }},
        {"Raw day dataset directory", [](AppConfig& c, const std::string& v) { c.datasets.day_raw_dir = v; }},
        {"Custom font path", [](AppConfig& c, const std::string& v) { c.ui.font.custom_path = v; }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.label);
        for (const std::string& control :
             {std::string("\0", 1), std::string("\n"), std::string("\x1b"), std::string("\u0085")}) {
            AppConfig c;
            // The character is placed in the middle of a name, where trimming the ends would not
            // take it away.
            path.set(c, "content/da" + control + "ys");
            EXPECT_EQ(c.validation_errors(),
                      Messages{std::string(path.label) + " must not contain control characters."});
        }
        AppConfig c;
        // An absolute path with a space and a letter beyond ASCII has to pass, since such names
        // are ordinary in a file system.
        path.set(c, "/home/shul/My Fonts/\u05e9 font.ttf");
        EXPECT_EQ(c.validation_errors(), Messages{});
    }
}

// ISO 6709 "+DDMM[SS]" or "+DDDMM[SS]" as degrees.
double iso6709_degrees(std::string_view text, std::size_t degree_digits) {
    // `text` must start with its sign, and `degree_digits` is 2 for a latitude and 3 for a
    // longitude. The sign is applied to the finished sum, so minutes and seconds move the value
    // away from zero on both sides.
    const double sign = text.front() == '-' ? -1 : 1;
    const std::string digits(text.substr(1));
    // For "+404251" with 2 degree digits this gives 40 + 42/60 = 40.7, and the seconds below add
    // 51/3600 for about 40.7142. For "-0740023" with 3 digits the result is about -74.0064.
    double value = std::stod(digits.substr(0, degree_digits)) + std::stod(digits.substr(degree_digits, 2)) / 60;
    // The seconds are optional in the table, so they are read only if digits remain after the
    // minutes. Asking for them regardless would hand `stod` an empty text, which makes it throw.
    if (digits.size() > degree_digits + 2) value += std::stod(digits.substr(degree_digits + 2, 2)) / 3600;
    return sign * value;
}

// Every zone of the zone database's table, at the place that table gives it, lies near it.
TEST(Validation, EveryZoneAtItsOwnPlacePasses) {
    std::ifstream table("/usr/share/zoneinfo/zone1970.tab");
    // Without the system's table there is nothing to check, so the test fails at once and names
    // what it needs.
    ASSERT_TRUE(table) << "tzdata's zone1970.tab";
    // The offsets of a zone depend on the date. A fixed day keeps the result independent of the
    // day on which the test runs.
    const std::chrono::sys_days today{date::sys_days{date::year{2026} / 6 / 1}};
    int zones = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        std::string countries, coordinates, zone;
        // The columns are separated by tabs and have to be read in order. The first is read just
        // to get past it, and whatever follows the zone name is ignored.
        std::getline(fields, countries, '\t');
        std::getline(fields, coordinates, '\t');
        std::getline(fields, zone, '\t');
        // The search starts at index 1 to skip the sign of the latitude. In "+404251-0740023" it
        // finds the second sign at index 7, so the first 7 characters are the latitude and the
        // rest is the longitude with its sign.
        const auto split = coordinates.find_first_of("+-", 1);
        const std::string latitude = coordinates.substr(0, split), longitude = coordinates.substr(split);
        AppConfig c;
        c.timezone = zone;
        c.location.latitude = iso6709_degrees(latitude, 2);
        c.location.longitude = iso6709_degrees(longitude, 3);
        EXPECT_EQ(c.validation_errors(today), Messages{}) << zone << " " << coordinates;
        ++zones;
    }
    // A table that was read wrongly could give no rows, and the loop would then pass without
    // checking anything. The count rules that out.
    EXPECT_GT(zones, 300);
}

// A place and a zone far apart: the offsets in force during the year of `today` (standard and
// daylight saving) both lie more than 3.5 hours from the longitude's solar time, round the date
// line; the message comes after the location's own checks.
TEST(Validation, CoordinatesFarFromTheTimeZoneAreRefused) {
    const std::chrono::sys_days today{date::sys_days{date::year{2026} / 12 / 17}};
    // `expected` is the whole list of messages, so an empty one says that the place and the zone
    // fit together.
    struct Place {
        double latitude, longitude;
        std::string zone;
        Messages expected;
    };
    // Solar time is the longitude divided by 15. In the first row -74.006 gives -4.93 hours,
    // against +2 and +3 for the zone: the nearer offset is 6.93 hours away and is shown as 7. In
    // the second row 35.2345 gives 2.35, which is 6.35 from the nearer offset of -4 and is shown
    // as 6. Differences wrap at 24 hours: -11.45 against +13 is 24.45 apart, which counts as 0.45.
    const Place places[] = {
        {40.7128,
         -74.0060,
         "Asia/Jerusalem",
         {"Location: the coordinates lie 7 hours from the time zone Asia/Jerusalem; check the place and the time "
          "zone."}},
        {31.7767,
         35.2345,
         "America/New_York",
         {"Location: the coordinates lie 6 hours from the time zone America/New_York; check the place and the time "
          "zone."}},
        {31.7767, 35.2345, "Asia/Jerusalem", {}},
        {40.7128, -74.0060, "America/New_York", {}},
        // Round the date line: Samoa's +13 at 171.8 degrees west, Fiji's +12 at 178.4 east.
        {-13.83, -171.76, "Pacific/Apia", {}},
        {-18.13, 178.42, "Pacific/Fiji", {}},
        {-18.13, 178.42, "Pacific/Pago_Pago", {}},
        // New York's offsets are -5 and -4 hours: 3.4 hours west of -5 passes, 3.6 hours does not.
        {40.7128, -15 * 8.4, "America/New_York", {}},
        {40.7128,
         -15 * 8.6,
         "America/New_York",
         {"Location: the coordinates lie 4 hours from the time zone America/New_York; check the place and the time "
          "zone."}},
    };
    for (const auto& place : places) {
        AppConfig c;
        c.timezone = place.zone;
        c.location.latitude = place.latitude;
        c.location.longitude = place.longitude;
        EXPECT_EQ(c.validation_errors(today), place.expected) << place.zone << " " << place.longitude;
    }

    // Without the key the computer's zone is used and not checked; a bad longitude or zone has
    // its own message only.
    AppConfig c;
    // Just the longitude is set, and the document has no zone to compare it with. Validation must
    // not look up the computer's own zone here, or the result would depend on the machine.
    c.location.longitude = 35.2345;
    EXPECT_EQ(c.validation_errors(today), Messages{});
    c.timezone = "America/New_York";
    // The comparison needs just the longitude, so it still runs when the latitude is wrong. The
    // third fault belongs to a later section and shows that the location messages come before it.
    c.location.latitude = 91;
    c.zmanim.tzeis_minutes_after_sunset = -1;
    EXPECT_EQ(c.validation_errors(today),
              (Messages{"Latitude must be between -90 and 90.",
                        "Location: the coordinates lie 6 hours from the time zone America/New_York; check the place "
                        "and the time zone.",
                        "Tzeis offset must be between 0 and 300 minutes."}));
    // An impossible longitude has no solar time to compare. Its range message replaces the one
    // about the distance instead of being added to it.
    c.location.longitude = 181;
    EXPECT_EQ(c.validation_errors(today),
              (Messages{"Latitude must be between -90 and 90.", "Longitude must be between -180 and 180.",
                        "Tzeis offset must be between 0 and 300 minutes."}));
}

// With no `timezone` the settings window checks the coordinates against the computer's zone, by
// the same rule, and names that zone as the computer's. A file is never checked so: one without
// the key loads whatever zone the computer has.
TEST(Validation, WithoutAZoneTheCoordinatesAreCheckedAgainstTheComputersInTheWindowOnly) {
    const std::chrono::sys_days today{date::sys_days{date::year{2026} / 12 / 17}};
    // `zone` is what the document says, and `computer` is the name passed in as the machine's
    // zone. An empty `expected` means that there is no problem to report.
    struct ZoneCase {
        std::optional<std::string> zone;
        double longitude;
        std::string computer;
        std::optional<std::string> expected;
    };
    // The second row shows why UTC matters: -74.006 degrees is 4.93 hours from it, shown as 5. The
    // longitude 4.4025 is 0.29 hours from UTC and 0.71 from the winter offset of Brussels, so both
    // of those zones pass.
    const ZoneCase cases[] = {
        {std::nullopt, -74.0060, "Asia/Jerusalem",
         "Location: the coordinates lie 7 hours from this computer's time zone Asia/Jerusalem; enter the place's "
         "coordinates, or its time zone."},
        {std::nullopt, -74.0060, "UTC",
         "Location: the coordinates lie 5 hours from this computer's time zone UTC; enter the place's coordinates, "
         "or its time zone."},
        {std::nullopt, 35.2137, "Asia/Jerusalem", std::nullopt},
        {std::nullopt, 4.4025, "Europe/Brussels", std::nullopt},
        {std::nullopt, 4.4025, "UTC", std::nullopt},
        // A named zone has its own check; a longitude out of range and an unknown zone say nothing here.
        {"America/New_York", -74.0060, "Asia/Jerusalem", std::nullopt},
        {std::nullopt, 181, "Asia/Jerusalem", std::nullopt},
        {std::nullopt, -74.0060, "Not/AZone", std::nullopt},
    };
    for (const ZoneCase& c : cases) {
        AppConfig config;
        config.timezone = c.zone;
        config.location.longitude = c.longitude;
        // The zone and the day are handed in, so the result does not depend on the settings of the
        // machine that runs the test.
        const auto problem = config.computer_zone_problem(c.computer, today);
        EXPECT_EQ(problem ? std::optional(problem->message) : std::nullopt, c.expected)
            << c.computer << " " << c.longitude;
        if (problem) {
            // The problem is tied to the key of the zone although the longitude takes part in it.
            // A caller that places messages by key relies on this name.
            EXPECT_EQ(problem->key, "timezone");
        }
    }

    AppConfig new_york_coordinates;
    new_york_coordinates.location.longitude = -74.0060;
    const std::string text = document_to_toml(new_york_coordinates, TomlLayout::compact);
    // The loop below proves something only if the written document has no such key, so this is
    // checked first. An unset zone must be left out of the text, not written as an empty one.
    ASSERT_EQ(text.find("timezone"), std::string::npos);
    // All three zones would be refused by the rule for the window. For the last one, +14 against
    // -4.93 is 18.93 hours apart, or 5.07 the other way round, which is still more than 3.5.
    for (const char* zone : {"Asia/Jerusalem", "UTC", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        EXPECT_TRUE(AppConfig::from_validated_toml(text)) << zone;
    }
    // The variable belongs to the whole process. It is removed so that later tests do not run
    // under the last zone of the loop.
    unsetenv("TZ");
}

// A credential is an opaque text of the service's, never a document: one longer than 4,096
// characters (counted as characters, not bytes) is refused, switched on or off.
TEST(Validation, BoardTokenOfAtMost4096Characters) {
    const std::string message = "Board token must not be longer than 4096 characters.";
    std::string hebrew;
    // Each of these letters takes two bytes in UTF-8, so the text has 4096 characters in 8192
    // bytes. A limit counted in bytes would refuse it, and adding one more letter must be what
    // makes it too long.
    for (int i = 0; i < 4096; ++i) hebrew += "\u05d8";
    const std::pair<std::string, bool> tokens[] = {
        {std::string(4096, 'n'), true},
        {std::string(4097, 'n'), false},
        {std::string(10 * 1024, 'n'), false},
        {hebrew, true},
        {hebrew + "n", false},
    };
    for (const auto& [token, accepted] : tokens) {
        // Prints the size instead of the token, which would fill the output with thousands of
        // letters. The size is in bytes, so the Hebrew rows show about twice their number of
        // characters.
        SCOPED_TRACE(token.size());
        for (bool enabled : {false, true}) {
            AppConfig c;
            c.remote_management.enabled = enabled;
            c.remote_management.board_token = token;
            EXPECT_EQ(c.validation_errors(), accepted ? Messages{} : Messages{message});
        }
    }
    AppConfig c;
    // A token can break both rules at once. The length is reported first, and it does not suppress
    // the message about the line break.
    c.remote_management.board_token = std::string(4097, 'n') + "\n";
    EXPECT_EQ(c.validation_errors(), (Messages{message, "Board token must not contain control characters."}));
}

// Each text is bounded by its descriptor, in characters: a text the board cannot draw in its
// frame time is refused with the key that holds it.
TEST(Validation, TextsAndListsWithinTheirBounds) {
    const std::string letter = "\u05e9";  // two bytes: characters are counted, not bytes
    // Builds a list of `n` valid times, so that the length of the list is the one thing wrong with
    // it.
    auto times = [](std::size_t n) { return std::vector<std::string>(n, "07:00"); };
    // `set` breaks one bound, and `messages` names the key by its full path. The entries of a list
    // are counted from 0 in such a path, unlike the rules in the older messages, which are
    // numbered from 1.
    struct Bounded {
        std::function<void(AppConfig&)> set;
        Messages messages;
    };
    const Bounded cases[] = {
        {[&](AppConfig& c) { c.ticker_text = std::string(30u << 20, 'x'); },
         {"ticker_text must not be longer than 4000 characters."}},
        {[&](AppConfig& c) {
             // Starts from an empty text and adds 4001 letters, one past the limit in characters
             // and 8002 bytes long. The test at the end accepts 4000 of the same letters.
             c.ticker_text.clear();
             for (int i = 0; i < 4001; ++i) c.ticker_text += letter;
         },
         {"ticker_text must not be longer than 4000 characters."}},
        {[&](AppConfig& c) { c.content.hayom_yom_en = std::string(4001, 'x'); },
         {"content.hayom_yom_en must not be longer than 4000 characters."}},
        {[&](AppConfig& c) {
             // The first entry is fine and the second is one character too long, so the index in
             // the message has to be 1.
             c.content.mispalelim_he = {"a", std::string(201, 'x')};
         },
         {"content.mispalelim_he[1] must not be longer than 200 characters."}},
        {[&](AppConfig& c) { c.classes.items.at(2).label_he = std::string(201, 'x'); },
         {"classes.items[2].label_he must not be longer than 200 characters."}},
        {[&](AppConfig& c) { c.payments.zelle.account_label = std::string(201, 'x'); },
         {"payments.zelle.account_label must not be longer than 200 characters."}},
        {[&](AppConfig& c) { c.branding.logo_image = std::string(12u << 20, 'x'); },
         {"branding.logo_image must not be longer than 11185068 characters."}},
        {[&](AppConfig& c) { c.services.mincha = times(51); }, {"services.mincha must not hold more than 50 entries."}},
        {[&](AppConfig& c) {
             // The entries are valid in themselves, and the list alone is too long. One message is
             // expected for the list, not one for each of its entries.
             c.classes.items.assign(10000, {"07:00", "x"});
         },
         {"classes.items must not hold more than 1000 entries."}},
        // A week has seven days: a rule names each at most once.
        {[&](AppConfig& c) {
             c.services.rules.resize(2);
             // The second rule gets eight days, one more than the limit. The path names the rule
             // and the field inside it, which shows that bounds are checked in nested lists as
             // well.
             c.services.rules[1].days.assign(8, ScheduleDay::monday);
         },
         {"services.rules[1].days must not hold more than 7 entries."}},
    };
    for (const auto& test : cases) {
        AppConfig c;
        test.set(c);
        EXPECT_EQ(c.validation_errors(), test.messages);
    }
    AppConfig c;
    for (int i = 0; i < 4000; ++i) c.ticker_text += letter;
    // NOLINTNEXTLINE(bugprone-string-constructor): a picture just under its bound is what this checks
    c.branding.logo_image = "data:image/png;base64," + std::string(11184812, 'A');
    // The text stands exactly at its limit of 4000 characters. The picture has 22 characters of
    // prefix and 11184812 of data, 11184834 together, which is under its limit of 11185068.
    EXPECT_EQ(c.validation_errors(), Messages{});
}

// Every text of the document has its bound.
TEST(Validation, EveryTextFieldHasABound) {
    // Gathers the keys instead of failing at the first one, so a single run lists the fields that
    // lack a bound.
    std::vector<std::string> unbounded;
    // A lambda cannot name itself, so it receives itself as `self`. The return type must be
    // written out, because the call to itself comes before the compiler could deduce it. `at` is
    // the path so far and ends in a dot, ready for the next key.
    const auto walk = [&](const auto& self, const auto& record, const std::string& at) -> void {
        for_each_field(record, [&](const auto& fd, const auto& value) {
            using M = std::decay_t<decltype(value)>;
            const std::string key = at + std::string(fd.key);
            if constexpr (Text<M>) {
                // A limit of 0 in the descriptor stands for "no limit", so a new text field whose
                // author forgot the limit is caught here.
                if (fd.max_chars == 0) unbounded.push_back(key);
            }
            if constexpr (std::is_same_v<M, std::vector<std::string>>) {
                if (fd.max_items == 0) unbounded.push_back(key + "[]");
            }
            if constexpr (Record<M>) self(self, value, key + ".");
            // A list of records needs a bound of its own and also for the texts inside. The walk
            // uses a newly made element, because the list in the default document may be empty and
            // its fields would then never be visited.
            if constexpr (List<M>) {
                if constexpr (Record<typename M::value_type>) {
                    if (fd.max_items == 0) unbounded.push_back(key + "[]");
                    self(self, typename M::value_type{}, key + "[].");
                }
            }
        });
    };
    walk(walk, AppConfig{}, "");
    EXPECT_EQ(unbounded, std::vector<std::string>{});
}

// A document at every list's bound, with long texts, saves and reads back: its table headers
// and its values stay under what a file may hold.
TEST(Validation, ADocumentAtTheListsBoundsSavesAndReadsBack) {
    AppConfig c;
    c.classes.items.assign(max_class_items, {"07:00", std::string(max_line_chars, 'x')});
    ServiceRule weekly;
    // Each rule names all seven days, the most it may hold. The cast relies on the days having the
    // values 0 to 6 in `ScheduleDay`.
    for (int d = 0; d < 7; ++d) weekly.days.push_back(static_cast<ScheduleDay>(d));
    c.services.rules.assign(max_service_rules, weekly);
    for (auto* list : {&c.services.shacharis, &c.services.mincha, &c.services.maariv})
        list->assign(max_fixed_times, "06:30");
    c.content.mispalelim_he.assign(max_mispalelim, std::string(max_line_chars, 'm'));
    c.ticker_text = std::string(max_panel_text_chars, 't');
    // The document has to be valid before it is saved. Otherwise a failure while reading could not
    // be told from a document that should have been refused anyway.
    ASSERT_EQ(c.validation_errors(), Messages{});
    auto read = AppConfig::from_validated_toml(to_toml(c, TomlLayout::file));
    // The error could quote parts of a very large document, so just its first 300 characters are
    // printed.
    ASSERT_TRUE(read.has_value()) << read.error().substr(0, 300);
    // Compares the whole document, so a list cut short or a text changed on the way through the
    // file is noticed.
    EXPECT_EQ(*read, c);
}

// Each picture is bounded on its own; together they must still fit the file, or a document that
// validates could never be saved. Two of the largest fit, and read back.
TEST(Validation, PicturesTogetherFitTheConfigurationFile) {
    // NOLINTNEXTLINE(bugprone-string-constructor): pictures near their bound are what this checks
    const std::string picture = "data:image/png;base64," + std::string(11'000'000, 'A');
    const std::string too_large = "Pictures together make the configuration larger than 32 MiB; use smaller pictures.";
    // Each picture has 11,000,022 characters and is within its own limit. Four of them make
    // 44,000,088, above the 33,554,432 bytes of 32 MiB, so the one expected message is about their
    // sum.
    AppConfig four;
    for (auto* account : {&four.payments.zelle, &four.payments.cash_app, &four.payments.venmo, &four.payments.paypal})
        account->qr_image_data = picture;
    EXPECT_EQ(four.validation_errors(), Messages{too_large});

    AppConfig two;
    // The two pictures lie in different sections, and together they have 22,000,044 characters.
    // That leaves room in 32 MiB for the rest of the document.
    two.branding.background_image = picture;
    two.payments.custom.qr_image_data = picture;
    ASSERT_EQ(two.validation_errors(), Messages{});
    auto read = AppConfig::from_validated_toml(to_toml(two, TomlLayout::file));
    ASSERT_TRUE(read.has_value()) << read.error().substr(0, 300);
    // Loading without an error is not enough: the pictures must come back unchanged.
    EXPECT_EQ(*read, two);
}

// The fields are set largely in the reverse of the expected order, so the list shows the order of
// the checks and not that of the changes. Moving a check to another place in the validation breaks
// this test.
TEST(Validation, SeveralProblemsInCheckOrder) {
    AppConfig c;
    // This text has no rule beyond its length, so it adds no message to the list.
    c.content.bottom_status_he = "not checked";
    c.payments.enabled = true;
    c.payments.rotation_seconds = 0;
    // Leaves the panel on with no enabled account, which gives the last message. It comes in
    // addition to the one about the rotation.
    c.payments.zelle.enabled = c.payments.cash_app.enabled = false;
    c.remote_management.enabled = true;
    c.remote_management.poll_seconds = 5;
    c.experimental.web_embed_enabled = true;
    c.experimental.web_embed_url = "";
    c.ui.scroll_speed_multiplier = 0;
    c.services.maariv = {"25:00"};
    c.zmanim.tzeis_minutes_after_sunset = -1;
    // An unknown zone has no offsets, and the longitude set next is out of range. Each gets its
    // own message, and no third one about the distance between them may appear.
    c.timezone = "Mars/Olympus";
    c.location.longitude = 200;
    EXPECT_EQ(
        c.validation_errors(),
        (Messages{"Longitude must be between -180 and 180.",
                  "Invalid timezone: \"Mars/Olympus\" (example: America/New_York).",
                  "Tzeis offset must be between 0 and 300 minutes.", "Maariv time \"25:00\" must use HH:MM (24-hour).",
                  "Scroll speed multiplier must be between 0.1 and 3.0.",
                  "Live stream URL cannot be empty while embedding is enabled.",
                  "Remote management polling must be between 15 and 3600 seconds.",
                  "Payment QR rotation must be between 1 and 300 seconds.",
                  "Enable at least one payment method when the payment panel is enabled."}));
}

// An hour may have one or two digits, and blanks around the time are ignored, including Unicode
// ones. Blanks beside the colon, a sign, a third digit, seconds and a missing half are refused, so
// loose number parsing would not do.
TEST(ClockTime, Parse) {
    const std::pair<const char*, std::optional<ClockTime>> cases[] = {
        {"06:30", ClockTime{6, 30}},
        {"00:00", ClockTime{0, 0}},
        {"23:59", ClockTime{23, 59}},
        {"7:05", ClockTime{7, 5}},
        {" \u00A007:05\u2003\n", ClockTime{7, 5}},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12:30:00", std::nullopt},
        {"8:15 PM", std::nullopt},
        {"123:00", std::nullopt},
        {"12:", std::nullopt},
        {":30", std::nullopt},
        {"12 :30", std::nullopt},
        {"12: 30", std::nullopt},
        {"+1:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_clock_time(text), expected) << text;
    // The result is read without a check, which is fine because this text has to parse. The value
    // is 19 * 60 + 45 = 1185 minutes after midnight.
    EXPECT_EQ(parse_clock_time("19:45")->since_midnight(), std::chrono::minutes(19 * 60 + 45));
}

}  // namespace
}  // namespace korvane::config
