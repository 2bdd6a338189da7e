// Every field of every settings page writes its own configuration key and nothing else. The
// fields are the ones the widget kit reports as drawn, so a field added to a page is in the table
// without being listed here.

#include <gtest/gtest.h>
#include <imgui.h>

#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "config/app_config.h"
#include "config/fields.h"
#include "config/payments.h"

namespace korvane::app {
namespace {

using config::AppConfig;
using kit::WidgetKind;
using kit::WidgetSeen;
using testing::PageDriver;

// The document as key = value lines, keys written the way the issue list names fields.
using Flat = std::map<std::string, std::string>;

template <class T>
void flatten(const T& value, const std::string& key, Flat& out) {
    if constexpr (config::Record<T>) {
        config::for_each_field(value, [&](const auto& field, const auto& member) {
            flatten(member, key.empty() ? std::string(field.key) : key + "." + std::string(field.key), out);
        });
    } else if constexpr (config::is_vector<T>::value) {
        out[key + ".size"] = std::to_string(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) flatten(value[i], key + "[" + std::to_string(i) + "]", out);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        out[key] = value ? "\"" + *value + "\"" : "none";
    } else if constexpr (config::Enumeration<T>) {
        out[key] = std::string(config::enum_name(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        out[key] = "\"" + value + "\"";
    } else if constexpr (std::is_same_v<T, bool>) {
        out[key] = value ? "true" : "false";
    } else {
        std::ostringstream text;
        text << std::setprecision(17) << +value;
        out[key] = text.str();
    }
}

Flat flat(const AppConfig& config) {
    Flat out;
    flatten(config, "", out);
    return out;
}

// The keys whose values differ, a list's length counting as a key of its own.
std::set<std::string> changed_keys(const Flat& before, const Flat& after) {
    std::set<std::string> out;
    for (const auto& [key, value] : before)
        if (!after.contains(key) || after.at(key) != value) out.insert(key);
    for (const auto& [key, value] : after)
        if (!before.contains(key)) out.insert(key);
    return out;
}

// A working copy on which every field of every page is drawn.
AppConfig every_field_drawn() {
    AppConfig c;
    c.services.shacharis = {"07:00"};
    c.services.mincha = {"13:30"};
    c.services.maariv = {"20:00"};
    c.services.rules = {config::ServiceRule{}};
    c.classes.items = {{"19:00", "a"}};
    c.content.mispalelim_he = {"a", "b"};
    c.weather.enabled = true;
    c.ui.font.preset = config::FontPreset::custom;
    c.payments.enabled = true;
    c.payments.gateway_enabled = true;
    for (const auto& info : config::payment_methods) config::payment_account(c.payments, info.method).enabled = true;
    c.remote_management.board_id = "b1";
    c.remote_management.board_token = "t1";
    return c;
}

// Fields that are not part of the document: the session's test clock and the backup's paste box.
const std::set<std::string> kNotStored{"day_offset", "test_time", "paste_text"};

// Fields whose change brings others along by design.
const std::map<std::string, std::set<std::string>> kBroughtAlong{
    // A named stream brings its address and kind; another address names another preset.
    {"experimental.web_embed_preset", {"experimental.web_embed_url", "experimental.web_embed_kind"}},
    {"experimental.web_embed_url", {"experimental.web_embed_preset"}},
};

struct Page {
    const char* name;
    void (*draw)(ConfigUi&, const TestClockAccess&);
};

std::vector<Page> pages() {
    std::vector<Page> out{
        {"Tefillos", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_schedule(); }},
        {"Shiurim", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_shiurim(); }},
        {"Weekly content", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_weekly_content(); }},
        {"Donations", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_donations(); }},
        {"Appearance", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_appearance(); }},
        {"Location", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_location(); }},
        {"Remote", [](ConfigUi& ui, const TestClockAccess&) { ui.show_owner_remote(); }},
        {"Advanced", [](ConfigUi& ui, const TestClockAccess& clock) { ui.show_owner_advanced(clock); }},
    };
    return out;
}

// One field as found: the n-th widget of its name.
struct Field {
    WidgetSeen seen;
    int index;
};

