/*
 * Checks that a problem found by validation is tied to the settings field it is about, through the
 * field's key. outlined_keys reads the keys from the window's state without drawing, while
 * outlined_on_pages draws the owner pages in a headless context and collects the keys that the
 * widgets report. problem_cases supplies one table to both of the later tests, so the state and
 * the drawn pages are held to the same keys. A case edits a fresh configuration through its breaks
 * function, which runs only when a test calls it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/computer_zone.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "ui/headless.h"

namespace korvane::app {
namespace {

// The keys the settings window outlines for a document, each once, in the order of its issues.
std::vector<std::string> outlined_keys(const config::AppConfig& document) {
    // A named object lives until the function returns, so it covers all the calls on ui below.
    const testing::ComputerZone new_york("America/New_York");  // the default place's
    ConfigUi ui = ConfigUi::create(document, "/nonexistent/config.toml");
    // toggle flips the window, so its result depends on whether create left it open. If the first
    // call closed it, the second opens it again, and the window is open either way.
    ui.toggle(document);
    if (!ui.open) ui.toggle(document);
    // Has to come before flagged is read, since no page is drawn here that could start the frame.
    ui.begin_state_frame();
    std::vector<std::string> keys;
    // Keeps the first appearance of a key and its place in the order; a std::set would sort them.
    // A bad gateway address, for example, gives two Venmo messages about one field, which must
    // count as one key after the gateway's own.
    for (const std::string& key : ui.shown_state.flagged)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

// Each issue that validation gives for a broken field names that field's key, so the page can
// outline it; the issue text comes from validation itself, so a changed wording shows here.
TEST(IssueFields, EachIssueNamesTheFieldItIsAbout) {
    // keys is the exact list expected, in the order of the issues, so an extra outlined field
    // fails the case as well as a missing one.
    struct Case {
        std::function<void(config::AppConfig&)> breaks;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases{
        {[](auto& c) { c.location.latitude = 91; }, {"location.latitude"}},
        {[](auto& c) { c.location.elevation_meters = -501; }, {"location.elevation_meters"}},
        {[](auto& c) { c.timezone = "Mars/Olympus"; }, {"timezone"}},
        {[](auto& c) { c.zmanim.tzeis_minutes_after_sunset = 400; }, {"zmanim.tzeis_minutes_after_sunset"}},
        {[](auto& c) {
             // Entry 0 is valid and the two bad ones have the same text. Both must be outlined, so
             // an entry has to be found by its position and not by its text. Positions in keys
             // count from 0.
             c.services.mincha = {"17:00", "5pm", "5pm"};
         },
         {"services.mincha[1]", "services.mincha[2]"}},
        {[](auto& c) {
             c.classes.items = {{"19:00", "a"}, {"7", "b"}};
         },
         {"classes.items[1].time"}},
        {[](auto& c) {
             // The resize makes sure that rule 1 exists before it is written. Its offset of 800 is
             // over the limit of 720, while rule 0 keeps its default values and must not be
             // outlined.
             c.services.rules.resize(2);
             c.services.rules[1].offset_minutes = 800;
         },
         {"services.rules[1].offset_minutes"}},
        {[](auto& c) { c.ui.scroll_speed_multiplier = 5; }, {"ui.scroll_speed_multiplier"}},
        {[](auto& c) {
             c.alerts.sof_zman_ksh_enabled = true;
             c.alerts.sof_zman_ksh_lead_seconds = 0;
         },
         {"alerts.sof_zman_ksh_lead_seconds"}},
        {[](auto& c) {
             // The interval is broken at its lower end here, 5 against a minimum of 15; the
             // problem table below breaks it at the upper end with 3601.
             c.remote_management.enabled = true;
             c.remote_management.poll_seconds = 5;
         },
         {"remote_management.poll_seconds"}},
        {[](auto& c) {
             c.payments.enabled = true;
             // The address is complete except that it uses http, so the scheme alone makes the
             // link unacceptable.
             c.payments.venmo = {true, "Shul", "http://venmo.example", "", std::nullopt};
         },
         {"payments.venmo.payment_url"}},
        {[](auto& c) {
             c.payments.enabled = true;
             c.payments.gateway_enabled = true;
             c.payments.board_id = "no spaces allowed";
         },
         {"payments.board_id"}},
    };
    for (const Case& c : cases) {
        config::AppConfig config;
        c.breaks(config);
        const std::vector<std::string> keys = outlined_keys(config);
        // On a mismatch the first outlined key is printed; the check for an empty list keeps
        // front() from being called on it.
        EXPECT_EQ(keys, c.keys) << (keys.empty() ? "" : keys.front());
    }
}

// One document per problem that validation can report, the problem's message, and the fields the
// window outlines for the document.
struct ProblemCase {
    // The two lists are held to different rules: each entry of messages must be among the issues,
    // which may hold others too, while keys must match the outlined fields exactly and in order.
    // An empty messages list marks the case whose wording changes with the date.
    std::string name;
    std::function<void(config::AppConfig&)> breaks;
    std::vector<std::string> messages;
    std::vector<std::string> keys;  // empty: the problem is about no single field
};

// A link each method takes.
std::string good_link(config::PaymentMethod method) {
    // The three named methods get an address on their own host; the rest share a plain https one.
    // Cases that break something else about an account start from this link, so that the link adds
    // no issue of its own.
    switch (method) {
        case config::PaymentMethod::cash_app: return "https://cash.app/$shul";
        case config::PaymentMethod::venmo: return "https://venmo.com/u/shul";
        case config::PaymentMethod::paypal: return "https://paypal.me/shul";
        default: return "https://pay.example/shul";
    }
}

// The panel on, with one method that needs nothing more.
void paying(config::AppConfig& c) {
    // Gives payment cases a valid starting point, so the one thing they change afterwards is what
    // validation reports. It has to be called before the case's own edits, because it overwrites
    // the Venmo account and switches the others off.
    c.payments.enabled = true;
    // Accounts enabled by default would bring issues of their own. Venmo is filled in after the
    // loop; the other way round, the loop would switch it off again.
    for (const auto& info : config::payment_methods) (c.payments.*(info.account)).enabled = false;
    c.payments.venmo = {true, "Shul", good_link(config::PaymentMethod::venmo), "", std::nullopt};
}

std::vector<ProblemCase> problem_cases() {
    // Most numbers lie just outside the range that the message states, such as 91 for a latitude
    // limit of 90, so a limit that moves by a little shows up here. The loops after the list add
    // the cases that repeat for a service, an offset or a payment method.
    std::vector<ProblemCase> cases{
        {"latitude",
         [](auto& c) { c.location.latitude = 91; },
         {"Latitude must be between -90 and 90."},
         {"location.latitude"}},
        {"longitude",
         [](auto& c) { c.location.longitude = -181; },
         {"Longitude must be between -180 and 180."},
         {"location.longitude"}},
        {"elevation",
         [](auto& c) { c.location.elevation_meters = 9001; },
         {"Elevation must be between -500 and 9000 meters."},
         {"location.elevation_meters"}},
        {"zone name",
         [](auto& c) { c.timezone = "Mars/Olympus"; },
         {"Invalid timezone: \"Mars/Olympus\" (example: America/New_York)."},
         {"timezone"}},
        {"zone far from the place",
         [](auto& c) {
             // Both values are valid alone and only their combination is wrong. At 15 degrees an
             // hour, -74.006 lies about 4.9 hours behind UTC while Tokyo is 9 hours ahead, so they
             // are some 14 hours apart.
             c.timezone = "Asia/Tokyo";
             c.location.longitude = -74.006;
         },
         {},  // its hours depend on the date's offsets; checked by its start below
         {"timezone"}},
        {"no service time",
         [](auto& c) {
             // All four lists have to be emptied, since one fixed time or one enabled rule would
             // satisfy the check. No single field is at fault, so no key is expected.
             c.services.shacharis.clear();
             c.services.mincha.clear();
             c.services.maariv.clear();
             c.services.rules.clear();
         },
         {"At least one fixed tefillah time or enabled automatic rule is required."},
         {}},
        {"shiur time",
         [](auto& c) {
             // The assignment replaces the whole list, so the bad entry is at position 0 whatever
             // the defaults hold. The message quotes both the time and the title.
             c.classes.items = {{"7", "b"}};
         },
         {"Shiur time \"7\" for \"b\" must use HH:MM (24-hour)."},
         {"classes.items[0].time"}},
        {"rule offset",
         [](auto& c) {
             // The message counts rules from 1 and the key counts from 0, so "rule 1" belongs to
             // rules[0]. The resize fixes the number of rules, whatever the default list holds.
             c.services.rules.resize(1);
             c.services.rules[0].offset_minutes = -721;
         },
         {"Tefillah rule 1 offset must be between -720 and 720 minutes."},
         {"services.rules[0].offset_minutes"}},
        {"rule rounding",
         [](auto& c) {
             c.services.rules.resize(2);
             c.services.rules[1].rounding_minutes = 61;
         },
         {"Tefillah rule 2 rounding increment must be between 1 and 60 minutes."},
         {"services.rules[1].rounding_minutes"}},
        {"scroll speed",
         [](auto& c) { c.ui.scroll_speed_multiplier = 0.05f; },
         {"Scroll speed multiplier must be between 0.1 and 3.0."},
         {"ui.scroll_speed_multiplier"}},
        {"weather contact",
         [](auto& c) {
             // The text is not empty, but it still holds the "set contact" placeholder instead of
             // a real contact, and that has to be refused.
             c.weather.enabled = true;
             c.weather.user_agent = "Board (set contact)";
         },
         {"Weather User-Agent must include real operator contact information."},
         {"weather.user_agent"}},
        {"weather refresh",
         [](auto& c) {
             // The weather section is switched on first, so that its values are in use when they
             // are checked.
             c.weather.enabled = true;
             c.weather.refresh_minutes = 0;
         },
         {"Weather refresh interval must be at least one minute."},
         {"weather.refresh_minutes"}},
        {"weather periods",
         [](auto& c) {
             c.weather.enabled = true;
             c.weather.max_periods = 41;
         },
         {"Weather forecast periods must be between 2 and 40."},
         {"weather.max_periods"}},
        {"overrides folder",
         [](auto& c) {
             // A single blank has to count as an empty folder name.
             c.overrides.enabled = true;
             c.overrides.dir = " ";
         },
         {"Overrides directory cannot be empty when overrides are enabled."},
         {"overrides.dir"}},
        {"Hayom Yom folder",
         [](auto& c) {
             c.datasets.hayom_yom_enabled = true;
             c.datasets.hayom_yom_dir = "";
         },
         {"Hayom Yom dataset directory cannot be empty when the dataset is enabled."},
         {"datasets.hayom_yom_dir"}},
        {"raw day folder",
         [](auto& c) {
             c.datasets.day_raw_enabled = true;
             c.datasets.day_raw_dir = "";
         },
         {"Raw day dataset directory cannot be empty when the dataset is enabled."},
         {"datasets.day_raw_dir"}},
        {"alert lead",
         [](auto& c) { c.alerts.sof_zman_ksh_lead_seconds = 3601; },
         {"Sof Zman Shema alert lead must be between 1 and 3600 seconds."},
         {"alerts.sof_zman_ksh_lead_seconds"}},
        {"flash rate",
         [](auto& c) { c.alerts.sof_zman_ksh_flash_hz = 0.2f; },
         {"Sof Zman Shema flash rate must be between 0.25 and 10 Hz."},
         {"alerts.sof_zman_ksh_flash_hz"}},
        {"sound duration",
         [](auto& c) { c.alerts.sof_zman_ksh_sound_seconds = 121; },
         {"Sof Zman Shema sound duration cannot exceed 120 seconds."},
         {"alerts.sof_zman_ksh_sound_seconds"}},
        {"live stream address",
         [](auto& c) {
             c.experimental.web_embed_enabled = true;
             c.experimental.web_embed_url = "";
         },
         {"Live stream URL cannot be empty while embedding is enabled."},
         {"experimental.web_embed_url"}},
        {"owner service",
         [](auto& c) {
             // The address is a full origin but uses http, so the scheme alone causes the message.
             c.remote_management.enabled = true;
             c.remote_management.service_url = "http://boards.example";
         },
         {"Remote management service must be an HTTPS origin."},
         {"remote_management.service_url"}},
        {"polling",
         [](auto& c) {
             c.remote_management.enabled = true;
             c.remote_management.poll_seconds = 3601;
         },
         {"Remote management polling must be between 15 and 3600 seconds."},
         {"remote_management.poll_seconds"}},
        {"protocol",
         [](auto& c) {
             c.remote_management.enabled = true;
             c.remote_management.protocol_version = 3;
         },
         {"Remote management protocol must be version 1 or 2."},
         {"remote_management.protocol_version"}},
        {"long credential",
         [](auto& c) { c.remote_management.board_token = std::string(4097, 'a'); },
         {"Board token must not be longer than 4096 characters."},
         {"remote_management.board_token"}},
        {"credential with a control",
         [](auto& c) { c.remote_management.board_token = "a\nb"; },
         {"Board token must not contain control characters."},
         {"remote_management.board_token"}},
        {"rotation",
         [](auto& c) {
             // paying leaves a valid panel, so the rotation, one second over its limit of 300, is
             // the only problem.
             paying(c);
             c.payments.rotation_seconds = 301;
         },
         {"Payment QR rotation must be between 1 and 300 seconds."},
         {"payments.rotation_seconds"}},
        {"no payment method",
         [](auto& c) {
             // Venmo is the only method that paying leaves on, so switching it off leaves none.
             // The message is about the methods as a group, and therefore no key is expected.
             paying(c);
             c.payments.venmo.enabled = false;
         },
         {"Enable at least one payment method when the payment panel is enabled."},
         {}},
        // The gateway's problems also spoil each method's link.
        {"gateway address",
         [](auto& c) {
             // The board and campaign are valid, so the path in the address is the only cause. The
             // Venmo link is made from the gateway's values, which adds two messages about one
             // field: three messages, but two keys.
             paying(c);
             c.payments.gateway_enabled = true;
             c.payments.gateway_base_url = "https://pay.example/path";
             c.payments.board_id = "shul";
             c.payments.campaign_id = "2026";
         },
         {"payment gateway URL must be an HTTPS origin without a path.",
          "Venmo needs a payment URL or an official QR image.",
          "Venmo payment gateway URL must be an HTTPS origin without a path."},
         {"payments.gateway_base_url", "payments.venmo.payment_url"}},
        {"board ID",
         [](auto& c) {
             // The address has no path here, so the board ID alone is wrong; the campaign case
             // below does the same with a blank inside its ID.
             paying(c);
             c.payments.gateway_enabled = true;
             c.payments.gateway_base_url = "https://pay.example";
             c.payments.board_id = "";
             c.payments.campaign_id = "2026";
         },
         {"Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
          "Venmo needs a payment URL or an official QR image.",
          "Venmo board ID must contain 1-64 letters, numbers, hyphens, or underscores."},
         {"payments.board_id", "payments.venmo.payment_url"}},
        {"campaign ID",
         [](auto& c) {
             paying(c);
             c.payments.gateway_enabled = true;
             c.payments.gateway_base_url = "https://pay.example";
             c.payments.board_id = "shul";
             c.payments.campaign_id = "a b";
         },
         {"Payment campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.",
          "Venmo needs a payment URL or an official QR image.",
          "Venmo campaign ID must contain 1-64 letters, numbers, hyphens, or underscores."},
         {"payments.campaign_id", "payments.venmo.payment_url"}},
        {"background picture",
         [](auto& c) { c.branding.background_image = "a\tb.png"; },
         {"Background image must not contain control characters."},
         {"branding.background_image"}},
        {"logo picture",
         [](auto& c) { c.branding.logo_image = "a\rb.png"; },
         {"Logo image must not contain control characters."},
         {"branding.logo_image"}},
        // The gateway's fields show while it is used.
        {"gateway address with a control",
         [](auto& c) {
             // Unlike the case with a path, only the address may be outlined: a key for the Venmo
             // link would fail the exact comparison.
             paying(c);
             c.payments.gateway_enabled = true;
             c.payments.gateway_base_url = "https://pay.example/\n";
             c.payments.board_id = "shul";
             c.payments.campaign_id = "2026";
         },
         {"Payment gateway URL must not contain control characters."},
         {"payments.gateway_base_url"}},
        {"owner service with a control",
         [](auto& c) { c.remote_management.service_url = "https://a\x7f.example"; },
         {"Remote management service must not contain control characters."},
         {"remote_management.service_url"}},
        {"live stream with a control",
         [](auto& c) { c.experimental.web_embed_url = "https://a.example/\x01"; },
         {"Live stream URL must not contain control characters."},
         {"experimental.web_embed_url"}},
    };
    for (const char* service : {"Shacharis", "Mincha", "Maariv"}) {
        // Turning one side into a std::string compares the text; two plain char pointers would be
        // compared by address.
        const std::string list = service == std::string("Shacharis") ? "shacharis"
                                 : service == std::string("Mincha")  ? "mincha"
                                                                     : "maariv";
        // list is captured by value because the function runs after this loop, and after
        // problem_cases itself, has ended.
        cases.push_back({std::string(service) + " time",
                         [list](auto& c) {
                             // Has to be a reference, or the bad time would go into a copy and the
                             // configuration would stay valid.
                             auto& times = list == "shacharis" ? c.services.shacharis
                                           : list == "mincha"  ? c.services.mincha
                                                               : c.services.maariv;
                             // The shape is right but the hour is not. The time is added after the
                             // default ones, so its position equals their number: 1 for Mincha and
                             // 3 for the other two. A change to the default times has to be
                             // followed in the expected key.
                             times.push_back("25:00");
                         },
                         {std::string(service) + " time \"25:00\" must use HH:MM (24-hour)."},
                         {"services." + list + "[" + std::to_string(list == "mincha" ? 1 : 3) + "]"}});
    }
    // The pointer to member lets one function body break whichever offset it is given.
    struct Offset {
        std::int64_t config::ZmanimConfig::*member;
        const char* key;
        const char* name;
    };
    // Naming the type on the first entry gives the braced list its element type, which bare braces
    // could not. The list lives only as long as the loop, so the lambda copies the member pointer
    // instead of referring to the entry.
    for (const Offset& o :
         {Offset{&config::ZmanimConfig::alos_minutes_before_sunrise, "alos_minutes_before_sunrise", "Alos offset"},
          {&config::ZmanimConfig::tefillin_minutes_before_sunrise, "tefillin_minutes_before_sunrise",
           "Tefillin offset"},
          {&config::ZmanimConfig::tzeis_minutes_after_sunset, "tzeis_minutes_after_sunset", "Tzeis offset"},
          {&config::ZmanimConfig::motzaei_shabbat_minutes_after_sunset, "motzaei_shabbat_minutes_after_sunset",
           "Motzaei Shabbos offset"},
          {&config::ZmanimConfig::candle_lighting_minutes_before_sunset, "candle_lighting_minutes_before_sunset",
           "Candle-lighting offset"}})
        cases.push_back({o.name,
                         [member = o.member](auto& c) { c.zmanim.*member = -1; },
                         {std::string(o.name) + " must be between 0 and 300 minutes."},
                         {"zmanim." + std::string(o.key)}});
    // Five cases for each method in the table, so a method added there is covered without a change
    // here, provided that its host and link below suit it. The lambdas hold info by reference,
    // which works because the table outlives the returned cases.
    for (const auto& info : config::payment_methods) {
        const std::string account = "payments." + std::string(info.account_key);
        const std::string label(info.label);
        cases.push_back({label + " without a link",
                         [&info](auto& c) {
                             paying(c);
                             // The whole account is replaced after paying. For a method other than
                             // Venmo, the valid Venmo account stays on beside it, so the messages
                             // can only come from the account under test.
                             c.payments.*(info.account) = {true, "", "", "", std::nullopt};
                         },
                         {label + " needs a payment URL or an official QR image."},
                         {account + ".payment_url"}});
        cases.push_back({label + " with a bad link",
                         [&info](auto& c) {
                             paying(c);
                             // A scheme without a host is not empty, so it is reported as invalid
                             // as well as not usable. Both messages are about the same field,
                             // which must be outlined once.
                             c.payments.*(info.account) = {true, "", "https://", "", std::nullopt};
                         },
                         {label + " needs a payment URL or an official QR image.", label + " payment URL is invalid."},
                         {account + ".payment_url"}});
        cases.push_back(
            {label + " link too long",
             [&info](auto& c) {
                 paying(c);
                 // The host fits the method, so the length is the only thing wrong with the link.
                 // The label "Other payment link" already ends in the words that the message adds
                 // to the other labels, hence the ends_with check in the expected text.
                 std::string host(info.label == std::string("Other payment link")  ? "pay.example"
                                  : info.method == config::PaymentMethod::paypal   ? "paypal.me"
                                  : info.method == config::PaymentMethod::venmo    ? "venmo.com"
                                  : info.method == config::PaymentMethod::cash_app ? "cash.app"
                                                                                   : "zelle.example");
                 // A QR code holds at most 2,953 bytes, so a path of 3000 letters is too long at
                 // any error correction level.
                 c.payments.*
                     (info.account) = {true, "", "https://" + host + "/" + std::string(3000, 'a'), "", std::nullopt};
             },
             {label + " needs a payment URL or an official QR image.",
              label + (label.ends_with("payment link") ? "" : " payment link") + " is too long for a QR code."},
             {account + ".payment_url"}});
        // An account's fields show while it is used.
        cases.push_back({label + " link with a control",
                         [&info](auto& c) {
                             paying(c);
                             // The link is good up to the escape character at its end, so the
                             // control character is the only thing to report.
                             c.payments.*(info.account) = {true, "", good_link(info.method) + "\x1b", "", std::nullopt};
                         },
                         {label + " payment URL must not contain control characters."},
                         {account + ".payment_url"}});
        cases.push_back(
            {label + " picture with a control",
             [&info](auto& c) {
                 paying(c);
                 // The two bytes are the UTF-8 form of U+0085, a control character outside ASCII.
                 // A check for bytes below 0x20 would miss it. The link is valid, so the picture
                 // alone is outlined.
                 c.payments.*(info.account) = {true, "", good_link(info.method), "qr\xC2\x85.png", std::nullopt};
             },
             {label + " QR image must not contain control characters."},
             {account + ".qr_image"}});
    }
    return cases;
}

// Every problem validation can report outlines the field it is about, found from the problem
// itself rather than from its wording.
TEST(IssueFields, EveryProblemOutlinesItsField) {
    for (const ProblemCase& c : problem_cases()) {
        SCOPED_TRACE(c.name);
        config::AppConfig config;
        // Set before breaks runs, so that the cases about the zone can still replace it.
        config.timezone = "America/New_York";
        c.breaks(config);
        const std::vector<std::string> issues = config.validation_errors();
        // Only the case of the zone far from its place has no messages. It must give exactly one
        // issue, and the assertion ends the test before front() could be called on an empty list.
        if (c.messages.empty()) {
            ASSERT_EQ(issues.size(), 1u) << (issues.empty() ? "" : issues.front());
            EXPECT_TRUE(issues.front().starts_with("Location: the coordinates lie ")) << issues.front();
        }
        // A broken address can also spoil what is made of it; the problem itself is among them.
        for (const std::string& message : c.messages)
            EXPECT_NE(std::find(issues.begin(), issues.end(), message), issues.end()) << message;
        // Compares order as well as content, and a case without keys must outline nothing at all.
        EXPECT_EQ(outlined_keys(config), c.keys);
    }
}

// The fields the Owner Center outlines on its pages for one document, walking every page.
std::set<std::string> outlined_on_pages(ui::HeadlessContext& context, const config::AppConfig& document) {
    ConfigUi ui = ConfigUi::create(document, "/nonexistent/config.toml");
    ui.toggle(document);
    if (!ui.open) ui.toggle(document);
    ui.show_onboarding = false;
    std::set<std::string> outlined;
    // The observer stays set after this call and writes to the local set by reference, so it has
    // to be removed before the function returns. The 9 is the length of "flagged: ", which leaves
    // the bare key.
    kit::set_widget_observer([&](const kit::WidgetSeen& w) {
        if (w.name.starts_with("flagged: ")) outlined.insert(w.name.substr(9));
    });
    // clock holds pointers to these three variables, so they are declared outside the loops and
    // outlive the frames that use them.
    std::int32_t offset = 0;
    std::string text;
    std::optional<std::chrono::nanoseconds> override_time;
    const TestClockAccess clock{&offset, &text, &override_time, std::nullopt};
    for (const OwnerPageInfo& info : owner_pages) {
        // A section holding a flagged field opens in the first frame; the field shows in the next.
        for (int i = 0; i < 3; ++i) {
            // Set again in each frame, so a page change made while drawing cannot carry over into
            // the next frame of the walk.
            ui.owner_page = info.page;
            context.bare_frame([&] {
                // Position and size apply to the next Begin only and are therefore given in each
                // frame. The height of 4000, far more than the context's 720, leaves room for a
                // long page.
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({940, 4000});
                ImGui::Begin("Owner Center", nullptr, ImGuiWindowFlags_NoTitleBar);
                // Starts empty in each frame and is dropped after it, so a change that a page
                // hands back never reaches document.
                std::optional<config::AppConfig> pending;
                ui.show_owner_center(pending, clock);
                ImGui::End();
            });
        }
    }
    kit::set_widget_observer({});
    return outlined;
}

// And the window finds each such field on one of its pages: the key a problem names is the key
// the page's field is drawn with. The credential is edited on no page (pairing sets it).
TEST(IssueFields, EveryNamedFieldIsOutlinedOnAPage) {
    // One context serves all cases, while outlined_on_pages creates a new ConfigUi for each, so no
    // outline carries over from the case before.
    ui::HeadlessContext context({1280, 720});
    for (const ProblemCase& c : problem_cases()) {
        SCOPED_TRACE(c.name);
        config::AppConfig config;
        config.timezone = "America/New_York";
        c.breaks(config);
        const std::set<std::string> outlined = outlined_on_pages(context, config);
        // Checks one direction only: the named keys must be drawn, and further outlined fields
        // pass. The exact comparison is made in EveryProblemOutlinesItsField. A case without keys
        // has its pages drawn but nothing compared.
        for (const std::string& key : c.keys) {
            if (key == "remote_management.board_token") continue;
            EXPECT_TRUE(outlined.contains(key)) << key;
        }
    }
}

}  // namespace
}  // namespace korvane::app
