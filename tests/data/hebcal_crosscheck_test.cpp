// Readings and Shabbos times against Debian's hebcal, an outside reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "data/calendar_lines.h"
#include "data/config_provider.h"
#include "platform/hebcal_process.h"

namespace korvane::data {
namespace {

using namespace date::literals;

// "degrees,minutes", as hebcal takes a latitude or longitude.
std::string degrees_minutes(int minutes) {
    return std::string(minutes < 0 ? "-" : "") + std::to_string(std::abs(minutes) / 60) + "," +
           std::to_string(std::abs(minutes) % 60);
}

// A board at sea level at the place, in its zone.
config::AppConfig board_at(int north_minutes, int east_minutes, const std::string& zone) {
    config::AppConfig config;
    config.location.latitude = north_minutes / 60.0;
    config.location.longitude = east_minutes / 60.0;
    config.location.elevation_meters = 0.0;
    config.timezone = zone;
    return config;
}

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

// Minutes of the day from the "h:mm" (12-hour) or "HH:MM" (24-hour) time that ends a line.
int minutes_at_end(const std::string& text) {
    auto colon = text.rfind(':');
    auto space = text.rfind(' ', colon);
    return std::stoi(text.substr(space + 1, colon - space - 1)) * 60 + std::stoi(text.substr(colon + 1));
}

// Through the whole provider: the local date, the sun at the place and the zone's offset at sunset.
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
    // hebcal counts longitude positive to the west.
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        config::AppConfig config = board_at(place.north_minutes, place.east_minutes, place.zone);
        config.zmanim.candle_lighting_minutes_before_sunset = 18;
        config.zmanim.motzaei_shabbat_minutes_after_sunset = 50;
        config.ui.language = config::DisplayLanguage::english;
        ConfigProvider provider(config);
        const auto zone = Zone::named(place.zone).value();

        int compared = 0;
        for (const auto& line :
             hebcal_lines({"-c", "-E", "-b", "18", "-m", "50", "-l", degrees_minutes(place.north_minutes), "-L",
                           degrees_minutes(-place.east_minutes), "-z", place.zone, "2026"})) {
            const auto weekday = date::weekday{date::sys_days{line.day}};
            const bool candles = weekday == date::Friday && line.text.starts_with("Candle lighting: ");
            const bool havdalah = weekday == date::Saturday && line.text.starts_with("Havdalah (50 min): ");
            if (!candles && !havdalah) continue;
            const auto noon_utc = date::sys_days{line.day} + std::chrono::hours{12};
            const auto d = provider.get(Moment{noon_utc - zone.offset_at(noon_utc)}, "");
            const auto& ours = candles ? d.candle_lighting_text : d.motzaei_shabbat_text;
            ASSERT_TRUE(ours.starts_with(candles ? "Candle lighting: " : "Shabbat ends: ")) << line.day << ours;
            EXPECT_TRUE((candles ? d.motzaei_shabbat_text : d.candle_lighting_text).empty());
            // Ours drops the seconds, hebcal rounds its candle lighting to the nearest minute and its
            // havdalah up; one minute apart at most leaves hebcal's minute 1 below to 2 above ours.
            const int apart = minutes_at_end(line.text) % 720 - minutes_at_end(ours) % 720;
            EXPECT_TRUE(apart >= -1 && apart <= 2) << line.day << ": " << ours << " vs " << line.text;
            ++compared;
        }
        EXPECT_GT(compared, 100);
    }
}

