#include "data/status_line.h"

#include <array>

#include "core/unicode.h"
#include "data/calendar_lines.h"

namespace korvane::data {

namespace {

using platform::HebrewMonth;

constexpr std::string_view separator = " • ";
constexpr std::string_view bullet = "•";

constexpr std::string_view winter_phrase = "משיב הרוח";
constexpr std::string_view summer_phrase = "מוריד הטל";
constexpr std::string_view rain_request = "ותן טל ומטר";
constexpr std::string_view blessing_request = "ותן ברכה";
constexpr std::string_view no_tachanun = "א\"א תחנון";

// Owner pieces that mention one of these would repeat (or contradict) what the board writes.
constexpr std::array<std::string_view, 6> board_written_words = {
    winter_phrase, summer_phrase, rain_request, blessing_request, "מולד", "תחנון",
};

// Iyar to Elul, or Nissan from the 15th: the summer half of the year.
bool summer_half(const platform::HebrewDate& d) {
    switch (d.month) {
        case HebrewMonth::iyar:
        case HebrewMonth::sivan:
        case HebrewMonth::tammuz:
        case HebrewMonth::av:
        case HebrewMonth::elul: return true;
        case HebrewMonth::nissan: return d.day >= 15;
        default: return false;
    }
}

bool winter_phrase_season(const platform::HebrewDate& d) {
    if (d.month == HebrewMonth::tishrei) return d.day >= 22;
    return !summer_half(d);
}

// The diaspora starts the rain request on December 5 (December 6 before a civil leap year), and
// on the Sunday after when that day is Shabbos.
date::sys_days diaspora_rain_start(date::year y) {
    auto start = date::sys_days{y / date::December / ((y + date::years{1}).is_leap() ? 6 : 5)};
    if (date::weekday{start} == date::Saturday) start += date::days{1};
    return start;
}

bool rain_request_season(date::year_month_day local_date, const platform::HebrewDate& d, bool israel) {
    if (summer_half(d)) return false;
    if (israel) {
        if (d.month == HebrewMonth::tishrei) return false;
        if (d.month == HebrewMonth::cheshvan) return d.day >= 7;
        return true;
    }
    if (date::sys_days{local_date} >= diaspora_rain_start(local_date.year())) return true;
    // Before the start date of this civil year: winter months after January 1 still ask for rain,
    // the autumn of Tishrei and Cheshvan does not. Nissan 14 never falls after June.
    return local_date.month() <= date::June;
}

// Fasts (0, 11, 30, 37) keep Tachanun; Tisha B'Av (38) never has it, and every other special
// weekday (Chanukah, Purim, Shushan Purim, Rosh Chodesh and the other days of the group) omits it.
bool special_weekday_omits_tachanun(std::uint8_t value) {
    namespace sw = platform::special_weekday;
    return value != sw::fast_of_gedaliah && value != sw::tenth_of_teves && value != sw::fast_of_esther &&
           value != sw::seventeenth_of_tammuz && value < sw::count;
}

bool tachanun_omitted(date::year_month_day local_date, const platform::HebrewDate& d, bool israel) {
    if (d.month == HebrewMonth::nissan) return true;
    if (date::weekday{date::sys_days{local_date}} == date::Saturday) return true;
    if (d.year < min_calendar_year) return false;
    if ((d.month == HebrewMonth::elul && d.day == 29) || (d.month == HebrewMonth::tishrei && d.day == 9)) return true;
    const auto location = israel ? platform::Location::israel : platform::Location::diaspora;
    for (const auto& entry : platform::special_days(d.year, location, platform::SpecialDayKind::yom_tov)) {
        if (entry.date == d) return true;
    }
    for (const auto& entry : platform::special_days(d.year, location, platform::SpecialDayKind::special_weekday)) {
        if (entry.date == d && special_weekday_omits_tachanun(entry.value)) return true;
    }
    return false;
}

}  // namespace

std::string append_status(std::string_view base, std::string_view extra) {
    auto a = trim(base);
    auto b = trim(extra);
    std::string out;
    if (a.empty()) return std::string(b);
    out.reserve(a.size() + separator.size() + b.size());
    out.append(a);
    if (!b.empty()) out.append(separator).append(b);
    return out;
}

std::string seasonal_insertions_he(date::year_month_day local_date, const platform::HebrewDate& today, bool israel) {
    std::string out(winter_phrase_season(today) ? winter_phrase : summer_phrase);
    out.append(separator).append(rain_request_season(local_date, today, israel) ? rain_request : blessing_request);
    if (tachanun_omitted(local_date, today, israel)) out.append(separator).append(no_tachanun);
    return out;
}

std::string owner_status_he(std::string_view source) {
    std::string out;
    std::size_t start = 0;
    while (start <= source.size()) {
        auto end = source.find(bullet, start);
        if (end == std::string_view::npos) end = source.size();
        auto piece = trim(source.substr(start, end - start));
        start = end + bullet.size();
        if (piece.empty()) continue;
        bool restates = false;
        for (auto word : board_written_words) restates = restates || piece.find(word) != std::string_view::npos;
        if (restates) continue;
        if (!out.empty()) out.append(separator);
        out.append(piece);
    }
    return out;
}

std::string bottom_status_he(date::year_month_day local_date, const platform::HebrewDate& today, bool israel,
                             std::string_view owner_source, std::string_view molad_line) {
    auto line = append_status(seasonal_insertions_he(local_date, today, israel), owner_status_he(owner_source));
    return append_status(line, molad_line);
}

}  // namespace korvane::data
