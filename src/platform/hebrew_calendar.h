#pragma once

// The Hebrew calendar: conversion to and from civil dates, the structure of a year, the molad
// of a month, and a year's festivals, fasts and Torah readings in Israel and the diaspora.
//
// Civil dates are proleptic Gregorian. The facility converts every civil date from 0001-01-01
// to 9999-12-31 (Hebrew 18 Teves 3761 to 28 Cheshvan 13760). The year functions work for every Hebrew
// year from 1 to 13761; nothing in here reads a clock or a time zone except the molad, which is
// read as the civil time of Jerusalem.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <date/date.h>

namespace korvane::platform {

enum class HebrewMonth : std::uint8_t {
    tishrei,
    cheshvan,
    kislev,
    teves,
    shvat,
    adar,  // the one Adar of a 12-month year
    adar_i,
    adar_ii,
    nissan,
    iyar,
    sivan,
    tammuz,
    av,
    elul,
};

struct HebrewDate {
    std::uint16_t year = 5786;
    HebrewMonth month = HebrewMonth::tishrei;
    std::uint8_t day = 1;  // 1 to 30

    bool operator==(const HebrewDate&) const = default;
};

inline constexpr std::uint16_t min_hebrew_year = 1;
inline constexpr std::uint16_t max_hebrew_year = 13761;

// A year of 13 months: years 3, 6, 8, 11, 14, 17 and 19 of the 19-year cycle.
bool is_leap_year(std::uint16_t year);
unsigned months_in_year(std::uint16_t year);  // 12 or 13
unsigned days_in_year(std::uint16_t year);    // 353 to 355, or 383 to 385
// The months of a year in order, from Tishrei to Elul (Adar, or Adar I and Adar II).
std::span<const HebrewMonth> months_of_year(std::uint16_t year);
// 29 or 30; 0 for a month the year does not have (Adar in a leap year, Adar I in a common one).
unsigned days_in_month(std::uint16_t year, HebrewMonth month);

// The date, when that day exists (the year within range, the month in that year, the day in that month).
std::optional<HebrewDate> make_hebrew_date(std::uint16_t year, HebrewMonth month, unsigned day);

// The Hebrew date of a civil day (the Hebrew day that began on the evening before it);
// nothing outside civil years 1 to 9999.
std::optional<HebrewDate> to_hebrew(date::year_month_day civil);
// The civil day of a Hebrew date; nothing when that day does not exist or lies outside civil
// years 1 to 9999.
std::optional<date::year_month_day> to_civil(const HebrewDate& hebrew);

// The molad as calendars print it: a civil weekday and a time of day in Jerusalem (the Hebrew
// day of the molad begins at 18:00 of the civil day before), to the minute, plus chalakim.
struct MoladTime {
    date::year_month_day civil_date{};
    date::weekday weekday{};
    std::uint8_t hour = 0;      // 0 to 23
    std::uint8_t minute = 0;    // 0 to 59
    std::uint8_t chalakim = 0;  // 0 to 17 (18 chalakim make a minute)

    bool operator==(const MoladTime&) const = default;
};

// The molad as a UTC instant (the printed Jerusalem time read in zone Asia/Jerusalem, as
// standard time UTC+2 in an hour that daylight saving skips or repeats) and the chalakim beyond
// its whole minute.
struct Molad {
    date::sys_seconds instant{};
    std::uint16_t chalakim = 0;

