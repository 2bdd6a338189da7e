// The calendar against Debian's hebcal over the civil years 1600 to 2400, in Israel and the
// diaspora: the Hebrew date of every day, every Shabbos portion and special portion, the
// festivals and fasts, the days of Rosh Chodesh and the molad of every blessed month.

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hebcal_process.h"
#include "platform/hebrew_calendar.h"

namespace {

using namespace korvane::platform;
using date::sys_days;

// Both ends are included: 2400 - 1600 + 1 = 801 years are asked of hebcal, and the day table is
// sized from the same two values.
constexpr int first_civil_year = 1600;
constexpr int last_civil_year = 2400;

using Entry = std::pair<SpecialDayKind, std::uint8_t>;

// Keys are hebcal's own spellings and are matched whole, so "Adar" of a common year is not
// confused with "Adar I" or "Adar II" of a leap year.
const std::map<std::string_view, HebrewMonth> hebcal_months{
    {"Tishrei", HebrewMonth::tishrei}, {"Cheshvan", HebrewMonth::cheshvan}, {"Kislev", HebrewMonth::kislev},
    {"Tevet", HebrewMonth::teves},     {"Sh'vat", HebrewMonth::shvat},      {"Adar", HebrewMonth::adar},
    {"Adar I", HebrewMonth::adar_i},   {"Adar II", HebrewMonth::adar_ii},   {"Nisan", HebrewMonth::nissan},
    {"Iyyar", HebrewMonth::iyar},      {"Sivan", HebrewMonth::sivan},       {"Tamuz", HebrewMonth::tammuz},
    {"Av", HebrewMonth::av},           {"Elul", HebrewMonth::elul},
};

// hebcal's portion names in the order of our values.
constexpr std::array<std::string_view, portion::count> hebcal_portions{
    "Vayeilech",
    "Ha'Azinu",
    "Bereshit",
    "Noach",
    "Lech-Lecha",
    "Vayera",
    "Chayei Sara",
    "Toldot",
    "Vayetzei",
    "Vayishlach",
    "Vayeshev",
    "Miketz",
    "Vayigash",
    "Vayechi",
    "Shemot",
    "Vaera",
    "Bo",
    "Beshalach",
    "Yitro",
    "Mishpatim",
    "Terumah",
    "Tetzaveh",
    "Ki Tisa",
    "Vayakhel-Pekudei",
    "Vayakhel",
    "Pekudei",
    "Vayikra",
    "Tzav",
    "Shmini",
    "Tazria-Metzora",
    "Tazria",
    "Metzora",
    "Achrei Mot-Kedoshim",
    "Achrei Mot",
    "Kedoshim",
    "Emor",
    "Behar-Bechukotai",
    "Behar",
    "Bechukotai",
    "Bamidbar",
    "Nasso",
    "Beha'alotcha",
    "Sh'lach",
    "Korach",
    "Chukat-Balak",
    "Chukat",
    "Balak",
    "Pinchas",
    "Matot-Masei",
    "Matot",
    "Masei",
    "Devarim",
    "Vaetchanan",
    "Eikev",
    "Re'eh",
    "Shoftim",
    "Ki Teitzei",
    "Ki Tavo",
    "Nitzavim-Vayeilech",
    "Nitzavim",
};

int roman(std::string_view text) {
    static const std::map<std::string_view, int> numerals{{"I", 1}, {"II", 2}, {"III", 3}, {"IV", 4},
                                                          {"V", 5}, {"VI", 6}, {"VII", 7}, {"VIII", 8}};
    const auto it = numerals.find(text.substr(0, text.find(' ')));
    return it == numerals.end() ? 0 : it->second;
}

// Tells lines that start with a number from those that start with a word. The empty check comes
// first because text[0] needs a character.
bool starts_with_digits(std::string_view text) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// What one hebcal event line stands for in our lists; Rosh Chodesh and the molad are checked apart.
std::vector<Entry> entries_of_event(std::string_view e, bool israel) {
    using K = SpecialDayKind;
    // These two wrap one value as a one-entry list. They take an int because callers do arithmetic
    // on the constants, and narrow it in one place.
    auto yt = [](int v) { return std::vector<Entry>{{K::yom_tov, static_cast<std::uint8_t>(v)}}; };
    auto sw = [](int v) { return std::vector<Entry>{{K::special_weekday, static_cast<std::uint8_t>(v)}}; };
    // The day of the festival on which chol hamoed starts: the second in Israel, the third in the
    // diaspora, where the second is still a full festival day.
    const int first_chol_hamoed = israel ? 2 : 3;
    if (e.starts_with("Parashat ")) {
        // The position in the table is the portion's value, so "Bereshit" at index 2 gives 2. The
        // prefix "Parashat " is 9 characters long.
        const auto it = std::find(hebcal_portions.begin(), hebcal_portions.end(), e.substr(9));
        // An unknown name still yields an entry, with 255 as its value, so that it turns up as a
        // mismatch instead of vanishing.
        if (it == hebcal_portions.end()) return {{K::shabbos_portion, 255}};
        return {{K::shabbos_portion, static_cast<std::uint8_t>(it - hebcal_portions.begin())}};
    }
    if (e == "Shabbat Shekalim") return {{K::special_portion, special_portion::shekalim}};
    if (e == "Shabbat Zachor") return {{K::special_portion, special_portion::zachor}};
    if (e == "Shabbat Parah") return {{K::special_portion, special_portion::parah}};
    if (e == "Shabbat HaChodesh") return {{K::special_portion, special_portion::hachodesh}};
    if (e == "Rosh Hashana II") return yt(yom_tov::rosh_hashana_2);
    // The first day is printed with the year number, as in "Rosh Hashana 5785". Asking for a digit
    // keeps out other lines that begin with the same words.
    if (e.starts_with("Rosh Hashana ") && starts_with_digits(e.substr(13))) return yt(yom_tov::rosh_hashana_1);
    if (e == "Yom Kippur") return yt(yom_tov::yom_kippur);
    if (e == "Shmini Atzeret") {
        // In Israel both fall on one day, so a single hebcal line stands for two of our entries.
        if (israel) return {{K::yom_tov, yom_tov::shemini_atzeres}, {K::yom_tov, yom_tov::simchas_torah}};
        return yt(yom_tov::shemini_atzeres);
    }
    if (e == "Simchat Torah") return yt(yom_tov::simchas_torah);
    if (e.starts_with("Sukkot ")) {
        const int day = roman(e.substr(7));
        if (day == 1) return yt(yom_tov::sukkos_1);
        if (day == 2 && !israel) return yt(yom_tov::sukkos_2);
        // Chol hamoed of Sukkos has five values. In the diaspora days 3 to 7 give offsets 0 to 4;
        // in Israel days 2 to 7 would give 0 to 5, so the sixth day is capped and shares the fifth
        // value.
        return yt(yom_tov::chol_hamoed_sukkos_1 + std::min(day - first_chol_hamoed, 4));
    }
    // The numeral is required so that "Pesach Sheni", which is no day of the festival, falls
    // through to the empty result.
    if (e.starts_with("Pesach ") && roman(e.substr(7)) != 0) {
        const int day = roman(e.substr(7));
        if (day == 1) return yt(yom_tov::pesach_1);
        if (day == 2 && !israel) return yt(yom_tov::pesach_2);
        if (day == 7) return yt(yom_tov::pesach_7);
        if (day == 8) return yt(yom_tov::pesach_8);
        // Four values here: days 3 to 6 give offsets 0 to 3 in the diaspora. In Israel days 2 to 6
        // give 0 to 4, and the last is capped at 3. Days 7 and 8 must be taken out before this
        // line.
        return yt(yom_tov::chol_hamoed_pesach_1 + std::min(day - first_chol_hamoed, 3));
    }
    if (e == "Shavuot I") return yt(yom_tov::shavuos_1);
    if (e == "Shavuot II") return yt(yom_tov::shavuos_2);
    if (e == "Tzom Gedaliah") return sw(special_weekday::fast_of_gedaliah);
    // The eighth day has a line of its own, because no candles are lit on the evening that ends
    // it.
    if (e == "Chanukah: 8th Day") return sw(special_weekday::chanukah_1 + 7);
    // hebcal names the candles lit at nightfall, which already belong to the next day. "2 Candles"
    // is therefore printed on the first day, and 2 - 2 = 0 gives chanukah_1; "8 Candles" gives the
    // seventh day. The line for one candle says "Candle", fails the test on the ending and yields
    // nothing, which is right for the day before Chanukah.
    if (e.starts_with("Chanukah: ") && e.ends_with(" Candles")) {
        const int candles = e[10] - '0';  // the evening before the day candles - 1
        return sw(special_weekday::chanukah_1 + candles - 2);
    }
    if (e == "Asara B'Tevet") return sw(special_weekday::tenth_of_teves);
    if (e == "Ta'anit Esther") return sw(special_weekday::fast_of_esther);
    if (e == "Purim") return sw(special_weekday::purim);
    if (e == "Shushan Purim") return sw(special_weekday::shushan_purim);
    if (e == "Tzom Tammuz") return sw(special_weekday::seventeenth_of_tammuz);
    // The second spelling is for the fast put off from Shabbos; our lists use one value for both.
    if (e == "Tish'a B'Av" || e == "Tish'a B'Av (observed)") return sw(special_weekday::tisha_bav);
    // Events with no counterpart in our lists give no entry and so cause no mismatch.
    return {};
}

std::optional<HebrewDate> parse_hebrew_date(std::string_view e) {
    // "1st of Tevet, 5785"
    const auto of = e.find(" of ");
    // Searched from the end, so that the text after it is the year.
    const auto comma = e.rfind(", ");
    // These checks must come before the substr and stoi calls below: the leading digit is what
    // lets stoi read the day, and the order of the two marks keeps the length of the month name
    // from wrapping round.
    if (!starts_with_digits(e) || of == std::string_view::npos || comma == std::string_view::npos || comma < of)
        return std::nullopt;
    const auto month = hebcal_months.find(e.substr(of + 4, comma - of - 4));
    if (month == hebcal_months.end()) return std::nullopt;
    // stoi stops at the first character that is no digit, so "1st" gives 1.
    return HebrewDate{static_cast<std::uint16_t>(std::stoi(std::string(e.substr(comma + 2)))), month->second,
                      static_cast<std::uint8_t>(std::stoi(std::string(e.substr(0, of))))};
}

// The month is the one being announced, not the month of the day on which the line is printed.
struct MoladLine {
    HebrewMonth month;
    MoladTime time;  // civil_date left out: hebcal prints the weekday alone
};

// "Molad Sh'vat: Sun, 6 minutes and 11 chalakim after 3 PM"
std::optional<MoladLine> parse_molad(std::string_view e) {
    if (!e.starts_with("Molad ")) return std::nullopt;
    const auto colon = e.find(": ");
    // With no colon the length is merely too large and substr cuts it to the end of the text; the
    // next line then rejects the event.
    const auto month = hebcal_months.find(e.substr(6, colon - 6));
    if (colon == std::string_view::npos || month == hebcal_months.end()) return std::nullopt;
    static constexpr std::array<std::string_view, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const auto day = std::find(days.begin(), days.end(), e.substr(colon + 2, 3));
    int minutes = 0, chalakim = 0, hour = 0;
    // "%2s" stores at most two characters and a closing NUL, hence three.
    char half[3] = {};
    // Skips the colon, a space, the three-letter weekday, a comma and a space, 7 characters in
    // all; substr throws if the event ends before that.
    const std::string rest(e.substr(colon + 7));
    // All four fields must be read. A partial match would leave zeros that look like a real time.
    if (day == days.end() ||
        std::sscanf(rest.c_str(), "%d minutes and %d chalakim after %d %2s", &minutes, &chalakim, &hour, half) != 4)
        return std::nullopt;
    MoladLine line{month->second, {}};
    // The names start with Sunday because date::weekday counts Sunday as 0.
    line.time.weekday = date::weekday{static_cast<unsigned>(day - days.begin())};
    // hebcal writes 0 to 12 as AM and 13 to 23 as 1 to 11 PM.
    line.time.hour = static_cast<std::uint8_t>(hour + (std::string_view(half) == "PM" ? 12 : 0));
    line.time.minute = static_cast<std::uint8_t>(minutes);
    line.time.chalakim = static_cast<std::uint8_t>(chalakim);
    return line;
}

// All that hebcal says about one civil day, gathered from several lines. The date stays empty if
// no date line came for the day, which the comparison counts as a mismatch.
struct Day {
    std::optional<HebrewDate> hebrew;
    bool rosh_chodesh = false;
    std::vector<Entry> events;
    std::vector<MoladLine> molads;
};

// Collects mismatches and reports the first few with the total count.
class Mismatches {
public:
    explicit Mismatches(std::string what) : what_(std::move(what)) {}
    // Reports when the object goes out of scope, so each kind of check makes at most one test
    // failure however many days differ, and it does so even if the test leaves early.
    ~Mismatches() {
        if (count_ == 0) return;
        std::string text;
        for (const auto& m : first_) text += "\n  " + m;
        ADD_FAILURE() << count_ << " mismatches with hebcal in " << what_ << ", first:" << text;
    }
    void add(std::string message) {
        // Counts each call but keeps the text of the first ten, so a systematic error over
        // thousands of days stays readable.
        if (++count_ <= 10) first_.push_back(std::move(message));
    }

private:
    std::string what_;
    std::vector<std::string> first_;
    int count_ = 0;
};

// Writes kind:value pairs as numbers, for example "[ 0:4 ]", and "[ ]" for an empty list.
std::string text_of(const std::vector<Entry>& entries) {
    std::string text = "[";
    for (const auto& [kind, value] : entries)
        text += " " + std::to_string(static_cast<int>(kind)) + ":" + std::to_string(value);
    return text + " ]";
}

std::string text_of(const HebrewDate& d) {
    return std::to_string(d.day) + "/" + std::to_string(static_cast<int>(d.month)) + "/" + std::to_string(d.year);
}

}  // namespace

