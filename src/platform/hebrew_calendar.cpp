#include "platform/hebrew_calendar.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include <date/tz.h>

#include "platform/zone_rules.h"

namespace korvane::platform {

namespace {

using std::int64_t;

// Time in the Hebrew calendar is counted in chalakim (parts): 1080 to the hour, so 18 to the
// minute and 3 1/3 seconds each.
constexpr int64_t parts_per_minute = 18;
constexpr int64_t parts_per_hour = 1080;
constexpr int64_t parts_per_day = 24 * parts_per_hour;  // 25920
// The mean lunar month of 29 days 12 hours 793 parts.
constexpr int64_t parts_per_month = 29 * parts_per_day + 12 * parts_per_hour + 793;  // 765433
static_assert(parts_per_month == 765433);

// Day numbers count civil days from day 0, the civil Monday 7 October 3761 BCE (Julian), which
// is 1 Tishrei of year 1. Its Hebrew day began at 18:00 on the Sunday before.
// Day 0 is date::sys_days -2092590 (Rata Die -1373427 less the 719163 days to 1970-01-01).
constexpr int64_t epoch_sys_days = -2092590;

// The first molad, BaHaRaD: 5 hours 204 parts into the Hebrew day of day 0.
constexpr int64_t first_molad_parts = 5 * parts_per_hour + 204;

// Hebrew years 1 to 13762 are the computed range: day numbers stay below 5.1 million and molad
// parts below 170,200 months * 765433 = 1.31e11, far inside 64 bits.

enum Weekday : int { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

// Day 0 is a Monday.
int weekday_of(int64_t day) {
    return static_cast<int>(((day + 1) % 7 + 7) % 7);
}

bool leap(int64_t year) {
    return (7 * year + 1) % 19 < 7;
}

// Months from the first Tishrei to Tishrei of the year: 235 months in every 19 years, with
// the leap months at cycle years 3, 6, 8, 11, 14, 17 and 19. For year <= 13762 the numerator
// stays below 3.24e6 and the result below 170,220.
int64_t months_before(int64_t year) {
    return (235 * year - 234) / 19;
}

// Parts from the start of the Hebrew day of day 0 (18:00 before it) to the molad that begins
// month number `months` (0 is Tishrei of year 1). Below 1.31e11.
int64_t molad_parts(int64_t months) {
    return first_molad_parts + months * parts_per_month;
}

// Day number of 1 Tishrei: the day of the molad of Tishrei, moved by the four postponements.
int64_t rosh_hashana(int64_t year) {
    const int64_t parts = molad_parts(months_before(year));
    int64_t day = parts / parts_per_day;
    const int64_t into_day = parts % parts_per_day;  // parts since 18:00 of the evening before
    const int weekday = weekday_of(day);
    if (into_day >= 18 * parts_per_hour) {
        ++day;  // molad zaken: at or after noon
    } else if (weekday == tuesday && into_day >= 9 * parts_per_hour + 204 && !leap(year)) {
        ++day;  // GaTaRaD: a common year would otherwise run to 356 days; Wednesday then moves on
    } else if (weekday == monday && into_day >= 15 * parts_per_hour + 589 && leap(year - 1)) {
        ++day;  // BeTUTeKaPoT: the leap year before would otherwise have only 382 days
    }
    const int moved = weekday_of(day);
    if (moved == sunday || moved == wednesday || moved == friday) ++day;  // lo ADU rosh
    return day;
}

int64_t year_length(int64_t year) {
    return rosh_hashana(year + 1) - rosh_hashana(year);
}

constexpr std::array<HebrewMonth, 12> common_months{HebrewMonth::tishrei, HebrewMonth::cheshvan, HebrewMonth::kislev,
                                                    HebrewMonth::teves,   HebrewMonth::shvat,    HebrewMonth::adar,
                                                    HebrewMonth::nissan,  HebrewMonth::iyar,     HebrewMonth::sivan,
                                                    HebrewMonth::tammuz,  HebrewMonth::av,       HebrewMonth::elul};
constexpr std::array<HebrewMonth, 13> leap_months{
    HebrewMonth::tishrei, HebrewMonth::cheshvan, HebrewMonth::kislev, HebrewMonth::teves, HebrewMonth::shvat,
    HebrewMonth::adar_i,  HebrewMonth::adar_ii,  HebrewMonth::nissan, HebrewMonth::iyar,  HebrewMonth::sivan,
    HebrewMonth::tammuz,  HebrewMonth::av,       HebrewMonth::elul};

bool year_in_range(int64_t year) {
    return year >= min_hebrew_year && year <= max_hebrew_year;
}

// Month lengths from the year's length: Cheshvan gains a day in a complete year (355, 385),
// Kislev loses one in a deficient year (353, 383).
unsigned month_length(int64_t year, int64_t length, HebrewMonth month) {
    switch (month) {
        case HebrewMonth::cheshvan: return length % 10 == 5 ? 30 : 29;
        case HebrewMonth::kislev: return length % 10 == 3 ? 29 : 30;
        case HebrewMonth::adar: return leap(year) ? 0 : 29;
        case HebrewMonth::adar_i: return leap(year) ? 30 : 0;
        case HebrewMonth::adar_ii: return leap(year) ? 29 : 0;
        case HebrewMonth::teves:
        case HebrewMonth::iyar:
        case HebrewMonth::tammuz:
        case HebrewMonth::elul: return 29;
        default: return 30;
    }
}

// The year's shape, enough to place any date in it.
struct YearShape {
    int64_t year = 0;
    int64_t first_day = 0;  // day number of 1 Tishrei
    int64_t length = 0;
    std::span<const HebrewMonth> months;
    std::array<unsigned, 13> lengths{};

