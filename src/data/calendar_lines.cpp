/*
 * Derives the board's calendar lines from one local civil date by turning it into a Hebrew date
 * and asking the calendar facility for month lengths, special days and the molad. The main
 * function fills the weekly portion first, then the Rosh Chodesh lines, and searches for a holiday
 * or fast only if Rosh Chodesh has not taken the event line. Lookups that fail give an empty
 * string or no value, so a date outside the calendar's range leaves lines empty. No state is kept
 * between calls.
 */
#include "data/calendar_lines.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "data/hebrew_dates.h"

namespace korvane::data {

namespace {

using platform::HebrewDate;
using platform::HebrewMonth;
using platform::Location;
using platform::SpecialDayKind;

// The name tables are indexed by the calendar facility's values.
constexpr std::array<std::string_view, platform::portion::count> portion_names = {
    "וילך",       "האזינו",     "בראשית",
    "נח",         "לך לך",      "וירא",
    "חיי שרה",    "תולדות",     "ויצא",
    "וישלח",      "וישב",       "מקץ",
    "ויגש",       "ויחי",       "שמות",
    "וארא",       "בא",         "בשלח",
    "יתרו",       "משפטים",     "תרומה",
    "תצוה",       "כי תשא",     "ויקהל פקודי",
    "ויקהל",      "פקודי",      "ויקרא",
    "צו",         "שמיני",      "תזריע מצורע",
    "תזריע",      "מצורע",      "אחרי מות קדושים",
    "אחרי מות",   "קדושים",     "אמור",
    "בהר בחוקתי", "בהר",        "בחוקתי",
    "במדבר",      "נשא",        "בהעלותך",
    "שלח",        "קרח",        "חקת בלק",
    "חקת",        "בלק",        "פינחס",
    "מטות מסעי",  "מטות",       "מסעי",
    "דברים",      "ואתחנן",     "עקב",
    "ראה",        "שופטים",     "כי תצא",
    "כי תבוא",    "נצבים וילך", "נצבים",
};

// The order must follow the facility's values. A list that is too short still compiles, since
// std::array fills the rest with empty names.
constexpr std::array<std::string_view, platform::special_portion::count> special_portion_names = {
    "שקלים",
    "זכור",
    "פרה",
    "החודש",
};

// Each day of a festival has its own value, hence the repeated names; removing a repeat would
// shift every later name.
constexpr std::array<std::string_view, platform::yom_tov::count> yom_tov_names = {
    "ראש השנה",     "ראש השנה",     "יום כיפור",    "סוכות",        "סוכות",      "חוה\"מ סוכות",
    "חוה\"מ סוכות", "חוה\"מ סוכות", "חוה\"מ סוכות", "חוה\"מ סוכות", "שמיני עצרת", "שמחת תורה",
    "פסח",          "פסח",          "חוה\"מ פסח",   "חוה\"מ פסח",   "חוה\"מ פסח", "חוה\"מ פסח",
    "שביעי של פסח", "אחרון של פסח", "שבועות",       "שבועות",
};

// The announced special weekdays; the others are never announced.
std::string_view special_weekday_name(std::uint8_t value) {
    namespace sw = platform::special_weekday;
    // The eight days of Chanukah have consecutive values and share one name.
    if (value >= sw::chanukah_1 && value < sw::chanukah_1 + 8) return "חנוכה";
    switch (value) {
        case sw::fast_of_gedaliah: return "צום גדליה";
        case sw::tenth_of_teves: return "עשרה בטבת";
        case sw::fast_of_esther: return "תענית אסתר";
        case sw::purim: return "פורים";
        case sw::shushan_purim: return "שושן פורים";
        case sw::seventeenth_of_tammuz: return "י\"ז בתמוז";
        case sw::tisha_bav: return "תשעה באב";
        // The empty name is a signal: the event search passes over such entries.
        default: return {};
    }
}

Location location_of(bool israel) {
    return israel ? Location::israel : Location::diaspora;
}

std::optional<date::sys_days> civil_day(const HebrewDate& d) {
    auto civil = platform::to_civil(d);
    if (!civil) return std::nullopt;
    return date::sys_days{*civil};
}

std::optional<HebrewDate> hebrew_day(date::sys_days day) {
    return platform::to_hebrew(date::year_month_day{day});
}

struct NextMonth {
    std::uint16_t year = 0;
    HebrewMonth month = HebrewMonth::tishrei;
};

// The month after today's: Tishrei of the next year after Elul.
NextMonth next_month(const HebrewDate& today) {
    // The list is fetched for today's year because a leap year has a month more. The loop stops
    // before the last month, which has no successor in the list and so falls through to the next
    // year.
    auto months = platform::months_of_year(today.year);
    for (std::size_t i = 0; i + 1 < months.size(); ++i) {
        if (months[i] == today.month) return {today.year, months[i + 1]};
    }
    return {static_cast<std::uint16_t>(today.year + 1), HebrewMonth::tishrei};
}

// The civil days of the coming Rosh Chodesh: the 30th of this month when it has one, then the 1st
// of the next month.
struct RoshChodesh {
    NextMonth month;
    std::vector<date::sys_days> days;
};

std::optional<RoshChodesh> coming_rosh_chodesh(const HebrewDate& today) {
    // Always looks at the month after today's, so on the 1st of a month the result is already the
    // next Rosh Chodesh.
    RoshChodesh rc{next_month(today), {}};
    if (rc.month.year < min_calendar_year || today.year < min_calendar_year) return std::nullopt;
    // A month of 29 days has no 30th, which leaves a single day. The 30th is added before the 1st
    // because the caller takes the front as the earliest day.
    if (auto thirtieth = platform::make_hebrew_date(today.year, today.month, 30)) {
        if (auto day = civil_day(*thirtieth)) rc.days.push_back(*day);
    }
    if (auto first = platform::make_hebrew_date(rc.month.year, rc.month.month, 1)) {
        if (auto day = civil_day(*first)) rc.days.push_back(*day);
    }
    if (rc.days.empty()) return std::nullopt;
    return rc;
}

// "ביום X" or "ביום X וביום Y" for the Rosh Chodesh days, a repeated name written once.
std::string rosh_chodesh_weekdays(const std::vector<date::sys_days>& days) {
    std::string out = "ביום ";
    std::string_view previous;
    for (auto day : days) {
        auto name = weekday_name_he(date::weekday{day});
        if (name == previous) continue;
        if (!previous.empty()) out.append(" וביום ");
        out.append(name);
        previous = name;
    }
    return out;
}

std::string announcement_month(const NextMonth& m) {
    return std::string(month_announcement_name(m.month, m.year));
}

std::string weekly_portion(date::sys_days today, bool israel) {
    // The lookup uses the coming Saturday's Hebrew date, so the line holds from Sunday through
    // Saturday. The year is also that Saturday's, which matters in the week when the Hebrew year
    // changes.
    auto rd = hebrew_day(reading_day(today));
    if (!rd || rd->year < min_calendar_year) return {};
    const auto location = location_of(israel);
    std::string_view portion, special;
    for (const auto& entry : platform::special_days(rd->year, location, SpecialDayKind::shabbos_portion)) {
        // The size test guards the table index. A Saturday without a weekly portion matches
        // nothing and leaves the name empty.
        if (entry.date == *rd && entry.value < portion_names.size()) {
            portion = portion_names[entry.value];
            break;
        }
    }
    for (const auto& entry : platform::special_days(rd->year, location, SpecialDayKind::special_portion)) {
        if (entry.date == *rd && entry.value < special_portion_names.size()) {
            special = special_portion_names[entry.value];
            break;
        }
    }
    std::string out(portion);
    // The space goes in only between two names; either one may stand alone.
    if (!out.empty() && !special.empty()) out.push_back(' ');
    out.append(special);
    return out;
}

std::string molad_line(const NextMonth& m, const Zone& zone) {
    auto molad = platform::molad(m.year, m.month);
    if (!molad) return {};
    // The hour, and with it the day or night wording, follows the board's zone, not the zone of
    // the calendar facility.
    const auto local = zone.split(Moment{molad->instant});
    const auto time = date::hh_mm_ss<std::chrono::seconds>(std::chrono::floor<std::chrono::seconds>(local.time_of_day));
    const auto hour = time.hours().count();
    // Day runs from 06:00 to 17:59. A molad on Tuesday at 20:15 is the night of Wednesday, while
    // one on Tuesday at 03:00 is the night of Tuesday, because that night began on Monday evening.
    const bool daytime = hour >= 6 && hour < 18;
    // The Hebrew night belongs to the next day: from 18:00 it is named after tomorrow.
    const auto named_day = hour >= 18 ? local.weekday + date::days{1} : local.weekday;
    return fmt::format("מולד חודש {} {} {} {:02}:{:02} {}-חל׳", announcement_month(m), daytime ? "יום" : "ליל",
                       weekday_name_he(named_day), hour, time.minutes().count(), molad->chalakim);
}

// A Yom Tov or special weekday to announce, with its civil day.
struct Event {
    date::sys_days day;
    platform::SpecialDay entry;
};

// The first announceable entry dated after `today` in one Hebrew year, in day order, Yom Tov first.
std::optional<Event> first_event_in_year(std::uint16_t year, Location location, date::sys_days today) {
    std::optional<Event> best;
    auto consider = [&](SpecialDayKind kind) {
        for (const auto& entry : platform::special_days(year, location, kind)) {
            // Skipped entries continue the scan instead of ending it, so an unannounced day cannot
            // hide a later announced one.
            if (kind == SpecialDayKind::special_weekday && special_weekday_name(entry.value).empty()) continue;
            if (kind == SpecialDayKind::yom_tov && entry.value >= yom_tov_names.size()) continue;
            auto day = civil_day(entry.date);
            // Strictly after today: a festival that falls today is not a coming event.
            if (!day || *day <= today) continue;
            // Lists are in date order: the first one after today is this kind's candidate.
            if (!best || *day < best->day) best = Event{*day, entry};
            return;
        }
    };
    // The order settles ties: a later kind replaces the best entry only when it is strictly
    // earlier, so a Yom Tov keeps its place against a special weekday on the same date.
    consider(SpecialDayKind::yom_tov);
    consider(SpecialDayKind::special_weekday);
    return best;
}

// Longer than the longest Hebrew year, 385 days, so each yearly festival comes up at least once
// within it.
constexpr int event_horizon_days = 400;

std::string coming_event(date::sys_days today, bool israel) {
    const auto last = today + date::days{event_horizon_days};
    // The search starts from tomorrow's year, since today cannot qualify: on the last day of Elul
    // it begins directly in the new year.
    auto first_day = hebrew_day(today + date::days{1});
    auto last_day = hebrew_day(last);
    if (!first_day) return {};
    // Past the end of the calendar's range the last supported year bounds the loop.
    const std::uint16_t last_year = last_day ? last_day->year : platform::max_hebrew_year;
    // The counter is wider than the 16-bit bound, so stepping past the bound cannot wrap to 0 and
    // loop forever.
    for (unsigned year = first_day->year; year <= last_year; ++year) {
        if (year < min_calendar_year) continue;
        auto event = first_event_in_year(static_cast<std::uint16_t>(year), location_of(israel), today);
        // Late in the year nothing announceable is left, as after Tisha B'Av, and the next year's
        // list supplies Rosh Hashanah.
        if (!event) continue;
        if (event->day > last) return {};
        const auto& entry = event->entry;
        std::string_view name;
        if (entry.kind == SpecialDayKind::yom_tov) {
            const bool rosh_hashana =
                entry.value == platform::yom_tov::rosh_hashana_1 || entry.value == platform::yom_tov::rosh_hashana_2;
            // Rosh Hashanah is announced from 7 days ahead; at 8 or more the line stays empty and
            // does not skip on to a later festival. The second day is tested too because it is the
            // next event when today is the first.
            if (rosh_hashana && event->day - today >= date::days{8}) return {};
            name = yom_tov_names[entry.value];
        } else {
            name = special_weekday_name(entry.value);
        }
        return fmt::format("{} - {} {}", name, hebrew_number(entry.date.day),
                           month_announcement_name(entry.date.month, entry.date.year));
    }
    return {};
}

}  // namespace

date::sys_days reading_day(date::sys_days day) {
    // Weekday subtraction wraps within 0 to 6 days: Sunday adds 6, Wednesday 3, Saturday 0.
    return day + (date::Saturday - date::weekday{day});
}

CalendarLines calendar_lines(date::year_month_day local_date, const Zone& zone, bool israel) {
    CalendarLines lines;
    // The civil date is converted as a whole day, so the lines change at local midnight and not at
    // sunset.
    const date::sys_days today{local_date};
    auto hd = hebrew_day(today);
    if (!hd) return lines;

    lines.parsha_he = weekly_portion(today, israel);
    if (hd->month == HebrewMonth::shvat && hd->day == 15) lines.holidays_he = "ראש השנה לאילנות";

    // The month after Elul begins with Rosh Hashanah, so in Elul the Rosh Chodesh and molad lines
    // are still filled, but the event line and the blessing of the month are held back.
    const bool elul = hd->month == HebrewMonth::elul;
    auto rc = coming_rosh_chodesh(*hd);
    // The -1 stands for no Rosh Chodesh and fails both range tests below. Otherwise this counts
    // the days to the first of its one or two days, which is 0 on a 30th.
    const auto ahead = rc ? rc->days.front() - today : date::days{-1};
    const bool within_week = ahead >= date::days{0} && ahead <= date::days{7};
    if (rc && within_week) {
        auto weekdays = rosh_chodesh_weekdays(rc->days);
        lines.rosh_chodesh_days_he = "ר\"ח " + weekdays;
        lines.molad_he = molad_line(rc->month, zone);
        if (!elul) lines.upcoming_event_he = fmt::format("ר\"ח {} {}", announcement_month(rc->month), weekdays);
    }
    // Starting at 1 and ending at 7 picks exactly one Saturday before each Rosh Chodesh: when it
    // falls on a Saturday, the one a week earlier qualifies and the day itself does not.
    if (rc && !elul && date::weekday{today} == date::Saturday && ahead >= date::days{1} && ahead <= date::days{7}) {
        lines.shabbos_mevarchim_he = "מברכין החודש " + announcement_month(rc->month);
    }
    // Must come after the Rosh Chodesh step, which has the first claim on this line; a festival
    // fills it only when that step left it empty.
    if (lines.upcoming_event_he.empty()) lines.upcoming_event_he = coming_event(today, israel);
    return lines;
}

}  // namespace korvane::data