std::vector<Field> fields_of(const PageDriver& page) {
    std::vector<Field> out;
    std::map<std::string, int> count;
    for (const WidgetSeen& w : page.seen()) {
        const int n = count[w.name]++;
        if (w.kind == WidgetKind::text || w.kind == WidgetKind::number || w.kind == WidgetKind::check ||
            w.kind == WidgetKind::choice)
            out.push_back({w, n});
    }
    return out;
}

// Opens every section: a header whose click hides fields was open, and is clicked back.
void open_every_section(PageDriver& page) {
    std::set<std::string> done;
    for (bool more = true; more;) {
        more = false;
        std::map<std::string, int> count;
        for (const WidgetSeen& w : page.seen()) {
            if (w.kind != WidgetKind::section) continue;
            const std::string name = w.name;
            const int index = count[name]++;
            if (!done.insert(name + "#" + std::to_string(index)).second) continue;
            const std::size_t before = fields_of(page).size();
            page.click(name, index);
            if (fields_of(page).size() < before) page.click(name, index);
            more = true;  // the list of widgets has changed: look again
            break;
        }
    }
}

// Drives the field to a value away from what it holds.
void drive(PageDriver& page, const Field& field, const Flat& before) {
    const auto again = [&]() -> std::optional<WidgetSeen> {
        const auto found = page.all(field.seen.name);
        if (field.index >= static_cast<int>(found.size())) return std::nullopt;
        return found[static_cast<std::size_t>(field.index)];
    };
    const std::optional<WidgetSeen> w = again();
    ASSERT_TRUE(w) << "no longer drawn";
    switch (w->kind) {
        case WidgetKind::check: page.click(*w); break;
        case WidgetKind::text: page.type(*w, "Field test"); break;
        case WidgetKind::number: {
            const auto held = before.find(w->key);
            const bool holds_seven = held != before.end() && held->second.starts_with("7");
            page.type(*w, holds_seven ? "8" : "7", /*ctrl_click=*/true);
            break;
        }
        case WidgetKind::choice: {
            // The face follows the drop-down in the report; pick the first entry not on it.
            std::string face;
            const auto& seen = page.seen();
            int n = 0;
            for (std::size_t i = 0; i + 1 < seen.size(); ++i)
                if (seen[i].name == w->name && n++ == field.index && seen[i + 1].name.starts_with("face: "))
                    face = seen[i + 1].name.substr(6);
            page.click(*w);
            page.frame();  // a new popup is measured in its first frame and placed in the next
            std::optional<WidgetSeen> entry;
            for (const WidgetSeen& e : page.seen())
                if (e.kind == WidgetKind::entry && e.key == w->key && !face.ends_with(e.name)) {
                    entry = e;
                    break;
                }
            ASSERT_TRUE(entry) << "no other entry to pick";
            page.click(*entry);
            break;
        }
        default: FAIL() << "not a field";
    }
}

TEST(FieldTable, EveryFieldWritesItsOwnKeyAndNothingElse) {
    std::int32_t offset = 0;
    std::string time_text;
    std::optional<std::chrono::nanoseconds> override_time;
    const TestClockAccess clock{&offset, &time_text, &override_time, std::nullopt};
    const AppConfig start = every_field_drawn();
    for (const Page& p : pages()) {
        SCOPED_TRACE(p.name);
        auto ui = std::make_unique<ConfigUi>(ConfigUi::create(start, "config.toml"));
        PageDriver page{[&] { p.draw(*ui, clock); }, {1400, 9000}};
        page.frame();
        open_every_section(page);
        const std::vector<Field> fields = fields_of(page);
        ASSERT_FALSE(fields.empty());
        for (const Field& field : fields) {
            SCOPED_TRACE(field.seen.name + " #" + std::to_string(field.index) + " (" + field.seen.key + ")");
            if (kNotStored.contains(field.seen.name)) continue;
            ASSERT_FALSE(field.seen.key.empty()) << "a field without its configuration key";
            ui = std::make_unique<ConfigUi>(ConfigUi::create(start, "config.toml"));
            page.frame();
            page.frame();
            const Flat before = flat(ui->effective_config());
            drive(page, field, before);
            const Flat after = flat(ui->effective_config());
            std::set<std::string> expected{field.seen.key};
            if (auto also = kBroughtAlong.find(field.seen.key); also != kBroughtAlong.end())
                expected.insert(also->second.begin(), also->second.end());
            EXPECT_EQ(changed_keys(before, after), expected);
        }
    }
}

}  // namespace
}  // namespace korvane::app