    explicit YearShape(int64_t y) : year(y), first_day(rosh_hashana(y)), length(rosh_hashana(y + 1) - first_day) {
        if (leap(y)) {
            months = leap_months;
        } else {
            months = common_months;
        }
        for (std::size_t i = 0; i < months.size(); ++i) lengths[i] = month_length(y, length, months[i]);
    }

    // Day number of a date; the day may run past the month's end (30 of a 29-day month is the
    // next month's first day). Nothing when the year has no such month.
    std::optional<int64_t> day_number(HebrewMonth month, int64_t day) const {
        int64_t offset = 0;
        for (std::size_t i = 0; i < months.size(); ++i) {
            if (months[i] == month) return first_day + offset + day - 1;
            offset += lengths[i];
        }
        return std::nullopt;
    }
    int64_t at(HebrewMonth month, int64_t day) const { return *day_number(month, day); }

    HebrewDate date_of(int64_t day_number_in_year) const {
        int64_t rest = day_number_in_year - first_day;
        for (std::size_t i = 0; i < months.size(); ++i) {
            if (rest < lengths[i])
                return {static_cast<std::uint16_t>(year), months[i], static_cast<std::uint8_t>(rest + 1)};
            rest -= lengths[i];
        }
        return {static_cast<std::uint16_t>(year), HebrewMonth::elul, 29};  // not reached for days of the year
    }
};

int64_t day_number_of(date::year_month_day civil) {
    return date::sys_days{civil}.time_since_epoch().count() - epoch_sys_days;
}

date::year_month_day civil_of(int64_t day) {
    return date::year_month_day{date::sys_days{date::days{day + epoch_sys_days}}};
}

bool civil_in_range(date::year_month_day civil) {
    return civil.ok() && civil.year() >= date::year{1} && civil.year() <= date::year{9999};
}

// The Hebrew year in which a day number falls. The estimate uses the mean year of
// 35975351 / 98496 days (235 months of 765433 parts in 19 years) and is off by at most one.
int64_t year_of_day(int64_t day) {
    int64_t year = day * 98496 / 35975351 + 1;
    while (rosh_hashana(year + 1) <= day) ++year;
    while (rosh_hashana(year) > day) --year;
    return year;
}

std::optional<int64_t> month_index(const YearShape& shape, HebrewMonth month) {
    for (std::size_t i = 0; i < shape.months.size(); ++i)
        if (shape.months[i] == month) return static_cast<int64_t>(i);
    return std::nullopt;
}

// ---- The year's special days ----

struct YearLists {
    std::uint16_t year = 0;
    Location location = Location::diaspora;
    bool filled = false;
    std::vector<SpecialDay> days;  // every kind, sorted by kind, date, value
};

// Collects a year's entries with their day numbers, then sorts them by kind, day and value.
class ListBuilder {
public:
    explicit ListBuilder(const YearShape& shape) : shape_(shape) {}