namespace korvane::platform {
// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// Location; that is why the unnamed namespace is closed and opened again around it.
void PrintTo(Location location, std::ostream* out) {
    *out << (location == Location::israel ? "Israel" : "diaspora");
}
}  // namespace korvane::platform

namespace {

class HebcalCrossCheck : public ::testing::TestWithParam<Location> {};

// Works in four steps: sort hebcal's lines into one slot per civil day, move the shifted Shushan
// Purim back, lay our own entries over the same slots, then compare slot by slot. The first three
// must be finished before the last, since an entry can come from any line or Hebrew year.
TEST_P(HebcalCrossCheck, AgreesOnEveryDayOf1600To2400) {
    const bool israel = GetParam() == Location::israel;
    // -d prints the Hebrew date of each day, -g writes dates as yyyy-mm-dd, -s adds the weekly
    // portions and -M the molad. The start year follows the options.
    std::vector<std::string> args{"--years", std::to_string(last_civil_year - first_civil_year + 1), "-d", "-g", "-s",
                                  "-M"};
    if (israel) args.push_back("-i");
    args.push_back(std::to_string(first_civil_year));
    const auto output = korvane::testing::run_hebcal(args);
    // The reason for a missing output has already been reported by run_hebcal.
    ASSERT_TRUE(output);

    const sys_days first = date::year{first_civil_year} / 1 / 1;
    const sys_days last = date::year{last_civil_year} / 12 / 31;
    // One slot per day with both ends counted, 292,560 in all; a day's index is its distance from
    // the first.
    std::vector<Day> days(static_cast<std::size_t>((last - first).count() + 1));
    std::string_view rest = *output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; find then gives npos, and the rest is emptied to end
        // the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        int y = 0;
        unsigned m = 0, d = 0;
        // A line is ten characters of date, a space and the event, so 12 is the shortest useful
        // length. The copy is needed because sscanf wants a closing NUL, which a string_view
        // lacks.
        if (line.size() < 12 || std::sscanf(std::string(line.substr(0, 10)).c_str(), "%d-%u-%u", &y, &m, &d) != 3)
            continue;
        const sys_days civil = date::year{y} / date::month{m} / date::day{d};
        // Guards the index below: a day outside the range would write past the table.
        ASSERT_TRUE(civil >= first && civil <= last) << line;
        Day& day = days[static_cast<std::size_t>((civil - first).count())];
        const std::string_view event = line.substr(11);
        if (const auto hebrew = parse_hebrew_date(event)) {
            day.hebrew = hebrew;
        } else if (event.starts_with("Rosh Chodesh ")) {
            day.rosh_chodesh = true;
        } else if (const auto molad_line = parse_molad(event)) {
            day.molads.push_back(*molad_line);
        } else {
            // One event may give no entry, one or two.
            for (const Entry& entry : entries_of_event(event, israel)) day.events.push_back(entry);
        }
    }

