// Readings and Shabbos times against Debian's hebcal, an outside reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include <date/date.h>
#include <date/tz.h>

#include "data/calendar_lines.h"
#include "data/shabbos_times.h"
#include "platform/hebcal_process.h"
#include "platform/sun.h"

namespace korvane::data {
namespace {

using namespace date::literals;

// One line of hebcal's default output: "M/D/YYYY text".
struct HebcalLine {
    date::year_month_day day;
    std::string text;
};

std::vector<HebcalLine> hebcal_lines(const std::vector<std::string>& arguments) {
    std::vector<HebcalLine> lines;
    std::istringstream in(korvane::testing::run_hebcal(arguments).value_or(""));
    std::string line;
    while (std::getline(in, line)) {
        unsigned m = 0, d = 0;
        int y = 0, used = 0;
        if (std::sscanf(line.c_str(), "%u/%u/%d %n", &m, &d, &y, &used) != 3) continue;
        lines.push_back({date::year{y} / date::month{m} / date::day{d}, line.substr(used)});
    }
    return lines;
}

const std::map<std::string, std::string> hebrew_portion = {
    {"Bereshit", "בראשית"},
    {"Noach", "נח"},
    {"Lech-Lecha", "לך לך"},
    {"Vayera", "וירא"},
    {"Chayei Sara", "חיי שרה"},
    {"Toldot", "תולדות"},
    {"Vayetzei", "ויצא"},
    {"Vayishlach", "וישלח"},
    {"Vayeshev", "וישב"},
    {"Miketz", "מקץ"},
    {"Vayigash", "ויגש"},
    {"Vayechi", "ויחי"},
    {"Shemot", "שמות"},
    {"Vaera", "וארא"},
    {"Bo", "בא"},
    {"Beshalach", "בשלח"},
    {"Yitro", "יתרו"},
    {"Mishpatim", "משפטים"},
    {"Terumah", "תרומה"},
    {"Tetzaveh", "תצוה"},
    {"Ki Tisa", "כי תשא"},
    {"Vayakhel-Pekudei", "ויקהל פקודי"},
    {"Vayakhel", "ויקהל"},
    {"Pekudei", "פקודי"},
    {"Vayikra", "ויקרא"},
    {"Tzav", "צו"},
    {"Shmini", "שמיני"},
    {"Tazria-Metzora", "תזריע מצורע"},
    {"Tazria", "תזריע"},
    {"Metzora", "מצורע"},
    {"Achrei Mot-Kedoshim", "אחרי מות קדושים"},
    {"Achrei Mot", "אחרי מות"},
    {"Kedoshim", "קדושים"},
    {"Emor", "אמור"},
    {"Behar-Bechukotai", "בהר בחוקתי"},
    {"Behar", "בהר"},
    {"Bechukotai", "בחוקתי"},
    {"Bamidbar", "במדבר"},
    {"Nasso", "נשא"},
    {"Beha'alotcha", "בהעלותך"},
    {"Sh'lach", "שלח"},
    {"Korach", "קרח"},
    {"Chukat-Balak", "חקת בלק"},
    {"Chukat", "חקת"},
    {"Balak", "בלק"},
    {"Pinchas", "פינחס"},
    {"Matot-Masei", "מטות מסעי"},
    {"Matot", "מטות"},
    {"Masei", "מסעי"},
    {"Devarim", "דברים"},
    {"Vaetchanan", "ואתחנן"},
    {"Eikev", "עקב"},
    {"Re'eh", "ראה"},
    {"Shoftim", "שופטים"},
    {"Ki Teitzei", "כי תצא"},
    {"Ki Tavo", "כי תבוא"},
    {"Nitzavim-Vayeilech", "נצבים וילך"},
    {"Nitzavim", "נצבים"},
    {"Vayeilech", "וילך"},
    {"Ha'Azinu", "האזינו"},
};

const std::map<std::string, std::string> hebrew_special_portion = {
    {"Shekalim", "שקלים"},
    {"Zachor", "זכור"},
    {"Parah", "פרה"},
    {"HaChodesh", "החודש"},
};

TEST(HebcalCrossCheck, WeeklyPortionOfEveryShabbos2025To2035) {
    for (bool israel : {false, true}) {
        std::map<date::sys_days, std::string> portion, special;
        for (int year = 2025; year <= 2035; ++year) {
            for (const auto& line : hebcal_lines(israel ? std::vector<std::string>{"-i", "-s", std::to_string(year)}
                                                        : std::vector<std::string>{"-s", std::to_string(year)})) {
                const date::sys_days day{line.day};
                if (line.text.starts_with("Parashat ")) {
                    auto name = line.text.substr(9);
                    ASSERT_TRUE(hebrew_portion.contains(name)) << "unknown portion " << name;
                    portion[day] = hebrew_portion.at(name);
                } else if (line.text.starts_with("Shabbat ")) {
                    auto name = line.text.substr(8);
                    if (hebrew_special_portion.contains(name)) special[day] = hebrew_special_portion.at(name);
                }
            }
        }
        ASSERT_GT(portion.size(), 500u);
        const auto zone = Zone::named(israel ? "Asia/Jerusalem" : "America/New_York").value();
        int checked = 0;
        for (auto day = date::sys_days{2025_y / 1 / 4}; day <= date::sys_days{2035_y / 12 / 31};
             day += date::weeks{1}) {
            std::string expected = portion.contains(day) ? portion[day] : "";
            if (special.contains(day)) expected += (expected.empty() ? "" : " ") + special[day];
            EXPECT_EQ(calendar_lines(day, zone, israel).parsha_he, expected)
                << date::year_month_day{day} << (israel ? " Israel" : " diaspora");
            ++checked;
        }
        EXPECT_EQ(checked, 574);
    }
}

// Minutes of the day on a 12-hour clock from "h:mm" at the end of a line.
int twelve_hour_minutes(const std::string& text) {
    auto colon = text.rfind(':');
    auto space = text.rfind(' ', colon);
    int hour = std::stoi(text.substr(space + 1, colon - space - 1)) % 12;
    return hour * 60 + std::stoi(text.substr(colon + 1));
}

int twenty_four_hour_minutes(const std::string& text) {
    auto colon = text.rfind(':');
    auto space = text.rfind(' ', colon);
    return std::stoi(text.substr(space + 1, colon - space - 1)) * 60 + std::stoi(text.substr(colon + 1));
}

TEST(HebcalCrossCheck, CandleLightingAndEndOfShabbos) {
    struct Place {
        const char* name;
        int north_minutes, east_minutes;  // arc-minutes, as hebcal takes them
        const char* zone;
    } places[] = {
        {"New York", 40 * 60 + 43, -74 * 60, "America/New_York"},
        {"Jerusalem", 31 * 60 + 47, 35 * 60 + 14, "Asia/Jerusalem"},
        {"Los Angeles", 34 * 60 + 3, -(118 * 60 + 15), "America/Los_Angeles"},
        {"London", 51 * 60 + 30, -7, "Europe/London"},
    };
    // "degrees,minutes"; hebcal counts longitude positive to the west.
    auto degrees_minutes = [](int minutes) {
        return std::string(minutes < 0 ? "-" : "") + std::to_string(std::abs(minutes) / 60) + "," +
               std::to_string(std::abs(minutes) % 60);
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const auto& zone = *date::locate_zone(place.zone);
        const std::vector<std::string> arguments = {"-c",  "-E",
                                                    "-b",  "18",
                                                    "-m",  "50",
                                                    "-l",  degrees_minutes(place.north_minutes),
                                                    "-L",  degrees_minutes(-place.east_minutes),
                                                    "-z",  place.zone,
                                                    "2026"};
        int compared = 0;
        for (const auto& line : hebcal_lines(arguments)) {
            const auto weekday = date::weekday{date::sys_days{line.day}};
            const bool candles = weekday == date::Friday && line.text.starts_with("Candle lighting: ");
            const bool havdalah = weekday == date::Saturday && line.text.starts_with("Havdalah (50 min): ");
            if (!candles && !havdalah) continue;
            platform::SolarDay solar(line.day, place.north_minutes / 60.0, place.east_minutes / 60.0);
            auto sunset = solar.evening(platform::sunrise_altitude_radians);
            ASSERT_TRUE(sunset.has_value());
            const auto local_sunset = zone.to_local(*sunset);
            auto times = shabbos_times(line.day, local_sunset, 18, 50, true);
            const auto& ours = candles ? times.candle_lighting_text : times.motzaei_shabbat_text;
            ASSERT_FALSE(ours.empty()) << line.day;
            // Our exact moment, and the seconds hebcal's printed minute stands for: its candle
            // lighting is rounded to the nearest minute, its havdalah rounded up.
            const auto exact = (local_sunset + std::chrono::minutes(candles ? -18 : 50)) - date::local_days{line.day};
            const auto t = std::chrono::duration_cast<std::chrono::seconds>(exact).count();
            EXPECT_EQ(twelve_hour_minutes(ours), (t / 60) % 720) << ours;
            const long printed = twenty_four_hour_minutes(line.text) * 60L;
            const long lo = candles ? printed - 30 : printed - 59, hi = candles ? printed + 29 : printed;
            const long apart = std::max({lo - t, t - hi, 0L});
            EXPECT_LE(apart, 60) << line.day << ": " << ours << " vs " << line.text;
            ++compared;
        }
        EXPECT_GT(compared, 100);
    }
}

}  // namespace
}  // namespace korvane::data