// The zmanim of every day of a year that hebcal prints by the same reckoning (the day from
// sunrise to sunset in twelve seasonal hours). hebcal's Mincha Gedola is never earlier than half
// an hour after chatzos, so it is left out; its Tzeis is by the sun's depth, ours by minutes.
TEST(HebcalCrossCheck, ZmanimOfEveryDay) {
    struct Place {
        const char* name;
        int north_minutes, east_minutes;  // arc-minutes, as hebcal takes them
        const char* zone;
    } places[] = {
        {"New York", 40 * 60 + 45, -74 * 60, "America/New_York"},
        {"Jerusalem", 31 * 60 + 47, 35 * 60 + 14, "Asia/Jerusalem"},
        {"Melbourne", -(37 * 60 + 49), 144 * 60 + 58, "Australia/Melbourne"},
    };
    // hebcal's name of each row that it prints, by the row's place in our list.
    const std::map<std::size_t, std::string> compared_rows = {
        {2, "Sunrise"},        {3, "Kriat Shema, sof zeman"}, {4, "Chatzot hayom"},
        {6, "Mincha Ketanah"}, {7, "Plag HaMincha"},          {8, "Sunset"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        config::AppConfig config = board_at(place.north_minutes, place.east_minutes, place.zone);
        ConfigProvider provider(config);
        const auto zone = Zone::named(place.zone).value();

        std::map<date::sys_days, std::map<std::string, int>> theirs;
        for (const auto& line : hebcal_lines({"-Z", "-E", "-h", "-x", "-l", degrees_minutes(place.north_minutes), "-L",
                                              degrees_minutes(-place.east_minutes), "-z", place.zone, "2026"})) {
            const auto colon = line.text.rfind(": ");
            if (colon != std::string::npos)
                theirs[date::sys_days{line.day}][line.text.substr(0, colon)] = minutes_at_end(line.text);
        }
        ASSERT_EQ(theirs.size(), 365u);
        int compared = 0;
        for (const auto& [day, times] : theirs) {
            const auto noon_utc = day + std::chrono::hours{12};
            const auto d = provider.get(Moment{noon_utc - zone.offset_at(noon_utc)}, "");
            ASSERT_EQ(d.zmanim.size(), 10u);
            for (const auto& [row, name] : compared_rows) {
                ASSERT_TRUE(times.contains(name)) << date::year_month_day{day} << " " << name;
                const auto ours = std::chrono::duration_cast<std::chrono::minutes>(d.zmanim[row].time).count();
                // Ours drops the seconds and hebcal rounds some times up: a minute apart at most.
                EXPECT_LE(std::abs(ours - times.at(name)), 1)
                    << date::year_month_day{day} << " " << name << ": ours "
                    << fmt::format("{}:{:02}, hebcal {}:{:02}", ours / 60, ours % 60, times.at(name) / 60,
                                   times.at(name) % 60);
                ++compared;
            }
        }
        EXPECT_EQ(compared, 365 * 6);
    }
}

// Each zman of one day, to the second, against the same day in hebcal: a summer and a winter
// Saturday in New York and a summer one in Melbourne. hebcal drops the seconds of its zmanim, so
// its instant lies inside the printed minute, and it rounds sunset + 50 minutes (its havdalah,
// our Tzeis at 50 minutes) to the nearest minute. Its sun, taken at noon, is up to half a minute
// from ours at these places: ours must lie within 60 s of the middle of hebcal's minute, which
// still tells a factor a twenty-fourth of a day away. hebcal's Mincha Gedola is never earlier than
// half an hour after chatzos, so it is only compared on days longer than twelve hours.
TEST(HebcalCrossCheck, EachZmanOfADayToTheSecond) {
    struct Day {
        const char* name;
        int north_minutes, east_minutes;  // arc-minutes, as hebcal takes them
        const char* zone;
        date::year_month_day date;
        bool longer_than_twelve_hours;
    } days[] = {
        {"New York in summer", 40 * 60 + 45, -74 * 60, "America/New_York", 2026_y / 6 / 20, true},
        {"New York in winter", 40 * 60 + 45, -74 * 60, "America/New_York", 2026_y / 12 / 19, false},
        {"Melbourne in summer", -(37 * 60 + 49), 144 * 60 + 58, "Australia/Melbourne", 2026_y / 1 / 17, true},
    };
    // Our row, hebcal's name for it, and where hebcal's instant lies from its printed minute.
    struct Row {
        std::size_t row;
        const char* hebcal_name;
        int middle_seconds;
    };
    const std::vector<Row> rows = {
        {2, "Sunrise", 30},        {3, "Kriat Shema, sof zeman", 30}, {4, "Chatzot hayom", 30},
        {5, "Mincha Gedolah", 30}, {6, "Mincha Ketanah", 30},         {7, "Plag HaMincha", 30},
        {8, "Sunset", 30},         {9, "Havdalah (50 min)", 0},
    };
    for (const auto& day : days) {
        SCOPED_TRACE(day.name);
        config::AppConfig config = board_at(day.north_minutes, day.east_minutes, day.zone);
        config.zmanim.tzeis_minutes_after_sunset = 50;
        config.ui.language = config::DisplayLanguage::english;
        ConfigProvider provider(config);
        const auto zone = Zone::named(day.zone).value();
        const auto noon_utc = date::sys_days{day.date} + std::chrono::hours{12};
        const auto d = provider.get(Moment{noon_utc - zone.offset_at(noon_utc)}, "");
        ASSERT_EQ(d.zmanim.size(), 10u);

        std::map<std::string, int> theirs;  // minutes of the day
        for (const auto& line :
             hebcal_lines({"-c", "-m", "50", "-Z", "-E", "-h", "-x", "-l", degrees_minutes(day.north_minutes), "-L",
                           degrees_minutes(-day.east_minutes), "-z", day.zone,
                           std::to_string(static_cast<unsigned>(day.date.month())),
                           std::to_string(static_cast<unsigned>(day.date.day())),
                           std::to_string(static_cast<int>(day.date.year()))})) {
            const auto colon = line.text.rfind(": ");
            if (line.day == day.date && colon != std::string::npos)
                theirs[line.text.substr(0, colon)] = minutes_at_end(line.text);
        }
        for (const auto& [row, name, middle] : rows) {
            if (row == 5 && !day.longer_than_twelve_hours) continue;
            ASSERT_TRUE(theirs.contains(name)) << name;
            const auto ours = std::chrono::floor<std::chrono::seconds>(d.zmanim[row].time).count();
            const long apart = ours - (theirs.at(name) * 60L + middle);
            EXPECT_LE(std::abs(apart), 60)
                << fmt::format("{}: ours {}:{:02}:{:02}, hebcal {}:{:02}", d.zmanim[row].label, ours / 3600,
                               ours / 60 % 60, ours % 60, theirs.at(name) / 60, theirs.at(name) % 60);
        }
    }
}

// The Jerusalem civil time of a molad as an instant, by the C library's reading of the zone file
// (which keeps daylight saving after 2037): an outside reference for the board's conversion.
std::time_t jerusalem_instant_by_libc(date::year_month_day day, int hour, int minute) {
    setenv("TZ", "Asia/Jerusalem", 1);
    tzset();
    std::tm tm{};
    tm.tm_year = static_cast<int>(day.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Every molad that hebcal announces in 2040 and 2041, summer months included, on a board in
// Jerusalem (the printed time) and on boards elsewhere (that moment on their own clocks).
TEST(HebcalCrossCheck, MoladAfter2037InJerusalemAndElsewhere) {
    const std::map<std::string, platform::HebrewMonth> months{
        {"Cheshvan", platform::HebrewMonth::cheshvan}, {"Kislev", platform::HebrewMonth::kislev},
        {"Tevet", platform::HebrewMonth::teves},       {"Sh'vat", platform::HebrewMonth::shvat},
        {"Adar", platform::HebrewMonth::adar},         {"Adar I", platform::HebrewMonth::adar_i},
        {"Adar II", platform::HebrewMonth::adar_ii},   {"Nisan", platform::HebrewMonth::nissan},
        {"Iyyar", platform::HebrewMonth::iyar},        {"Sivan", platform::HebrewMonth::sivan},
        {"Tamuz", platform::HebrewMonth::tammuz},      {"Av", platform::HebrewMonth::av},
        {"Elul", platform::HebrewMonth::elul},
    };
    const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    int summer = 0, checked = 0;
    for (const auto& line : hebcal_lines({"-M", "-h", "-x", "--years", "2", "2040"})) {
        // "Molad Av: Mon, 32 minutes and 10 chalakim after 2 PM"; hebcal writes 0 to 12 as AM.
        char weekday[4] = {}, half[3] = {};
        int minute = 0, chalakim = 0, hour = 0;
        const auto colon = line.text.find(": ");
        if (!line.text.starts_with("Molad ") || colon == std::string::npos) continue;
        const std::string month_name = line.text.substr(6, colon - 6);
        ASSERT_EQ(std::sscanf(line.text.c_str() + colon + 2, "%3s, %d minutes and %d chalakim after %d %2s", weekday,
                              &minute, &chalakim, &hour, half),
                  5)
            << line.text;
        hour += std::string_view(half) == "PM" ? 12 : 0;
        ASSERT_TRUE(months.contains(month_name)) << line.text;
        SCOPED_TRACE(line.text);

        // The civil date of the molad in the week that hebcal names: ours, once its weekday and
        // time of day agree with hebcal's.
        const auto year = platform::to_hebrew(line.day)->year;
        const auto printed = platform::traditional_molad(year, months.at(month_name));
        ASSERT_TRUE(printed);
        ASSERT_EQ(fmt::format("{} {}:{} {}", weekdays[printed->weekday.c_encoding()], printed->hour, printed->minute,
                              printed->chalakim),
                  fmt::format("{} {}:{} {}", weekday, hour, minute, chalakim));
        const std::time_t instant = jerusalem_instant_by_libc(printed->civil_date, hour, minute);
        std::tm jerusalem_tm{};
        localtime_r(&instant, &jerusalem_tm);
        summer += jerusalem_tm.tm_isdst > 0;

        for (const char* zone_name : {"Asia/Jerusalem", "America/New_York", "Australia/Sydney"}) {
            SCOPED_TRACE(zone_name);
            setenv("TZ", zone_name, 1);
            tzset();
            std::tm local{};
            localtime_r(&instant, &local);
            // The board's reckoning of the night: from 18:00 the next day is named.
            const auto named = date::weekday{static_cast<unsigned>((local.tm_wday + (local.tm_hour >= 18)) % 7)};
            const bool daytime = local.tm_hour >= 6 && local.tm_hour < 18;
            const std::string expected = fmt::format("{} {} {:02}:{:02} {}-חל׳", daytime ? "יום" : "ליל",
                                                     weekday_name_he(named), local.tm_hour, local.tm_min, chalakim);
            const auto lines = calendar_lines(line.day, Zone::named(zone_name).value(), false);
            EXPECT_TRUE(lines.molad_he.ends_with(expected)) << lines.molad_he << " vs " << expected;
            ++checked;
        }
    }
    unsetenv("TZ");
    tzset();
    EXPECT_GE(summer, 12) << "months whose molad falls in Israel's summer time";
    EXPECT_GE(checked, 3 * 22);
}

}  // namespace
}  // namespace korvane::data