    // When 15 Adar is a Shabbos hebcal lists Shushan Purim on the Sunday after, the day of its
    // meal; the date of the day stays 15 Adar.
    for (std::size_t i = 1; i < days.size(); ++i) {
        auto& events = days[i].events;
        const Entry shushan_purim{SpecialDayKind::special_weekday, special_weekday::shushan_purim};
        const auto it = std::find(events.begin(), events.end(), shushan_purim);
        // An entry on 15 Adar is left where it is; day 16 is the sign that hebcal moved it.
        if (it != events.end() && days[i].hebrew && days[i].hebrew->day == 16) {
            events.erase(it);
            days[i - 1].events.push_back(shushan_purim);
        }
    }

    // Our entries by civil day, over the Hebrew years that the civil range touches.
    std::vector<std::vector<Entry>> ours(days.size());
    // Kept apart from the other entries because hebcal has no event for these days. They serve
    // below to show that a Rosh Chodesh is in our lists.
    std::vector<bool> ours_unnamed(days.size());
    // The range runs from 5360 to 6161. Both of these years reach beyond the civil range, so their
    // outer days are dropped below.
    for (unsigned year = to_hebrew(first)->year; year <= to_hebrew(last)->year; ++year) {
        for (const auto kind : {SpecialDayKind::yom_tov, SpecialDayKind::special_weekday,
                                SpecialDayKind::shabbos_portion, SpecialDayKind::special_portion}) {
            for (const SpecialDay& s : special_days(static_cast<std::uint16_t>(year), GetParam(), kind)) {
                const auto civil = to_civil(s.date);
                ASSERT_TRUE(civil) << text_of(s.date);
                const sys_days at{*civil};
                if (at < first || at > last) continue;
                const auto index = static_cast<std::size_t>((at - first).count());
                if (kind == SpecialDayKind::special_weekday && special_weekday::is_unnamed(s.value)) {
                    ours_unnamed[index] = true;
                } else {
                    ours[index].push_back({kind, s.value});
                }
            }
        }
    }

