#include "app/settings/issue_fields.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

namespace korvane::app {
namespace {

// Each issue that validation gives for a broken field names that field's key, so the page can
// outline it; the issue text comes from validation itself, so a changed wording shows here.
TEST(IssueFields, EachIssueNamesTheFieldItIsAbout) {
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
             c.services.mincha = {"17:00", "5pm", "5pm"};
         },
         {"services.mincha[1]", "services.mincha[2]"}},
        {[](auto& c) {
             c.classes.items = {{"19:00", "a"}, {"7", "b"}};
         },
         {"classes.items[1].time"}},
        {[](auto& c) {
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
             c.remote_management.enabled = true;
             c.remote_management.poll_seconds = 5;
         },
         {"remote_management.poll_seconds"}},
        {[](auto& c) {
             c.payments.enabled = true;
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
        std::vector<std::string> keys;
        for (const std::string& issue : config.validation_errors())
            for (std::string& key : issue_field_keys(config, issue))
                // A field named by several messages is outlined once.
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
        EXPECT_EQ(keys, c.keys) << (keys.empty() ? "" : keys.front());
    }
}

}  // namespace
}  // namespace korvane::app