    void add_day(int64_t day, SpecialDayKind kind, std::uint8_t value) {
        entries_.push_back({day, {shape_.date_of(day), kind, value}});
    }
    void add(HebrewMonth month, int64_t day, SpecialDayKind kind, std::uint8_t value) {
        add_day(shape_.at(month, day), kind, value);
    }

    void finish(std::vector<SpecialDay>& out) {
        std::sort(entries_.begin(), entries_.end(), [](const Keyed& a, const Keyed& b) {
            if (a.entry.kind != b.entry.kind) return a.entry.kind < b.entry.kind;
            if (a.day != b.day) return a.day < b.day;
            return a.entry.value < b.entry.value;
        });
        out.clear();
        for (const Keyed& k : entries_) out.push_back(k.entry);
    }

private:
    struct Keyed {
        int64_t day;
        SpecialDay entry;
    };
    const YearShape& shape_;
    std::vector<Keyed> entries_;
};

void add_yom_tov(bool israel, ListBuilder& b) {
    using HM = HebrewMonth;
    constexpr auto k = SpecialDayKind::yom_tov;
    b.add(HM::tishrei, 1, k, yom_tov::rosh_hashana_1);
    b.add(HM::tishrei, 2, k, yom_tov::rosh_hashana_2);
    b.add(HM::tishrei, 10, k, yom_tov::yom_kippur);
    b.add(HM::tishrei, 15, k, yom_tov::sukkos_1);
    if (!israel) b.add(HM::tishrei, 16, k, yom_tov::sukkos_2);
    // Chol HaMoed runs to 21 Tishrei (Hoshana Rabbah) and 20 Nissan; Israel's extra day keeps
    // the last value.
    for (int day = israel ? 16 : 17, n = 0; day <= 21; ++day, ++n)
        b.add(HM::tishrei, day, k, static_cast<std::uint8_t>(yom_tov::chol_hamoed_sukkos_1 + std::min(n, 4)));
    b.add(HM::tishrei, 22, k, yom_tov::shemini_atzeres);
    b.add(HM::tishrei, israel ? 22 : 23, k, yom_tov::simchas_torah);
    b.add(HM::nissan, 15, k, yom_tov::pesach_1);
    if (!israel) b.add(HM::nissan, 16, k, yom_tov::pesach_2);
    for (int day = israel ? 16 : 17, n = 0; day <= 20; ++day, ++n)
        b.add(HM::nissan, day, k, static_cast<std::uint8_t>(yom_tov::chol_hamoed_pesach_1 + std::min(n, 3)));
    b.add(HM::nissan, 21, k, yom_tov::pesach_7);
    if (!israel) b.add(HM::nissan, 22, k, yom_tov::pesach_8);
    b.add(HM::sivan, 6, k, yom_tov::shavuos_1);
    if (!israel) b.add(HM::sivan, 7, k, yom_tov::shavuos_2);
}

// The values that stand for the unnamed days. Each Rosh Chodesh day has its own; the runs of
// other days without Tachanun share one value per run.
namespace unnamed {
enum : std::uint8_t {
    rc_cheshvan_1 = 1,
    rc_cheshvan_2 = 2,
    rc_kislev_1 = 12,
    rc_kislev_2 = 13,
    rc_shvat = 14,
    rc_adar_1 = 15,
    rc_adar_2 = 16,
    rc_nissan = 17,
    rc_iyar_1 = 18,
    rc_iyar_2 = 19,
    rc_sivan = 20,
    rc_tammuz_1 = 21,
    rc_tammuz_2 = 22,
    rc_av = 23,
    rc_elul_1 = 24,
    rc_elul_2 = 25,
    tishrei_days = 26,  // 11 to 14 Tishrei and the days after Simchas Torah
    tu_bishvat = 27,
    purim_katan = 28,        // 14 and 15 Adar I
    iyar_days = 29,          // 14 Iyar and 18 Iyar
    sivan_and_av_days = 33,  // 2 to 12 Sivan outside Shavuos, and 15 Av
    rc_adar_i_1 = 34,        // 1 Adar I (30 Shvat is rc_adar_1)
    rc_adar_ii_1 = 35,       // 30 Adar I
    rc_adar_ii_2 = 36,       // 1 Adar II
};
}  // namespace unnamed

void add_special_weekdays(const YearShape& y, bool israel, ListBuilder& b) {
    using HM = HebrewMonth;
    constexpr auto k = SpecialDayKind::special_weekday;
    const bool is_leap = leap(y.year);
    const HM adar = is_leap ? HM::adar_ii : HM::adar;
    // A fast that falls on Shabbos moves to Sunday; the Fast of Esther moves back to Thursday.
    auto fast = [&](HM month, int day, std::uint8_t value, int shift) {
        int64_t at = y.at(month, day);
        if (weekday_of(at) == saturday) at += shift;
        b.add_day(at, k, value);
    };
    // 30 of a month, when the month has it, and the 1st of the next: the days of Rosh Chodesh.
    auto rosh_chodesh = [&](HM before, HM month, std::uint8_t first, std::uint8_t second) {
        if (days_in_month(static_cast<std::uint16_t>(y.year), before) == 30) b.add(before, 30, k, first);
        b.add(month, 1, k, second);
    };

    fast(HM::tishrei, 3, special_weekday::fast_of_gedaliah, 1);
    for (int day = 11; day <= 14; ++day) b.add(HM::tishrei, day, k, unnamed::tishrei_days);
    for (int day = israel ? 23 : 24; day <= 29; ++day) b.add(HM::tishrei, day, k, unnamed::tishrei_days);
    rosh_chodesh(HM::tishrei, HM::cheshvan, unnamed::rc_cheshvan_1, unnamed::rc_cheshvan_2);
    rosh_chodesh(HM::cheshvan, HM::kislev, unnamed::rc_kislev_1, unnamed::rc_kislev_2);
    // Rosh Chodesh Teves falls within Chanukah, whose entries stand for it.
    const int64_t chanukah = y.at(HM::kislev, 25);
    for (int n = 0; n < 8; ++n) b.add_day(chanukah + n, k, static_cast<std::uint8_t>(special_weekday::chanukah_1 + n));
    b.add(HM::teves, 10, k, special_weekday::tenth_of_teves);
    b.add(HM::shvat, 1, k, unnamed::rc_shvat);
    b.add(HM::shvat, 15, k, unnamed::tu_bishvat);
    b.add(HM::shvat, 30, k, unnamed::rc_adar_1);
    if (is_leap) {
        b.add(HM::adar_i, 1, k, unnamed::rc_adar_i_1);
        b.add(HM::adar_i, 14, k, unnamed::purim_katan);
        b.add(HM::adar_i, 15, k, unnamed::purim_katan);
        b.add(HM::adar_i, 30, k, unnamed::rc_adar_ii_1);
        b.add(HM::adar_ii, 1, k, unnamed::rc_adar_ii_2);
    } else {
        b.add(HM::adar, 1, k, unnamed::rc_adar_2);
    }
    fast(adar, 13, special_weekday::fast_of_esther, -2);
    b.add(adar, 14, k, special_weekday::purim);
    b.add(adar, 15, k, special_weekday::shushan_purim);
    b.add(HM::nissan, 1, k, unnamed::rc_nissan);
    rosh_chodesh(HM::nissan, HM::iyar, unnamed::rc_iyar_1, unnamed::rc_iyar_2);
    b.add(HM::iyar, 14, k, unnamed::iyar_days);
    b.add(HM::iyar, 18, k, unnamed::iyar_days);
    b.add(HM::sivan, 1, k, unnamed::rc_sivan);
    for (int day = 2; day <= 12; ++day)
        if (day != 6 && (israel || day != 7)) b.add(HM::sivan, day, k, unnamed::sivan_and_av_days);
    rosh_chodesh(HM::sivan, HM::tammuz, unnamed::rc_tammuz_1, unnamed::rc_tammuz_2);
    fast(HM::tammuz, 17, special_weekday::seventeenth_of_tammuz, 1);
    b.add(HM::av, 1, k, unnamed::rc_av);
    fast(HM::av, 9, special_weekday::tisha_bav, 1);
    b.add(HM::av, 15, k, unnamed::sivan_and_av_days);
    rosh_chodesh(HM::av, HM::elul, unnamed::rc_elul_1, unnamed::rc_elul_2);
}

// True when the year has a Shabbos between Yom Kippur and Sukkos (11 to 14 Tishrei): then
// Vayeilech and Haazinu are read on two Shabbosos after Rosh Hashana, otherwise Vayeilech is
// joined to Nitzavim at the end of the year before. It happens when 1 Tishrei is a Monday or
// a Tuesday.
bool shabbos_before_sukkos(int64_t year) {
    const int weekday = weekday_of(rosh_hashana(year));
    return weekday == monday || weekday == tuesday;
}

// A stretch of Shabbosos that ends on a fixed portion, with the pairs that may be joined to fit
// it, in the order in which they are joined.
struct Pair {
    std::uint8_t first;
    std::uint8_t joined;
};

bool is_joined_portion(unsigned value) {
    constexpr std::array<std::uint8_t, 7> joined{
        portion::vayakhel_pekudei, portion::tazria_metzora, portion::acharei_kedoshim,  portion::behar_bechukosai,
        portion::chukas_balak,     portion::matos_masei,    portion::nitzavim_vayeilech};
    return std::find(joined.begin(), joined.end(), value) != joined.end();
}

// Gives the Shabbosos of a stretch the single portions from `first` to `last` in order, joining
// the first few pairs of `joinable` when the stretch has fewer Shabbosos than portions. The
// stretches of every year from 1 to 13761 fit exactly (a test walks them all).
void fill_stretch(const std::vector<int64_t>& shabbosos, std::uint8_t first, std::uint8_t last,
                  std::initializer_list<Pair> joinable, ListBuilder& out) {
    std::vector<std::uint8_t> singles;
    for (unsigned v = first; v <= last; ++v)
        if (!is_joined_portion(v)) singles.push_back(static_cast<std::uint8_t>(v));
    const std::size_t to_join =
        std::min(joinable.size(), singles.size() > shabbosos.size() ? singles.size() - shabbosos.size() : 0);
    auto joined_with_next = [&](std::uint8_t value) -> std::optional<std::uint8_t> {
        for (std::size_t p = 0; p < to_join; ++p)
            if (joinable.begin()[p].first == value) return joinable.begin()[p].joined;
        return std::nullopt;
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i < singles.size() && next < shabbosos.size(); ++i, ++next) {
        std::uint8_t value = singles[i];
        if (const auto joined = joined_with_next(value)) {
            value = *joined;
            ++i;
        }
        out.add_day(shabbosos[next], SpecialDayKind::shabbos_portion, value);
    }
}

void add_shabbos_portions(const YearShape& y, bool israel, ListBuilder& out) {
    using HM = HebrewMonth;
    const bool is_leap = leap(y.year);
    const int64_t simchas_torah = y.at(HM::tishrei, israel ? 22 : 23);
    const int64_t pesach = y.at(HM::nissan, 15);
    const int64_t pesach_end = y.at(HM::nissan, israel ? 21 : 22);
    const int64_t shavuos = y.at(HM::sivan, 6);
    const int64_t shavuos_end = y.at(HM::sivan, israel ? 6 : 7);
    const int64_t tisha_bav = y.at(HM::av, 9);
    const int64_t year_end = y.first_day + y.length;

    // The Shabbosos of the year that are not a festival or Chol HaMoed, by stretch.
    std::vector<int64_t> after_rosh_hashana, winter, spring, summer, end_of_year;
    const int64_t first_shabbos = y.first_day + (saturday - weekday_of(y.first_day) + 7) % 7;
    for (int64_t s = first_shabbos; s < year_end; s += 7) {
        const int64_t tishrei_day = s - y.first_day + 1;
        if (tishrei_day <= 2 || tishrei_day == 10 || (tishrei_day >= 15 && s <= simchas_torah)) continue;
        if ((s >= pesach && s <= pesach_end) || (s >= shavuos && s <= shavuos_end)) continue;
        if (tishrei_day < 15) {
            after_rosh_hashana.push_back(s);
        } else if (s < pesach) {
            winter.push_back(s);
        } else if (s < shavuos) {
            spring.push_back(s);
        } else if (s <= tisha_bav) {
            summer.push_back(s);
        } else {
            end_of_year.push_back(s);
        }
    }

    // Between Rosh Hashana and Sukkos: Vayeilech on the first of two Shabbosos, Haazinu on the last.
    if (after_rosh_hashana.size() == 2)
        out.add_day(after_rosh_hashana[0], SpecialDayKind::shabbos_portion, portion::vayeilech);
    if (!after_rosh_hashana.empty())
        out.add_day(after_rosh_hashana.back(), SpecialDayKind::shabbos_portion, portion::haazinu);

    // Devarim is read on the Shabbos before Tisha B'Av (or on it, when the fast is postponed),
    // and a common year reads Tzav on the Shabbos before Pesach. Between them the pairs are
    // joined in a fixed order, as many as the Shabbosos fall short. Bamidbar thus usually
    // falls before Shavuos; when the diaspora's eighth day of Pesach takes a Shabbos, Israel
    // runs a portion ahead and joins one pair less: Behar-Bechukosai stays apart in a common
    // year, Matos-Masei in a leap year.
    if (is_leap) {
        winter.insert(winter.end(), spring.begin(), spring.end());
        winter.insert(winter.end(), summer.begin(), summer.end());
        fill_stretch(winter, portion::bereishis, portion::devarim,
                     {{portion::matos, portion::matos_masei},
                      {portion::chukas, portion::chukas_balak},
                      {portion::behar, portion::behar_bechukosai},
                      {portion::acharei, portion::acharei_kedoshim},
                      {portion::tazria, portion::tazria_metzora},
                      {portion::vayakhel, portion::vayakhel_pekudei}},
                     out);
    } else {
        fill_stretch(winter, portion::bereishis, portion::tzav, {{portion::vayakhel, portion::vayakhel_pekudei}}, out);
        spring.insert(spring.end(), summer.begin(), summer.end());
        fill_stretch(spring, portion::shemini, portion::devarim,
                     {{portion::tazria, portion::tazria_metzora},
                      {portion::acharei, portion::acharei_kedoshim},
                      {portion::matos, portion::matos_masei},
                      {portion::behar, portion::behar_bechukosai},
                      {portion::chukas, portion::chukas_balak}},
                     out);
    }
    // Vaeschanan after Tisha B'Av and Nitzavim before Rosh Hashana: seven Shabbosos, always.
    fill_stretch(end_of_year, portion::vaeschanan, portion::ki_savo, {}, out);
    if (end_of_year.size() == 7) {
        out.add_day(end_of_year.back(), SpecialDayKind::shabbos_portion,
                    shabbos_before_sukkos(y.year + 1) ? portion::nitzavim : portion::nitzavim_vayeilech);
    }
}

void add_special_portions(const YearShape& y, ListBuilder& out) {
    using HM = HebrewMonth;
    const HM adar = leap(y.year) ? HM::adar_ii : HM::adar;
    // The Shabbos on or before a day.
    auto shabbos_by = [](int64_t day) { return day - (weekday_of(day) - saturday + 7) % 7; };
    const int64_t hachodesh = shabbos_by(y.at(HM::nissan, 1));
    auto add = [&](int64_t day, std::uint8_t value) { out.add_day(day, SpecialDayKind::special_portion, value); };
    add(shabbos_by(y.at(adar, 1)), special_portion::shekalim);
    add(shabbos_by(y.at(adar, 13)), special_portion::zachor);
    add(hachodesh - 7, special_portion::parah);
    add(hachodesh, special_portion::hachodesh);
}

void fill_lists(std::uint16_t year, Location location, std::vector<SpecialDay>& out) {
    const YearShape shape(year);
    const bool israel = location == Location::israel;
    ListBuilder builder(shape);
    add_yom_tov(israel, builder);
    add_special_weekdays(shape, israel, builder);
    add_shabbos_portions(shape, israel, builder);
    add_special_portions(shape, builder);
    builder.finish(out);
}

// Per-thread memo of the last years asked for; replaced round-robin.
const std::vector<SpecialDay>& lists_of(std::uint16_t year, Location location) {
    constexpr std::size_t slots = 4;
    thread_local std::array<YearLists, slots> memo;
    thread_local std::size_t next_slot = 0;
    for (YearLists& entry : memo)
        if (entry.filled && entry.year == year && entry.location == location) return entry.days;
    YearLists& entry = memo[next_slot];
    next_slot = (next_slot + 1) % slots;
    fill_lists(year, location, entry.days);
    entry.year = year;
    entry.location = location;
    entry.filled = true;
    return entry.days;
}

}  // namespace

bool is_leap_year(std::uint16_t year) {
    return leap(year);
}

unsigned months_in_year(std::uint16_t year) {
    return leap(year) ? 13 : 12;
}

unsigned days_in_year(std::uint16_t year) {
    return static_cast<unsigned>(year_length(year));
}

std::span<const HebrewMonth> months_of_year(std::uint16_t year) {
    if (leap(year)) return leap_months;
    return common_months;
}

unsigned days_in_month(std::uint16_t year, HebrewMonth month) {
    switch (month) {
        case HebrewMonth::cheshvan:
        case HebrewMonth::kislev: return month_length(year, year_length(year), month);
        default: return month_length(year, 0, month);
    }
}

std::optional<HebrewDate> make_hebrew_date(std::uint16_t year, HebrewMonth month, unsigned day) {
    if (!year_in_range(year) || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    return HebrewDate{year, month, static_cast<std::uint8_t>(day)};
}

std::optional<HebrewDate> to_hebrew(date::year_month_day civil) {
    if (!civil_in_range(civil)) return std::nullopt;
    const int64_t day = day_number_of(civil);
    return YearShape(year_of_day(day)).date_of(day);
}

std::optional<date::year_month_day> to_civil(const HebrewDate& hebrew) {
    if (!make_hebrew_date(hebrew.year, hebrew.month, hebrew.day)) return std::nullopt;
    const date::year_month_day civil = civil_of(YearShape(hebrew.year).at(hebrew.month, hebrew.day));
    if (!civil_in_range(civil)) return std::nullopt;
    return civil;
}

std::optional<MoladTime> traditional_molad(std::uint16_t year, HebrewMonth month) {
    if (!year_in_range(year)) return std::nullopt;
    const YearShape shape(year);
    const auto index = month_index(shape, month);
    if (!index) return std::nullopt;
    // Parts since 18:00 of the civil day before day 0, the start of the first Hebrew day.
    const int64_t parts = molad_parts(months_before(year) + *index) + 18 * parts_per_hour;
    const int64_t day = parts / parts_per_day - 1;
    const int64_t minutes = parts % parts_per_day / parts_per_minute;
    MoladTime result;
    result.civil_date = civil_of(day);
    result.weekday = date::weekday{date::sys_days{result.civil_date}};
    result.hour = static_cast<std::uint8_t>(minutes / 60);
    result.minute = static_cast<std::uint8_t>(minutes % 60);
    result.chalakim = static_cast<std::uint8_t>(parts % parts_per_minute);
    return result;
}

std::optional<Molad> molad(std::uint16_t year, HebrewMonth month) {
    const auto printed = traditional_molad(year, month);
    if (!printed) return std::nullopt;
    const date::local_seconds local = date::local_days{printed->civil_date} + std::chrono::hours{printed->hour} +
                                      std::chrono::minutes{printed->minute};
    return Molad{detail::jerusalem_instant(local), printed->chalakim};
}

date::sys_seconds detail::jerusalem_instant(date::local_seconds local) {
    // The same rules as the board's own zone, so daylight saving goes on after the listed changes.
    static const ZoneRules jerusalem = [] {
        try {
            return ZoneRules(date::locate_zone("Asia/Jerusalem"));
        } catch (const std::exception&) {
            return ZoneRules();
        }
    }();
    if (jerusalem.tz() != nullptr) {
        if (const auto instant = jerusalem.unique_instant(local)) return *instant;
    }
    return date::sys_seconds{local.time_since_epoch() - std::chrono::hours{2}};  // Israel Standard Time
}

bool special_weekday::is_unnamed(std::uint8_t value) {
    return value == 1 || value == 2 || (value >= 12 && value <= 29) || (value >= 33 && value <= 36);
}

std::vector<SpecialDay> special_days(std::uint16_t year, Location location, SpecialDayKind kind) {
    if (!year_in_range(year)) return {};
    const std::vector<SpecialDay>& all = lists_of(year, location);
    const auto first = std::lower_bound(all.begin(), all.end(), kind,
                                        [](const SpecialDay& d, SpecialDayKind k) { return d.kind < k; });
    const auto last =
        std::upper_bound(first, all.end(), kind, [](SpecialDayKind k, const SpecialDay& d) { return k < d.kind; });
    return {first, last};
}

}  // namespace korvane::platform