    // These report as the test ends, after the loop has filled them.
    Mismatches dates("Hebrew dates"), events("festivals, fasts and portions"), rosh_chodesh("Rosh Chodesh days"),
        molads("molad announcements");
    for (std::size_t i = 0; i < days.size(); ++i) {
        const sys_days civil = first + date::days{static_cast<int>(i)};
        const std::string when = date::format("%F", civil);
        const Day& theirs = days[i];
        const auto hebrew = to_hebrew(civil);
        if (!theirs.hebrew || !hebrew || *theirs.hebrew != *hebrew) {
            dates.add(when + ": hebcal " + (theirs.hebrew ? text_of(*theirs.hebrew) : "none") + ", ours " +
                      (hebrew ? text_of(*hebrew) : "none"));
            // After a wrong or absent date the other checks would only repeat the error, and they
            // read the Hebrew date, which may be empty.
            continue;
        }
        // Copies, because both sides are sorted: the order within a day differs between the
        // sources, while a missing or doubled entry must still show.
        auto expected = theirs.events;
        auto actual = ours[i];
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        if (expected != actual) events.add(when + ": hebcal " + text_of(expected) + ", ours " + text_of(actual));

        // A month of 30 days gives two days of Rosh Chodesh, its 30th and the 1st of the next. The
        // 1st of Tishrei is left out because it is Rosh Hashana.
        const bool is_rosh_chodesh = hebrew->day == 30 || (hebrew->day == 1 && hebrew->month != HebrewMonth::tishrei);
        // Any special weekday entry will do, since a Rosh Chodesh within Chanukah is listed under
        // its Chanukah value and not as an unnamed day.
        const bool listed = ours_unnamed[i] || std::any_of(actual.begin(), actual.end(), [](const Entry& e) {
                                return e.first == SpecialDayKind::special_weekday;
                            });
        if (theirs.rosh_chodesh != is_rosh_chodesh || (is_rosh_chodesh && !listed))
            rosh_chodesh.add(when + ": hebcal " + (theirs.rosh_chodesh ? "yes" : "no") + ", ours " +
                             (is_rosh_chodesh ? "yes" : "no") + (listed ? " (listed)" : " (not listed)"));

        for (const MoladLine& line : theirs.molads) {
            // Takes the year from the day of the announcement, which holds while that day and the
            // month announced lie in the same Hebrew year.
            const auto computed = traditional_molad(hebrew->year, line.month);
            if (!computed || computed->weekday != line.time.weekday || computed->hour != line.time.hour ||
                computed->minute != line.time.minute || computed->chalakim != line.time.chalakim)
                molads.add(when + ": month " + std::to_string(static_cast<int>(line.month)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locations, HebcalCrossCheck, ::testing::Values(Location::diaspora, Location::israel),
                         [](const auto& param_info) {
                             // GoogleTest adds this to the test's name, so the two must differ and
                             // consist of letters, digits or underscores.
                             return param_info.param == Location::israel ? "Israel" : "Diaspora";
                         });

}  // namespace
