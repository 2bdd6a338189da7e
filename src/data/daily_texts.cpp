/*
 * Builds one day's board texts from what was read for that day and what was configured. The Hebrew
 * date is first reduced to a few facts, which give the Tehillim portion and steer how the Hayom
 * Yom text is composed. Each text then picks its source on its own, so an override that sets one
 * field leaves the others to their fallbacks.
 */
#include "data/daily_texts.h"

#include <array>

#include "data/adar_sections.h"

namespace korvane::data {

std::string tehillim_of_day(unsigned day, bool month_has_30_days) {
    // The monthly division of the book of Psalms.
    static constexpr std::array<std::string_view, 30> chapters{
        "1-9",      "10-17",      "18-22",   "23-28",   "29-34",   "35-38",   "39-43",   "44-48",
        "49-54",    "55-59",      "60-65",   "66-68",   "69-71",   "72-76",   "77-78",   "79-82",
        "83-87",    "88-89",      "90-96",   "97-103",  "104-105", "106-107", "108-112", "113-118",
        "119:1-96", "119:97-176", "120-134", "135-139", "140-150", "145-150"};
    // Also keeps the index below in range: day 0 would wrap around in the unsigned subtraction.
    if (day < 1 || day > 30) return {};
    // In a 30-day month the last chapters are split between days 29 and 30.
    if (day == 29 && month_has_30_days) return "140-144";
    // Day 29 of a 29-day month takes index 28, "140-150"; in a 30-day month day 30 takes index 29,
    // "145-150", following on from 140-144.
    return std::string(chapters[day - 1]);
}

HebrewDay hebrew_day_of(const platform::HebrewDate& date) {
    return HebrewDay{
        date.day,
        platform::make_hebrew_date(date.year, date.month, 30).has_value(),
        date.month == platform::HebrewMonth::adar && !platform::is_leap_year(date.year),
    };
}

namespace {

using Text = std::optional<std::string>;

// A null pointer means no such record, an empty optional a record that leaves the field out. A
// field set to an empty string still wins, so it can blank a configured text. The reference
// returned points into an argument and must not outlive it.
const std::string& pick(const Text* first, const Text* second, const std::string& last) {
    if (first && *first) return **first;
    if (second && *second) return **second;
    return last;
}

}  // namespace

DailyTexts select_daily_texts(const DayOverrides* ov, const HayomYomDataset* ds, const config::ContentConfig& content,
                              const HebrewDay& hebrew_day, std::string_view day_raw_history,
                              NavigationWarnings* warnings) {
    auto field = [&](std::optional<std::string> DayOverrides::*member) { return ov ? &(ov->*member) : nullptr; };
    auto dataset = [&](std::optional<std::string> HayomYomDataset::*member) { return ds ? &(ds->*member) : nullptr; };

    DailyTexts out;
    out.yom_chabad_he = pick(field(&DayOverrides::yom_chabad_he), nullptr, content.yom_chabad_he);
    const std::string& raw_he =
        pick(field(&DayOverrides::hayom_yom_he), dataset(&HayomYomDataset::hayom_yom_he), content.hayom_yom_he);
    const std::string& raw_en =
        pick(field(&DayOverrides::hayom_yom_en), dataset(&HayomYomDataset::hayom_yom_en), content.hayom_yom_en);
    // Each language was picked separately, so the Hebrew may come from the override and the
    // English from the dataset.
    auto hayom_yom = compose_hayom_yom(raw_he, raw_en, hebrew_day.non_leap_adar);
    out.hayom_yom_he = std::move(hayom_yom.he);
    out.hayom_yom_en = std::move(hayom_yom.en);
    if (ov && ov->tehillim_he) {
        out.tehillim_he = *ov->tehillim_he;
    } else {
        out.tehillim_he = tehillim_of_day(hebrew_day.day, hebrew_day.month_has_30_days);
    }
    out.shiurei_limud_he = pick(field(&DayOverrides::shiurei_limud_he), nullptr, content.shiurei_limud_he);
    out.jewish_history_he = strip_link_footer_lines(
        pick(field(&DayOverrides::jewish_history_he), nullptr, content.jewish_history_he), warnings);
    out.jewish_history_day_raw = std::string(day_raw_history);
    out.daily_thought_he = pick(field(&DayOverrides::daily_thought_he), nullptr, content.daily_thought_he);
    out.laws_and_customs_he = pick(field(&DayOverrides::laws_and_customs_he), nullptr, content.laws_and_customs_he);
    // A list that is set replaces the configured one whole; the two are not merged.
    out.mispalelim_he = ov && ov->mispalelim_he ? *ov->mispalelim_he : content.mispalelim_he;
    return out;
}

}  // namespace korvane::data