    bool operator==(const Molad&) const = default;
};

// Nothing when the year does not have the month or lies outside 1 to 13761.
std::optional<MoladTime> traditional_molad(std::uint16_t year, HebrewMonth month);
std::optional<Molad> molad(std::uint16_t year, HebrewMonth month);

namespace detail {
// The UTC instant of a civil time in Jerusalem; standard time (UTC+2) where daylight saving
// skips or repeats it, or when the zone cannot be found.
date::sys_seconds jerusalem_instant(date::local_seconds local);
}  // namespace detail

enum class Location : std::uint8_t { diaspora, israel };

enum class SpecialDayKind : std::uint8_t { yom_tov, special_weekday, shabbos_portion, special_portion };

// Yom Tov values, in their fixed numbering. Israel keeps one day of Sukkos, Pesach and Shavuos
// and dates Shemini Atzeres and Simchas Torah both on 22 Tishrei; its extra day of Chol HaMoed
// repeats the last Chol HaMoed value.
namespace yom_tov {
enum : std::uint8_t {
    rosh_hashana_1 = 0,
    rosh_hashana_2 = 1,
    yom_kippur = 2,
    sukkos_1 = 3,
    sukkos_2 = 4,
    chol_hamoed_sukkos_1 = 5,  // the fifth is 9
    shemini_atzeres = 10,
    simchas_torah = 11,
    pesach_1 = 12,
    pesach_2 = 13,
    chol_hamoed_pesach_1 = 14,  // the fourth is 17
    pesach_7 = 18,
    pesach_8 = 19,
    shavuos_1 = 20,
    shavuos_2 = 21,
};
inline constexpr unsigned count = 22;
}  // namespace yom_tov

// Special weekday values. The named ones keep their numbers; the others (1, 2, 12 to 29 and 33
// to 36) are the days without Tachanun that have no other entry, chiefly the days of Rosh
// Chodesh, and are meant only as a group: 1 is 30 Tishrei, 2 is 1 Cheshvan, 34 is 1 Adar I,
// 35 is 30 Adar I, 36 is 1 Adar II.
namespace special_weekday {
enum : std::uint8_t {
    fast_of_gedaliah = 0,
    chanukah_1 = 3,  // the eighth day is 10
    tenth_of_teves = 11,
    fast_of_esther = 30,
    purim = 31,
    shushan_purim = 32,
    seventeenth_of_tammuz = 37,
    tisha_bav = 38,
};
inline constexpr unsigned count = 39;
// True for the values that stand for unnamed days (never announced).
bool is_unnamed(std::uint8_t value);
}  // namespace special_weekday

// Shabbos portion values 0 to 59: the weekly portions, single and combined.
namespace portion {
enum : std::uint8_t {
    vayeilech,
    haazinu,
    bereishis,
    noach,
    lech_lecha,
    vayera,
    chayei_sarah,
    toldos,
    vayetzei,
    vayishlach,
    vayeshev,
    miketz,
    vayigash,
    vayechi,
    shemos,
    vaera,
    bo,
    beshalach,
    yisro,
    mishpatim,
    terumah,
    tetzaveh,
    ki_sisa,
    vayakhel_pekudei,
    vayakhel,
    pekudei,
    vayikra,
    tzav,
    shemini,
    tazria_metzora,
    tazria,
    metzora,
    acharei_kedoshim,
    acharei,
    kedoshim,
    emor,
    behar_bechukosai,
    behar,
    bechukosai,
    bamidbar,
    naso,
    behaaloscha,
    shelach,
    korach,
    chukas_balak,
    chukas,
    balak,
    pinchas,
    matos_masei,
    matos,
    masei,
    devarim,
    vaeschanan,
    eikev,
    reeh,
    shoftim,
    ki_seitzei,
    ki_savo,
    nitzavim_vayeilech,
    nitzavim,
};
inline constexpr unsigned count = 60;
}  // namespace portion

namespace special_portion {
enum : std::uint8_t { shekalim, zachor, parah, hachodesh };
inline constexpr unsigned count = 4;
}  // namespace special_portion

struct SpecialDay {
    HebrewDate date{};
    SpecialDayKind kind = SpecialDayKind::yom_tov;
    std::uint8_t value = 0;

    bool operator==(const SpecialDay&) const = default;
};

// The special days of one kind in a Hebrew year (1 Tishrei to 29 Elul), in date order and, on
// one date, in value order. Empty for a year outside 1 to 13761.
//
// Each thread keeps the last few years it asked for, so the many calls of a day-by-day search
// cost a lookup and a copy; no lock is taken and nothing is shared between threads.
std::vector<SpecialDay> special_days(std::uint16_t year, Location location, SpecialDayKind kind);

}  // namespace korvane::platform
